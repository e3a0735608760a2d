#pragma once
// Scrollbars and the scroll view.
//
// A Scrollbar moves its handle inside the handle's parent rectangle (the sliding area): the
// handle covers `size` of it at `value` (0..1) along its direction. Dragging the handle, or
// pressing the area beside it (one page, the handle's size, towards the press), changes the
// value and tells the value listeners.
//
// A ScrollRect lets a content rectangle be dragged inside a view rectangle (the viewport, or the
// scroll view's own rectangle):
//   - bounds are worked out in the view's space; content smaller than the view counts as filling
//     it, grown away from the content's pivot;
//   - Elastic content can be pulled past an edge, showing a rubber-band stretch that never
//     reaches the view's size, and springs back (a critically damped spring, elasticity seconds);
//     Clamped content never leaves the edges; Unrestricted content has none;
//   - after a drag the content coasts with the drag's speed, keeping decelerationRate of it per
//     second, and stops below one unit per second;
//   - the wheel scrolls by scrollSensitivity per step;
//   - each late update it moves the content, follows the drag's speed, and when anything moved
//     sets the scrollbars' sizes and values and tells the value listeners the normalised
//     position; AutoHide scrollbars are hidden while nothing needs scrolling, and
//     AutoHideAndExpandViewport ones also give their room to the view.
// The normalised position (0 at the left / bottom, 1 at the right / top) can be read and set at
// any time, for example by a tween through its getter and setter.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>

#include "engine/event_system.h"
#include "engine/ui_canvas.h"
#include "engine/ui_event.h"
#include "engine/ui_layout.h"
#include "engine/ui_rect_transform.h"

namespace engine {

// The critically damped spring step towards target; velocity is carried between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime,
                 float maxSpeed = std::numeric_limits<float>::infinity(), float deltaTime = 0);
// The stretch shown for an overshoot past an edge of a view of this size.
float RubberDelta(float overStretching, float viewSize);

// A centre and a size, as the scroll view measures rectangles.
struct UiBounds {
  Vec2 center, size;
  Vec2 Min() const { return center - size * 0.5f; }
  Vec2 Max() const { return center + size * 0.5f; }
  bool ApproxEquals(const UiBounds& o) const;
};

// ---- the scroll view's geometry, shared by every scroll view ----

// A rectangle's own centre and size.
UiBounds RectBounds(const RectTransform& rect);
// The box of four world corners in the view's space.
UiBounds BoundsInView(const std::array<Vec3, 4>& worldCorners, const RectTransform& view);
// Content smaller than the view counts as filling it, grown away from its pivot: with a top
// pivot it rests at the top.
void FitContentToView(UiBounds& content, const UiBounds& view, Vec2 contentPivot);
// The correction that keeps the content covering the view after a move by delta, on the axes
// that scroll; differences of `tolerance` or less are let be.
Vec2 ScrollOffset(const UiBounds& view, const UiBounds& content, Vec2 delta, bool horizontal, bool vertical,
                  float tolerance);
// The rubber-band stretch of each axis over an edge by `offset`.
Vec2 RubberDelta(Vec2 offset, Vec2 viewSize);
// 0 with the content's near edge at the view's, 1 with its far edge there.
float NormalizedScrollPosition(const UiBounds& view, const UiBounds& content, int axis);
// The content's coordinate on the axis that puts it at normalised position `value`.
float NormalizedScrollTarget(const UiBounds& view, const UiBounds& content, float coordinate, float value, int axis);
bool ScrollingNeeded(const UiBounds& view, const UiBounds& content, int axis);
// The share of the content a scrollbar's handle shows, less an overshoot.
float ScrollbarSize(float viewSize, float overshoot, float contentSize);
// The wheel's delta as the content moves: wheel up shows what is above, and a view that scrolls
// on one axis only takes the stronger of the two.
Vec2 WheelScrollDelta(Vec2 wheel, bool horizontal, bool vertical);
// One step of content let go: an elastic axis past an edge (offset) springs back over
// `smoothTime`, any other coasts with inertia or stops. Returns the new position.
Vec2 CoastScrollContent(Vec2 position, Vec2 offset, Vec2& velocity, bool elastic, float smoothTime, bool inertia,
                        float decelerationRate, float deltaTime);
// The drag's speed followed over the last frames, from how far the content moved in this one.
Vec2 FollowDragVelocity(Vec2 velocity, Vec2 moved, float deltaTime);

// What a scroll view's scrollbars take of its view when they expand it. Spacing below is the
// (horizontal scrollbar's, vertical scrollbar's) gap to the view.
struct ScrollbarRoom {
  bool hExpand = false, vExpand = false;
  float hHeight = 0, vWidth = 0;  // the scrollbars' thickness

  // Scrollbars expand the view only when the view and both scrollbars are children of the
  // scroll view's own object.
  static ScrollbarRoom Of(const SceneObject& scrollView, const RectTransform& view, const RectTransform* hBar,
                          bool hExpandWanted, const RectTransform* vBar, bool vExpandWanted);
  // The horizontal layout step: the view fills the scroll view, then gives each expanding
  // scrollbar that is needed its room (thickness + spacing). `measure` works the bounds out
  // again and answers which axes need scrolling.
  void LayOutView(DrivenRectTransformTracker& tracker, Component* driver, RectTransform& view, RectTransform* content,
                  Vec2 spacing, const std::function<std::array<bool, 2>()>& measure) const;
  // The vertical layout step: each scrollbar leaves the room of the other expanding one.
  void LayOutScrollbars(DrivenRectTransformTracker& tracker, Component* driver, RectTransform* hBar,
                        RectTransform* vBar, Vec2 spacing, std::array<bool, 2> needed) const;
};

enum class ScrollbarDirection : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public UiBehaviour,
                  public IPointerDownHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IInitializePotentialDragHandler {
 public:
  RectTransform* HandleRect() const { return handleRect_.Get(); }
  void SetHandleRect(RectTransform* handle);
  ScrollbarDirection Direction() const { return direction_; }
  void SetDirection(ScrollbarDirection direction);
  float Value() const;
  void SetValue(float value);
  // Moves the handle without telling the listeners.
  void SetValueWithoutNotify(float value);
  float Size() const { return size_; }
  void SetSize(float size);
  // Above 1: the value snaps to that many evenly spaced steps.
  int NumberOfSteps() const { return numberOfSteps_; }
  void SetNumberOfSteps(int steps);
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool value) { interactable_ = value; }
  UiEvent<float>& OnValueChanged() { return onValueChanged_; }

  void OnPointerDown(const PointerEventData& data) override;
  void OnInitializePotentialDrag(const PointerEventData& data) override;
  void OnBeginDrag(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;

  void OnEnable() override;
  void OnRectTransformDimensionsChange() override;

 private:
  friend void RegisterUiTypes();
  int Axis() const;
  bool ReverseValue() const;
  bool MayDrag(const PointerEventData& data) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  void UpdateDrag(Vec2 screen);
  RectTransform* Container() const;

  Handle<RectTransform> handleRect_;
  ScrollbarDirection direction_ = ScrollbarDirection::LeftToRight;
  float value_ = 0;
  float size_ = 0.2f;
  int numberOfSteps_ = 0;
  bool interactable_ = true;
  Vec2 offset_;
  UiEvent<float> onValueChanged_;
  DrivenRectTransformTracker tracker_;
};

enum class ScrollMovementType : uint8_t { Unrestricted, Elastic, Clamped };
enum class ScrollbarVisibility : uint8_t { Permanent, AutoHide, AutoHideAndExpandViewport };

class ScrollRect : public UiBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler,
                   public ICanvasElement,
                   public ILayoutElement,
                   public ILayoutGroup {
 public:
  RectTransform* Content() const { return content_.Get(); }
  void SetContent(RectTransform* content) { content_ = content; }
  bool Horizontal() const { return horizontal_; }
  void SetHorizontal(bool value) { horizontal_ = value; }
  bool Vertical() const { return vertical_; }
  void SetVertical(bool value) { vertical_ = value; }
  ScrollMovementType MovementType() const { return movementType_; }
  void SetMovementType(ScrollMovementType type) { movementType_ = type; }
  float Elasticity() const { return elasticity_; }
  void SetElasticity(float seconds) { elasticity_ = seconds; }
  bool Inertia() const { return inertia_; }
  void SetInertia(bool value) { inertia_ = value; }
  float DecelerationRate() const { return decelerationRate_; }
  void SetDecelerationRate(float rate) { decelerationRate_ = rate; }
  float ScrollSensitivity() const { return scrollSensitivity_; }
  void SetScrollSensitivity(float value) { scrollSensitivity_ = value; }
  RectTransform* Viewport() const { return viewport_.Get(); }
  void SetViewport(RectTransform* viewport);
  Scrollbar* HorizontalScrollbar() const { return horizontalScrollbar_.Get(); }
  void SetHorizontalScrollbar(Scrollbar* scrollbar);
  Scrollbar* VerticalScrollbar() const { return verticalScrollbar_.Get(); }
  void SetVerticalScrollbar(Scrollbar* scrollbar);
  ScrollbarVisibility HorizontalScrollbarVisibility() const { return hVisibility_; }
  void SetHorizontalScrollbarVisibility(ScrollbarVisibility v);
  ScrollbarVisibility VerticalScrollbarVisibility() const { return vVisibility_; }
  void SetVerticalScrollbarVisibility(ScrollbarVisibility v);
  float HorizontalScrollbarSpacing() const { return hSpacing_; }
  void SetHorizontalScrollbarSpacing(float spacing);
  float VerticalScrollbarSpacing() const { return vSpacing_; }
  void SetVerticalScrollbarSpacing(float spacing);
  UiEvent<Vec2>& OnValueChanged() { return onValueChanged_; }

  Vec2 Velocity() const { return velocity_; }
  void SetVelocity(Vec2 velocity) { velocity_ = velocity; }
  void StopMovement() { velocity_ = {}; }
  bool Dragging() const { return dragging_; }

  // The view: the viewport, or this object's rectangle.
  RectTransform* ViewRect() const;
  UiBounds ViewBounds() const { return viewBounds_; }
  UiBounds ContentBounds() const { return contentBounds_; }

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 value);
  float HorizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float VerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
  void SetNormalizedPosition(float value, int axis);
  bool HScrollingNeeded() const;
  bool VScrollingNeeded() const;

  // Moves the content (axes that do not scroll keep their coordinate).
  void SetContentAnchoredPosition(Vec2 position);
  // The correction that keeps the content covering the view after a move by delta.
  Vec2 CalculateOffset(Vec2 delta) const;
  void UpdateBounds();

  bool IsActive() const override;

  void OnInitializePotentialDrag(const PointerEventData& data) override;
  void OnBeginDrag(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;
  void OnEndDrag(const PointerEventData& data) override;
  void OnScroll(const PointerEventData& data) override;

  // ICanvasElement
  void Rebuild(CanvasUpdate phase) override;
  RectTransform* ElementTransform() const override { return GetRectTransform(); }

  // ILayoutElement: no opinion, so that layout groups leave its size alone.
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return -1; }
  float PreferredWidth() const override { return -1; }
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return -1; }
  float PreferredHeight() const override { return -1; }
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return -1; }
  // ILayoutGroup: gives room to the scrollbars that expand the view.
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override { SetDirty(); }

 private:
  friend void RegisterUiTypes();
  void EnsureLayoutHasRebuilt() const;
  UiBounds GetBounds() const;
  void UpdateCachedData();
  void UpdatePrevData();
  void UpdateScrollbars(Vec2 offset);
  void UpdateScrollbarVisibility();
  void SetDirty();
  void SetDirtyCaching();
  void AddListeners();
  void RemoveListeners();
  static float AxisOf(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }

  Handle<RectTransform> content_;
  bool horizontal_ = true;
  bool vertical_ = true;
  ScrollMovementType movementType_ = ScrollMovementType::Elastic;
  float elasticity_ = 0.1f;
  bool inertia_ = true;
  float decelerationRate_ = 0.135f;
  float scrollSensitivity_ = 1;
  Handle<RectTransform> viewport_;
  Handle<Scrollbar> horizontalScrollbar_;
  Handle<Scrollbar> verticalScrollbar_;
  ScrollbarVisibility hVisibility_ = ScrollbarVisibility::Permanent;
  ScrollbarVisibility vVisibility_ = ScrollbarVisibility::Permanent;
  float hSpacing_ = 0;
  float vSpacing_ = 0;
  UiEvent<Vec2> onValueChanged_;

  Vec2 pointerStartLocalCursor_;
  Vec2 contentStartPosition_;
  UiBounds contentBounds_, viewBounds_;
  Vec2 velocity_;
  bool dragging_ = false;
  bool scrolling_ = false;
  Vec2 prevPosition_;
  UiBounds prevContentBounds_, prevViewBounds_;
  bool hasRebuiltLayout_ = false;
  ScrollbarRoom room_;
  Handle<RectTransform> hScrollbarRect_, vScrollbarRect_;
  Handle<Scrollbar> listenedH_, listenedV_;
  int hListener_ = 0, vListener_ = 0;
  DrivenRectTransformTracker tracker_;
};

}  // namespace engine
