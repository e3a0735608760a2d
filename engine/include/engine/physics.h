#pragma once
// 2D physics: colliders, bodies, contacts and world queries, simulated by Box2D.
//
// One PhysicsWorld2D joins one engine's frame loop and steps in its fixed phase. Colliders and
// bodies are components; they join the world of their scene while active and enabled.
//
// Transforms. Every collider follows its object's world transform (position, rotation, scale,
// mirroring): the world brings Box2D in line with the scene at the start of each fixed step and
// at the start of every query, so a moved object is hit where it is drawn. Finding what moved
// costs no trigonometry for objects that did not move. A collider belongs to the nearest enabled
// Rigidbody2D on its object or above it; a collider without one is a fixed body of its own that
// jumps to wherever its object is. After each step, bodies that the simulation moved write their
// position (z kept) and rotation back to their objects.
//
// Structure. Box2D is never changed from inside its step, nor from component callbacks: enabling,
// disabling, destroying, resizing and re-typing are recorded and carried out at the next sync (the
// next step or query). A disabled collider is never hit.
//
// Contacts. After each step the world compares which pairs touch with the pairs that touched
// after the step before, and only then calls IContactListener2D on the components of both
// colliders' objects: exits first, then enters; collisions before triggers; pairs in the order
// their colliders joined the world. Collisions are Box2D's solid contacts, so they need a Dynamic
// body on one side. Trigger pairs are found by shape overlap and need a Dynamic or Kinematic
// Rigidbody2D on at least one side, so fixed scenery never triggers. A pair ends when either
// collider is disabled or destroyed; an exit whose other collider has been destroyed is still
// delivered, with the other collider null. Rebuilding a shape in contact (a resize) starts no new
// pair. Colliders of one body never touch each other.
//
// Units: world units, seconds, degrees (counterclockwise positive) like the rest of the engine.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Engine;
class Scene;
class SceneObject;
class Collider2D;
class Rigidbody2D;

namespace detail {
struct ColliderRecord;
struct BodyRecord;
struct PhysicsState;
struct PhysicsAccess;
}  // namespace detail

// One bit per SceneObject::Layer().
constexpr uint32_t kAllLayers = 0xffffffffu;

enum class BodyType2D : uint8_t { Dynamic, Kinematic, Static };

// Which colliders a touch test or a collider's ray cast considers. The default filters nothing:
// every layer, trigger colliders included.
struct ContactFilter2D {
  bool useTriggers = true;
  uint32_t layerMask = kAllLayers;
  static ContactFilter2D NoFilter() { return {}; }
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point;
  Vec2 normal;  // of the surface hit; against the ray for a ray that starts inside the collider
  float distance = 0;
  explicit operator bool() const { return collider != nullptr; }
};

struct ContactPoint2D {
  Vec2 point;
  Vec2 normal;  // points away from the other collider, towards the receiver's own
};

// A collision as one of its two colliders sees it.
struct Collision2D {
  Collider2D* collider = nullptr;  // the receiver's own collider
  Collider2D* other = nullptr;     // null on an exit once the other collider is destroyed
  Rigidbody2D* body = nullptr;     // the bodies the colliders belong to, null for none
  Rigidbody2D* otherBody = nullptr;
  Vec2 relativeVelocity;                 // the other body's velocity minus the receiver's
  std::vector<ContactPoint2D> contacts;  // on an enter; empty on an exit
};

// Implemented by components that want the contacts of the colliders on their object.
class IContactListener2D {
 public:
  virtual ~IContactListener2D() = default;
  virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D* /*other*/) {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
};

// A collider's outline in its object's local units, offset applied: a circle, or a simple polygon
// of any winding (concave ones are split into convex pieces).
struct ColliderGeometry2D {
  bool circle = false;
  Vec2 center;
  float radius = 0;
  std::vector<Vec2> points;
};

class Collider2D : public Component {
 public:
  ~Collider2D() override;

  // A trigger reports overlaps and takes no part in collisions.
  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  Vec2 Offset() const { return offset_; }
  void SetOffset(Vec2 offset);

  // The body this collider belongs to; null for none (or before the world has seen it).
  Rigidbody2D* AttachedRigidbody() const;
  // The offset point carried by the object's transform: where the collider's own casts start.
  Vec2 WorldCenter() const;

  // False while disabled or without a world.
  bool OverlapPoint(Vec2 worldPoint) const;
  // Whether the collider overlaps or touches any collider that passes the filter (colliders of
  // its own body aside), whatever the bodies' kinds.
  bool IsTouchingAny(const ContactFilter2D& filter = {}) const;
  // The colliders along a ray from WorldCenter(), this one excluded, nearest first.
  std::vector<RaycastHit2D> Raycast(Vec2 direction, float distance, const ContactFilter2D& filter = {}) const;

  virtual ColliderGeometry2D LocalGeometry() const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  Collider2D() = default;
  // Subclasses call this when their shape changes; the fixtures are rebuilt at the next sync.
  void GeometryChanged();

 private:
  friend struct detail::PhysicsAccess;
  friend struct detail::PhysicsState;
  friend void RegisterPhysicsTypes();
  Rigidbody2D* AttachedRigidbodyNoSync() const;

  detail::ColliderRecord* record_ = nullptr;
  Vec2 offset_;
  bool isTrigger_ = false;
};

class BoxCollider2D : public Collider2D {
 public:
  Vec2 Size() const { return size_; }
  void SetSize(Vec2 size);
  ColliderGeometry2D LocalGeometry() const override;

 private:
  friend void RegisterPhysicsTypes();
  Vec2 size_{1, 1};
};

class CircleCollider2D : public Collider2D {
 public:
  float Radius() const { return radius_; }
  void SetRadius(float radius);
  ColliderGeometry2D LocalGeometry() const override;

 private:
  friend void RegisterPhysicsTypes();
  float radius_ = 0.5f;
};

class PolygonCollider2D : public Collider2D {
 public:
  const std::vector<Vec2>& Points() const { return points_; }
  void SetPoints(std::vector<Vec2> points);
  ColliderGeometry2D LocalGeometry() const override;

 private:
  friend void RegisterPhysicsTypes();
  std::vector<Vec2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

class Rigidbody2D : public Component {
 public:
  ~Rigidbody2D() override;

  BodyType2D BodyType() const { return type_; }
  // Takes effect at the next sync.
  void SetBodyType(BodyType2D type);

  Vec2 Velocity() const;
  void SetVelocity(Vec2 velocity);
  // Degrees per second.
  float AngularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  float GravityScale() const { return gravityScale_; }
  void SetGravityScale(float scale);

  // Dynamic bodies weigh their colliders' areas (density 1); others have no mass.
  float Mass() const;
  // Local to the object. Setting it keeps the mass and the inertia about the centre; only a
  // Dynamic body turns about it (Kinematic and Static ones turn about their object's origin).
  Vec2 CenterOfMass() const;
  void SetCenterOfMass(Vec2 local);
  Vec2 WorldCenterOfMass() const;

  // Where the simulation has the body: a pending move is not applied yet.
  Vec2 Position() const;
  float Rotation() const;
  // Moves the body during the next step, sweeping through what lies between for a Dynamic body
  // (walls stop it) and for a Kinematic one (it pushes Dynamic bodies). Velocities are kept.
  void MovePosition(Vec2 position);
  void MoveRotation(float degrees);

  // Whether any of its colliders overlaps or touches a collider of another body (or none) that
  // passes the filter.
  bool IsTouchingAny(const ContactFilter2D& filter = {}) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct detail::PhysicsAccess;
  friend struct detail::PhysicsState;
  friend void RegisterPhysicsTypes();

  detail::BodyRecord* record_ = nullptr;
  BodyType2D type_ = BodyType2D::Dynamic;
  Vec2 velocity_;
  float angularVelocity_ = 0;
  float gravityScale_ = 1;
  bool customCenter_ = false;
  Vec2 centerOfMass_;
  bool moveQueued_ = false;
  Vec2 moveTo_;
  bool turnQueued_ = false;
  float turnTo_ = 0;
};

class PhysicsWorld2D {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Joins the engine's fixed step and takes in the colliders and bodies already in its scene. The
  // engine must outlive the world. One world per engine.
  explicit PhysicsWorld2D(Engine& engine);
  ~PhysicsWorld2D();
  PhysicsWorld2D(const PhysicsWorld2D&) = delete;
  PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

  // The world of the engine whose scene this is; null when none was made.
  static PhysicsWorld2D* Of(const Scene& scene);

  Vec2 Gravity() const;
  void SetGravity(Vec2 gravity);

  // One simulation step, then the contacts; the fixed-step hook calls it with the fixed frame time.
  void Step(float seconds);
  // Brings Box2D in line with the scene now (every step and query does this first).
  void SyncTransforms();

  // Colliders containing the point, in the order they joined the world; the first of them.
  std::vector<Collider2D*> OverlapPointAll(Vec2 point, uint32_t layerMask = kAllLayers);
  void OverlapPointAll(Vec2 point, uint32_t layerMask, std::vector<Collider2D*>& out);
  Collider2D* OverlapPoint(Vec2 point, uint32_t layerMask = kAllLayers);
  // Colliders along a ray, nearest first (one hit per collider; a collider that contains the
  // origin at distance 0). The distance is capped at 10000 units.
  std::vector<RaycastHit2D> RaycastAll(Vec2 origin, Vec2 direction, float distance = kInfinity,
                                       uint32_t layerMask = kAllLayers);
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = kInfinity, uint32_t layerMask = kAllLayers);

  // What the world holds after the last sync: colliders taking part, and Box2D bodies (one per
  // Rigidbody2D and one per collider without one) and fixtures.
  std::size_t ColliderCount() const;
  std::size_t BodyCount() const;
  std::size_t FixtureCount() const;

 private:
  friend struct detail::PhysicsAccess;
  Engine& engine_;
  std::unique_ptr<detail::PhysicsState> state_;
  int hook_ = 0;
};

// Registers BoxCollider2D, CircleCollider2D, PolygonCollider2D, Rigidbody2D, PhysicsRaycaster2D and
// the BodyType2D enum for scene data. Safe to call again.
void RegisterPhysicsTypes();

}  // namespace engine
