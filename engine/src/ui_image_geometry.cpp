/*
 * Computes the vertices and texture coordinates of sprite images, and the way back from a point to
 * the texture. ImageFrame::Of gathers the rectangle, sprite and border data once, and the drawing
 * functions work from that frame alone. Sizes in sprite pixels are divided by pixelsPerUnit to
 * become rectangle units. Sliced and tiled images share the border adjustment with the hit test,
 * so that the test follows what is drawn. Radial fills split the rectangle into parts and cut
 * positions and texture coordinates by the same angle.
 */
#include "engine/ui_image_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/ui_canvas.h"
#include "engine/ui_rect_transform.h"

namespace engine {
namespace {

constexpr double kMaxVertices = 65000;
// Beyond this many tiles an axis is over the vertex limit anyway; the cap keeps the reduction's
// ratios finite for absurdly small tiles.
constexpr double kMaxTileCount = 1e7;

float Lerp01(float a, float b, float t) {
  return Lerp(a, b, Clamp(t, 0, 1));
}

// Converts edges from sprite pixels to rectangle units; k must not be zero.
UiEdges Divided(UiEdges e, float k) {
  return {e.left / k, e.bottom / k, e.right / k, e.top / k};
}

void AddQuad(MeshBuilder& mesh, const std::array<Vec3, 4>& xy, Color color, const std::array<Vec3, 4>& uv) {
  mesh.AddQuad({xy[0], color, uv[0].xy()}, {xy[1], color, uv[1].xy()}, {xy[2], color, uv[2].xy()},
               {xy[3], color, uv[3].xy()});
}

// Tiles needed along an axis; none when the axis has no room (or the tile no size), so that a
// rectangle squeezed to its borders never divides nothing by nothing.
double TileCount(float extent, float tile) {
  // Written as a negated comparison so that NaN also ends up as no tiles. Otherwise a started tile
  // counts as a whole one: 250 over tiles of 100 gives 3.
  if (!(extent > 0) || !(tile > 0)) return 0;
  return std::min(std::ceil(static_cast<double>(extent) / tile), kMaxTileCount);
}

// A count after the reduction: an axis with room keeps at least one tile.
double ReducedCount(double value, float extent) {
  return extent > 0 ? std::max(1.0, std::floor(value)) : 0;
}

// The part of the texture a tile cut at the far edge shows, along one axis.
float ClippedUv(float uvMin, float uvMax, float edge, float from, float to) {
  // A tile from 200 to 300 cut at 250 shows half of its texture, so uv 0 to 1 ends at 0.5.
  float span = to - from;
  return span > 0 ? uvMin + (uvMax - uvMin) * (edge - from) / span : uvMin;
}

// t wrapped into [0, length).
float Repeat(float t, float length) {
  // Rounding down also brings negative values into range: -1 with length 4 gives -1 + 4 = 3. The
  // clamp catches what rounding leaves just outside.
  return Clamp(t - std::floor(t / length) * length, 0, length);
}

// Corner `corner` is the sector's centre; the others move so that the quad covers the sector
// from where the sweep starts to the fill angle. Each pair reads the values before it writes.
void CutCorners(std::array<Vec3, 4>& p, float cos, float sin, bool invert, int corner) {
  // The larger of cos and sin is scaled to 1, which moves the point from the circle out to the
  // rectangle's edge. For corner 0 of a unit square at 30 degrees without invert, sin becomes 0.5
  // / 0.866 = 0.577; corners 1 and 2 both land on (1, 0.577), and with corner 3 they leave the
  // triangle between the bottom edge and the ray.
  const int i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
  // Next to an odd corner, the following corner lies at the same height; next to an even one, it
  // lies at the same x. The two branches are the same cut with these neighbours exchanged.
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
      // At exactly 45 degrees the ray meets the opposite corner, so both factors are 1.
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

// ---- SpriteData ----

UiEdges SpriteData::OuterUv(const Sprite& sprite) {
  // The edges are fractions of the whole image: a sprite at x 64 and 32 wide in an image of 256
  // spans 0.25 to 0.375. Without a usable image the result is all zeros, which avoids a division
  // by zero.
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
  // Each edge moves inwards by its border. With a left border of 8, the example above gives (64 +
  // 8) / 256 = 0.28125.
  return {(r.x + b.left) / w, (r.y + b.bottom) / h, (r.x + r.width - b.right) / w, (r.y + r.height - b.top) / h};
}

// Sprites here have no transparent margin cut away, so the padding terms in the drawing code come
// to nothing.
UiEdges SpriteData::Padding(const Sprite&) {
  return {};
}

UiEdges SpriteData::Border(const Sprite& sprite) {
  SpriteBorder b = sprite.Border();
  return {b.left, b.bottom, b.right, b.top};
}

// The smallest size in pixels at which opposite borders don't overlap.
Vec2 SpriteData::MinSize(const Sprite& sprite) {
  SpriteBorder b = sprite.Border();
  return {b.left + b.right, b.bottom + b.top};
}

bool SpriteData::Readable(const Sprite& sprite) {
  const auto& image = sprite.GetImage();
  // At reads four bytes per pixel, so the buffer must hold them all. The cast comes first so that
  // the product is computed in size_t and doesn't overflow int.
  return image && image->width > 0 && image->height > 0 &&
         image->pixels.size() >= static_cast<std::size_t>(image->width) * image->height * 4;
}

// Blends the four nearest pixels by distance. An unreadable sprite gives 0, so callers that want
// another result must ask Readable first.
float SpriteData::SampleAlpha(const Sprite& sprite, Vec2 uv) {
  if (!Readable(sprite)) return 0;
  const auto& image = sprite.GetImage();
  // Pixel centres sit at half pixels; rows are stored top first.
  float fx = Clamp(uv.x, 0, 1) * image->width - 0.5f;
  float fy = (1 - Clamp(uv.y, 0, 1)) * image->height - 0.5f;
  // In an image 4 wide, u = 0.5 gives fx = 1.5, an even mix of pixels 1 and 2. At u = 0, fx is
  // -0.5 and x0 is -1, which is why the lookup clamps its indices.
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

// ---- the frame ----

ImageFrame ImageFrame::Of(const Graphic& graphic, const Sprite& sprite, float pixelsPerUnit) {
  // Takes a snapshot, so it has to be made again after the graphic or the sprite changes. Both
  // rect and layoutRect are kept because borders are rescaled by the ratio between them.
  ImageFrame f;
  f.rect = graphic.GetPixelAdjustedRect();
  f.layoutRect = graphic.Rectangle()->GetRect();
  f.pivot = graphic.Rectangle()->Pivot();
  f.spriteRect = sprite.TextureRect();
  if (const auto& image = sprite.GetImage())
    f.textureSize = {static_cast<float>(image->width), static_cast<float>(image->height)};
  f.outerUv = SpriteData::OuterUv(sprite);
  f.innerUv = SpriteData::InnerUv(sprite);
  f.padding = SpriteData::Padding(sprite);
  f.border = SpriteData::Border(sprite);
  f.pixelsPerUnit = pixelsPerUnit;
  f.color = graphic.GetColor();
  return f;
}

float ImagePixelsPerUnit(const Sprite* sprite, const Canvas* canvas) {
  float spritePixelsPerUnit = sprite ? sprite->PixelsPerUnit() : 100;
  float reference = canvas ? canvas->ReferencePixelsPerUnit() : 100;
  // A sprite of 200 pixels per unit on a canvas with reference 100 gives 2, so a border of 20
  // pixels takes 10 units. A reference of 0 or less counts as 100, which keeps the division valid.
  return spritePixelsPerUnit / (reference > 0 ? reference : 100);
}

Vec2 ImagePreferredSize(const Sprite* sprite, UiImageType type, float pixelsPerUnit) {
  if (!sprite) return {};
  // Sliced and tiled images can shrink until only their borders are left, so they ask for no more
  // than that. The other types ask for the full sprite.
  Vec2 pixels = type == UiImageType::Sliced || type == UiImageType::Tiled
                    ? SpriteData::MinSize(*sprite)
                    : Vec2{sprite->TextureRect().width, sprite->TextureRect().height};
  return pixels / pixelsPerUnit;
}

void SetImageNativeSize(RectTransform& rect, const Sprite& sprite, float pixelsPerUnit) {
  // The anchors are brought together first; with no stretched span between them, the size delta is
  // the whole size.
  rect.SetAnchorMax(rect.AnchorMin());
  rect.SetSizeDelta({sprite.TextureRect().width / pixelsPerUnit, sprite.TextureRect().height / pixelsPerUnit});
}

int FittedFillOrigin(FillMethod method, int origin) {
  bool linear = method == FillMethod::Horizontal || method == FillMethod::Vertical;
  // The conditional applies to the whole condition. Origin 2 is kept for a radial method but
  // becomes 0 for a linear one, which has just two ends.
  return origin < 0 || (linear && origin > 1) || origin > 3 ? 0 : origin;
}

UiEdges ImageDrawingDimensions(const ImageFrame& frame, bool preserveAspect) {
  const UiEdges& padding = frame.padding;
  Vec2 size{frame.spriteRect.width, frame.spriteRect.height};
  Rect r = frame.rect;
  float w = std::round(size.x), h = std::round(size.y);
  // The padding is kept as fractions of the sprite, so it can be applied after the rectangle has
  // been fitted. A sprite without size falls back to the full range 0 to 1.
  UiEdges f{w > 0 ? padding.left / w : 0, h > 0 ? padding.bottom / h : 0, w > 0 ? (w - padding.right) / w : 1,
            h > 0 ? (h - padding.top) / h : 1};
  // The rectangle shrinks along one axis and the freed space is shared out by the pivot. A 100 by
  // 50 sprite in a 100 by 100 rectangle has ratio 2 against 1: the height becomes 50, and with
  // pivot 0.5 the bottom rises by 25.
  if (preserveAspect && !(size == Vec2{})) {
    float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
    if (spriteRatio > rectRatio) {
      float oldHeight = r.height;
      r.height = r.width / spriteRatio;
      r.y += (oldHeight - r.height) * frame.pivot.y;
    } else {
      float oldWidth = r.width;
      r.width = r.height * spriteRatio;
      r.x += (oldWidth - r.width) * frame.pivot.x;
    }
  }
  return {r.x + r.width * f.left, r.y + r.height * f.bottom, r.x + r.width * f.right, r.y + r.height * f.top};
}

UiEdges ImageAdjustedBorders(const ImageFrame& frame, UiEdges border) {
  // The pointers lead into the by-value parameter, so one loop can treat both axes and the
  // caller's borders stay as they were.
  float* nearEdge[2] = {&border.left, &border.bottom};
  float* farEdge[2] = {&border.right, &border.top};
  for (int axis = 0; axis < 2; ++axis) {
    float originalSize = axis == 0 ? frame.layoutRect.width : frame.layoutRect.height;
    float size = axis == 0 ? frame.rect.width : frame.rect.height;
    // Borders follow the change from the layout size to the drawn size; a layout size of zero
    // gives no ratio to apply.
    if (originalSize != 0) {
      float k = size / originalSize;
      *nearEdge[axis] *= k;
      *farEdge[axis] *= k;
    }
    // Too small for both borders: they shrink alike and meet instead of overlapping.
    float combined = *nearEdge[axis] + *farEdge[axis];
    // Two borders of 30 in a size of 40 are scaled by 40 / 60 to 20 each. The test for zero also
    // keeps the division valid.
    if (combined != 0 && size < combined) {
      float k = size / combined;
      *nearEdge[axis] *= k;
      *farEdge[axis] *= k;
    }
  }
  return border;
}

// ---- simple and sliced ----

void DrawSimpleImage(MeshBuilder& mesh, const ImageFrame& frame, bool preserveAspect) {
  UiEdges v = ImageDrawingDimensions(frame, preserveAspect);
  const UiEdges& uv = frame.outerUv;
  mesh.AddRect({v.left, v.bottom}, {v.right, v.top}, frame.color, {uv.left, uv.bottom}, {uv.right, uv.top});
}

void DrawSlicedImage(MeshBuilder& mesh, const ImageFrame& frame, bool fillCenter, std::array<Vec2, 4>& positions,
                     std::array<Vec2, 4>& uvs) {
  // Without borders there is nothing to slice, and the sprite is stretched over the whole
  // rectangle without keeping its aspect.
  if (!frame.HasBorder()) {
    DrawSimpleImage(mesh, frame, false);
    return;
  }
  const Rect& r = frame.rect;
  UiEdges adjusted = ImageAdjustedBorders(frame, Divided(frame.border, frame.pixelsPerUnit));
  UiEdges padding = Divided(frame.padding, frame.pixelsPerUnit);
  const UiEdges &outer = frame.outerUv, &inner = frame.innerUv;

  // Four cut lines per axis, held as points: x and y are read separately below. A width of 100
  // with borders of 10 is cut at 0, 10, 90 and 100.
  positions[0] = {padding.left, padding.bottom};
  positions[1] = {adjusted.left, adjusted.bottom};
  positions[2] = {r.width - adjusted.right, r.height - adjusted.top};
  positions[3] = {r.width - padding.right, r.height - padding.top};
  for (Vec2& p : positions) p += Vec2{r.x, r.y};
  uvs[0] = {outer.left, outer.bottom};
  uvs[1] = {inner.left, inner.bottom};
  uvs[2] = {inner.right, inner.top};
  uvs[3] = {outer.right, outer.top};

  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      // The middle cell is the only one that may be left out, which leaves eight quads as a frame.
      if (!fillCenter && x == 1 && y == 1) continue;
      mesh.AddRect({positions[x].x, positions[y].y}, {positions[x + 1].x, positions[y + 1].y}, frame.color,
                   {uvs[x].x, uvs[y].y}, {uvs[x + 1].x, uvs[y + 1].y});
    }
  }
}

// ---- tiled ----

bool DrawTiledImage(MeshBuilder& mesh, const ImageFrame& frame, bool fillCenter, bool byWrapping) {
  const Rect& r = frame.rect;
  const UiEdges &outer = frame.outerUv, &inner = frame.innerUv;
  const float ppu = frame.pixelsPerUnit;
  float tileWidth = (frame.spriteRect.width - frame.border.left - frame.border.right) / ppu;
  float tileHeight = (frame.spriteRect.height - frame.border.bottom - frame.border.top) / ppu;
  UiEdges border = ImageAdjustedBorders(frame, Divided(frame.border, ppu));

  Vec2 uvMin{inner.left, inner.bottom}, uvMax{inner.right, inner.top};
  float xMin = border.left, xMax = r.width - border.right;
  float yMin = border.bottom, yMax = r.height - border.top;
  // A sprite that is all border has no centre to repeat, so one tile is stretched over the free
  // space.
  if (tileWidth <= 0) tileWidth = xMax - xMin;
  if (tileHeight <= 0) tileHeight = yMax - yMin;

  const Vec2 origin{r.x, r.y};
  auto quad = [&](Vec2 min, Vec2 max, Vec2 uv0, Vec2 uv1) {
    mesh.AddRect(min + origin, max + origin, frame.color, uv0, uv1);
  };
  const bool bordered = frame.HasBorder();

  if (!bordered && byWrapping) {
    if (!fillCenter) return false;
    // The texture's own repetition draws the tiles.
    Vec2 repeats{tileWidth > 0 ? (xMax - xMin) / tileWidth : 0, tileHeight > 0 ? (yMax - yMin) / tileHeight : 0};
    // The coordinates run past 1 and the sampler wraps them: 250 units of tiles 100 wide, with uv
    // 0 to 1, end at 2.5 and show two and a half copies in one quad.
    quad({xMin, yMin}, {xMax, yMax}, {uvMin.x * repeats.x, uvMin.y * repeats.y},
         {uvMax.x * repeats.x, uvMax.y * repeats.y});
    return false;
  }

  // Counted in double because the product can be huge: two axes at the cap would give 4e14
  // vertices.
  double nW = 0, nH = 0, vertices = 0;
  if (fillCenter) {
    nW = TileCount(xMax - xMin, tileWidth);
    nH = TileCount(yMax - yMin, tileHeight);
    // The added 2 stands for the border rows and columns: 10 by 10 tiles need 12 * 12 quads, or
    // 576 vertices.
    vertices = bordered ? (nW + 2) * (nH + 2) * 4 : nW * nH * 4;
  } else if (bordered) {
    nW = TileCount(xMax - xMin, tileWidth);
    nH = TileCount(yMax - yMin, tileHeight);
    // Each column has two edge quads, each row two, and there are four corners: 10 by 10 gives 22
    // * 2 = 44 quads, or 176 vertices.
    vertices = (nW + nH + 2) * 2 * 4;
  }
  const bool tooMany = vertices > kMaxVertices;
  if (tooMany) {
    // The count that fits is 65000 / 8 - 2 = 8123, since (8123 + 2) * 8 is exactly 65000. This
    // holds with and without the centre, because the empty axis still adds its two borders.
    if (nW == 0 || nH == 0) {
      // Only one axis has room (only bordered images get here): it takes the whole budget of
      // its two edges, instead of a ratio with nothing.
      double along = std::floor(kMaxVertices / 8) - 2;
      (nW == 0 ? nH : nW) = along;
    } else if (fillCenter) {
      double ratio = bordered ? (nW + 2) / (nH + 2) : nW / nH;
      double w = std::sqrt(kMaxVertices / 4 / ratio), h = w * ratio;
      if (bordered) w -= 2, h -= 2;
      nW = ReducedCount(w, xMax - xMin);
      nH = ReducedCount(h, yMax - yMin);
    } else {
      double ratio = nW / nH;
      double w = (kMaxVertices / 4 - 4) / (2 * (1 + ratio)), h = w * ratio;
      nW = ReducedCount(w, xMax - xMin);
      nH = ReducedCount(h, yMax - yMin);
    }
    // The tiles are resized to fill the axis exactly with the new count: 1000 units in 8 tiles
    // makes each 125 wide.
    if (nW > 0) tileWidth = static_cast<float>((xMax - xMin) / nW);
    if (nH > 0) tileHeight = static_cast<float>((yMax - yMin) / nH);
  }
  const auto columns = static_cast<long long>(nW), rows = static_cast<long long>(nH);

  // The span of tile `index` along an axis, cut at the far edge; a cut tile shows only its part
  // of the texture, which lands in `clippedUv`.
  struct Span {
    float from, to;
  };
  auto span = [](long long index, float min, float max, float size, float uv0, float uv1, float& clippedUv) {
    // Both ends are computed from the index instead of being added up, so rounding errors don't
    // grow along the row.
    Span s{min + index * size, min + (index + 1) * size};
    // The uv is written only when the tile is cut, so the caller must set it to the full value
    // beforehand.
    if (s.to > max) {
      clippedUv = ClippedUv(uv0, uv1, max, s.from, s.to);
      s.to = max;
    }
    return s;
  };
  auto row = [&](long long j, Vec2& clipped) { return span(j, yMin, yMax, tileHeight, uvMin.y, uvMax.y, clipped.y); };
  auto column = [&](long long i, Vec2& clipped) { return span(i, xMin, xMax, tileWidth, uvMin.x, uvMax.x, clipped.x); };

  Vec2 clipped = uvMax;
  if (fillCenter) {
    for (long long j = 0; j < rows; ++j) {
      Span y = row(j, clipped);
      // The last column of the previous row may have left a cut x behind. The y needs no reset, as
      // it is cut only in the last row.
      clipped.x = uvMax.x;
      for (long long i = 0; i < columns; ++i) {
        Span x = column(i, clipped);
        quad({x.from, y.from}, {x.to, y.to}, uvMin, clipped);
      }
    }
  }
  if (!bordered) return tooMany;

  // The centre loops may leave cut values in both axes, which would shorten the first edge pieces.
  clipped = uvMax;
  for (long long j = 0; j < rows; ++j) {
    Span y = row(j, clipped);
    // The side strips repeat along y only; across, they run from the outer to the inner uv and are
    // never cut.
    quad({0, y.from}, {xMin, y.to}, {outer.left, uvMin.y}, {uvMin.x, clipped.y});
    quad({xMax, y.from}, {r.width, y.to}, {uvMax.x, uvMin.y}, {outer.right, clipped.y});
  }
  clipped = uvMax;
  for (long long i = 0; i < columns; ++i) {
    Span x = column(i, clipped);
    quad({x.from, 0}, {x.to, yMin}, {uvMin.x, outer.bottom}, {clipped.x, uvMin.y});
    quad({x.from, yMax}, {x.to, r.height}, {uvMin.x, uvMax.y}, {clipped.x, outer.top});
  }
  quad({0, 0}, {xMin, yMin}, {outer.left, outer.bottom}, uvMin);
  quad({xMax, 0}, {r.width, yMin}, {uvMax.x, outer.bottom}, {outer.right, uvMin.y});
  quad({0, yMax}, {xMin, r.height}, {outer.left, uvMax.y}, {uvMin.x, outer.top});
  quad({xMax, yMax}, {r.width, r.height}, uvMax, {outer.right, outer.top});
  return tooMany;
}

// ---- filled ----

void DrawFilledImage(MeshBuilder& mesh, const ImageFrame& frame, const ImageFill& fill, bool preserveAspect,
                     std::array<Vec3, 4>& xy, std::array<Vec3, 4>& uv) {
  // Below a thousandth no quad is added, which also avoids slivers in the radial cuts.
  if (fill.amount < 0.001f) return;

  UiEdges v = ImageDrawingDimensions(frame, preserveAspect);
  float x0 = v.left, y0 = v.bottom, x1 = v.right, y1 = v.top;
  const UiEdges& outer = frame.outerUv;
  float tx0 = outer.left, ty0 = outer.bottom, tx1 = outer.right, ty1 = outer.top;
  const float amount = fill.amount;

  // A strip grown from the near edge, or from the far one with origin 1 (Right, Top).
  auto strip = [&](float& near, float& far, float& uvNear, float& uvFar) {
    // For 0 to 100 at a quarter, origin 0 gives 0 to 25 and origin 1 gives 75 to 100. The uv is
    // cut by the same fraction, so the picture is cropped instead of squeezed.
    if (fill.origin == 1) {
      near = far - (far - near) * amount;
      uvNear = uvFar - (uvFar - uvNear) * amount;
    } else {
      far = near + (far - near) * amount;
      uvFar = uvNear + (uvFar - uvNear) * amount;
    }
  };
  if (fill.method == FillMethod::Horizontal) strip(x0, x1, tx0, tx1);
  if (fill.method == FillMethod::Vertical) strip(y0, y1, ty0, ty1);

  xy = {Vec3(x0, y0), Vec3(x0, y1), Vec3(x1, y1), Vec3(x1, y0)};
  uv = {Vec3(tx0, ty0), Vec3(tx0, ty1), Vec3(tx1, ty1), Vec3(tx1, ty0)};

  const bool radial = fill.method != FillMethod::Horizontal && fill.method != FillMethod::Vertical;
  // Linear fills are already cut, and a full radial fill needs no cut, so one quad is enough for
  // both.
  if (amount >= 1 || !radial) {
    AddQuad(mesh, xy, frame.color, uv);
    return;
  }

  // One part of the whole rectangle, by fractions of it: corners 0 and 1 on its left, 0 and 3
  // along its bottom.
  auto part = [&](float fx0, float fx1, float fy0, float fy1) {
    // Every x and y is written anew for each part, because the cut of the previous part has moved
    // the corners.
    xy[0].x = xy[1].x = Lerp(x0, x1, fx0);
    xy[2].x = xy[3].x = Lerp(x0, x1, fx1);
    xy[0].y = xy[3].y = Lerp(y0, y1, fy0);
    xy[1].y = xy[2].y = Lerp(y0, y1, fy1);
    uv[0].x = uv[1].x = Lerp(tx0, tx1, fx0);
    uv[2].x = uv[3].x = Lerp(tx0, tx1, fx1);
    uv[0].y = uv[3].y = Lerp(ty0, ty1, fy0);
    uv[1].y = uv[2].y = Lerp(ty0, ty1, fy1);
  };

  if (fill.method == FillMethod::Radial90) {
    if (RadialCut(xy, uv, amount, fill.clockwise, fill.origin)) AddQuad(mesh, xy, frame.color, uv);
    return;
  }

  if (fill.method == FillMethod::Radial180) {
    for (int side = 0; side < 2; ++side) {
      const int even = fill.origin > 1 ? 1 : 0;
      if (fill.origin == 0 || fill.origin == 2) {
        // The halves are left and right.
        if (side == even) {
          part(0, 0.5f, 0, 1);
        } else {
          part(0.5f, 1, 0, 1);
        }
      } else if (side == even) {
        // The halves are lower and upper.
        part(0, 1, 0.5f, 1);
      } else {
        part(0, 1, 0, 0.5f);
      }
      // The halves fill one after the other. Clockwise at 0.75, side 0 gets 1.5, clamped to 1, and
      // side 1 gets 0.5. Counterclockwise, the order is reversed.
      float value = fill.clockwise ? amount * 2 - side : amount * 2 - (1 - side);
      // The formula picks the corner where both halves touch the middle of the origin's edge. With
      // origin 0, the left half turns about corner 3 and the right half about corner 0, both at
      // the bottom centre.
      if (RadialCut(xy, uv, Clamp(value, 0, 1), fill.clockwise, (side + fill.origin + 3) % 4)) {
        AddQuad(mesh, xy, frame.color, uv);
      }
    }
    return;
  }

  for (int corner = 0; corner < 4; ++corner) {
    float fx0 = corner < 2 ? 0 : 0.5f, fx1 = corner < 2 ? 0.5f : 1;
    float fy0 = (corner == 0 || corner == 3) ? 0 : 0.5f, fy1 = (corner == 0 || corner == 3) ? 0.5f : 1;
    part(fx0, fx1, fy0, fy1);
    // k is the quarter's place in the sweep, shifted by the origin. Clockwise at 0.5 from origin
    // 0, quarters 0 and 1 get at least 1 and are drawn whole, while 2 and 3 get 0 or less and are
    // skipped.
    int k = (corner + fill.origin) % 4;
    float value = fill.clockwise ? amount * 4 - k : amount * 4 - (3 - k);
    // The corner opposite a quarter's own outer corner is the centre of the rectangle, about which
    // all four turn.
    if (RadialCut(xy, uv, Clamp(value, 0, 1), fill.clockwise, (corner + 2) % 4)) AddQuad(mesh, xy, frame.color, uv);
  }
}

// Cuts both quads in place, and false means that there is nothing to draw. The callers pass the
// clockwise flag as invert.
bool RadialCut(std::array<Vec3, 4>& xy, std::array<Vec3, 4>& uv, float fill, bool invert, int corner) {
  if (fill < 0.001f) return false;
  // At odd corners the edges lie mirrored, so the same turning direction needs the opposite cut.
  if (corner & 1) invert = !invert;
  if (!invert && fill > 0.999f) return true;
  float angle = Clamp(fill, 0, 1);
  // An inverted cut keeps the far side of the ray: a fill of 0.25 puts the ray at 0.75 of the
  // quarter turn, 67.5 degrees, and keeps what lies between it and 90.
  if (invert) angle = 1 - angle;
  angle *= 1.5707964f;
  const float cos = std::cos(angle), sin = std::sin(angle);
  // Positions and uv get the same cut, so the texture stays in place while the fill moves.
  CutCorners(xy, cos, sin, invert, corner);
  CutCorners(uv, cos, sin, invert, corner);
  return true;
}

// ---- pointer hits ----

Vec2 ImageHitUv(const ImageFrame& frame, UiImageType type, Vec2 local) {
  const Rect& r = frame.rect;
  const Rect& sprite = frame.spriteRect;
  // From the pivot to the lower left corner.
  local += Vec2{frame.pivot.x * r.width, frame.pivot.y * r.height};
  Vec2 pixel;
  if (type == UiImageType::Simple || type == UiImageType::Filled) {
    // The whole rectangle maps onto the whole sprite: 50 of 200 units on a sprite 64 wide is pixel
    // 16. An axis without size gives 0.
    pixel = {r.width != 0 ? local.x * sprite.width / r.width : 0,
             r.height != 0 ? local.y * sprite.height / r.height : 0};
  } else {
    const UiEdges& border = frame.border;
    UiEdges adjusted = ImageAdjustedBorders(frame, Divided(border, frame.pixelsPerUnit));
    auto map = [type](float c, float size, float spriteSize, float nearBorder, float farBorder, float nearAdjusted,
                      float farAdjusted) {
      if (c <= nearAdjusted) return c;
      // Measured from the far end, so that the far border keeps its distance: 195 of 200 on a
      // sprite of 60 gives 195 - 140 = 55.
      if (size - c <= farAdjusted) return c - (size - spriteSize);
      if (type == UiImageType::Sliced) {
        // The centre is stretched: with size 200, sprite 60 and borders of 10, the point 100 is
        // halfway along 180 units and maps to halfway between 10 and 50, pixel 30. Tiled, the same
        // point gives 90 wrapped by 40, which is 10, plus the border: pixel 20.
        float span = size - farAdjusted - nearAdjusted;
        float t = span != 0 ? (c - nearAdjusted) / span : 0;
        return Lerp(nearBorder, spriteSize - farBorder, t);
      }
      // A sprite that is all border has no centre to repeat: the point sits on the border's edge.
      float tile = spriteSize - nearBorder - farBorder;
      return (tile > 0 ? Repeat(c - nearAdjusted, tile) : 0) + nearBorder;
    };
    pixel = {map(local.x, r.width, sprite.width, border.left, border.right, adjusted.left, adjusted.right),
             map(local.y, r.height, sprite.height, border.bottom, border.top, adjusted.bottom, adjusted.top)};
  }
  Vec2 normalized{sprite.width != 0 ? pixel.x / sprite.width : 0, sprite.height != 0 ? pixel.y / sprite.height : 0};
  Vec2 texture{frame.textureSize.x != 0 ? frame.textureSize.x : 1, frame.textureSize.y != 0 ? frame.textureSize.y : 1};
  // The clamp holds the result inside the sprite's own area, so a packed neighbour is never
  // addressed. Halfway across a sprite at x 64 and 32 wide in a texture of 256, u is 80 / 256 =
  // 0.3125.
  return {Lerp01(sprite.x, sprite.x + sprite.width, normalized.x) / texture.x,
          Lerp01(sprite.y, sprite.y + sprite.height, normalized.y) / texture.y};
}

}  // namespace engine
