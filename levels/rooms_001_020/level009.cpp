/*
 * Wires a room whose puzzle is run by the shared board button, so little logic is left here.
 * Entering the first state starts the lamp's line and hands the button, popup, light and grid to
 * the board together with a callback. When the board reports the solved grid, that callback
 * switches to the end state, which sends the last line to the lock.
 */
#include "levels/rooms_001_020/level009.h"

#include "level_framework/jap_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level009Controller::Describe(engine::TypeBuilder<Level009Controller>& type) {
  RoomController::Describe(type, {kButtonStage, kBoardStage});
  type.Required("_power00View", &Level009Controller::_power00View)
      .Required("_power01View", &Level009Controller::_power01View)
      .Required("_power02View", &Level009Controller::_power02View)
      .Required("_puzzleButtonView", &Level009Controller::_puzzleButtonView)
      .Required("_puzzleController", &Level009Controller::_puzzleController)
      .Required("_puzzlePopup", &Level009Controller::_puzzlePopup)
      .Required("_puzzleButtonHandler", &Level009Controller::_puzzleButtonHandler);
}

void Level009Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  // The end is a single call, so it needs no enter method of its own. The lines are numbered 0 for
  // the lamp, 1 for the button and 2 here.
  AddRoomState(States::CompleteLevel, [this] { CompleteRoom(_power02View.Get(), 2); });
}

void Level009Controller::Activate() {
  SwitchState(States::Initial);
}

void Level009Controller::InitialStateEnter() {
  // The lamp's line only plugs in; the puzzle doesn't wait for it.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level009Controller& room) { room.Plug(0); }));
  // The button takes touches as its line arrives, before its light has shown, and none once the
  // grid is solved; the room goes on when the solved grid's popup has closed.
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), _puzzleButtonView.Get()}, *_puzzleController,
             Guard(this, [](Level009Controller& room) { room.SwitchState(States::CompleteLevel); }),
             {.buttonStage = kButtonStage, .boardStage = kBoardStage});
  // Comes after Set, so the board already has its button and callback when the line arrives.
  _board.FeedFrom(_power01View.Get(), 1);
}

void RegisterLevel009Types() {
  engine::TypeRegistry::Component<Level009Controller>("Level009Controller");
}

}  // namespace BriskoGames::NolvexProject
