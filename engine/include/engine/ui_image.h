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
#include "engine/ui_image_geometry.h"
#include "engine/ui_layout.h"

namespace engine {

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
  ImageFrame Frame() const { return ImageFrame::Of(*this, *ActiveSprite(), PixelsPerUnit()); }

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

}  // namespace engine
