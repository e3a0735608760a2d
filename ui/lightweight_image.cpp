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

constexpr double kMaxVertices = 65000;
// Beyond this many tiles an axis is over the vertex limit anyway; the cap keeps the reduction's
// ratios finite for absurdly small tiles.
constexpr double kMaxTileCount = 1e7;

float Lerp01(float a, float b, float t) {
  return engine::Lerp(a, b, engine::Clamp(t, 0, 1));
}

// Sprites here carry their alpha in their own image: there is never a texture of its own for it.
engine::Texture* SeparateAlphaTexture(const engine::Sprite& /*sprite*/) {
  return nullptr;
}

UiEdges Divided(UiEdges e, float k) {
  return {e.left / k, e.bottom / k, e.right / k, e.top / k};
}

// Tiles needed along an axis; none when the axis has no room (or the tile no size), so that a
// rectangle squeezed to its borders never divides nothing by nothing.
double TileCount(float extent, float tile) {
  if (!(extent > 0) || !(tile > 0)) return 0;
  return std::min(std::ceil(static_cast<double>(extent) / tile), kMaxTileCount);
}

// A count after the reduction: an axis with room keeps at least one tile.
double ReducedCount(double value, float extent) {
  return extent > 0 ? std::max(1.0, std::floor(value)) : 0;
}

// The part of the texture a tile cut at the far edge shows, along one axis.
float ClippedUv(float uvMin, float uvMax, float edge, float from, float to) {
  float span = to - from;
  return span > 0 ? uvMin + (uvMax - uvMin) * (edge - from) / span : uvMin;
}

// t wrapped into [0, length).
float Repeat(float t, float length) {
  return engine::Clamp(t - std::floor(t / length) * length, 0, length);
}

}  // namespace

// ---- CullStateChangedEvent ----

void CullStateChangedEvent::Invoke(bool culled) const {
  calls.Invoke();
  listeners.Invoke(culled);
}

// ---- LightweightMaskableGraphic ----

void LightweightMaskableGraphic::maskable(bool value) {
  if (value == m_Maskable) return;
  m_Maskable = value;
  m_ShouldRecalculateStencil = true;
  SetMaterialDirty();
}

std::shared_ptr<engine::UiMaterial> LightweightMaskableGraphic::GetModifiedMaterial(
    std::shared_ptr<engine::UiMaterial> baseMaterial) {
  std::shared_ptr<engine::UiMaterial> toUse = baseMaterial;
  if (m_ShouldRecalculateStencil) {
    engine::Canvas* rootCanvas = engine::MaskUtilities::FindRootSortOverrideCanvas(Owner());
    m_StencilValue = m_Maskable ? engine::MaskUtilities::GetStencilDepth(Owner(), rootCanvas) : 0;
    m_ShouldRecalculateStencil = false;
  }
  // A mask on this object makes the stencil material itself.
  engine::Mask* mask = GetComponent<engine::Mask>();
  if (m_StencilValue > 0 && !(mask && mask->IsActive())) {
    int bits = (1 << m_StencilValue) - 1;
    auto maskMaterial =
        engine::StencilMaterial::Add(toUse, bits, engine::StencilOp::Keep, engine::StencilCompare::Equal, 15, bits, 0);
    engine::StencilMaterial::Remove(m_MaskMaterial);
    m_MaskMaterial = maskMaterial;
    toUse = m_MaskMaterial;
  }
  return toUse;
}

Rect LightweightMaskableGraphic::RootCanvasRect() {
  m_Corners = GetRectTransform()->WorldCorners();
  if (engine::Canvas* canvas = GetCanvas()) {
    engine::Affine2 m = canvas->RootCanvas()->Owner()->WorldToLocal();
    for (Vec3& c : m_Corners) c = Vec3(m.Apply(c.xy()));
  }
  return {m_Corners[0].x, m_Corners[0].y, m_Corners[2].x - m_Corners[0].x, m_Corners[2].y - m_Corners[0].y};
}

void LightweightMaskableGraphic::Cull(Rect clipRect, bool validRect) {
  UpdateCull(!validRect || !engine::RectsOverlap(clipRect, RootCanvasRect()));
}

void LightweightMaskableGraphic::UpdateCull(bool cull) {
  bool changed = GetCanvasRenderer().Cull() != cull;
  GetCanvasRenderer().SetCull(cull);
  if (!changed) return;
  m_OnCullStateChanged.Invoke(cull);
  // A graphic skipped while culled catches up when it comes back.
  SetVerticesDirty();
}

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
  engine::RectMask* next = (m_Maskable && IsActive()) ? engine::MaskUtilities::GetRectMaskForClippable(*this) : nullptr;
  engine::RectMask* previous = m_ParentMask.Get();
  if (previous && (previous != next || !next->IsActive())) {
    previous->RemoveClippable(this);
    UpdateCull(false);
  }
  if (next && next->IsActive()) next->AddClippable(this);
  m_ParentMask = next;
}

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
  if (GetComponent<engine::Mask>()) engine::MaskUtilities::NotifyStencilStateChanged(*this);
}

void LightweightMaskableGraphic::OnTransformParentChanged() {
  Graphic::OnTransformParentChanged();
  if (!IsActive()) return;
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  SetMaterialDirty();
}

void LightweightMaskableGraphic::OnCanvasHierarchyChanged() {
  Graphic::OnCanvasHierarchyChanged();
  if (!IsActive()) return;
  m_ShouldRecalculateStencil = true;
  UpdateClipParent();
  SetMaterialDirty();
}

// ---- LightweightImage: properties ----

void LightweightImage::Describe(engine::TypeBuilder<LightweightImage>& type) {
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

void LightweightImage::sprite(std::shared_ptr<engine::Sprite> value) {
  if (value == m_Sprite) return;
  m_Sprite = std::move(value);
  SetAllDirty();
}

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
  m_FillOrigin = 0;
  SetVerticesDirty();
}

void LightweightImage::fillAmount(float value) {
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
  m_FillOrigin = value;
  SetVerticesDirty();
}

void LightweightImage::OnAfterDeserialize() {
  bool linear = m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical;
  if (m_FillOrigin < 0 || (linear && m_FillOrigin > 1) || m_FillOrigin > 3) m_FillOrigin = 0;
  m_FillAmount = engine::Clamp(m_FillAmount, 0, 1);
}

bool LightweightImage::hasBorder() const {
  const auto& s = activeSprite();
  return s && !(engine::SpriteData::Border(*s) == UiEdges{});
}

float LightweightImage::pixelsPerUnit() const {
  const auto& s = activeSprite();
  float spritePixelsPerUnit = s ? s->PixelsPerUnit() : 100;
  engine::Canvas* canvas = GetCanvas();
  float reference = canvas ? canvas->ReferencePixelsPerUnit() : 100;
  // A canvas set to no reference at all measures like one at the usual 100.
  return spritePixelsPerUnit / (reference > 0 ? reference : 100);
}

const std::shared_ptr<engine::UiMaterial>& LightweightImage::defaultETC1GraphicMaterial() {
  // The canvas has one default material for every sprite, separate alpha or not.
  if (!s_ETC1DefaultUI) s_ETC1DefaultUI = engine::UiMaterial::Default();
  return s_ETC1DefaultUI;
}

std::shared_ptr<engine::UiMaterial> LightweightImage::Material() const {
  if (material_) return material_;
  const auto& s = activeSprite();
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
    GetCanvasRenderer().SetAlphaTexture(nullptr);
    return;
  }
  if (engine::Texture* alpha = SeparateAlphaTexture(*s)) GetCanvasRenderer().SetAlphaTexture(alpha);
}

void LightweightImage::SetNativeSize() {
  const auto& s = activeSprite();
  if (!s) return;
  float ppu = pixelsPerUnit();
  engine::RectTransform* rect = GetRectTransform();
  rect->SetAnchorMax(rect->AnchorMin());
  rect->SetSizeDelta({s->TextureRect().width / ppu, s->TextureRect().height / ppu});
  SetAllDirty();
}

float LightweightImage::PreferredWidth() const {
  const auto& s = activeSprite();
  if (!s) return 0;
  if (m_Type == Type::Sliced || m_Type == Type::Tiled) return engine::SpriteData::MinSize(*s).x / pixelsPerUnit();
  return s->TextureRect().width / pixelsPerUnit();
}

float LightweightImage::PreferredHeight() const {
  const auto& s = activeSprite();
  if (!s) return 0;
  if (m_Type == Type::Sliced || m_Type == Type::Tiled) return engine::SpriteData::MinSize(*s).y / pixelsPerUnit();
  return s->TextureRect().height / pixelsPerUnit();
}

bool LightweightImage::TilesByWrapping(const engine::Sprite& sprite) const {
  return !engine::SpriteData::Packed(sprite) && engine::SpriteData::TextureRepeats(sprite);
}

// ---- LightweightImage: meshes ----

UiEdges LightweightImage::GetDrawingDimensions(bool shouldPreserveAspect) const {
  const auto& s = activeSprite();
  UiEdges padding = s ? engine::SpriteData::Padding(*s) : UiEdges{};
  Vec2 size = s ? s->PixelSize() : Vec2{};
  Rect r = GetPixelAdjustedRect();
  float w = std::round(size.x), h = std::round(size.y);
  UiEdges f{w > 0 ? padding.left / w : 0, h > 0 ? padding.bottom / h : 0, w > 0 ? (w - padding.right) / w : 1,
            h > 0 ? (h - padding.top) / h : 1};
  if (shouldPreserveAspect && !(size == Vec2{})) {
    float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
    Vec2 pivot = GetRectTransform()->Pivot();
    if (spriteRatio > rectRatio) {
      float oldHeight = r.height;
      r.height = r.width / spriteRatio;
      r.y += (oldHeight - r.height) * pivot.y;
    } else {
      float oldWidth = r.width;
      r.width = r.height * spriteRatio;
      r.x += (oldWidth - r.width) * pivot.x;
    }
  }
  return {r.x + r.width * f.left, r.y + r.height * f.bottom, r.x + r.width * f.right, r.y + r.height * f.top};
}

UiEdges LightweightImage::GetAdjustedBorders(UiEdges border, Rect adjustedRect) const {
  Rect original = GetRectTransform()->GetRect();
  float* nearEdge[2] = {&border.left, &border.bottom};
  float* farEdge[2] = {&border.right, &border.top};
  for (int axis = 0; axis < 2; ++axis) {
    float originalSize = axis == 0 ? original.width : original.height;
    float size = axis == 0 ? adjustedRect.width : adjustedRect.height;
    if (originalSize != 0) {
      float k = size / originalSize;
      *nearEdge[axis] *= k;
      *farEdge[axis] *= k;
    }
    // Too small for both borders: they shrink alike and meet instead of overlapping.
    float combined = *nearEdge[axis] + *farEdge[axis];
    if (combined != 0 && size < combined) {
      float k = size / combined;
      *nearEdge[axis] *= k;
      *farEdge[axis] *= k;
    }
  }
  return border;
}

void LightweightImage::OnPopulateMesh(engine::MeshBuilder& mesh) {
  if (!activeSprite()) {
    Graphic::OnPopulateMesh(mesh);
    return;
  }
  switch (m_Type) {
    case Type::Simple: GenerateSimpleSprite(mesh, m_PreserveAspect); break;
    case Type::Sliced: GenerateSlicedSprite(mesh); break;
    case Type::Tiled: GenerateTiledSprite(mesh); break;
    case Type::Filled: GenerateFilledSprite(mesh, m_PreserveAspect); break;
  }
}

void LightweightImage::GenerateSimpleSprite(engine::MeshBuilder& mesh, bool shouldPreserveAspect) const {
  UiEdges v = GetDrawingDimensions(shouldPreserveAspect);
  UiEdges uv = engine::SpriteData::OuterUv(*activeSprite());
  mesh.Clear();
  mesh.AddRect({v.left, v.bottom}, {v.right, v.top}, color_, {uv.left, uv.bottom}, {uv.right, uv.top});
}

void LightweightImage::GenerateSlicedSprite(engine::MeshBuilder& mesh) const {
  if (!hasBorder()) {
    GenerateSimpleSprite(mesh, false);
    return;
  }
  const engine::Sprite& s = *activeSprite();
  UiEdges outer = engine::SpriteData::OuterUv(s), inner = engine::SpriteData::InnerUv(s);
  UiEdges padding = engine::SpriteData::Padding(s), border = engine::SpriteData::Border(s);
  Rect r = GetPixelAdjustedRect();
  float ppu = pixelsPerUnit();
  UiEdges adjusted = GetAdjustedBorders(Divided(border, ppu), r);
  padding = Divided(padding, ppu);

  s_VertScratch[0] = {padding.left, padding.bottom};
  s_VertScratch[1] = {adjusted.left, adjusted.bottom};
  s_VertScratch[2] = {r.width - adjusted.right, r.height - adjusted.top};
  s_VertScratch[3] = {r.width - padding.right, r.height - padding.top};
  for (Vec2& p : s_VertScratch) p += Vec2{r.x, r.y};
  s_UVScratch[0] = {outer.left, outer.bottom};
  s_UVScratch[1] = {inner.left, inner.bottom};
  s_UVScratch[2] = {inner.right, inner.top};
  s_UVScratch[3] = {outer.right, outer.top};

  mesh.Clear();
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (!m_FillCenter && x == 1 && y == 1) continue;
      mesh.AddRect({s_VertScratch[x].x, s_VertScratch[y].y}, {s_VertScratch[x + 1].x, s_VertScratch[y + 1].y}, color_,
                   {s_UVScratch[x].x, s_UVScratch[y].y}, {s_UVScratch[x + 1].x, s_UVScratch[y + 1].y});
    }
  }
}

void LightweightImage::GenerateTiledSprite(engine::MeshBuilder& mesh) const {
  const engine::Sprite& s = *activeSprite();
  UiEdges outer = engine::SpriteData::OuterUv(s), inner = engine::SpriteData::InnerUv(s);
  UiEdges border = engine::SpriteData::Border(s);
  Vec2 spriteSize = s.PixelSize();
  Rect r = GetPixelAdjustedRect();
  float ppu = pixelsPerUnit();
  float tileWidth = (spriteSize.x - border.left - border.right) / ppu;
  float tileHeight = (spriteSize.y - border.bottom - border.top) / ppu;
  border = GetAdjustedBorders(Divided(border, ppu), r);

  Vec2 uvMin{inner.left, inner.bottom}, uvMax{inner.right, inner.top};
  float xMin = border.left, xMax = r.width - border.right;
  float yMin = border.bottom, yMax = r.height - border.top;
  if (tileWidth <= 0) tileWidth = xMax - xMin;
  if (tileHeight <= 0) tileHeight = yMax - yMin;

  mesh.Clear();
  const Vec2 origin{r.x, r.y};
  auto quad = [&](Vec2 min, Vec2 max, Vec2 uv0, Vec2 uv1) {
    mesh.AddRect(min + origin, max + origin, color_, uv0, uv1);
  };
  const bool bordered = hasBorder();

  if (!bordered && TilesByWrapping(s)) {
    if (!m_FillCenter) return;
    // The texture's own repetition draws the tiles.
    Vec2 repeats{tileWidth > 0 ? (xMax - xMin) / tileWidth : 0, tileHeight > 0 ? (yMax - yMin) / tileHeight : 0};
    quad({xMin, yMin}, {xMax, yMax}, {uvMin.x * repeats.x, uvMin.y * repeats.y},
         {uvMax.x * repeats.x, uvMax.y * repeats.y});
    return;
  }

  double nW = 0, nH = 0, vertices = 0;
  if (m_FillCenter) {
    nW = TileCount(xMax - xMin, tileWidth);
    nH = TileCount(yMax - yMin, tileHeight);
    vertices = bordered ? (nW + 2) * (nH + 2) * 4 : nW * nH * 4;
  } else if (bordered) {
    nW = TileCount(xMax - xMin, tileWidth);
    nH = TileCount(yMax - yMin, tileHeight);
    vertices = (nW + nH + 2) * 2 * 4;
  }
  if (vertices > kMaxVertices) {
    engine::Log::Error("Too many sprite tiles on Image \"" + Owner()->Name() +
                       "\". The tile size will be increased. To remove the limit on the number of tiles, convert the "
                       "Sprite to an Advanced texture, remove the borders, clear the Packing tag and set the Wrap "
                       "mode to Repeat.");
    if (nW == 0 || nH == 0) {
      // Only one axis has room (only bordered images get here): it takes the whole budget of
      // its two edges, instead of a ratio with nothing.
      double along = std::floor(kMaxVertices / 8) - 2;
      (nW == 0 ? nH : nW) = along;
    } else if (m_FillCenter) {
      double ratio = bordered ? (nW + 2) / (nH + 2) : nW / nH;
      double w = std::sqrt(16250 / ratio), h = w * ratio;
      if (bordered) w -= 2, h -= 2;
      nW = ReducedCount(w, xMax - xMin);
      nH = ReducedCount(h, yMax - yMin);
    } else {
      double ratio = nW / nH;
      double w = 16246 / (2 * (1 + ratio)), h = w * ratio;
      nW = ReducedCount(w, xMax - xMin);
      nH = ReducedCount(h, yMax - yMin);
    }
    if (nW > 0) tileWidth = static_cast<float>((xMax - xMin) / nW);
    if (nH > 0) tileHeight = static_cast<float>((yMax - yMin) / nH);
  }
  const auto columns = static_cast<long long>(nW), rows = static_cast<long long>(nH);

  Vec2 clipped = uvMax;
  if (m_FillCenter) {
    for (long long j = 0; j < rows; ++j) {
      float y1 = yMin + j * tileHeight, y2 = yMin + (j + 1) * tileHeight;
      if (y2 > yMax) {
        clipped.y = ClippedUv(uvMin.y, uvMax.y, yMax, y1, y2);
        y2 = yMax;
      }
      clipped.x = uvMax.x;
      for (long long i = 0; i < columns; ++i) {
        float x1 = xMin + i * tileWidth, x2 = xMin + (i + 1) * tileWidth;
        if (x2 > xMax) {
          clipped.x = ClippedUv(uvMin.x, uvMax.x, xMax, x1, x2);
          x2 = xMax;
        }
        quad({x1, y1}, {x2, y2}, uvMin, clipped);
      }
    }
  }
  if (!bordered) return;

  clipped = uvMax;
  for (long long j = 0; j < rows; ++j) {
    float y1 = yMin + j * tileHeight, y2 = yMin + (j + 1) * tileHeight;
    if (y2 > yMax) {
      clipped.y = ClippedUv(uvMin.y, uvMax.y, yMax, y1, y2);
      y2 = yMax;
    }
    quad({0, y1}, {xMin, y2}, {outer.left, uvMin.y}, {uvMin.x, clipped.y});
    quad({xMax, y1}, {r.width, y2}, {uvMax.x, uvMin.y}, {outer.right, clipped.y});
  }
  clipped = uvMax;
  for (long long i = 0; i < columns; ++i) {
    float x1 = xMin + i * tileWidth, x2 = xMin + (i + 1) * tileWidth;
    if (x2 > xMax) {
      clipped.x = ClippedUv(uvMin.x, uvMax.x, xMax, x1, x2);
      x2 = xMax;
    }
    quad({x1, 0}, {x2, yMin}, {uvMin.x, outer.bottom}, {clipped.x, uvMin.y});
    quad({x1, yMax}, {x2, r.height}, {uvMin.x, uvMax.y}, {clipped.x, outer.top});
  }
  quad({0, 0}, {xMin, yMin}, {outer.left, outer.bottom}, uvMin);
  quad({xMax, 0}, {r.width, yMin}, {uvMax.x, outer.bottom}, {outer.right, uvMin.y});
  quad({0, yMax}, {xMin, r.height}, {outer.left, uvMax.y}, {uvMin.x, outer.top});
  quad({xMax, yMax}, {r.width, r.height}, uvMax, {outer.right, outer.top});
}

// ---- LightweightImage: pointer hits ----

Vec2 LightweightImage::MapCoordinate(Vec2 local, Rect rect) const {
  const engine::Sprite& s = *activeSprite();
  Rect spriteRect = s.TextureRect();
  if (m_Type == Type::Simple || m_Type == Type::Filled) {
    return {rect.width != 0 ? local.x * spriteRect.width / rect.width : 0,
            rect.height != 0 ? local.y * spriteRect.height / rect.height : 0};
  }
  UiEdges border = engine::SpriteData::Border(s);
  UiEdges adjusted = GetAdjustedBorders(Divided(border, pixelsPerUnit()), rect);
  auto map = [this](float c, float size, float spriteSize, float nearBorder, float farBorder, float nearAdjusted,
                    float farAdjusted) {
    if (c <= nearAdjusted) return c;
    if (size - c <= farAdjusted) return c - (size - spriteSize);
    if (m_Type == Type::Sliced) {
      float span = size - farAdjusted - nearAdjusted;
      float t = span != 0 ? (c - nearAdjusted) / span : 0;
      return engine::Lerp(nearBorder, spriteSize - farBorder, t);
    }
    // A sprite that is all border has no centre to repeat: the point sits on the border's edge.
    float tile = spriteSize - nearBorder - farBorder;
    return (tile > 0 ? Repeat(c - nearAdjusted, tile) : 0) + nearBorder;
  };
  return {map(local.x, rect.width, spriteRect.width, border.left, border.right, adjusted.left, adjusted.right),
          map(local.y, rect.height, spriteRect.height, border.bottom, border.top, adjusted.bottom, adjusted.top)};
}

bool LightweightImage::IsRaycastLocationValid(Vec2 screen, const engine::Camera* camera) const {
  const float threshold = m_AlphaHitTestMinimumThreshold;
  if (threshold <= 0) return true;
  if (threshold > 1) return false;
  const auto& s = activeSprite();
  if (!s) return true;

  Vec2 local;
  if (!GetRectTransform()->ScreenPointToLocalPoint(screen, local, camera)) return false;
  Rect r = GetPixelAdjustedRect();
  Vec2 pivot = GetRectTransform()->Pivot();
  local += Vec2{pivot.x * r.width, pivot.y * r.height};
  local = MapCoordinate(local, r);

  const auto& image = s->GetImage();
  const bool readable = image && image->width > 0 && image->height > 0 &&
                        image->pixels.size() >= static_cast<std::size_t>(image->width) * image->height * 4;
  if (!readable) {
    engine::Log::Error(
        "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. The image "
        "of sprite \"" +
        s->Name() + "\" holds no pixels. Also make sure to disable sprite packing for this sprite.");
    return true;
  }
  Rect spriteRect = s->TextureRect();
  Vec2 normalized{local.x / spriteRect.width, local.y / spriteRect.height};
  float x = Lerp01(spriteRect.x, spriteRect.x + spriteRect.width, normalized.x) / image->width;
  float y = Lerp01(spriteRect.y, spriteRect.y + spriteRect.height, normalized.y) / image->height;
  return engine::SpriteData::SampleAlpha(*s, {x, y}) >= threshold;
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
  engine::TypeRegistry::Struct<CullStateChangedEvent>("CullStateChangedEvent")
      .Field("calls", &CullStateChangedEvent::calls);
  engine::TypeRegistry::Component<LightweightImage>("LightweightImage");
}

}  // namespace BriskoGames::UI
