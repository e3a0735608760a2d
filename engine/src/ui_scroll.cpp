/*
 * Moves content inside a view by dragging, wheel, coasting and scrollbars. Free functions do the
 * arithmetic on bounds in the view's space; ScrollRect gathers those bounds, applies the result to
 * the content's anchored position and keeps the scrollbars in step. Scrollbars report back through
 * listeners, and small thresholds stop the two from chasing each other. During layout,
 * ScrollbarRoom makes space for bars beside the view: the horizontal step must run before the
 * vertical one. LateUpdate then handles motion, change events and bar visibility for each frame.
 */
#include "engine/ui_scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {
namespace {

float& At(Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}
float At(const Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}

// Compares the squared distance, so 1e-10 stands for points closer than 0.00001 units.
bool ApproxEqual(Vec2 a, Vec2 b) {
  Vec2 d = a - b;
  return Vec2::Dot(d, d) < 1e-10f;
}

float UnscaledDelta() {
  Engine* e = Engine::Current();
  return e ? e->Clock().unscaledDeltaTime : 0;
}

bool PrimaryButton(const PointerEventData& data) {
  return data.button == PointerButton::Left;
}

}  // namespace

// Follows a damped spring towards the target, with a polynomial in place of the exponential decay.
// The caller keeps velocity between calls, since it carries the motion from one frame to the next.
// The lower limit on smoothTime avoids a division by zero.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * deltaTime;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTarget = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the distance limits the speed; an infinite maxSpeed leaves the distance as it is.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never past the target.
  if ((originalTarget - current > 0) == (output > originalTarget)) {
    output = originalTarget;
    velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : 0;
  }
  return output;
}

// Turns an overshoot into a smaller stretch that approaches, but does not reach, the view size. An
// overshoot of 100 in a view of 200 gives (1 - 1 / 1.275) * 200, about 43. The sign follows the
// overshoot.
float RubberDelta(float over, float viewSize) {
  if (viewSize <= 0) return 0;  // a collapsed view has nothing to stretch
  float sign = over > 0 ? 1.0f : (over < 0 ? -1.0f : 0.0f);
  return (1 - 1 / (std::abs(over) * 0.55f / viewSize + 1)) * viewSize * sign;
}

bool UiBounds::ApproxEquals(const UiBounds& o) const {
  return ApproxEqual(center, o.center) && ApproxEqual(size, o.size);
}

// ---- the scroll view's geometry ----

UiBounds RectBounds(const RectTransform& rect) {
  Rect r = rect.GetRect();
  return {{r.x + r.width * 0.5f, r.y + r.height * 0.5f}, {r.width, r.height}};
}

// Starts from extreme values, so the first corner sets both limits. The result is in the view's
// local space, the same as RectBounds of that view, which is what makes the two comparable.
UiBounds BoundsInView(const std::array<Vec3, 4>& worldCorners, const RectTransform& view) {
  Affine2 toView = view.Owner()->WorldToLocal();
  Vec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const Vec3& corner : worldCorners) {
    Vec2 p = toView.Apply(corner.xy());
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  return {(min + max) * 0.5f, max - min};
}

// Content smaller than the view is treated as filling it, growing away from its pivot. With a view
// of 100, content of 60 and pivot 1, the centre moves by -40 * 0.5 = -20 and the upper edge stays
// where it was.
void FitContentToView(UiBounds& content, const UiBounds& view, Vec2 contentPivot) {
  for (int axis = 0; axis < 2; ++axis) {
    float excess = At(view.size, axis) - At(content.size, axis);
    if (excess > 0) {
      At(content.center, axis) -= excess * (At(contentPivot, axis) - 0.5f);
      At(content.size, axis) = At(view.size, axis);
    }
  }
}

// Returns the correction that brings the content back to the view's edges after moving by delta.
// With a view from 0 to 100 and content from 0 to 300, a delta of 20 opens a gap at the left and
// yields -20. If both edges are off, the left one wins horizontally and the top one vertically.
Vec2 ScrollOffset(const UiBounds& view, const UiBounds& content, Vec2 delta, bool horizontal, bool vertical,
                  float tolerance) {
  Vec2 offset;
  Vec2 min = content.Min() + delta, max = content.Max() + delta;
  Vec2 viewMin = view.Min(), viewMax = view.Max();
  if (horizontal) {
    float minOffset = viewMin.x - min.x, maxOffset = viewMax.x - max.x;
    if (minOffset < -tolerance) {
      offset.x = minOffset;
    } else if (maxOffset > tolerance) {
      offset.x = maxOffset;
    }
  }
  if (vertical) {
    float minOffset = viewMin.y - min.y, maxOffset = viewMax.y - max.y;
    if (maxOffset > tolerance) {
      offset.y = maxOffset;
    } else if (minOffset < -tolerance) {
      offset.y = minOffset;
    }
  }
  return offset;
}

Vec2 RubberDelta(Vec2 offset, Vec2 viewSize) {
  return {RubberDelta(offset.x, viewSize.x), RubberDelta(offset.y, viewSize.y)};
}

// Gives the hidden part before the view as a share of all that is hidden: view 0 to 100 and
// content of 300 starting at -50 give 50 / 200 = 0.25. Content that fits has no range, so the
// answer is 0 or 1.
float NormalizedScrollPosition(const UiBounds& view, const UiBounds& content, int axis) {
  float contentSize = At(content.size, axis), viewSize = At(view.size, axis);
  float viewMin = At(view.Min(), axis), contentMin = At(content.Min(), axis);
  // Sizes all but equal would divide by next to nothing.
  if (contentSize <= viewSize || std::abs(contentSize - viewSize) < 1e-5f) return viewMin > contentMin ? 1.0f : 0.0f;
  return (viewMin - contentMin) / (contentSize - viewSize);
}

float NormalizedScrollTarget(const UiBounds& view, const UiBounds& content, float coordinate, float value, int axis) {
  float hidden = At(content.size, axis) - At(view.size, axis);
  float contentMin = At(view.Min(), axis) - value * hidden;
  return coordinate + contentMin - At(content.Min(), axis);
}

// Content may exceed the view by 0.01 and still count as fitting, so small rounding differences do
// not call for a scrollbar.
bool ScrollingNeeded(const UiBounds& view, const UiBounds& content, int axis) {
  return At(content.size, axis) > At(view.size, axis) + 0.01f;
}

// Overshoot shortens the handle: a view of 100 over content of 400 gives 0.25, but 0.2 when pulled
// 20 past the edge. Empty content gives a full handle.
float ScrollbarSize(float viewSize, float overshoot, float contentSize) {
  return contentSize > 0 ? Clamp((viewSize - std::abs(overshoot)) / contentSize, 0, 1) : 1.0f;
}

Vec2 WheelScrollDelta(Vec2 wheel, bool horizontal, bool vertical) {
  Vec2 delta = wheel;
  // Wheel up shows what is above: the content moves down.
  delta.y = -delta.y;
  // A view that scrolls one way uses the stronger wheel axis. For wheel (3, 1) in a vertical view,
  // y is first -1, then takes the 3, and x is cleared.
  if (vertical && !horizontal) {
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  return delta;
}

// Handles each axis on its own: an elastic view outside its limits springs back, otherwise inertia
// carries it on, otherwise it stops. Speeds below 1 unit per second are set to zero so that the
// motion ends.
Vec2 CoastScrollContent(Vec2 position, Vec2 offset, Vec2& velocity, bool elastic, float smoothTime, bool inertia,
                        float decelerationRate, float deltaTime) {
  Vec2 next = position;
  for (int axis = 0; axis < 2; ++axis) {
    if (elastic && At(offset, axis) != 0) {
      float speed = At(velocity, axis);
      float current = At(position, axis);
      At(next, axis) = SmoothDamp(current, current + At(offset, axis), speed, smoothTime,
                                  std::numeric_limits<float>::infinity(), deltaTime);
      if (std::abs(speed) < 1) speed = 0;
      At(velocity, axis) = speed;
    } else if (inertia) {
      // The rate is the share of speed left after one second, so the power makes the slowdown
      // independent of frame length: at 0.135 a speed of 1000 falls to 135 in a second.
      At(velocity, axis) *= std::pow(decelerationRate, deltaTime);
      if (std::abs(At(velocity, axis)) < 1) At(velocity, axis) = 0;
      At(next, axis) += At(velocity, axis) * deltaTime;
    } else {
      At(velocity, axis) = 0;
    }
  }
  return next;
}

// Smooths the measured speed over frames: at 0.02 seconds a fifth of the new value is mixed in,
// and from 0.1 seconds on it is taken whole. deltaTime must be above zero.
Vec2 FollowDragVelocity(Vec2 velocity, Vec2 moved, float deltaTime) {
  Vec2 fresh = moved / deltaTime;
  return velocity + (fresh - velocity) * Clamp(deltaTime * 10, 0, 1);
}

// Room can be made only if the view and both bars are direct children of the scroll view; a
// missing bar does not count against this. A bar's thickness is its height when horizontal and its
// width when vertical.
ScrollbarRoom ScrollbarRoom::Of(const SceneObject& scrollView, const RectTransform& view, const RectTransform* hBar,
                                bool hExpandWanted, const RectTransform* vBar, bool vExpandWanted) {
  auto isChild = [&](const RectTransform* rect) { return !rect || rect->Owner()->Parent() == &scrollView; };
  bool allChildren = isChild(&view) && isChild(hBar) && isChild(vBar);
  return {allChildren && hBar && hExpandWanted, allChildren && vBar && vExpandWanted, hBar ? hBar->GetRect().height : 0,
          vBar ? vBar->GetRect().width : 0};
}

// Starts with the view filling its parent, then takes space away for each bar that is needed. The
// order matters: narrowing the view can make the content taller, so the content is laid out and
// measured again before the horizontal bar is considered.
void ScrollbarRoom::LayOutView(DrivenRectTransformTracker& tracker, Component* driver, RectTransform& view,
                               RectTransform* content, Vec2 spacing,
                               const std::function<std::array<bool, 2>()>& measure) const {
  // Without an expanding bar the view's own anchors and size are left alone.
  if (!hExpand && !vExpand) return;
  tracker.Add(driver, &view, kDrivenAnchors | kDrivenSizeDelta | kDrivenAnchoredPosition);
  view.Set({0, 0}, {1, 1}, view.Pivot(), {0, 0}, {0, 0});
  if (content) LayoutRebuilder::ForceRebuildLayoutImmediate(content);
  std::array<bool, 2> needed = measure();
  if (vExpand && needed[1]) {
    view.SetSizeDelta({-(vWidth + spacing.y), view.SizeDelta().y});
    if (content) LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    needed = measure();
  }
  if (hExpand && needed[0]) {
    view.SetSizeDelta({view.SizeDelta().x, -(hHeight + spacing.x)});
    needed = measure();
  }
  // The horizontal bar took some height, which may make the vertical one necessary after all; a
  // width delta of 0 shows that no room was made for it yet.
  if (vExpand && needed[1] && view.SizeDelta().x == 0 && view.SizeDelta().y < 0) {
    view.SetSizeDelta({-(vWidth + spacing.y), view.SizeDelta().y});
  }
}

// Each bar depends on the other one's flag, because it is the other bar that takes the corner: the
// horizontal bar ends early when the vertical bar is shown, and the reverse. Values across the
// bar's own direction are kept.
void ScrollbarRoom::LayOutScrollbars(DrivenRectTransformTracker& tracker, Component* driver, RectTransform* hBar,
                                     RectTransform* vBar, Vec2 spacing, std::array<bool, 2> needed) const {
  if (RectTransform* h = hBar; vExpand && h) {
    tracker.Add(driver, h, kDrivenAnchorMinX | kDrivenAnchorMaxX | kDrivenSizeDeltaX | kDrivenAnchoredPositionX);
    h->Set({0, h->AnchorMin().y}, {1, h->AnchorMax().y}, h->Pivot(), {0, h->AnchoredPosition().y},
           {needed[1] ? -(vWidth + spacing.y) : 0, h->SizeDelta().y});
  }
  if (RectTransform* v = vBar; hExpand && v) {
    tracker.Add(driver, v, kDrivenAnchorMinY | kDrivenAnchorMaxY | kDrivenSizeDeltaY | kDrivenAnchoredPositionY);
    v->Set({v->AnchorMin().x, 0}, {v->AnchorMax().x, 1}, v->Pivot(), {v->AnchoredPosition().x, 0},
           {v->SizeDelta().x, needed[0] ? -(hHeight + spacing.x) : 0});
  }
}

// ---- Scrollbar ----

int Scrollbar::Axis() const {
  return direction_ == ScrollbarDirection::LeftToRight || direction_ == ScrollbarDirection::RightToLeft ? 0 : 1;
}

bool Scrollbar::ReverseValue() const {
  return direction_ == ScrollbarDirection::RightToLeft || direction_ == ScrollbarDirection::TopToBottom;
}

RectTransform* Scrollbar::Container() const {
  RectTransform* h = handleRect_.Get();
  return h ? h->ParentRect() : nullptr;
}

void Scrollbar::SetHandleRect(RectTransform* handle) {
  handleRect_ = handle;
  UpdateVisuals();
}

void Scrollbar::SetDirection(ScrollbarDirection direction) {
  direction_ = direction;
  UpdateVisuals();
}

float Scrollbar::Value() const {
  float v = value_;
  if (numberOfSteps_ > 1) v = std::round(v * (numberOfSteps_ - 1)) / (numberOfSteps_ - 1);
  return v;
}

void Scrollbar::SetValue(float value) {
  Set(value, true);
}

void Scrollbar::SetValueWithoutNotify(float value) {
  Set(value, false);
}

// Compares values after rounding to steps, so a change within one step neither redraws nor
// notifies. Setting the same value again ends here, which stops a listener that writes the value
// back from looping.
void Scrollbar::Set(float value, bool notify) {
  float before = Value();
  value_ = Clamp(value, 0, 1);
  if (before == Value()) return;
  UpdateVisuals();
  if (notify) onValueChanged_.Invoke(Value());
}

void Scrollbar::SetSize(float size) {
  size = Clamp(size, 0, 1);
  if (size == size_) return;
  size_ = size;
  UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
  numberOfSteps_ = steps;
  Set(value_, true);
  UpdateVisuals();
}

// Places the handle with anchors alone. Size 0.25 and value 0.2 give a movement of 0.2 * 0.75 =
// 0.15, so the handle spans 0.15 to 0.4, or 0.6 to 0.85 when reversed. Across the axis it fills
// the container.
void Scrollbar::UpdateVisuals() {
  tracker_.Clear();
  RectTransform* handle = handleRect_.Get();
  if (!handle || !Container()) return;
  tracker_.Add(this, handle, kDrivenAnchors);
  Vec2 anchorMin{0, 0}, anchorMax{1, 1};
  float movement = Clamp(Value(), 0, 1) * (1 - size_);
  int axis = Axis();
  if (ReverseValue()) {
    At(anchorMin, axis) = 1 - movement - size_;
    At(anchorMax, axis) = 1 - movement;
  } else {
    At(anchorMin, axis) = movement;
    At(anchorMax, axis) = movement + size_;
  }
  handle->SetAnchorMin(anchorMin);
  handle->SetAnchorMax(anchorMax);
}

bool Scrollbar::MayDrag(const PointerEventData& data) const {
  return IsActive() && interactable_ && CanvasGroup::InteractableAt(Owner()) && PrimaryButton(data);
}

void Scrollbar::OnPointerDown(const PointerEventData& data) {
  if (!MayDrag(data)) return;
  RectTransform* handle = handleRect_.Get();
  if (!handle || handle->ContainsScreenPoint(data.position)) return;
  // A press beside the handle moves it one page towards the press.
  Vec2 local;
  if (!handle->ScreenPointToLocalPoint(data.position, local)) return;
  float along = At(local, Axis());
  // The sign of the local coordinate tells on which side of the handle's pivot the press fell; a
  // page is one handle size. Reversed directions flip the step.
  float change = along < 0 ? size_ : -size_;
  float value = Clamp(value_ + (ReverseValue() ? change : -change), 0, 1);
  SetValue(std::round(value * 10000) / 10000);
}

void Scrollbar::OnInitializePotentialDrag(const PointerEventData& /*data*/) {}

void Scrollbar::OnBeginDrag(const PointerEventData& data) {
  if (!MayDrag(data) || !Container()) return;
  // Remembers where the handle was gripped relative to its centre, so it does not jump when the
  // drag starts. A press outside the handle leaves zero, and the centre then goes to the pointer.
  offset_ = {};
  RectTransform* handle = handleRect_.Get();
  Vec2 local;
  if (handle && handle->ContainsScreenPoint(data.pressPosition) &&
      handle->ScreenPointToLocalPoint(data.pressPosition, local)) {
    Rect r = handle->GetRect();
    offset_ = local - Vec2{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  }
}

void Scrollbar::OnDrag(const PointerEventData& data) {
  if (!MayDrag(data) || !Container()) return;
  UpdateDrag(data.position);
}

// Turns the pointer into the handle's lower corner and divides by the free travel. In a container
// of 200 with size 0.25 the travel is 150; a centre at 100 with a handle 50 wide and no size delta
// puts the corner at 75, so the value is 0.5.
void Scrollbar::UpdateDrag(Vec2 screen) {
  RectTransform* container = Container();
  RectTransform* handle = handleRect_.Get();
  if (!container || !handle) return;
  Vec2 local;
  if (!container->ScreenPointToLocalPoint(screen, local)) return;
  Rect cr = container->GetRect();
  Vec2 centre = local - offset_ - Vec2{cr.x, cr.y};
  Rect hr = handle->GetRect();
  Vec2 corner = centre - (Vec2{hr.width, hr.height} - handle->SizeDelta()) * 0.5f;
  float parentSize = Axis() == 0 ? cr.width : cr.height;
  float remaining = parentSize * (1 - size_);
  // A handle that fills the container has no travel, and dividing by it would give no usable
  // value.
  if (remaining <= 0) return;
  float along = At(corner, Axis()) / remaining;
  SetValue(ReverseValue() ? 1 - along : along);
}

void Scrollbar::OnEnable() {
  UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange() {
  if (IsActive()) UpdateVisuals();
}

// ---- ScrollRect ----

RectTransform* ScrollRect::ViewRect() const {
  RectTransform* v = viewport_.Get();
  return v ? v : GetRectTransform();
}

// A scroll view without content counts as inactive. Methods that test this first may use content_
// without another null check.
bool ScrollRect::IsActive() const {
  return UiBehaviour::IsActive() && content_.Get() != nullptr;
}

void ScrollRect::SetViewport(RectTransform* viewport) {
  viewport_ = viewport;
  SetDirtyCaching();
}

// The listeners must come off before the field changes and go back on afterwards, and only while
// the view is enabled, since OnEnable adds them itself.
void ScrollRect::SetHorizontalScrollbar(Scrollbar* scrollbar) {
  RemoveListeners();
  horizontalScrollbar_ = scrollbar;
  if (IsActiveAndEnabled()) AddListeners();
  SetDirtyCaching();
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* scrollbar) {
  RemoveListeners();
  verticalScrollbar_ = scrollbar;
  if (IsActiveAndEnabled()) AddListeners();
  SetDirtyCaching();
}

void ScrollRect::SetHorizontalScrollbarVisibility(ScrollbarVisibility v) {
  hVisibility_ = v;
  SetDirtyCaching();
}

void ScrollRect::SetVerticalScrollbarVisibility(ScrollbarVisibility v) {
  vVisibility_ = v;
  SetDirtyCaching();
}

void ScrollRect::SetHorizontalScrollbarSpacing(float spacing) {
  hSpacing_ = spacing;
  SetDirty();
}

void ScrollRect::SetVerticalScrollbarSpacing(float spacing) {
  vSpacing_ = spacing;
  SetDirty();
}

// Expects no listeners to be in place: a second call would overwrite the stored ids, and the
// earlier listeners could no longer be removed.
void ScrollRect::AddListeners() {
  if (Scrollbar* h = horizontalScrollbar_.Get()) {
    hListener_ = h->OnValueChanged().AddListener([this](float v) { SetHorizontalNormalizedPosition(v); });
    listenedH_ = h;
  }
  if (Scrollbar* v = verticalScrollbar_.Get()) {
    vListener_ = v->OnValueChanged().AddListener([this](float value) { SetVerticalNormalizedPosition(value); });
    listenedV_ = v;
  }
}

// Uses the bars recorded when listening began instead of the current fields, so the removal
// reaches the bar that really holds the listener.
void ScrollRect::RemoveListeners() {
  if (Scrollbar* h = listenedH_.Get()) h->OnValueChanged().RemoveListener(hListener_);
  if (Scrollbar* v = listenedV_.Get()) v->OnValueChanged().RemoveListener(vListener_);
  listenedH_.Reset();
  listenedV_.Reset();
  hListener_ = vListener_ = 0;
}

void ScrollRect::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Besides marking the layout, this registers for Rebuild, whose Prelayout phase refreshes the
// cached bar rectangles and the room for them.
void ScrollRect::SetDirtyCaching() {
  if (!IsActive()) return;
  CanvasUpdateRegistry::RegisterForLayoutRebuild(static_cast<ICanvasElement*>(this));
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Does its work until the first rebuild after enabling. The second test avoids starting a layout
// pass from inside one that is already running.
void ScrollRect::EnsureLayoutHasRebuilt() const {
  // Sizes are all it needs: forcing the graphics too would lay out every waiting text now (at wake-up,
  // those of dialogs about to be hidden).
  if (!hasRebuiltLayout_ && !CanvasUpdateRegistry::IsRebuildingLayout())
    CanvasUpdateRegistry::Instance().PerformLayout();
}

UiBounds ScrollRect::GetBounds() const {
  RectTransform* content = content_.Get();
  return content ? BoundsInView(content->WorldCorners(), *ViewRect()) : UiBounds{};
}

// Offsets and normalized positions are computed from these two fields, so this must run after the
// content or view moves and before they are used.
void ScrollRect::UpdateBounds() {
  RectTransform* view = ViewRect();
  view->WorldCorners();  // brings the view's position up to date
  viewBounds_ = RectBounds(*view);
  contentBounds_ = GetBounds();
  if (RectTransform* content = content_.Get()) FitContentToView(contentBounds_, viewBounds_, content->Pivot());
}

Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
  if (movementType_ == ScrollMovementType::Unrestricted) return {};
  return ScrollOffset(viewBounds_, contentBounds_, delta, horizontal_, vertical_, 0.001f);
}

// An axis that is switched off keeps its current coordinate, whatever the caller asked for. The
// bounds are refreshed only after a real move.
void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
  RectTransform* content = content_.Get();
  if (!content) return;
  Vec2 current = content->AnchoredPosition();
  if (!horizontal_) position.x = current.x;
  if (!vertical_) position.y = current.y;
  if (!ApproxEqual(position, current)) {
    content->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

float ScrollRect::HorizontalNormalizedPosition() const {
  const_cast<ScrollRect*>(this)->UpdateBounds();
  return NormalizedScrollPosition(viewBounds_, contentBounds_, 0);
}

float ScrollRect::VerticalNormalizedPosition() const {
  const_cast<ScrollRect*>(this)->UpdateBounds();
  return NormalizedScrollPosition(viewBounds_, contentBounds_, 1);
}

Vec2 ScrollRect::NormalizedPosition() const {
  return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(Vec2 value) {
  SetNormalizedPosition(value.x, 0);
  SetNormalizedPosition(value.y, 1);
}

// Jumps smaller than 0.01 units are ignored, which also damps the echo from scrollbar listeners. A
// real jump cancels the speed on that axis so that coasting does not carry the content away from
// the requested place.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* content = content_.Get();
  if (!content) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  Vec2 position = content->AnchoredPosition();
  float target = NormalizedScrollTarget(viewBounds_, contentBounds_, At(position, axis), value, axis);
  if (std::abs(At(position, axis) - target) > 0.01f) {
    At(position, axis) = target;
    content->SetAnchoredPosition(position);
    At(velocity_, axis) = 0;
    UpdateBounds();
  }
}

bool ScrollRect::HScrollingNeeded() const {
  return ScrollingNeeded(viewBounds_, contentBounds_, 0);
}

bool ScrollRect::VScrollingNeeded() const {
  return ScrollingNeeded(viewBounds_, contentBounds_, 1);
}

// Pressing the view stops any coasting, even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(const PointerEventData& data) {
  if (!PrimaryButton(data)) return;
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(const PointerEventData& data) {
  if (!PrimaryButton(data) || !IsActive()) return;
  UpdateBounds();
  pointerStartLocalCursor_ = {};
  ViewRect()->ScreenPointToLocalPoint(data.position, pointerStartLocalCursor_);
  contentStartPosition_ = content_->AnchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnEndDrag(const PointerEventData& data) {
  if (!PrimaryButton(data)) return;
  dragging_ = false;
}

void ScrollRect::OnDrag(const PointerEventData& data) {
  if (!dragging_ || !PrimaryButton(data) || !IsActive()) return;
  Vec2 local;
  if (!ViewRect()->ScreenPointToLocalPoint(data.position, local)) return;
  UpdateBounds();
  // Measured from where the drag began, not from the last event, so corrections at the edges do
  // not build up and the content returns under the pointer.
  Vec2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
  Vec2 offset = CalculateOffset(position - content_->AnchoredPosition());
  position += offset;
  // The full correction was just added; elastic movement gives part of it back as stretch. A
  // correction of -100 in a view of 200 leaves the content about 43 outside.
  if (movementType_ == ScrollMovementType::Elastic) position -= RubberDelta(offset, viewBounds_.size);
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(const PointerEventData& data) {
  if (!IsActive()) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  Vec2 delta = WheelScrollDelta(data.scrollDelta, horizontal_, vertical_);
  // The flag lasts until the end of LateUpdate, where it makes the spring three times slower so
  // that it does not fight the wheel.
  if (data.scrollDelta.x != 0 || data.scrollDelta.y != 0) scrolling_ = true;
  Vec2 position = content_->AnchoredPosition() + delta * scrollSensitivity_;
  if (movementType_ == ScrollMovementType::Clamped)
    position += CalculateOffset(position - content_->AnchoredPosition());
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::LateUpdate() {
  RectTransform* content = content_.Get();
  if (!content) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  float dt = UnscaledDelta();
  Vec2 offset = CalculateOffset({});
  // With no time passed there is no motion to compute, and the drag speed below would divide by
  // zero.
  if (dt > 0) {
    if (!dragging_ && (!ApproxEqual(offset, {}) || !ApproxEqual(velocity_, {}))) {
      Vec2 position = CoastScrollContent(content->AnchoredPosition(), offset, velocity_,
                                         movementType_ == ScrollMovementType::Elastic,
                                         scrolling_ ? elasticity_ * 3 : elasticity_, inertia_, decelerationRate_, dt);
      // Coasting may run past the edge, so the new position is checked again and pulled back. The
      // new offset is also what shortens the scrollbars below.
      if (movementType_ == ScrollMovementType::Clamped) {
        offset = CalculateOffset(position - content->AnchoredPosition());
        position += offset;
      }
      SetContentAnchoredPosition(position);
    }
    // While dragging, the speed is learned from the content's movement since the values were last
    // recorded, so the content can coast on after release.
    if (dragging_ && inertia_)
      velocity_ = FollowDragVelocity(velocity_, content->AnchoredPosition() - prevPosition_, dt);
  }
  // Bars and listeners are served only when the view, the content or the position differs from the
  // recorded state.
  if (!viewBounds_.ApproxEquals(prevViewBounds_) || !contentBounds_.ApproxEquals(prevContentBounds_) ||
      !ApproxEqual(content->AnchoredPosition(), prevPosition_)) {
    UpdateScrollbars(offset);
    onValueChanged_.Invoke(NormalizedPosition());
    // Recorded after the listeners have run, so a move made by one of them is taken as known and
    // does not raise the event again next frame.
    UpdatePrevData();
  }
  UpdateScrollbarVisibility();
  scrolling_ = false;
}

void ScrollRect::UpdatePrevData() {
  RectTransform* content = content_.Get();
  prevPosition_ = content ? content->AnchoredPosition() : Vec2{};
  prevViewBounds_ = viewBounds_;
  prevContentBounds_ = contentBounds_;
}

void ScrollRect::UpdateScrollbars(Vec2 offset) {
  if (Scrollbar* h = horizontalScrollbar_.Get()) {
    h->SetSize(ScrollbarSize(viewBounds_.size.x, offset.x, contentBounds_.size.x));
    h->SetValue(HorizontalNormalizedPosition());
  }
  if (Scrollbar* v = verticalScrollbar_.Get()) {
    v->SetSize(ScrollbarSize(viewBounds_.size.y, offset.y, contentBounds_.size.y));
    v->SetValue(VerticalNormalizedPosition());
  }
}

// A permanent bar follows whether its axis is enabled; the other modes follow whether the content
// exceeds the view. The active state is written only when it differs.
void ScrollRect::UpdateScrollbarVisibility() {
  auto one = [](bool needed, bool axisEnabled, ScrollbarVisibility visibility, Scrollbar* bar) {
    if (!bar) return;
    SceneObject* o = bar->Owner();
    bool want = visibility == ScrollbarVisibility::Permanent ? axisEnabled : needed;
    if (o->ActiveSelf() != want) o->SetActive(want);
  };
  one(VScrollingNeeded(), vertical_, vVisibility_, verticalScrollbar_.Get());
  one(HScrollingNeeded(), horizontal_, hVisibility_, horizontalScrollbar_.Get());
}

void ScrollRect::UpdateCachedData() {
  Scrollbar* h = horizontalScrollbar_.Get();
  Scrollbar* v = verticalScrollbar_.Get();
  hScrollbarRect_ = h ? h->GetRectTransform() : nullptr;
  vScrollbarRect_ = v ? v->GetRectTransform() : nullptr;
  room_ = ScrollbarRoom::Of(*Owner(), *ViewRect(), hScrollbarRect_.Get(),
                            hVisibility_ == ScrollbarVisibility::AutoHideAndExpandViewport, vScrollbarRect_.Get(),
                            vVisibility_ == ScrollbarVisibility::AutoHideAndExpandViewport);
}

// Prelayout collects what the layout steps need; PostLayout takes the finished sizes, updates the
// bars and records the state, so that the layout itself is not reported as scrolling by the next
// LateUpdate.
void ScrollRect::Rebuild(CanvasUpdate phase) {
  if (phase == CanvasUpdate::Prelayout) UpdateCachedData();
  if (phase == CanvasUpdate::PostLayout) {
    UpdateBounds();
    UpdateScrollbars({});
    UpdatePrevData();
    hasRebuiltLayout_ = true;
  }
}

// Clears the tracker for both layout steps. The callback measures again after each change of the
// view's size and leaves the bounds in the fields, where HScrollingNeeded and VScrollingNeeded
// read them.
void ScrollRect::SetLayoutHorizontal() {
  tracker_.Clear();
  room_.LayOutView(tracker_, this, *ViewRect(), content_.Get(), {hSpacing_, vSpacing_}, [this] {
    viewBounds_ = RectBounds(*ViewRect());
    contentBounds_ = GetBounds();
    return std::array<bool, 2>{HScrollingNeeded(), VScrollingNeeded()};
  });
}

// Relies on the bounds left by SetLayoutHorizontal to decide which bars are shown, and adds to the
// same tracker without clearing it. The bounds are then taken again for the final heights.
void ScrollRect::SetLayoutVertical() {
  room_.LayOutScrollbars(tracker_, this, hScrollbarRect_.Get(), vScrollbarRect_.Get(), {hSpacing_, vSpacing_},
                         {HScrollingNeeded(), VScrollingNeeded()});
  viewBounds_ = RectBounds(*ViewRect());
  contentBounds_ = GetBounds();
}

void ScrollRect::OnEnable() {
  AddListeners();
  CanvasUpdateRegistry::RegisterForLayoutRebuild(static_cast<ICanvasElement*>(this));
  SetDirty();
}

void ScrollRect::OnDisable() {
  CanvasUpdateRegistry::UnregisterForRebuild(static_cast<ICanvasElement*>(this));
  RemoveListeners();
  dragging_ = false;
  scrolling_ = false;
  // The next use after enabling has to lay out again, since sizes may have changed in the
  // meantime.
  hasRebuiltLayout_ = false;
  tracker_.Clear();
  velocity_ = {};
  // Marks the layout directly because SetDirty returns without doing anything once the view is
  // inactive.
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

}  // namespace engine
