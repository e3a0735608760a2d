#pragma once
// The game's own scroll view: the standard one's drag, edges, spring, coasting and wheel (the
// engine's scroll view geometry, shared with ScrollRect), with less work per frame. Its late
// pass only moves the content and follows the finger's speed; the scrollbars take their size
// and value in the post-layout rebuild only (so they hold still while the content coasts), are
// never shown or hidden by it, and the value-changed list is never raised. A drag event is
// applied even without an accepted begin-drag, and the edges are compared strictly, without a
// tolerance.
#include <array>

#include "engine/call_list.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "engine/ui_canvas.h"
#include "engine/ui_layout.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_scroll.h"

namespace BriskoGames::NolvexProject {

class LightweightScrollRect : public engine::UiBehaviour,
                              public engine::IInitializePotentialDragHandler,
                              public engine::IBeginDragHandler,
                              public engine::IDragHandler,
                              public engine::IEndDragHandler,
                              public engine::IScrollHandler,
                              public engine::ICanvasElement,
                              public engine::ILayoutElement,
                              public engine::ILayoutGroup {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };
  // Set in scene data. The engine's lists carry fixed arguments, so the position could not be
  // passed; it does not matter, as this list is never raised.
  using ScrollRectEvent = engine::CallList;

  static void Describe(engine::TypeBuilder<LightweightScrollRect>& type);

  // The stretch shown for an overshoot past an edge; it never reaches the view's size.
  static float RubberDelta(float overStretching, float viewSize);

  engine::RectTransform* content() const { return m_Content.Get(); }
  void content(engine::RectTransform* value) { m_Content = value; }
  bool horizontal() const { return m_Horizontal; }
  void horizontal(bool value) { m_Horizontal = value; }
  bool vertical() const { return m_Vertical; }
  void vertical(bool value) { m_Vertical = value; }
  MovementType movementType() const { return m_MovementType; }
  void movementType(MovementType value) { m_MovementType = value; }
  float elasticity() const { return m_Elasticity; }
  void elasticity(float value) { m_Elasticity = value; }
  bool inertia() const { return m_Inertia; }
  void inertia(bool value) { m_Inertia = value; }
  float decelerationRate() const { return m_DecelerationRate; }
  void decelerationRate(float value) { m_DecelerationRate = value; }
  float scrollSensitivity() const { return m_ScrollSensitivity; }
  void scrollSensitivity(float value) { m_ScrollSensitivity = value; }
  engine::RectTransform* viewport() const { return m_Viewport.Get(); }
  void viewport(engine::RectTransform* value);
  engine::Scrollbar* horizontalScrollbar() const { return m_HorizontalScrollbar.Get(); }
  void horizontalScrollbar(engine::Scrollbar* value);
  engine::Scrollbar* verticalScrollbar() const { return m_VerticalScrollbar.Get(); }
  void verticalScrollbar(engine::Scrollbar* value);
  ScrollbarVisibility horizontalScrollbarVisibility() const { return m_HorizontalScrollbarVisibility; }
  void horizontalScrollbarVisibility(ScrollbarVisibility value);
  ScrollbarVisibility verticalScrollbarVisibility() const { return m_VerticalScrollbarVisibility; }
  void verticalScrollbarVisibility(ScrollbarVisibility value);
  float horizontalScrollbarSpacing() const { return m_HorizontalScrollbarSpacing; }
  void horizontalScrollbarSpacing(float value);
  float verticalScrollbarSpacing() const { return m_VerticalScrollbarSpacing; }
  void verticalScrollbarSpacing(float value);
  ScrollRectEvent& onValueChanged() { return m_OnValueChanged; }
  void onValueChanged(const ScrollRectEvent& value) { m_OnValueChanged = value; }
  engine::Vec2 velocity() const { return m_Velocity; }
  void velocity(engine::Vec2 value) { m_Velocity = value; }

  // The viewport, or this object's rectangle when there is none.
  engine::RectTransform* viewRect() const;
  // Reading works the bounds out afresh; writing moves the content.
  engine::Vec2 normalizedPosition();
  void normalizedPosition(engine::Vec2 value);
  float horizontalNormalizedPosition();
  void horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float verticalNormalizedPosition();
  void verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
  // From the bounds as they were last worked out.
  bool hScrollingNeeded() const;
  bool vScrollingNeeded() const;

  bool Dragging() const { return m_Dragging; }
  engine::UiBounds ViewBounds() const { return m_ViewBounds; }
  engine::UiBounds ContentBounds() const { return m_ContentBounds; }
  bool HasRebuiltLayout() const { return m_HasRebuiltLayout; }
  const engine::DrivenRectTransformTracker& Tracker() const { return m_Tracker; }

  // The scrollbars' listeners.
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
  void SetDirty();
  void SetDirtyCaching();
  void UpdateBounds();
  // The correction that keeps the content covering the view after a move by delta.
  engine::Vec2 CalculateOffset(engine::Vec2 delta) const;

  // engine::ICanvasElement
  void Rebuild(engine::CanvasUpdate phase) override;
  void LayoutComplete() override {}
  void GraphicUpdateComplete() override {}
  engine::RectTransform* ElementTransform() const override { return rectTransform(); }

  virtual void StopMovement() { m_Velocity = {}; }
  void OnScroll(const engine::PointerEventData& data) override;
  void OnInitializePotentialDrag(const engine::PointerEventData& data) override;
  void OnBeginDrag(const engine::PointerEventData& data) override;
  void OnEndDrag(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  // An axis that does not scroll keeps its coordinate.
  virtual void SetContentAnchoredPosition(engine::Vec2 position);
  void LateUpdate() override;
  virtual void SetNormalizedPosition(float value, int axis);

  // engine::ILayoutElement: no opinion, so layout groups leave its size alone.
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return -1; }
  float PreferredWidth() const override { return -1; }
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return -1; }
  float PreferredHeight() const override { return -1; }
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return -1; }
  // engine::ILayoutGroup: gives room to the scrollbars that expand the view.
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool IsActive() const override;
  void OnRectTransformDimensionsChange() override { SetDirty(); }

 private:
  engine::RectTransform* rectTransform() const;
  void EnsureLayoutHasRebuilt();
  engine::UiBounds GetBounds();
  void UpdateCachedData();
  void UpdatePrevData();
  void UpdateScrollbars(engine::Vec2 offset);
  engine::ScrollbarRoom Room() const { return {m_HSliderExpand, m_VSliderExpand, m_HSliderHeight, m_VSliderWidth}; }
  engine::Vec2 Spacing() const { return {m_HorizontalScrollbarSpacing, m_VerticalScrollbarSpacing}; }
  void RecomputeBounds();
  float NormalizedPosition(int axis);
  void AddListeners();
  void RemoveListeners();

  engine::Handle<engine::RectTransform> m_Content;
  bool m_Horizontal = true;
  bool m_Vertical = true;
  MovementType m_MovementType = MovementType::Elastic;
  float m_Elasticity = 0.1f;
  bool m_Inertia = true;
  float m_DecelerationRate = 0.135f;
  float m_ScrollSensitivity = 1;
  engine::Handle<engine::RectTransform> m_Viewport;
  engine::Handle<engine::Scrollbar> m_HorizontalScrollbar;
  engine::Handle<engine::Scrollbar> m_VerticalScrollbar;
  ScrollbarVisibility m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
  ScrollbarVisibility m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
  float m_HorizontalScrollbarSpacing = 0;
  float m_VerticalScrollbarSpacing = 0;
  ScrollRectEvent m_OnValueChanged;

  engine::Vec2 m_PointerStartLocalCursor;
  engine::Vec2 m_ContentStartPosition;
  mutable engine::Handle<engine::RectTransform> m_ViewRect;
  engine::UiBounds m_ContentBounds;
  engine::UiBounds m_ViewBounds;
  engine::Vec2 m_Velocity;
  bool m_Dragging = false;
  engine::Vec2 m_PrevPosition;
  engine::UiBounds m_PrevContentBounds;
  engine::UiBounds m_PrevViewBounds;
  bool m_HasRebuiltLayout = false;
  bool m_HSliderExpand = false;
  bool m_VSliderExpand = false;
  float m_HSliderHeight = 0;
  float m_VSliderWidth = 0;
  mutable engine::Handle<engine::RectTransform> m_Rect;
  engine::Handle<engine::RectTransform> m_HorizontalScrollbarRect;
  engine::Handle<engine::RectTransform> m_VerticalScrollbarRect;
  engine::DrivenRectTransformTracker m_Tracker;
  std::array<engine::Vec3, 4> m_Corners{};

  // Which scrollbar each listener was added to, so that it comes off the same one.
  engine::Handle<engine::Scrollbar> m_ListenedHorizontal;
  engine::Handle<engine::Scrollbar> m_ListenedVertical;
  int m_HorizontalListener = 0;
  int m_VerticalListener = 0;
};

// Makes LightweightScrollRect and its enums known to scene data.
void RegisterLightweightScrollTypes();

}  // namespace BriskoGames::NolvexProject
