/*
 * Connects a wall button to a power board and opens the door once the board is solved. Initial
 * hands the button, popup, light and puzzle to the BoardButton member, which calls back into
 * BoardSolved; that runs the final line and then enters Complete. The room itself keeps no
 * progress flags, so its sequence rests on those callbacks.
 */
#include "levels/rooms_001_020/level004.h"

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level004Controller::Describe(engine::TypeBuilder<Level004Controller>& type) {
  RoomController::Describe(type, {kButtonStage});
  type.Required("_puzzle00Popup", &Level004Controller::_puzzle00Popup)
      .Required("_power00View", &Level004Controller::_power00View)
      .Required("_power01View", &Level004Controller::_power01View)
      .Required("_puzzleButtonHandler", &Level004Controller::_puzzleButtonHandler)
      .Required("_puzzleButtonView", &Level004Controller::_puzzleButtonView)
      .Required("_puzzleController", &Level004Controller::_puzzleController)
      .OnBound([](Level004Controller& room, engine::LoadCheck& check) {
        // The Actor is looked up on the button's own object, not bound as a field, so the required
        // bindings above cannot reveal that it is missing.
        if (!room._puzzleButtonHandler->Owner()->GetComponent<Actor>()) {
          check.Fail("_puzzleButtonHandler", "the button has no Actor");
        }
      });
}

void Level004Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level004Controller::Activate() {
  // There is no intro or camera move to wait for, so the room enters its first state directly.
  SwitchState(States::Initial);
}

void Level004Controller::InitialStateEnter() {
  // The button stays usable after the board is solved: a press shows the solved board again.
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzle00Popup.Get(), _puzzleButtonView.Get()}, *_puzzleController,
             Guard(this, [](Level004Controller& room) { room.BoardSolved(); }),
             {.buttonStage = kButtonStage, .touchableOnceLit = true, .staysUsable = true});
  // Comes after Set, which gives the board its button and options before the power line is
  // attached to it. The record is shown from this call's callback, not on entering the room.
  _board.FeedFrom(_power00View.Get(), 0, Guard(this, [](Level004Controller& room) { room.ShowRecord(kButtonRecord); }));
}

// The door is not opened here: the callback passed to CompleteRoom enters Complete, and that state
// opens it.
void Level004Controller::BoardSolved() {
  CompleteRoom(_power01View.Get(), 1,
               Guard(this, [](Level004Controller& room) { room.SwitchState(States::Complete); }));
}

void Level004Controller::CompleteStateEnter() {
  OpenDoor();
}

void RegisterLevel004Types() {
  engine::TypeRegistry::Component<Level004Controller>("Level004Controller");
}

}  // namespace BriskoGames::NolvexProject
