#pragma once
// Clipping and masking of interface graphics.
//
// RectMask clips the maskable graphics below it to its rectangle (intersected with the
// RectMasks above it). Every interface update, after layout, each RectMask hands its clip
// rectangle (in the root canvas's space) to its graphics and culls those that lie wholly
// outside; a culled graphic neither draws nor takes the pointer. A pointer outside the
// rectangle does not hit what is clipped.
//
// Mask is a stencil mask: it needs a Graphic on its object, and the maskable graphics below it
// draw only where that graphic does. The renderer has no stencil buffer, so a mask limits its
// graphics to its rectangle, the same clip as a RectMask; a rounded or shaped mask graphic
// masks as its bounding rectangle. The stencil bookkeeping is kept (materials with stencil
// reference, depth and colour write mask), so graphics that make their own stencil materials
// are drawn the same way. A mask whose graphic is hidden (showMaskGraphic false) writes no
// colour and is not drawn; it still takes the pointer over its rectangle.
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/ui_canvas.h"
#include "engine/ui_graphic.h"

namespace engine {

class RectMask : public UiBehaviour, public ICanvasRaycastFilter {
 public:
  // The rectangle in the root canvas's space.
  Rect CanvasRect() const;
  void AddClippable(IClippable* clippable);
  void RemoveClippable(IClippable* clippable);
  std::size_t ClippableCount() const;
  // Hands out the clip rectangle and culls; the registry runs it for every enabled RectMask.
  void PerformClipping();
  // The clip rectangle of the last PerformClipping and whether it is valid.
  Rect LastClipRect() const { return lastClipRect_; }
  bool LastClipValid() const { return lastValid_; }

  bool IsRaycastLocationValid(Vec2 screen, const Camera* camera) const override;

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;
  void OnCanvasHierarchyChanged() override;

 private:
  struct Target {
    IClippable* clippable;
    Handle<Tracked> alive;
  };
  std::vector<Target> targets_;
  std::vector<Handle<RectMask>> clippers_;
  bool recalculateClippers_ = true;
  bool forceClip_ = true;
  uint64_t culledMoves_ = 0;  // SceneObject::Moves() at the last culling of the targets
  Rect lastClipRect_;
  bool lastValid_ = false;
};

class Mask : public UiBehaviour, public ICanvasRaycastFilter, public IMaterialModifier {
 public:
  bool ShowMaskGraphic() const { return showMaskGraphic_; }
  void SetShowMaskGraphic(bool show);
  Graphic* MaskGraphic() const;
  // Active, enabled and with a graphic.
  bool MaskEnabled() const;

  std::shared_ptr<UiMaterial> GetModifiedMaterial(std::shared_ptr<UiMaterial> base) override;
  bool IsRaycastLocationValid(Vec2 screen, const Camera* camera) const override;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend void RegisterUiTypes();
  bool showMaskGraphic_ = true;
  std::shared_ptr<UiMaterial> maskMaterial_;
};

class ClipperRegistry {
 public:
  static void Register(RectMask* mask);
  static void Unregister(RectMask* mask);
  // PerformClipping on every registered mask, in registration order.
  static void Cull();
};

// Finding the masks of a graphic.
class MaskUtilities {
 public:
  // The first canvas above that overrides sorting, else the topmost canvas; null when none.
  static Canvas* FindRootSortOverrideCanvas(const SceneObject* start);
  // Enabled stencil masks with an active graphic on the objects above (not on the object itself)
  // up to and including stopAfter's object.
  static int GetStencilDepth(const SceneObject* object, const Canvas* stopAfter);
  // The nearest active RectMask above the clippable (not on its own object), unless a canvas
  // overriding the sorting lies between them.
  static RectMask* GetRectMaskForClippable(const IClippable& clippable);
  // The active RectMasks at and above the mask that clip it, nearest first.
  static std::vector<RectMask*> GetRectMasksForClip(const RectMask& mask);
  // Tells the clippables / maskables below (not on) the component's object to look again.
  static void Notify2DMaskStateChanged(const Component& mask);
  static void NotifyStencilStateChanged(const Component& mask);
  // The rectangle clipping of stencil masks: the intersection, in screen pixels, of the
  // rectangles of the enabled masks above the object (not on it) up to the root sort canvas.
  static std::optional<Rect> StencilClipOnScreen(const SceneObject* object);
  // The clip on screen of something drawn at an object that is not a graphic (particles): the
  // RectMasks and the stencil masks above it, as a maskable graphic there is clipped. Empty when
  // unclipped; an empty rectangle when a RectMask hides it wholly.
  static std::optional<Rect> ClipOnScreen(const SceneObject* object);
};

// Intersection of the masks' canvas rectangles; valid is false for none or an empty one.
Rect FindCullAndClipRect(const std::vector<RectMask*>& masks, bool& valid);
// Overlap of two rectangles, inverted ones (negative size) allowed.
bool RectsOverlap(Rect a, Rect b);

}  // namespace engine
