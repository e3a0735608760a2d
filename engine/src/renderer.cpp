#include "engine/renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "engine/camera.h"
#include "engine/camera_effect.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderers.h"
#include "engine/scene.h"

namespace engine {
namespace {

constexpr int64_t kTextKeepFrames = 120;  // a text unseen this many frames gives its texture back
// A stretched copy unused this many frames goes; at most this many screens of them are kept.
constexpr int64_t kStretchedKeepFrames = 30;
constexpr int kStretchedScreens = 4;
constexpr int kMaxTextPoints = 512;
constexpr int kMeasurePoints = 100;

std::filesystem::path& FontFile(bool bold) {
  static std::filesystem::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static std::filesystem::path boldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  return bold ? boldFile : regular;
}

uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::lround(Clamp(v, 0, 1) * 255.0f));
}

void Collect(const SceneObject* o, const Camera& camera, int& index,
             std::vector<std::pair<RendererComponent*, int>>& out) {
  if (!o->ActiveSelf()) return;
  if (camera.Sees(o->Layer())) {
    for (RendererComponent* r : o->GetComponents<RendererComponent>()) {
      if (r->Enabled()) out.emplace_back(r, index++);
    }
  }
  for (std::size_t i = 0; i < o->ChildCount(); ++i) Collect(o->Child(i), camera, index, out);
}

}  // namespace

// An upright quad the software renderer can copy or fill instead of filling two triangles.
struct Renderer::QuadCopy {
  SDL_Rect src{}, dst{};
  SDL_RendererFlip flip = SDL_FLIP_NONE;
  SDL_Color color{};
};

namespace {

constexpr float kSnap = 1.0f / 256;  // screen pixels counted as the same place
// Texels: sliced runs sample 1/64 texel inside their seams, which a copy's whole-texel source
// rectangle does exactly.
constexpr float kTexelSnap = 1.0f / 32;

bool Same(float a, float b) {
  return std::abs(a - b) <= kSnap;
}

// The texel edge a texture coordinate falls on, when it falls on one.
std::optional<int> Texel(float uv, int size) {
  float t = uv * static_cast<float>(size);
  float r = std::round(t);
  if (std::abs(t - r) > kTexelSnap || r < 0 || r > static_cast<float>(size)) return std::nullopt;
  return static_cast<int>(r);
}

// The pixels whose centres lie in [a, b), the rule the triangles are filled by.
int PixelEdge(float a) {
  return static_cast<int>(std::ceil(a - 0.5f));
}

}  // namespace

// Six indices forming two triangles over an upright rectangle, of one colour, whose texture
// coordinates map its edges to whole texels of an upright (maybe mirrored) source rectangle:
// what SDL can copy with exactly the triangles' result. Anything else (turned, skewed, a
// gradient, texture coordinates between texels or across the texture's edge) is not one.
std::optional<Renderer::QuadCopy> Renderer::UprightQuad(const Texture* texture, std::span<const Vertex> vertices,
                                                        std::span<const int> quad, int targetHeight) {
  int corners[4];
  int n = 0;
  for (int i : quad) {
    if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) return std::nullopt;
    if (std::find(corners, corners + n, i) != corners + n) continue;
    if (n == 4) return std::nullopt;
    corners[n++] = i;
  }
  if (n != 4) return std::nullopt;
  const Vertex& first = vertices[corners[0]];
  float x0 = first.position.x, x1 = x0, y0 = first.position.y, y1 = y0;
  for (int i : corners) {
    x0 = std::min(x0, vertices[i].position.x), x1 = std::max(x1, vertices[i].position.x);
    y0 = std::min(y0, vertices[i].position.y), y1 = std::max(y1, vertices[i].position.y);
  }
  if (x1 - x0 <= kSnap || y1 - y0 <= kSnap) return std::nullopt;
  // Each corner on one of the rectangle's four corners, each corner once.
  int seen = 0;
  int cornerOf[4];
  for (int k = 0; k < 4; ++k) {
    const Vec2 p = vertices[corners[k]].position;
    const bool right = Same(p.x, x1), top = Same(p.y, y1);
    if (!(right || Same(p.x, x0)) || !(top || Same(p.y, y0))) return std::nullopt;
    cornerOf[k] = (right ? 1 : 0) | (top ? 2 : 0);
    seen |= 1 << cornerOf[k];
  }
  if (seen != 0xF) return std::nullopt;
  // The corners the two triangles leave out must be opposite ones, so that they share the
  // diagonal and cover the rectangle once.
  auto leftOut = [&](std::span<const int> tri) {
    int used = 0;
    for (int i : tri) used |= 1 << cornerOf[std::find(corners, corners + 4, i) - corners];
    return std::popcount(static_cast<unsigned>(used)) == 3 ? std::countr_zero(static_cast<unsigned>(~used & 0xF)) : -1;
  };
  const int a = leftOut(quad.first(3)), b = leftOut(quad.last(3));
  if (a < 0 || b < 0 || (a ^ b) != 3) return std::nullopt;

  Renderer::QuadCopy out;
  const Color c = first.color;
  out.color = {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
  for (int i : corners) {
    const Color o = vertices[i].color;
    if (Byte(o.r) != out.color.r || Byte(o.g) != out.color.g || Byte(o.b) != out.color.b || Byte(o.a) != out.color.a)
      return std::nullopt;
  }
  if (texture) {
    // u must follow x alone and v follow y alone; the texel edges at the left and right, top and
    // bottom of the rectangle.
    std::optional<int> u[2], v[2];
    for (int k = 0; k < 4; ++k) {
      const Vec2 uv = vertices[corners[k]].uv;
      std::optional<int> tu = Texel(uv.x, texture->Width()), tv = Texel(uv.y, texture->Height());
      if (!tu || !tv) return std::nullopt;
      std::optional<int>& su = u[cornerOf[k] & 1];
      std::optional<int>& sv = v[cornerOf[k] >> 1];
      if ((su && *su != *tu) || (sv && *sv != *tv)) return std::nullopt;
      su = tu, sv = tv;
    }
    if (*u[0] == *u[1] || *v[0] == *v[1]) return std::nullopt;
    int flip = SDL_FLIP_NONE;
    // Screen y is up and texture v down: an unmirrored picture has its smaller v at the top.
    if (*u[0] > *u[1]) flip |= SDL_FLIP_HORIZONTAL;
    if (*v[1] > *v[0]) flip |= SDL_FLIP_VERTICAL;
    out.flip = static_cast<SDL_RendererFlip>(flip);
    const int su0 = std::min(*u[0], *u[1]), sv0 = std::min(*v[0], *v[1]);
    out.src = {su0, sv0, std::abs(*u[1] - *u[0]), std::abs(*v[1] - *v[0])};
  }
  const float h = static_cast<float>(targetHeight);
  const int left = PixelEdge(x0), right = PixelEdge(x1), top = PixelEdge(h - y1), bottom = PixelEdge(h - y0);
  out.dst = {left, top, right - left, bottom - top};
  return out;
}

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) throw std::runtime_error(std::string("cannot make the offscreen surface: ") + SDL_GetError());
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    throw std::runtime_error(std::string("cannot make the software renderer: ") + SDL_GetError());
  }
  return std::unique_ptr<Renderer>(new Renderer(renderer, surface));
}

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
  if (surface_) {
    width_ = surface_->w, height_ = surface_->h;
  } else {
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  ttf_ = TTF_Init() == 0;
  if (!ttf_) Log::Error(std::string("text is off: cannot start the font library: ") + TTF_GetError());
}

Renderer::~Renderer() {
  images_.clear();
  texts_.clear();
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  if (ttf_) TTF_Quit();
  SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void Renderer::Resize(int width, int height) {
  width = std::max(width, 1), height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  if (!surface_) {
    width_ = width, height_ = height;
    return;
  }
  // Textures belong to the software renderer of the old surface, so everything is remade.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    if (surface) SDL_FreeSurface(surface);
    Log::Error(std::string("cannot resize the offscreen surface: ") + SDL_GetError());
    return;
  }
  images_.clear();
  texts_.clear();
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
  renderer_ = renderer, surface_ = surface;
  width_ = width, height_ = height;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Renderer::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
  SDL_RenderClear(renderer_);
}

std::vector<RendererComponent*> Renderer::DrawList(const Scene& scene, const Camera& camera) {
  std::vector<std::pair<RendererComponent*, int>> found;
  int index = 0;
  Collect(scene.Root(), camera, index, found);
  struct Item {
    int layer, order;
    float z;
    int index;
    RendererComponent* r;
  };
  std::vector<Item> items;
  items.reserve(found.size());
  for (auto [r, i] : found) {
    items.push_back({SortingLayers::IndexOf(r->SortingLayerName()), r->SortingOrder(), r->Owner()->Position().z, i, r});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z > b.z;  // the camera looks down +z: larger z is farther
    return a.index < b.index;
  });
  std::vector<RendererComponent*> out;
  out.reserve(items.size());
  for (const Item& it : items) out.push_back(it.r);
  return out;
}

void Renderer::DrawFrame(Scene& scene) {
  Engine* engine = Engine::Current();
  if (surface_ && engine) {
    Resize(engine->ScreenWidth(), engine->ScreenHeight());
  } else if (!surface_) {
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
  }
  ++framesDrawn_;
  Sweep();
  clips_.clear();
  ApplyClip();
  SDL_RenderSetViewport(renderer_, nullptr);

  // The clears wait for the first drawing, which skips them when it paints every pixel anyway.
  std::vector<Camera*> cameras = Camera::AllCameras(scene);
  if (cameras.empty() || cameras.front()->ClearMode() != CameraClear::SolidColor) pendingClear_ = Color::Black();
  for (Camera* camera : cameras) {
    if (camera->ClearMode() == CameraClear::SolidColor) pendingClear_ = camera->BackgroundColor();
    for (RendererComponent* r : DrawList(scene, *camera)) {
      try {
        r->Draw(*this, *camera);
      } catch (...) {
        Log::Exception("drawing " + Scene::Describe(r), std::current_exception());
      }
    }
    // The camera's image effects change its picture only: later cameras and overlays draw over it.
    for (CameraEffect* effect : camera->Owner()->GetComponents<CameraEffect>()) {
      if (!effect->Enabled()) continue;
      clips_.clear();
      ApplyClip();
      try {
        effect->Apply(*this, *camera);
      } catch (...) {
        Log::Exception("the image effect " + Scene::Describe(effect), std::current_exception());
      }
    }
  }
  auto overlays = overlays_;
  for (auto& overlay : overlays) {
    try {
      overlay.pass(*this);
    } catch (...) {
      Log::Exception("an overlay pass", std::current_exception());
    }
    clips_.clear();
    ApplyClip();
  }
  FlushClear();
  lastEngineFrame_ = engine ? engine->Clock().frameCount : -1;
}

void Renderer::Present() {
  SDL_RenderPresent(renderer_);
}

void Renderer::SetVSync(bool on) {
  SDL_RenderSetVSync(renderer_, on ? 1 : 0);
}

void Renderer::Sweep() {
  std::erase_if(images_, [](const auto& entry) { return entry.second.image.expired(); });
  stretchedPixels_ = 0;
  for (auto& [image, entry] : images_) {
    std::erase_if(entry.texture->stretched_, [this](const Texture::Stretched& copy) {
      if (framesDrawn_ - copy.lastUsed <= kStretchedKeepFrames) return false;
      SDL_DestroyTexture(copy.texture);
      return true;
    });
    for (const Texture::Stretched& copy : entry.texture->stretched_) stretchedPixels_ += copy.width * copy.height;
  }
  std::erase_if(texts_, [this](const auto& entry) { return framesDrawn_ - entry.second.lastUsed > kTextKeepFrames; });
}

Texture* Renderer::SpriteTexture(const Sprite& sprite) {
  return ImageTexture(sprite.GetImage());
}

Texture* Renderer::ImageTexture(const std::shared_ptr<const Image>& image) {
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  auto it = images_.find(image.get());
  // The same address may be a new image after the old one was freed.
  if (it != images_.end() && it->second.image.lock() == image) return it->second.texture.get();
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image->width, image->height);
  if (!t) {
    Log::Error(std::string("cannot make a texture: ") + SDL_GetError());
    return nullptr;
  }
  SDL_UpdateTexture(t, nullptr, image->pixels.data(), image->width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  auto texture = std::make_unique<Texture>();
  texture->texture_ = t;
  texture->width_ = image->width, texture->height_ = image->height;
  const uint8_t* px = image->pixels.data();
  texture->colour_ = {px[0], px[1], px[2], px[3]};
  texture->opaque_ = texture->uniform_ = true;
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    texture->opaque_ = texture->opaque_ && px[i + 3] == 255;
    texture->uniform_ = texture->uniform_ && std::equal(px + i, px + i + 4, px);
  }
  Texture* raw = texture.get();
  images_[image.get()] = ImageEntry{image, std::move(texture)};
  return raw;
}

Texture::~Texture() {
  for (const Stretched& copy : stretched_) SDL_DestroyTexture(copy.texture);
  if (texture_) SDL_DestroyTexture(texture_);
}

SDL_Texture* Renderer::Stretched(Texture& texture, const QuadCopy& quad) {
  const SDL_Rect& src = quad.src;
  const int w = quad.dst.w, h = quad.dst.h;
  for (Texture::Stretched& copy : texture.stretched_) {
    if (copy.x == src.x && copy.y == src.y && copy.w == src.w && copy.h == src.h && copy.width == w &&
        copy.height == h) {
      copy.lastUsed = framesDrawn_;
      return copy.texture;
    }
  }
  if (stretchedPixels_ + static_cast<int64_t>(w) * h > static_cast<int64_t>(kStretchedScreens) * width_ * height_) {
    return nullptr;
  }
  // The stretch SDL would make on the way to the target, made once: the same filter from the same
  // format, so the copy blends to the very pixels the stretched draw gives.
  SDL_Texture* made = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!made) return nullptr;
  SDL_Texture* before = SDL_GetRenderTarget(renderer_);
  SDL_BlendMode drawBlend = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(renderer_, &drawBlend);
  SDL_SetRenderTarget(renderer_, made);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  SDL_SetTextureBlendMode(texture.texture_, SDL_BLENDMODE_NONE);
  const SDL_Rect whole{0, 0, w, h};
  const bool drawn = SDL_RenderCopy(renderer_, texture.texture_, &src, &whole) == 0;
  SDL_RenderFlush(renderer_);  // a queued copy would read the texture's blend mode only when run
  SDL_SetTextureBlendMode(texture.texture_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawBlendMode(renderer_, drawBlend);
  SDL_SetRenderTarget(renderer_, before);
  if (!drawn) {
    SDL_DestroyTexture(made);
    return nullptr;
  }
  SDL_SetTextureBlendMode(made, SDL_BLENDMODE_BLEND);
  texture.stretched_.push_back({src.x, src.y, src.w, src.h, w, h, made, framesDrawn_});
  stretchedPixels_ += static_cast<int64_t>(w) * h;
  return made;
}

TTF_Font* Renderer::Font(bool bold, int points) {
  if (!ttf_) return nullptr;
  auto key = std::make_pair(bold, points);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(FontFile(bold).string().c_str(), points);
  if (!font) {
    if (!fontFailed_) Log::Error("text is off: cannot open " + FontFile(bold).string() + ": " + TTF_GetError());
    fontFailed_ = true;
    return nullptr;
  }
  fonts_[key] = font;
  return font;
}

TextImage Renderer::Text(const std::string& text, bool bold, float linePixels, TextAlign align) {
  if (text.empty() || !(linePixels >= 1)) return {};
  float& ratio = pointsPerLine_[bold ? 1 : 0];
  if (ratio == 0) {
    TTF_Font* measure = Font(bold, kMeasurePoints);
    if (!measure) return {};
    ratio = static_cast<float>(kMeasurePoints) / std::max(1, TTF_FontLineSkip(measure));
  }
  int points = std::clamp(static_cast<int>(std::lround(linePixels * ratio)), 1, kMaxTextPoints);
  TextKey key{text, bold, points, align};
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = framesDrawn_;
    return it->second.image;
  }
  TTF_Font* font = Font(bold, points);
  if (!font) return {};
  TTF_SetFontWrappedAlign(font, align == TextAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                : align == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                             : TTF_WRAPPED_ALIGN_RIGHT);
  SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
  if (!surface) {
    Log::Warning("cannot render the text \"" + text + "\": " + TTF_GetError());
    return {};
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
  int w = surface->w, h = surface->h;
  SDL_FreeSurface(surface);
  if (!t) return {};
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  TextEntry entry;
  entry.texture = std::make_unique<Texture>();
  entry.texture->texture_ = t;
  entry.texture->width_ = w, entry.texture->height_ = h;
  entry.image = {entry.texture.get(), w, h, static_cast<float>(TTF_FontLineSkip(font))};
  entry.lastUsed = framesDrawn_;
  TextImage out = entry.image;
  texts_.emplace(std::move(key), std::move(entry));
  return out;
}

void Renderer::DrawMesh(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
  if (clipEmpty_ || vertices.empty() || indices.empty()) return;
  if (!software_ || !quadCopies_ || indices.size() % 6 != 0) {
    DrawTriangles(texture, vertices, indices);
    return;
  }
  // Quad by quad, in order: the upright ones are copied, the runs between them stay triangles.
  std::size_t run = 0;
  for (std::size_t q = 0; q < indices.size(); q += 6) {
    std::optional<QuadCopy> copy = UprightQuad(texture, vertices, indices.subspan(q, 6), height_);
    if (!copy) continue;
    if (q > run) DrawTriangles(texture, vertices, indices.subspan(run, q - run));
    DrawCopy(texture, *copy);
    run = q + 6;
  }
  if (run < indices.size()) DrawTriangles(texture, vertices, indices.subspan(run));
}

void Renderer::DrawTriangles(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
  FlushClear();
  static std::vector<SDL_Vertex> converted;
  converted.resize(vertices.size());
  float h = static_cast<float>(height_);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    // SDL's software renderer turns two triangles that form an exact upright rectangle into a
    // rectangle copy, which drops their texture coordinates (turned, flipped or sliced quads come
    // out wrong). A shift far below a pixel, different per vertex, keeps them triangles.
    float dx = 0, dy = 0;
    if (software_) {
      dx = static_cast<float>((i * 7) % 13 + 1) * (1.0f / 8192);
      dy = static_cast<float>((i * 5) % 11 + 1) * (1.0f / 8192);
    }
    converted[i] = SDL_Vertex{{v.position.x + dx, h - v.position.y + dy},
                              {Byte(v.color.r), Byte(v.color.g), Byte(v.color.b), Byte(v.color.a)},
                              {v.uv.x, v.uv.y}};
  }
  ++counts_.triangleRuns;
  if (SDL_RenderGeometry(renderer_, texture ? texture->texture_ : nullptr, converted.data(),
                         static_cast<int>(converted.size()), indices.data(), static_cast<int>(indices.size())) != 0) {
    Log::Warning(std::string("a mesh was not drawn: ") + SDL_GetError());
  }
}

void Renderer::DrawCopy(Texture* texture, const QuadCopy& quad) {
  if (quad.dst.w <= 0 || quad.dst.h <= 0) return;  // covers no pixel centre, as a triangle would not
  const bool covers = quad.dst.x <= 0 && quad.dst.y <= 0 && quad.dst.x + quad.dst.w >= width_ &&
                      quad.dst.y + quad.dst.h >= height_ && clips_.empty();
  if (pendingClear_ && covers && texture && texture->opaque_ && quad.color.a == 255) {
    pendingClear_.reset();  // every pixel of the clear would be painted over
    ++counts_.clearsSkipped;
  }
  FlushClear();
  SDL_Color c = quad.color;
  if (texture && texture->uniform_) {
    // A picture of one colour (a panel, a dimmer) is that colour tinted: a fill, without the
    // scaled copy's passes through intermediate surfaces.
    auto times = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    const Rgba8 p = texture->colour_;
    c = {times(p.r, c.r), times(p.g, c.g), times(p.b, c.b), times(p.a, c.a)};
    texture = nullptr;
  }
  if (!texture) {
    ++counts_.fills;
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(renderer_, &quad.dst);
    return;
  }
  ++counts_.copies;
  SDL_Texture* t = texture->texture_;
  // A stretch that lies wholly on the target and inside the clip is drawn from a copy made once;
  // at an edge SDL stretches only the part it keeps, which samples a little differently.
  const bool stretchedDraw = quad.src.w != quad.dst.w || quad.src.h != quad.dst.h;
  SDL_Rect src = quad.src;
  if (software_ && stretchedCopies_ && stretchedDraw && quad.flip == SDL_FLIP_NONE && Inside(quad.dst)) {
    if (SDL_Texture* copy = Stretched(*texture, quad)) {
      t = copy;
      src = {0, 0, quad.dst.w, quad.dst.h};
      ++counts_.stretchedCopies;
    }
  }
  const bool tinted = c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255;
  if (tinted) {
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
  }
  // An opaque picture over anything is itself: no blending (the surface is stretched straight in).
  const bool replace = texture->opaque_ && c.a == 255;
  if (replace) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  int failed = quad.flip == SDL_FLIP_NONE ? SDL_RenderCopy(renderer_, t, &src, &quad.dst)
                                          : SDL_RenderCopyEx(renderer_, t, &src, &quad.dst, 0, nullptr, quad.flip);
  // The triangles take their colour from the vertices alone; the texture keeps no tint.
  if (tinted) {
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
  }
  if (replace) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  if (failed != 0) Log::Warning(std::string("a quad was not drawn: ") + SDL_GetError());
}

void Renderer::FlushClear() {
  if (!pendingClear_) return;
  Clear(*pendingClear_);
  pendingClear_.reset();
}

void Renderer::PushClipRect(Rect r) {
  if (!clips_.empty()) {
    const Rect& o = clips_.back();
    float x0 = std::max(r.x, o.x), y0 = std::max(r.y, o.y);
    float x1 = std::min(r.x + r.width, o.x + o.width), y1 = std::min(r.y + r.height, o.y + o.height);
    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  clips_.push_back(r);
  ApplyClip();
}

void Renderer::PopClipRect() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

std::optional<Rect> Renderer::ClipRect() const {
  if (clips_.empty()) return std::nullopt;
  return clips_.back();
}

bool Renderer::Inside(const SDL_Rect& r) const {
  if (r.x < 0 || r.y < 0 || r.x + r.w > width_ || r.y + r.h > height_) return false;
  if (clips_.empty()) return true;
  SDL_Rect clip;
  SDL_RenderGetClipRect(renderer_, &clip);
  return r.x >= clip.x && r.y >= clip.y && r.x + r.w <= clip.x + clip.w && r.y + r.h <= clip.y + clip.h;
}

void Renderer::ApplyClip() {
  clipEmpty_ = false;
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  const Rect& r = clips_.back();
  int x0 = static_cast<int>(std::floor(r.x)), x1 = static_cast<int>(std::ceil(r.x + r.width));
  int top = static_cast<int>(std::floor(height_ - (r.y + r.height)));
  int bottom = static_cast<int>(std::ceil(height_ - r.y));
  if (x1 <= x0 || bottom <= top) {
    clipEmpty_ = true;
    return;
  }
  SDL_Rect rect{x0, top, x1 - x0, bottom - top};
  SDL_RenderSetClipRect(renderer_, &rect);
}

int Renderer::AddOverlay(std::function<void(Renderer&)> pass) {
  int id = nextOverlay_++;
  overlays_.push_back({id, std::move(pass)});
  return id;
}

void Renderer::RemoveOverlay(int id) {
  std::erase_if(overlays_, [id](const Overlay& o) { return o.id == id; });
}

Image Renderer::ReadPixels() const {
  Image image(width_, height_);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), width_ * 4) != 0)
    throw std::runtime_error(std::string("cannot read the drawn pixels: ") + SDL_GetError());
  return image;
}

void Renderer::SaveScreenshot(const std::filesystem::path& file) const {
  ReadPixels().SavePng(file);
}

void Renderer::SetFontFiles(std::filesystem::path regular, std::filesystem::path bold) {
  FontFile(false) = std::move(regular);
  FontFile(true) = std::move(bold);
}

}  // namespace engine
