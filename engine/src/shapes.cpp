// Rasterizing vector shapes into sprite images.
//
// Every shape is a signed distance in pixels (negative inside); a pixel takes 4 x 4 samples, each
// of which is outside, in the outline band (within outlineWidth of the edge) or in the fill. The
// covered fraction becomes the pixel's alpha, which is the anti-aliasing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "engine/sprite.h"

namespace engine {
namespace {

constexpr int kGrid = 4;

float BoxDistance(Vec2 p, Vec2 centre, Vec2 half, float radius) {
  float qx = std::fabs(p.x - centre.x) - half.x + radius;
  float qy = std::fabs(p.y - centre.y) - half.y + radius;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Exact for circles; for ellipses a first-order estimate, good in the band near the edge that
// outlines and anti-aliasing look at.
float EllipseDistance(Vec2 p, Vec2 centre, Vec2 radii) {
  if (radii.x <= 0 || radii.y <= 0) return std::numeric_limits<float>::max();
  float x = p.x - centre.x, y = p.y - centre.y;
  float k0 = std::sqrt((x / radii.x) * (x / radii.x) + (y / radii.y) * (y / radii.y));
  float k1 = std::sqrt((x / (radii.x * radii.x)) * (x / (radii.x * radii.x)) +
                       (y / (radii.y * radii.y)) * (y / (radii.y * radii.y)));
  if (k1 == 0) return -std::min(radii.x, radii.y);
  return k0 * (k0 - 1) / k1;
}

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab = b - a, ap = p - a;
  float len2 = Vec2::Dot(ab, ab);
  float t = len2 > 0 ? Clamp(Vec2::Dot(ap, ab) / len2, 0, 1) : 0;
  return (ap - ab * t).Length();
}

// Even-odd rule, so a self-crossing outline still reads sensibly.
float PolygonDistance(Vec2 p, const std::vector<Vec2>& pts) {
  bool inside = false;
  float best = std::numeric_limits<float>::max();
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    Vec2 a = pts[j], b = pts[i];
    if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    best = std::min(best, SegmentDistance(p, a, b));
  }
  return inside ? -best : best;
}

float Distance(const Shape& s, Vec2 p) {
  switch (s.kind) {
    case Shape::Kind::Rect:
      return BoxDistance(p, {s.rect.x + s.rect.width / 2, s.rect.y + s.rect.height / 2},
                         {s.rect.width / 2, s.rect.height / 2}, 0);
    case Shape::Kind::RoundedRect: {
      Vec2 half{s.rect.width / 2, s.rect.height / 2};
      float r = Clamp(s.radius, 0, std::min(half.x, half.y));
      return BoxDistance(p, {s.rect.x + half.x, s.rect.y + half.y}, half, r);
    }
    case Shape::Kind::Ellipse:
      return EllipseDistance(p, {s.rect.x + s.rect.width / 2, s.rect.y + s.rect.height / 2},
                             {s.rect.width / 2, s.rect.height / 2});
    case Shape::Kind::Polygon:
      return s.points.size() < 3 ? std::numeric_limits<float>::max() : PolygonDistance(p, s.points);
  }
  return std::numeric_limits<float>::max();
}

Rect BoundsOf(const Shape& s) {
  if (s.kind != Shape::Kind::Polygon) return s.rect;
  if (s.points.empty()) return {};
  float x0 = s.points[0].x, x1 = x0, y0 = s.points[0].y, y1 = y0;
  for (Vec2 p : s.points) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// lround's result for the non-negative values it gets here, without its cost: a float plus 0.5 is
// exact in double.
uint8_t ToByte(float v) {
  const float x = Clamp(v, 0, 1) * 255.0f;
  return static_cast<uint8_t>(static_cast<int>(static_cast<double>(x) + 0.5));
}

// Pixels after the one measured whose distances are sure to stay past `limit` (by the margin),
// for distances that change by at most one a pixel.
int SafeRun(float beyond) {
  constexpr float kMargin = 0.01f;  // the distances' own rounding, far from the edge
  return beyond > kMargin ? static_cast<int>(beyond - kMargin) : 0;
}

// Rows [rowBegin, rowEnd) of the canvas (counted as the shapes' y), every shape in order: bands
// of rows are independent, so big images are rasterized by several threads at once.
void RasterizeRows(int width, int height, const std::vector<Shape>& shapes, int rowBegin, int rowEnd,
                   std::vector<float>& canvas) {
  for (const Shape& shape : shapes) {
    Rect b = BoundsOf(shape);
    int px0 = std::max(0, static_cast<int>(std::floor(b.x)));
    int py0 = std::max(rowBegin, static_cast<int>(std::floor(b.y)));
    int px1 = std::min(width, static_cast<int>(std::ceil(b.x + b.width)));
    int py1 = std::min(rowEnd, static_cast<int>(std::ceil(b.y + b.height)));
    const Color& f = shape.fill;
    const Color& o = shape.outline;
    // Distances change by at most one per pixel moved (the ellipse's estimate does not promise
    // it), so from one measured pixel the run of pixels sure to stay outside, or deep in the
    // fill, needs no measuring at all.
    const bool runs = shape.kind != Shape::Kind::Ellipse || shape.rect.width == shape.rect.height;
    const float deepFill = -1.0f - std::max(shape.outlineWidth, 0.0f);
    for (int py = py0; py < py1; ++py) {
      for (int px = px0; px < px1; ++px) {
        float r = 0, g = 0, bl = 0, a = 0;
        // A pixel whose centre lies more than a pixel away from every edge is uniform and needs
        // no sampling.
        float centre = Distance(shape, {px + 0.5f, py + 0.5f});
        if (centre > 1.0f) {
          if (runs) px += SafeRun(centre - 1.0f);
          continue;
        }
        bool nearBand = shape.outlineWidth > 0 && std::fabs(centre + shape.outlineWidth) <= 1.0f;
        if (runs && centre < deepFill && f.a > 0) {
          const int last = std::min(px1 - 1, px + SafeRun(deepFill - centre));
          const float keep = 1 - f.a;
          for (; px <= last; ++px) {
            float* dst = &canvas[(static_cast<std::size_t>(height - 1 - py) * width + px) * 4];
            dst[0] = f.r * f.a + dst[0] * keep;
            dst[1] = f.g * f.a + dst[1] * keep;
            dst[2] = f.b * f.a + dst[2] * keep;
            dst[3] = f.a + dst[3] * keep;
          }
          --px;
          continue;
        }
        if (centre < -1.0f && !nearBand) {
          const Color& c = (shape.outlineWidth > 0 && centre > -shape.outlineWidth) ? o : f;
          r = c.r * c.a, g = c.g * c.a, bl = c.b * c.a, a = c.a;
        } else {
          for (int sy = 0; sy < kGrid; ++sy) {
            for (int sx = 0; sx < kGrid; ++sx) {
              Vec2 p{px + (sx + 0.5f) / kGrid, py + (sy + 0.5f) / kGrid};
              float d = Distance(shape, p);
              if (d > 0) continue;
              const Color& c = (shape.outlineWidth > 0 && d > -shape.outlineWidth) ? o : f;
              r += c.r * c.a, g += c.g * c.a, bl += c.b * c.a, a += c.a;
            }
          }
          constexpr float kInv = 1.0f / (kGrid * kGrid);
          r *= kInv, g *= kInv, bl *= kInv, a *= kInv;
        }
        if (a == 0) continue;
        float* dst = &canvas[(static_cast<std::size_t>(height - 1 - py) * width + px) * 4];
        float keep = 1 - a;
        dst[0] = r + dst[0] * keep;
        dst[1] = g + dst[1] * keep;
        dst[2] = bl + dst[2] * keep;
        dst[3] = a + dst[3] * keep;
      }
    }
  }
}

}  // namespace

Image RasterizeShapes(int width, int height, const std::vector<Shape>& shapes) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Premultiplied while compositing, straight alpha when stored.
  std::vector<float> canvas(static_cast<std::size_t>(width) * height * 4, 0.0f);
  // Threads pay off only for big images; each band writes its own rows.
  constexpr std::size_t kPixelsPerThread = 128 * 128;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const int threads = static_cast<int>(
      std::clamp<std::size_t>(pixels / kPixelsPerThread, 1, std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
  if (threads == 1) {
    RasterizeRows(width, height, shapes, 0, height, canvas);
  } else {
    std::vector<std::thread> workers;
    const int band = (height + threads - 1) / threads;
    for (int i = 0; i < threads; ++i) {
      const int begin = i * band, end = std::min(height, begin + band);
      if (begin >= end) break;
      workers.emplace_back([&, begin, end] { RasterizeRows(width, height, shapes, begin, end, canvas); });
    }
    for (std::thread& worker : workers) worker.join();
  }
  Image image(width, height);
  for (std::size_t i = 0; i < canvas.size(); i += 4) {
    float a = canvas[i + 3];
    if (a <= 0) continue;
    image.pixels[i] = ToByte(canvas[i] / a);
    image.pixels[i + 1] = ToByte(canvas[i + 1] / a);
    image.pixels[i + 2] = ToByte(canvas[i + 2] / a);
    image.pixels[i + 3] = ToByte(a);
  }
  return image;
}

}  // namespace engine
