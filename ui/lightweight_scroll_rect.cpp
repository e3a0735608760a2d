/*
 * Moves a content rectangle inside a view by drag, wheel, scrollbar or normalized position, and
 * lets it coast or spring back afterwards. Pointer handlers and LateUpdate() place the content
 * through SetContentAnchoredPosition(), while scrollbars and normalized values go through
 * SetNormalizedPosition(). Both paths share the cached view and content bounds, which must be
 * refreshed before an offset or target is worked out and again once the content has moved. During
 * a canvas rebuild the scrollbar data is cached first, then the horizontal and vertical layout
 * passes run, and after layout the scrollbars are set from the final bounds.
 */
#include "ui/lightweight_scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/object.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

// Returns a reference, so callers can change one axis of a vector in place.
float& At(Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}

// Closer than 0.00001 counts as the same position.
bool Same(Vec2 a, Vec2 b) {
  // The squared distance is compared with 0.00001 squared, which is 1e-10, so no square root is
  // needed.
  Vec2 d = a - b;
  return Vec2::Dot(d, d) < 1e-10f;
}

bool Primary(const engine::PointerEventData& data) {
  return data.button == engine::PointerButton::Left;
}

float UnscaledDelta() {
  engine::Engine* running = engine::Engine::Current();
  // With no engine running the time step is 0, which LateUpdate() treats as a frame without time.
  return running ? running->Clock().unscaledDeltaTime : 0;
}

}  // namespace

float LightweightScrollRect::RubberDelta(float overStretching, float viewSize) {
  return engine::RubberDelta(overStretching, viewSize);
}

// ---- properties ----

void LightweightScrollRect::viewport(engine::RectTransform* value) {
  // Null is allowed: viewRect() then falls back to this object's own rectangle.
  m_Viewport = value;
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbar(engine::Scrollbar* value) {
  // The listener is removed from the bar it was really added to, which m_ListenedHorizontal
  // records. The scrollbar field may hold a bar that scene data bound and nobody has listened to
  // yet.
  if (engine::Scrollbar* old = m_ListenedHorizontal.Get()) old->OnValueChanged().RemoveListener(m_HorizontalListener);
  // Forgetting the old bar makes AddListeners() attach again, even when the same bar is set twice.
  m_ListenedHorizontal.Reset();
  m_HorizontalScrollbar = value;
  // This looks at both axes, but the other bar is already recorded as listened to and gets no
  // second listener.
  AddListeners();
  SetDirtyCaching();
}

void LightweightScrollRect::verticalScrollbar(engine::Scrollbar* value) {
  if (engine::Scrollbar* old = m_ListenedVertical.Get()) old->OnValueChanged().RemoveListener(m_VerticalListener);
  // The order matters here as for the horizontal bar: detach, forget, replace, attach.
  m_ListenedVertical.Reset();
  m_VerticalScrollbar = value;
  AddListeners();
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbarVisibility(ScrollbarVisibility value) {
  m_HorizontalScrollbarVisibility = value;
  // Visibility decides the expand flags kept by UpdateCachedData(), so that cache must be renewed
  // and not just the layout.
  SetDirtyCaching();
}

void LightweightScrollRect::verticalScrollbarVisibility(ScrollbarVisibility value) {
  m_VerticalScrollbarVisibility = value;
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbarSpacing(float value) {
  m_HorizontalScrollbarSpacing = value;
  // Spacing is no part of the cached scrollbar data, so marking the layout is enough.
  SetDirty();
}

void LightweightScrollRect::verticalScrollbarSpacing(float value) {
  m_VerticalScrollbarSpacing = value;
  SetDirty();
}

engine::RectTransform* LightweightScrollRect::rectTransform() const {
  if (!m_Rect) m_Rect = GetRectTransform();
  return m_Rect.Get();
}

engine::RectTransform* LightweightScrollRect::viewRect() const {
  engine::RectTransform* view = m_Viewport.Get();
  // The choice is made again on every call, so a viewport that is replaced or gone is noticed
  // without any reset.
  m_ViewRect = view ? view : rectTransform();
  return m_ViewRect.Get();
}

bool LightweightScrollRect::IsActive() const {
  // Without content there is nothing to scroll. Beginning a drag, dragging, the wheel and the
  // dirty marks all stop at this test.
  return UiBehaviour::IsActive() && m_Content.Get() != nullptr;
}

void LightweightScrollRect::AddListeners() {
  // One listener per scrollbar, however often this is asked.
  auto self = engine::Handle<LightweightScrollRect>(this);
  if (engine::Scrollbar* bar = m_HorizontalScrollbar.Get(); bar && m_ListenedHorizontal.Get() != bar) {
    // The listener captures a handle and not the bare pointer, so a call that comes after this
    // object is gone finds null and does nothing.
    m_HorizontalListener = bar->OnValueChanged().AddListener([self](float value) {
      if (LightweightScrollRect* scroll = self.Get()) scroll->SetHorizontalNormalizedPosition(value);
    });
    m_ListenedHorizontal = bar;
  }
  if (engine::Scrollbar* bar = m_VerticalScrollbar.Get(); bar && m_ListenedVertical.Get() != bar) {
    m_VerticalListener = bar->OnValueChanged().AddListener([self](float value) {
      if (LightweightScrollRect* scroll = self.Get()) scroll->SetVerticalNormalizedPosition(value);
    });
    m_ListenedVertical = bar;
  }
}

void LightweightScrollRect::RemoveListeners() {
  // Ids are used only together with a recorded bar. A second call, as when OnDestroy() follows
  // OnDisable(), finds no bar and removes nothing.
  if (engine::Scrollbar* bar = m_ListenedHorizontal.Get()) bar->OnValueChanged().RemoveListener(m_HorizontalListener);
  if (engine::Scrollbar* bar = m_ListenedVertical.Get()) bar->OnValueChanged().RemoveListener(m_VerticalListener);
  m_ListenedHorizontal.Reset();
  m_ListenedVertical.Reset();
  m_HorizontalListener = m_VerticalListener = 0;
}

void LightweightScrollRect::SetDirty() {
  if (!IsActive()) return;
  engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LightweightScrollRect::SetDirtyCaching() {
  if (!IsActive()) return;
  // Registering this element itself is what brings the Prelayout call of Rebuild(), where the
  // cached scrollbar data is renewed; SetDirty() leaves that out.
  engine::CanvasUpdateRegistry::RegisterForLayoutRebuild(static_cast<engine::ICanvasElement*>(this));
  engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LightweightScrollRect::EnsureLayoutHasRebuilt() {
  // Before the first layout the bounds mean nothing, so a position set early forces the layout
  // now. Inside a running layout rebuild it must not, as that would start an update within the
  // update.
  if (!m_HasRebuiltLayout && !engine::CanvasUpdateRegistry::IsRebuildingLayout()) {
    engine::Canvas::ForceUpdateCanvases();
  }
}

// ---- bounds ----

engine::UiBounds LightweightScrollRect::GetBounds() {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return {};
  // The corners are taken in world space and then measured in the view's space, so both bounds can
  // be compared directly.
  m_Corners = contentRect->WorldCorners();
  return engine::BoundsInView(m_Corners, *viewRect());
}

void LightweightScrollRect::UpdateBounds() {
  engine::RectTransform* view = viewRect();
  view->WorldCorners();  // brings the view's placement up to date before the content is measured
  m_ViewBounds = engine::RectBounds(*view);
  m_ContentBounds = GetBounds();
  if (engine::RectTransform* contentRect = m_Content.Get()) {
    // The fit changes the content bounds in place and needs the view bounds, so both are measured
    // first.
    engine::FitContentToView(m_ContentBounds, m_ViewBounds, contentRect->Pivot());
  }
}

void LightweightScrollRect::RecomputeBounds() {
  // Measures as UpdateBounds() does but leaves out the fit, because the layout must judge by the
  // content's real size whether scrolling is needed.
  m_ViewBounds = engine::RectBounds(*viewRect());
  m_ContentBounds = GetBounds();
}

Vec2 LightweightScrollRect::CalculateOffset(Vec2 delta) const {
  // Unrestricted content has no limits, so no correction is ever due. For the other types delta is
  // a move not yet made, and the cached bounds must be current.
  if (m_MovementType == MovementType::Unrestricted) return {};
  // Strictly: the content is corrected however little it is off.
  return engine::ScrollOffset(m_ViewBounds, m_ContentBounds, delta, m_Horizontal, m_Vertical, 0);
}

// ---- positions ----

void LightweightScrollRect::SetContentAnchoredPosition(Vec2 position) {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return;
  Vec2 current = contentRect->AnchoredPosition();
  // An axis that is not enabled keeps its present value, whatever the caller worked out for it.
  if (!m_Horizontal) position.x = current.x;
  if (!m_Vertical) position.y = current.y;
  if (!Same(position, current)) {
    contentRect->SetAnchoredPosition(position);
    // The content has moved, so the cached bounds are out of date from here on.
    UpdateBounds();
  }
}

float LightweightScrollRect::NormalizedPosition(int axis) {
  // Reading refreshes the bounds first, which is why this is not const and why a plain read costs
  // a measurement.
  UpdateBounds();
  return engine::NormalizedScrollPosition(m_ViewBounds, m_ContentBounds, axis);
}

float LightweightScrollRect::horizontalNormalizedPosition() {
  return NormalizedPosition(0);
}

float LightweightScrollRect::verticalNormalizedPosition() {
  return NormalizedPosition(1);
}

Vec2 LightweightScrollRect::normalizedPosition() {
  float x = NormalizedPosition(0);
  return {x, NormalizedPosition(1)};
}

void LightweightScrollRect::normalizedPosition(Vec2 value) {
  // Each axis reads the content's position anew, so the second call keeps what the first one set.
  SetNormalizedPosition(value.x, 0);
  SetNormalizedPosition(value.y, 1);
}

void LightweightScrollRect::SetNormalizedPosition(float value, int axis) {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return;
  // The order is fixed: layout gives the content its size, the bounds measure it, and only then
  // can a target be found.
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  Vec2 position = contentRect->AnchoredPosition();
  float target = engine::NormalizedScrollTarget(m_ViewBounds, m_ContentBounds, At(position, axis), value, axis);
  // A difference of 0.01 or less is ignored: from 100 to 100.008 nothing happens. A scrollbar that
  // reports back a value it was just given thus neither shifts the content nor stops its coasting.
  if (std::abs(At(position, axis) - target) > 0.01f) {
    At(position, axis) = target;
    contentRect->SetAnchoredPosition(position);
    // Only this axis stops. Speed left on it would carry the content away from the position just
    // asked for.
    At(m_Velocity, axis) = 0;
    UpdateBounds();
  }
}

bool LightweightScrollRect::hScrollingNeeded() const {
  return engine::ScrollingNeeded(m_ViewBounds, m_ContentBounds, 0);
}

bool LightweightScrollRect::vScrollingNeeded() const {
  return engine::ScrollingNeeded(m_ViewBounds, m_ContentBounds, 1);
}

// ---- pointer callbacks ----

void LightweightScrollRect::OnInitializePotentialDrag(const engine::PointerEventData& data) {
  if (!Primary(data)) return;
  // Pressing alone catches content that is still coasting, before any drag has begun.
  m_Velocity = {};
}

void LightweightScrollRect::OnBeginDrag(const engine::PointerEventData& data) {
  if (!Primary(data) || !IsActive()) return;
  UpdateBounds();
  Vec2 local;
  // If the pointer cannot be placed in the view, the drag is measured from the view's local
  // origin.
  if (!viewRect()->ScreenPointToLocalPoint(data.position, local)) local = {};
  m_PointerStartLocalCursor = local;
  m_ContentStartPosition = m_Content->AnchoredPosition();
  m_Dragging = true;
}

void LightweightScrollRect::OnEndDrag(const engine::PointerEventData& data) {
  if (!Primary(data)) return;
  // There is no test for being active, so a drag also ends when the content was taken away in the
  // middle of it.
  m_Dragging = false;
}

void LightweightScrollRect::OnDrag(const engine::PointerEventData& data) {
  // Applied whether or not a begin-drag was taken.
  if (!Primary(data) || !IsActive()) return;
  Vec2 local;
  if (!viewRect()->ScreenPointToLocalPoint(data.position, local)) return;
  UpdateBounds();
  // Measured from the start of the drag and not from the last event, so corrections do not add up.
  // A cursor going from (10, 20) to (10, 50) puts content that began at (0, 0) at (0, 30).
  Vec2 position = m_ContentStartPosition + (local - m_PointerStartLocalCursor);
  Vec2 offset = CalculateOffset(position - m_Content->AnchoredPosition());
  position += offset;
  // The offset alone would hold the content at its limit. Taking the rubber part off again lets
  // elastic content follow the pointer some way past it.
  if (m_MovementType == MovementType::Elastic) position -= engine::RubberDelta(offset, m_ViewBounds.size);
  SetContentAnchoredPosition(position);
}

void LightweightScrollRect::OnScroll(const engine::PointerEventData& data) {
  if (!IsActive()) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  Vec2 delta = engine::WheelScrollDelta(data.scrollDelta, m_Horizontal, m_Vertical);
  Vec2 position = m_Content->AnchoredPosition() + delta * m_ScrollSensitivity;
  // Only clamped content is stopped at once. Elastic content may be scrolled past its edge, and
  // LateUpdate() springs it back.
  if (m_MovementType == MovementType::Clamped) position += CalculateOffset(position - m_Content->AnchoredPosition());
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

// ---- the late pass ----

void LightweightScrollRect::LateUpdate() {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return;
  UpdateBounds();
  float dt = UnscaledDelta();
  // With no planned move, this is how far the content is out of place already.
  Vec2 offset = CalculateOffset({});
  // During a drag OnDrag() places the content, and content at rest within its limits needs no
  // work.
  if (!m_Dragging && (!Same(offset, {}) || !Same(m_Velocity, {}))) {
    // No wheel state: the spring always takes the elasticity as it is.
    Vec2 position = engine::CoastScrollContent(contentRect->AnchoredPosition(), offset, m_Velocity,
                                               m_MovementType == MovementType::Elastic, m_Elasticity, m_Inertia,
                                               m_DecelerationRate, dt);
    // Coasting can run over the edge within a single frame, so clamped content is corrected before
    // it is placed.
    if (m_MovementType == MovementType::Clamped)
      position += CalculateOffset(position - contentRect->AnchoredPosition());
    SetContentAnchoredPosition(position);
  }
  // A frame without time says nothing about the finger's speed: the last estimate stands.
  if (m_Dragging && m_Inertia && dt > 0) {
    // The drag's own movement feeds the speed used after release: 5 units in 0.02 seconds count as
    // 250 units per second.
    m_Velocity = engine::FollowDragVelocity(m_Velocity, contentRect->AnchoredPosition() - m_PrevPosition, dt);
  }
  // Stored last, after any coasting, so that the next frame measures only its own movement.
  m_PrevPosition = contentRect->AnchoredPosition();
}

// ---- rebuild and layout ----

void LightweightScrollRect::UpdatePrevData() {
  engine::RectTransform* contentRect = m_Content.Get();
  // Resetting the position after a rebuild keeps a move made by layout from being taken for the
  // speed of a drag.
  m_PrevPosition = contentRect ? contentRect->AnchoredPosition() : Vec2{};
  m_PrevViewBounds = m_ViewBounds;
  m_PrevContentBounds = m_ContentBounds;
}

void LightweightScrollRect::UpdateScrollbars(Vec2 offset) {
  if (engine::Scrollbar* bar = m_HorizontalScrollbar.Get()) {
    // The size comes from the cached bounds, so UpdateBounds() must have run; the value on the
    // next line measures again for itself.
    bar->SetSize(engine::ScrollbarSize(m_ViewBounds.size.x, offset.x, m_ContentBounds.size.x));
    bar->SetValue(horizontalNormalizedPosition());
  }
  if (engine::Scrollbar* bar = m_VerticalScrollbar.Get()) {
    bar->SetSize(engine::ScrollbarSize(m_ViewBounds.size.y, offset.y, m_ContentBounds.size.y));
    bar->SetValue(verticalNormalizedPosition());
  }
}

void LightweightScrollRect::UpdateCachedData() {
  engine::Scrollbar* hBar = m_HorizontalScrollbar.Get();
  engine::Scrollbar* vBar = m_VerticalScrollbar.Get();
  // A missing bar clears its cached rectangle, so the layout passes do not go on placing one that
  // was removed.
  m_HorizontalScrollbarRect = hBar ? hBar->GetRectTransform() : nullptr;
  m_VerticalScrollbarRect = vBar ? vBar->GetRectTransform() : nullptr;
  // Only AutoHideAndExpandViewport asks for the view to grow into a hidden bar's room; Permanent
  // and AutoHide both pass false.
  const auto room = engine::ScrollbarRoom::Of(
      *Owner(), *viewRect(), m_HorizontalScrollbarRect.Get(),
      m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport, m_VerticalScrollbarRect.Get(),
      m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport);
  m_HSliderExpand = room.hExpand;
  m_VSliderExpand = room.vExpand;
  m_HSliderHeight = room.hHeight;
  m_VSliderWidth = room.vWidth;
}

void LightweightScrollRect::Rebuild(engine::CanvasUpdate phase) {
  // This must come before layout, because the layout passes use the rectangles cached here.
  if (phase == engine::CanvasUpdate::Prelayout) UpdateCachedData();
  if (phase == engine::CanvasUpdate::PostLayout) {
    // Bounds come first, then the scrollbars that depend on them, then the snapshot for the next
    // comparison. The flag is last and ends the forced updates of EnsureLayoutHasRebuilt().
    UpdateBounds();
    UpdateScrollbars({});
    UpdatePrevData();
    m_HasRebuiltLayout = true;
  }
}

void LightweightScrollRect::SetLayoutHorizontal() {
  // Rectangles driven in the last pass are released before new ones are claimed. The vertical pass
  // adds to the same tracker and so must not clear it.
  m_Tracker.Clear();
  Room().LayOutView(m_Tracker, this, *viewRect(), m_Content.Get(), Spacing(), [this] {
    // The view's size may change between calls of this function, so each answer starts from fresh
    // bounds. The pair is horizontal, then vertical.
    RecomputeBounds();
    return std::array<bool, 2>{hScrollingNeeded(), vScrollingNeeded()};
  });
}

void LightweightScrollRect::SetLayoutVertical() {
  // Whether scrolling is needed is judged by the bounds the horizontal pass left behind; they are
  // measured again only after the bars are placed.
  Room().LayOutScrollbars(m_Tracker, this, m_HorizontalScrollbarRect.Get(), m_VerticalScrollbarRect.Get(), Spacing(),
                          {hScrollingNeeded(), vScrollingNeeded()});
  RecomputeBounds();
}

// ---- lifecycle ----

void LightweightScrollRect::OnEnable() {
  UiBehaviour::OnEnable();
  AddListeners();
  // Its own rebuild only: the layout is not marked, which saves a layout pass on every enable.
  engine::CanvasUpdateRegistry::RegisterForLayoutRebuild(static_cast<engine::ICanvasElement*>(this));
}

void LightweightScrollRect::OnDisable() {
  engine::CanvasUpdateRegistry::UnregisterForRebuild(static_cast<engine::ICanvasElement*>(this));
  RemoveListeners();
  // Layout may change while this is disabled, so the first position set after enabling must force
  // it again.
  m_HasRebuiltLayout = false;
  m_Tracker.Clear();
  // Otherwise the content would go on coasting when enabled again.
  m_Velocity = {};
  // Marked directly, because SetDirty() does nothing once the object counts as inactive.
  engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
  UiBehaviour::OnDisable();
}

void LightweightScrollRect::OnDestroy() {
  // A scrollbar set while this was never enabled still holds a listener.
  RemoveListeners();
}

void LightweightScrollRect::Describe(engine::TypeBuilder<LightweightScrollRect>& type) {
  // Fields are bound past the setters, so a scrollbar from scene data gets its listener only when
  // OnEnable() calls AddListeners().
  type.Field("m_Content", &LightweightScrollRect::m_Content)
      .Field("m_Horizontal", &LightweightScrollRect::m_Horizontal)
      .Field("m_Vertical", &LightweightScrollRect::m_Vertical)
      .Field("m_MovementType", &LightweightScrollRect::m_MovementType)
      .Field("m_Elasticity", &LightweightScrollRect::m_Elasticity)
      .Field("m_Inertia", &LightweightScrollRect::m_Inertia)
      .Field("m_DecelerationRate", &LightweightScrollRect::m_DecelerationRate)
      .Field("m_ScrollSensitivity", &LightweightScrollRect::m_ScrollSensitivity)
      .Field("m_Viewport", &LightweightScrollRect::m_Viewport)
      .Field("m_HorizontalScrollbar", &LightweightScrollRect::m_HorizontalScrollbar)
      .Field("m_VerticalScrollbar", &LightweightScrollRect::m_VerticalScrollbar)
      .Field("m_HorizontalScrollbarVisibility", &LightweightScrollRect::m_HorizontalScrollbarVisibility)
      .Field("m_VerticalScrollbarVisibility", &LightweightScrollRect::m_VerticalScrollbarVisibility)
      .Field("m_HorizontalScrollbarSpacing", &LightweightScrollRect::m_HorizontalScrollbarSpacing)
      .Field("m_VerticalScrollbarSpacing", &LightweightScrollRect::m_VerticalScrollbarSpacing)
      .Field("m_OnValueChanged", &LightweightScrollRect::m_OnValueChanged)
      .Method("StopMovement", &LightweightScrollRect::StopMovement)
      .Method("SetHorizontalNormalizedPosition", &LightweightScrollRect::SetHorizontalNormalizedPosition)
      .Method("SetVerticalNormalizedPosition", &LightweightScrollRect::SetVerticalNormalizedPosition);
}

void RegisterLightweightScrollTypes() {
  using Scroll = LightweightScrollRect;
  // The strings are the spellings scene data uses, so they must stay even if an enumerator is
  // renamed.
  engine::TypeRegistry::Enum<Scroll::MovementType>("LightweightScrollRect.MovementType",
                                                   {{"Unrestricted", Scroll::MovementType::Unrestricted},
                                                    {"Elastic", Scroll::MovementType::Elastic},
                                                    {"Clamped", Scroll::MovementType::Clamped}});
  engine::TypeRegistry::Enum<Scroll::ScrollbarVisibility>(
      "LightweightScrollRect.ScrollbarVisibility",
      {{"Permanent", Scroll::ScrollbarVisibility::Permanent},
       {"AutoHide", Scroll::ScrollbarVisibility::AutoHide},
       {"AutoHideAndExpandViewport", Scroll::ScrollbarVisibility::AutoHideAndExpandViewport}});
  engine::TypeRegistry::Component<LightweightScrollRect>("LightweightScrollRect");
}

}  // namespace BriskoGames::NolvexProject
