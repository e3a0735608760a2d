#include "levels/rooms_001_020/level001.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/context.h"
#include "core/tutorial.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
// ---- the lever ----

void Level001Lever::Describe(engine::TypeBuilder<Level001Lever>& type) {
  type.Field("_handle", &Level001Lever::_handle);
}

void Level001Lever::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
  _tapHandler = GetComponent<TapHandler>();
}

void Level001Lever::Start() {
  _rotation = LEVER_INITIAL_ROTATION;
  _punchRotation = {0, 0, 45};
  _targetRotation = {0, 0, 0};
  Owner()->SetLocalEulerAngles({0, 0, static_cast<float>(_rotation) * 90});
  TapHandler* tap = _tapHandler.Get();
  if (!tap) throw std::runtime_error("Level001Lever on " + Owner()->Path() + " needs a TapHandler beside it");
  engine::Handle<Level001Lever> self(this);
  tap->OnDown([self](TapHandler* handler) {
    if (Level001Lever* lever = self.Get()) lever->Rotate(handler);
  });
}

void Level001Lever::OnRotatedCorrectly(Action handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  _onRotatedCorrectly = std::move(handler);
}

void Level001Lever::Rotate(TapHandler* /*handler*/) {
  if (_locked) return;
  _locked = true;
  _rotation = (_rotation + 1) % kPositions;
  _targetRotation = {0, 0, static_cast<float>(_rotation) * 90};

  engine::Handle<Level001Lever> self(this);
  engine::Sequence turn = engine::Tweens::NewSequence();
  if (NolvexProject::Actor* handle = _handle.Get()) {
    turn.Append(engine::Tweens::PunchRotation(handle->Transform(), _punchRotation, kPunchDuration, 1, 1));
  } else {
    turn.AppendInterval(kPunchDuration);
  }
  turn.Append(engine::Tweens::LocalRotate(Owner(), _targetRotation, kTurnDuration, engine::RotateMode::Shortest));
  turn.OnComplete([self] {
    // Upright is solved: the lever never turns again.
    if (Level001Lever* lever = self.Get()) lever->_locked = lever->_rotation == 0;
  });

  RoomScript::PlaySound("Clockword");
  RoomScript::PlaySound("MetalCreak")->SetDelay(kPunchDuration)->OnComplete([self] {
    RoomScript::PlaySound("MechanicalButton01")->OnComplete([self] {
      Level001Lever* lever = self.Get();
      if (lever && lever->_rotation == 0 && lever->_onRotatedCorrectly) lever->_onRotatedCorrectly();
    });
  });
}

// ---- the room ----

void Level001Controller::Describe(engine::TypeBuilder<Level001Controller>& type) {
  LevelController::Describe(type);
  type.Field("_lock", &Level001Controller::_lock)
      .Field("_power00View", &Level001Controller::_power00View)
      .Field("_power01View", &Level001Controller::_power01View)
      .Field("_lever", &Level001Controller::_lever)
      .Field("_lockDustEffect", &Level001Controller::_lockDustEffect)
      .Field("_powerPluggedEffects", &Level001Controller::_powerPluggedEffects);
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

Level001Lever& Level001Controller::Lever() const {
  Level001Lever* lever = _lever.Get();
  if (!lever || !lever->Actor()) {
    throw std::runtime_error("Level001Controller on " + Owner()->Path() + " has no lever with an Actor");
  }
  return *lever;
}

void Level001Controller::InitialStateEnter() {
  Lever().Actor()->SetTouchable(false);
  RoomScript::PlayLine(
      _power00View.Get(), Guard(this, [](Level001Controller& room) {
        // The lever wakes only once the plug has been heard out.
        RoomScript::Plug(room, room._powerPluggedEffects, 0)->OnComplete(Guard(&room, [](Level001Controller& r) {
          r.SwitchState(States::HandleLever);
          RoomScript::ShowRecord(kLeverRecord);
        }));
      }));
}

void Level001Controller::HandlerLeverStateEnter() {
  Level001Lever& lever = Lever();
  lever.Actor()->SetTouchable(true);
  lever.OnRotatedCorrectly(Guard(this, [](Level001Controller& room) {
    RoomScript::CompleteStage(kLeverStage);
    room.SwitchState(States::CompleteLevel);
  }));
}

void Level001Controller::CompleteLevelStateEnter() {
  if (_completionStarted) return;
  _completionStarted = true;
  Lever().Actor()->SetTouchable(false);
  RoomScript::CompletionChain(
      *this, _power01View.Get(), _powerPluggedEffects, 1, _lockDustEffect.Get(), _lock.Get(),
      Guard(this, [](Level001Controller& room) {
        // The door starts a second after the lock; its record follows the
        // level-complete dialog.
        room.Open()->OnComplete([] { RoomScript::ShowRecord(kDoorRecord); })->SetDelay(kDoorDelay);
      }));
}

void RegisterLevel001Types() {
  engine::TypeRegistry::Component<Level001Lever>("Level001Lever");
  engine::TypeRegistry::Component<Level001Controller>("Level001Controller");
}

}  // namespace BriskoGames::NolvexProject
