/*
 * Runs the room as two states: entering Initial turns the button off and plays the first line,
 * whose callback lets the button be pressed, and that press switches to Complete, which hands the
 * second line to CompleteRoom.
 */
#include "levels/null_room.h"

#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {

void NullRoomController::Describe(engine::TypeBuilder<NullRoomController>& type) {
  RoomController::Describe(type, {kButtonStage});
  type.Required("_power00View", &NullRoomController::_power00View)
      .Required("_power01View", &NullRoomController::_power01View)
      .Required("_buttonHandler", &NullRoomController::_buttonHandler);
}

void NullRoomController::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void NullRoomController::Activate() {
  SwitchState(States::Initial);
}

void NullRoomController::InitialStateEnter() {
  // Stays off until the callback below, so no press can complete the stage before the first line
  // has played.
  _buttonHandler->Actor()->SetTouchable(false);
  _buttonHandler->OnDown(Guard(this, [](NullRoomController& room, TapHandler* button) {
    // Turned off before anything else, so a quick second tap can't complete the stage or sound the
    // button again.
    button->Actor()->SetTouchable(false);
    room.CompleteStage(kButtonStage);
    RoomScript::PlaySound("MechanicalButton");
    room.SwitchState(States::Complete);
  }));
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](NullRoomController& room) {
                         room.Plug(0);
                         room._buttonHandler->Actor()->SetTouchable(true);
                       }));
}

void RegisterNullRoomTypes() {
  engine::TypeRegistry::Component<NullRoomController>("NullRoomController");
}

}  // namespace BriskoGames::NolvexProject
