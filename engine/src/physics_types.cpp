/*
 * Gives the type registry the names of the physics enum and components, and ties each field name
 * to a member pointer, so fields are reached by string.
 */
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/type_registry.h"

namespace engine {

void RegisterPhysicsTypes() {
  TypeRegistry::Enum<BodyType2D>(
      "BodyType2D",
      {{"Dynamic", BodyType2D::Dynamic}, {"Kinematic", BodyType2D::Kinematic}, {"Static", BodyType2D::Static}});

  // The offset and trigger members live in the Collider2D base, yet each collider type lists them
  // itself alongside its own shape field.
  TypeRegistry::Component<BoxCollider2D>("BoxCollider2D")
      .Field("size", &BoxCollider2D::size_)
      .Field("offset", &Collider2D::offset_)
      .Field("isTrigger", &Collider2D::isTrigger_);
  TypeRegistry::Component<CircleCollider2D>("CircleCollider2D")
      .Field("radius", &CircleCollider2D::radius_)
      .Field("offset", &Collider2D::offset_)
      .Field("isTrigger", &Collider2D::isTrigger_);
  TypeRegistry::Component<PolygonCollider2D>("PolygonCollider2D")
      .Field("points", &PolygonCollider2D::points_)
      .Field("offset", &Collider2D::offset_)
      .Field("isTrigger", &Collider2D::isTrigger_);

  TypeRegistry::Component<Rigidbody2D>("Rigidbody2D")
      .Field("bodyType", &Rigidbody2D::type_)
      .Field("gravityScale", &Rigidbody2D::gravityScale_)
      .Field("velocity", &Rigidbody2D::velocity_)
      .Field("angularVelocity", &Rigidbody2D::angularVelocity_);

  // Only the mask is registered; Raycast combines it with the camera's culling mask, so a layer
  // must be in both to be hit.
  TypeRegistry::Component<PhysicsRaycaster2D>("PhysicsRaycaster2D").Field("eventMask", &PhysicsRaycaster2D::eventMask_);
}

}  // namespace engine
