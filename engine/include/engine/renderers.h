#pragma once
// Components that draw in the world: sprites and text. Each camera draws the enabled renderers on
// active objects it sees, ordered by sorting layer, order in layer, farther z first, then
// hierarchy order (see Renderer::DrawList). Placement comes from the object's LocalToWorld(), so
// rotation, scale and mirroring (negative scale) apply.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/renderer.h"
#include "engine/sprite.h"

namespace engine {

class Camera;

// Sorting layer names, back to front. "Default" is always one of them.
class SortingLayers {
 public:
  static const std::vector<std::string>& Names();
  // Sets the order; "Default" is put first when the list lacks it. Duplicates are dropped.
  static void SetNames(std::vector<std::string> names);
  // The position of a layer in the order; an unknown name sorts as "Default".
  static int IndexOf(std::string_view name);
  static bool Exists(std::string_view name);
};

// Base of the world renderers: sorting, and the draw call a camera makes.
class RendererComponent : public Component {
 public:
  const std::string& SortingLayerName() const { return sortingLayer_; }
  void SetSortingLayerName(std::string name) { sortingLayer_ = std::move(name); }
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }

  // Draws this renderer's meshes for one camera.
  virtual void Draw(Renderer& renderer, const Camera& camera) = 0;

 private:
  std::string sortingLayer_ = "Default";
  int sortingOrder_ = 0;

  friend void RegisterRenderTypes();
};

enum class SpriteDrawMode : uint8_t {
  Simple,  // the sprite at its own size
  Sliced,  // drawn size; corners kept, edges and centre stretched
  Tiled,   // drawn size; corners kept, edges and centre repeated at the sprite's scale
};

// Appends the quads of a sprite filling rect (local units) in the given mode; one sprite pixel is
// unitsPerPixel local units (borders and tiles keep that scale). Positions are local.
void AppendSpriteQuads(const Sprite& sprite, SpriteDrawMode mode, Rect rect, float unitsPerPixel, Color color,
                       std::vector<Vertex>& vertices, std::vector<int>& indices);

class SpriteRenderer : public RendererComponent {
 public:
  const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }
  engine::Color GetColor() const { return color_; }
  void SetColor(engine::Color color) { color_ = color; }
  bool FlipX() const { return flipX_; }
  void SetFlipX(bool flip) { flipX_ = flip; }
  bool FlipY() const { return flipY_; }
  void SetFlipY(bool flip) { flipY_ = flip; }
  SpriteDrawMode DrawMode() const { return drawMode_; }
  void SetDrawMode(SpriteDrawMode mode) { drawMode_ = mode; }
  // The drawn size in local units: the sprite's own in Simple mode; in Sliced and Tiled mode the
  // size set here, or the sprite's while that is (0, 0).
  Vec2 Size() const;
  void SetSize(Vec2 size) { size_ = size; }
  // A material whose sprite shader (material.h) changes the drawn pixels, or none. Shared: a
  // property set on it shows on every sprite drawn with it from the next frame.
  const std::shared_ptr<Material>& GetMaterial() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }

  // The drawn rectangle in local units (around the pivot) and its world bounding box; empty
  // without a sprite.
  Rect LocalBounds() const;
  Rect Bounds() const;

  void Draw(Renderer& renderer, const Camera& camera) override;

 private:
  // The texture to draw: the sprite's own, or its pixels through the material's shader, made
  // again only when the sprite, the material or a property of it has changed.
  Texture* DrawnTexture(Renderer& renderer);

  std::shared_ptr<Sprite> sprite_;
  engine::Color color_ = engine::Color::White();
  bool flipX_ = false;
  bool flipY_ = false;
  SpriteDrawMode drawMode_ = SpriteDrawMode::Simple;
  Vec2 size_;
  std::shared_ptr<Material> material_;
  struct Shaded {
    std::shared_ptr<const Image> from;  // the sprite's image it was made of
    Rect rect;
    const Material* material = nullptr;
    uint64_t version = 0;
    std::shared_ptr<const Image> image;  // null: the shader left the pixels as they were
  } shaded_;

  friend void RegisterRenderTypes();
};

// Text in the world. The block is centred vertically on the object; the alignment says which
// edge (or the middle) sits on it horizontally, and aligns the lines of a multi-line text.
class TextRenderer : public RendererComponent {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // World height of one line.
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size; }
  engine::Color GetColor() const { return color_; }
  void SetColor(engine::Color color) { color_ = color; }
  bool Bold() const { return bold_; }
  void SetBold(bool bold) { bold_ = bold; }
  TextAlign Alignment() const { return align_; }
  void SetAlignment(TextAlign align) { align_ = align; }

  void Draw(Renderer& renderer, const Camera& camera) override;

 private:
  std::string text_;
  float fontSize_ = 0.5f;
  engine::Color color_ = engine::Color::White();
  bool bold_ = false;
  TextAlign align_ = TextAlign::Center;

  friend void RegisterRenderTypes();
};

// Registers Camera, SpriteRenderer and TextRenderer, their fields and enums with the type
// registry (and the Sprite asset loader), so scene data can create them. Safe to call again.
void RegisterRenderTypes();

}  // namespace engine
