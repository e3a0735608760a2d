#pragma once
// The drawing back end: one SDL renderer, either a window's or, headless, a software renderer
// on an offscreen surface of the screen size (no display or video driver needed).
//
// Everything is drawn as triangle meshes through DrawMesh, in screen pixels (origin bottom-left,
// y up, as input and cameras use). Sprite and text renderers build their meshes on it; the UI
// layer draws its own meshes the same way, from an overlay pass after the cameras. The software
// renderer fills triangles several times slower than it copies rectangles, so there the upright
// one-colour quads of a mesh go through the texture-copy (or rectangle-fill) path instead.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/math.h"
#include "engine/sprite.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class Scene;
class Camera;
class RendererComponent;

struct Vertex {
  Vec2 position;  // screen pixels, y up
  Color color = Color::White();
  Vec2 uv;  // texture coordinates, v down; ignored without a texture
};

enum class TextAlign : uint8_t { Left, Center, Right };

// A texture owned by the renderer that made it; valid until the renderer drops it (sprite
// textures when the image is freed, text textures some frames after their last use).
class Texture {
 public:
  Texture() = default;
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  friend class Renderer;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
  bool opaque_ = false;   // every pixel's alpha is full
  bool uniform_ = false;  // every pixel is `colour_`
  Rgba8 colour_;
  // Stretched copies of a part of it, kept while a software renderer draws that part at that
  // size frame after frame (a background, a prop): copying beats stretching every frame.
  struct Stretched {
    int x = 0, y = 0, w = 0, h = 0;  // the part
    int width = 0, height = 0;       // the size drawn
    SDL_Texture* texture = nullptr;
    int64_t lastUsed = 0;
  };
  std::vector<Stretched> stretched_;
};

// A rendered text block: white glyphs on transparent, coloured by the vertex colour when drawn.
struct TextImage {
  Texture* texture = nullptr;  // null for empty text or when no font could be opened
  int width = 0, height = 0;   // pixels
  float lineHeight = 0;        // pixels from one line to the next
};

class Renderer {
 public:
  // An offscreen software renderer of the given size.
  static std::unique_ptr<Renderer> CreateHeadless(int width, int height);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool Headless() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A headless target follows the engine's screen size; a window's follows the window.
  void Resize(int width, int height);

  // One whole frame of the scene: every active camera by depth clears (unless told not to),
  // draws its visible renderers in order and applies the image effects on its object
  // (camera_effect.h), then the overlay passes run.
  void DrawFrame(Scene& scene);
  void Present();
  void SetVSync(bool on);
  // How many frames DrawFrame has drawn, and the engine frame count of the last one.
  int64_t FramesDrawn() const { return framesDrawn_; }
  int64_t LastDrawnEngineFrame() const { return lastEngineFrame_; }

  // The visible renderers of a camera in drawing order: sorting layer, order in layer, farther z
  // first, then hierarchy order (depth-first). Only enabled renderers on active objects whose
  // layer the camera sees.
  static std::vector<RendererComponent*> DrawList(const Scene& scene, const Camera& camera);

  // ---- Mesh drawing, for renderers and the UI layer ----
  Texture* SpriteTexture(const Sprite& sprite);
  Texture* ImageTexture(const std::shared_ptr<const Image>& image);
  // Text rendered so that one line is linePixels high on screen (rounded to whole pixels).
  TextImage Text(const std::string& text, bool bold, float linePixels, TextAlign align = TextAlign::Left);
  void DrawMesh(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices);
  // Clipping in screen pixels; a pushed rectangle is cut by the one around it.
  void PushClipRect(Rect screenRect);
  void PopClipRect();
  std::optional<Rect> ClipRect() const;
  // Passes drawn after all cameras, in the order added (the UI's overlay canvases).
  int AddOverlay(std::function<void(Renderer&)> pass);
  void RemoveOverlay(int id);
  void Clear(Color color);

  // How the meshes were drawn: upright one-colour quads as texture copies or rectangle fills,
  // the rest as triangles (counted per run of triangles handed to SDL); and the clears skipped
  // because an opaque picture covered the whole target first.
  struct DrawCounts {
    int64_t copies = 0, fills = 0, triangleRuns = 0, clearsSkipped = 0;
    int64_t stretchedCopies = 0;  // copies drawn from a stretch made once
  };
  const DrawCounts& Counts() const { return counts_; }
  // Textures of pictures held now (each goes at the first frame after its picture is freed).
  std::size_t PictureTextureCount() const { return images_.size(); }
  // Off, every mesh goes through the triangles (to compare the two paths).
  void SetQuadCopies(bool on) { quadCopies_ = on; }
  // Off, a stretched copy is stretched again every frame (to compare the two).
  void SetStretchedCopies(bool on) { stretchedCopies_ = on; }
  // Pixels held in stretched copies kept for the frames to come.
  int64_t StretchedPixels() const { return stretchedPixels_; }

  // What the target holds now (the last frame drawn), RGBA, top row first.
  Image ReadPixels() const;
  // Writes ReadPixels() as a PNG; throws std::runtime_error when it cannot.
  void SaveScreenshot(const std::filesystem::path& file) const;

  // The font files for text (regular and bold); DejaVu Sans unless set.
  static void SetFontFiles(std::filesystem::path regular, std::filesystem::path bold);

 private:
  friend class Window;
  Renderer(SDL_Renderer* renderer, SDL_Surface* surface);
  void ApplyClip();
  void Sweep();
  TTF_Font* Font(bool bold, int pointSize);
  void DrawTriangles(Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices);
  struct QuadCopy;
  static std::optional<QuadCopy> UprightQuad(const Texture* texture, std::span<const Vertex> vertices,
                                             std::span<const int> quad, int targetHeight);
  void DrawCopy(Texture* texture, const QuadCopy& quad);
  // The part of `texture` stretched once to the quad's size; null when it cannot be kept.
  SDL_Texture* Stretched(Texture& texture, const QuadCopy& quad);
  // Wholly on the target and inside the clip.
  bool Inside(const SDL_Rect& rect) const;
  void FlushClear();

  struct ImageEntry {
    std::weak_ptr<const Image> image;
    std::unique_ptr<Texture> texture;
  };
  struct TextEntry {
    std::unique_ptr<Texture> texture;
    TextImage image;
    int64_t lastUsed = 0;
  };
  using TextKey = std::tuple<std::string, bool, int, TextAlign>;

  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // headless target
  int width_ = 0, height_ = 0;
  bool software_ = false;
  bool quadCopies_ = true;
  bool stretchedCopies_ = true;
  std::optional<Color> pendingClear_;  // a camera's clear, held back until something draws
  DrawCounts counts_;
  bool ttf_ = false;
  std::map<const Image*, ImageEntry> images_;
  std::map<TextKey, TextEntry> texts_;
  int64_t stretchedPixels_ = 0;  // of every stretched copy kept
  std::map<std::pair<bool, int>, TTF_Font*> fonts_;
  float pointsPerLine_[2] = {0, 0};  // regular, bold: font points per pixel of line height
  bool fontFailed_ = false;
  std::vector<Rect> clips_;
  bool clipEmpty_ = false;  // SDL reads an empty clip rectangle as no clipping at all
  struct Overlay {
    int id;
    std::function<void(Renderer&)> pass;
  };
  std::vector<Overlay> overlays_;
  int nextOverlay_ = 1;
  int64_t framesDrawn_ = 0;
  int64_t lastEngineFrame_ = -1;
};

}  // namespace engine
