#include "levels/rooms_001_020/level004.h"

#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/tutorial.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/lock.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level004Controller::Describe(engine::TypeBuilder<Level004Controller>& type) {
  LevelController::Describe(type);
  type.Field("_puzzle00Popup", &Level004Controller::_puzzle00Popup)
      .Field("_power00View", &Level004Controller::_power00View)
      .Field("_power01View", &Level004Controller::_power01View)
      .Field("_puzzleButtonHandler", &Level004Controller::_puzzleButtonHandler)
      .Field("_puzzleButtonView", &Level004Controller::_puzzleButtonView)
      .Field("_puzzleController", &Level004Controller::_puzzleController)
      .Field("_lock", &Level004Controller::_lock)
      .Field("_lockDustEffect", &Level004Controller::_lockDustEffect)
      .Field("_powerPluggedEffects", &Level004Controller::_powerPluggedEffects);
}

void Level004Controller::Start() {
  _tutorialController = Context::Resolve<ITutorialController>();
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level004Controller::Activate() {
  SwitchState(States::Initial);
}

TapHandler& Level004Controller::Button() const {
  TapHandler* button = _puzzleButtonHandler.Get();
  if (!button || !button->Actor()) {
    throw std::runtime_error("Level004Controller on " + Owner()->Path() + " has no button with an Actor");
  }
  return *button;
}

PowerPuzzleController& Level004Controller::Board() const {
  return RoomScript::Need(_puzzleController, *this, "power board");
}

Popup& Level004Controller::BoardPopup() const {
  return RoomScript::Need(_puzzle00Popup, *this, "popup for its board");
}

void Level004Controller::InitialStateEnter() {
  TapHandler& button = Button();
  button.Actor()->SetTouchable(false);

  // The button stays usable after the board is solved: a press shows the solved board again.
  button.OnDown([self = engine::Handle<Level004Controller>(this)](TapHandler*) {
    Level004Controller* room = self.Get();
    if (!room) return;
    RoomScript::CompleteStage(kButtonStage);
    RoomScript::PlaySound("MechanicalButton");
    room->ShowPopup(&room->BoardPopup());
  });
  Board().OnSuccessLate(Guard(this, [](Level004Controller& room) { room.BoardSolved(); }));
  // Runs before the board's late handler when the solved board's popup closes, and then finds
  // the board complete.
  BoardPopup().OnClose(Guard(this, [](Level004Controller& room) {
    if (!room.Board().Complete()) RoomScript::ResetStage(kButtonStage);
  }));

  RoomScript::PlayLine(
      _power00View.Get(), Guard(this, [](Level004Controller& room) {
        RoomScript::Plug(room, room._powerPluggedEffects, 0);
        SpriteView* light = room._puzzleButtonView.Get();
        if (!light) {
          throw std::runtime_error("Level004Controller on " + room.Owner()->Path() + " has no light for its button");
        }
        light->Show()
            ->OnComplete(Guard(&room, [](Level004Controller& r) { r.Button().Actor()->SetTouchable(true); }))
            ->Execute();
        if (room._tutorialController) room._tutorialController->ShowRecord(kButtonRecord);
      }));
}

void Level004Controller::BoardSolved() {
  if (_completionStarted) return;
  _completionStarted = true;
  RoomScript::CompletionChain(*this, _power01View.Get(), _powerPluggedEffects, 1, _lockDustEffect.Get(), _lock.Get(),
                              Guard(this, [](Level004Controller& room) { room.SwitchState(States::Complete); }));
}

void Level004Controller::CompleteStateEnter() {
  if (_doorOpened) return;
  _doorOpened = true;
  Open();
}

void RegisterLevel004Types() {
  engine::TypeRegistry::Component<Level004Controller>("Level004Controller");
}

}  // namespace BriskoGames::NolvexProject
