/*
 * Draws a sprite as a UI graphic and keeps it masked, clipped, culled and open to pointer hits.
 * The base class splits masking in two: the stencil depth is only flagged as stale and worked out
 * again at the next material build, while joining or leaving the RectMask above happens at once.
 * The image on top holds the settings, and its setters do no drawing; they mark what is stale, and
 * the mesh and material are built later from the override sprite if one is set, else from the
 * assigned one. Scene data writes the fields directly, past the setters, so OnAfterDeserialize()
 * fits the ranges when the object wakes.
 */
#include "ui/lightweight_image.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "engine/ui_canvas.h"

namespace BriskoGames::UI {

using engine::Rect;
using engine::UiEdges;
using engine::Vec2;
using engine::Vec3;

namespace {

// The drawing types and fill methods are the engine's, numbered alike from 0.
static_assert(static_cast<int>(LightweightImage::Type::Filled) == static_cast<int>(engine::UiImageType::Filled));
// Each assertion compares one enumerator, the last. A value inserted before it on one side stops
// the build, but two earlier ones swapped would still pass, so their order must be kept by hand.
static_assert(static_cast<int>(LightweightImage::FillMethod::Radial360) ==
              static_cast<int>(engine::FillMethod::Radial360));

// A plain cast is enough because the numbers agree, as asserted above.
engine::UiImageType Drawing(LightweightImage::Type type) {
  return static_cast<engine::UiImageType>(type);
}

// Sprites here carry their alpha in their own image: there is never a texture of its own for it.
engine::Texture* SeparateAlphaTexture(const engine::Sprite& /*sprite*/) {
  // Null keeps Material() off its separate-alpha branch and stops UpdateMaterial() from setting an
  // alpha texture while there is a sprite.
  return nullptr;
}

}  // namespace

// ---- CullStateChangedEvent ----

void CullStateChangedEvent::Invoke(bool culled) const {
  // Entries from the scene run before code listeners, so a listener finds their effects already
  // done.
  calls.Invoke();
  listeners.Invoke(culled);
}

// ---- LightweightMaskableGraphic ----

void LightweightMaskableGraphic::maskable(bool value) {
  // Only the stencil side is renewed here. The RectMask registration also reads m_Maskable, but at
  // the next UpdateClipParent().
  if (value == m_Maskable) return;
  m_Maskable = value;
  m_ShouldRecalculateStencil = true;
  SetMaterialDirty();
}

// The stencil depth is cached in m_StencilValue and looked up again only when a flag asks for it,
// since finding it means walking up the hierarchy.
std::shared_ptr<engine::UiMaterial> LightweightMaskableGraphic::GetModifiedMaterial(
    std::shared_ptr<engine::UiMaterial> baseMaterial) {
  std::shared_ptr<engine::UiMaterial> toUse = baseMaterial;
  if (m_ShouldRecalculateStencil) {
    engine::Canvas* rootCanvas = engine::MaskUtilities::FindRootSortOverrideCanvas(Owner());
    // Depth 0 means no mask applies, so a graphic that is not maskable passes its base material
    // through unchanged.
    m_StencilValue = m_Maskable ? engine::MaskUtilities::GetStencilDepth(Owner(), rootCanvas) : 0;
    m_ShouldRecalculateStencil = false;
  }
  // A mask on this object makes the stencil material itself.
  engine::Mask* mask = GetComponent<engine::Mask>();
  if (m_StencilValue > 0 && !(mask && mask->IsActive())) {
    // One low bit for each level of depth: depth 1 gives 1, depth 3 gives (1 << 3) - 1 = 7, binary
    // 111. The Equal comparison then wants all of those bits to match, not just the innermost
    // mask's.
    int bits = (1 << m_StencilValue) - 1;
    auto maskMaterial =
        engine::StencilMaterial::Add(toUse, bits, engine::StencilOp::Keep, engine::StencilCompare::Equal, 15, bits, 0);
    // The old material is handed back while the member still points to it; assigning first would
    // lose the pointer that Remove needs.
    engine::StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = maskMaterial;
    toUse = m_MaskMaterial;
  }
  return toUse;
}

Rect LightweightMaskableGraphic::RootCanvasRect() {
  m_Corners = GetRectTransform()->WorldCorners();
  if (engine::Canvas* canvas = GetCanvas()) {
    // The corners move from world space into the root canvas's space. With no canvas they stay in
    // world space.
    engine::Affine2 m = canvas->RootCanvas()->Owner()->WorldToLocal();
    for (Vec3& c : m_Corners) c = Vec3(m.Apply(c.xy()));
  }
  // Corner 2 is taken as opposite to corner 0. For an object turned by half a circle, with corner
  // 0 at (100, 50) and corner 2 at (0, 0), the result is {100, 50, -100, -50}, so callers must
  // cope with negative sizes.
  return {m_Corners[0].x, m_Corners[0].y, m_Corners[2].x - m_Corners[0].x, m_Corners[2].y - m_Corners[0].y};
}

// An invalid clip rectangle means nothing is visible, so the graphic is culled without its corners
// being measured.
void LightweightMaskableGraphic::Cull(Rect clipRect, bool validRect) {
  UpdateCull(!validRect || !engine::RectsOverlap(clipRect, RootCanvasRect()));
}

void LightweightMaskableGraphic::UpdateCull(bool cull) {
  // The old state has to be read before SetCull overwrites it, or no change would ever be seen.
  // Listeners run after the renderer is set and so find it in the new state.
  bool changed = GetCanvasRenderer().Cull() != cull;
  GetCanvasRenderer().SetCull(cull);
  if (!changed) return;
  m_OnCullStateChanged.Invoke(cull);
  // A graphic skipped while culled catches up when it comes back.
  SetVerticesDirty();
}

// An invalid rectangle switches clipping off here; hiding the graphic in that case is the work of
// Cull().
void LightweightMaskableGraphic::SetClipRect(Rect clipRect, bool validRect) {
  if (validRect) {
    GetCanvasRenderer().EnableRectClipping(clipRect);
  } else {
    GetCanvasRenderer().DisableRectClipping();
  }
}

void LightweightMaskableGraphic::RecalculateMasking() {
  // The old stencil material stays in use until the next material build replaces it.
  m_ShouldRecalculateStencil = true;
  SetMaterialDirty();
}

void LightweightMaskableGraphic::UpdateClipParent() {
  // A graphic that is inactive or not maskable gets no mask, which makes the steps below take it
  // out of the one it was in.
  engine::RectMask* next = (m_Maskable && IsActive()) ? engine::MaskUtilities::GetRectMaskForClippable(*this) : nullptr;
  engine::RectMask* previous = m_ParentMask.Get();
  // The test of next->IsActive() is reached only when previous equals next, so next cannot be null
  // there.
  if (previous && (previous != next || !next->IsActive())) {
    previous->RemoveClippable(this);
    // The mask being left will no longer update this graphic, so one culled by it would stay
    // hidden without this.
    UpdateCull(false);
  }
  if (next && next->IsActive()) next->AddClippable(this);
  // The mask is remembered even when it is inactive and was not joined, so that a later call can
  // compare against it.
  m_ParentMask = next;
}

// Parents and masks may have changed while this was disabled, so the depth and the clip parent are
// both looked up afresh.
void LightweightMaskableGraphic::OnEnable() {
  Graphic::OnEnable();
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  SetMaterialDirty();
}

void LightweightMaskableGraphic::OnDisable() {
  Graphic::OnDisable();
  m_ShouldRecalculateStencil = true;
  SetMaterialDirty();
  UpdateClipParent();
  engine::StencilMaterial::Remove(m_MaskMaterial);
  m_MaskMaterial.reset();
  // Graphics below counted the mask on this object in their stencil depth and must count again
  // without it.
  if (GetComponent<engine::Mask>()) engine::MaskUtilities::NotifyStencilStateChanged(*this);
}

void LightweightMaskableGraphic::OnTransformParentChanged() {
  Graphic::OnTransformParentChanged();
  // An inactive graphic can skip this, because OnEnable() repeats the same three steps.
  if (!IsActive()) return;
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  SetMaterialDirty();
}

void LightweightMaskableGraphic::OnCanvasHierarchyChanged() {
  Graphic::OnCanvasHierarchyChanged();
  if (!IsActive()) return;
  // The stencil depth is counted up to a root canvas, so a change among the canvases above can
  // alter it even though the parent stayed the same.
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  SetMaterialDirty();
}

// ---- LightweightImage: properties ----

void LightweightImage::Describe(engine::TypeBuilder<LightweightImage>& type) {
  // These names are the keys of the scene data, so renaming one cuts off stored values. The
  // override sprite is not listed: it is set by code and not stored.
  type.Field("color", &LightweightImage::color_)
      .Field("raycastTarget", &LightweightImage::raycastTarget_)
      .Field("m_Maskable", &LightweightImage::m_Maskable)
      .Field("m_OnCullStateChanged", &LightweightImage::m_OnCullStateChanged)
      .Field("m_Sprite", &LightweightImage::m_Sprite)
      .Field("m_Type", &LightweightImage::m_Type)
      .Field("m_PreserveAspect", &LightweightImage::m_PreserveAspect)
      .Field("m_FillCenter", &LightweightImage::m_FillCenter)
      .Field("m_FillMethod", &LightweightImage::m_FillMethod)
      .Field("m_FillAmount", &LightweightImage::m_FillAmount)
      .Field("m_FillClockwise", &LightweightImage::m_FillClockwise)
      .Field("m_FillOrigin", &LightweightImage::m_FillOrigin)
      .Field("m_AlphaHitTestMinimumThreshold", &LightweightImage::m_AlphaHitTestMinimumThreshold)
      .Method("SetNativeSize", &LightweightImage::SetNativeSize);
}

// A sprite can change size, material and mesh alike, hence everything is marked. This also happens
// while an override hides the assigned sprite.
void LightweightImage::sprite(std::shared_ptr<engine::Sprite> value) {
  if (value == m_Sprite) return;
  m_Sprite = std::move(value);
  SetAllDirty();
}

// Null goes back to the assigned sprite. The comparison is with the stored override, not the
// sprite drawn, so overriding with the assigned sprite itself still counts as a change.
void LightweightImage::overrideSprite(std::shared_ptr<engine::Sprite> value) {
  if (value == m_OverrideSprite) return;
  m_OverrideSprite = std::move(value);
  SetAllDirty();
}

void LightweightImage::type(Type value) {
  if (value == m_Type) return;
  m_Type = value;
  SetVerticesDirty();
}

void LightweightImage::preserveAspect(bool value) {
  if (value == m_PreserveAspect) return;
  m_PreserveAspect = value;
  SetVerticesDirty();
}

void LightweightImage::fillCenter(bool value) {
  if (value == m_FillCenter) return;
  m_FillCenter = value;
  SetVerticesDirty();
}

void LightweightImage::fillMethod(FillMethod value) {
  if (value == m_FillMethod) return;
  m_FillMethod = value;
  // The same number means another edge or corner under each method: 1 is Right for Horizontal, Top
  // for Vertical and TopLeft for Radial90. Code that sets both must therefore set the method first
  // and the origin second.
  m_FillOrigin = 0;
  SetVerticesDirty();
}

void LightweightImage::fillAmount(float value) {
  // Clamping comes before the comparison, so setting 1.5 on a full image becomes 1, equals the
  // stored amount and causes no rebuild.
  value = engine::Clamp(value, 0, 1);
  if (value == m_FillAmount) return;
  m_FillAmount = value;
  SetVerticesDirty();
}

void LightweightImage::fillClockwise(bool value) {
  if (value == m_FillClockwise) return;
  m_FillClockwise = value;
  SetVerticesDirty();
}

void LightweightImage::fillOrigin(int value) {
  if (value == m_FillOrigin) return;
  // The number is stored as given; it is fitted to the fill method only in OnAfterDeserialize().
  m_FillOrigin = value;
  SetVerticesDirty();
}

void LightweightImage::OnAfterDeserialize() {
  // The allowed origins depend on the fill method, so the method must already be bound when this
  // runs. An amount of 1.4 from scene data becomes 1.
  m_FillOrigin = engine::FittedFillOrigin(static_cast<engine::FillMethod>(m_FillMethod), m_FillOrigin);
  m_FillAmount = engine::Clamp(m_FillAmount, 0, 1);
}

bool LightweightImage::hasBorder() const {
  const auto& s = activeSprite();
  // One edge other than zero is enough to count as a border; without a sprite there is none.
  return s && !(engine::SpriteData::Border(*s) == UiEdges{});
}

float LightweightImage::pixelsPerUnit() const {
  return engine::ImagePixelsPerUnit(activeSprite().get(), GetCanvas());
}

const std::shared_ptr<engine::UiMaterial>& LightweightImage::defaultETC1GraphicMaterial() {
  // The canvas has one default material for every sprite, separate alpha or not.
  if (!s_ETC1DefaultUI) s_ETC1DefaultUI = engine::UiMaterial::Default();
  return s_ETC1DefaultUI;
}

std::shared_ptr<engine::UiMaterial> LightweightImage::Material() const {
  if (material_) return material_;
  const auto& s = activeSprite();
  // A material set on the graphic wins before the sprite is even looked at.
  if (s && SeparateAlphaTexture(*s)) return defaultETC1GraphicMaterial();
  return DefaultMaterial();
}

engine::Texture* LightweightImage::MainTexture(engine::Renderer& renderer) const {
  // Materials carry no texture here; null draws in the plain colour, as a white texture would.
  const auto& s = activeSprite();
  return s ? renderer.SpriteTexture(*s) : nullptr;
}

void LightweightImage::UpdateMaterial() {
  Graphic::UpdateMaterial();
  const auto& s = activeSprite();
  if (!s) {
    // Without a sprite the graphic is a plain quad, and an alpha texture left by an earlier sprite
    // must not shape it.
    GetCanvasRenderer().SetAlphaTexture(nullptr);
    return;
  }
  if (engine::Texture* alpha = SeparateAlphaTexture(*s)) GetCanvasRenderer().SetAlphaTexture(alpha);
}

void LightweightImage::SetNativeSize() {
  const auto& s = activeSprite();
  if (!s) return;
  // At 2 sprite pixels per canvas unit, a sprite 200 pixels wide makes the rectangle 100 units
  // wide.
  engine::SetImageNativeSize(*GetRectTransform(), *s, pixelsPerUnit());
  SetAllDirty();
}

float LightweightImage::PreferredWidth() const {
  return engine::ImagePreferredSize(activeSprite().get(), Drawing(m_Type), pixelsPerUnit()).x;
}

float LightweightImage::PreferredHeight() const {
  return engine::ImagePreferredSize(activeSprite().get(), Drawing(m_Type), pixelsPerUnit()).y;
}

bool LightweightImage::TilesByWrapping(const engine::Sprite& sprite) const {
  // A packed sprite shares its texture with others, so wrapping would repeat its neighbours too;
  // both conditions are needed.
  return !engine::SpriteData::Packed(sprite) && engine::SpriteData::TextureRepeats(sprite);
}

// ---- LightweightImage: meshes and pointer hits ----

void LightweightImage::OnPopulateMesh(engine::MeshBuilder& mesh) {
  if (!activeSprite()) {
    Graphic::OnPopulateMesh(mesh);
    return;
  }
  // The frame is built once and given to whichever drawing is chosen. IsRaycastLocationValid()
  // builds it in the same way, which keeps hits in line with what is seen.
  const engine::ImageFrame frame = engine::ImageFrame::Of(*this, *activeSprite(), pixelsPerUnit());
  switch (m_Type) {
    case Type::Simple: engine::DrawSimpleImage(mesh, frame, m_PreserveAspect); break;
    // The scratch arrays are static and shared by all images, so two meshes must not be built at
    // the same time.
    case Type::Sliced: engine::DrawSlicedImage(mesh, frame, m_FillCenter, s_VertScratch, s_UVScratch); break;
    case Type::Tiled:
      // A true result only reports that the tile limit was met; the message is logged and the mesh
      // is kept.
      if (engine::DrawTiledImage(mesh, frame, m_FillCenter, TilesByWrapping(*activeSprite()))) {
        engine::Log::Error(
            "Too many sprite tiles on Image \"" + Owner()->Name() +
            "\". The tile size will be increased. To remove the limit on the number of tiles, convert the Sprite to an "
            "Advanced texture, remove the borders, clear the Packing tag and set the Wrap mode to Repeat.");
      }
      break;
    case Type::Filled: {
      const engine::ImageFill fill{static_cast<engine::FillMethod>(m_FillMethod), m_FillAmount, m_FillClockwise,
                                   m_FillOrigin};
      engine::DrawFilledImage(mesh, frame, fill, m_PreserveAspect, s_Xy, s_Uv);
      break;
    }
  }
}

bool LightweightImage::IsRaycastLocationValid(Vec2 screen, const engine::Camera* camera) const {
  const float threshold = m_AlphaHitTestMinimumThreshold;
  // At the default threshold of 0 the whole rectangle hits, and no sprite or position is looked
  // at.
  if (threshold <= 0) return true;
  // Alpha never exceeds 1, so nothing could reach such a threshold.
  if (threshold > 1) return false;
  const auto& s = activeSprite();
  if (!s) return true;

  Vec2 local;
  if (!GetRectTransform()->ScreenPointToLocalPoint(screen, local, camera)) return false;
  if (!engine::SpriteData::Readable(*s)) {
    engine::Log::Error(
        "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. The image "
        "of sprite \"" +
        s->Name() + "\" holds no pixels. Also make sure to disable sprite packing for this sprite.");
    // Without pixels to sample, the image stays clickable over its whole rectangle.
    return true;
  }
  Vec2 uv = engine::ImageHitUv(engine::ImageFrame::Of(*this, *s, pixelsPerUnit()), Drawing(m_Type), local);
  // The threshold itself counts as a hit: at 0.5, an alpha of 0.5 hits and 0.4 lets the pointer
  // through.
  return engine::SpriteData::SampleAlpha(*s, uv) >= threshold;
}

// ---- registration ----

void RegisterLightweightImageTypes() {
  engine::RegisterSpriteLoader();
  using Image = LightweightImage;
  engine::TypeRegistry::Enum<Image::Type>("LightweightImage.Type", {{"Simple", Image::Type::Simple},
                                                                    {"Sliced", Image::Type::Sliced},
                                                                    {"Tiled", Image::Type::Tiled},
                                                                    {"Filled", Image::Type::Filled}});
  engine::TypeRegistry::Enum<Image::FillMethod>("LightweightImage.FillMethod",
                                                {{"Horizontal", Image::FillMethod::Horizontal},
                                                 {"Vertical", Image::FillMethod::Vertical},
                                                 {"Radial90", Image::FillMethod::Radial90},
                                                 {"Radial180", Image::FillMethod::Radial180},
                                                 {"Radial360", Image::FillMethod::Radial360}});
  // Only the scene's call list is a stored field; code listeners have to be added again at run
  // time.
  engine::TypeRegistry::Struct<CullStateChangedEvent>("CullStateChangedEvent")
      .Field("calls", &CullStateChangedEvent::calls);
  engine::TypeRegistry::Component<LightweightImage>("LightweightImage");
}

}  // namespace BriskoGames::UI
