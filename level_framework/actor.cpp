/*
 * Gives game code one handle on a scene object's rotation, visibility and touch area. The object
 * and its collider are looked up once and cached, either in Awake or on first use. The touch area
 * can be enlarged and later restored, with the original size kept in between.
 */
#include "level_framework/actor.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"

namespace BriskoGames::NolvexProject {

void Actor::Describe(engine::TypeBuilder<Actor>& type) {
  type.Method("Show", &Actor::Show)
      .Method("Hide", &Actor::Hide)
      .Method("SetTouchable", &Actor::SetTouchable)
      .Method("ExpandColliderSize", &Actor::ExpandColliderSize)
      .Method("ReduceColliderSize", &Actor::ReduceColliderSize);
}

void Actor::Awake() {
  // GetComponent yields the first Actor, so any further one finds a different pointer here.
  if (Owner()->GetComponent<Actor>() != this) {
    engine::Log::Error(Owner()->Path() + " carries more than one Actor; its handlers use the first");
  }
  _transform = Owner();
  _collider = GetComponent<engine::Collider2D>();
}

engine::SceneObject* Actor::Transform() const {
  // Covers calls made before Awake has run.
  if (!_transform) _transform = Owner();
  return _transform.Get();
}

float Actor::Rotation() const {
  return Transform()->LocalEulerAngles().z;
}

void Actor::SetRotation(float degrees) {
  engine::SceneObject* t = Transform();
  engine::Vec3 euler = t->LocalEulerAngles();
  t->SetLocalEulerAngles({euler.x, euler.y, degrees});
}

engine::Collider2D* Actor::Collider() const {
  // An object without a collider is searched again on each call, so one added later is found.
  if (!_collider) _collider = GetComponent<engine::Collider2D>();
  return _collider.Get();
}

bool Actor::Touchable() const {
  const engine::Collider2D* collider = Collider();
  return collider && collider->Enabled();
}

void Actor::SetTouchable(bool touchable) {
  if (engine::Collider2D* collider = Collider()) collider->SetEnabled(touchable);
}

bool Actor::OverlapPoint(engine::Vec2 worldPoint) const {
  const engine::Collider2D* collider = Collider();
  return collider && collider->OverlapPoint(worldPoint);
}

void Actor::ExpandColliderSize() {
  // A second call would save the enlarged size as the original.
  if (_expanded) return;
  engine::Collider2D* collider = Collider();
  _expanded = true;
  if (auto* circle = dynamic_cast<engine::CircleCollider2D*>(collider)) {
    // A circle needs one number, so its radius is kept in x alone.
    _colliderSize.x = circle->Radius();
    circle->SetRadius(EXTENDED_COLLIDER_SIZE);
  } else if (auto* box = dynamic_cast<engine::BoxCollider2D*>(collider)) {
    _colliderSize = box->Size();
    box->SetSize({EXTENDED_COLLIDER_SIZE, EXTENDED_COLLIDER_SIZE});
  } else {
    // Nothing was resized, so a later call may try again.
    _expanded = false;
  }
}

void Actor::ReduceColliderSize() {
  if (!_expanded) return;
  _expanded = false;
  engine::Collider2D* collider = Collider();
  if (auto* circle = dynamic_cast<engine::CircleCollider2D*>(collider)) {
    circle->SetRadius(_colliderSize.x);
  } else if (auto* box = dynamic_cast<engine::BoxCollider2D*>(collider)) {
    box->SetSize(_colliderSize);
  }
}

void Actor::Show() {
  Transform()->SetActive(true);
}

void Actor::Hide() {
  Transform()->SetActive(false);
}

// The returned Actor is never null when one exists; otherwise one is added to the handler's
// object.
Actor* RequireActor(engine::Component& handler) {
  if (Actor* actor = handler.GetComponent<Actor>()) return actor;
  return handler.Owner()->AddComponent<Actor>();
}

}  // namespace BriskoGames::NolvexProject
