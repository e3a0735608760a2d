/*
 * Restricts UI content to the area of its masks in two ways: rectangular masks hand a clip
 * rectangle to their registered targets, and stencil masks change the material of their graphic.
 * Enabled rectangular masks sit in one shared list; each cull pass goes through it, intersects a
 * mask with the rectangular masks above it in root canvas space, and passes the result on when
 * something has changed. Stencil masks get a bit from their nesting depth. Switching either kind
 * on or off notifies the components on the objects below. An enabled canvas that overrides sorting
 * cuts off the masks above it.
 */
#include "engine/ui_mask.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace engine {
namespace {

// One list shared by the registry functions. It holds handles, not plain pointers, so an entry
// whose mask was destroyed reads as empty until it is pruned.
std::vector<Handle<RectMask>>& Clippers() {
  static std::vector<Handle<RectMask>> masks;
  return masks;
}

// The result is an axis-aligned box, so for a rotated rectangle it covers more than the rectangle
// itself.
Rect CornersBox(const std::array<Vec3, 4>& c) {
  float x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
  for (const Vec3& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// An overriding canvas between the object and the ancestor cuts the ancestor's masks off.
bool OverrideCanvasBetween(const SceneObject* object, const SceneObject* ancestor) {
  // The walk includes the object but stops before the ancestor, so an overriding canvas on the
  // same object as the mask does not cut that mask off.
  for (const SceneObject* o = object; o && o != ancestor; o = o->Parent()) {
    for (Canvas* c : o->GetComponents<Canvas>()) {
      if (c->Enabled() && c->OverrideSorting()) return true;
    }
  }
  return false;
}

// The components are gathered first and called afterwards, because a callback may destroy others
// in the list; the handle kept beside each pointer shows whether it is still there. Components on
// the mask's own object are left out.
template <class I, class Fn>
void NotifyBelow(const Component& mask, Fn fn) {
  SceneObject* owner = mask.Owner();
  if (!owner) return;
  std::vector<Handle<Tracked>> found;
  std::vector<I*> list;
  for (I* i : owner->GetComponentsInChildren<I>()) {
    auto* c = dynamic_cast<Component*>(i);
    if (!c || c->Owner() == owner) continue;
    found.emplace_back(c);
    list.push_back(i);
  }
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (found[k].Get()) fn(*list[k]);
  }
}

// The nearest enabled mask settles the answer. If a canvas cuts it off, the search can end with
// null, because that same canvas also lies between the object and every higher mask.
RectMask* RectMaskAbove(const SceneObject* object) {
  if (!object) return nullptr;
  for (const SceneObject* o = object->Parent(); o; o = o->Parent()) {
    for (RectMask* m : o->GetComponents<RectMask>()) {
      if (!m->IsActiveAndEnabled()) continue;
      return OverrideCanvasBetween(object, o) ? nullptr : m;
    }
  }
  return nullptr;
}

}  // namespace

// A negative size is turned round first: x 10 with width -4 becomes x 6 with width 4. The
// comparisons are strict, so rectangles that merely share an edge do not overlap.
bool RectsOverlap(Rect a, Rect b) {
  auto norm = [](Rect r) {
    if (r.width < 0) r.x += r.width, r.width = -r.width;
    if (r.height < 0) r.y += r.height, r.height = -r.height;
    return r;
  };
  a = norm(a), b = norm(b);
  return b.x + b.width > a.x && b.x < a.x + a.width && b.y + b.height > a.y && b.y < a.y + a.height;
}

// Keeps the largest lower edges and the smallest upper edges. For {0, 0, 100, 100} and {60, 20,
// 100, 50} the edges are 60, 20, 100 and 70, giving {60, 20, 40, 50}. No masks, or an intersection
// without area, returns an empty rectangle with valid false.
Rect FindCullAndClipRect(const std::vector<RectMask*>& masks, bool& valid) {
  valid = false;
  if (masks.empty()) return {};
  Rect current = masks[0]->CanvasRect();
  float x0 = current.x, y0 = current.y, x1 = current.x + current.width, y1 = current.y + current.height;
  for (std::size_t i = 1; i < masks.size(); ++i) {
    Rect r = masks[i]->CanvasRect();
    x0 = std::max(x0, r.x), y0 = std::max(y0, r.y);
    x1 = std::min(x1, r.x + r.width), y1 = std::min(y1, r.y + r.height);
  }
  if (x1 <= x0 || y1 <= y0) return {};
  valid = true;
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- RectMask ----

Rect RectMask::CanvasRect() const {
  // Corners go from world space into the root canvas's space, so that rectangles of different
  // masks under one root can be intersected directly. Without a canvas they stay in world space.
  std::array<Vec3, 4> corners = GetRectTransform()->WorldCorners();
  if (Canvas* canvas = Canvas::Of(Owner())) {
    Affine2 m = canvas->RootCanvas()->Owner()->WorldToLocal();
    for (Vec3& c : corners) c = Vec3(m.Apply(c.xy()));
  }
  return CornersBox(corners);
}

// A target already in the list is not added twice. The handle made here lets later passes notice
// that the target was destroyed, and forceClip_ makes the next pass send the rectangle even if it
// equals the last one.
void RectMask::AddClippable(IClippable* clippable) {
  if (!clippable) return;
  auto it =
      std::find_if(targets_.begin(), targets_.end(), [clippable](const Target& t) { return t.clippable == clippable; });
  if (it != targets_.end()) return;
  targets_.push_back({clippable, Handle<Tracked>(dynamic_cast<Tracked*>(clippable))});
  forceClip_ = true;
}

// The clippable is called before its entry goes, so it must still be alive here; it is released
// from clipping even if it was not in the list.
void RectMask::RemoveClippable(IClippable* clippable) {
  if (!clippable) return;
  clippable->SetClipRect({}, false);
  std::erase_if(targets_, [clippable](const Target& t) { return t.clippable == clippable; });
  forceClip_ = true;
}

std::size_t RectMask::ClippableCount() const {
  return static_cast<std::size_t>(
      std::count_if(targets_.begin(), targets_.end(), [](const Target& t) { return bool(t.alive); }));
}

void RectMask::PerformClipping() {
  Canvas* canvas = Canvas::Of(Owner());
  if (!canvas) return;
  // The chain of masks is cached and rebuilt after this mask is enabled or its parent or canvas
  // hierarchy changes. Masks that were switched off since then are filtered out in the loop below.
  if (recalculateClippers_) {
    clippers_.clear();
    for (RectMask* m : MaskUtilities::GetRectMasksForClip(*this)) clippers_.emplace_back(m);
    recalculateClippers_ = false;
  }
  std::vector<RectMask*> masks;
  for (const auto& h : clippers_) {
    if (RectMask* m = h.Get(); m && m->IsActive()) masks.push_back(m);
  }
  bool valid = false;
  Rect clip = FindCullAndClipRect(masks, valid);
  // Content of an overlay canvas shows only where the mask overlaps the screen.
  Canvas* root = canvas->RootCanvas();
  if (valid && !RectsOverlap(clip, root->GetRectTransform()->GetRect())) {
    clip = {};
    valid = false;
  }
  bool changed = !(clip == lastClipRect_) || valid != lastValid_;
  lastClipRect_ = clip;
  lastValid_ = valid;
  // With the same clip and nothing moved, every target is culled as it was.
  if (!changed && !forceClip_ && culledMoves_ == SceneObject::Moves()) return;
  // Stored before the targets are called, so that a move caused by one of them still differs from
  // this value at the next pass.
  culledMoves_ = SceneObject::Moves();
  std::erase_if(targets_, [](const Target& t) { return !t.alive; });
  // Works on a copy because a target may add or remove clippables while it is being called, which
  // would invalidate iteration over targets_. Each entry is checked again since an earlier call
  // may have destroyed it.
  auto targets = targets_;
  for (const Target& t : targets) {
    if (!t.alive) continue;
    if (changed || forceClip_) t.clippable->SetClipRect(clip, valid);
    t.clippable->Cull(clip, valid);
  }
  forceClip_ = false;
}

// A disabled mask filters nothing, so it lets every point through.
bool RectMask::IsRaycastLocationValid(Vec2 screen, const Camera* camera) const {
  if (!IsActiveAndEnabled()) return true;
  return GetRectTransform()->ContainsScreenPoint(screen, camera);
}

void RectMask::OnEnable() {
  recalculateClippers_ = true;
  ClipperRegistry::Register(this);
  MaskUtilities::Notify2DMaskStateChanged(*this);
}

// The targets are dropped without a call of their own; the notification at the end asks the
// clippables below to recalculate. It comes after the mask has left the registry.
void RectMask::OnDisable() {
  targets_.clear();
  clippers_.clear();
  ClipperRegistry::Unregister(this);
  MaskUtilities::Notify2DMaskStateChanged(*this);
}

void RectMask::OnTransformParentChanged() {
  recalculateClippers_ = true;
}

void RectMask::OnCanvasHierarchyChanged() {
  recalculateClippers_ = true;
}

// ---- Mask ----

void Mask::SetShowMaskGraphic(bool show) {
  if (show == showMaskGraphic_) return;
  showMaskGraphic_ = show;
  if (Graphic* g = MaskGraphic()) g->SetMaterialDirty();
}

Graphic* Mask::MaskGraphic() const {
  return GetComponent<Graphic>();
}

bool Mask::MaskEnabled() const {
  return IsActive() && MaskGraphic() != nullptr;
}

// Each nesting level gets its own stencil bit. At depth 2 the bit is 4: the reference value is 4|3
// = 7, the comparison covers the bits of the two outer masks (3), and the write covers 7. At depth
// 0 there is nothing outside to compare with, so the mask writes 1 unconditionally.
std::shared_ptr<UiMaterial> Mask::GetModifiedMaterial(std::shared_ptr<UiMaterial> base) {
  if (!MaskEnabled()) return base;
  int depth = MaskUtilities::GetStencilDepth(Owner(), MaskUtilities::FindRootSortOverrideCanvas(Owner()));
  // Depth 7 gives bit 128, the highest one in an 8-bit stencil value, so a deeper mask has no bit
  // left and keeps its base material.
  if (depth >= 8) {
    Log::Warning("a stencil mask nested deeper than 8 masks is ignored: " + Owner()->Path());
    return base;
  }
  int bit = 1 << depth;
  // 15 switches on all four colour channels; 0 leaves the graphic invisible while it still writes
  // the stencil.
  int colorWrite = showMaskGraphic_ ? 15 : 0;
  std::shared_ptr<UiMaterial> material =
      bit == 1 ? StencilMaterial::Add(base, 1, StencilOp::Replace, StencilCompare::Always, colorWrite)
               : StencilMaterial::Add(base, bit | (bit - 1), StencilOp::Replace, StencilCompare::Equal, colorWrite,
                                      bit - 1, bit | (bit - 1));
  StencilMaterial::Remove(maskMaterial_);
  maskMaterial_ = material;
  return maskMaterial_;
}

bool Mask::IsRaycastLocationValid(Vec2 screen, const Camera* camera) const {
  if (!IsActiveAndEnabled()) return true;
  return GetRectTransform()->ContainsScreenPoint(screen, camera);
}

void Mask::OnEnable() {
  if (Graphic* g = MaskGraphic()) g->SetMaterialDirty();
  MaskUtilities::NotifyStencilStateChanged(*this);
}

void Mask::OnDisable() {
  if (Graphic* g = MaskGraphic()) g->SetMaterialDirty();
  StencilMaterial::Remove(maskMaterial_);
  maskMaterial_.reset();
  MaskUtilities::NotifyStencilStateChanged(*this);
}

// ---- registries and utilities ----

void ClipperRegistry::Register(RectMask* mask) {
  auto& list = Clippers();
  if (std::none_of(list.begin(), list.end(), [mask](const Handle<RectMask>& h) { return h.Get() == mask; })) {
    list.emplace_back(mask);
  }
}

void ClipperRegistry::Unregister(RectMask* mask) {
  std::erase_if(Clippers(), [mask](const Handle<RectMask>& h) { return !h || h.Get() == mask; });
}

void ClipperRegistry::Cull() {
  std::erase_if(Clippers(), [](const Handle<RectMask>& h) { return !h; });
  // Clipping calls into components that may enable or disable masks and so change the shared list;
  // the pass therefore runs over a copy and looks up each handle just before use.
  auto list = Clippers();
  for (const auto& h : list) {
    if (RectMask* m = h.Get()) Scene::Guarded("rectangular clipping", [m] { m->PerformClipping(); });
  }
}

// Returns the nearest enabled canvas that overrides sorting, starting at the object itself;
// failing that, the topmost enabled canvas, or null when there is none.
Canvas* MaskUtilities::FindRootSortOverrideCanvas(const SceneObject* start) {
  Canvas* last = nullptr;
  for (const SceneObject* o = start; o; o = o->Parent()) {
    for (Canvas* c : o->GetComponents<Canvas>()) {
      if (!c->Enabled()) continue;
      if (c->OverrideSorting()) return c;
      last = c;
    }
  }
  return last;
}

// Counts ancestors, not the object itself, and at most one mask for each ancestor. The object that
// carries stopAfter is still counted before the walk ends.
int MaskUtilities::GetStencilDepth(const SceneObject* object, const Canvas* stopAfter) {
  int depth = 0;
  if (!object || (stopAfter && stopAfter->Owner() == object)) return depth;
  for (const SceneObject* o = object->Parent(); o; o = o->Parent()) {
    for (Mask* m : o->GetComponents<Mask>()) {
      Graphic* g = m->MaskGraphic();
      if (m->MaskEnabled() && g && g->IsActive()) {
        ++depth;
        break;
      }
    }
    if (stopAfter && o == stopAfter->Owner()) break;
  }
  return depth;
}

RectMask* MaskUtilities::GetRectMaskForClippable(const IClippable& clippable) {
  return RectMaskAbove(clippable.ClippableObject());
}

// The walk starts at the mask's own object, so an enabled mask is part of its own result, listed
// before those of its ancestors.
std::vector<RectMask*> MaskUtilities::GetRectMasksForClip(const RectMask& mask) {
  std::vector<RectMask*> out;
  const SceneObject* start = mask.Owner();
  for (const SceneObject* o = start; o; o = o->Parent()) {
    for (RectMask* m : o->GetComponents<RectMask>()) {
      if (m->IsActiveAndEnabled() && !OverrideCanvasBetween(start, o)) out.push_back(m);
    }
  }
  return out;
}

void MaskUtilities::Notify2DMaskStateChanged(const Component& mask) {
  NotifyBelow<IClippable>(mask, [](IClippable& c) { c.RecalculateClipping(); });
}

void MaskUtilities::NotifyStencilStateChanged(const Component& mask) {
  NotifyBelow<IMaskable>(mask, [](IMaskable& m) { m.RecalculateMasking(); });
}

// No value means that nothing clips the object, while a zero rectangle means that the masks leave
// nothing visible. Callers must keep the two apart.
std::optional<Rect> MaskUtilities::ClipOnScreen(const SceneObject* object) {
  std::optional<Rect> clip;
  Canvas* canvas = Canvas::Of(object);
  if (RectMask* mask = RectMaskAbove(object); mask && canvas) {
    bool valid = false;
    Rect r = FindCullAndClipRect(GetRectMasksForClip(*mask), valid);
    if (!valid) return Rect{};
    // From the root canvas's space, where the masks' rectangles are, to the screen.
    Affine2 m = canvas->RootCanvas()->Owner()->LocalToWorld();
    clip = CornersBox({Vec3(m.Apply({r.x, r.y})), Vec3(m.Apply({r.x, r.y + r.height})),
                       Vec3(m.Apply({r.x + r.width, r.y + r.height})), Vec3(m.Apply({r.x + r.width, r.y}))});
  }
  std::optional<Rect> stencil = StencilClipOnScreen(object);
  if (!clip) return stencil;
  if (!stencil) return clip;
  float x0 = std::max(clip->x, stencil->x), y0 = std::max(clip->y, stencil->y);
  float x1 = std::min(clip->x + clip->width, stencil->x + stencil->width),
        y1 = std::min(clip->y + clip->height, stencil->y + stencil->height);
  // Disjoint rectangles would give a negative size here; holding it at zero reports them as fully
  // hidden.
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Approximates the stencil masks by intersecting the boxes around their world corners, so the area
// may be larger than what the stencil really lets through.
std::optional<Rect> MaskUtilities::StencilClipOnScreen(const SceneObject* object) {
  if (!object) return std::nullopt;
  const Canvas* stop = FindRootSortOverrideCanvas(object);
  std::optional<Rect> clip;
  for (const SceneObject* o = object->Parent(); o; o = o->Parent()) {
    for (Mask* m : o->GetComponents<Mask>()) {
      Graphic* g = m->MaskGraphic();
      if (!m->MaskEnabled() || !g || !g->IsActive()) continue;
      Rect r = CornersBox(m->GetRectTransform()->WorldCorners());
      if (!clip) {
        clip = r;
      } else {
        float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
        float x1 = std::min(clip->x + clip->width, r.x + r.width),
              y1 = std::min(clip->y + clip->height, r.y + r.height);
        clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
      }
      break;
    }
    if (stop && o == stop->Owner()) break;
  }
  return clip;
}

}  // namespace engine
