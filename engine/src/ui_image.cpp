#include "engine/ui_image.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderer.h"

namespace engine {
namespace {

constexpr double kMaxVertices = 65000.0;

float Lerp01(float a, float b, float t) {
  return Lerp(a, b, Clamp(t, 0, 1));
}

void AddQuad(MeshBuilder& mesh, const Vec2 (&xy)[4], Color color, const Vec2 (&uv)[4]) {
  mesh.AddQuad({Vec3(xy[0]), color, uv[0]}, {Vec3(xy[1]), color, uv[1]}, {Vec3(xy[2]), color, uv[2]},
               {Vec3(xy[3]), color, uv[3]});
}

// Cuts one corner array for a radial fill: the corners other than the sector's centre move so
// that the quad covers the swept part.
void Cut(Vec2 (&p)[4], float cos, float sin, bool invert, int corner) {
  int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
  if (corner & 1) {
    if (sin > cos) {
      cos /= sin;
      sin = 1;
      if (invert) {
        p[i1].x = Lerp01(p[i0].x, p[i2].x, cos);
        p[i2].x = p[i1].x;
      }
    } else if (cos > sin) {
      sin /= cos;
      cos = 1;
      if (!invert) {
        p[i2].y = Lerp01(p[i0].y, p[i2].y, sin);
        p[i3].y = p[i2].y;
      }
    } else {
      cos = sin = 1;
    }
    if (!invert) {
      p[i3].x = Lerp01(p[i0].x, p[i2].x, cos);
    } else {
      p[i1].y = Lerp01(p[i0].y, p[i2].y, sin);
    }
  } else {
    if (cos > sin) {
      sin /= cos;
      cos = 1;
      if (!invert) {
        p[i1].y = Lerp01(p[i0].y, p[i2].y, sin);
        p[i2].y = p[i1].y;
      }
    } else if (sin > cos) {
      cos /= sin;
      sin = 1;
      if (invert) {
        p[i2].x = Lerp01(p[i0].x, p[i2].x, cos);
        p[i3].x = p[i2].x;
      }
    } else {
      cos = sin = 1;
    }
    if (invert) {
      p[i3].y = Lerp01(p[i0].y, p[i2].y, sin);
    } else {
      p[i1].x = Lerp01(p[i0].x, p[i2].x, cos);
    }
  }
}

}  // namespace

bool RadialCut(Vec2 (&xy)[4], Vec2 (&uv)[4], float fill, bool invert, int corner) {
  if (fill < 0.001f) return false;
  if (corner & 1) invert = !invert;
  if (!invert && fill > 0.999f) return true;
  float angle = Clamp(fill, 0, 1);
  if (invert) angle = 1 - angle;
  angle *= kPi / 2;
  float cos = std::cos(angle), sin = std::sin(angle);
  Cut(xy, cos, sin, invert, corner);
  Cut(uv, cos, sin, invert, corner);
  return true;
}

// ---- SpriteData ----

UiEdges SpriteData::OuterUv(const Sprite& sprite) {
  const auto& image = sprite.GetImage();
  if (!image || image->width <= 0 || image->height <= 0) return {};
  Rect r = sprite.TextureRect();
  float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  return {r.x / w, r.y / h, (r.x + r.width) / w, (r.y + r.height) / h};
}

UiEdges SpriteData::InnerUv(const Sprite& sprite) {
  const auto& image = sprite.GetImage();
  if (!image || image->width <= 0 || image->height <= 0) return {};
  Rect r = sprite.TextureRect();
  SpriteBorder b = sprite.Border();
  float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  return {(r.x + b.left) / w, (r.y + b.bottom) / h, (r.x + r.width - b.right) / w, (r.y + r.height - b.top) / h};
}

UiEdges SpriteData::Padding(const Sprite&) {
  return {};
}

UiEdges SpriteData::Border(const Sprite& sprite) {
  SpriteBorder b = sprite.Border();
  return {b.left, b.bottom, b.right, b.top};
}

Vec2 SpriteData::MinSize(const Sprite& sprite) {
  SpriteBorder b = sprite.Border();
  return {b.left + b.right, b.bottom + b.top};
}

float SpriteData::SampleAlpha(const Sprite& sprite, Vec2 uv) {
  const auto& image = sprite.GetImage();
  if (!image || image->width <= 0 || image->height <= 0) return 0;
  // Pixel centres sit at half pixels; rows are stored top first.
  float fx = Clamp(uv.x, 0, 1) * image->width - 0.5f;
  float fy = (1 - Clamp(uv.y, 0, 1)) * image->height - 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  auto at = [&](int x, int y) {
    x = std::clamp(x, 0, image->width - 1);
    y = std::clamp(y, 0, image->height - 1);
    return image->At(x, y).a / 255.0f;
  };
  float top = Lerp(at(x0, y0), at(x0 + 1, y0), tx);
  float bottom = Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
  return Lerp(top, bottom, ty);
}

// ---- UiImage ----

void UiImage::Awake() {
  if (fillOrigin_ < 0 ||
      ((fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) && fillOrigin_ > 1) ||
      fillOrigin_ > 3) {
    fillOrigin_ = 0;
  }
  fillAmount_ = Clamp(fillAmount_, 0, 1);
}

void UiImage::SetSprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == sprite_) return;
  sprite_ = std::move(sprite);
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
  fillOrigin_ = 0;
  SetVerticesDirty();
}

void UiImage::SetFillAmount(float amount) {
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
  const auto& s = ActiveSprite();
  float spritePpu = s ? s->PixelsPerUnit() : 100;
  Canvas* canvas = GetCanvas();
  float reference = canvas ? canvas->ReferencePixelsPerUnit() : 100;
  return spritePpu / (reference > 0 ? reference : 100);
}

void UiImage::SetNativeSize() {
  const auto& s = ActiveSprite();
  if (!s) return;
  float ppu = PixelsPerUnit();
  RectTransform* rt = GetRectTransform();
  rt->SetAnchorMax(rt->AnchorMin());
  rt->SetSizeDelta({s->TextureRect().width / ppu, s->TextureRect().height / ppu});
  SetAllDirty();
}

Texture* UiImage::MainTexture(Renderer& renderer) const {
  const auto& s = ActiveSprite();
  return s ? renderer.SpriteTexture(*s) : nullptr;
}

float UiImage::PreferredWidth() const {
  const auto& s = ActiveSprite();
  if (!s) return 0;
  if (type_ == UiImageType::Sliced || type_ == UiImageType::Tiled) return SpriteData::MinSize(*s).x / PixelsPerUnit();
  return s->TextureRect().width / PixelsPerUnit();
}

float UiImage::PreferredHeight() const {
  const auto& s = ActiveSprite();
  if (!s) return 0;
  if (type_ == UiImageType::Sliced || type_ == UiImageType::Tiled) return SpriteData::MinSize(*s).y / PixelsPerUnit();
  return s->TextureRect().height / PixelsPerUnit();
}

UiEdges UiImage::DrawingDimensions(bool preserveAspect) const {
  const auto& s = ActiveSprite();
  UiEdges padding = s ? SpriteData::Padding(*s) : UiEdges{};
  Vec2 size = s ? s->PixelSize() : Vec2{};
  Rect r = GetPixelAdjustedRect();
  float w = std::round(size.x), h = std::round(size.y);
  UiEdges f{w > 0 ? padding.left / w : 0, h > 0 ? padding.bottom / h : 0, w > 0 ? (w - padding.right) / w : 1,
            h > 0 ? (h - padding.top) / h : 1};
  if (preserveAspect && size.x * size.x + size.y * size.y > 0) {
    float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
    Vec2 pivot = GetRectTransform()->Pivot();
    if (spriteRatio > rectRatio) {
      float old = r.height;
      r.height = r.width / spriteRatio;
      r.y += (old - r.height) * pivot.y;
    } else {
      float old = r.width;
      r.width = r.height * spriteRatio;
      r.x += (old - r.width) * pivot.x;
    }
  }
  return {r.x + r.width * f.left, r.y + r.height * f.bottom, r.x + r.width * f.right, r.y + r.height * f.top};
}

UiEdges UiImage::AdjustedBorders(UiEdges b, Rect adjusted) const {
  Rect original = GetRectTransform()->GetRect();
  float* lo[2] = {&b.left, &b.bottom};
  float* hi[2] = {&b.right, &b.top};
  for (int axis = 0; axis < 2; ++axis) {
    float originalSize = axis == 0 ? original.width : original.height;
    float size = axis == 0 ? adjusted.width : adjusted.height;
    if (originalSize != 0) {
      float k = size / originalSize;
      *lo[axis] *= k, *hi[axis] *= k;
    }
    // Too small for both borders: they shrink alike and meet, instead of overlapping.
    float combined = *lo[axis] + *hi[axis];
    if (size < combined && combined != 0) {
      float k = size / combined;
      *lo[axis] *= k, *hi[axis] *= k;
    }
  }
  return b;
}

void UiImage::GenerateSimple(MeshBuilder& mesh, bool preserveAspect) const {
  UiEdges v = DrawingDimensions(preserveAspect);
  UiEdges uv = ActiveSprite() ? SpriteData::OuterUv(*ActiveSprite()) : UiEdges{};
  mesh.AddRect({v.left, v.bottom}, {v.right, v.top}, color_, {uv.left, uv.bottom}, {uv.right, uv.top});
}

void UiImage::GenerateSliced(MeshBuilder& mesh) const {
  if (!HasBorder()) {
    GenerateSimple(mesh, false);
    return;
  }
  const Sprite& s = *ActiveSprite();
  UiEdges outer = SpriteData::OuterUv(s), inner = SpriteData::InnerUv(s);
  UiEdges padding = SpriteData::Padding(s), border = SpriteData::Border(s);
  Rect r = GetPixelAdjustedRect();
  float ppu = PixelsPerUnit();
  UiEdges a = AdjustedBorders({border.left / ppu, border.bottom / ppu, border.right / ppu, border.top / ppu}, r);
  padding = {padding.left / ppu, padding.bottom / ppu, padding.right / ppu, padding.top / ppu};
  Vec2 p[4] = {{padding.left, padding.bottom},
               {a.left, a.bottom},
               {r.width - a.right, r.height - a.top},
               {r.width - padding.right, r.height - padding.top}};
  for (Vec2& q : p) q += Vec2{r.x, r.y};
  Vec2 t[4] = {
      {outer.left, outer.bottom}, {inner.left, inner.bottom}, {inner.right, inner.top}, {outer.right, outer.top}};
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (!fillCenter_ && x == 1 && y == 1) continue;
      mesh.AddRect({p[x].x, p[y].y}, {p[x + 1].x, p[y + 1].y}, color_, {t[x].x, t[y].y}, {t[x + 1].x, t[y + 1].y});
    }
  }
}

void UiImage::GenerateTiled(MeshBuilder& mesh) const {
  const Sprite& s = *ActiveSprite();
  UiEdges outer = SpriteData::OuterUv(s), inner = SpriteData::InnerUv(s), border = SpriteData::Border(s);
  Vec2 spriteSize = s.PixelSize();
  Rect r = GetPixelAdjustedRect();
  float ppu = PixelsPerUnit();
  float tileWidth = (spriteSize.x - border.left - border.right) / ppu;
  float tileHeight = (spriteSize.y - border.bottom - border.top) / ppu;
  border = AdjustedBorders({border.left / ppu, border.bottom / ppu, border.right / ppu, border.top / ppu}, r);
  Vec2 uvMin{inner.left, inner.bottom}, uvMax{inner.right, inner.top};
  float xMin = border.left, xMax = r.width - border.right;
  float yMin = border.bottom, yMax = r.height - border.top;
  if (tileWidth <= 0) tileWidth = xMax - xMin;
  if (tileHeight <= 0) tileHeight = yMax - yMin;
  bool hasBorder = HasBorder();
  Vec2 origin{r.x, r.y};
  auto quad = [&](Vec2 min, Vec2 max, Vec2 uv0, Vec2 uv1) {
    mesh.AddRect(min + origin, max + origin, color_, uv0, uv1);
  };

  long long nW = 0, nH = 0;
  auto tooMany = [&] {
    Log::Error("Too many sprite tiles on Image \"" + Owner()->Name() +
               "\". The tile size will be increased so that it stays under 65000 vertices.");
  };
  // An axis squeezed to its borders has no tiles; one with room keeps at least one after a cut.
  auto count = [](float extent, float tile) -> long long {
    return extent > 0 && tile > 0 ? static_cast<long long>(std::ceil(extent / tile)) : 0;
  };
  auto reduced = [](double value, float extent) -> long long {
    return extent > 0 ? std::max(1LL, static_cast<long long>(std::floor(value))) : 0;
  };
  auto resize = [&] {
    if (nW > 0) tileWidth = (xMax - xMin) / static_cast<float>(nW);
    if (nH > 0) tileHeight = (yMax - yMin) / static_cast<float>(nH);
  };
  if (tileWidth > 0 && tileHeight > 0) {
    if (fillCenter_) {
      nW = count(xMax - xMin, tileWidth);
      nH = count(yMax - yMin, tileHeight);
      double vertices = hasBorder ? (nW + 2.0) * (nH + 2.0) * 4.0 : static_cast<double>(nW) * nH * 4.0;
      if (vertices > kMaxVertices) {
        tooMany();
        double maxTiles = kMaxVertices / 4.0;
        if (nW == 0 || nH == 0) {
          // Only the borders' axis has room: it takes the whole budget, not a ratio with nothing.
          (nW == 0 ? nH : nW) = static_cast<long long>(std::floor(maxTiles / 2)) - 2;
        } else {
          double ratio = hasBorder ? (nW + 2.0) / (nH + 2.0) : static_cast<double>(nW) / static_cast<double>(nH);
          double w = std::sqrt(maxTiles / ratio), h = w * ratio;
          if (hasBorder) w -= 2, h -= 2;
          nW = reduced(w, xMax - xMin);
          nH = reduced(h, yMax - yMin);
        }
        resize();
      }
    } else if (hasBorder) {
      nW = count(xMax - xMin, tileWidth);
      nH = count(yMax - yMin, tileHeight);
      double vertices = (nH + nW + 2.0) * 2.0 * 4.0;
      if (vertices > kMaxVertices) {
        tooMany();
        double maxTiles = kMaxVertices / 4.0;
        if (nW == 0 || nH == 0) {
          (nW == 0 ? nH : nW) = static_cast<long long>(std::floor(maxTiles / 2)) - 2;
        } else {
          double ratio = static_cast<double>(nW) / static_cast<double>(nH);
          double w = (maxTiles - 4) / (2 * (1.0 + ratio)), h = w * ratio;
          nW = reduced(w, xMax - xMin);
          nH = reduced(h, yMax - yMin);
        }
        resize();
      }
    }
  }

  Vec2 clipped = uvMax;
  if (fillCenter_) {
    for (long long j = 0; j < nH; ++j) {
      float y1 = yMin + j * tileHeight, y2 = yMin + (j + 1) * tileHeight;
      if (y2 > yMax) {
        clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
        y2 = yMax;
      }
      clipped.x = uvMax.x;
      for (long long i = 0; i < nW; ++i) {
        float x1 = xMin + i * tileWidth, x2 = xMin + (i + 1) * tileWidth;
        if (x2 > xMax) {
          clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
          x2 = xMax;
        }
        quad({x1, y1}, {x2, y2}, uvMin, clipped);
      }
    }
  }
  if (!hasBorder) return;
  clipped = uvMax;
  for (long long j = 0; j < nH; ++j) {
    float y1 = yMin + j * tileHeight, y2 = yMin + (j + 1) * tileHeight;
    if (y2 > yMax) {
      clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
      y2 = yMax;
    }
    quad({0, y1}, {xMin, y2}, {outer.left, uvMin.y}, {uvMin.x, clipped.y});
    quad({xMax, y1}, {r.width, y2}, {uvMax.x, uvMin.y}, {outer.right, clipped.y});
  }
  clipped = uvMax;
  for (long long i = 0; i < nW; ++i) {
    float x1 = xMin + i * tileWidth, x2 = xMin + (i + 1) * tileWidth;
    if (x2 > xMax) {
      clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
      x2 = xMax;
    }
    quad({x1, 0}, {x2, yMin}, {uvMin.x, outer.bottom}, {clipped.x, uvMin.y});
    quad({x1, yMax}, {x2, r.height}, {uvMin.x, uvMax.y}, {clipped.x, outer.top});
  }
  quad({0, 0}, {xMin, yMin}, {outer.left, outer.bottom}, {uvMin.x, uvMin.y});
  quad({xMax, 0}, {r.width, yMin}, {uvMax.x, outer.bottom}, {outer.right, uvMin.y});
  quad({0, yMax}, {xMin, r.height}, {outer.left, uvMax.y}, {uvMin.x, outer.top});
  quad({xMax, yMax}, {r.width, r.height}, {uvMax.x, uvMax.y}, {outer.right, outer.top});
}

void UiImage::GenerateFilled(MeshBuilder& mesh) const {
  if (fillAmount_ < 0.001f) return;
  UiEdges v = DrawingDimensions(preserveAspect_);
  UiEdges outer = ActiveSprite() ? SpriteData::OuterUv(*ActiveSprite()) : UiEdges{};
  float tx0 = outer.left, ty0 = outer.bottom, tx1 = outer.right, ty1 = outer.top;
  if (fillMethod_ == FillMethod::Horizontal) {
    float fill = (tx1 - tx0) * fillAmount_;
    if (fillOrigin_ == 1) {
      v.left = v.right - (v.right - v.left) * fillAmount_;
      tx0 = tx1 - fill;
    } else {
      v.right = v.left + (v.right - v.left) * fillAmount_;
      tx1 = tx0 + fill;
    }
  } else if (fillMethod_ == FillMethod::Vertical) {
    float fill = (ty1 - ty0) * fillAmount_;
    if (fillOrigin_ == 1) {
      v.bottom = v.top - (v.top - v.bottom) * fillAmount_;
      ty0 = ty1 - fill;
    } else {
      v.top = v.bottom + (v.top - v.bottom) * fillAmount_;
      ty1 = ty0 + fill;
    }
  }
  Vec2 xy[4] = {{v.left, v.bottom}, {v.left, v.top}, {v.right, v.top}, {v.right, v.bottom}};
  Vec2 uv[4] = {{tx0, ty0}, {tx0, ty1}, {tx1, ty1}, {tx1, ty0}};
  bool radial = fillMethod_ != FillMethod::Horizontal && fillMethod_ != FillMethod::Vertical;
  if (fillAmount_ >= 1 || !radial) {
    AddQuad(mesh, xy, color_, uv);
    return;
  }
  // One part of the rectangle by fractions of it: corners 0 and 1 on the left, 0 and 3 below.
  auto part = [&](float fx0, float fx1, float fy0, float fy1) {
    xy[0].x = xy[1].x = Lerp01(v.left, v.right, fx0);
    xy[2].x = xy[3].x = Lerp01(v.left, v.right, fx1);
    xy[0].y = xy[3].y = Lerp01(v.bottom, v.top, fy0);
    xy[1].y = xy[2].y = Lerp01(v.bottom, v.top, fy1);
    uv[0].x = uv[1].x = Lerp01(tx0, tx1, fx0);
    uv[2].x = uv[3].x = Lerp01(tx0, tx1, fx1);
    uv[0].y = uv[3].y = Lerp01(ty0, ty1, fy0);
    uv[1].y = uv[2].y = Lerp01(ty0, ty1, fy1);
  };
  if (fillMethod_ == FillMethod::Radial90) {
    if (RadialCut(xy, uv, fillAmount_, fillClockwise_, fillOrigin_)) AddQuad(mesh, xy, color_, uv);
  } else if (fillMethod_ == FillMethod::Radial180) {
    for (int side = 0; side < 2; ++side) {
      int even = fillOrigin_ > 1 ? 1 : 0;
      if (fillOrigin_ == 0 || fillOrigin_ == 2) {
        if (side == even) {
          part(0, 0.5f, 0, 1);
        } else {
          part(0.5f, 1, 0, 1);
        }
      } else if (side == even) {
        part(0, 1, 0.5f, 1);
      } else {
        part(0, 1, 0, 0.5f);
      }
      float value = fillClockwise_ ? fillAmount_ * 2 - side : fillAmount_ * 2 - (1 - side);
      if (RadialCut(xy, uv, Clamp(value, 0, 1), fillClockwise_, (side + fillOrigin_ + 3) % 4)) {
        AddQuad(mesh, xy, color_, uv);
      }
    }
  } else {
    for (int corner = 0; corner < 4; ++corner) {
      float fx0 = corner < 2 ? 0 : 0.5f, fx1 = corner < 2 ? 0.5f : 1;
      float fy0 = (corner == 0 || corner == 3) ? 0 : 0.5f, fy1 = (corner == 0 || corner == 3) ? 0.5f : 1;
      part(fx0, fx1, fy0, fy1);
      int k = (corner + fillOrigin_) % 4;
      float value = fillClockwise_ ? fillAmount_ * 4 - k : fillAmount_ * 4 - (3 - k);
      if (RadialCut(xy, uv, Clamp(value, 0, 1), fillClockwise_, (corner + 2) % 4)) AddQuad(mesh, xy, color_, uv);
    }
  }
}

void UiImage::OnPopulateMesh(MeshBuilder& mesh) {
  if (!ActiveSprite()) {
    Graphic::OnPopulateMesh(mesh);
    return;
  }
  switch (type_) {
    case UiImageType::Simple: GenerateSimple(mesh, preserveAspect_); break;
    case UiImageType::Sliced: GenerateSliced(mesh); break;
    case UiImageType::Tiled: GenerateTiled(mesh); break;
    case UiImageType::Filled: GenerateFilled(mesh); break;
  }
}

bool UiImage::IsRaycastLocationValid(Vec2 screen, const Camera* camera) const {
  if (alphaHitThreshold_ <= 0) return true;
  if (alphaHitThreshold_ > 1) return false;
  const auto& s = ActiveSprite();
  if (!s) return true;
  Vec2 local;
  if (!GetRectTransform()->ScreenPointToLocalPoint(screen, local, camera)) return false;
  Rect r = GetPixelAdjustedRect();
  Vec2 pivot = GetRectTransform()->Pivot();
  local += Vec2{pivot.x * r.width, pivot.y * r.height};
  Rect tr = s->TextureRect();
  Vec2 size{tr.width, tr.height};
  Vec2 px;
  if (type_ == UiImageType::Simple || type_ == UiImageType::Filled) {
    px = {r.width != 0 ? local.x * size.x / r.width : 0, r.height != 0 ? local.y * size.y / r.height : 0};
  } else {
    UiEdges b = SpriteData::Border(*s);
    float ppu = PixelsPerUnit();
    UiEdges a = AdjustedBorders({b.left / ppu, b.bottom / ppu, b.right / ppu, b.top / ppu}, r);
    auto map = [&](float c, float rsize, float pixels, float nearB, float farB, float nearA, float farA) {
      if (c <= nearA) return c;
      if (rsize - c <= farA) return c - (rsize - pixels);
      if (type_ == UiImageType::Sliced) {
        float span = rsize - farA - nearA;
        float t = span != 0 ? (c - nearA) / span : 0;
        return Lerp(nearB, pixels - farB, t);
      }
      float tile = pixels - nearB - farB;
      if (tile <= 0) return c;
      return std::fmod(c - nearA, tile) + nearB;
    };
    px = {map(local.x, r.width, size.x, b.left, b.right, a.left, a.right),
          map(local.y, r.height, size.y, b.bottom, b.top, a.bottom, a.top)};
  }
  const auto& image = s->GetImage();
  if (!image || image->width <= 0 || image->height <= 0) return true;
  Vec2 uv{(tr.x + Clamp(px.x / size.x, 0, 1) * tr.width) / image->width,
          (tr.y + Clamp(px.y / size.y, 0, 1) * tr.height) / image->height};
  return SpriteData::SampleAlpha(*s, uv) >= alphaHitThreshold_;
}

}  // namespace engine
