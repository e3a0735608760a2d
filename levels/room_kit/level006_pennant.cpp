/*
 * Lets the player fold a hanging cloth by dragging sideways. A left press records where the finger
 * started, drags turn the distance from there into the cloth's x scale, and the release either
 * finishes the fold or springs the cloth back to full width. A finished fold calls the open
 * handler and plays a sound. The pennant is untouchable from the release on, and only a completed
 * spring-back makes it touchable again.
 */
#include "levels/room_kit/level006_pennant.h"

#include <algorithm>
#include <utility>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "levels/room_kit/room_script.h"

namespace BriskoGames::NolvexProject {

void Level006Pennant::Describe(engine::TypeBuilder<Level006Pennant>& type) {
  type.Base<View>()
      .Required("_pennantActor", &Level006Pennant::_pennantActor)
      .Field("_directionMultiplier", &Level006Pennant::_directionMultiplier);
}

void Level006Pennant::OnOpen(Action handler) {
  // Folded calls the handler without testing it, so an empty one is replaced by one that does
  // nothing.
  _onOpenHandler = handler ? std::move(handler) : Action([] {});
}

float Level006Pennant::FingerX(const engine::PointerEventData& data) {
  if (const engine::Camera* camera = engine::Camera::Main()) return camera->ScreenToWorldPoint(data.position).x;
  return data.WorldPosition().x;
}

float Level006Pennant::ScaleFor(float fingerX) const {
  // With a multiplier of 1, a drag from x 2 to 2.4 gives 0.6, unless kFoldedScale is larger.
  // Dragging to 1.6 would give 1.4 and is held at 1. A negative multiplier makes the opposite
  // direction fold.
  return std::clamp(1 - (fingerX - _tapPosition) * _directionMultiplier, kFoldedScale, 1.0f);
}

engine::SceneObject* Level006Pennant::Cloth() const {
  NolvexProject::Actor* cloth = _pennantActor.Get();
  return cloth ? cloth->Transform() : nullptr;
}

void Level006Pennant::OnPointerDown(const engine::PointerEventData& data) {
  // A second finger can't take over a held pennant, and an opened one takes no more presses.
  if (_held || _opened || data.button != engine::PointerButton::Left) return;
  _held = true;
  _pointerId = data.pointerId;
  _tapPosition = FingerX(data);
  Actor()->ExpandColliderSize();
}

void Level006Pennant::OnDrag(const engine::PointerEventData& data) {
  if (!Holds(data)) return;
  if (engine::SceneObject* cloth = Cloth()) cloth->SetLocalScale({ScaleFor(FingerX(data)), 1, 1});
}

void Level006Pennant::OnPointerUp(const engine::PointerEventData& data) {
  if (!Holds(data)) return;
  Let();
  Actor()->SetTouchable(false);
  engine::SceneObject* cloth = Cloth();
  if (!cloth) return;
  // The tweens finish on a later frame, when the pennant may be gone, so their callbacks go
  // through a handle.
  engine::Handle<Level006Pennant> self(this);
  if (cloth->LocalScale().x <= kFoldScale + kFoldTolerance) {
    // Decided at the release: nothing can take the fold back now.
    _opened = true;
    engine::Tweens::ScaleX(cloth, kFoldedScale, kFoldDuration).OnComplete([self] {
      if (Level006Pennant* pennant = self.Get()) pennant->Folded();
    });
    return;
  }
  engine::Tweens::ScaleX(cloth, 1, kSpringDuration).OnComplete([self] {
    if (Level006Pennant* pennant = self.Get()) pennant->Actor()->SetTouchable(true);
  });
}

void Level006Pennant::OnDisable() {
  // Only a drag cut short is reset, and without a tween. After a release _held is already false
  // and the scale is left alone.
  if (!_held) return;
  Let();
  if (engine::SceneObject* cloth = Cloth()) cloth->SetLocalScale({1, 1, 1});
}

void Level006Pennant::Let() {
  _held = false;
  // Not Actor(), which would add one to an object being torn down.
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ReduceColliderSize();
}

void Level006Pennant::Folded() {
  // Works on a copy, so the running handler stays alive even if it calls OnOpen and replaces the
  // stored one.
  Action handler = _onOpenHandler;
  handler();
  RoomScript::PlaySound("Textile");
}

void RegisterLevel006PennantTypes() {
  engine::TypeRegistry::Component<Level006Pennant>("Level006Pennant");
}

}  // namespace BriskoGames::NolvexProject
