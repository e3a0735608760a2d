#pragma once
// Sprites: a rectangle of an RGBA image with a pivot, a scale (pixels per unit) and borders for
// sliced drawing. The image comes from a PNG file or from a recipe of vector shapes, rasterized
// once: at build time into the folder of baked pictures, else at load.
//
// Coordinates inside a sprite (shapes, texture rectangle, border) are pixels with the origin at
// the bottom-left corner of the image and y up, like the rest of the engine. Image rows are
// stored top row first, as image files and textures keep them.
//
// Asset files (Assets::Load<Sprite>):
//   *.png   the whole image, pivot at the centre, 100 pixels per unit.
//   *.json  {"size": [w, h], "shapes": [...]}   shapes drawn in order, later ones on top
//           {"image": "door.png", ...}          a PNG next to the JSON file
//     with optional "ppu": 100, "pivot": [0.5, 0.5], "border": [left, bottom, right, top],
//     "rect": [x, y, w, h] (texture rectangle, default the whole image).
//   A shape: {"type": "rect" | "roundedRect" | "circle" | "ellipse" | "polygon",
//             "rect": [x, y, w, h]      rect, roundedRect, ellipse (default: the whole image)
//             "radius": r               roundedRect corners; circle with "center": [x, y]
//             "center": [x, y], "radii": [rx, ry]   ellipse instead of "rect"
//             "points": [[x, y], ...]   polygon, at least three
//             "fill": "#rrggbb" | "#rrggbbaa" | [r, g, b, a]   default white
//             "outline": colour, "outlineWidth": pixels       the band inside the edge}
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/math.h"

namespace engine {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(Rgba8, Rgba8) = default;
};

// An RGBA image with straight (not premultiplied) alpha.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, top row first

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
  // Row counted from the top, as stored.
  Rgba8 At(int x, int row) const {
    const uint8_t* p = &pixels[(static_cast<std::size_t>(row) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int row, Rgba8 c) {
    uint8_t* p = &pixels[(static_cast<std::size_t>(row) * width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }

  static Image LoadPng(const std::filesystem::path& file);  // throws std::runtime_error
  void SavePng(const std::filesystem::path& file) const;    // throws std::runtime_error
};

struct SpriteBorder {
  float left = 0, bottom = 0, right = 0, top = 0;  // pixels
  bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
  friend bool operator==(SpriteBorder, SpriteBorder) = default;
};

struct Shape {
  enum class Kind : uint8_t { Rect, RoundedRect, Ellipse, Polygon };
  Kind kind = Kind::Rect;
  Rect rect;                 // Rect, RoundedRect, and the bounding box of an Ellipse
  float radius = 0;          // RoundedRect corner radius
  std::vector<Vec2> points;  // Polygon, either winding
  Color fill = Color::White();
  Color outline = Color::Black();
  float outlineWidth = 0;  // 0: no outline
};

// Draws the shapes in order over a transparent image, anti-aliased by sampling a 4 x 4 grid in
// every pixel.
Image RasterizeShapes(int width, int height, const std::vector<Shape>& shapes);

struct SpriteSettings {
  Rect rect;               // texture rectangle in pixels; empty (0 x 0) means the whole image
  Vec2 pivot{0.5f, 0.5f};  // fraction of the texture rectangle, (0, 0) bottom-left
  float pixelsPerUnit = 100;
  SpriteBorder border;
};

class Sprite {
 public:
  Sprite(std::shared_ptr<const Image> image, const SpriteSettings& settings, std::string name = {});

  // Reads a .png or .json sprite file; throws std::runtime_error naming the file and the fault. A
  // recipe of shapes takes its picture from the folder of baked pictures when that holds one made
  // from exactly this file (engine/shape_cache.h), else it is rasterized here.
  static std::shared_ptr<Sprite> LoadFile(const std::filesystem::path& file, const std::string& name = {},
                                          const std::filesystem::path& shapeCache = {});
  static std::shared_ptr<Sprite> FromShapes(int width, int height, const std::vector<Shape>& shapes,
                                            const SpriteSettings& settings = {}, std::string name = {});

  const std::string& Name() const { return name_; }
  const std::shared_ptr<const Image>& GetImage() const { return image_; }
  Rect TextureRect() const { return rect_; }
  Vec2 Pivot() const { return pivot_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  SpriteBorder Border() const { return border_; }
  // Size of the texture rectangle in pixels and in world units.
  Vec2 PixelSize() const { return {rect_.width, rect_.height}; }
  Vec2 Size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
  // The sprite's extent in its own units, relative to the pivot.
  Rect LocalBounds() const;
  // Texture coordinates (0..1, v down as textures are stored) of a point given in pixels from
  // the bottom-left corner of the texture rectangle.
  Vec2 Uv(Vec2 pixelInRect) const;

 private:
  std::shared_ptr<const Image> image_;
  Rect rect_;
  Vec2 pivot_;
  float pixelsPerUnit_;
  SpriteBorder border_;
  std::string name_;
};

// Registers the Sprite loader with Assets (.png and .json by the path's ending). Safe to call
// more than once.
void RegisterSpriteLoader();

// Loads the sprites of these asset paths that are not loaded yet, several at once on worker
// threads, into the asset cache, so that building a level finds its pictures decoded. A sprite
// that fails here is left for its real load to report.
void PreloadSprites(const std::vector<std::string>& paths);

// The same ahead of time: the sprites decode on one worker thread while the game goes on, and
// Commit (on the main thread, any time later) waits for the rest and puts them in the asset cache.
// A prefetch dropped without Commit stops after the files in hand and throws its work away. The
// sprites already loaded when it starts are held until Commit, so that unloading the level they
// came with does not drop what the next one needs.
class SpritePrefetch {
 public:
  explicit SpritePrefetch(std::vector<std::string> paths);
  ~SpritePrefetch();
  SpritePrefetch(const SpritePrefetch&) = delete;
  SpritePrefetch& operator=(const SpritePrefetch&) = delete;

  void Commit();
  // Whether the decoding has ended (nothing to decode counts as ended).
  bool Done() const { return done_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::filesystem::path> files_;
  std::filesystem::path shapeCache_;
  std::vector<std::shared_ptr<Sprite>> loaded_;
  std::vector<std::shared_ptr<Sprite>> held_;
  std::thread worker_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  bool committed_ = false;
};

}  // namespace engine
