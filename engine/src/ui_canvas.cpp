/*
 * Fits canvases to the screen, combines CanvasGroup settings up the hierarchy, and runs queued
 * layout and graphic rebuilds. A CanvasScaler works out a factor from the screen size and passes
 * it to its root Canvas, which resizes its rectangle and scales its object to cover the screen.
 * Elements that need work enter the queues of CanvasUpdateRegistry. PerformUpdate then runs
 * layout, clipping and graphics in that order, because the later steps depend on the rectangles
 * that layout produces.
 */
#include "engine/ui_canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/ui_graphic.h"
#include "engine/ui_mask.h"

namespace engine {
namespace {

// Holds handles, so a destroyed canvas shows up as an empty entry; OnEnable, OnDisable and
// ActiveCanvases clear such entries out.
std::vector<Handle<Canvas>>& EnabledCanvases() {
  static std::vector<Handle<Canvas>> canvases;
  return canvases;
}

// Sibling indices from the root down: comparing them orders objects as a depth-first walk does.
std::vector<int> HierarchyKey(const SceneObject* o) {
  std::vector<int> key;
  // The topmost object adds no index. The third child of the first child gets {0, 2}, which sorts
  // after its parent {0} and before {1}.
  for (; o && o->Parent(); o = o->Parent()) key.push_back(o->SiblingIndex());
  std::reverse(key.begin(), key.end());
  return key;
}

// Returns false without a current engine or when either dimension isn't positive, so callers skip
// fitting instead of working with an empty screen.
bool CurrentScreen(int& width, int& height) {
  Engine* engine = Engine::Current();
  if (!engine) return false;
  width = engine->ScreenWidth(), height = engine->ScreenHeight();
  return width > 0 && height > 0;
}

int ParentCount(const ICanvasElement* e) {
  RectTransform* r = e ? e->ElementTransform() : nullptr;
  int n = 0;
  for (const SceneObject* o = r ? r->Owner() : nullptr; o && o->Parent(); o = o->Parent()) ++n;
  return n;
}

}  // namespace

// ---- Canvas ----

Canvas* Canvas::Of(const SceneObject* object) {
  // Starts at the object itself and returns the nearest enabled canvas on an active object.
  for (const SceneObject* o = object; o; o = o->Parent()) {
    for (Canvas* c : o->GetComponents<Canvas>()) {
      if (c->Enabled() && o->ActiveInHierarchy()) return c;
    }
  }
  return nullptr;
}

bool Canvas::IsRootCanvas() const {
  SceneObject* o = Owner();
  return !(o && o->Parent() && Of(o->Parent()));
}

Canvas* Canvas::RootCanvas() const {
  const Canvas* root = this;
  // The outer loop doesn't stop at a match, so the last one stored is the outermost enabled
  // canvas. With none above, the result is this canvas.
  for (SceneObject* o = Owner() ? Owner()->Parent() : nullptr; o; o = o->Parent()) {
    for (Canvas* c : o->GetComponents<Canvas>()) {
      if (c->Enabled()) {
        root = c;
        break;
      }
    }
  }
  return const_cast<Canvas*>(root);
}

// A nested canvas uses its own order only when it overrides sorting: with 7 under a root of 3 it
// yields 7 if overriding, else 3.
int Canvas::EffectiveSortingOrder() const {
  if (overrideSorting_ || IsRootCanvas()) return sortingOrder_;
  return RootCanvas()->sortingOrder_;
}

float Canvas::ScaleFactor() const {
  const Canvas* root = RootCanvas();
  return root ? root->scaleFactor_ : scaleFactor_;
}

float Canvas::ReferencePixelsPerUnit() const {
  const Canvas* root = RootCanvas();
  return root ? root->referencePixelsPerUnit_ : referencePixelsPerUnit_;
}

void Canvas::SetScaleFactor(float factor) {
  // Written as !(factor > 0) so that NaN is caught along with zero and negatives. These and
  // infinity become 1, which keeps the division in FitScreen valid.
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
  if (factor == scaleFactor_) return;
  scaleFactor_ = factor;
  // A nested or inactive canvas just stores the factor.
  if (IsActiveAndEnabled() && IsRootCanvas()) {
    int w = 0, h = 0;
    if (CurrentScreen(w, h)) FitScreen(w, h);
    // Texts are measured in screen pixels: a new scale lays them out again.
    for (Graphic* g : Owner()->GetComponentsInChildren<Graphic>()) g->SetVerticesDirty();
  }
}

// Gives the rectangle the screen size in canvas units and scales the object back up to pixels. At
// 1920x1080 with factor 2 the rectangle is 960x540, scaled by 2 and centred at (960, 540). Does
// nothing for a nested canvas.
void Canvas::FitScreen(int width, int height) {
  SceneObject* o = Owner();
  if (!o || !IsRootCanvas()) return;
  // Skips the work while size and factor are unchanged. Code that needs a new fit sets
  // fittedWidth_ to -1, which matches no real screen width.
  if (width == fittedWidth_ && height == fittedHeight_ && scaleFactor_ == fittedScale_) return;
  fittedWidth_ = width, fittedHeight_ = height, fittedScale_ = scaleFactor_;
  RectTransform* rt = GetRectTransform();
  float s = scaleFactor_;
  rt->Set({0, 0}, {0, 0}, {0.5f, 0.5f}, rt->AnchoredPosition(), {width / s, height / s});
  Vec3 parentScale = o->Parent() ? o->Parent()->LossyScale() : Vec3{1, 1, 1};
  // Dividing by the parent's scale makes the final scale equal s: with s = 2 under a parent scaled
  // by 4, the local scale is 0.5. A parent scale of 0 counts as 1 to avoid dividing by zero.
  o->SetLocalScale(
      {s / (parentScale.x != 0 ? parentScale.x : 1), s / (parentScale.y != 0 ? parentScale.y : 1), o->LocalScale().z});
  o->SetLocalEulerAngles({0, 0, 0});
  o->SetPosition({width * 0.5f, height * 0.5f, o->Position().z});
  rt->ForceUpdate();
}

void Canvas::OnEnable() {
  auto& list = EnabledCanvases();
  // Removing this canvas before adding it keeps the list free of duplicates.
  std::erase_if(list, [this](const Handle<Canvas>& h) { return !h || h.Get() == this; });
  list.emplace_back(this);
  fittedWidth_ = -1;
  int w = 0, h = 0;
  if (IsRootCanvas() && CurrentScreen(w, h)) {
    if (CanvasScaler* scaler = GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled())
      scaler->Apply(w, h);
    FitScreen(w, h);
  }
}

void Canvas::OnDisable() {
  std::erase_if(EnabledCanvases(), [this](const Handle<Canvas>& h) { return !h || h.Get() == this; });
}

void Canvas::OnTransformParentChanged() {
  // The new parent may have another scale or lie under another canvas, so the stored fit no longer
  // holds.
  fittedWidth_ = -1;
}

// Returns the scene's active canvases in hierarchy order, which UiSystem::Draw relies on for
// canvases of equal sorting order.
std::vector<Canvas*> Canvas::ActiveCanvases(const Scene& scene) {
  std::vector<std::pair<std::vector<int>, Canvas*>> found;
  auto& list = EnabledCanvases();
  std::erase_if(list, [](const Handle<Canvas>& h) { return !h; });
  for (const auto& h : list) {
    Canvas* c = h.Get();
    if (&c->GetScene() != &scene || !c->IsActiveAndEnabled()) continue;
    found.emplace_back(HierarchyKey(c->Owner()), c);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Canvas*> out;
  out.reserve(found.size());
  for (auto& [key, c] : found) out.push_back(c);
  return out;
}

void Canvas::ForceUpdateCanvases() {
  CanvasUpdateRegistry::Instance().PerformUpdate();
}

// ---- CanvasScaler ----

void CanvasScaler::SetScaleMode(CanvasScaleMode mode) {
  mode_ = mode;
  Apply();
}

void CanvasScaler::SetScaleFactor(float factor) {
  // The lower bound keeps the factor above zero.
  scaleFactor_ = std::max(factor, 0.01f);
  Apply();
}

void CanvasScaler::SetScaleRule(ScaleRule rule) {
  rule_ = std::move(rule);
  // Forgets the size the old rule was asked about, so the next Apply calls the new one. An empty
  // rule brings FactorFor back into use.
  ruleWidth_ = ruleHeight_ = -1;
  Apply();
}

void CanvasScaler::SetReferenceResolution(Vec2 resolution) {
  referenceResolution_ = resolution;
  Apply();
}

void CanvasScaler::SetMatchMode(ScreenMatchMode mode) {
  matchMode_ = mode;
  Apply();
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
  match_ = Clamp(match, 0, 1);
  Apply();
}

void CanvasScaler::SetReferencePixelsPerUnit(float ppu) {
  referencePixelsPerUnit_ = ppu;
  Apply();
}

// In constant mode the factor is the stored one; otherwise it compares the screen with the
// reference resolution. For 800x600 shown at 1600x600, kw is 2 and kh is 1: Expand gives 1, Shrink
// gives 2. A size that isn't positive gives 1.
float CanvasScaler::FactorFor(int width, int height) const {
  if (mode_ == CanvasScaleMode::ConstantPixelSize) return scaleFactor_;
  if (referenceResolution_.x <= 0 || referenceResolution_.y <= 0 || width <= 0 || height <= 0) return 1;
  float kw = width / referenceResolution_.x, kh = height / referenceResolution_.y;
  switch (matchMode_) {
    case ScreenMatchMode::Expand: return std::min(kw, kh);
    case ScreenMatchMode::Shrink: return std::max(kw, kh);
    case ScreenMatchMode::MatchWidthOrHeight:
    // Blending logarithms makes doubling and halving cancel out: kw = 2 and kh = 0.5 with match
    // 0.5 give 1, where a plain average would give 1.25.
    default: return std::exp2(Lerp(std::log2(kw), std::log2(kh), match_));
  }
}

void CanvasScaler::Apply() {
  int w = 0, h = 0;
  if (CurrentScreen(w, h)) Apply(w, h);
}

void CanvasScaler::Apply(int width, int height) {
  if (!IsActiveAndEnabled()) return;
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->IsRootCanvas()) return;
  float factor;
  if (rule_) {
    // The rule is called once per screen size and its result reused, since Apply runs on every
    // UiSystem update.
    if (width != ruleWidth_ || height != ruleHeight_) {
      ruleWidth_ = width, ruleHeight_ = height;
      // Starts from the previous factor, which stands if the rule doesn't deliver a new one.
      float value = ruleFactor_;
      Scene::Guarded("a canvas scale rule", [&] { value = rule_(width, height); });
      ruleFactor_ = value;
    }
    factor = ruleFactor_;
  } else {
    factor = FactorFor(width, height);
  }
  canvas->SetReferencePixelsPerUnit(referencePixelsPerUnit_);
  canvas->SetScaleFactor(factor);
  // SetScaleFactor returns early when the factor is unchanged, so a change of screen size alone is
  // fitted here.
  canvas->FitScreen(width, height);
}

void CanvasScaler::OnEnable() {
  ruleWidth_ = ruleHeight_ = -1;
  Apply();
}

void CanvasScaler::OnDisable() {
  if (Canvas* canvas = GetComponent<Canvas>()) {
    canvas->SetScaleFactor(1);
    canvas->SetReferencePixelsPerUnit(100);
  }
}

// ---- CanvasGroup ----

namespace {

// Visits enabled groups from the object upwards. A group that ignores its parents ends the walk
// after the other groups on the same object have been visited; a disabled group is skipped, along
// with its ignore setting.
template <class Fn>
void WalkGroups(const SceneObject* object, Fn fn) {
  for (const SceneObject* o = object; o; o = o->Parent()) {
    bool stop = false;
    for (CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
      if (!g->Enabled()) continue;
      fn(*g);
      if (g->IgnoreParentGroups()) stop = true;
    }
    if (stop) return;
  }
}

}  // namespace

// Multiplies the alphas: 0.5 on the object and 0.5 on its parent give 0.25, or 0.5 if the inner
// group ignores its parents. Without groups the result is 1.
float CanvasGroup::AlphaAt(const SceneObject* object) {
  float a = 1;
  WalkGroups(object, [&](const CanvasGroup& g) { a *= g.Alpha(); });
  return a;
}

bool CanvasGroup::BlocksRaycastsAt(const SceneObject* object) {
  bool blocks = true;
  WalkGroups(object, [&](const CanvasGroup& g) { blocks = blocks && g.BlocksRaycasts(); });
  return blocks;
}

bool CanvasGroup::InteractableAt(const SceneObject* object) {
  bool on = true;
  WalkGroups(object, [&](const CanvasGroup& g) { on = on && g.Interactable(); });
  return on;
}

// ---- CanvasUpdateRegistry ----

CanvasUpdateRegistry& CanvasUpdateRegistry::Instance() {
  static CanvasUpdateRegistry registry;
  return registry;
}

// Returns null for an entry that must be skipped: a hole, a component that is gone, or a destroyed
// element. The handle is tested before element is dereferenced, since the raw pointer may dangle
// once the component is gone.
ICanvasElement* CanvasUpdateRegistry::Queued::Live() const {
  if (!element) return nullptr;
  if (isComponent && !component.Get()) return nullptr;
  if (element->IsDestroyed()) return nullptr;
  return element;
}

// An element that isn't Tracked is held by raw pointer alone, so it must stay alive or unregister
// while it is queued.
CanvasUpdateRegistry::Queued CanvasUpdateRegistry::Make(ICanvasElement* element) {
  Queued q;
  q.element = element;
  if (auto* t = dynamic_cast<Tracked*>(element)) {
    q.component = t;
    q.isComponent = true;
  }
  return q;
}

bool CanvasUpdateRegistry::Contains(const std::vector<Queued>& list, const ICanvasElement* element) const {
  return std::any_of(list.begin(), list.end(), [element](const Queued& q) { return q.element == element; });
}

// Returns false for null or an element already queued. An element added during a layout pass joins
// the list being walked, so it takes part from the current phase on.
bool CanvasUpdateRegistry::RegisterForLayoutRebuild(ICanvasElement* element) {
  auto& r = Instance();
  if (!element || r.Contains(r.layoutQueue_, element)) return false;
  r.layoutQueue_.push_back(Make(element));
  return true;
}

bool CanvasUpdateRegistry::RegisterForLayoutRebuild(std::shared_ptr<ICanvasElement> element) {
  auto& r = Instance();
  if (!element || r.Contains(r.layoutQueue_, element.get())) return false;
  Queued q;
  q.element = element.get();
  // The queue shares ownership, so the caller may let go of the element before the rebuild runs.
  q.owned = std::move(element);
  r.layoutQueue_.push_back(std::move(q));
  return true;
}

bool CanvasUpdateRegistry::RegisterForGraphicRebuild(ICanvasElement* element) {
  auto& r = Instance();
  if (!element) return false;
  // Requests made during the graphics pass wait for the next update. Otherwise an element that
  // queues itself while rebuilding could keep the pass going without end.
  auto& list = r.performingGraphics_ ? r.nextGraphics_ : r.graphicQueue_;
  if (r.Contains(list, element)) return false;
  list.push_back(Make(element));
  return true;
}

void CanvasUpdateRegistry::UnregisterForRebuild(ICanvasElement* element) {
  auto& r = Instance();
  auto drop = [element](std::vector<Queued>& list, bool performing) {
    for (auto it = list.begin(); it != list.end();) {
      if (it->element != element) {
        ++it;
      } else if (performing) {
        // The pass under way walks the list by index: leave a hole.
        it->element = nullptr;
        it->owned.reset();
        ++it;
      } else {
        it = list.erase(it);
      }
    }
  };
  drop(r.layoutQueue_, r.performingLayout_);
  drop(r.graphicQueue_, r.performingGraphics_);
  // No pass walks this list, so its entries can be erased at once.
  drop(r.nextGraphics_, false);
}

// Leaves the layout queue alone, so a pending layout rebuild still runs.
void CanvasUpdateRegistry::UnregisterForGraphicRebuild(ICanvasElement* element) {
  auto& r = Instance();
  for (auto* list : {&r.graphicQueue_, &r.nextGraphics_}) {
    for (auto it = list->begin(); it != list->end();) {
      if (it->element != element) {
        ++it;
      } else if (list == &r.graphicQueue_ && r.performingGraphics_) {
        it->element = nullptr;
        ++it;
      } else {
        it = list->erase(it);
      }
    }
  }
}

bool CanvasUpdateRegistry::IsRebuildingLayout() {
  return Instance().performingLayout_;
}

bool CanvasUpdateRegistry::IsRebuildingGraphics() {
  return Instance().performingGraphics_;
}

// Also asks for Live, so a destroyed element still in the list doesn't count as queued.
bool CanvasUpdateRegistry::LayoutQueued(const ICanvasElement* element) {
  auto& r = Instance();
  return std::any_of(r.layoutQueue_.begin(), r.layoutQueue_.end(),
                     [element](const Queued& q) { return q.element == element && q.Live(); });
}

bool CanvasUpdateRegistry::GraphicQueued(const ICanvasElement* element) {
  auto& r = Instance();
  auto has = [element](const std::vector<Queued>& list) {
    return std::any_of(list.begin(), list.end(),
                       [element](const Queued& q) { return q.element == element && q.Live(); });
  };
  return has(r.graphicQueue_) || has(r.nextGraphics_);
}

void CanvasUpdateRegistry::PerformUpdate() {
  if (performingLayout_ || performingGraphics_) return;  // a rebuild that asks for an update
  PerformLayout();
  ClipperRegistry::Cull();

  performingGraphics_ = true;
  std::erase_if(graphicQueue_, [](const Queued& q) { return !q.Live(); });
  // The phase loop is the outer one, so the whole queue finishes one phase before the next begins.
  // Live is asked again at each step because a rebuild may destroy or unregister other elements.
  for (int phase = static_cast<int>(CanvasUpdate::PreRender); phase <= static_cast<int>(CanvasUpdate::LatePreRender);
       ++phase) {
    for (std::size_t i = 0; i < graphicQueue_.size(); ++i) {
      ICanvasElement* e = graphicQueue_[i].Live();
      if (!e) continue;
      Scene::Guarded("a graphic rebuild", [e, phase] { e->Rebuild(static_cast<CanvasUpdate>(phase)); });
    }
  }
  for (std::size_t i = 0; i < graphicQueue_.size(); ++i) {
    if (ICanvasElement* e = graphicQueue_[i].Live())
      Scene::Guarded("a graphic rebuild", [e] { e->GraphicUpdateComplete(); });
  }
  // Requests collected during the pass become the queue for the next update.
  graphicQueue_ = std::move(nextGraphics_);
  nextGraphics_.clear();
  performingGraphics_ = false;
}

void CanvasUpdateRegistry::PerformLayout() {
  if (performingLayout_ || performingGraphics_) return;
  performingLayout_ = true;
  std::erase_if(layoutQueue_, [](const Queued& q) { return !q.Live(); });
  // Outer rectangles first: their sizes decide those of the rectangles inside them.
  std::vector<std::pair<int, Queued>> sorted;
  sorted.reserve(layoutQueue_.size());
  // std::move is just a cast here: ParentCount reads q before emplace_back moves it into the pair.
  for (Queued& q : layoutQueue_) sorted.emplace_back(ParentCount(q.Live()), std::move(q));
  // Depths 3, 1, 2 become 1, 2, 3; elements of equal depth keep the order they were queued in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  layoutQueue_.clear();
  for (auto& [n, q] : sorted) layoutQueue_.push_back(std::move(q));

  for (int phase = 0; phase <= static_cast<int>(CanvasUpdate::PostLayout); ++phase) {
    for (std::size_t i = 0; i < layoutQueue_.size(); ++i) {
      ICanvasElement* e = layoutQueue_[i].Live();
      if (!e) continue;
      Scene::Guarded("a layout rebuild", [e, phase] { e->Rebuild(static_cast<CanvasUpdate>(phase)); });
    }
  }
  for (std::size_t i = 0; i < layoutQueue_.size(); ++i) {
    if (ICanvasElement* e = layoutQueue_[i].Live()) Scene::Guarded("a layout rebuild", [e] { e->LayoutComplete(); });
  }
  // Also releases the elements the queue owned, after they have received LayoutComplete.
  layoutQueue_.clear();
  performingLayout_ = false;
}

void CanvasUpdateRegistry::Clear() {
  layoutQueue_.clear();
  graphicQueue_.clear();
  nextGraphics_.clear();
  performingLayout_ = performingGraphics_ = false;
}

}  // namespace engine
