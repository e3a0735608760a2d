/*
 * Turns sprites and texts into textured quads in screen pixels for Renderer::DrawMesh, and holds
 * the layer order by which Renderer::DrawList sorts. A sprite's local rectangle is cut into runs
 * along each axis, the runs are crossed into quads, and only then do the object and camera
 * matrices move the vertices. A text becomes one quad over an image rendered at its on-screen
 * size. The layer names are one unlocked list shared by the whole process, while each sprite
 * renderer caches its own material-shaded image.
 */
#include "engine/renderers.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/object.h"

namespace engine {
namespace {

// SetNames keeps "Default" in this list, so it is never empty and IndexOf has a valid fallback.
std::vector<std::string>& LayerNames() {
  static std::vector<std::string> names{"Default"};
  return names;
}

// One run along an axis: local positions p0..p1 show sprite pixels t0..t1 of the texture rect.
struct Segment {
  float p0, p1, t0, t1;
};

// Cuts one axis of the drawn rectangle into runs for the draw mode.
void Segments(SpriteDrawMode mode, float start, float length, float pixels, float lo, float hi, float unitsPerPixel,
              std::vector<Segment>& out) {
  out.clear();
  // Slicing without borders equals one stretched run. Tiled without borders goes on, since its
  // whole picture still has to repeat.
  if (mode == SpriteDrawMode::Simple || (lo == 0 && hi == 0 && mode == SpriteDrawMode::Sliced)) {
    out.push_back({start, start + length, 0, pixels});
    return;
  }
  float bl = lo * unitsPerPixel, bh = hi * unitsPerPixel;
  if (bl + bh > length && bl + bh > 0) {
    // Too small for its borders: shrink them alike, as there is no centre left.
    float k = length / (bl + bh);
    // Only the drawn lengths shrink; the pixel ranges stay whole, so borders are squashed, not
    // cropped. Borders of 0.1 and 0.3 units in a length of 0.2 give k = 0.5, hence 0.05 and 0.15.
    bl *= k, bh *= k;
  }
  if (bl > 0) out.push_back({start, start + bl, 0, lo});
  float c0 = start + bl, c1 = start + length - bh;
  float centrePixels = pixels - lo - hi;
  if (c1 > c0) {
    // A tiled sprite whose borders use up all its pixels has no centre to repeat, so it takes the
    // single stretched run too.
    if (mode == SpriteDrawMode::Sliced || centrePixels <= 0) {
      out.push_back({c0, c1, lo, pixels - hi});
    } else {
      constexpr int kMaxTiles = 256;  // a runaway size must not build millions of quads
      // Past the limit the tiles grow instead of leaving a gap: a centre of 1000 units with 1-unit
      // tiles gets tiles of about 3.9 units.
      float tile = std::max(centrePixels * unitsPerPixel, (c1 - c0) / kMaxTiles);
      // The small margin stops accumulated rounding from adding a sliver of a tile at the end.
      for (float p = c0; p < c1 - 1e-6f; p += tile) {
        // The last tile is cropped, not squeezed: a centre of 2.5 units with 1-unit tiles ends in
        // a half tile showing half the centre's pixels.
        float end = std::min(p + tile, c1);
        // Rounding can carry the last tile's end past the centre, out of the image.
        out.push_back({p, end, lo, std::min(lo + centrePixels * (end - p) / tile, pixels - hi)});
      }
    }
  }
  if (bh > 0) out.push_back({start + length - bh, start + length, pixels - hi, pixels});
  // A run that ends on a seam inside the image samples a hair inside its own pixels, so a stretched
  // centre never picks up the border's last row when sampling rounds down.
  constexpr float kInset = 1.0f / 64;
  // The inset must stay below the 1/32 texel that the renderer's upright-quad test tolerates, or
  // sliced quads would no longer qualify for plain copies.
  for (Segment& s : out) {
    if (s.t0 > 0 && s.t0 < pixels) s.t0 += kInset;
    if (s.t1 > 0 && s.t1 < pixels) s.t1 -= kInset;
  }
}

}  // namespace

const std::vector<std::string>& SortingLayers::Names() {
  return LayerNames();
}

// List order is draw order, the first name farthest back. Repeats keep their first place and a
// missing "Default" goes to the front: {"UI", "Back", "UI"} becomes {"Default", "UI", "Back"}.
void SortingLayers::SetNames(std::vector<std::string> names) {
  std::vector<std::string> unique;
  for (auto& n : names) {
    if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(std::move(n));
  }
  if (std::find(unique.begin(), unique.end(), "Default") == unique.end()) unique.insert(unique.begin(), "Default");
  LayerNames() = std::move(unique);
}

// An unknown name sorts as "Default", wherever that stands: index 1 in {"Back", "Default", "UI"}.
// Exists tells the two cases apart.
int SortingLayers::IndexOf(std::string_view name) {
  const auto& names = LayerNames();
  int fallback = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
    if (names[i] == "Default") fallback = static_cast<int>(i);
  }
  return fallback;
}

bool SortingLayers::Exists(std::string_view name) {
  const auto& names = LayerNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Appends without clearing, so several sprites can share one mesh. Sliced with four borders and
// room for a centre gives 3 x 3 runs: 9 quads, 36 vertices, 54 indices.
void AppendSpriteQuads(const Sprite& sprite, SpriteDrawMode mode, Rect rect, float unitsPerPixel, Color color,
                       std::vector<Vertex>& vertices, std::vector<int>& indices) {
  static thread_local std::vector<Segment> xs, ys;
  SpriteBorder b = sprite.Border();
  Vec2 px = sprite.PixelSize();
  Segments(mode, rect.x, rect.width, px.x, b.left, b.right, unitsPerPixel, xs);
  Segments(mode, rect.y, rect.height, px.y, b.bottom, b.top, unitsPerPixel, ys);
  for (const Segment& y : ys) {
    for (const Segment& x : xs) {
      int base = static_cast<int>(vertices.size());
      vertices.push_back({{x.p0, y.p0}, color, sprite.Uv({x.t0, y.t0})});
      vertices.push_back({{x.p1, y.p0}, color, sprite.Uv({x.t1, y.t0})});
      vertices.push_back({{x.p1, y.p1}, color, sprite.Uv({x.t1, y.t1})});
      vertices.push_back({{x.p0, y.p1}, color, sprite.Uv({x.t0, y.t1})});
      // Six indices per quad, in order, is the layout DrawMesh needs to test quads one by one for
      // copying.
      for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    }
  }
}

// ---- SpriteRenderer ----

Vec2 SpriteRenderer::Size() const {
  // One non-zero axis is enough to use size_ whole: (2, 0) has no height, and Draw then skips the
  // sprite.
  if (drawMode_ != SpriteDrawMode::Simple && (size_.x != 0 || size_.y != 0)) return size_;
  return sprite_ ? sprite_->Size() : Vec2{};
}

// The pivot is a fraction of the size and lands on the local origin: a 2 x 1 sprite with pivot
// (0.5, 0.5) spans -1..1 by -0.5..0.5.
Rect SpriteRenderer::LocalBounds() const {
  if (!sprite_) return {};
  Vec2 s = Size();
  Vec2 pivot = sprite_->Pivot();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// World-space upright box around all four transformed corners, so a turned sprite's box is larger
// than the sprite. Without an owner the local box is returned.
Rect SpriteRenderer::Bounds() const {
  Rect r = LocalBounds();
  if (!sprite_ || !Owner()) return r;
  Affine2 m = Owner()->LocalToWorld();
  Vec2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}), m.Apply({r.x + r.width, r.y + r.height}),
               m.Apply({r.x, r.y + r.height})};
  float x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
  for (Vec2 p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void SpriteRenderer::Draw(Renderer& renderer, const Camera& camera) {
  if (!sprite_ || color_.a <= 0) return;
  Rect local = LocalBounds();
  if (local.width == 0 || local.height == 0) return;
  Affine2 m = camera.WorldToScreenMatrix() * Owner()->LocalToWorld();
  // Flipping mirrors about the pivot, which is the local origin.
  if (flipX_) m.a = -m.a, m.b = -m.b;
  if (flipY_) m.c = -m.c, m.d = -m.d;

  Vec2 corners[4] = {m.Apply({local.x, local.y}), m.Apply({local.x + local.width, local.y}),
                     m.Apply({local.x + local.width, local.y + local.height}),
                     m.Apply({local.x, local.y + local.height})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (Vec2 p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  if (x1 < 0 || y1 < 0 || x0 > renderer.Width() || y0 > renderer.Height()) return;

  // Buffers shared by the sprites drawn on this thread, kept for their capacity.
  static thread_local std::vector<Vertex> vertices;
  static thread_local std::vector<int> indices;
  vertices.clear();
  indices.clear();
  // Cutting happens in local units, where the rectangle is upright and borders keep their size
  // however far size_ stretches the sprite.
  AppendSpriteQuads(*sprite_, drawMode_, local, 1.0f / sprite_->PixelsPerUnit(), color_, vertices, indices);
  for (Vertex& v : vertices) v.position = m.Apply(v.position);
  renderer.DrawMesh(DrawnTexture(renderer), vertices, indices);
}

Texture* SpriteRenderer::DrawnTexture(Renderer& renderer) {
  if (!material_) return renderer.SpriteTexture(*sprite_);
  Shaded& s = shaded_;
  const Rect rect = sprite_->TextureRect();
  // The version catches a material edited in place, which its pointer alone would not show.
  if (s.from != sprite_->GetImage() || s.rect != rect || s.material != material_.get() ||
      s.version != material_->Version()) {
    // A null result is cached as well, so shading is not retried each frame and the plain sprite
    // is drawn.
    s = Shaded{sprite_->GetImage(), rect, material_.get(), material_->Version(),
               ShadeSpriteImage(*sprite_, *material_)};
  }
  // The renderer keeps the texture while the image lives: a replaced image's goes next frame.
  return s.image ? renderer.ImageTexture(s.image) : renderer.SpriteTexture(*sprite_);
}

// ---- TextRenderer ----

void TextRenderer::Draw(Renderer& renderer, const Camera& camera) {
  if (text_.empty() || fontSize_ <= 0 || color_.a <= 0) return;
  Affine2 m = camera.WorldToScreenMatrix() * Owner()->LocalToWorld();
  // Rendered at the size it shows on screen, so the glyphs stay crisp.
  float pixelsPerUnit = std::sqrt(m.c * m.c + m.d * m.d);
  float linePixels = fontSize_ * pixelsPerUnit;
  if (linePixels < 1) return;
  TextImage img = renderer.Text(text_, bold_, linePixels, align_);
  if (!img.texture || img.lineHeight <= 0) return;
  // Font sizes are whole points, so the image's line height can differ from linePixels; dividing
  // by the real one keeps lines fontSize_ apart. A size of 0.5 over 25 pixels makes 200 pixels 4
  // units wide.
  float unitsPerPixel = fontSize_ / img.lineHeight;
  float w = img.width * unitsPerPixel, h = img.height * unitsPerPixel;
  // The origin sits at the text's left edge, middle or right edge; vertically the block is always
  // centred.
  float x0 = align_ == TextAlign::Left ? 0 : (align_ == TextAlign::Center ? -w / 2 : -w);
  float y0 = -h / 2;
  Vertex v[4] = {{m.Apply({x0, y0 + h}), color_, {0, 0}},
                 {m.Apply({x0 + w, y0 + h}), color_, {1, 0}},
                 {m.Apply({x0 + w, y0}), color_, {1, 1}},
                 {m.Apply({x0, y0}), color_, {0, 1}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  renderer.DrawMesh(img.texture, v, idx);
}

}  // namespace engine
