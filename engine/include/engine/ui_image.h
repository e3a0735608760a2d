#pragma once
// The interface image: a sprite drawn in a rectangle, tinted by the graphic's colour.
//
//   Simple   the sprite stretched over the rectangle (or the largest rectangle of the sprite's
//            shape inside it, with preserveAspect);
//   Sliced   nine pieces: corners at their size (borders in canvas units: border pixels / pixels
//            per unit, shrunk alike when the rectangle is smaller than both), edges stretched
//            along, centre stretched (left out without fillCenter). Without a border: Simple;
//   Tiled    the centre repeated at the sprite's size, cut at the far edges, between the borders
//            repeated along their edges, corners once. Textures never repeat by wrapping here,
//            so every tile is a quad of its own (at most 65000 vertices; beyond that the tiles
//            grow and an error is logged);
//   Filled   only part of the sprite: a strip from an edge (Horizontal, Vertical) or a sector
//            swept around a corner, an edge centre or the centre (Radial90, Radial180,
//            Radial360), by fillAmount, from fillOrigin, clockwise or not.
//
// Pixels per unit: the sprite's pixels per unit over the canvas's reference pixels per unit
// (100), so a 100 ppu sprite shows one canvas unit per sprite pixel. Without a sprite the image
// is a plain rectangle in its colour.
//
// A hit threshold above 0 lets the pointer through where the sprite's alpha is below it.
#include <cstdint>
#include <memory>

#include "engine/sprite.h"
#include "engine/ui_graphic.h"
#include "engine/ui_layout.h"

namespace engine {

// Four values around a rectangle: texture coordinate boxes (v up), borders and margins.
struct UiEdges {
  float left = 0, bottom = 0, right = 0, top = 0;
  friend bool operator==(UiEdges, UiEdges) = default;
};

// What the interface reads of a sprite.
class SpriteData {
 public:
  // The texture rectangle in texture coordinates, v up from the image's bottom-left corner.
  static UiEdges OuterUv(const Sprite& sprite);
  // The texture rectangle inside the border.
  static UiEdges InnerUv(const Sprite& sprite);
  // Transparent margins trimmed off the sprite, in pixels: sprites here are never trimmed.
  static UiEdges Padding(const Sprite& sprite);
  static UiEdges Border(const Sprite& sprite);
  // The smallest size a sliced sprite can be drawn at: both borders, in pixels.
  static Vec2 MinSize(const Sprite& sprite);
  // Sprites here are never packed into atlases, and their textures never repeat.
  static bool Packed(const Sprite&) { return false; }
  static bool TextureRepeats(const Sprite&) { return false; }
  // The image's alpha (0..1) at texture coordinates (v up), sampled bilinearly.
  static float SampleAlpha(const Sprite& sprite, Vec2 uv);
};

enum class UiImageType : uint8_t { Simple, Sliced, Tiled, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin per method: Horizontal 0 Left, 1 Right; Vertical 0 Bottom, 1 Top; Radial90 0
// BottomLeft, 1 TopLeft, 2 TopRight, 3 BottomRight; Radial180 0 Bottom, 1 Left, 2 Top, 3 Right;
// Radial360 0 Bottom, 1 Right, 2 Top, 3 Left.

class UiImage : public MaskableGraphic, public ILayoutElement, public ICanvasRaycastFilter {
 public:
  const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite);
  // Drawn instead of the sprite while set.
  const std::shared_ptr<Sprite>& OverrideSprite() const { return overrideSprite_; }
  void SetOverrideSprite(std::shared_ptr<Sprite> sprite);
  const std::shared_ptr<Sprite>& ActiveSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }

  UiImageType Type() const { return type_; }
  void SetType(UiImageType type);
  bool PreserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool value);
  bool FillCenter() const { return fillCenter_; }
  void SetFillCenter(bool value);
  FillMethod GetFillMethod() const { return fillMethod_; }
  // Changing the method puts the origin back to 0.
  void SetFillMethod(FillMethod method);
  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);  // kept in [0, 1]
  bool FillClockwise() const { return fillClockwise_; }
  void SetFillClockwise(bool value);
  int FillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int origin);
  float AlphaHitTestMinimumThreshold() const { return alphaHitThreshold_; }
  void SetAlphaHitTestMinimumThreshold(float value) { alphaHitThreshold_ = value; }

  bool HasBorder() const;
  float PixelsPerUnit() const;
  // The rectangle's size becomes the sprite's at its pixels per unit, anchors together.
  void SetNativeSize() override;

  Texture* MainTexture(Renderer& renderer) const override;

  // ILayoutElement
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return 0; }
  float PreferredWidth() const override;
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return 0; }
  float PreferredHeight() const override;
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

  bool IsRaycastLocationValid(Vec2 screen, const Camera* camera) const override;

  void Awake() override;

 protected:
  void OnPopulateMesh(MeshBuilder& mesh) override;

 private:
  friend void RegisterUiTypes();
  // (x0, y0, x1, y1) of the drawn part of the rectangle, for Simple and Filled.
  UiEdges DrawingDimensions(bool preserveAspect) const;
  UiEdges AdjustedBorders(UiEdges border, Rect adjusted) const;
  void GenerateSimple(MeshBuilder& mesh, bool preserveAspect) const;
  void GenerateSliced(MeshBuilder& mesh) const;
  void GenerateTiled(MeshBuilder& mesh) const;
  void GenerateFilled(MeshBuilder& mesh) const;

  std::shared_ptr<Sprite> sprite_;
  std::shared_ptr<Sprite> overrideSprite_;
  UiImageType type_ = UiImageType::Simple;
  bool preserveAspect_ = false;
  bool fillCenter_ = true;
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1;
  bool fillClockwise_ = true;
  int fillOrigin_ = 0;
  float alphaHitThreshold_ = 0;
};

// The cut of one quad of a radial fill around corner `corner` (0..3 from bottom-left
// clockwise, as the quad's corners are listed); false when nothing of it is drawn.
bool RadialCut(Vec2 (&xy)[4], Vec2 (&uv)[4], float fill, bool invert, int corner);

}  // namespace engine
