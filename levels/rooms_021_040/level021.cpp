/*
 * Runs room 21 as a chain of callbacks: the Initial state hooks up the handlers, and the end of
 * one step opens the next. The touched amulet starts a routine that follows the raven's animation,
 * the cane leads to the drop, and the seated amulet to the shield and then the handle. The handle
 * loops through HandlePulled, Jolted and Turned until _rotation reaches 0, which leads to the
 * Complete state. Start has to run before Activate, because it registers the state that Activate
 * switches to.
 */
#include "levels/rooms_021_040/level021.h"

#include "engine/animator.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level021Controller::Describe(engine::TypeBuilder<Level021Controller>& type) {
  RoomController::Describe(
      type, {kTouchStage, kPickCaneStage, kUseCaneStage, kPickMedallionStage, kUseMedallionStage, kRotateStage});
  type.Required("_power00View", &Level021Controller::_power00View)
      .Required("_power01View", &Level021Controller::_power01View)
      .Required("_power02View", &Level021Controller::_power02View)
      .Required("_ravenView", &Level021Controller::_ravenView)
      .Required("_amuletView", &Level021Controller::_amuletView)
      .Required("_shieldView", &Level021Controller::_shieldView)
      .Required("_amuletTableHandler", &Level021Controller::_amuletTableHandler)
      .Required("_mechanismHandler", &Level021Controller::_mechanismHandler)
      .Required("_ravenAnimator", &Level021Controller::_ravenAnimator)
      .Required("_amuletAnimator", &Level021Controller::_amuletAnimator)
      .Required("_ravenReceiver", &Level021Controller::_ravenReceiver)
      .Required("_amuletPlaceReceiver", &Level021Controller::_amuletPlaceReceiver)
      .Required("_mechanismHandleActor", &Level021Controller::_mechanismHandleActor)
      .Required("_mechanismActor", &Level021Controller::_mechanismActor)
      .Required("_caneEnttiy", &Level021Controller::_caneEnttiy)
      .Required("_medallionEntity", &Level021Controller::_medallionEntity);
}

void Level021Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power02View.Get(), 0); });
}

void Level021Controller::Activate() {
  SwitchState(States::Initial);
}

void Level021Controller::InitialStateEnter() {
  _power00View->Play()->Execute();
  // The handle stays shut until the shield has slid aside in ShieldPowered.
  _mechanismHandler->Actor()->SetTouchable(false);
  // The raven takes the cane only once it holds the amulet it is to drop.
  _ravenReceiver->Actor()->SetTouchable(false);

  _amuletTableHandler->OnDown(Guard(this, [](Level021Controller& room, TapHandler*) { room.AmuletTouched(); }));
  _ravenReceiver->OnEntityUsed(Guard(this, [](Level021Controller& room, Entity*) { room.CaneUsed(); }));
  _amuletPlaceReceiver->OnEntityUsed(Guard(this, [](Level021Controller& room, Entity*) { room.AmuletSeated(); }));
  _mechanismHandler->OnDown(Guard(this, [](Level021Controller& room, TapHandler*) { room.HandlePulled(); }));
  // The two pickups only mark their stages; the items do their work later, through the receivers.
  _caneEnttiy->OnPickupBegin(Guard(this, [](Level021Controller& room) { room.CompleteStage(kPickCaneStage); }));
  _medallionEntity->OnPickupBegin(
      Guard(this, [](Level021Controller& room) { room.CompleteStage(kPickMedallionStage); }));
}

void Level021Controller::AmuletTouched() {
  // One swoop: a second touch before the raven arrives would send it again, with a trigger left
  // over to replay the swoop later.
  _amuletTableHandler->Actor()->SetTouchable(false);
  RoomScript::PlaySound("Crow");
  _ravenAnimator->SetTrigger("Fly");
  StartRoutine(SnatchAmulet());
  CompleteStage(kTouchStage);
}

// Follows the swoop in two ways: a fixed 0.35 s up to the grab, then a check of the animator's
// state at each resume, so the flight back needs no time of its own here. If that state is renamed
// in the animator, kRavenHolding must change too, or the receiver stays shut and the cane cannot
// be used.
engine::Routine Level021Controller::SnatchAmulet() {
  co_yield engine::WaitForSeconds{kSnatchDelay};
  _amuletTableHandler->Actor()->Hide();
  // Back on its perch with the amulet, the raven stands still for the cane.
  while (_ravenAnimator && !_ravenAnimator->CurrentStateInfo().IsName(kRavenHolding)) co_yield nullptr;
  _ravenReceiver->Actor()->SetTouchable(true);
}

// The receiver shuts first, so the cane scares the raven once. The drop waits until the raven's
// hide has ended, while the stage is marked at once.
void Level021Controller::CaneUsed() {
  _ravenReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("Crow");
  _ravenView->Hide()
      ->OnComplete(Guard(this,
                         [](Level021Controller& room) {
                           room._amuletAnimator->SetTrigger("Drop");
                           RoomScript::PlaySound("CoinDrop")->SetDelay(kCoinDropDelay);
                         }))
      ->Execute();
  CompleteStage(kUseCaneStage);
}

void Level021Controller::AmuletSeated() {
  PlaceItem(
      _amuletPlaceReceiver.Get(), _amuletView.Get(), kUseMedallionStage, Guard(this, [](Level021Controller& room) {
        RoomScript::PlayLine(room._power01View.Get(), Guard(&room, [](Level021Controller& r) { r.ShieldPowered(); }));
      }));
}

void Level021Controller::ShieldPowered() {
  RoomScript::PlaySound("PowerPlugging");
  RoomScript::PlaySound("WoodCreak")->SetDelay(kShieldCreakDelay);
  // The shield slides to local x -1.75 in 1 s; InExpo starts it slowly and makes it fastest at the
  // end. The creak, delayed by 0.6 s, falls within the slide.
  engine::Tweens::LocalMoveX(_shieldView->Owner(), kShieldAsideX, kShieldTime)
      .SetEase(engine::Ease::InExpo)
      .OnComplete(Guard(this, [](Level021Controller& room) {
        room._mechanismHandler->Actor()->SetTouchable(true);
        RoomScript::PlaySound("MechanicalButton01");
      }));
}

// The handle is shut through both the jolt and the turn, about 2 s in all, so that one pull takes
// exactly one off _rotation.
void Level021Controller::HandlePulled() {
  RoomScript::PlaySound("Clockword");
  _mechanismHandler->Actor()->SetTouchable(false);
  engine::Tweens::PunchRotation(_mechanismHandleActor->Transform(), kHandlePunch, kHandlePunchTime, 1, 1)
      .OnComplete(Guard(this, [](Level021Controller& room) { room.Jolted(); }));
}

void Level021Controller::Jolted() {
  // Counting down comes before aiming, so the three pulls aim at 180, 90 and 0 degrees. The
  // targets are absolute, so small errors cannot add up from turn to turn.
  --_rotation;
  RoomScript::PlaySound("MetalCreak");
  engine::Tweens::LocalRotate(_mechanismActor->Transform(), {0, 0, kQuarter * static_cast<float>(_rotation)}, kTurnTime,
                              engine::RotateMode::Shortest)
      .OnComplete(Guard(this, [](Level021Controller& room) { room.Turned(); }));
}

void Level021Controller::Turned() {
  if (_rotation != 0) {
    _mechanismHandler->Actor()->SetTouchable(true);
    return;
  }
  // The handle is left untouchable from here on, so _rotation cannot fall below 0 and the ending
  // runs once.
  CompleteStage(kRotateStage);
  // The full line flashes once more as the mechanism locks into place.
  RoomScript::PlaySound("MechanicalButton01")->OnComplete(Guard(this, [](Level021Controller& room) {
    RoomScript::PlayLine(room._power01View.Get(),
                         Guard(&room, [](Level021Controller& r) { r.SwitchState(States::Complete); }));
  }));
}

void RegisterLevel021Types() {
  engine::TypeRegistry::Component<Level021Controller>("Level021Controller");
}

}  // namespace BriskoGames::NolvexProject
