#pragma once
// Interface rectangles. A RectTransform sits on a scene object and places it inside the
// rectangle of its parent's RectTransform:
//
//   size     = (anchorMax - anchorMin) * parent size + sizeDelta
//   pivot at = lerp(anchorMin corner, anchorMax corner, pivot) + anchoredPosition   (parent space)
//   rect     = (-pivot * size, size)                                                (own space)
//
// The object's local position (x, y) is kept in step: setting a field moves the object, and
// moving the object (a tween, SetPosition, SetParent keeping the world position) shifts the
// anchored position by as much. z, rotation and scale stay the object's own. An object whose
// parent has no RectTransform is placed in a parent rectangle of zero size at the origin.
//
// A root canvas (ui_canvas.h) sizes its own rectangle to the screen, so that the world space of
// an overlay canvas is screen pixels (origin bottom-left, y up).
//
// When a rectangle's size or pivot changes, the children are moved along at once and the
// interface components of every object whose rectangle changed hear
// OnRectTransformDimensionsChange. The interface's per-frame update also walks each canvas and
// tells components about a new parent or a changed set of active children.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class RectTransform;
class Camera;

// Base of the interface's components.
class UiBehaviour : public Component {
 public:
  // Active and enabled; subclasses may ask for more (a scroll view needs its content).
  virtual bool IsActive() const { return IsActiveAndEnabled(); }
  // The rectangle of this object changed size or pivot.
  virtual void OnRectTransformDimensionsChange() {}
  // The object was put under another parent.
  virtual void OnTransformParentChanged() {}
  // A child was added, removed, activated or deactivated.
  virtual void OnTransformChildrenChanged() {}
  // The canvases above the object changed (told with a parent change).
  virtual void OnCanvasHierarchyChanged() {}

  // The object's RectTransform, added when it has none (null only for an object being
  // destroyed).
  RectTransform* GetRectTransform() const;

 private:
  mutable Handle<RectTransform> rect_;
};

enum class RectAxis : uint8_t { Horizontal = 0, Vertical = 1 };
enum class RectEdge : uint8_t { Left, Right, Top, Bottom };

class RectTransform : public Component {
 public:
  static constexpr int kExecutionOrder = -31000;

  Vec2 AnchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vec2 value);
  Vec2 AnchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vec2 value);
  Vec2 Pivot() const { return pivot_; }
  void SetPivot(Vec2 value);
  Vec2 AnchoredPosition() const;
  void SetAnchoredPosition(Vec2 value);
  Vec2 SizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vec2 value);
  // Lower-left and upper-right corners relative to the anchors.
  Vec2 OffsetMin() const;
  void SetOffsetMin(Vec2 value);
  Vec2 OffsetMax() const;
  void SetOffsetMax(Vec2 value);
  // Several fields at once, with one move of the children.
  void Set(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition, Vec2 sizeDelta);

  // The rectangle in the object's own space.
  Rect GetRect() const;
  Vec2 Size() const;
  // The parent's RectTransform; null when the parent has none.
  RectTransform* ParentRect() const;
  Vec2 ParentSize() const;

  // Keeps the anchors and sets the size along one axis.
  void SetSizeWithCurrentAnchors(RectAxis axis, float size);
  // Anchors both ends of the axis to one parent edge, inset from it, with this size.
  void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

  // Corners in the order bottom-left, top-left, top-right, bottom-right.
  std::array<Vec3, 4> LocalCorners() const;
  // In world space (screen pixels under an overlay canvas). Brings the positions of this object
  // and of its rectangle ancestors up to date first.
  std::array<Vec3, 4> WorldCorners() const;
  // The screen point in this rectangle's own space: under an overlay canvas world points are
  // screen pixels; elsewhere through the camera (or the main camera when null). False when no
  // camera can place it.
  bool ScreenPointToLocalPoint(Vec2 screen, Vec2& local, const Camera* camera = nullptr) const;
  bool ContainsScreenPoint(Vec2 screen, const Camera* camera = nullptr) const;

  // Writes the object's local position from the fields (and takes in a move made on the object
  // first); tells the children when the rectangle changed.
  void ForceUpdate();

  void Awake() override;

 private:
  friend void RegisterUiTypes();
  friend class UiSystem;

  Vec2 AnchorReference() const;
  void Absorb() const;
  void WritePosition();
  void AfterChange();
  void CheckRect();
  // The per-frame walk: brings the subtree up to date and reports structural changes.
  void SyncTree();

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  mutable Vec2 anchoredPosition_;
  Vec2 sizeDelta_{100, 100};

  mutable Vec2 lastWritten_;
  mutable bool written_ = false;
  Rect lastRect_;
  bool rectKnown_ = false;
  Handle<SceneObject> lastParent_;
  bool parentKnown_ = false;
  int lastActiveChildren_ = -1;
  // Size() as of SceneObject::Shapes() being sizeShapes_: it depends on the parent chain only.
  mutable Vec2 size_;
  mutable uint64_t sizeShapes_ = 0;
};

// What a layout component drives on a rectangle. Kept so that the driver can let go of them;
// nothing in a running game locks the fields.
enum DrivenProperties : uint32_t {
  kDrivenNone = 0,
  kDrivenAnchoredPositionX = 1u << 1,
  kDrivenAnchoredPositionY = 1u << 2,
  kDrivenAnchorMinX = 1u << 8,
  kDrivenAnchorMinY = 1u << 9,
  kDrivenAnchorMaxX = 1u << 10,
  kDrivenAnchorMaxY = 1u << 11,
  kDrivenSizeDeltaX = 1u << 12,
  kDrivenSizeDeltaY = 1u << 13,
  kDrivenPivotX = 1u << 14,
  kDrivenPivotY = 1u << 15,
  kDrivenAnchoredPosition = kDrivenAnchoredPositionX | kDrivenAnchoredPositionY,
  kDrivenAnchors = kDrivenAnchorMinX | kDrivenAnchorMinY | kDrivenAnchorMaxX | kDrivenAnchorMaxY,
  kDrivenSizeDelta = kDrivenSizeDeltaX | kDrivenSizeDeltaY,
};

class DrivenRectTransformTracker {
 public:
  struct Entry {
    Handle<Component> driver;
    Handle<RectTransform> target;
    uint32_t properties = 0;
  };
  void Add(Component* driver, RectTransform* target, uint32_t properties);
  void Clear() { entries_.clear(); }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace engine
