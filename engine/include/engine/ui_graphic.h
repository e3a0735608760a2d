#pragma once
// Interface graphics: what a canvas draws.
//
// A Graphic keeps a mesh in its rectangle's own space, built by OnPopulateMesh through a
// MeshBuilder when its vertices are marked dirty, and a render material built from its material
// and the material modifiers on its object (a stencil mask) when its material is marked dirty.
// Both are rebuilt by the canvas registry (ui_canvas.h) before drawing, not when marked.
//
// Texture coordinates in a MeshBuilder run from the texture's bottom-left corner, v up, like
// sprite pixels; drawing turns them into the renderer's v-down coordinates.
//
// Drawing: each frame the canvas draws its graphics (and particle systems, particles.h) in
// hierarchy order, every vertex placed by the object's world transform (screen pixels under an
// overlay canvas), its colour's alpha multiplied by the canvas groups above. A graphic that is
// culled, or whose render material writes no colour (a mask that hides its own graphic), draws
// nothing. Rectangular clipping comes from the RectMask above (SetClipRect); a render material
// with a stencil test clips to the rectangles of the stencil masks above (ui_mask.h says why a
// rectangle).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ui_canvas.h"
#include "engine/ui_event.h"
#include "engine/ui_rect_transform.h"

namespace engine {

class Renderer;
class Texture;
class RectMask;
class ParticleSystem;

enum class StencilCompare : uint8_t {
  Disabled,
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class StencilOp : uint8_t {
  Keep,
  Zero,
  Replace,
  IncrementSaturate,
  DecrementSaturate,
  Invert,
  IncrementWrap,
  DecrementWrap
};

struct StencilState {
  int ref = 0;
  StencilOp op = StencilOp::Keep;
  StencilCompare compare = StencilCompare::Always;
  int readMask = 255;
  int writeMask = 255;
  int colorWriteMask = 15;  // red, green, blue, alpha bits; 0 draws no colour
  friend bool operator==(const StencilState&, const StencilState&) = default;
  // The drawing is limited by the stencil masks above it.
  bool Tests() const { return ref > 0 && compare == StencilCompare::Equal; }
};

// A small material: a name, float properties by name and the stencil state of the drawing.
class UiMaterial {
 public:
  explicit UiMaterial(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
  float GetFloat(const std::string& property, float fallback = 0) const;
  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  const std::map<std::string, float>& Floats() const { return floats_; }

  const StencilState& Stencil() const { return stencil_; }
  void SetStencil(const StencilState& state) { stencil_ = state; }

  // The material of graphics that set none.
  static const std::shared_ptr<UiMaterial>& Default();

 private:
  std::string name_;
  std::map<std::string, float> floats_;
  StencilState stencil_;
};

// Shared stencil variants of base materials. Add hands out one material per base and stencil
// state, counted; Remove gives one use back and forgets the material after its last use.
class StencilMaterial {
 public:
  static std::shared_ptr<UiMaterial> Add(const std::shared_ptr<UiMaterial>& base, int stencilId, StencilOp op,
                                         StencilCompare compare, int colorWriteMask, int readMask = 255,
                                         int writeMask = 255);
  static void Remove(const std::shared_ptr<UiMaterial>& material);
  static void ClearAll();
  static std::size_t Count();
};

struct UiVertex {
  Vec3 position;
  Color color = Color::White();
  Vec2 uv;  // v up from the texture's bottom-left corner
};

class MeshBuilder {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int CurrentVertCount() const { return static_cast<int>(vertices_.size()); }
  int CurrentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(Vec3 position, Color color, Vec2 uv) { vertices_.push_back({position, color, uv}); }
  void AddVert(const UiVertex& v) { vertices_.push_back(v); }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  // Four corners in order around the quad; triangles (0, 1, 2) and (2, 3, 0).
  void AddQuad(const UiVertex& v0, const UiVertex& v1, const UiVertex& v2, const UiVertex& v3);
  // A quad from a lower-left to an upper-right corner, texture coordinates the same way.
  void AddRect(Vec2 min, Vec2 max, Color color, Vec2 uvMin, Vec2 uvMax);
  UiVertex& Vertex(int index) { return vertices_.at(index); }
  const std::vector<UiVertex>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }

 private:
  std::vector<UiVertex> vertices_;
  std::vector<int> indices_;
};

// What the canvas holds for one graphic: the built mesh and material, culling and clipping.
class CanvasRenderer {
 public:
  bool Cull() const { return cull_; }
  void SetCull(bool cull) { cull_ = cull; }
  // Clipping to a rectangle in the root canvas's space.
  void EnableRectClipping(Rect canvasRect) {
    hasClip_ = true;
    clip_ = canvasRect;
  }
  void DisableRectClipping() { hasClip_ = false; }
  bool HasRectClipping() const { return hasClip_; }
  Rect ClipRect() const { return clip_; }
  const MeshBuilder& Mesh() const { return mesh_; }
  MeshBuilder& Mesh() { return mesh_; }
  const std::shared_ptr<UiMaterial>& Material() const { return material_; }
  void SetMaterial(std::shared_ptr<UiMaterial> material) { material_ = std::move(material); }
  // A texture holding the alpha of the main one; kept for graphics that set it, not drawn (the
  // sprites here carry their alpha in their own image).
  Texture* AlphaTexture() const { return alphaTexture_; }
  void SetAlphaTexture(Texture* texture) { alphaTexture_ = texture; }
  void Clear() { mesh_.Clear(); }

 private:
  Texture* alphaTexture_ = nullptr;
  bool cull_ = false;
  bool hasClip_ = false;
  Rect clip_;
  MeshBuilder mesh_;
  std::shared_ptr<UiMaterial> material_;
};

// Turns a graphic's material into the one it draws with (a stencil mask adds its stencil).
class IMaterialModifier {
 public:
  virtual ~IMaterialModifier() = default;
  virtual std::shared_ptr<UiMaterial> GetModifiedMaterial(std::shared_ptr<UiMaterial> base) = 0;
};

class Graphic : public UiBehaviour, public ICanvasElement {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color color);
  bool RaycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool value) { raycastTarget_ = value; }

  // The material set on this graphic, else DefaultMaterial().
  virtual std::shared_ptr<UiMaterial> Material() const;
  virtual void SetMaterial(std::shared_ptr<UiMaterial> material);
  virtual std::shared_ptr<UiMaterial> DefaultMaterial() const { return UiMaterial::Default(); }
  // Material() passed through every enabled material modifier on the object, in order.
  std::shared_ptr<UiMaterial> MaterialForRendering() const;
  // The texture the mesh is drawn with; null draws in plain colour.
  virtual Texture* MainTexture(Renderer& renderer) const;

  RectTransform* Rectangle() const { return GetRectTransform(); }
  Canvas* GetCanvas() const { return Canvas::Of(Owner()); }
  CanvasRenderer& GetCanvasRenderer() { return canvasRenderer_; }
  const CanvasRenderer& GetCanvasRenderer() const { return canvasRenderer_; }
  // Drawing order within its canvas at the last interface update; -1 when it was not drawn.
  int Depth() const { return depth_; }
  void SetDepth(int depth) { depth_ = depth; }

  // Dirty flags; a dirty graphic is queued for the next rebuild.
  virtual void SetAllDirty();
  virtual void SetLayoutDirty();
  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  bool VerticesDirty() const { return verticesDirty_; }
  bool MaterialDirty() const { return materialDirty_; }
  // Told after each dirty call (widgets that follow their graphics).
  UiEvent<>& OnDirtyVertices() { return onDirtyVertices_; }
  UiEvent<>& OnDirtyLayout() { return onDirtyLayout_; }
  UiEvent<>& OnDirtyMaterial() { return onDirtyMaterial_; }

  // The rectangle as drawn (no pixel snapping: the rectangle itself).
  Rect GetPixelAdjustedRect() const;
  virtual void SetNativeSize() {}

  // Whether a pointer at the screen point hits this graphic, after the rectangle test: the
  // raycast filters at and above the object decide (canvas groups, masks, an image's alpha),
  // up to a canvas that overrides the sorting.
  virtual bool Raycast(Vec2 screen, const Camera* camera = nullptr) const;

  // ICanvasElement
  void Rebuild(CanvasUpdate phase) override;
  RectTransform* ElementTransform() const override { return GetRectTransform(); }
  void LayoutComplete() override {}
  void GraphicUpdateComplete() override {}

  // Builds the mesh and material now if they are dirty (tests, and code that reads the mesh).
  void RebuildNow();
  const MeshBuilder& Mesh() const { return canvasRenderer_.Mesh(); }

  // Draws the built mesh with the renderer; alpha is the canvas groups' product.
  virtual void Draw(Renderer& renderer, float alpha);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnRectTransformDimensionsChange() override;
  void OnTransformParentChanged() override;

 protected:
  virtual void UpdateGeometry();
  virtual void UpdateMaterial();
  // Fills the mesh; the base draws its rectangle as one quad in its colour.
  virtual void OnPopulateMesh(MeshBuilder& mesh);
  // The culled state changed: a graphic that comes back into view catches up on its rebuild.
  virtual void OnCullingChanged();
  // The clip rectangle of this graphic in screen pixels, if any: the rectangular clip and the
  // stencil masks above. An empty optional means unclipped.
  std::optional<Rect> ScreenClip() const;
  // Places the mesh's vertices on screen and draws them.
  void DrawVertices(Renderer& renderer, Texture* texture, const std::vector<UiVertex>& vertices,
                    const std::vector<int>& indices, float alpha) const;

  Color color_ = Color::White();
  bool raycastTarget_ = true;
  std::shared_ptr<UiMaterial> material_;

 private:
  friend void RegisterUiTypes();
  CanvasRenderer canvasRenderer_;
  bool verticesDirty_ = true;
  bool materialDirty_ = true;
  int depth_ = -1;
  UiEvent<> onDirtyVertices_, onDirtyLayout_, onDirtyMaterial_;
};

// Something a RectMask clips.
class IClippable {
 public:
  virtual ~IClippable() = default;
  virtual SceneObject* ClippableObject() const = 0;
  virtual RectTransform* ClippableRect() const = 0;
  // Find the RectMask above again (after a parent or mask change).
  virtual void RecalculateClipping() = 0;
  // Culled when the clip rectangle (root canvas space) is not valid or misses this graphic.
  virtual void Cull(Rect clipRect, bool validRect) = 0;
  virtual void SetClipRect(Rect clipRect, bool validRect) = 0;
};

// Something stencil masks apply to.
class IMaskable {
 public:
  virtual ~IMaskable() = default;
  virtual void RecalculateMasking() = 0;
};

// A graphic that RectMasks clip and stencil masks mask.
class MaskableGraphic : public Graphic, public IClippable, public IMaskable, public IMaterialModifier {
 public:
  bool Maskable() const { return maskable_; }
  void SetMaskable(bool value);
  // Raised with the new state whenever the culled state changes.
  UiEvent<bool>& OnCullStateChanged() { return onCullStateChanged_; }
  int StencilValue() const { return stencilValue_; }
  RectMask* ParentMask() const;

  std::shared_ptr<UiMaterial> GetModifiedMaterial(std::shared_ptr<UiMaterial> base) override;
  SceneObject* ClippableObject() const override { return Owner(); }
  RectTransform* ClippableRect() const override { return GetRectTransform(); }
  void RecalculateClipping() override { UpdateClipParent(); }
  void Cull(Rect clipRect, bool validRect) override;
  void SetClipRect(Rect clipRect, bool validRect) override;
  void RecalculateMasking() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;
  void OnCanvasHierarchyChanged() override;

 protected:
  void UpdateClipParent();
  void UpdateCull(bool cull);
  // The bounding box of the world corners in the root canvas's space.
  Rect RootCanvasRect() const;

  bool maskable_ = true;

 private:
  friend void RegisterUiTypes();
  bool shouldRecalculateStencil_ = true;
  std::shared_ptr<UiMaterial> maskMaterial_;
  Handle<RectMask> parentMask_;
  int stencilValue_ = 0;
  UiEvent<bool> onCullStateChanged_;
};

// One thing a canvas draws, a graphic or a particle system (the other one null), with the product
// of the canvas groups' alpha above it.
struct GraphicDrawItem {
  Graphic* graphic = nullptr;
  float alpha = 1;
  ParticleSystem* particles = nullptr;
};

// The graphics of a canvas in drawing order: the enabled graphics on active objects under it,
// depth first in hierarchy order. Nested canvases that draw on their own (overriding the
// sorting) are left out with their subtrees; with nearestOnly every nested canvas is (the
// graphics whose nearest canvas is this one, as its raycaster sees them).
void CollectCanvasGraphics(const Canvas& canvas, bool nearestOnly, std::vector<GraphicDrawItem>& out);
// What a canvas draws, in drawing order: the graphics as above (nested canvases that do not
// override the sorting included) and among them the enabled particle systems, each after the
// graphics of its own object.
void CollectCanvasDrawItems(const Canvas& canvas, std::vector<GraphicDrawItem>& out);

}  // namespace engine
