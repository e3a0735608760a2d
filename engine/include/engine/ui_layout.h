#pragma once
// Automatic layout.
//
// Layout elements report minimum, preferred and flexible sizes (−1: no opinion); layout
// controllers set rectangles from them. A rebuild of a layout root runs, once per frame in the
// canvas registry's Layout phase: the horizontal inputs bottom-up (children before parents),
// the horizontal control top-down (self-fitting controllers of an object before the others),
// then the same vertically, so heights may depend on widths (wrapped text).
//
// LayoutRebuilder::MarkLayoutForRebuild(rect) finds the layout root (the topmost rectangle of
// an unbroken chain of enabled layout groups above rect, or rect itself when it controls its
// own layout) and queues one rebuild of it; ForceRebuildLayoutImmediate rebuilds a rectangle at
// once.
//
// Values of an object come from all its enabled layout elements: the highest layout priority
// with a value of 0 or more wins, and among equal priorities the largest value.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/ui_canvas.h"
#include "engine/ui_rect_transform.h"

namespace engine {

enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() = 0;
  virtual void CalculateLayoutInputVertical() = 0;
  virtual float MinWidth() const = 0;
  virtual float PreferredWidth() const = 0;
  virtual float FlexibleWidth() const = 0;
  virtual float MinHeight() const = 0;
  virtual float PreferredHeight() const = 0;
  virtual float FlexibleHeight() const = 0;
  virtual int LayoutPriority() const = 0;
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

// Controls its children; a chain of enabled groups above a rectangle shares one layout root.
class ILayoutGroup : public ILayoutController {};
// Controls its own rectangle (a content size fitter); runs before the groups of its object.
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool IgnoreLayout() const = 0;
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int Horizontal() const { return left + right; }
  int Vertical() const { return top + bottom; }
};

class LayoutUtility {
 public:
  static float GetMinSize(const RectTransform* rect, RectAxis axis);
  static float GetPreferredSize(const RectTransform* rect, RectAxis axis);  // at least the minimum
  static float GetFlexibleSize(const RectTransform* rect, RectAxis axis);
  static float GetMinWidth(const RectTransform* r) { return GetMinSize(r, RectAxis::Horizontal); }
  static float GetPreferredWidth(const RectTransform* r) { return GetPreferredSize(r, RectAxis::Horizontal); }
  static float GetFlexibleWidth(const RectTransform* r) { return GetFlexibleSize(r, RectAxis::Horizontal); }
  static float GetMinHeight(const RectTransform* r) { return GetMinSize(r, RectAxis::Vertical); }
  static float GetPreferredHeight(const RectTransform* r) { return GetPreferredSize(r, RectAxis::Vertical); }
  static float GetFlexibleHeight(const RectTransform* r) { return GetFlexibleSize(r, RectAxis::Vertical); }
  // The winning value of one property over the object's enabled layout elements.
  static float GetLayoutProperty(const RectTransform* rect, const std::function<float(const ILayoutElement&)>& property,
                                 float defaultValue);
};

class LayoutRebuilder : public ICanvasElement {
 public:
  explicit LayoutRebuilder(RectTransform* root) : root_(root) {}

  static void MarkLayoutForRebuild(RectTransform* rect);
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // The root a mark on rect would rebuild; null when nothing would be rebuilt.
  static RectTransform* LayoutRootFor(RectTransform* rect);

  void Rebuild(CanvasUpdate phase) override;
  RectTransform* ElementTransform() const override { return root_.Get(); }
  bool IsDestroyed() const override { return !root_; }
  void LayoutComplete() override;

 private:
  Handle<RectTransform> root_;
};

// Overrides of an object's layout values, and a way to leave the object out of its group.
class LayoutElement : public UiBehaviour, public ILayoutElement, public ILayoutIgnorer {
 public:
  bool IgnoreLayout() const override { return ignoreLayout_; }
  void SetIgnoreLayout(bool value);
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return minWidth_; }
  float PreferredWidth() const override { return preferredWidth_; }
  float FlexibleWidth() const override { return flexibleWidth_; }
  float MinHeight() const override { return minHeight_; }
  float PreferredHeight() const override { return preferredHeight_; }
  float FlexibleHeight() const override { return flexibleHeight_; }
  int LayoutPriority() const override { return layoutPriority_; }
  void SetMinWidth(float v);
  void SetPreferredWidth(float v);
  void SetFlexibleWidth(float v);
  void SetMinHeight(float v);
  void SetPreferredHeight(float v);
  void SetFlexibleHeight(float v);
  void SetLayoutPriority(int v);

  void OnEnable() override { SetDirty(); }
  // No longer active: its group lays out without it.
  void OnDisable() override { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform()); }
  void OnTransformParentChanged() override { SetDirty(); }

 private:
  friend void RegisterUiTypes();
  void SetDirty();
  template <class V>
  void Assign(V& field, V value);
  bool ignoreLayout_ = false;
  float minWidth_ = -1, minHeight_ = -1;
  float preferredWidth_ = -1, preferredHeight_ = -1;
  float flexibleWidth_ = -1, flexibleHeight_ = -1;
  int layoutPriority_ = 1;
};

// Base of layout groups: its children (active, with rectangles, not ignoring layout) and its
// own layout values, worked out from theirs.
class LayoutGroup : public UiBehaviour, public ILayoutElement, public ILayoutGroup {
 public:
  RectOffset Padding() const { return padding_; }
  void SetPadding(RectOffset padding);
  TextAnchor ChildAlignment() const { return childAlignment_; }
  void SetChildAlignment(TextAnchor alignment);

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override = 0;
  float MinWidth() const override { return totalMin_[0]; }
  float PreferredWidth() const override { return totalPreferred_[0]; }
  float FlexibleWidth() const override { return totalFlexible_[0]; }
  float MinHeight() const override { return totalMin_[1]; }
  float PreferredHeight() const override { return totalPreferred_[1]; }
  float FlexibleHeight() const override { return totalFlexible_[1]; }
  int LayoutPriority() const override { return 0; }

  const std::vector<RectTransform*>& RectChildren() const { return rectChildren_; }

  void OnEnable() override { SetDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;
  void OnTransformChildrenChanged() override { SetDirty(); }

 protected:
  void SetDirty();
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float GetAlignmentOnAxis(int axis) const;
  void SetChildAlongAxis(RectTransform* rect, int axis, float pos);
  void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size);
  bool IsRootLayoutGroup() const;
  float TotalMin(int axis) const { return totalMin_[axis]; }
  float TotalPreferred(int axis) const { return totalPreferred_[axis]; }
  float TotalFlexible(int axis) const { return totalFlexible_[axis]; }

  RectOffset padding_;
  TextAnchor childAlignment_ = TextAnchor::UpperLeft;
  DrivenRectTransformTracker tracker_;

 private:
  friend void RegisterUiTypes();
  std::vector<RectTransform*> rectChildren_;
  float totalMin_[2] = {0, 0};
  float totalPreferred_[2] = {0, 0};
  float totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return spacing_; }
  void SetSpacing(float spacing);
  bool ChildForceExpandWidth() const { return forceExpandWidth_; }
  void SetChildForceExpandWidth(bool value);
  bool ChildForceExpandHeight() const { return forceExpandHeight_; }
  void SetChildForceExpandHeight(bool value);
  bool ChildControlWidth() const { return controlWidth_; }
  void SetChildControlWidth(bool value);
  bool ChildControlHeight() const { return controlHeight_; }
  void SetChildControlHeight(bool value);

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

  bool ForceExpand(int axis) const { return axis == 0 ? forceExpandWidth_ : forceExpandHeight_; }
  bool ControlSize(int axis) const { return axis == 0 ? controlWidth_ : controlHeight_; }

  float spacing_ = 0;
  bool forceExpandWidth_ = true, forceExpandHeight_ = true;
  bool controlWidth_ = true, controlHeight_ = true;

 private:
  friend void RegisterUiTypes();
  void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                     float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

enum class FitMode : uint8_t { Unconstrained, MinSize, PreferredSize };

// Sizes its own rectangle to its layout values along each axis it fits.
class ContentSizeFitter : public UiBehaviour, public ILayoutSelfController {
 public:
  FitMode HorizontalFit() const { return horizontalFit_; }
  void SetHorizontalFit(FitMode mode);
  FitMode VerticalFit() const { return verticalFit_; }
  void SetVerticalFit(FitMode mode);

  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

  void OnEnable() override { SetDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override { SetDirty(); }

 private:
  friend void RegisterUiTypes();
  void SetDirty();
  void Fit(int axis);
  FitMode horizontalFit_ = FitMode::Unconstrained;
  FitMode verticalFit_ = FitMode::Unconstrained;
  DrivenRectTransformTracker tracker_;
};

}  // namespace engine
