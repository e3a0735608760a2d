#include "levels/rooms_021_040/level027.h"

#include <cmath>

#include "engine/animator.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kSwitchLoop = "MetalDragLoop";

}  // namespace

void Level027Controller::Describe(engine::TypeBuilder<Level027Controller>& type) {
  RoomController::Describe(type, {kSwitchStage, kPasswordStage});
  type.Required("_power00View", &Level027Controller::_power00View)
      .Required("_power01View", &Level027Controller::_power01View)
      .Required("_power02View", &Level027Controller::_power02View)
      .Required("_dustEffect", &Level027Controller::_dustEffect)
      .Required("_arrowHandler", &Level027Controller::_arrowHandler)
      .Required("_capsuleActor", &Level027Controller::_capsuleActor)
      .Required("_capsuleHandler", &Level027Controller::_capsuleHandler)
      .Required("_capsuleAnimator", &Level027Controller::_capsuleAnimator)
      .Required("_keyboardController", &Level027Controller::_keyboardController);
}

bool Level027Controller::InDropRange(float rotation) {
  // fmod keeps the sign of a negative turn: a switch at -19 degrees stands at 341.
  float offset = std::fmod(rotation - kDropFrom, 360.0f);
  if (offset < 0) offset += 360;
  return offset <= kDropSpan;
}

void Level027Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] {
    // The code may go in with the switch never turned: its loop ends with the room's end.
    _switchSound.Stop();
    CompleteRoom(_power02View.Get(), 3);
  });
}

void Level027Controller::Activate() {
  _switchSound.Start(kSwitchLoop);
  SwitchState(States::Initial);
}

void Level027Controller::InitialStateEnter() {
  // The switch waits for the trunk's power; the capsule, still up in the tube, takes no tap
  // until it lies in the tray.
  _arrowHandler->SetEnabled(false);
  _capsuleActor->SetTouchable(false);
  _arrowHandler->OnRotate(
      Guard(this, [](Level027Controller& room, RotateHandler* handler) { room.SwitchTurned(*handler); }));
  _arrowHandler->OnAngleChanged(
      Guard(this, [](Level027Controller& room, RotateHandler*, float speed) { room._switchSound.SetSpeed(speed); }));
  _capsuleHandler->OnDown(Guard(this, [](Level027Controller& room, TapHandler*) { room.CapsuleTapped(); }));

  // If one step of the trunk passes both points, its plug effect comes before the branch.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level027Controller& room) { room.TrunkArrived(); }),
                       {{kTrunkEffectAt, Guard(this, [](Level027Controller& room) { room.Plug(1); })},
                        {kBranchAt, Guard(this, [](Level027Controller& room) {
                           room.ArmKeypad(room._power01View.Get(), 0, room._keyboardController.Get());
                         })}});

  _keyboardController->OnSuccess(
      Guard(this, [](Level027Controller& room) { room.PuzzleSolved(States::Complete, kPasswordStage); }));
}

void Level027Controller::TrunkArrived() {
  Plug(2);
  _arrowHandler->SetEnabled(true);
}

void Level027Controller::SwitchTurned(RotateHandler& handler) {
  Actor* arrow = handler.Actor();
  if (!arrow || !InDropRange(arrow->Rotation())) return;
  RoomScript::PlaySound("MechanicalButton")->SetDelay(kClickDelay);
  // The finger may still be on the switch: its handler takes no more of the drag, so the switch
  // stays where it let the capsule go, and the release that would shrink the grown collider back
  // will not come now. Its loop has nothing more to follow.
  handler.SetEnabled(false);
  arrow->ReduceColliderSize();
  arrow->SetTouchable(false);
  _switchSound.Stop(true);

  _capsuleActor->Show();
  engine::Tweens::LocalMove(_capsuleActor->Transform(), kCapsuleLanded, kCapsuleFallTime)
      .SetEase(engine::Ease::InExpo)
      .OnComplete(Guard(this, [](Level027Controller& room) { room.CapsuleLanded(); }));
  CompleteStage(kSwitchStage);
}

void Level027Controller::CapsuleLanded() {
  _dustEffect->Play();
  _capsuleActor->SetTouchable(true);
}

void Level027Controller::CapsuleTapped() {
  if (!_capsuleOpened) {
    RoomScript::PlaySound("MechanicalButton01");
    _capsuleOpened = true;
    _capsuleAnimator->SetTrigger(kRemoveTopTrigger);
    return;
  }
  RoomScript::PlaySound("Paper");
  _capsuleAnimator->SetTrigger(kShowPaperTrigger);
  if (Actor* capsule = _capsuleHandler->Actor()) capsule->SetTouchable(false);
}

void RegisterLevel027Types() {
  engine::TypeRegistry::Component<Level027Controller>("Level027Controller");
}

}  // namespace BriskoGames::NolvexProject
