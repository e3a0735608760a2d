/*
 * Finds the 2D colliders under a screen point, puts them in front-to-back order, and tracks which
 * raycasters are enabled. Enabling adds a raycaster to a shared list of plain pointers, and
 * disabling or destroying removes it, so the list never owns what it holds. Active filters that
 * list by scene and orders it by camera depth, highest first. Raycast then turns the point into
 * world space through the raycaster's camera, queries the scene's physics world and sorts the hits
 * it appends.
 */
#include "engine/physics_raycaster.h"

#include <algorithm>
#include <limits>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/scene.h"

namespace engine {
namespace {

std::vector<PhysicsRaycaster2D*>& Registry() {
  static std::vector<PhysicsRaycaster2D*> raycasters;
  return raycasters;
}

// True when b comes after a in depth-first hierarchy order (an ancestor comes first).
bool LaterInHierarchy(const SceneObject* a, const SceneObject* b) {
  // Equal objects must give false, or the ancestor test below would return true and break the
  // strict ordering that sorting needs.
  if (a == b) return false;
  std::vector<const SceneObject*> pa, pb;
  for (const SceneObject* o = a; o; o = o->Parent()) pa.push_back(o);
  for (const SceneObject* o = b; o; o = o->Parent()) pb.push_back(o);
  // Paths were collected leaf first, so reverse iteration walks down from the root to the first
  // difference. For A/B/C against A/D the walk stops at B and D, and their sibling indices decide.
  auto ia = pa.rbegin(), ib = pb.rbegin();
  while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) ++ia, ++ib;
  if (ia == pa.rend()) return true;   // a is an ancestor of b
  if (ib == pb.rend()) return false;  // b is an ancestor of a
  return (*ib)->SiblingIndex() > (*ia)->SiblingIndex();
}

}  // namespace

Camera* PhysicsRaycaster2D::EventCamera() const {
  return GetComponent<Camera>();
}

void PhysicsRaycaster2D::Raycast(Vec2 screenPoint, std::vector<PointerHit2D>& out) const {
  if (!IsActiveAndEnabled()) return;
  Camera* camera = EventCamera();
  if (!camera || !camera->IsActiveAndEnabled()) return;
  PhysicsWorld2D* world = PhysicsWorld2D::Of(GetScene());
  if (!world) return;
  Vec3 point = camera->ScreenToWorldPoint(screenPoint);
  world->OverlapPointAll(point.xy(), eventMask_ & camera->CullingMask(), scratch_);
  if (scratch_.empty()) return;
  const float cameraZ = point.z;
  const int defaultLayer = SortingLayers::IndexOf("Default");
  // The caller's vector may already hold hits; only those from this index on are sorted, so
  // earlier entries keep their place.
  const std::size_t first = out.size();
  for (Collider2D* c : scratch_) {
    SceneObject* o = c->Owner();
    const RendererComponent* r = o->GetComponent<RendererComponent>();
    float z = o->Position().z;
    out.push_back({o,
                   c,
                   {point.x, point.y, z},
                   z - cameraZ,
                   r ? SortingLayers::IndexOf(r->SortingLayerName()) : defaultLayer,
                   r ? r->SortingOrder() : 0});
  }
  // Sorting layer outranks order, and order outranks distance: order 5 at distance 20 comes before
  // order 1 at distance 3 in the same layer. Colliders of one object tie completely and stay in
  // query order.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [](const PointerHit2D& a, const PointerHit2D& b) {
                     if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
                     if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
                     if (a.distance != b.distance) return a.distance < b.distance;
                     return LaterInHierarchy(b.object, a.object);
                   });
}

std::vector<PointerHit2D> PhysicsRaycaster2D::Raycast(Vec2 screenPoint) const {
  std::vector<PointerHit2D> out;
  Raycast(screenPoint, out);
  return out;
}

std::vector<PhysicsRaycaster2D*> PhysicsRaycaster2D::Active(const Scene& scene) {
  std::vector<PhysicsRaycaster2D*> out;
  for (PhysicsRaycaster2D* r : Registry()) {
    if (&r->GetScene() == &scene && r->IsActiveAndEnabled()) out.push_back(r);
  }
  auto depth = [](const PhysicsRaycaster2D* r) {
    const Camera* c = r->EventCamera();
    // A raycaster without a camera sorts last.
    return c ? c->Depth() : -std::numeric_limits<float>::infinity();
  };
  std::stable_sort(out.begin(), out.end(), [&](auto* a, auto* b) { return depth(a) > depth(b); });
  return out;
}

void PhysicsRaycaster2D::OnEnable() {
  // A repeated entry would make Active return the same raycaster twice.
  if (std::find(Registry().begin(), Registry().end(), this) == Registry().end()) Registry().push_back(this);
}

void PhysicsRaycaster2D::OnDisable() {
  std::erase(Registry(), this);
}

PhysicsRaycaster2D::~PhysicsRaycaster2D() {
  std::erase(Registry(), this);
}

}  // namespace engine
