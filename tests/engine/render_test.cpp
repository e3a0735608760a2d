// The SDL headers are not on the tests' include path; the library is linked through the engine.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/window.h"

namespace engine {
namespace {

// Drives the engine without a display and checks what it draws, mostly by reading single pixels
// out of captured images. A test builds an Engine, then a Window on it where pixels or events
// matter, so the window is destroyed before the engine it refers to. The small helpers make a
// tagged camera and sprites of known colours and sizes, which lets each expected pixel be worked
// out from the pixels per unit. After changing a scene that was already captured, the tests run a
// frame before the next capture. Other tests check camera mapping, draw order, the renderer's
// running draw counts, scene data binding and SDL event handling.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGrey{0.2f, 0.2f, 0.2f, 1};

// The default portrait screen has the aspect 540 / 960 = 0.5625. With a camera of size 5 it shows
// 10 units over 960 pixels, which is 96 pixels per unit.
EngineOptions Headless(int w = 540, int h = 960) {
  return EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = w, .screenHeight = h};
}

// The size is half the height of the view in units, so size 2 on a 400 pixel high screen gives 400
// / 4 = 100 pixels per unit. At z = -10 the camera looks at sprites placed around z = 0, and a
// smaller z is nearer to it.
Camera* AddCamera(Scene& scene, float size = 5, Color background = kGrey) {
  SceneObject* o = scene.CreateObject("Camera");
  o->SetLocalPosition({0, 0, -10});
  o->SetTag("MainCamera");
  auto* cam = o->AddComponent<Camera>();
  cam->SetOrthographicSize(size);
  cam->SetBackgroundColor(background);
  return cam;
}

// The side in units is pixels / ppu: the defaults give 100 / 100 = 1 unit, while 100 pixels at 10
// per unit give a 10 unit square that more than fills a small view.
std::shared_ptr<Sprite> Square(Color c, int pixels = 100, float ppu = 100) {
  Shape s;
  s.rect = {0, 0, static_cast<float>(pixels), static_cast<float>(pixels)};
  s.fill = c;
  return Sprite::FromShapes(pixels, pixels, {s}, SpriteSettings{.pixelsPerUnit = ppu});
}

// Only the ellipse inside the box is painted. The corners of the box stay transparent, and the
// probes use that to tell a disc from a square.
std::shared_ptr<Sprite> Disc(Color c, int pixels = 100) {
  Shape s;
  s.kind = Shape::Kind::Ellipse;
  s.rect = {0, 0, static_cast<float>(pixels), static_cast<float>(pixels)};
  s.fill = c;
  return Sprite::FromShapes(pixels, pixels, {s});
}

// Left half red, right half green: shows mirroring and turns.
std::shared_ptr<Sprite> HalfAndHalf(int w, int h, float ppu, SpriteBorder border = {}) {
  // The colours meet at w / 2. With a width of 30 and 10 pixel borders that is x = 15, in the
  // middle of the centre slice, so both side borders keep a single colour.
  Shape left{.rect = {0, 0, w / 2.0f, static_cast<float>(h)}, .fill = kRed};
  Shape right{.rect = {w / 2.0f, 0, w / 2.0f, static_cast<float>(h)}, .fill = kGreen};
  return Sprite::FromShapes(w, h, {left, right}, SpriteSettings{.pixelsPerUnit = ppu, .border = border});
}

// The position is local to the parent, or to the scene when parent is null. A null sprite is
// accepted too and gives a renderer with nothing to draw.
SpriteRenderer* AddSprite(Scene& scene, std::shared_ptr<Sprite> sprite, Vec3 position, SceneObject* parent = nullptr,
                          std::string name = "Sprite") {
  SceneObject* o = scene.CreateObject(std::move(name), parent);
  o->SetLocalPosition(position);
  auto* r = o->AddComponent<SpriteRenderer>();
  r->SetSprite(std::move(sprite));
  return r;
}

// A screen pixel (x right, y up from the bottom) of a captured image.
Rgba8 At(const Image& image, int x, int yUp) {
  // Image rows count down from the top while screen points count up from the bottom, so the row is
  // flipped: in a 400 pixel high image yUp = 100 reads row 299, and yUp = 0 the last row.
  return image.At(x, image.height - 1 - yUp);
}

::testing::AssertionResult Near(Rgba8 got, Color want, int tolerance = 3) {
  // Compares in bytes so that rounding in blending does not matter: 0.5 becomes 128, and 125 to
  // 131 pass at the default tolerance. Alpha is left out of the comparison.
  auto close = [&](uint8_t v, float w) { return std::abs(v - static_cast<int>(std::lround(w * 255))) <= tolerance; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ")";
}

TEST(Camera, WorldAndScreenPoints) {
  Engine e(Headless());
  Camera* cam = AddCamera(e.GetScene());  // 96 pixels per unit on a 540 x 960 screen
  EXPECT_FLOAT_EQ(cam->Aspect(), 0.5625f);
  EXPECT_FLOAT_EQ(cam->PixelsPerUnit(), 96);

  // Each case is checked both ways, from world to screen and back, for a camera placed and turned
  // as given.
  struct Case {
    Vec3 camera;
    float rotation;
    Vec3 world;
    Vec2 screen;
  };
  // Screen = centre + 96 * offset from the camera: the world point (1, 2, 5) lands at 270 + 96 =
  // 366 and 480 + 192 = 672. Its z of 5 changes nothing, as the projection is orthographic.
  const Case cases[] = {
      {{0, 0, -10}, 0, {0, 0, 0}, {270, 480}},     {{0, 0, -10}, 0, {1, 2, 5}, {366, 672}},
      {{0, 0, -10}, 0, {-2.8125f, -5, 0}, {0, 0}}, {{0, 0, -10}, 0, {2.8125f, 5, 0}, {540, 960}},
      {{3, 1, -10}, 0, {3, 1, 0}, {270, 480}},     {{3, 1, -10}, 0, {2, 1, 0}, {174, 480}},
      {{0, 0, -10}, 90, {0, 1, 0}, {366, 480}},  // a turned camera sees world up as screen right
  };
  for (const Case& c : cases) {
    cam->Owner()->SetLocalPosition(c.camera);
    cam->Owner()->SetLocalEulerAngles({0, 0, c.rotation});
    Vec2 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-3) << c.world.x << ", " << c.world.y;
    EXPECT_NEAR(s.y, c.screen.y, 1e-3) << c.world.x << ", " << c.world.y;
    // A screen point carries no depth, so the way back can restore only x and y; z comes out as
    // the camera's own.
    Vec3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(back.x, c.world.x, 1e-4);
    EXPECT_NEAR(back.y, c.world.y, 1e-4);
    EXPECT_FLOAT_EQ(back.z, c.camera.z);
  }

  // The camera keeps its size of 5, so 10 units now span 1000 pixels, or 100 per unit, and the
  // world point (5, 5) lands on the corner at 500 + 500. The last case left the camera turned by
  // 90 degrees, which is why position and angles are reset before these checks.
  e.SetScreenSize(1000, 1000);  // the aspect follows the screen
  cam->Owner()->SetLocalPosition({0, 0, -10});
  cam->Owner()->SetLocalEulerAngles({});
  EXPECT_FLOAT_EQ(cam->Aspect(), 1);
  EXPECT_EQ(cam->WorldToScreenPoint({5, 5, 0}), (Vec2{1000, 1000}));
  EXPECT_EQ(cam->ViewBounds(), (Rect{-5, -5, 10, 10}));
}

TEST(Camera, MainPrefersTheTaggedActiveCamera) {
  Engine e(Headless());
  EXPECT_EQ(Camera::Main(), nullptr);
  auto* first = e.GetScene().CreateObject("A")->AddComponent<Camera>();
  auto* tagged = e.GetScene().CreateObject("B")->AddComponent<Camera>();
  // With no tag set the camera created first is taken. The tag then outranks that order, but only
  // while the tagged camera is enabled and its object active; otherwise the choice falls back to
  // the untagged one, and to null when no usable camera is left.
  EXPECT_EQ(Camera::Main(), first);
  tagged->Owner()->SetTag("MainCamera");
  EXPECT_EQ(Camera::Main(), tagged);
  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::Main(), first);
  tagged->SetEnabled(true);
  tagged->Owner()->SetActive(false);
  EXPECT_EQ(Camera::Main(), first);
  first->Owner()->SetActive(false);
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST(DrawList, SortsByLayerOrderDepthThenHierarchy) {
  Engine e(Headless());
  // The layer names are shared by the whole process, not owned by the engine made above. They are
  // put back at the end so that later tests see only the default layer.
  SortingLayers::SetNames({"Background", "Default", "Foreground"});
  Scene& scene = e.GetScene();
  Camera* cam = AddCamera(scene);
  auto sprite = Square(kRed);

  struct Row {
    const char* name;
    const char* parent;
    const char* layer;
    int order;
    float z;
  };
  // Rows in hierarchy order; the expected drawing order follows.
  const Row rows[] = {
      {"Front", nullptr, "Foreground", -5, 0},   {"Order5", nullptr, "Default", 5, 0},
      {"Far", nullptr, "Default", 0, 1},         {"Near", nullptr, "Default", 0, -1},
      {"First", nullptr, "Default", 0, 0},       {"FirstChild", "First", "Default", 0, 0},
      {"Second", nullptr, "Default", 0, 0},      {"Back", nullptr, "Background", 100, 0},
      {"Unknown", nullptr, "NoSuchLayer", 1, 0},
  };
  // The parent is looked up by name among the objects made so far, so a child's row has to come
  // after its parent's.
  for (const Row& r : rows) {
    SceneObject* parent = r.parent ? scene.Find(r.parent) : nullptr;
    auto* sr = AddSprite(scene, sprite, {0, 0, r.z}, parent, r.name);
    sr->SetSortingLayerName(r.layer);
    sr->SetSortingOrder(r.order);
  }
  std::vector<std::string> got;
  for (RendererComponent* r : Renderer::DrawList(scene, *cam)) got.push_back(r->Owner()->Name());
  // The layer decides first: Back comes first despite its order of 100, and Front last despite -5.
  // Within a layer the order decides, then depth with the farthest first (z = 1, 0, -1), then the
  // place in the hierarchy. Unknown names a layer that does not exist and sorts as if in Default,
  // its order 1 falling between the 0s and 5.
  EXPECT_EQ(got, (std::vector<std::string>{"Back", "Far", "First", "FirstChild", "Second", "Near", "Unknown", "Order5",
                                           "Front"}));

  // Left out: a disabled renderer, an inactive object, the child of an inactive parent, and a
  // layer the camera does not see.
  scene.Find("Far")->GetComponent<SpriteRenderer>()->SetEnabled(false);
  scene.Find("Near")->SetActive(false);
  scene.Find("First")->SetActive(false);
  scene.Find("Front")->SetLayer(5);
  // The mask has one bit for each layer, and this clears bit 5 alone, so just Front drops out by
  // layer. FirstChild is still active itself and goes because its parent First is not.
  cam->SetCullingMask(~(1u << 5));
  got.clear();
  for (RendererComponent* r : Renderer::DrawList(scene, *cam)) got.push_back(r->Owner()->Name());
  EXPECT_EQ(got, (std::vector<std::string>{"Back", "Second", "Unknown", "Order5"}));
  SortingLayers::SetNames({});
  EXPECT_EQ(SortingLayers::Names(), (std::vector<std::string>{"Default"}));
}

TEST(HeadlessRender, RedSquareAndBlueCircleInAScreenshot) {
  Engine e(Headless());
  Window window(e);
  ASSERT_TRUE(window.Headless());
  Scene& scene = e.GetScene();
  AddCamera(scene, 5, Color::Black());
  AddSprite(scene, Square(kRed), {-1, 0, 0});  // one unit: 96 pixels around (174, 480)
  AddSprite(scene, Disc(kBlue), {1, 0, 0});    // radius 48 pixels around (366, 480)
  e.Frame();
  EXPECT_EQ(window.GetRenderer().FramesDrawn(), 0) << "headless draws only for a screenshot";

  auto file = std::filesystem::path(::testing::TempDir()) / "nolvex_render_test.png";
  // A picture left by an earlier run would satisfy the checks even if this run saved nothing, so
  // it is removed first.
  std::filesystem::remove(file);
  window.SaveScreenshot(file);
  EXPECT_EQ(window.GetRenderer().FramesDrawn(), 1);
  Image shot = Image::LoadPng(file);
  // The size is asserted before probing, because the probe coordinates are fixed and lie inside a
  // 540 x 960 image only.
  ASSERT_EQ(shot.width, 540);
  ASSERT_EQ(shot.height, 960);
  struct Probe {
    int x, y;
    Color want;
    const char* what;
  };
  // Both shapes reach 48 pixels from their centres, so 45 is inside the square and 52 outside. The
  // circle's box corner is 38 pixels off on both axes, about 53.7 from the centre: inside the box
  // but beyond the radius.
  const Probe probes[] = {
      {174, 480, kRed, "square centre"},
      {174 + 45, 480 + 45, kRed, "square corner"},
      {174 + 52, 480, Color::Black(), "right of the square"},
      {366, 480, kBlue, "circle centre"},
      {366 + 44, 480, kBlue, "inside the rim"},
      {366 + 38, 480 + 38, Color::Black(), "circle's box corner"},
      {270, 480, Color::Black(), "between"},
      {5, 5, Color::Black(), "screen corner"},
  };
  for (const Probe& p : probes) EXPECT_TRUE(Near(At(shot, p.x, p.y), p.want)) << p.what;
  std::filesystem::remove(file);
}

TEST(HeadlessRender, ColourAlphaFlipsAndTurns) {
  Engine e(Headless(400, 400));
  Window window(e);
  Scene& scene = e.GetScene();
  AddCamera(scene, 2, Color::Black());  // 100 pixels per unit, origin at (200, 200)
  SpriteRenderer* r = AddSprite(scene, HalfAndHalf(100, 100, 100), {0, 0, 0});
  SceneObject* o = r->Owner();

  struct Probe {
    int x, y;
    Color want;
  };
  struct Case {
    const char* what;
    bool flipX, flipY;
    Vec3 scale;
    float turn;
    Probe a, b;
  };
  // At 100 pixels per unit the sprite covers 150 to 250, so 175 and 225 are the middles of its
  // halves. A turn of 90 is counter-clockwise and takes the left half to the bottom, which puts
  // red at y = 175. The flip applies in the sprite's own axes before the turn. At half size the
  // sprite ends at 225, so 235 shows the background.
  const Case cases[] = {
      {"plain", false, false, {1, 1, 1}, 0, {175, 200, kRed}, {225, 200, kGreen}},
      {"flipX", true, false, {1, 1, 1}, 0, {175, 200, kGreen}, {225, 200, kRed}},
      {"flipY keeps left and right", false, true, {1, 1, 1}, 0, {175, 200, kRed}, {225, 200, kGreen}},
      {"negative scale", false, false, {-1, 1, 1}, 0, {175, 200, kGreen}, {225, 200, kRed}},
      {"flip undoes the mirror", true, false, {-1, 1, 1}, 0, {175, 200, kRed}, {225, 200, kGreen}},
      {"quarter turn", false, false, {1, 1, 1}, 90, {200, 175, kRed}, {200, 225, kGreen}},
      {"flipped, then turned", true, false, {1, 1, 1}, 90, {200, 175, kGreen}, {200, 225, kRed}},
      {"half size", false, false, {0.5f, 0.5f, 1}, 0, {190, 200, kRed}, {235, 200, Color::Black()}},
  };
  for (const Case& c : cases) {
    r->SetFlipX(c.flipX);
    r->SetFlipY(c.flipY);
    o->SetLocalScale(c.scale);
    o->SetLocalEulerAngles({0, 0, c.turn});
    e.Frame();
    Image shot = window.Capture();
    EXPECT_TRUE(Near(At(shot, c.a.x, c.a.y), c.a.want)) << c.what;
    EXPECT_TRUE(Near(At(shot, c.b.x, c.b.y), c.b.want)) << c.what;
  }

  // The last case left the sprite at half size. Scale, angles and flips go back to plain so that
  // 175 is red and 225 green again for the colour checks.
  o->SetLocalScale({1, 1, 1});
  o->SetLocalEulerAngles({});
  r->SetFlipX(false);
  r->SetFlipY(false);
  r->SetColor({1, 1, 1, 0.5f});
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 175, 200), {0.5f, 0, 0, 1})) << "half alpha over black";
  // The tint multiplies channel by channel: green (0, 1, 0) times blue (0, 0, 1) leaves nothing in
  // any channel.
  r->SetColor({0, 0, 1, 1});
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 225, 200), Color::Black())) << "blue tint of green is black";
}

TEST(HeadlessRender, SortingDecidesWhatIsOnTop) {
  Engine e(Headless(400, 400));
  Window window(e);
  Scene& scene = e.GetScene();
  AddCamera(scene, 2);
  SpriteRenderer* red = AddSprite(scene, Square(kRed), {0, 0, 0});
  SpriteRenderer* blue = AddSprite(scene, Square(kBlue), {0, 0, 0});
  EXPECT_TRUE(Near(At(window.Capture(), 200, 200), kBlue)) << "later in the hierarchy on top";
  // Both squares share one place and depth, so the hierarchy decided until now. A higher sorting
  // order outranks it and lifts red above the later blue.
  red->SetSortingOrder(1);
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 200, 200), kRed));
  blue->Owner()->SetLocalPosition({0, 0, -1});
  red->SetSortingOrder(0);
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 200, 200), kBlue)) << "nearer z on top";
}

TEST(HeadlessRender, SlicedKeepsBordersAndTiledRepeats) {
  Engine e(Headless(400, 400));
  Window window(e);
  Scene& scene = e.GetScene();
  AddCamera(scene, 2, Color::Black());  // 100 pixels per unit

  // A 30 px frame (10 px red border round a green centre) at 100 ppu, sliced to 2 x 1 units.
  Shape border{.rect = {0, 0, 30, 30}, .fill = kGreen, .outline = kRed, .outlineWidth = 10};
  auto frame = Sprite::FromShapes(30, 30, {border}, SpriteSettings{.pixelsPerUnit = 100, .border = {10, 10, 10, 10}});
  SpriteRenderer* sliced = AddSprite(scene, frame, {0, 1, 0});
  sliced->SetDrawMode(SpriteDrawMode::Sliced);
  sliced->SetSize({2, 1});
  // Local bounds are centred on the object, and world bounds add its position: y = -0.5 + 1 = 0.5.
  EXPECT_EQ(sliced->LocalBounds(), (Rect{-1, -0.5f, 2, 1}));
  EXPECT_EQ(sliced->Bounds(), (Rect{-1, 0.5f, 2, 1}));
  // Drawn from x = 100 to 300 and y = 250 to 350.
  Image shot = window.Capture();
  // These probes tell slicing from plain stretching. Stretched to 200 pixels, the 10 of 30 pixel
  // border would be about 67 wide and 115 would still be red; sliced, the border ends at 110.
  EXPECT_TRUE(Near(At(shot, 105, 300), kRed)) << "left border keeps its 10 px";
  EXPECT_TRUE(Near(At(shot, 115, 300), kGreen)) << "centre starts after the border";
  EXPECT_TRUE(Near(At(shot, 200, 345), kRed)) << "top border";
  EXPECT_TRUE(Near(At(shot, 200, 335), kGreen));
  EXPECT_TRUE(Near(At(shot, 295, 255), kRed)) << "corner";

  // A 20 px tile, half red and half green, tiled along 1 unit: five tiles from x = 150.
  SpriteRenderer* tiled = AddSprite(scene, HalfAndHalf(20, 20, 100), {0, -1, 0});
  tiled->SetDrawMode(SpriteDrawMode::Tiled);
  tiled->SetSize({1, 0.2f});
  e.Frame();
  shot = window.Capture();
  for (int tile = 0; tile < 5; ++tile) {
    // Offsets 5 and 15 are the middles of the red and green halves of a 20 pixel tile, so a tile
    // that is missing, shifted or mirrored shows up in one of the two.
    EXPECT_TRUE(Near(At(shot, 150 + tile * 20 + 5, 100), kRed)) << "tile " << tile;
    EXPECT_TRUE(Near(At(shot, 150 + tile * 20 + 15, 100), kGreen)) << "tile " << tile;
  }
  EXPECT_TRUE(Near(At(shot, 145, 100), Color::Black()));
  EXPECT_TRUE(Near(At(shot, 255, 100), Color::Black()));
  // Lengths that do not add up in floats must still draw their last tile.
  for (float length : {2.4f, 1.3f, 0.7f, 3.1f}) {
    // The tile is 0.16 units long. 2.4 / 0.16 is exactly 15 on paper but not in floats, and the
    // other lengths end in part of a tile, for example 1.3 / 0.16 = 8.125.
    auto strip =
        Sprite::FromShapes(16, 16, {Shape{.rect = {0, 0, 16, 16}, .fill = kRed}}, SpriteSettings{.pixelsPerUnit = 100});
    SpriteRenderer* run = AddSprite(scene, strip, {0, 1.5f, 0});
    run->SetDrawMode(SpriteDrawMode::Tiled);
    run->SetSize({length, 0.1f});
    e.Frame();
    shot = window.Capture();
    // The strip is centred on x = 200, so it ends at 200 + length * 50. For 2.4 that is 320, and
    // the probe at 318 lies in the last tile.
    EXPECT_TRUE(Near(At(shot, 200 + static_cast<int>(length * 50) - 2, 350), kRed)) << "tiled length " << length;
    // The strips share one place. The first reaches to 320 and would cover the probe of the 1.3
    // strip near 263, hiding a missing tile, so each is removed before the next is drawn.
    Destroy(run->Owner());
    e.Frame();
  }
  tiled->SetDrawMode(SpriteDrawMode::Simple);  // simple ignores the drawn size
  // The size reported is now that of the picture itself, 20 pixels at 100 per unit, and no longer
  // the 1 x 0.2 that was set.
  EXPECT_EQ(tiled->Size(), (Vec2{0.2f, 0.2f}));
}

TEST(HeadlessRender, TextDraws) {
  Engine e(Headless(400, 400));
  Window window(e);
  Scene& scene = e.GetScene();
  AddCamera(scene, 2, Color::Black());
  auto* text = scene.CreateObject("Label")->AddComponent<TextRenderer>();
  text->SetText("Nolvex");
  text->SetFontSize(0.5f);  // 50 pixels a line
  text->SetColor({1, 1, 0, 1});
  // Counts the bright yellow pixels in columns x0 up to but not including x1. Smoothed glyph edges
  // mix yellow with black, so they may be too dark to count, but they can never gain blue; the
  // check inside the loop relies on that.
  auto count = [](const Image& shot, int x0, int x1) {
    int n = 0;
    for (int row = 0; row < shot.height; ++row) {
      for (int x = x0; x < x1; ++x) {
        Rgba8 p = shot.At(x, row);
        if (p.r > 128 && p.g > 128 && p.b < 64) ++n;
        EXPECT_TRUE(p.b < 64) << "only yellow on black";
      }
    }
    return n;
  };
  Image shot = window.Capture();
  int centred = count(shot, 0, 400);
  EXPECT_GT(centred, 300);
  EXPECT_EQ(count(shot, 0, 100), 0) << "centred text keeps off the left quarter";
  // One line is half a unit high: nothing beyond 30 pixels above or below the middle.
  for (int x = 0; x < 400; ++x) {
    // The line takes 25 pixels either side of the middle at 200, so the rows at 232 and 168 must
    // be black over the whole width.
    EXPECT_EQ(At(shot, x, 200 + 32).r, 0);
    EXPECT_EQ(At(shot, x, 200 - 32).r, 0);
  }
  text->SetAlignment(TextAlign::Left);
  e.Frame();
  shot = window.Capture();
  // The object stands at x = 200. Left-aligned text begins there and grows to the right, leaving
  // the left half empty.
  EXPECT_EQ(count(shot, 0, 200), 0) << "left-aligned text starts at the object";
  EXPECT_GT(count(shot, 200, 400), 300);
}

TEST(HeadlessRender, HiddenThingsDrawNothing) {
  Engine e(Headless(200, 200));
  Window window(e);
  Scene& scene = e.GetScene();
  AddCamera(scene, 1, kGrey);
  // Each square is 10 units wide in a view of 2, so one that was drawn by mistake would turn every
  // sampled pixel red.
  SpriteRenderer* disabled = AddSprite(scene, Square(kRed, 100, 10), {0, 0, 0});
  disabled->SetEnabled(false);
  SpriteRenderer* inactive = AddSprite(scene, Square(kRed, 100, 10), {0, 0, 0});
  inactive->Owner()->SetActive(false);
  // The sprite below it is enabled and its own object active; only the inactive parent keeps it
  // from being drawn.
  SceneObject* hiddenParent = scene.CreateObject("Hidden");
  AddSprite(scene, Square(kRed, 100, 10), {0, 0, 0}, hiddenParent);
  hiddenParent->SetActive(false);
  auto* text = scene.CreateObject("Text")->AddComponent<TextRenderer>();
  text->SetText("hidden");
  text->SetEnabled(false);
  AddSprite(scene, nullptr, {0, 0, 0});  // no sprite at all

  Image shot = window.Capture();
  // Every seventh pixel on both axes gives 29 x 29 samples, which is enough because a leaked
  // square would fill the screen. The assert stops at the first wrong one.
  for (int row = 0; row < shot.height; row += 7) {
    for (int x = 0; x < shot.width; x += 7) ASSERT_TRUE(Near(shot.At(x, row), kGrey)) << x << ", " << row;
  }
  disabled->SetEnabled(true);  // the same scene with one renderer on shows it
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 100, 100), kRed));
}

TEST(HeadlessRender, CamerasByDepthAndClearMode) {
  Engine e(Headless(100, 100));
  Window window(e);
  Scene& scene = e.GetScene();
  // The camera that draws last is created first, so the result depends on the depth and not on the
  // order of creation.
  Camera* top = AddCamera(scene, 1, kBlue);
  top->SetDepth(1);
  Camera* bottom = AddCamera(scene, 1, kRed);
  // The masks share no layer: the bottom camera sees layer 0, where new objects start, and the top
  // one only layer 3. Each sprite is thus drawn by exactly one of the two.
  bottom->SetCullingMask(1u << 0);
  top->SetCullingMask(1u << 3);
  // There are 50 pixels per unit here, so the sprite is centred at 50 + 25 = 75 and is 5 pixels
  // wide.
  SpriteRenderer* green = AddSprite(scene, Square(kGreen, 10, 100), {0.5f, 0.5f, 0});  // bottom camera only
  EXPECT_TRUE(Near(At(window.Capture(), 10, 10), kBlue)) << "the deeper camera clears last";
  // While it cleared, the top camera wiped all that the bottom one had drawn. Without the clear,
  // the red background and the green square stay visible beneath it.
  top->SetClearMode(CameraClear::Nothing);
  e.Frame();
  Image shot = window.Capture();
  EXPECT_TRUE(Near(At(shot, 10, 10), kRed)) << "an overlay camera keeps what is below";
  EXPECT_TRUE(Near(At(shot, 75, 75), kGreen));
  green->Owner()->SetLayer(3);
  e.Frame();
  shot = window.Capture();
  EXPECT_TRUE(Near(At(shot, 75, 75), kGreen)) << "now drawn by the top camera";
}

TEST(HeadlessRender, OverlayMeshesAndClipping) {
  Engine e(Headless(100, 100));
  Window window(e);
  AddCamera(e.GetScene(), 1, Color::Black());
  // Overlay vertices are in screen pixels with y up, and a vertex given no colour is white. Each
  // pushed clip is popped again before the callback returns.
  int id = window.GetRenderer().AddOverlay([](Renderer& r) {
    // A full-screen white quad, clipped to the lower-left quarter, then nested clip cut to nothing.
    const Vertex quad[4] = {{{0, 0}}, {{100, 0}}, {{100, 100}}, {{0, 100}}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.PushClipRect({0, 0, 50, 50});
    r.DrawMesh(nullptr, quad, idx);
    r.PushClipRect({60, 60, 10, 10});
    // A nested clip is cut to the one around it. Pixels 60 to 70 have nothing in common with 0 to
    // 50, so the width is 0 and the red quad must leave no trace; otherwise the probe at (10, 10)
    // would read red instead of white.
    EXPECT_EQ(r.ClipRect()->width, 0);
    const Vertex red[4] = {{{0, 0}, kRed}, {{100, 0}, kRed}, {{100, 100}, kRed}, {{0, 100}, kRed}};
    r.DrawMesh(nullptr, red, idx);
    r.PopClipRect();
    r.PopClipRect();
  });
  Image shot = window.Capture();
  EXPECT_TRUE(Near(At(shot, 10, 10), Color::White())) << "inside the clip, y up";
  EXPECT_TRUE(Near(At(shot, 10, 90), Color::Black())) << "above the clip";
  EXPECT_TRUE(Near(At(shot, 90, 10), Color::Black())) << "right of the clip";
  window.GetRenderer().RemoveOverlay(id);
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 10, 10), Color::Black()));
}

TEST(HeadlessRender, FollowsTheScreenSize) {
  Engine e(Headless(100, 100));
  Window window(e);
  AddCamera(e.GetScene(), 1, kBlue);
  // The size changes after the window was made, so the capture has to follow the engine's current
  // screen size and not the one the window started with.
  e.SetScreenSize(64, 48);
  Image shot = window.Capture();
  EXPECT_EQ(shot.width, 64);
  EXPECT_EQ(shot.height, 48);
  EXPECT_TRUE(Near(shot.At(0, 0), kBlue));
}

// The software renderer copies upright one-colour quads and fills the rest as triangles.
TEST(HeadlessRender, UprightQuadsAreCopiedTheRestStayTriangles) {
  Engine e(Headless(400, 400));
  Window window(e);
  Renderer& renderer = window.GetRenderer();
  AddCamera(e.GetScene(), 2, Color::Black());  // 100 pixels per unit
  SpriteRenderer* r = AddSprite(e.GetScene(), HalfAndHalf(100, 100, 100), {0, 0, 0});
  SceneObject* o = r->Owner();
  // The steps build on one another: each set changes the same sprite, and what it does not reset
  // carries over. The offset, scale, flips and tint of the early cases therefore still hold in the
  // later ones.
  struct Case {
    const char* what;
    std::function<void()> set;
    int copies, triangleRuns;
  };
  const Case cases[] = {
      {"plain", [] {}, 1, 0},
      {"between pixels",
       [&] {
         o->SetLocalPosition({0.01337f, -0.0042f, 0});
       },
       1, 0},
      {"scaled",
       [&] {
         o->SetLocalScale({1.37f, 0.61f, 1});
       },
       1, 0},
      {"mirrored", [&] { r->SetFlipX(true), r->SetFlipY(true); }, 1, 0},
      {"tinted",
       [&] {
         r->SetColor({1, 0.5f, 0.25f, 0.5f});
       },
       1, 0},
      {"quarter turn: upright on screen, but the picture turned",
       [&] {
         o->SetLocalEulerAngles({0, 0, 90});
       },
       0, 1},
      {"turned",
       [&] {
         o->SetLocalEulerAngles({0, 0, 30});
       },
       0, 1},
      {"sliced: nine upright quads",
       [&] {
         o->SetLocalEulerAngles({});
         r->SetSprite(HalfAndHalf(30, 30, 100, {10, 10, 10, 10}));
         r->SetDrawMode(SpriteDrawMode::Sliced);
         r->SetSize({2, 1});
       },
       9, 0},
      {"sliced and turned",
       [&] {
         o->SetLocalEulerAngles({0, 0, 10});
       },
       0, 1},
      {"a picture of one colour: filled",
       [&] {
         o->SetLocalEulerAngles({});
         r->SetDrawMode(SpriteDrawMode::Simple);
         r->SetSprite(Square(kBlue));
       },
       0, 0},
  };
  for (const Case& c : cases) {
    c.set();
    e.Frame();
    // The counts are running totals, so each case compares the difference over one explicit
    // DrawFrame. The frame before it does not add to them, as a headless window draws only on
    // request.
    const Renderer::DrawCounts before = renderer.Counts();
    renderer.DrawFrame(e.GetScene());
    EXPECT_EQ(renderer.Counts().copies - before.copies, c.copies) << c.what;
    EXPECT_EQ(renderer.Counts().triangleRuns - before.triangleRuns, c.triangleRuns) << c.what;
  }
  // With the sprite off, whatever the counts gain comes from the two overlay quads below.
  r->SetEnabled(false);
  // Untextured: one colour is filled as a rectangle, a gradient stays triangles.
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  int id = renderer.AddOverlay([&](Renderer& target) {
    // Edges between pixels, such as 10.3 and 40.7, do not stop an upright quad of one colour from
    // being filled as a rectangle.
    const Vertex flat[4] = {{{10.3f, 10}, kRed}, {{60, 10}, kRed}, {{60, 40.7f}, kRed}, {{10.3f, 40.7f}, kRed}};
    const Vertex gradient[4] = {{{10, 50}, kRed}, {{60, 50}, kRed}, {{60, 90}, kBlue}, {{10, 90}, kBlue}};
    target.DrawMesh(nullptr, flat, idx);
    target.DrawMesh(nullptr, gradient, idx);
  });
  const Renderer::DrawCounts before = renderer.Counts();
  renderer.DrawFrame(e.GetScene());
  EXPECT_EQ(renderer.Counts().fills - before.fills, 1);
  EXPECT_EQ(renderer.Counts().triangleRuns - before.triangleRuns, 1);
  renderer.RemoveOverlay(id);
}

// A stretch drawn from a copy made once gives the very pixels of stretching it every frame, tint
// and alpha included; a stretch that crosses the target's edge is stretched each time; and a copy
// nothing draws any more is let go.
TEST(HeadlessRender, StretchedCopiesDrawWhatTheStretchDrew) {
  Engine e(Headless(400, 400));
  Window window(e);
  Renderer& renderer = window.GetRenderer();
  Scene& scene = e.GetScene();
  AddCamera(scene, 2, kGrey);
  SpriteRenderer* scaled = AddSprite(scene, HalfAndHalf(100, 100, 100), {-0.4f, 0.3f, 0});
  scaled->Owner()->SetLocalScale({1.37f, 0.61f, 1});
  SpriteRenderer* tinted = AddSprite(scene, Disc(kBlue), {0.5f, -0.5f, 0});
  tinted->Owner()->SetLocalScale({1.9f, 1.9f, 1});
  tinted->SetColor({1, 0.5f, 0.25f, 0.5f});
  SpriteRenderer* sliced = AddSprite(scene, HalfAndHalf(30, 30, 100, {10, 10, 10, 10}), {0.2f, 0.6f, 0});
  sliced->SetDrawMode(SpriteDrawMode::Sliced);
  sliced->SetSize({1.53f, 0.67f});
  e.Frame();
  // The first picture is the reference, stretched afresh without copies. No engine frame runs
  // between it and the second picture, so the scene is the same in both and any difference comes
  // from the copies.
  renderer.SetStretchedCopies(false);
  renderer.DrawFrame(scene);
  const Image stretched = renderer.ReadPixels();
  renderer.SetStretchedCopies(true);
  const int64_t before = renderer.Counts().stretchedCopies;
  renderer.DrawFrame(scene);
  renderer.DrawFrame(scene);  // the second frame draws from the copies made in the first
  const Image copied = renderer.ReadPixels();
  // Without this the comparison could pass with the copies never used, as both pictures would then
  // be stretched the same way.
  EXPECT_GT(renderer.Counts().stretchedCopies - before, 4);
  EXPECT_GT(renderer.StretchedPixels(), 0);
  ASSERT_EQ(copied.pixels.size(), stretched.pixels.size());
  int differ = 0;
  // Counts the differing elements instead of stopping at the first, so a failure shows how far
  // apart the pictures are. No tolerance is allowed here.
  for (std::size_t i = 0; i < copied.pixels.size(); ++i) differ += copied.pixels[i] != stretched.pixels[i];
  EXPECT_EQ(differ, 0);

  // Half off the target: no copy is made for it.
  for (SpriteRenderer* s : {tinted, sliced}) s->Owner()->SetActive(false);
  scaled->Owner()->SetLocalPosition({-1.6f, 0.3f, 0});
  e.Frame();
  const int64_t atEdge = renderer.Counts().stretchedCopies;
  renderer.DrawFrame(scene);
  EXPECT_EQ(renderer.Counts().stretchedCopies, atEdge);
  // Unused for a while, the copies go.
  for (int i = 0; i < 40; ++i) renderer.DrawFrame(scene);
  EXPECT_EQ(renderer.StretchedPixels(), 0);
}

// What the copies draw is what the triangles drew: the same pixels covered, in the same colours.
// The triangles take each pixel's texel at its corner and the copies at its centre, so inside a
// picture between pixels an edge may move by one pixel; scaled copies also blend neighbouring
// texels along such edges.
TEST(HeadlessRender, CopiedQuadsDrawWhatTheTrianglesDrew) {
  Engine e(Headless(400, 400));
  Window window(e);
  Renderer& renderer = window.GetRenderer();
  Scene& scene = e.GetScene();
  AddCamera(scene, 2, kGrey);
  struct Case {
    const char* what;
    std::function<void(SpriteRenderer&)> set;
    bool blended;            // soft or scaled edges, where a moved edge is a changed colour
    bool stretched = false;  // a stretched centre is blended between its texels, as GL draws it
  };
  const Case cases[] = {
      {"plain between pixels",
       [](SpriteRenderer& s) {
         s.Owner()->SetLocalPosition({0.3337f, -0.2042f, 0});
       },
       false},
      {"mirrored", [](SpriteRenderer& s) { s.SetFlipX(true), s.SetFlipY(true); }, false},
      {"tinted, half alpha",
       [](SpriteRenderer& s) {
         s.SetColor({1, 0.5f, 0.25f, 0.5f});
       },
       false},
      {"a disc's soft rim", [](SpriteRenderer& s) { s.SetSprite(Disc(kBlue)); }, true},
      {"scaled",
       [](SpriteRenderer& s) {
         s.Owner()->SetLocalScale({1.37f, 0.61f, 1});
       },
       true},
      {"sliced",
       [](SpriteRenderer& s) {
         s.SetSprite(HalfAndHalf(30, 30, 100, {10, 10, 10, 10}));
         s.SetDrawMode(SpriteDrawMode::Sliced);
         s.SetSize({2.03f, 1.17f});
       },
       true, true},
  };
  // This is the background kGrey in bytes: 0.2 * 255 = 51. A pixel close to it counts as not
  // covered by the sprite.
  const Rgba8 grey = Rgba8{51, 51, 51, 255};
  auto close = [](Rgba8 a, Rgba8 b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
  };
  for (const Case& c : cases) {
    SpriteRenderer* s = AddSprite(scene, HalfAndHalf(100, 100, 100), {0.05f, 0.07f, 0});
    c.set(*s);
    e.Frame();
    // The triangle picture is the reference, drawn with copying switched off. The scene stays as
    // it is until the second picture is read.
    renderer.SetQuadCopies(false);
    renderer.DrawFrame(scene);
    const Image triangles = renderer.ReadPixels();
    const int64_t copiesBefore = renderer.Counts().copies;
    renderer.SetQuadCopies(true);
    renderer.DrawFrame(scene);
    const Image copies = renderer.ReadPixels();
    // Makes sure that copies were really drawn; otherwise two triangle pictures would be compared
    // and always agree.
    EXPECT_GT(renderer.Counts().copies, copiesBefore) << c.what;
    int covered = 0, coverageDiffers = 0, unmatched = 0;
    // The outermost pixels are left out because the search below reads the neighbours on all
    // sides.
    for (int y = 1; y + 1 < copies.height; ++y) {
      for (int x = 1; x + 1 < copies.width; ++x) {
        const Rgba8 p = copies.At(x, y);
        covered += !close(p, grey);
        // A pixel differs in coverage when it shows the background in one picture and the sprite
        // in the other, whatever the sprite's colour is there.
        coverageDiffers += close(p, grey) != close(triangles.At(x, y), grey);
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = close(p, triangles.At(x + dx, y + dy));
        unmatched += !near;
      }
    }
    // The floor guards against an empty picture, where nothing could differ. A plain 100 x 100
    // sprite covers about 10000 pixels, and blended cases may then differ in a fiftieth of them,
    // about 200.
    EXPECT_GT(covered, 1000) << c.what;
    EXPECT_LE(coverageDiffers, c.blended ? covered / 50 : 0) << c.what;
    if (!c.stretched) {
      EXPECT_LE(unmatched, c.blended ? covered / 50 : 0) << c.what;
    }
    // Every case adds a sprite of its own, so the old one has to go or it would show behind the
    // next.
    Destroy(s->Owner());
  }
}

// The camera's clear is skipped when an opaque picture covers the whole screen first.
TEST(HeadlessRender, NoClearUnderAnOpaqueBackground) {
  Engine e(Headless(200, 200));
  Window window(e);
  Renderer& renderer = window.GetRenderer();
  AddCamera(e.GetScene(), 1, kRed);                                                         // 100 pixels per unit
  SpriteRenderer* background = AddSprite(e.GetScene(), Square(kBlue, 100, 40), {0, 0, 1});  // 2.5 units wide
  AddSprite(e.GetScene(), Disc(kGreen, 20), {0, 0, 0});
  struct Case {
    const char* what;
    Color tint;
    Vec3 position;
    bool skipped;
    Color corner;
  };
  // The background reaches from -1.25 to 1.25 in a view from -1 to 1. Moved by 0.3 it starts at
  // -0.95, leaving 5 pixels bare at the left, where the probe at x = 2 must show the red clear. At
  // half alpha the same probe mixes blue with the red beneath to (0.5, 0, 0.5).
  const Case cases[] = {
      {"opaque over the whole screen", Color::White(), {0, 0, 1}, true, kBlue},
      {"half transparent", {1, 1, 1, 0.5f}, {0, 0, 1}, false, {0.5f, 0, 0.5f, 1}},
      {"leaves a strip uncovered", Color::White(), {0.3f, 0, 1}, false, kRed},
  };
  for (const Case& c : cases) {
    background->SetColor(c.tint);
    background->Owner()->SetLocalPosition(c.position);
    e.Frame();
    // Taken just before the capture, which draws exactly one frame, so the count can grow by one
    // at most.
    const int64_t before = renderer.Counts().clearsSkipped;
    Image shot = window.Capture();
    EXPECT_EQ(renderer.Counts().clearsSkipped - before, c.skipped ? 1 : 0) << c.what;
    EXPECT_TRUE(Near(At(shot, 2, 100), c.corner)) << c.what;
    EXPECT_TRUE(Near(At(shot, 100, 100), kGreen)) << c.what;
  }
  background->SetEnabled(false);
  e.Frame();
  EXPECT_TRUE(Near(At(window.Capture(), 2, 100), kRed)) << "nothing drawn: the clear still comes";
}

TEST(RenderTypes, SceneDataCreatesAndBindsThem) {
  // The scene data names its components by type, so the render types have to be registered before
  // it is used.
  RegisterRenderTypes();
  // Asset root and cache are shared by the whole process. The cache is emptied on both sides of
  // the test so that nothing loaded under one root is served under another.
  Assets::SetRoot(NOLVEX_TEST_DATA);
  Assets::ClearCache();
  Engine e(Headless());
  auto data = SceneData::ParseTemplate("inline.json", R"({"objects": [
    {"name": "Cam", "position": [0, 0, -10], "tag": "MainCamera", "components": [
      {"type": "Camera", "orthographicSize": 3, "backgroundColor": "#102030", "clearMode": "Nothing",
       "depth": 2, "cullingMask": 5}]},
    {"name": "Frame", "components": [
      {"type": "SpriteRenderer", "sprite": "sprites/quad_sliced.json", "color": [1, 0, 0, 0.5], "flipX": true,
       "drawMode": "Tiled", "size": [3, 1], "sortingLayerName": "Front", "sortingOrder": 7}]},
    {"name": "Label", "components": [
      {"type": "TextRenderer", "text": "Hello", "fontSize": 0.25, "color": "#00ff00", "bold": true,
       "alignment": "Right", "sortingOrder": -2}]}]})");
  SceneData::Build(*data, e.GetScene().Root());
  Camera* cam = Camera::Main();
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->OrthographicSize(), 3);
  // The middle pair of #102030 is green: 0x20 = 32, and 32 / 255 is about 0.125.
  EXPECT_NEAR(cam->BackgroundColor().g, 0x20 / 255.0f, 1e-6);
  EXPECT_EQ(cam->ClearMode(), CameraClear::Nothing);
  EXPECT_FLOAT_EQ(cam->Depth(), 2);
  // The mask 5 is binary 101, so the camera sees layers 0 and 2.
  EXPECT_EQ(cam->CullingMask(), 5u);
  auto* sr = e.GetScene().Find("/Frame")->GetComponent<SpriteRenderer>();
  ASSERT_NE(sr, nullptr);
  // Loading the same path again has to give the very sprite the renderer holds, which depends on
  // the cache not being cleared in between.
  EXPECT_EQ(sr->GetSprite(), Assets::Load<Sprite>("sprites/quad_sliced.json"));
  EXPECT_EQ(sr->GetColor(), (Color{1, 0, 0, 0.5f}));
  EXPECT_TRUE(sr->FlipX());
  EXPECT_FALSE(sr->FlipY());
  EXPECT_EQ(sr->DrawMode(), SpriteDrawMode::Tiled);
  EXPECT_EQ(sr->Size(), (Vec2{3, 1}));
  EXPECT_EQ(sr->SortingLayerName(), "Front");
  EXPECT_EQ(sr->SortingOrder(), 7);
  auto* text = e.GetScene().Find("/Label")->GetComponent<TextRenderer>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), "Hello");
  EXPECT_FLOAT_EQ(text->FontSize(), 0.25f);
  EXPECT_TRUE(text->Bold());
  EXPECT_EQ(text->Alignment(), TextAlign::Right);
  EXPECT_EQ(text->SortingOrder(), -2);
  // An unknown enum name is rejected while the template is parsed, before anything is built from
  // it, so a bad file cannot leave half a scene behind.
  EXPECT_THROW(SceneData::ParseTemplate("bad.json", R"({"objects": [{"name": "X", "components": [
    {"type": "SpriteRenderer", "drawMode": "Stretched"}]}]})"),
               SceneDataError);
  Assets::ClearCache();
  Assets::SetRoot({});
}

// Keeps the pause calls in the order they arrive, so both their number and their sequence can be
// checked.
struct PauseProbe : Component {
  std::vector<bool> pauses;
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
};

// The event pump on SDL's display-less video driver, with events posted as the system would.
TEST(Window, EventsReachTheInputStateAndTheEngine) {
  // SDL reads this hint when its video starts, so it has to be set before the window is created.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  Engine e(EngineOptions{.fixedDeltaTime = 0.02f, .screenWidth = 200, .screenHeight = 100});
  auto* probe = e.GetScene().CreateObject("Probe")->AddComponent<PauseProbe>();
  {
    Window window(e);
    ASSERT_FALSE(window.Headless());
    AddCamera(e.GetScene(), 1, kBlue);
    // SDL_PushEvent copies the event into the queue and returns 1 when it was added, so the caller
    // may reuse its own event at once.
    auto post = [](SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1); };
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = 10, ev.button.y = 0;  // the top row
    post(ev);
    // SDL_Event is a union, so it is cleared before each reuse to keep fields of the previous
    // event from being read as part of the next.
    ev = {};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.preciseY = 1.5f;
    post(ev);
    ev = {};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_BACKSPACE;
    post(ev);
    ev = {};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    post(ev);
    e.Frame();
    // This refers to the engine's live input state: the checks after the second frame read the new
    // values through it.
    const InputState& in = e.Input();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    // SDL counts y down from the top and the input state up from the bottom: 100 - 1 - 0 = 99.
    EXPECT_EQ(in.MousePosition(), (Vec2{10, 99}));
    EXPECT_EQ(in.MouseScrollDelta(), (Vec2{0, 1.5f}));
    EXPECT_TRUE(in.GetKeyDown(Key::Backspace));
    EXPECT_FALSE(in.Focused());
    EXPECT_GE(window.GetRenderer().FramesDrawn(), 1) << "a window draws every frame";

    ev = {};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = 50, ev.motion.y = 75;
    post(ev);
    ev = {};
    ev.type = SDL_MOUSEBUTTONUP;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = 50, ev.button.y = 75;
    post(ev);
    ev = {};
    ev.type = SDL_KEYUP;
    ev.key.keysym.sym = SDLK_BACKSPACE;
    post(ev);
    // All three window events are handled within one frame, in the order posted, so a pause and
    // its resume can both happen before the checks run.
    for (auto what : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}) {
      ev = {};
      ev.type = SDL_WINDOWEVENT;
      ev.window.event = what;
      post(ev);
    }
    ev = {};
    ev.type = SDL_QUIT;
    post(ev);
    e.Frame();
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.MousePosition(), (Vec2{50, 24}));
    EXPECT_TRUE(in.BackKeyUp());
    EXPECT_TRUE(in.Focused());
    // The lost focus, its return, the minimising and the restoring together give just one pause
    // and one resume; the two kinds of event do not each add a pair.
    EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false}));
    // The quit event only sets a request. The frame that received it still completes, and the
    // window can be captured afterwards.
    EXPECT_TRUE(e.QuitRequested());
    EXPECT_TRUE(Near(At(window.Capture(), 100, 50), kBlue));
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
}

TEST(Window, DisplayCheckNeedsADisplay) {
  // A variable that is set does not prove that a display can be reached, so the test claims
  // something only when neither is there.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    EXPECT_FALSE(Window::DisplayAvailable());
  }
}

// The check starts the video once for the window after it; nothing is left started afterwards.
TEST(Window, TheDisplayCheckHandsItsVideoStartToTheWindow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the display driver keeps allocations of its own past the window";
#endif
  if (!Window::DisplayAvailable()) GTEST_SKIP() << "no display";
  EXPECT_TRUE(Window::DisplayAvailable()) << "asked again";
  // The successful check leaves SDL's video running instead of stopping it and making the window
  // start it again.
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "kept for the window";
  {
    Engine engine(EngineOptions{.headless = false, .screenWidth = 90, .screenHeight = 160});
    Window window(engine);
    EXPECT_FALSE(window.Headless());
  }
  // SDL counts the starts of a subsystem, and each needs its own quit. Had the second check or the
  // window added a start that nobody ended, video would still be reported as running here.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace engine
