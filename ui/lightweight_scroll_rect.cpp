#include "ui/lightweight_scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/object.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

float& At(Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}
float At(const Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}

// Closer than 0.00001 counts as the same position.
bool Same(Vec2 a, Vec2 b) {
  Vec2 d = a - b;
  return Vec2::Dot(d, d) < 1e-10f;
}

bool Primary(const engine::PointerEventData& data) {
  return data.button == engine::PointerButton::Left;
}

float UnscaledDelta() {
  engine::Engine* running = engine::Engine::Current();
  return running ? running->Clock().unscaledDeltaTime : 0;
}

engine::UiBounds BoundsOf(const engine::RectTransform& rect) {
  engine::Rect r = rect.GetRect();
  return {{r.x + r.width * 0.5f, r.y + r.height * 0.5f}, {r.width, r.height}};
}

}  // namespace

float LightweightScrollRect::RubberDelta(float overStretching, float viewSize) {
  // A view with no room has nothing to stretch into (and would divide by zero).
  if (viewSize <= 0) return 0;
  float sign = overStretching > 0 ? 1.0f : (overStretching < 0 ? -1.0f : 0.0f);
  return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * sign;
}

// ---- properties ----

void LightweightScrollRect::viewport(engine::RectTransform* value) {
  m_Viewport = value;
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbar(engine::Scrollbar* value) {
  if (engine::Scrollbar* old = m_ListenedHorizontal.Get()) old->OnValueChanged().RemoveListener(m_HorizontalListener);
  m_ListenedHorizontal.Reset();
  m_HorizontalScrollbar = value;
  AddListeners();
  SetDirtyCaching();
}

void LightweightScrollRect::verticalScrollbar(engine::Scrollbar* value) {
  if (engine::Scrollbar* old = m_ListenedVertical.Get()) old->OnValueChanged().RemoveListener(m_VerticalListener);
  m_ListenedVertical.Reset();
  m_VerticalScrollbar = value;
  AddListeners();
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbarVisibility(ScrollbarVisibility value) {
  m_HorizontalScrollbarVisibility = value;
  SetDirtyCaching();
}

void LightweightScrollRect::verticalScrollbarVisibility(ScrollbarVisibility value) {
  m_VerticalScrollbarVisibility = value;
  SetDirtyCaching();
}

void LightweightScrollRect::horizontalScrollbarSpacing(float value) {
  m_HorizontalScrollbarSpacing = value;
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
  m_ViewRect = view ? view : rectTransform();
  return m_ViewRect.Get();
}

bool LightweightScrollRect::IsActive() const {
  return UiBehaviour::IsActive() && m_Content.Get() != nullptr;
}

void LightweightScrollRect::AddListeners() {
  // One listener per scrollbar, however often this is asked.
  auto self = engine::Handle<LightweightScrollRect>(this);
  if (engine::Scrollbar* bar = m_HorizontalScrollbar.Get(); bar && m_ListenedHorizontal.Get() != bar) {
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
  engine::CanvasUpdateRegistry::RegisterForLayoutRebuild(static_cast<engine::ICanvasElement*>(this));
  engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LightweightScrollRect::EnsureLayoutHasRebuilt() {
  if (!m_HasRebuiltLayout && !engine::CanvasUpdateRegistry::IsRebuildingLayout()) {
    engine::Canvas::ForceUpdateCanvases();
  }
}

// ---- bounds ----

engine::UiBounds LightweightScrollRect::GetBounds() {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return {};
  m_Corners = contentRect->WorldCorners();
  engine::Affine2 toView = viewRect()->Owner()->WorldToLocal();
  Vec2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vec2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (const engine::Vec3& corner : m_Corners) {
    Vec2 p = toView.Apply(corner.xy());
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  return {(min + max) * 0.5f, max - min};
}

void LightweightScrollRect::AdjustBounds() {
  // Content smaller than the view counts as filling it, grown away from its pivot: with a top
  // pivot it rests at the top.
  Vec2 pivot = m_Content->Pivot();
  for (int axis = 0; axis < 2; ++axis) {
    float excess = At(m_ViewBounds.size, axis) - At(m_ContentBounds.size, axis);
    if (excess > 0) {
      At(m_ContentBounds.center, axis) -= excess * (At(pivot, axis) - 0.5f);
      At(m_ContentBounds.size, axis) = At(m_ViewBounds.size, axis);
    }
  }
}

void LightweightScrollRect::UpdateBounds() {
  engine::RectTransform* view = viewRect();
  view->WorldCorners();  // brings the view's placement up to date before the content is measured
  m_ViewBounds = BoundsOf(*view);
  m_ContentBounds = GetBounds();
  if (!m_Content) return;
  AdjustBounds();
}

void LightweightScrollRect::RecomputeBounds() {
  m_ViewBounds = BoundsOf(*viewRect());
  m_ContentBounds = GetBounds();
}

Vec2 LightweightScrollRect::CalculateOffset(Vec2 delta) const {
  Vec2 offset;
  if (m_MovementType == MovementType::Unrestricted) return offset;
  Vec2 min = m_ContentBounds.Min() + delta, max = m_ContentBounds.Max() + delta;
  Vec2 viewMin = m_ViewBounds.Min(), viewMax = m_ViewBounds.Max();
  if (m_Horizontal) {
    if (min.x > viewMin.x) {
      offset.x = viewMin.x - min.x;
    } else if (max.x < viewMax.x) {
      offset.x = viewMax.x - max.x;
    }
  }
  if (m_Vertical) {
    if (max.y < viewMax.y) {
      offset.y = viewMax.y - max.y;
    } else if (min.y > viewMin.y) {
      offset.y = viewMin.y - min.y;
    }
  }
  return offset;
}

// ---- positions ----

void LightweightScrollRect::SetContentAnchoredPosition(Vec2 position) {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return;
  Vec2 current = contentRect->AnchoredPosition();
  if (!m_Horizontal) position.x = current.x;
  if (!m_Vertical) position.y = current.y;
  if (!Same(position, current)) {
    contentRect->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

float LightweightScrollRect::NormalizedPosition(int axis) {
  UpdateBounds();
  float contentSize = At(m_ContentBounds.size, axis), viewSize = At(m_ViewBounds.size, axis);
  float viewMin = At(m_ViewBounds.Min(), axis), contentMin = At(m_ContentBounds.Min(), axis);
  if (contentSize <= viewSize) return viewMin > contentMin ? 1.0f : 0.0f;
  return (viewMin - contentMin) / (contentSize - viewSize);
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
  SetNormalizedPosition(value.x, 0);
  SetNormalizedPosition(value.y, 1);
}

void LightweightScrollRect::SetNormalizedPosition(float value, int axis) {
  engine::RectTransform* contentRect = m_Content.Get();
  if (!contentRect) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  float hidden = At(m_ContentBounds.size, axis) - At(m_ViewBounds.size, axis);
  float contentMin = At(m_ViewBounds.Min(), axis) - value * hidden;
  Vec2 position = contentRect->AnchoredPosition();
  float target = At(position, axis) + contentMin - At(m_ContentBounds.Min(), axis);
  if (std::abs(At(position, axis) - target) > 0.01f) {
    At(position, axis) = target;
    contentRect->SetAnchoredPosition(position);
    At(m_Velocity, axis) = 0;
    UpdateBounds();
  }
}

bool LightweightScrollRect::hScrollingNeeded() const {
  return m_ContentBounds.size.x > m_ViewBounds.size.x + 0.01f;
}

bool LightweightScrollRect::vScrollingNeeded() const {
  return m_ContentBounds.size.y > m_ViewBounds.size.y + 0.01f;
}

// ---- pointer callbacks ----

void LightweightScrollRect::OnInitializePotentialDrag(const engine::PointerEventData& data) {
  if (!Primary(data)) return;
  m_Velocity = {};
}

void LightweightScrollRect::OnBeginDrag(const engine::PointerEventData& data) {
  if (!Primary(data) || !IsActive()) return;
  UpdateBounds();
  Vec2 local;
  if (!viewRect()->ScreenPointToLocalPoint(data.position, local)) local = {};
  m_PointerStartLocalCursor = local;
  m_ContentStartPosition = m_Content->AnchoredPosition();
  m_Dragging = true;
}

void LightweightScrollRect::OnEndDrag(const engine::PointerEventData& data) {
  if (!Primary(data)) return;
  m_Dragging = false;
}

void LightweightScrollRect::OnDrag(const engine::PointerEventData& data) {
  // Applied whether or not a begin-drag was taken.
  if (!Primary(data) || !IsActive()) return;
  Vec2 local;
  if (!viewRect()->ScreenPointToLocalPoint(data.position, local)) return;
  UpdateBounds();
  Vec2 position = m_ContentStartPosition + (local - m_PointerStartLocalCursor);
  Vec2 offset = CalculateOffset(position - m_Content->AnchoredPosition());
  position += offset;
  if (m_MovementType == MovementType::Elastic) {
    if (offset.x != 0) position.x -= RubberDelta(offset.x, m_ViewBounds.size.x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, m_ViewBounds.size.y);
  }
  SetContentAnchoredPosition(position);
}

void LightweightScrollRect::OnScroll(const engine::PointerEventData& data) {
  if (!IsActive()) return;
  EnsureLayoutHasRebuilt();
  UpdateBounds();
  Vec2 delta = data.scrollDelta;
  // Wheel up shows what is above: the content moves down.
  delta.y = -delta.y;
  if (m_Vertical && !m_Horizontal) {
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (m_Horizontal && !m_Vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vec2 position = m_Content->AnchoredPosition() + delta * m_ScrollSensitivity;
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
  Vec2 offset = CalculateOffset({});
  if (!m_Dragging && (!Same(offset, {}) || !Same(m_Velocity, {}))) {
    Vec2 position = contentRect->AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      if (m_MovementType == MovementType::Elastic && At(offset, axis) != 0) {
        float speed = At(m_Velocity, axis);
        float current = At(contentRect->AnchoredPosition(), axis);
        At(position, axis) = engine::SmoothDamp(current, current + At(offset, axis), speed, m_Elasticity,
                                                std::numeric_limits<float>::infinity(), dt);
        if (std::abs(speed) < 1) speed = 0;
        At(m_Velocity, axis) = speed;
      } else if (m_Inertia) {
        At(m_Velocity, axis) *= std::pow(m_DecelerationRate, dt);
        if (std::abs(At(m_Velocity, axis)) < 1) At(m_Velocity, axis) = 0;
        At(position, axis) += At(m_Velocity, axis) * dt;
      } else {
        At(m_Velocity, axis) = 0;
      }
    }
    if (m_MovementType == MovementType::Clamped)
      position += CalculateOffset(position - contentRect->AnchoredPosition());
    SetContentAnchoredPosition(position);
  }
  // A frame without time says nothing about the finger's speed: the last estimate stands.
  if (m_Dragging && m_Inertia && dt > 0) {
    Vec2 fresh = (contentRect->AnchoredPosition() - m_PrevPosition) / dt;
    m_Velocity = m_Velocity + (fresh - m_Velocity) * engine::Clamp(dt * 10, 0, 1);
  }
  m_PrevPosition = contentRect->AnchoredPosition();
}

// ---- rebuild and layout ----

void LightweightScrollRect::UpdatePrevData() {
  engine::RectTransform* contentRect = m_Content.Get();
  m_PrevPosition = contentRect ? contentRect->AnchoredPosition() : Vec2{};
  m_PrevViewBounds = m_ViewBounds;
  m_PrevContentBounds = m_ContentBounds;
}

void LightweightScrollRect::UpdateScrollbars(Vec2 offset) {
  auto size = [](float viewSize, float over, float contentSize) {
    return contentSize > 0 ? engine::Clamp((viewSize - std::abs(over)) / contentSize, 0, 1) : 1.0f;
  };
  if (engine::Scrollbar* bar = m_HorizontalScrollbar.Get()) {
    bar->SetSize(size(m_ViewBounds.size.x, offset.x, m_ContentBounds.size.x));
    bar->SetValue(horizontalNormalizedPosition());
  }
  if (engine::Scrollbar* bar = m_VerticalScrollbar.Get()) {
    bar->SetSize(size(m_ViewBounds.size.y, offset.y, m_ContentBounds.size.y));
    bar->SetValue(verticalNormalizedPosition());
  }
}

void LightweightScrollRect::UpdateCachedData() {
  engine::SceneObject* self = Owner();
  engine::Scrollbar* hBar = m_HorizontalScrollbar.Get();
  engine::Scrollbar* vBar = m_VerticalScrollbar.Get();
  m_HorizontalScrollbarRect = hBar ? hBar->GetRectTransform() : nullptr;
  m_VerticalScrollbarRect = vBar ? vBar->GetRectTransform() : nullptr;
  engine::RectTransform* hRect = m_HorizontalScrollbarRect.Get();
  engine::RectTransform* vRect = m_VerticalScrollbarRect.Get();
  bool viewIsChild = viewRect()->Owner()->Parent() == self;
  bool hIsChild = !hRect || hRect->Owner()->Parent() == self;
  bool vIsChild = !vRect || vRect->Owner()->Parent() == self;
  bool allChildren = viewIsChild && hIsChild && vIsChild;
  m_HSliderExpand =
      allChildren && hRect && m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
  m_VSliderExpand =
      allChildren && vRect && m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
  m_HSliderHeight = hRect ? hRect->GetRect().height : 0;
  m_VSliderWidth = vRect ? vRect->GetRect().width : 0;
}

void LightweightScrollRect::Rebuild(engine::CanvasUpdate phase) {
  if (phase == engine::CanvasUpdate::Prelayout) UpdateCachedData();
  if (phase == engine::CanvasUpdate::PostLayout) {
    UpdateBounds();
    UpdateScrollbars({});
    UpdatePrevData();
    m_HasRebuiltLayout = true;
  }
}

void LightweightScrollRect::SetLayoutHorizontal() {
  m_Tracker.Clear();
  engine::RectTransform* view = viewRect();
  if (m_HSliderExpand || m_VSliderExpand) {
    m_Tracker.Add(this, view, engine::kDrivenAnchors | engine::kDrivenSizeDelta | engine::kDrivenAnchoredPosition);
    view->Set({0, 0}, {1, 1}, view->Pivot(), {0, 0}, {0, 0});
    if (engine::RectTransform* contentRect = m_Content.Get()) {
      engine::LayoutRebuilder::ForceRebuildLayoutImmediate(contentRect);
    }
    RecomputeBounds();
  }
  if (m_VSliderExpand && vScrollingNeeded()) {
    view->SetSizeDelta({-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->SizeDelta().y});
    if (engine::RectTransform* contentRect = m_Content.Get()) {
      engine::LayoutRebuilder::ForceRebuildLayoutImmediate(contentRect);
    }
    RecomputeBounds();
  }
  if (m_HSliderExpand && hScrollingNeeded()) {
    view->SetSizeDelta({view->SizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)});
    RecomputeBounds();
  }
  if (m_VSliderExpand && vScrollingNeeded() && view->SizeDelta().x == 0 && view->SizeDelta().y < 0) {
    view->SetSizeDelta({-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->SizeDelta().y});
  }
}

void LightweightScrollRect::SetLayoutVertical() {
  UpdateScrollbarLayout();
  RecomputeBounds();
}

void LightweightScrollRect::UpdateScrollbarLayout() {
  if (engine::RectTransform* bar = m_HorizontalScrollbarRect.Get(); m_VSliderExpand && bar) {
    m_Tracker.Add(this, bar,
                  engine::kDrivenAnchorMinX | engine::kDrivenAnchorMaxX | engine::kDrivenSizeDeltaX |
                      engine::kDrivenAnchoredPositionX);
    bar->Set({0, bar->AnchorMin().y}, {1, bar->AnchorMax().y}, bar->Pivot(), {0, bar->AnchoredPosition().y},
             {vScrollingNeeded() ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0, bar->SizeDelta().y});
  }
  if (engine::RectTransform* bar = m_VerticalScrollbarRect.Get(); m_HSliderExpand && bar) {
    m_Tracker.Add(this, bar,
                  engine::kDrivenAnchorMinY | engine::kDrivenAnchorMaxY | engine::kDrivenSizeDeltaY |
                      engine::kDrivenAnchoredPositionY);
    bar->Set({bar->AnchorMin().x, 0}, {bar->AnchorMax().x, 1}, bar->Pivot(), {bar->AnchoredPosition().x, 0},
             {bar->SizeDelta().x, hScrollingNeeded() ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0});
  }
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
  m_HasRebuiltLayout = false;
  m_Tracker.Clear();
  m_Velocity = {};
  engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
  UiBehaviour::OnDisable();
}

void LightweightScrollRect::OnDestroy() {
  // A scrollbar set while this was never enabled still holds a listener.
  RemoveListeners();
}

void LightweightScrollRect::Describe(engine::TypeBuilder<LightweightScrollRect>& type) {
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
