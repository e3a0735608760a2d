/*
 * Links a power line, a valve and a keypad in a room whose code can be entered at any time. Two
 * independent events prepare the note: the line finishing its run, which sets a flag, and the
 * valve being placed, which makes it tappable. A tap on the valve then spends the flag and shows
 * the note. The keypad's success alone leads to the Complete state, whatever the valve has done.
 */
#include "levels/rooms_021_040/level032.h"

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level032Controller::Describe(engine::TypeBuilder<Level032Controller>& type) {
  RoomController::Describe(type, {kValveStage, kNoteStage, kPasswordStage});
  type.Required("_power00View", &Level032Controller::_power00View)
      .Required("_power01View", &Level032Controller::_power01View)
      .Required("_valveReceiver", &Level032Controller::_valveReceiver)
      .Required("_valveView", &Level032Controller::_valveView)
      .Required("_valveHandler", &Level032Controller::_valveHandler)
      .Required("_hintView", &Level032Controller::_hintView)
      .Required("_keyboardController", &Level032Controller::_keyboardController);
}

void Level032Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level032Controller::Activate() {
  SwitchState(States::Initial);
}

void Level032Controller::InitialStateEnter() {
  _valveReceiver->OnEntityUsed(Guard(this, [](Level032Controller& room, Entity*) { room.ValvePlaced(); }));
  // The flag is set in the line's completion callback, so the valve cannot turn while the power is
  // still on its way. The valve may be placed before or after that moment; ValvePressed reads the
  // flag at the tap.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level032Controller& room) {
                         room.Plug(0);
                         room._hintPowered = true;
                       }));
  // The code is good from the start: the panel only shows it.
  _keyboardController->SetState(KeyboardController::State::RequestPassword);
  // Success does not look at the valve or the note: a player who knows the code completes the room
  // with those two stages still open.
  _keyboardController->OnSuccess(
      Guard(this, [](Level032Controller& room) { room.PuzzleSolved(States::Complete, kPasswordStage); }));
}

void Level032Controller::ValvePlaced() {
  // The receiver goes off first, so the stem takes one valve and this handler is not subscribed a
  // second time.
  _valveReceiver->SetEnabled(false);
  _valveHandler->OnDown(Guard(this, [](Level032Controller& room, TapHandler*) { room.ValvePressed(); }));
  // The seated valve takes taps once it has shown.
  if (Actor* valve = _valveView->Actor()) valve->SetTouchable(false);
  PlaceItem(_valveReceiver.Get(), _valveView.Get(), kValveStage, Guard(this, [](Level032Controller& room) {
              if (Actor* valve = room._valveView->Actor()) valve->SetTouchable(true);
            }));
}

void Level032Controller::ValvePressed() {
  // Before the power is there a tap does nothing and the valve stays tappable; it turns once, as the
  // power that lets it turn is there only once.
  if (!_hintPowered) return;
  // The flag means that a turn is still available, not that the panel has power: HintPowered
  // returns false again after the turn.
  _hintPowered = false;
  if (Actor* valve = _valveView->Actor()) valve->SetTouchable(false);
  RoomScript::PlaySound("WoodCreak");
  // The note does not wait for the valve: it starts to show as the turn to 90 about z begins, and
  // the stage completes at once, while the turn lasts one second.
  _hintView->Show()->Execute();
  engine::Tweens::LocalRotate(_valveView->Actor()->Transform(), kValveTurned, kValveTurnTime);
  CompleteStage(kNoteStage);
}

void RegisterLevel032Types() {
  engine::TypeRegistry::Component<Level032Controller>("Level032Controller");
}

}  // namespace BriskoGames::NolvexProject
