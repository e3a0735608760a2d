#pragma once
// The component behind every touchable or movable thing of a room: it caches the object's
// transform and 2D collider, switches touch on and off, shows and hides the object, and enlarges
// the collider while a finger holds the object so the finger's ray keeps finding it.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {
class Collider2D;
class SceneObject;
}  // namespace engine

namespace BriskoGames::NolvexProject {

// At most one per scene object (a subclass counts as one).
class Actor : public engine::Component {
 public:
  // Circle radius, or side of the square box, while a finger holds the object.
  static constexpr float EXTENDED_COLLIDER_SIZE = 5;

  static void Describe(engine::TypeBuilder<Actor>& type);

  void Awake() override;

  engine::SceneObject* Transform() const;
  // The local z rotation in degrees; setting it keeps the local x and y.
  float Rotation() const;
  void SetRotation(float degrees);
  // Whether the collider is present and enabled; without one, false and the setter does nothing.
  bool Touchable() const;
  void SetTouchable(bool touchable);
  // False without a collider.
  bool OverlapPoint(engine::Vec2 worldPoint) const;
  // A circle or box collider grows to EXTENDED_COLLIDER_SIZE, keeping its size for the reduce;
  // other kinds are left alone. Each does something only after the other (or, for the expand,
  // first): a reduce with no expand before it would shrink the collider to nothing, a second
  // expand would keep the grown size as the one to go back to.
  void ExpandColliderSize();
  void ReduceColliderSize();
  void Show();
  void Hide();

 private:
  // Found at first use too: a room may set an actor's touch before its object was ever active.
  engine::Collider2D* Collider() const;

  mutable engine::Handle<engine::SceneObject> _transform;
  mutable engine::Handle<engine::Collider2D> _collider;
  engine::Vec2 _colliderSize;  // a circle's radius in x, or the box's size
  bool _expanded = false;
};

// The Actor of a handler's object, added when the object has none: every touch handler needs one.
Actor* RequireActor(engine::Component& handler);

}  // namespace BriskoGames::NolvexProject
