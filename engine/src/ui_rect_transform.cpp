/*
 * Computes UI rectangles from anchors, pivot, size delta and anchored position, and writes the
 * resulting place into the scene object's local position. Setters first absorb any move made on
 * the object directly, then change fields, write the position and compare the rectangle with the
 * last known one; a change runs down to the children and notifies the UI behaviours. Sizes are
 * cached against a global shape stamp. SyncTree does the same work for a whole tree and also
 * reports new parents and changed child counts.
 */
#include "engine/ui_rect_transform.h"

#include <algorithm>
#include <limits>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/ui_canvas.h"

namespace engine {
namespace {

// Handles are collected before the first call because a callback may destroy or disable a
// behaviour later in the list; each one is tested again just before its turn.
template <class Fn>
void ForEachUiBehaviour(SceneObject* o, Fn fn) {
  std::vector<Handle<UiBehaviour>> list;
  for (UiBehaviour* b : o->GetComponents<UiBehaviour>()) list.emplace_back(b);
  for (const auto& h : list) {
    UiBehaviour* b = h.Get();
    if (b && b->Awoken() && b->IsActiveAndEnabled()) fn(b);
  }
}

int ActiveChildCount(const SceneObject* o) {
  int n = 0;
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    if (o->Child(i)->ActiveSelf() && !o->Child(i)->DestroyQueued()) ++n;
  }
  return n;
}

}  // namespace

// Caches the component and adds one if the object has none. The result can still be null, for an
// object without an owner or one queued for destruction.
RectTransform* UiBehaviour::GetRectTransform() const {
  if (RectTransform* r = rect_.Get()) return r;
  SceneObject* o = Owner();
  if (!o) return nullptr;
  RectTransform* r = o->GetComponent<RectTransform>();
  // An object on its way out gets no new rectangle (a graphic's last notices still ask).
  if (!r && !o->DestroyQueued()) r = o->AddComponent<RectTransform>();
  rect_ = r;
  return r;
}

void RectTransform::Awake() {
  ForceUpdate();
}

RectTransform* RectTransform::ParentRect() const {
  SceneObject* p = Owner() ? Owner()->Parent() : nullptr;
  return p ? p->GetComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::ParentSize() const {
  RectTransform* p = ParentRect();
  return p ? p->Size() : Vec2{};
}

// Anchors take a share of the parent's size and sizeDelta is added: anchors 0 to 1 in a parent 200
// wide with a delta of -20 give 180. The cached value holds while the shape stamp stays the same,
// so code that alters anchors or delta must call SceneObject::ShapeChanged.
Vec2 RectTransform::Size() const {
  if (sizeShapes_ == SceneObject::Shapes()) return size_;
  Vec2 parent = ParentSize();
  size_ = {(anchorMax_.x - anchorMin_.x) * parent.x + sizeDelta_.x,
           (anchorMax_.y - anchorMin_.y) * parent.y + sizeDelta_.y};
  sizeShapes_ = SceneObject::Shapes();
  return size_;
}

Rect RectTransform::GetRect() const {
  Vec2 s = Size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

// Finds the point from which the anchored position is measured. With a parent spanning -100 to 100
// and anchors 0.25 and 0.75, the anchors lie at -50 and 50, and a pivot of 0.5 picks 0.
Vec2 RectTransform::AnchorReference() const {
  RectTransform* p = ParentRect();
  Rect r = p ? p->GetRect() : Rect{};
  float minX = r.x + anchorMin_.x * r.width, minY = r.y + anchorMin_.y * r.height;
  float maxX = r.x + anchorMax_.x * r.width, maxY = r.y + anchorMax_.y * r.height;
  return {Lerp(minX, maxX, pivot_.x), Lerp(minY, maxY, pivot_.y)};
}

void RectTransform::Absorb() const {
  // Before the first write there is no position to compare with, so nothing can be taken as a
  // move.
  if (!written_ || !Owner()) return;
  Vec3 local = Owner()->LocalPosition();
  if (local.x == lastWritten_.x && local.y == lastWritten_.y) return;
  // Someone moved the object itself: the anchored position follows the move.
  anchoredPosition_ += Vec2{local.x, local.y} - lastWritten_;
  lastWritten_ = {local.x, local.y};
}

// Touches the object only if x or y differs, so an unchanged rectangle causes no move, and keeps
// z. The written value is remembered for Absorb to compare against.
void RectTransform::WritePosition() {
  SceneObject* o = Owner();
  if (!o) return;
  Vec2 p = AnchorReference() + anchoredPosition_;
  Vec3 local = o->LocalPosition();
  if (local.x != p.x || local.y != p.y) o->SetLocalPosition({p.x, p.y, local.z});
  lastWritten_ = p;
  written_ = true;
}

void RectTransform::CheckRect() {
  Rect r = GetRect();
  if (rectKnown_ && r == lastRect_) return;
  // The first check just records the rectangle; behaviours hear of later changes. The new values
  // are stored before children and callbacks run, so a nested call that finds the same rectangle
  // returns at once.
  bool tell = rectKnown_;
  lastRect_ = r;
  rectKnown_ = true;
  SceneObject* o = Owner();
  if (!o) return;
  // Children are placed inside this rectangle: they move with it, and may change size.
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    if (RectTransform* c = o->Child(i)->GetComponent<RectTransform>()) {
      // The child's own move must be absorbed first, or WritePosition would overwrite it.
      c->Absorb();
      c->WritePosition();
      c->CheckRect();
    }
  }
  if (tell) ForEachUiBehaviour(o, [](UiBehaviour* b) { b->OnRectTransformDimensionsChange(); });
}

void RectTransform::AfterChange() {
  WritePosition();
  CheckRect();
}

void RectTransform::ForceUpdate() {
  Absorb();
  SceneObject::ShapeChanged();  // the fields may have been written straight in
  AfterChange();
}

Vec2 RectTransform::AnchoredPosition() const {
  Absorb();
  return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vec2 value) {
  Absorb();
  anchoredPosition_ = value;
  AfterChange();
}

void RectTransform::SetAnchorMin(Vec2 value) {
  Absorb();
  SceneObject::ShapeChanged();
  anchorMin_ = value;
  AfterChange();
}

void RectTransform::SetAnchorMax(Vec2 value) {
  Absorb();
  SceneObject::ShapeChanged();
  anchorMax_ = value;
  AfterChange();
}

// The size does not depend on the pivot, so cached sizes stay valid and a move is announced
// instead of a new shape.
void RectTransform::SetPivot(Vec2 value) {
  Absorb();
  SceneObject::Moved();  // the rectangle moves around its pivot
  pivot_ = value;
  AfterChange();
}

void RectTransform::SetSizeDelta(Vec2 value) {
  Absorb();
  SceneObject::ShapeChanged();
  sizeDelta_ = value;
  AfterChange();
}

void RectTransform::Set(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition, Vec2 sizeDelta) {
  Absorb();
  SceneObject::ShapeChanged();
  anchorMin_ = anchorMin, anchorMax_ = anchorMax, pivot_ = pivot;
  anchoredPosition_ = anchoredPosition, sizeDelta_ = sizeDelta;
  AfterChange();
}

// The offsets are the corners measured from the anchors when both ends are counted: position 10,
// delta 100 and pivot 0.5 give -40 here and 60 in OffsetMax.
Vec2 RectTransform::OffsetMin() const {
  Vec2 a = AnchoredPosition();
  return {a.x - sizeDelta_.x * pivot_.x, a.y - sizeDelta_.y * pivot_.y};
}

Vec2 RectTransform::OffsetMax() const {
  Vec2 a = AnchoredPosition();
  return {a.x + sizeDelta_.x * (1 - pivot_.x), a.y + sizeDelta_.y * (1 - pivot_.y)};
}

// Moves one corner and leaves the other in place. From offsets -40 and 60 with pivot 0.5, setting
// -30 shrinks the delta from 100 to 90 and shifts the position from 10 to 15, so the maximum stays
// at 15 + 45 = 60.
void RectTransform::SetOffsetMin(Vec2 value) {
  Vec2 offset = value - OffsetMin();
  SceneObject::ShapeChanged();
  sizeDelta_ -= offset;
  anchoredPosition_ += Vec2{offset.x * (1 - pivot_.x), offset.y * (1 - pivot_.y)};
  AfterChange();
}

void RectTransform::SetOffsetMax(Vec2 value) {
  Vec2 offset = value - OffsetMax();
  SceneObject::ShapeChanged();
  sizeDelta_ += offset;
  anchoredPosition_ += Vec2{offset.x * pivot_.x, offset.y * pivot_.y};
  AfterChange();
}

// Solves the size formula for the delta: for 300 in a parent of 200 with anchors half a parent
// apart, the delta becomes 300 - 100 = 200.
void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
  Absorb();
  Vec2 parent = ParentSize();
  SceneObject::ShapeChanged();
  if (axis == RectAxis::Horizontal) {
    sizeDelta_.x = size - parent.x * (anchorMax_.x - anchorMin_.x);
  } else {
    sizeDelta_.y = size - parent.y * (anchorMax_.y - anchorMin_.y);
  }
  AfterChange();
}

// Both anchors go to the chosen edge, so the size no longer follows the parent. For the right edge
// with inset 10, size 50 and pivot 0.5 the position is -10 - 25 = -35, which puts the right side
// 10 inside the parent.
void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
  Absorb();
  SceneObject::ShapeChanged();
  bool vertical = edge == RectEdge::Top || edge == RectEdge::Bottom;
  bool end = edge == RectEdge::Top || edge == RectEdge::Right;
  float anchor = end ? 1.0f : 0.0f;
  float& minA = vertical ? anchorMin_.y : anchorMin_.x;
  float& maxA = vertical ? anchorMax_.y : anchorMax_.x;
  float& delta = vertical ? sizeDelta_.y : sizeDelta_.x;
  float& pos = vertical ? anchoredPosition_.y : anchoredPosition_.x;
  float pivot = vertical ? pivot_.y : pivot_.x;
  minA = anchor, maxA = anchor;
  delta = size;
  pos = end ? -inset - size * (1 - pivot) : inset + size * pivot;
  AfterChange();
}

std::array<Vec3, 4> RectTransform::LocalCorners() const {
  Rect r = GetRect();
  return {Vec3{r.x, r.y, 0}, Vec3{r.x, r.y + r.height, 0}, Vec3{r.x + r.width, r.y + r.height, 0},
          Vec3{r.x + r.width, r.y, 0}};
}

std::array<Vec3, 4> RectTransform::WorldCorners() const {
  // Bring the chain up to date from the top, so that a rectangle just moved under another
  // parent reports where it will be drawn.
  std::vector<RectTransform*> chain;
  // The chain ends at the first ancestor without a rectangle. Parents are written before children
  // because a child's place depends on its parent's rectangle.
  for (const SceneObject* o = Owner(); o; o = o->Parent()) {
    RectTransform* r = o->GetComponent<RectTransform>();
    if (!r) break;
    chain.push_back(r);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->Absorb();
    (*it)->WritePosition();
  }
  std::array<Vec3, 4> corners = LocalCorners();
  if (!Owner()) return corners;
  Affine2 m = Owner()->LocalToWorld();
  float z = Owner()->Position().z;
  for (Vec3& c : corners) {
    Vec2 w = m.Apply(c.xy());
    c = {w.x, w.y, z};
  }
  return corners;
}

// Below a canvas, screen coordinates serve directly as world coordinates and the camera is not
// used; elsewhere the given or main camera converts them. On failure local is zero and the result
// is false.
bool RectTransform::ScreenPointToLocalPoint(Vec2 screen, Vec2& local, const Camera* camera) const {
  local = {};
  if (!Owner()) return false;
  WorldCorners();  // brings positions up to date
  Vec2 world = screen;
  Canvas* canvas = Canvas::Of(Owner());
  if (!canvas || !canvas->RootCanvas()) {
    const Camera* cam = camera ? camera : Camera::Main();
    if (!cam) return false;
    world = cam->ScreenToWorldPoint(screen).xy();
  }
  Affine2 toLocal = Owner()->WorldToLocal();
  Affine2 toWorld = Owner()->LocalToWorld();
  // A zero determinant, as from a scale of 0, means that the transform cannot be inverted.
  if (toWorld.a * toWorld.d - toWorld.b * toWorld.c == 0) return false;
  local = toLocal.Apply(world);
  return true;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen, const Camera* camera) const {
  Vec2 local;
  if (!ScreenPointToLocalPoint(screen, local, camera)) return false;
  return GetRect().Contains(local);
}

// Skips an inactive object together with everything below it. The parent and the active child
// count are compared with the previous visit; the first visit just records the parent, and a
// negative count means that none was taken yet.
void RectTransform::SyncTree() {
  SceneObject* o = Owner();
  if (!o || !o->ActiveSelf()) return;
  Absorb();
  WritePosition();
  CheckRect();
  Handle<SceneObject> parent(o->Parent());
  if (parentKnown_ && !(parent == lastParent_)) {
    ForEachUiBehaviour(o, [](UiBehaviour* b) {
      b->OnTransformParentChanged();
      b->OnCanvasHierarchyChanged();
    });
  }
  lastParent_ = parent;
  parentKnown_ = true;
  int active = ActiveChildCount(o);
  if (lastActiveChildren_ >= 0 && active != lastActiveChildren_) {
    ForEachUiBehaviour(o, [](UiBehaviour* b) { b->OnTransformChildrenChanged(); });
  }
  lastActiveChildren_ = active;
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    if (RectTransform* c = o->Child(i)->GetComponent<RectTransform>()) c->SyncTree();
  }
}

// Keeps one entry for each pair of driver and target and merges the property bits of repeated
// calls.
void DrivenRectTransformTracker::Add(Component* driver, RectTransform* target, uint32_t properties) {
  if (!target) return;
  for (Entry& e : entries_) {
    if (e.driver.Get() == driver && e.target.Get() == target) {
      e.properties |= properties;
      return;
    }
  }
  entries_.push_back({driver, target, properties});
}

}  // namespace engine
