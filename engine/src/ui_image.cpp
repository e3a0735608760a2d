/*
 * Shows a sprite in a rectangle as a plain, sliced, tiled or partly filled picture. The setters
 * store a value and mark as dirty only what depends on it. When the mesh is rebuilt, the current
 * state is packed into an ImageFrame and handed to the drawing function for the type. Pointer
 * tests use the same frame to find the texture point under the pointer and compare its alpha with
 * a threshold.
 */
#include "engine/ui_image.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderer.h"

namespace engine {

// ---- UiImage ----

void UiImage::Awake() {
  // An origin of 3 with a horizontal fill becomes 0, and an amount of 1.4 becomes 1.
  fillOrigin_ = FittedFillOrigin(fillMethod_, fillOrigin_);
  fillAmount_ = Clamp(fillAmount_, 0, 1);
}

void UiImage::SetSprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == sprite_) return;
  sprite_ = std::move(sprite);
  // A new sprite can change the preferred size, the geometry and the texture, so all three are
  // marked.
  SetAllDirty();
}

void UiImage::SetOverrideSprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == overrideSprite_) return;
  overrideSprite_ = std::move(sprite);
  SetAllDirty();
}

void UiImage::SetType(UiImageType type) {
  if (type == type_) return;
  type_ = type;
  SetVerticesDirty();
}

void UiImage::SetPreserveAspect(bool value) {
  if (value == preserveAspect_) return;
  preserveAspect_ = value;
  SetVerticesDirty();
}

void UiImage::SetFillCenter(bool value) {
  if (value == fillCenter_) return;
  fillCenter_ = value;
  SetVerticesDirty();
}

void UiImage::SetFillMethod(FillMethod method) {
  if (method == fillMethod_) return;
  fillMethod_ = method;
  // The range of origins depends on the method; 0 is valid for each of them.
  fillOrigin_ = 0;
  SetVerticesDirty();
}

void UiImage::SetFillAmount(float amount) {
  // Clamping comes before the comparison, so going from 1 to 1.5 counts as no change.
  amount = Clamp(amount, 0, 1);
  if (amount == fillAmount_) return;
  fillAmount_ = amount;
  SetVerticesDirty();
}

void UiImage::SetFillClockwise(bool value) {
  if (value == fillClockwise_) return;
  fillClockwise_ = value;
  SetVerticesDirty();
}

void UiImage::SetFillOrigin(int origin) {
  if (origin == fillOrigin_) return;
  fillOrigin_ = origin;
  SetVerticesDirty();
}

bool UiImage::HasBorder() const {
  const auto& s = ActiveSprite();
  return s && !s->Border().IsZero();
}

float UiImage::PixelsPerUnit() const {
  return ImagePixelsPerUnit(ActiveSprite().get(), GetCanvas());
}

void UiImage::SetNativeSize() {
  const auto& s = ActiveSprite();
  if (!s) return;
  SetImageNativeSize(*GetRectTransform(), *s, PixelsPerUnit());
  SetAllDirty();
}

Texture* UiImage::MainTexture(Renderer& renderer) const {
  const auto& s = ActiveSprite();
  return s ? renderer.SpriteTexture(*s) : nullptr;
}

float UiImage::PreferredWidth() const {
  return ImagePreferredSize(ActiveSprite().get(), type_, PixelsPerUnit()).x;
}

float UiImage::PreferredHeight() const {
  return ImagePreferredSize(ActiveSprite().get(), type_, PixelsPerUnit()).y;
}

void UiImage::OnPopulateMesh(MeshBuilder& mesh) {
  if (!ActiveSprite()) {
    Graphic::OnPopulateMesh(mesh);
    return;
  }
  // Scratch for the corners of the slices and the fill.
  std::array<Vec2, 4> positions, uvs;
  std::array<Vec3, 4> xy, uv;
  const ImageFrame frame = Frame();
  switch (type_) {
    case UiImageType::Simple: DrawSimpleImage(mesh, frame, preserveAspect_); break;
    case UiImageType::Sliced: DrawSlicedImage(mesh, frame, fillCenter_, positions, uvs); break;
    case UiImageType::Tiled: {
      // Wrapping repeats the whole texture, so a packed sprite would show its neighbours; it gets
      // one quad per tile instead.
      bool byWrapping = !SpriteData::Packed(*ActiveSprite()) && SpriteData::TextureRepeats(*ActiveSprite());
      if (DrawTiledImage(mesh, frame, fillCenter_, byWrapping)) {
        Log::Error("Too many sprite tiles on Image \"" + Owner()->Name() +
                   "\". The tile size will be increased so that it stays under 65000 vertices.");
      }
      break;
    }
    case UiImageType::Filled:
      DrawFilledImage(mesh, frame, {fillMethod_, fillAmount_, fillClockwise_, fillOrigin_}, preserveAspect_, xy, uv);
      break;
  }
}

// A threshold of 0 or less accepts every point and one above 1 accepts none, both without looking
// at the sprite.
bool UiImage::IsRaycastLocationValid(Vec2 screen, const Camera* camera) const {
  if (alphaHitThreshold_ <= 0) return true;
  if (alphaHitThreshold_ > 1) return false;
  const auto& s = ActiveSprite();
  if (!s) return true;
  Vec2 local;
  if (!GetRectTransform()->ScreenPointToLocalPoint(screen, local, camera)) return false;
  // Nothing to sample: the rectangle hits.
  if (!SpriteData::Readable(*s)) return true;
  // With a threshold of 0.5, a stored alpha of 128 (about 0.502) hits and 127 (about 0.498)
  // misses.
  return SpriteData::SampleAlpha(*s, ImageHitUv(Frame(), type_, local)) >= alphaHitThreshold_;
}

}  // namespace engine
