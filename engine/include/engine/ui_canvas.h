#pragma once
// Canvases, their scaling, canvas groups and the rebuild registry.
//
// A Canvas is the root of interface drawing. A root canvas (no enabled canvas above it) is a
// screen-space overlay: it sizes its rectangle to the screen divided by its scale factor,
// centres it on the screen and scales it, so that its world space is screen pixels and its
// children are laid out in canvas units. Root canvases draw after every camera, lower sorting
// order first (ties in hierarchy order); a nested canvas draws with its parent, in hierarchy
// order, unless it overrides the sorting and so draws as a canvas of its own order.
//
// The CanvasScaler on a root canvas decides the scale factor: a constant factor that code sets
// (SetScaleFactor), a rule that code gives and that is asked again whenever the screen size
// changes (SetScaleRule), or a reference resolution matched by width, height, expand or shrink.
//
// The registry runs the rebuild of interface elements once per frame, before drawing:
//   Prelayout, Layout, PostLayout    elements queued for a layout rebuild, fewer parents first;
//   then rectangular clipping (ui_mask.h);
//   PreRender, LatePreRender         graphics whose mesh or material is out of date.
// An element queued during the layout phases joins the pass under way; a graphic queued while
// graphics are being rebuilt waits for the next update.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/ui_rect_transform.h"

namespace engine {

class Scene;
class Camera;

// A component that can refuse a pointer hit on the graphics at and below its object (a canvas
// group that lets touches through, an image's transparent pixels, a clipping mask).
class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vec2 screen, const Camera* camera) const = 0;
};

class Canvas : public UiBehaviour {
 public:
  static constexpr int kExecutionOrder = -30900;

  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // A nested canvas that overrides the sorting draws on its own, by its own order.
  bool OverrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool value) { overrideSorting_ = value; }
  // The order this canvas draws with: its own when it is a root or overrides, else its root's.
  int EffectiveSortingOrder() const;

  // Screen pixels per canvas unit. A nested canvas reports its root's.
  float ScaleFactor() const;
  void SetScaleFactor(float factor);
  // Sprite pixels per canvas unit at a sprite's own pixels per unit (100 unless set).
  float ReferencePixelsPerUnit() const;
  void SetReferencePixelsPerUnit(float ppu) { referencePixelsPerUnit_ = ppu; }

  bool IsRootCanvas() const;
  // The topmost enabled canvas at or above this one.
  Canvas* RootCanvas() const;
  // The nearest active, enabled canvas at or above an object; null when none.
  static Canvas* Of(const SceneObject* object);

  // Sizes a root canvas's rectangle to a screen of this size.
  void FitScreen(int width, int height);

  // Runs the layout and graphic rebuilds now (the registry's update).
  static void ForceUpdateCanvases();

  // Enabled canvases of a scene on active objects, in hierarchy order.
  static std::vector<Canvas*> ActiveCanvases(const Scene& scene);

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;

 private:
  friend void RegisterUiTypes();
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  float scaleFactor_ = 1;
  float referencePixelsPerUnit_ = 100;
  int fittedWidth_ = -1, fittedHeight_ = -1;
  float fittedScale_ = 0;
};

enum class CanvasScaleMode : uint8_t { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode : uint8_t { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public UiBehaviour {
 public:
  static constexpr int kExecutionOrder = -30800;
  using ScaleRule = std::function<float(int screenWidth, int screenHeight)>;

  CanvasScaleMode ScaleMode() const { return mode_; }
  void SetScaleMode(CanvasScaleMode mode);
  // ConstantPixelSize: the factor itself.
  float ScaleFactor() const { return scaleFactor_; }
  void SetScaleFactor(float factor);
  // When a rule is set it decides the factor (in either mode) now and whenever the screen size
  // changes; an empty rule goes back to the mode.
  void SetScaleRule(ScaleRule rule);
  bool HasScaleRule() const { return bool(rule_); }
  // ScaleWithScreenSize.
  Vec2 ReferenceResolution() const { return referenceResolution_; }
  void SetReferenceResolution(Vec2 resolution);
  ScreenMatchMode MatchMode() const { return matchMode_; }
  void SetMatchMode(ScreenMatchMode mode);
  // 0 matches the width, 1 the height, between them a blend of the two in log scale.
  float MatchWidthOrHeight() const { return match_; }
  void SetMatchWidthOrHeight(float match);
  float ReferencePixelsPerUnit() const { return referencePixelsPerUnit_; }
  void SetReferencePixelsPerUnit(float ppu);

  // The factor for a screen of this size.
  float FactorFor(int screenWidth, int screenHeight) const;
  // Sets the canvas's factor for the current screen; the interface update calls it every frame.
  void Apply();
  void Apply(int screenWidth, int screenHeight);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend void RegisterUiTypes();
  CanvasScaleMode mode_ = CanvasScaleMode::ConstantPixelSize;
  float scaleFactor_ = 1;
  Vec2 referenceResolution_{800, 600};
  ScreenMatchMode matchMode_ = ScreenMatchMode::MatchWidthOrHeight;
  float match_ = 0;
  float referencePixelsPerUnit_ = 100;
  ScaleRule rule_;
  int ruleWidth_ = -1, ruleHeight_ = -1;
  float ruleFactor_ = 1;
};

// Fades and blocks a whole subtree. Alphas multiply down nested groups until a group that
// ignores its parents; a group that does not block raycasts lets the pointer through every
// graphic under it; a group that is not interactable makes the widgets under it ignore input.
class CanvasGroup : public UiBehaviour, public ICanvasRaycastFilter {
 public:
  float Alpha() const { return alpha_; }
  void SetAlpha(float alpha) { alpha_ = Clamp(alpha, 0, 1); }
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool value) { interactable_ = value; }
  bool BlocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
  bool IgnoreParentGroups() const { return ignoreParentGroups_; }
  void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

  // A pointer is taken only where the group blocks raycasts.
  bool IsRaycastLocationValid(Vec2 /*screen*/, const Camera* /*camera*/) const override { return blocksRaycasts_; }

  // The combined alpha of the enabled groups at and above an object.
  static float AlphaAt(const SceneObject* object);
  // Whether the enabled groups at and above an object all block raycasts / are interactable.
  static bool BlocksRaycastsAt(const SceneObject* object);
  static bool InteractableAt(const SceneObject* object);

 private:
  friend void RegisterUiTypes();
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
};

enum class CanvasUpdate : uint8_t { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

// Something the registry rebuilds: layout rebuilders, scroll views, graphics.
class ICanvasElement {
 public:
  virtual ~ICanvasElement() = default;
  virtual void Rebuild(CanvasUpdate phase) = 0;
  virtual RectTransform* ElementTransform() const = 0;
  // After every layout phase of the update / after the graphic phases.
  virtual void LayoutComplete() {}
  virtual void GraphicUpdateComplete() {}
  virtual bool IsDestroyed() const { return false; }
};

class CanvasUpdateRegistry {
 public:
  static CanvasUpdateRegistry& Instance();

  // A component is held by handle and dropped when destroyed; a plain element is kept alive by
  // the shared pointer until its rebuild has run. Both return false when already queued.
  static bool RegisterForLayoutRebuild(ICanvasElement* element);
  static bool RegisterForLayoutRebuild(std::shared_ptr<ICanvasElement> element);
  static bool RegisterForGraphicRebuild(ICanvasElement* element);
  static void UnregisterForRebuild(ICanvasElement* element);
  static void UnregisterForGraphicRebuild(ICanvasElement* element);
  static bool IsRebuildingLayout();
  static bool IsRebuildingGraphics();
  static bool LayoutQueued(const ICanvasElement* element);
  static bool GraphicQueued(const ICanvasElement* element);

  // The whole update: layout phases, clipping, graphic phases.
  void PerformUpdate();
  // The layout phases alone, for what needs sizes now (a scroll view placing its content); the
  // graphics are built by the frame's update, once, for what is still shown then.
  void PerformLayout();
  // Forgets every queued element (tests).
  void Clear();

 private:
  struct Queued {
    ICanvasElement* element = nullptr;
    Handle<Tracked> component;  // set for components
    std::shared_ptr<ICanvasElement> owned;
    bool isComponent = false;
    ICanvasElement* Live() const;
  };
  static Queued Make(ICanvasElement* element);
  bool Contains(const std::vector<Queued>& list, const ICanvasElement* element) const;

  std::vector<Queued> layoutQueue_;
  std::vector<Queued> graphicQueue_;
  std::vector<Queued> nextGraphics_;
  bool performingLayout_ = false;
  bool performingGraphics_ = false;
};

}  // namespace engine
