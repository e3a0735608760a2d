#pragma once
// The sums an interface image draws and hit-tests with, apart from any one image class, so that
// every image that shows a sprite in a rectangle computes them with the same code: the drawn
// part of the rectangle, borders fitted to it, the nine slices, the tiles, the partial fills and
// the texture point under the pointer. An image gathers what they read into an ImageFrame and
// hands them the mesh to fill.
#include <array>
#include <cstdint>

#include "engine/math.h"
#include "engine/sprite.h"
#include "engine/ui_graphic.h"

namespace engine {

class Canvas;
class RectTransform;

// Four values around a rectangle: texture coordinate boxes (v up), borders and margins.
struct UiEdges {
  float left = 0, bottom = 0, right = 0, top = 0;
  friend bool operator==(UiEdges, UiEdges) = default;
};

// What the interface reads of a sprite.
class SpriteData {
 public:
  // The texture rectangle in texture coordinates, v up from the image's bottom-left corner.
  static UiEdges OuterUv(const Sprite& sprite);
  // The texture rectangle inside the border.
  static UiEdges InnerUv(const Sprite& sprite);
  // Transparent margins trimmed off the sprite, in pixels: sprites here are never trimmed.
  static UiEdges Padding(const Sprite& sprite);
  static UiEdges Border(const Sprite& sprite);
  // The smallest size a sliced sprite can be drawn at: both borders, in pixels.
  static Vec2 MinSize(const Sprite& sprite);
  // Sprites here are never packed into atlases, and their textures never repeat.
  static bool Packed(const Sprite&) { return false; }
  static bool TextureRepeats(const Sprite&) { return false; }
  // Whether the sprite's image has pixels to sample.
  static bool Readable(const Sprite& sprite);
  // The image's alpha (0..1) at texture coordinates (v up), sampled bilinearly; 0 when unreadable.
  static float SampleAlpha(const Sprite& sprite, Vec2 uv);
};

enum class UiImageType : uint8_t { Simple, Sliced, Tiled, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin per method: Horizontal 0 Left, 1 Right; Vertical 0 Bottom, 1 Top; Radial90 0
// BottomLeft, 1 TopLeft, 2 TopRight, 3 BottomRight; Radial180 0 Bottom, 1 Left, 2 Top, 3 Right;
// Radial360 0 Bottom, 1 Right, 2 Top, 3 Left.

// One sprite in one rectangle, as the sums below read it.
struct ImageFrame {
  Rect rect;        // the pixel-adjusted rectangle drawn in
  Rect layoutRect;  // the rectangle's own size, against which borders are scaled to `rect`
  Vec2 pivot;
  Rect spriteRect;   // the sprite's rectangle in its image, pixels
  Vec2 textureSize;  // the image's size in pixels
  UiEdges outerUv, innerUv;
  UiEdges padding, border;  // pixels
  float pixelsPerUnit = 1;
  Color color;

  // `sprite` drawn by `graphic` at `pixelsPerUnit` sprite pixels per canvas unit.
  static ImageFrame Of(const Graphic& graphic, const Sprite& sprite, float pixelsPerUnit);
  bool HasBorder() const { return !(border == UiEdges{}); }
};

struct ImageFill {
  FillMethod method = FillMethod::Radial360;
  float amount = 1;
  bool clockwise = true;
  int origin = 0;
};

// Sprite pixels per canvas unit: the sprite's (100 without one) over the canvas's reference
// pixels per unit (100 without a canvas, or for a canvas set to none).
float ImagePixelsPerUnit(const Sprite* sprite, const Canvas* canvas);
// What a layout prefers, in canvas units: the borders of a sliced or tiled sprite, the whole
// sprite otherwise, nothing without one.
Vec2 ImagePreferredSize(const Sprite* sprite, UiImageType type, float pixelsPerUnit);
// The rectangle takes the sprite's size at its pixels per unit, its anchors together.
void SetImageNativeSize(RectTransform& rect, const Sprite& sprite, float pixelsPerUnit);
// A stored fill origin the method has, else 0.
int FittedFillOrigin(FillMethod method, int origin);

// (x0, y0, x1, y1) of the part of the rectangle the sprite is drawn in (simple and filled).
UiEdges ImageDrawingDimensions(const ImageFrame& frame, bool preserveAspect);
// Borders in canvas units scaled from the layout rectangle to the drawn one; when the two of an
// axis do not fit, they shrink alike and meet.
UiEdges ImageAdjustedBorders(const ImageFrame& frame, UiEdges border);

void DrawSimpleImage(MeshBuilder& mesh, const ImageFrame& frame, bool preserveAspect);
// Without a border: simple, without preserving aspect. The corner points land in the scratch.
void DrawSlicedImage(MeshBuilder& mesh, const ImageFrame& frame, bool fillCenter, std::array<Vec2, 4>& positions,
                     std::array<Vec2, 4>& uvs);
// A border-less sprite whose texture repeats by itself (`byWrapping`) is one quad with texture
// coordinates past 1; otherwise every tile is a quad of its own. True when that would have
// needed more than 65000 vertices and the tiles were made fewer and bigger: the caller says so.
bool DrawTiledImage(MeshBuilder& mesh, const ImageFrame& frame, bool fillCenter, bool byWrapping);
// The corners of each quad drawn pass through the scratch.
void DrawFilledImage(MeshBuilder& mesh, const ImageFrame& frame, const ImageFill& fill, bool preserveAspect,
                     std::array<Vec3, 4>& xy, std::array<Vec3, 4>& uv);
// The cut of one quad of a radial fill around corner `corner` (0..3 from bottom-left clockwise,
// as the quad's corners are listed); false when nothing of it is drawn.
bool RadialCut(std::array<Vec3, 4>& xy, std::array<Vec3, 4>& uv, float fill, bool invert, int corner);

// The texture coordinates (v up) under `local`, a point in the rectangle's space, mapped through
// the borders the way the slices and tiles are drawn.
Vec2 ImageHitUv(const ImageFrame& frame, UiImageType type, Vec2 local);

}  // namespace engine
