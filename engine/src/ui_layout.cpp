/*
 * Lays out UI rectangles: decides how much width and height each one wants, then gives it a size
 * and place. A change to a component marks its rectangle, LayoutRebuilder climbs to the topmost
 * group affected and queues one rebuild for it with CanvasUpdateRegistry. The rebuild runs four
 * walks in a fixed order: calculate widths, set widths, calculate heights, set heights.
 * Calculation goes from children to parents and control from parents to children. Groups gather
 * their children in the first walk and reuse that list in the other three, so the order must hold.
 * LayoutUtility is the bridge through which groups and fitters read what the elements report.
 */
#include "engine/ui_layout.h"

#include <algorithm>
#include <limits>

#include "engine/object.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Finds components by interface, then casts across to Component, because the enabled state is
// asked of the component and not of the interface. The object must not be null.
template <class I>
std::vector<I*> EnabledOn(const SceneObject* o) {
  std::vector<I*> out;
  for (I* i : o->GetComponents<I>()) {
    auto* c = dynamic_cast<Component*>(i);
    if (c && c->IsActiveAndEnabled()) out.push_back(i);
  }
  return out;
}

bool HasEnabledGroup(const SceneObject* o) {
  return !EnabledOn<ILayoutGroup>(o).empty();
}

float Axis(Vec2 v, int axis) {
  return axis == 0 ? v.x : v.y;
}
void SetAxis(Vec2& v, int axis, float value) {
  (axis == 0 ? v.x : v.y) = value;
}

// Groups read their children's figures through LayoutUtility, so those must be up to date before
// the group's own calculation runs. Elements on one object run in the order GetComponents gives
// them.
void PerformCalculation(RectTransform* rect, bool horizontal) {
  if (!rect) return;
  SceneObject* o = rect->Owner();
  std::vector<ILayoutElement*> elements = EnabledOn<ILayoutElement>(o);
  // Only rectangles that take part in layout pass the walk down; children first, so that a
  // group sums up sizes already worked out.
  if (elements.empty() && o->GetComponent<ILayoutGroup>() == nullptr) return;
  // The group test above does not ask whether the group is enabled, so an object whose only group
  // is switched off still passes the walk to its children.
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    SceneObject* child = o->Child(i);
    // A child without a RectTransform passes null here and ends that branch at the null test.
    if (child->ActiveSelf()) PerformCalculation(child->GetComponent<RectTransform>(), horizontal);
  }
  for (ILayoutElement* e : elements) {
    if (horizontal) {
      e->CalculateLayoutInputHorizontal();
    } else {
      e->CalculateLayoutInputVertical();
    }
  }
}

// Runs parents before children, since a nested group divides the space its parent has just given
// it. The walk stops at an object without an enabled controller, so controllers deeper down that
// branch are not reached.
void PerformControl(RectTransform* rect, bool horizontal) {
  if (!rect) return;
  SceneObject* o = rect->Owner();
  std::vector<ILayoutController*> controllers = EnabledOn<ILayoutController>(o);
  if (controllers.empty()) return;
  auto run = [horizontal](ILayoutController* c) {
    if (horizontal) {
      c->SetLayoutHorizontal();
    } else {
      c->SetLayoutVertical();
    }
  };
  // A rectangle fits itself before its groups place the children inside it.
  for (ILayoutController* c : controllers) {
    if (dynamic_cast<ILayoutSelfController*>(c)) run(c);
  }
  for (ILayoutController* c : controllers) {
    if (!dynamic_cast<ILayoutSelfController*>(c)) run(c);
  }
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    SceneObject* child = o->Child(i);
    if (child->ActiveSelf()) PerformControl(child->GetComponent<RectTransform>(), horizontal);
  }
}

std::vector<std::shared_ptr<LayoutRebuilder>>& Pending() {
  static std::vector<std::shared_ptr<LayoutRebuilder>> pending;
  return pending;
}

}  // namespace

// ---- LayoutUtility ----

float LayoutUtility::GetLayoutProperty(const RectTransform* rect,
                                       const std::function<float(const ILayoutElement&)>& property,
                                       float defaultValue) {
  // A missing rectangle or owner gives 0, whatever defaultValue is.
  if (!rect || !rect->Owner()) return 0;
  float value = defaultValue;
  int priority = std::numeric_limits<int>::min();
  for (ILayoutElement* e : EnabledOn<ILayoutElement>(rect->Owner())) {
    int p = e->LayoutPriority();
    if (p < priority) continue;
    float v = property(*e);
    // A negative value means the element has no say. It is skipped before priority is raised, so a
    // lower priority can still supply the value. With priority 2 reporting -1 and two elements of
    // priority 1 reporting 40 and 60, the result is 60.
    if (v < 0) continue;
    if (p > priority) {
      value = v;
      priority = p;
    } else if (v > value) {
      value = v;
    }
  }
  return value;
}

float LayoutUtility::GetMinSize(const RectTransform* rect, RectAxis axis) {
  return axis == RectAxis::Horizontal ? GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.MinWidth(); }, 0)
                                      : GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.MinHeight(); }, 0);
}

// The preferred size is never below the minimum: a minimum of 50 with a preferred 30 gives 50.
// CalcAlongAxis and SetChildrenAlongAxis build on this.
float LayoutUtility::GetPreferredSize(const RectTransform* rect, RectAxis axis) {
  if (axis == RectAxis::Horizontal) {
    return std::max(GetLayoutProperty(
                        rect, [](const ILayoutElement& e) { return e.MinWidth(); }, 0),
                    GetLayoutProperty(
                        rect, [](const ILayoutElement& e) { return e.PreferredWidth(); }, 0));
  }
  return std::max(GetLayoutProperty(
                      rect, [](const ILayoutElement& e) { return e.MinHeight(); }, 0),
                  GetLayoutProperty(
                      rect, [](const ILayoutElement& e) { return e.PreferredHeight(); }, 0));
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, RectAxis axis) {
  return axis == RectAxis::Horizontal ? GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.FlexibleWidth(); }, 0)
                                      : GetLayoutProperty(
                                            rect, [](const ILayoutElement& e) { return e.FlexibleHeight(); }, 0);
}

// ---- LayoutRebuilder ----

RectTransform* LayoutRebuilder::LayoutRootFor(RectTransform* rect) {
  if (!rect || !rect->Owner()) return nullptr;
  RectTransform* root = rect;
  // The climb needs an unbroken chain. The first ancestor without a RectTransform or an enabled
  // group ends it, even if there are more groups higher up.
  for (SceneObject* p = rect->Owner()->Parent(); p; p = p->Parent()) {
    RectTransform* pr = p->GetComponent<RectTransform>();
    if (!pr || !HasEnabledGroup(p)) break;
    root = pr;
  }
  // With no group above and no enabled controller on the rectangle itself, nothing would act on a
  // rebuild, so none is asked for.
  if (root == rect && EnabledOn<ILayoutController>(rect->Owner()).empty()) return nullptr;
  return root;
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
  RectTransform* root = LayoutRootFor(rect);
  if (!root) return;
  auto& pending = Pending();
  // Entries whose root is gone or which the registry no longer holds must go first. A stale entry
  // for the same root would match in the loop below and swallow the new request.
  std::erase_if(pending, [](const std::shared_ptr<LayoutRebuilder>& r) {
    return !r->root_ || !CanvasUpdateRegistry::LayoutQueued(r.get());
  });
  for (const auto& r : pending) {
    if (r->root_.Get() == root) return;
  }
  auto rebuilder = std::make_shared<LayoutRebuilder>(root);
  // The rebuilder is remembered only if the registry accepts it, so a refused one cannot block
  // later requests.
  if (CanvasUpdateRegistry::RegisterForLayoutRebuild(std::shared_ptr<ICanvasElement>(rebuilder))) {
    pending.push_back(std::move(rebuilder));
  }
}

// Runs at once on a temporary rebuilder and starts at the given rectangle, without climbing to the
// layout root. The pending list is not touched, so a rebuild already queued still stands.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  LayoutRebuilder(rect).Rebuild(CanvasUpdate::Layout);
}

void LayoutRebuilder::Rebuild(CanvasUpdate phase) {
  if (phase != CanvasUpdate::Layout) return;
  RectTransform* root = root_.Get();
  // The root may have been destroyed or switched off between queueing and this call.
  if (!root || !root->Owner()->ActiveInHierarchy()) return;
  // Widths are final before any height is calculated, so an element may derive its height from its
  // width.
  PerformCalculation(root, true);
  PerformControl(root, true);
  PerformCalculation(root, false);
  PerformControl(root, false);
}

// Removes this rebuilder's entry so that the next change under the same root can queue a new one.
void LayoutRebuilder::LayoutComplete() {
  std::erase_if(Pending(), [this](const std::shared_ptr<LayoutRebuilder>& r) { return r.get() == this; });
}

// ---- LayoutElement ----

void LayoutElement::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Shared by the setters below: storing an equal value costs no rebuild.
template <class V>
void LayoutElement::Assign(V& field, V value) {
  if (value == field) return;
  field = value;
  SetDirty();
}

void LayoutElement::SetIgnoreLayout(bool v) {
  Assign(ignoreLayout_, v);
}

void LayoutElement::SetMinWidth(float v) {
  Assign(minWidth_, v);
}
void LayoutElement::SetPreferredWidth(float v) {
  Assign(preferredWidth_, v);
}
void LayoutElement::SetFlexibleWidth(float v) {
  Assign(flexibleWidth_, v);
}
void LayoutElement::SetMinHeight(float v) {
  Assign(minHeight_, v);
}
void LayoutElement::SetPreferredHeight(float v) {
  Assign(preferredHeight_, v);
}
void LayoutElement::SetFlexibleHeight(float v) {
  Assign(flexibleHeight_, v);
}
void LayoutElement::SetLayoutPriority(int v) {
  Assign(layoutPriority_, v);
}

// ---- LayoutGroup ----

void LayoutGroup::SetPadding(RectOffset padding) {
  padding_ = padding;
  SetDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor alignment) {
  if (alignment == childAlignment_) return;
  childAlignment_ = alignment;
  SetDirty();
}

void LayoutGroup::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Releases the driven properties and marks the layout directly, because the IsActive test in
// SetDirty could drop the request while the component is going off.
void LayoutGroup::OnDisable() {
  tracker_.Clear();
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Uses the same test as one step of the climb in LayoutRootFor, so both agree on where a chain
// ends.
bool LayoutGroup::IsRootLayoutGroup() const {
  SceneObject* p = Owner()->Parent();
  return !p || !p->GetComponent<RectTransform>() || !HasEnabledGroup(p);
}

void LayoutGroup::OnRectTransformDimensionsChange() {
  // Only the root of a chain of groups starts a rebuild; the ones inside it are resized by it.
  if (IsRootLayoutGroup()) SetDirty();
}

// Rebuilds the child list that all later passes of this rebuild work from. Overrides must call
// this before they use RectChildren.
void LayoutGroup::CalculateLayoutInputHorizontal() {
  rectChildren_.clear();
  SceneObject* o = Owner();
  for (std::size_t i = 0; i < o->ChildCount(); ++i) {
    SceneObject* child = o->Child(i);
    if (!child->ActiveInHierarchy() || child->DestroyQueued()) continue;
    RectTransform* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    bool ignore = false;
    // One enabled ignorer that says yes is enough to leave the child out.
    for (ILayoutIgnorer* ig : EnabledOn<ILayoutIgnorer>(child)) ignore = ignore || ig->IgnoreLayout();
    if (!ignore) rectChildren_.push_back(rt);
  }
  // Cleared once per rebuild; SetChildAlongAxis registers the driven properties again, axis by
  // axis.
  tracker_.Clear();
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

// Reads the alignment as a cell in a grid of three columns, numbered row by row, and returns 0,
// 0.5 or 1. Value 5 is column 2 and row 1, giving 1 horizontally and 0.5 vertically.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  int a = static_cast<int>(childAlignment_);
  return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// Distance from the left or top edge to where the content begins. With size 200, padding 10 on
// both sides and 100 required, the surplus is 80, and alignment 0.5 gives 10 + 40 = 50. A negative
// surplus pulls the start back, so overflowing content spreads according to the alignment.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required = requiredSpaceWithoutPadding + (axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  float available = Axis(GetRectTransform()->Size(), axis);
  float surplus = available - required;
  return (axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

// Places the child but keeps its size. pos runs from the parent's left or top edge to the near
// edge of the child, while the anchored position refers to the pivot.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos) {
  if (!rect) return;
  tracker_.Add(this, rect, kDrivenAnchors | (axis == 0 ? kDrivenAnchoredPositionX : kDrivenAnchoredPositionY));
  Vec2 anchor{0, 1};
  Vec2 position = rect->AnchoredPosition();
  Vec2 pivot = rect->Pivot();
  Vec2 delta = rect->SizeDelta();
  // Y grows upwards from the top-left anchor, hence the negation. With pos 10, size 40 and pivot
  // 0.5, x becomes 30 and y becomes -30.
  SetAxis(position, axis,
          axis == 0 ? pos + Axis(delta, axis) * Axis(pivot, axis) : -pos - Axis(delta, axis) * (1 - Axis(pivot, axis)));
  rect->Set(anchor, anchor, pivot, position, delta);
}

// Also sets the size on this axis and registers it as driven; the other axis keeps its size and
// position.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) {
  if (!rect) return;
  tracker_.Add(this, rect,
               kDrivenAnchors | (axis == 0 ? kDrivenAnchoredPositionX | kDrivenSizeDeltaX
                                           : kDrivenAnchoredPositionY | kDrivenSizeDeltaY));
  Vec2 anchor{0, 1};
  Vec2 position = rect->AnchoredPosition();
  Vec2 pivot = rect->Pivot();
  Vec2 delta = rect->SizeDelta();
  SetAxis(delta, axis, size);
  SetAxis(position, axis, axis == 0 ? pos + size * Axis(pivot, axis) : -pos - size * (1 - Axis(pivot, axis)));
  rect->Set(anchor, anchor, pivot, position, delta);
}

// ---- HorizontalOrVerticalLayoutGroup ----

void HorizontalOrVerticalLayoutGroup::SetSpacing(float spacing) {
  spacing_ = spacing;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandWidth(bool v) {
  forceExpandWidth_ = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildForceExpandHeight(bool v) {
  forceExpandHeight_ = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlWidth(bool v) {
  controlWidth_ = v;
  SetDirty();
}
void HorizontalOrVerticalLayoutGroup::SetChildControlHeight(bool v) {
  controlHeight_ = v;
  SetDirty();
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
  RectAxis a = axis == 0 ? RectAxis::Horizontal : RectAxis::Vertical;
  // A child whose size is not controlled counts with its current size as both minimum and
  // preferred, whatever its layout elements report.
  if (!controlSize) {
    min = Axis(child->SizeDelta(), axis);
    preferred = min;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, a);
    preferred = LayoutUtility::GetPreferredSize(child, a);
    flexible = LayoutUtility::GetFlexibleSize(child, a);
  }
  // Raises the share to at least 1, so a child with 0 joins in and one with 3 keeps its 3.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Sums the children along the group's own direction and takes the largest across it. With padding
// 20, spacing 5 and minimums 50 and 30, the total minimum is 105 along and 70 across.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float padding = static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
  // True when the axis runs across the group's direction, such as heights in a horizontal group.
  bool alongOtherAxis = isVertical != (axis == 1);
  const auto& children = RectChildren();
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, ControlSize(axis), ForceExpand(axis), min, preferred, flexible);
    if (alongOtherAxis) {
      totalMin = std::max(min + padding, totalMin);
      totalPreferred = std::max(preferred + padding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing_;
      totalPreferred += preferred + spacing_;
      totalFlexible += flexible;
    }
  }
  // The loop added one spacing per child, but there is one gap fewer than children. Without
  // children nothing was added, and subtracting would eat into the padding.
  if (!alongOtherAxis && !children.empty()) {
    totalMin -= spacing_;
    totalPreferred -= spacing_;
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Relies on the totals CalcAlongAxis stored for the same axis and on the current child list.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  float size = Axis(GetRectTransform()->Size(), axis);
  bool controlSize = ControlSize(axis);
  bool forceExpand = ForceExpand(axis);
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  const auto& children = RectChildren();
  float padding = static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  if (alongOtherAxis) {
    float inner = size - padding;
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
      // A flexible child may fill the inner space, others stop at their preferred size. With size
      // 100, padding 20, minimum 10 and preferred 50, the result is 80 if flexible and 50 if not.
      float required = Clamp(inner, min, flexible > 0 ? size : preferred);
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(child, axis, start, required);
      } else {
        // The cell can be larger than a child that keeps its size, so the child is aligned within
        // it: a child of 40 in a cell of 80 at alignment 0.5 moves by 20.
        float offsetInCell = (required - Axis(child->SizeDelta(), axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offsetInCell);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? padding_.left : padding_.top);
  float flexibleMultiplier = 0;
  float totalMin = TotalMin(axis), totalPreferred = TotalPreferred(axis), totalFlexible = TotalFlexible(axis);
  float surplus = size - totalPreferred;
  if (surplus > 0) {
    if (totalFlexible == 0) {
      // The stored total includes padding and GetStartOffset adds it again, so it is taken off
      // here.
      pos = GetStartOffset(axis, totalPreferred - padding);
    } else if (totalFlexible > 0) {
      // Space left per unit of flexibility. A surplus of 60 with shares 1 and 2 gives 20 per unit,
      // so the children grow by 20 and 40.
      flexibleMultiplier = surplus / totalFlexible;
    }
  }
  float minMaxLerp = 0;
  // How far all children move from minimum towards preferred: size 150 between totals 100 and 200
  // gives 0.5. Below the total minimum it stays 0, and the children run past the end. The test
  // avoids dividing by zero.
  if (totalMin != totalPreferred) minMaxLerp = Clamp((size - totalMin) / (totalPreferred - totalMin), 0, 1);
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    float childSize = Lerp(min, preferred, minMaxLerp) + flexible * flexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(child, axis, pos, childSize);
    } else {
      float offsetInCell = (childSize - Axis(child->SizeDelta(), axis)) * alignment;
      SetChildAlongAxis(child, axis, pos + offsetInCell);
    }
    // Advances by the cell and not by the child's own size, so children that keep their size still
    // get their share of the surplus.
    pos += childSize + spacing_;
  }
}

// The base call comes first because it fills the child list that CalcAlongAxis reads.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}
// Uses the child list gathered in the horizontal pass, which must have run before.
void HorizontalLayoutGroup::CalculateLayoutInputVertical() {
  CalcAlongAxis(1, false);
}
void HorizontalLayoutGroup::SetLayoutHorizontal() {
  SetChildrenAlongAxis(0, false);
}
void HorizontalLayoutGroup::SetLayoutVertical() {
  SetChildrenAlongAxis(1, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() {
  CalcAlongAxis(1, true);
}
void VerticalLayoutGroup::SetLayoutHorizontal() {
  SetChildrenAlongAxis(0, true);
}
void VerticalLayoutGroup::SetLayoutVertical() {
  SetChildrenAlongAxis(1, true);
}

// ---- ContentSizeFitter ----

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
  if (mode == horizontalFit_) return;
  horizontalFit_ = mode;
  SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
  if (mode == verticalFit_) return;
  verticalFit_ = mode;
  SetDirty();
}

void ContentSizeFitter::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

void ContentSizeFitter::OnDisable() {
  tracker_.Clear();
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

void ContentSizeFitter::SetLayoutHorizontal() {
  // Cleared only here, because the vertical pass comes later and would otherwise drop the width
  // registered by this one.
  tracker_.Clear();
  Fit(0);
}

void ContentSizeFitter::SetLayoutVertical() {
  Fit(1);
}

// Sizes the rectangle from what the enabled layout elements on its own object report, so their
// calculation for this axis must be done first. An unconstrained axis is neither resized nor
// registered as driven.
void ContentSizeFitter::Fit(int axis) {
  FitMode mode = axis == 0 ? horizontalFit_ : verticalFit_;
  if (mode == FitMode::Unconstrained) return;
  RectTransform* rt = GetRectTransform();
  RectAxis a = axis == 0 ? RectAxis::Horizontal : RectAxis::Vertical;
  tracker_.Add(this, rt, axis == 0 ? kDrivenSizeDeltaX : kDrivenSizeDeltaY);
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, a) : LayoutUtility::GetPreferredSize(rt, a);
  rt->SetSizeWithCurrentAnchors(a, size);
}

}  // namespace engine
