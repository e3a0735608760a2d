/*
 * Runs a lever puzzle from the intro dialog to the open door. The lever keeps its own position
 * index and reports success through one stored handler, while the controller moves through its
 * states by callbacks from dialogs, power lines and sounds. Start has to register the states
 * before Activate's dialog ends and switches to the first. The controller also decides when the
 * lever can be touched, and it installs the handler only on entering HandleLever.
 */
#include "levels/rooms_001_020/level001.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
// ---- the lever ----

void Level001Lever::Describe(engine::TypeBuilder<Level001Lever>& type) {
  // Bound as a plain field, not a required one: Rotate copes with it being empty.
  type.Field("_handle", &Level001Lever::_handle);
}

void Level001Lever::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
  _tapHandler = GetComponent<TapHandler>();
}

// Index 3 gives a starting angle of 3 x 90 = 270 degrees, one quarter short of a full circle, so
// the first accepted tap already solves the lever.
void Level001Lever::Start() {
  _rotation = LEVER_INITIAL_ROTATION;
  _punchRotation = {0, 0, 45};
  _targetRotation = {0, 0, 0};
  Owner()->SetLocalEulerAngles({0, 0, static_cast<float>(_rotation) * 90});
  TapHandler* tap = _tapHandler.Get();
  if (!tap) throw std::runtime_error("Level001Lever on " + Owner()->Path() + " needs a TapHandler beside it");
  tap->OnDown(Guard(this, &Level001Lever::Rotate));
}

void Level001Lever::OnRotatedCorrectly(Action handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  _onRotatedCorrectly = std::move(handler);
}

// Locks first, so a tap during the animation is dropped. From index 3 the step gives (3 + 1) % 4 =
// 0 and a target of 0 degrees. The punch fills the first second and the turn the next, and the
// lock is reconsidered when both are over.
void Level001Lever::Rotate(TapHandler* /*handler*/) {
  if (_locked) return;
  _locked = true;
  _rotation = (_rotation + 1) % kPositions;
  _targetRotation = {0, 0, static_cast<float>(_rotation) * 90};

  // The callbacks capture this handle instead of the raw pointer and test it, since the lever may
  // be gone when a tween or sound ends.
  engine::Handle<Level001Lever> self(this);
  engine::Sequence turn = engine::Tweens::NewSequence();
  if (NolvexProject::Actor* handle = _handle.Get()) {
    turn.Append(engine::Tweens::PunchRotation(handle->Transform(), _punchRotation, kPunchDuration, 1, 1));
  } else {
    // An empty stretch as long as the punch keeps the turn starting at one second, in step with
    // the delayed creak below.
    turn.AppendInterval(kPunchDuration);
  }
  turn.Append(engine::Tweens::LocalRotate(Owner(), _targetRotation, kTurnDuration, engine::RotateMode::Shortest));
  turn.OnComplete([self] {
    // Upright is solved: the lever never turns again.
    if (Level001Lever* lever = self.Get()) lever->_locked = lever->_rotation == 0;
  });

  RoomScript::PlaySound("Clockword");
  // Success is reported at the end of this sound chain, not by the tween: the creak waits out the
  // punch, the button click follows it, and only then is the index read again.
  RoomScript::PlaySound("MetalCreak")->SetDelay(kPunchDuration)->OnComplete([self] {
    RoomScript::PlaySound("MechanicalButton01")->OnComplete([self] {
      Level001Lever* lever = self.Get();
      if (lever && lever->_rotation == 0 && lever->_onRotatedCorrectly) lever->_onRotatedCorrectly();
    });
  });
}

// ---- the room ----

void Level001Controller::Describe(engine::TypeBuilder<Level001Controller>& type) {
  RoomController::Describe(type, {kLeverStage});
  type.Required("_power00View", &Level001Controller::_power00View)
      .Required("_power01View", &Level001Controller::_power01View)
      .Required("_lever", &Level001Controller::_lever)
      .OnBound([](Level001Controller& room, engine::LoadCheck& check) {
        // The state functions use the lever's Actor without a null test, so its absence has to be
        // caught at load.
        if (!room._lever->Owner()->GetComponent<NolvexProject::Actor>()) check.Fail("_lever", "the lever has no Actor");
      });
}

void Level001Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::HandleLever, [this] { HandlerLeverStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level001Controller::Activate() {
  RoomScript::DialogIntro(kRoom, {"Zemenes", "Bart", "Zemenes", "Bart"}, RoomScript::IntroEnd::LookAroundThenStart,
                          Guard(this, [](Level001Controller& room) { room.SwitchState(States::Initial); }));
}

void Level001Controller::InitialStateEnter() {
  // One tap is enough to solve and lock the lever, so it must not be touchable before the room is
  // ready to hear about it.
  _lever->Actor()->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level001Controller& room) {
                         // The lever wakes only once the plug has been heard out.
                         room.Plug(0)->OnComplete(Guard(&room, [](Level001Controller& r) {
                           // Switching first makes the lever touchable and sets its handler before
                           // the record is shown.
                           r.SwitchState(States::HandleLever);
                           r.ShowRecord(kLeverRecord);
                         }));
                       }));
}

void Level001Controller::HandlerLeverStateEnter() {
  _lever->Actor()->SetTouchable(true);
  _lever->OnRotatedCorrectly(Guard(this, [](Level001Controller& room) {
    room.CompleteStage(kLeverStage);
    room.SwitchState(States::CompleteLevel);
  }));
}

void Level001Controller::CompleteLevelStateEnter() {
  _lever->Actor()->SetTouchable(false);
  CompleteRoom(_power01View.Get(), 1, Guard(this, [](Level001Controller& room) {
                 // The door starts a second after the lock; its record follows the
                 // level-complete dialog.
                 room.OpenDoor()
                     ->OnComplete(Guard(&room, [](Level001Controller& r) { r.ShowRecord(kDoorRecord); }))
                     ->SetDelay(kDoorDelay);
               }));
}

void RegisterLevel001Types() {
  engine::TypeRegistry::Component<Level001Lever>("Level001Lever");
  engine::TypeRegistry::Component<Level001Controller>("Level001Controller");
}

}  // namespace BriskoGames::NolvexProject
