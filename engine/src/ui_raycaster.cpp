/*
 * Finds the graphics of a canvas under a screen point and keeps each enabled raycaster joined to
 * an event system. Raycasters enter a shared list when enabled, so those enabled before a system
 * existed can be attached later by JoinAll, and joined_ remembers which system to leave.
 */
#include "engine/ui_raycaster.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui_graphic.h"

namespace engine {
namespace {

std::vector<Handle<GraphicRaycaster>>& EnabledRaycasters() {
  static std::vector<Handle<GraphicRaycaster>> list;
  return list;
}

// Whether the system is still alive (it may have been destroyed before this raycaster).
bool Alive(const EventSystem* system) {
  EventSystem* current = EventSystem::Current();
  return system && current == system;
}

}  // namespace

float GraphicRaycaster::RaycastDepth() const {
  Canvas* canvas = TargetCanvas();
  return canvas ? static_cast<float>(canvas->EffectiveSortingOrder()) : 0.0f;
}

void GraphicRaycaster::Raycast(Vec2 screenPoint, std::vector<RaycastResult>& out) {
  Canvas* canvas = TargetCanvas();
  if (!canvas || !IsActiveAndEnabled() || !canvas->IsActiveAndEnabled()) return;
  std::vector<GraphicDrawItem> items;
  CollectCanvasGraphics(*canvas, true, items);
  int order = canvas->EffectiveSortingOrder();
  // Goes backwards through the collected items, so the last one collected is reported first.
  // Culled graphics and those that refuse the point are passed over.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    Graphic* g = it->graphic;
    if (!g->RaycastTarget() || g->GetCanvasRenderer().Cull() || !g->IsActiveAndEnabled()) continue;
    if (!g->GetRectTransform()->ContainsScreenPoint(screenPoint)) continue;
    if (!g->Raycast(screenPoint)) continue;
    RaycastResult hit;
    hit.object = g->Owner();
    hit.worldPosition = {screenPoint.x, screenPoint.y, g->Owner()->Position().z};
    hit.screenPosition = screenPoint;
    hit.distance = 0;
    hit.sortingOrder = order;
    out.push_back(hit);
  }
}

void GraphicRaycaster::JoinAll(EventSystem& system) {
  auto& list = EnabledRaycasters();
  std::erase_if(list, [](const Handle<GraphicRaycaster>& h) { return !h; });
  for (const auto& h : list) {
    GraphicRaycaster* r = h.Get();
    // Skips raycasters that already belong to this system or live in another scene, which makes
    // repeated calls harmless.
    if (r->joined_ == &system || &r->GetScene() != &system.GetEngine().GetScene()) continue;
    if (Alive(r->joined_)) r->joined_->RemoveRaycaster(r);
    system.AddRaycaster(r);
    r->joined_ = &system;
  }
}

void GraphicRaycaster::OnEnable() {
  auto& list = EnabledRaycasters();
  if (std::none_of(list.begin(), list.end(), [this](const Handle<GraphicRaycaster>& h) { return h.Get() == this; })) {
    list.emplace_back(this);
  }
  if (EventSystem* system = EventSystem::Current()) {
    system->AddRaycaster(this);
    joined_ = system;
  }
}

// Clearing joined_ lets OnDisable and the destructor both call this without removing the raycaster
// twice.
void GraphicRaycaster::Leave() {
  if (Alive(joined_)) joined_->RemoveRaycaster(this);
  joined_ = nullptr;
}

void GraphicRaycaster::OnDisable() {
  std::erase_if(EnabledRaycasters(), [this](const Handle<GraphicRaycaster>& h) { return !h || h.Get() == this; });
  Leave();
}

GraphicRaycaster::~GraphicRaycaster() {
  Leave();
}

}  // namespace engine
