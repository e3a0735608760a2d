#pragma once
// What a pointer touches among the scene's 2D colliders, for the pointer-event layer to route.
//
// A PhysicsRaycaster2D sits on a camera's object. Given a screen point it returns the objects whose
// enabled colliders contain the camera's world point there, on layers both its event mask and
// the camera's culling mask let through, front to back in drawn order:
//   1. the sorting layer of a renderer on the hit object, topmost first (no renderer: "Default");
//   2. its order in layer, highest first (no renderer: 0);
//   3. world z nearer the camera first (the camera looks down +z, so smaller z);
//   4. later in the hierarchy (depth first) first, as it is drawn over earlier objects.
// Disabling the component switches it off. A scene may hold several, one per camera that takes
// pointer events (the room's, the popups').
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/physics.h"

namespace engine {

class Camera;
class Scene;

struct PointerHit2D {
  SceneObject* object = nullptr;
  Collider2D* collider = nullptr;
  Vec3 worldPosition;    // the pointer's world point, at the hit object's z
  float distance = 0;    // from the camera along its view: object z minus camera z
  int sortingLayer = 0;  // index in SortingLayers::Names()
  int sortingOrder = 0;
};

class PhysicsRaycaster2D : public Component {
 public:
  uint32_t EventMask() const { return eventMask_; }
  void SetEventMask(uint32_t mask) { eventMask_ = mask; }
  // The camera on the same object; null when there is none.
  Camera* EventCamera() const;

  // Appends the hits under a screen point, front to back; appends nothing while the raycaster or
  // its camera is disabled or inactive, or the scene has no physics world.
  void Raycast(Vec2 screenPoint, std::vector<PointerHit2D>& out) const;
  std::vector<PointerHit2D> Raycast(Vec2 screenPoint) const;

  // The enabled raycasters on active objects of a scene, highest camera depth (drawn last) first.
  static std::vector<PhysicsRaycaster2D*> Active(const Scene& scene);

  void OnEnable() override;
  void OnDisable() override;
  ~PhysicsRaycaster2D() override;

 private:
  friend void RegisterPhysicsTypes();
  uint32_t eventMask_ = kAllLayers;
  mutable std::vector<Collider2D*> scratch_;
};

}  // namespace engine
