/*
 * Drives a room where dragging a lens burns a web, which sets off the key's drop and makes the
 * crystal's place touchable. Each drag event turns the distance between the ray and a target point
 * into the ray's opacity, and past a threshold the web goes, once. The key then opens the chest in
 * steps chained by completion callbacks, so that the crystal inside becomes touchable last.
 * Placing the crystal ends in the switch to the Complete state, which runs the power line.
 */
#include "levels/rooms_021_040/level031.h"

#include <algorithm>

#include "engine/animator.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// The target position is bound as a plain Field, unlike the Required handles, and has {0, 2} from
// the header as its initial value.
void Level031Controller::Describe(engine::TypeBuilder<Level031Controller>& type) {
  RoomController::Describe(type, {kMoveLensStage, kUseKeyStage, kUseCrystalStage});
  type.Required("_power00View", &Level031Controller::_power00View)
      .Required("_chestReceiver", &Level031Controller::_chestReceiver)
      .Required("_chestCoverClosedView", &Level031Controller::_chestCoverClosedView)
      .Required("_chestCoverOpenedView", &Level031Controller::_chestCoverOpenedView)
      .Required("_crystalView", &Level031Controller::_crystalView)
      .Required("_webView", &Level031Controller::_webView)
      .Required("_fireParticles", &Level031Controller::_fireParticles)
      .Required("_keyAnimator", &Level031Controller::_keyAnimator)
      .Required("_crystalPlaceReceiver", &Level031Controller::_crystalPlaceReceiver)
      .Required("_crystalOnPlaceView", &Level031Controller::_crystalOnPlaceView)
      .Required("_crystalEffect", &Level031Controller::_crystalEffect)
      .Required("_monocleHandler", &Level031Controller::_monocleHandler)
      .Required("_monocleRayView", &Level031Controller::_monocleRayView)
      .Field("_monocleTargetPosition", &Level031Controller::_monocleTargetPosition);
}

float Level031Controller::Brightness(float distance) {
  // At 0.25 units from the target the result is 0.75, too dim to burn; at 0.05 it is 0.95, past
  // the 0.9 bound. Beyond one unit the difference is negative and the clamp holds it at 0, which
  // keeps it valid as an alpha.
  return std::clamp(1 - distance, 0.0f, 1.0f);
}

void Level031Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power00View.Get(), 0); });
}

void Level031Controller::Activate() {
  SwitchState(States::Initial);
}

void Level031Controller::InitialStateEnter() {
  _chestReceiver->OnEntityUsed(Guard(this, [](Level031Controller& room, Entity*) { room.KeyUsed(); }));
  _crystalPlaceReceiver->OnEntityUsed(Guard(this, [](Level031Controller& room, Entity*) { room.CrystalPlaced(); }));

  // The resting place is saved before a drag can move the monocle. It is a local position because
  // the return in MonocleReleased is a LocalMove.
  _monoclePosition = _monocleHandler->Owner()->LocalPosition();
  _monocleHandler->OnDragBegin(Guard(this, [](Level031Controller& room, DragHandler*) { room.MonoclePressed(); }));
  _monocleHandler->OnDrag(Guard(this, [](Level031Controller& room, DragHandler*) { room.MonocleDragged(); }));
  _monocleHandler->OnDragComplete(Guard(this, [](Level031Controller& room, DragHandler*) { room.MonocleReleased(); }));
}

void Level031Controller::KeyUsed() {
  // The chest has one lock: it takes the key once.
  _chestReceiver->Actor()->SetTouchable(false);
  // The lid waits for the end of the lock's sound, while the stage below completes as soon as the
  // key is used.
  RoomScript::PlaySound("LockSmallOpen")->OnComplete(Guard(this, [](Level031Controller& room) {
    room.ChestUnlocked();
  }));
  CompleteStage(kUseKeyStage);
}

void Level031Controller::ChestUnlocked() {
  // The crystal is reached only once the lid is out of the way.
  _chestCoverClosedView->Hide()
      ->OnComplete(Guard(this, [](Level031Controller& room) { room._crystalView->Actor()->SetTouchable(true); }))
      ->Execute();
  _chestCoverOpenedView->Show()->Execute();
  // The crystal appears together with the opening lid, but takes no touch until the closed lid has
  // finished hiding.
  _crystalView->Show()->Execute();
  RoomScript::PlaySound("WoodCreak");
}

void Level031Controller::CrystalPlaced() {
  _crystalEffect->Play();
  // The room completes from the callback of PlaceItem and not directly, while the effect above
  // starts at once.
  PlaceItem(_crystalPlaceReceiver.Get(), _crystalOnPlaceView.Get(), kUseCrystalStage,
            Guard(this, [](Level031Controller& room) { room.SwitchState(States::Complete); }));
}

void Level031Controller::MonoclePressed() {
  engine::SpriteRenderer* ray = _monocleRayView->Renderer();
  engine::Color color = ray->GetColor();
  // The alpha is cleared before the renderer is enabled; otherwise the ray would come up with the
  // brightness left from the previous drag until the first drag event sets a new one.
  color.a = 0;
  ray->SetColor(color);
  ray->SetEnabled(true);
}

void Level031Controller::MonocleDragged() {
  engine::SpriteRenderer* ray = _monocleRayView->Renderer();
  // Measured from the ray's own world position, not the monocle's, and in x and y only, so depth
  // does not dim the ray. With the target at (0, 2), a ray at (0, 1.5) gives 0.5.
  const float brightness =
      Brightness(engine::Vec2::Distance(_monocleRayView->Owner()->Position().xy(), _monocleTargetPosition));
  if (Burns(brightness)) DestroyWeb();
  engine::Color color = ray->GetColor();
  color.a = brightness;
  ray->SetColor(color);
}

void Level031Controller::MonocleReleased() {
  Actor* monocle = _monocleHandler->Actor();
  // No touch is taken during the half second of the return, so a new drag cannot pull against the
  // tween. The callback gives the touch back once the monocle is at rest.
  monocle->SetTouchable(false);
  _monocleRayView->Renderer()->SetEnabled(false);
  engine::Tweens::LocalMove(_monocleHandler->Owner(), _monoclePosition, kReturnTime)
      .OnComplete(Guard(this, [](Level031Controller& room) { room._monocleHandler->Actor()->SetTouchable(true); }));
}

void Level031Controller::DestroyWeb() {
  if (_nodeRemoved) return;
  // MonocleDragged calls this on each event while the ray is bright enough; the flag lets only the
  // first through, so sounds, particles and the drop are not repeated. WebBurnt reports the same
  // flag.
  _nodeRemoved = true;
  _webView->Actor()->SetTouchable(false);
  _webView->Hide()->Execute();
  _fireParticles->Play();
  _keyAnimator->SetTrigger(kDropTrigger);
  _crystalOnPlaceView->Actor()->SetTouchable(true);
  RoomScript::PlaySound("WindShort");
  // The delay of 0.2 s puts the coin sound after the start of the drop animation triggered above.
  RoomScript::PlaySound("CoinDrop")->SetDelay(kCoinDropDelay);
  // Once: later passes over the corner only brighten the ray.
  CompleteStage(kMoveLensStage);
}

void RegisterLevel031Types() {
  engine::TypeRegistry::Component<Level031Controller>("Level031Controller");
}

}  // namespace BriskoGames::NolvexProject
