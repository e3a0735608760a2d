/*
 * Loads sprites from .png and .json files and puts them into the asset cache ahead of use. A JSON
 * sprite either names a PNG or lists shapes, which are checked and then painted or taken already
 * painted from the shape cache; faults travel up as DataError until LoadFile puts the file name in
 * front. Both preloading ways resolve paths on the caller's thread, decode on other threads into
 * one slot per file, and store the results back on the thread that asks. A file that fails to
 * decode leaves its slot null and is left out of the cache.
 */
#include "engine/sprite.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "engine/assets.h"
#include "engine/shape_cache.h"
#include "engine/worker_pool.h"

namespace engine {
namespace {

using nlohmann::json;

// A fault in a sprite file; the loader adds the file name in front.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Limits the sides given by "size" only. At this limit a picture of four one-byte channels takes
// 8192 * 8192 * 4 bytes, or 256 MiB.
constexpr int kMaxSide = 8192;

// Whole numbers pass as well as fractions, but a number inside a string does not: nothing is
// converted quietly.
float Number(const json& j, const std::string& what) {
  if (!j.is_number()) throw DataError("'" + what + "' must be a number");
  return j.get<float>();
}

// The length must match exactly, so callers index the result without checking it again.
std::vector<float> Numbers(const json& j, const std::string& what, std::size_t count) {
  if (!j.is_array() || j.size() != count)
    throw DataError("'" + what + "' must be an array of " + std::to_string(count) + " numbers");
  std::vector<float> out;
  for (const auto& v : j) out.push_back(Number(v, what));
  return out;
}

Vec2 Point(const json& j, const std::string& what) {
  auto v = Numbers(j, what, 2);
  return {v[0], v[1]};
}

// A width and height of zero are let through, since the Sprite constructor takes that pair to mean
// the whole image.
Rect RectOf(const json& j, const std::string& what) {
  auto v = Numbers(j, what, 4);
  if (v[2] < 0 || v[3] < 0) throw DataError("'" + what + "' has a negative width or height");
  return {v[0], v[1], v[2], v[3]};
}

// Gives 0 to 15, or -1 for a character that is no hex digit: 'c' is 2 + 10 = 12.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes text or an array of three or four numbers; alpha is 1 when left out. Array parts are
// clamped to 0..1, while malformed text is refused.
Color ColorOf(const json& j, const std::string& what) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    bool ok = s.size() == 7 || s.size() == 9;
    ok = ok && s[0] == '#';
    float c[4] = {1, 1, 1, 1};
    // The accepted lengths, 7 and 9, are odd, so s[i + 1] always exists. For "#ff8000", i = 1
    // fills c[0] with 255 / 255 = 1, i = 3 fills c[1] with 128 / 255, about 0.5, and i = 5 fills
    // c[2] with 0.
    for (std::size_t i = 1; ok && i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) {
        ok = false;
      } else {
        c[(i - 1) / 2] = (hi * 16 + lo) / 255.0f;
      }
    }
    if (!ok) throw DataError("'" + what + "' is not a colour (#rrggbb or #rrggbbaa): " + s);
    return {c[0], c[1], c[2], c[3]};
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < j.size(); ++i) c[i] = Clamp(Number(j[i], what), 0, 1);
    return {c[0], c[1], c[2], c[3]};
  }
  throw DataError("'" + what + "' must be a colour: \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
}

// Refusing unknown keys turns a misspelt optional key into an error; otherwise the default would
// be used with no sign of why.
void CheckKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& where) {
  for (const auto& [key, value] : j.items()) {
    bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
    if (!known) throw DataError(where + "unknown key '" + key + "'");
  }
}

// Builds one shape or throws a DataError without the shape's number, which FromJson adds. Each
// type has its own key list, so a key that suits another type, such as "radius" on a rect, is
// refused.
Shape ShapeOf(const json& j, Vec2 imageSize) {
  if (!j.is_object()) throw DataError("is not an object");
  if (!j.contains("type") || !j["type"].is_string()) throw DataError("needs a \"type\"");
  std::string type = j["type"].get<std::string>();
  Shape s;
  // A shape that gives no place of its own covers the whole picture.
  s.rect = {0, 0, imageSize.x, imageSize.y};
  if (type == "rect") {
    CheckKeys(j, {"type", "rect", "fill", "outline", "outlineWidth"}, "");
    s.kind = Shape::Kind::Rect;
    if (j.contains("rect")) s.rect = RectOf(j["rect"], "rect");
  } else if (type == "roundedRect") {
    CheckKeys(j, {"type", "rect", "radius", "fill", "outline", "outlineWidth"}, "");
    s.kind = Shape::Kind::RoundedRect;
    if (j.contains("rect")) s.rect = RectOf(j["rect"], "rect");
    if (j.contains("radius")) s.radius = Number(j["radius"], "radius");
    if (s.radius < 0) throw DataError("'radius' must not be negative");
  } else if (type == "circle") {
    CheckKeys(j, {"type", "center", "radius", "fill", "outline", "outlineWidth"}, "");
    s.kind = Shape::Kind::Ellipse;
    // Defaults to the largest circle that fits in the middle. In a 100 x 60 picture the centre is
    // (50, 30) and the radius 30, which makes the rect {20, 0, 60, 60}.
    Vec2 c{imageSize.x / 2, imageSize.y / 2};
    if (j.contains("center")) c = Point(j["center"], "center");
    float r = std::min(imageSize.x, imageSize.y) / 2;
    if (j.contains("radius")) r = Number(j["radius"], "radius");
    if (r <= 0) throw DataError("'radius' must be positive");
    s.rect = {c.x - r, c.y - r, 2 * r, 2 * r};
  } else if (type == "ellipse") {
    CheckKeys(j, {"type", "rect", "center", "radii", "fill", "outline", "outlineWidth"}, "");
    s.kind = Shape::Kind::Ellipse;
    // Either a rect, or centre and radii together, or neither, which keeps the full picture. Mixed
    // or half-given forms are refused, so no part of the input is silently dropped.
    if (j.contains("rect")) {
      if (j.contains("center") || j.contains("radii")) throw DataError("takes \"rect\" or \"center\" and \"radii\"");
      s.rect = RectOf(j["rect"], "rect");
    } else if (j.contains("center") || j.contains("radii")) {
      if (!j.contains("center") || !j.contains("radii")) throw DataError("needs both \"center\" and \"radii\"");
      Vec2 c = Point(j["center"], "center"), r = Point(j["radii"], "radii");
      if (r.x <= 0 || r.y <= 0) throw DataError("'radii' must be positive");
      s.rect = {c.x - r.x, c.y - r.y, 2 * r.x, 2 * r.y};
    }
  } else if (type == "polygon") {
    CheckKeys(j, {"type", "points", "fill", "outline", "outlineWidth"}, "");
    s.kind = Shape::Kind::Polygon;
    if (!j.contains("points") || !j["points"].is_array() || j["points"].size() < 3)
      throw DataError("'points' must list at least three [x, y] points");
    for (const auto& p : j["points"]) s.points.push_back(Point(p, "points"));
  } else {
    throw DataError("unknown type '" + type + "' (rect, roundedRect, circle, ellipse, polygon)");
  }
  // Shared by every type; a key left out keeps the default that Shape itself sets.
  if (j.contains("fill")) s.fill = ColorOf(j["fill"], "fill");
  if (j.contains("outline")) s.outline = ColorOf(j["outline"], "outline");
  if (j.contains("outlineWidth")) s.outlineWidth = Number(j["outlineWidth"], "outlineWidth");
  if (s.outlineWidth < 0) throw DataError("'outlineWidth' must not be negative");
  return s;
}

// Reads settings first, then gets the picture, then lets the Sprite constructor check the two
// against each other. Known faults leave as DataError, the one type to which LoadFile adds the
// file name.
std::shared_ptr<Sprite> FromJson(const std::filesystem::path& file, const std::string& name,
                                 const std::filesystem::path& shapeCache) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DataError("cannot open the file");
  // The bytes themselves: a baked picture is matched against them.
  const std::string recipe{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw DataError("cannot read the file");
  json j;
  try {
    // Comments are allowed in the file but stay part of the recipe, so editing one changes the
    // bytes the baked picture is matched against.
    j = json::parse(recipe, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    throw DataError(std::string("not valid JSON: ") + e.what());
  }
  if (!j.is_object()) throw DataError("the sprite must be a JSON object");
  CheckKeys(j, {"size", "shapes", "image", "ppu", "pivot", "border", "rect"}, "");

  SpriteSettings settings;
  if (j.contains("ppu")) settings.pixelsPerUnit = Number(j["ppu"], "ppu");
  // Written as a negated test so that NaN fails it too.
  if (!(settings.pixelsPerUnit > 0)) throw DataError("'ppu' must be positive");
  if (j.contains("pivot")) settings.pivot = Point(j["pivot"], "pivot");
  if (j.contains("border")) {
    auto b = Numbers(j["border"], "border", 4);
    if (std::any_of(b.begin(), b.end(), [](float v) { return v < 0; }))
      throw DataError("'border' must not be negative");
    settings.border = {b[0], b[1], b[2], b[3]};
  }
  if (j.contains("rect")) settings.rect = RectOf(j["rect"], "rect");

  std::shared_ptr<const Image> image;
  if (j.contains("image")) {
    if (j.contains("shapes") || j.contains("size"))
      throw DataError("takes either \"image\" or \"size\" and \"shapes\"");
    if (!j["image"].is_string()) throw DataError("'image' must be a file name");
    // The name is taken relative to the JSON file's own folder, not to the working directory.
    auto png = file.parent_path() / j["image"].get<std::string>();
    try {
      // LoadPng throws a plain runtime_error, which LoadFile would let pass without naming the
      // JSON file. Rewrapped, the message names both files.
      image = std::make_shared<const Image>(Image::LoadPng(png));
    } catch (const std::runtime_error& e) {
      throw DataError(e.what());
    }
  } else {
    if (!j.contains("size")) throw DataError("needs \"size\" (with \"shapes\") or \"image\"");
    Vec2 size = Point(j["size"], "size");
    // Whole numbers within the limit make the casts to int below exact.
    if (size.x < 1 || size.y < 1 || size.x > kMaxSide || size.y > kMaxSide || size.x != std::floor(size.x) ||
        size.y != std::floor(size.y))
      throw DataError("'size' must be whole pixels between 1 and " + std::to_string(kMaxSide));
    std::vector<Shape> shapes;
    if (j.contains("shapes")) {
      if (!j["shapes"].is_array()) throw DataError("'shapes' must be an array");
      for (std::size_t i = 0; i < j["shapes"].size(); ++i) {
        try {
          shapes.push_back(ShapeOf(j["shapes"][i], size));
        } catch (const DataError& e) {
          // Shapes are counted from zero in the message: "shape 2" is the third in the list.
          throw DataError("shape " + std::to_string(i) + ": " + e.what());
        }
      }
    }
    const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
    // The shapes have been parsed by now even when a baked picture is found, so a faulty shape is
    // reported either way. Without a baked picture they are painted here.
    if (auto baked = ShapeCache::Read(shapeCache, recipe, width, height)) {
      image = std::make_shared<const Image>(std::move(*baked));
    } else {
      image = std::make_shared<const Image>(RasterizeShapes(width, height, shapes));
    }
  }
  try {
    return std::make_shared<Sprite>(image, settings, name);
  } catch (const std::invalid_argument& e) {
    throw DataError(e.what());
  }
}

}  // namespace

// Reads in two steps: the first call reads the header and fills in the size, the second decodes
// into an image made to that size. Either failure throws with the file's path already in the
// message.
Image Image::LoadPng(const std::filesystem::path& file) {
  // libpng straight into the image's rows: no surface to convert and copy on the way.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.string().c_str())) {
    std::string reason = png.message;
    png_image_free(&png);
    throw std::runtime_error(file.string() + ": cannot read the image: " + reason);
  }
  // Asks libpng for 8-bit RGBA whatever the file holds, so palette, grey and 16-bit pictures come
  // out alike. The positive row stride below puts the top row first.
  png.format = PNG_FORMAT_RGBA;
  Image image(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    std::string reason = png.message;
    png_image_free(&png);
    throw std::runtime_error(file.string() + ": cannot read the image: " + reason);
  }
  return image;
}

void Image::SavePng(const std::filesystem::path& file) const {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // Speed over size: screenshots are written while a session or a benchmark waits for them.
  png.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_file(&png, file.string().c_str(), 0, pixels.data(), width * 4, nullptr)) {
    std::string reason = png.message;
    png_image_free(&png);
    throw std::runtime_error(file.string() + ": cannot write the image: " + reason);
  }
}

Sprite::Sprite(std::shared_ptr<const Image> image, const SpriteSettings& settings, std::string name)
    : image_(std::move(image)),
      rect_(settings.rect),
      pivot_(settings.pivot),
      pixelsPerUnit_(settings.pixelsPerUnit),
      border_(settings.border),
      name_(std::move(name)) {
  if (!image_) throw std::invalid_argument("a sprite needs an image");
  // Both sides zero means no rectangle was given, so the whole image is used. Zero on one side
  // only is not replaced and fails the next check.
  if (rect_.width == 0 && rect_.height == 0)
    rect_ = {0, 0, static_cast<float>(image_->width), static_cast<float>(image_->height)};
  // The rectangle must lie fully inside: in an image 64 wide, x = 40 with width 30 ends at 70 and
  // is refused.
  if (rect_.x < 0 || rect_.y < 0 || rect_.width <= 0 || rect_.height <= 0 || rect_.x + rect_.width > image_->width ||
      rect_.y + rect_.height > image_->height)
    throw std::invalid_argument("the texture rectangle lies outside the " + std::to_string(image_->width) + " x " +
                                std::to_string(image_->height) + " image");
  if (!(pixelsPerUnit_ > 0)) throw std::invalid_argument("pixels per unit must be positive");
  // Borders may meet but not overlap: left 10 and right 22 just fit a rectangle 32 wide, with
  // nothing left between them.
  if (border_.left + border_.right > rect_.width || border_.bottom + border_.top > rect_.height)
    throw std::invalid_argument("the border is wider than the texture rectangle");
}

std::shared_ptr<Sprite> Sprite::FromShapes(int width, int height, const std::vector<Shape>& shapes,
                                           const SpriteSettings& settings, std::string name) {
  return std::make_shared<Sprite>(std::make_shared<const Image>(RasterizeShapes(width, height, shapes)), settings,
                                  std::move(name));
}

// The extension alone picks the reader, in either letter case. A missing PNG is a DataError and
// gets the file name here; LoadPng's own errors already carry it and pass through unchanged.
std::shared_ptr<Sprite> Sprite::LoadFile(const std::filesystem::path& file, const std::string& name,
                                         const std::filesystem::path& shapeCache) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  try {
    if (ext == ".png") {
      if (!std::filesystem::exists(file)) throw DataError("no such file");
      return std::make_shared<Sprite>(std::make_shared<const Image>(Image::LoadPng(file)), SpriteSettings{}, name);
    }
    if (ext == ".json") return FromJson(file, name, shapeCache);
  } catch (const DataError& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  throw std::runtime_error(file.string() + ": a sprite is a .png or .json file");
}

// The pivot is a fraction of the size and lands on the local origin. A size of 2 x 1 with pivot
// (0.5, 0.5) gives {-1, -0.5, 2, 1}.
Rect Sprite::LocalBounds() const {
  Vec2 s = Size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

// Takes a point in pixels from the rectangle's origin. Its y counts upwards while the image's rows
// run down, hence the flip: with height 100, rect y 20 and p.y 10, v is 1 - 0.3 = 0.7.
Vec2 Sprite::Uv(Vec2 p) const {
  return {(rect_.x + p.x) / image_->width, 1.0f - (rect_.y + p.y) / image_->height};
}

namespace {

// The biggest pictures go to the threads first: started last, one alone would hold up the rest.
void LargestFirst(std::vector<std::string>& paths, std::vector<std::filesystem::path>& files) {
  // The size on disk serves as a rough measure of the work. For a JSON sprite that is the size of
  // its text, not of the picture it describes.
  std::vector<std::pair<std::uintmax_t, std::size_t>> order;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(files[i], missing);
    // A file whose size cannot be read counts as 0 and goes to the end; its error shows up when it
    // is loaded.
    order.emplace_back(missing ? 0 : size, i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> sortedPaths;
  std::vector<std::filesystem::path> sortedFiles;
  // Both lists are reordered by the same indices, so entry i still means the same sprite in each.
  for (const auto& [size, i] : order) {
    sortedPaths.push_back(std::move(paths[i]));
    sortedFiles.push_back(std::move(files[i]));
  }
  paths = std::move(sortedPaths);
  files = std::move(sortedFiles);
}

}  // namespace

// Returns only after the decoding is over, and leaves sprites that are already loaded alone.
void PreloadSprites(const std::vector<std::string>& paths) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (!Assets::IsLoaded<Sprite>(path)) missing.push_back(path);
  }
  if (missing.empty()) return;
  // Files are resolved here, on the caller's thread; the workers only read and decode.
  std::vector<std::filesystem::path> files;
  for (const std::string& path : missing) files.push_back(Assets::Resolve(path));
  LargestFirst(missing, files);
  const std::filesystem::path shapeCache = Assets::ShapeCache();
  // Each call writes only the slot of its own index, so the calls need no lock between them.
  std::vector<std::shared_ptr<Sprite>> loaded(missing.size());
  ParallelFor(missing.size(), 7, [&](std::size_t i) {
    try {
      loaded[i] = Sprite::LoadFile(files[i], missing[i], shapeCache);
    } catch (...) {
      // Reported by the real load, with the scene's context.
    }
  });
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (loaded[i]) Assets::Store<Sprite>(missing[i], loaded[i]);
  }
}

// Splits the paths into sprites already loaded, which are only held on to, and files to decode.
// The lists, the slots and the cache folder must all be complete before the thread starts, because
// it reads them without a lock.
SpritePrefetch::SpritePrefetch(std::vector<std::string> paths) {
  for (std::string& path : paths) {
    if (Assets::IsLoaded<Sprite>(path)) {
      // Keeps a reference so that the sprite cannot be freed before Commit.
      held_.push_back(Assets::Load<Sprite>(path));
      continue;
    }
    files_.push_back(Assets::Resolve(path));
    paths_.push_back(std::move(path));
  }
  LargestFirst(paths_, files_);
  loaded_.resize(paths_.size());
  if (paths_.empty()) {
    done_ = true;
    return;
  }
  shapeCache_ = Assets::ShapeCache();
  // One thread hands the files to a few helpers: the game's own thread is never held up.
  worker_ = std::thread([this] {
    // Half the pool at most, so a load that comes meanwhile still finds threads.
    const std::size_t helpers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u) - 1;
    ParallelFor(paths_.size(), helpers, [this](std::size_t i) {
      // Checked between files only: one already being decoded is finished first.
      if (cancelled_) return;
      try {
        loaded_[i] = Sprite::LoadFile(files_[i], paths_[i], shapeCache_);
      } catch (...) {
        // Reported by the real load, with the scene's context.
      }
    });
    done_ = true;
  });
}

SpritePrefetch::~SpritePrefetch() {
  // The flag goes up before the join, so the wait covers only files already begun. Destroying a
  // thread that has not been joined would end the program.
  cancelled_ = true;
  if (worker_.joinable()) worker_.join();
}

// Waits for the worker, so the slots can be read without a lock. A second call stores nothing
// more.
void SpritePrefetch::Commit() {
  if (worker_.joinable()) worker_.join();
  if (committed_) return;
  committed_ = true;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (loaded_[i]) Assets::Store<Sprite>(paths_[i], loaded_[i]);
  }
  // Cached again, or held by the level built since.
  loaded_.clear();
  held_.clear();
}

void RegisterSpriteLoader() {
  Assets::RegisterLoader<Sprite>(
      [](const std::string& path) { return Sprite::LoadFile(Assets::Resolve(path), path, Assets::ShapeCache()); });
}

}  // namespace engine
