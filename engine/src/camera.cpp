/*
 * Converts between world positions and screen pixels for a flat view, and finds the scene's
 * cameras. View space has its origin at the owner's position and turns with it; size_ is half the
 * view's height in world units. Conversions go through ViewToWorld and PixelsPerUnit, with the
 * view's origin at the middle of the screen.
 */
#include "engine/camera.h"

#include <algorithm>

#include "engine/engine.h"

namespace engine {

Vec2 Camera::ScreenSize() {
  if (Engine* e = Engine::Current())
    return {static_cast<float>(e->ScreenWidth()), static_cast<float>(e->ScreenHeight())};
  // With no current engine, the default options supply the size.
  EngineOptions defaults;
  return {static_cast<float>(defaults.screenWidth), static_cast<float>(defaults.screenHeight)};
}

float Camera::Aspect() const {
  Vec2 s = ScreenSize();
  return s.y > 0 ? s.x / s.y : 1.0f;
}

float Camera::PixelsPerUnit() const {
  // A height of 1000 pixels and a size_ of 5 give 100 pixels per unit. The 0 for a size that is
  // not positive is what ScreenToWorldPoint tests before dividing.
  return size_ > 0 ? ScreenSize().y / (2 * size_) : 0.0f;
}

Affine2 Camera::ViewToWorld() const {
  SceneObject* o = Owner();
  if (!o) return {};
  // Scale is fixed at 1, so scaling the owner does not zoom the view.
  return Affine2::Trs(o->Position().xy(), o->Rotation(), {1, 1});
}

Rect Camera::ViewBounds() const {
  Affine2 m = ViewToWorld();
  float h = size_, w = size_ * Aspect();
  // All four corners are needed because the view may be rotated: a 2 by 2 view turned by 45
  // degrees needs a box about 2.83 wide.
  Vec2 corners[4] = {m.Apply({-w, -h}), m.Apply({w, -h}), m.Apply({w, h}), m.Apply({-w, h})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (Vec2 c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec2 s = ScreenSize();
  float ppu = PixelsPerUnit();
  Vec2 v = ViewToWorld().Inverse().Apply(world.xy());
  return {s.x / 2 + v.x * ppu, s.y / 2 + v.y * ppu};
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen) const {
  Vec2 s = ScreenSize();
  float ppu = PixelsPerUnit();
  if (ppu <= 0) return {};
  Vec2 v{(screen.x - s.x / 2) / ppu, (screen.y - s.y / 2) / ppu};
  Vec2 w = ViewToWorld().Apply(v);
  float z = Owner() ? Owner()->Position().z : 0.0f;
  return {w.x, w.y, z};
}

Affine2 Camera::WorldToScreenMatrix() const {
  Vec2 s = ScreenSize();
  float ppu = PixelsPerUnit();
  Affine2 toScreen{ppu, 0, 0, ppu, s.x / 2, s.y / 2};
  return toScreen * ViewToWorld().Inverse();
}

std::vector<Camera*> Camera::AllCameras(const Scene& scene) {
  std::vector<Camera*> cams = scene.Root()->GetComponentsInChildren<Camera>();
  std::erase_if(cams, [](Camera* c) { return !c->Enabled(); });
  // Lower depths come first; equal depths keep the order of the search.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->Depth() < b->Depth(); });
  return cams;
}

std::vector<Camera*> Camera::AllCameras() {
  Engine* e = Engine::Current();
  return e ? AllCameras(e->GetScene()) : std::vector<Camera*>{};
}

Camera* Camera::Main() {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  std::vector<Camera*> cams = e->GetScene().Root()->GetComponentsInChildren<Camera>();
  Camera* first = nullptr;
  for (Camera* c : cams) {
    if (!c->Enabled()) continue;
    // A tagged camera wins even after untagged ones; depth plays no part.
    if (c->Owner()->Tag() == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

}  // namespace engine
