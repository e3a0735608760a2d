// Canvases drawn by a headless renderer: order, colours, alpha, clipping, masks, sprites, text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_layout.h"
#include "engine/ui_mask.h"
#include "engine/ui_text.h"

namespace engine {
namespace {

// Builds small scenes in code, renders them without a window and checks single pixels against
// expected colours. The fixture joins one engine, one UI system and one headless renderer to a
// root canvas. Tests add boxes or components, call Draw and probe the picture with At and Near.
// Drawing does not run the engine's update, so tests that depend on clipping, masking or layout
// call engine_.Frame() first, and call it again after changing a mask.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

::testing::AssertionResult Near(Rgba8 got, Color want, int tolerance = 3) {
  // Scales the wanted 0..1 channel to a byte and compares within the tolerance: 0.5 becomes 128,
  // so 125 to 131 pass by default. Alpha is not compared.
  auto close = [&](uint8_t v, float w) { return std::abs(v - static_cast<int>(std::lround(w * 255))) <= tolerance; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ")";
}

// Each test gets its own engine, scene and root canvas at sorting order 0. Positions are in screen
// pixels with y going up.
class UiDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is one instance shared by the whole process, so entries from an earlier test
    // are dropped before this one creates its canvas.
    CanvasUpdateRegistry::Instance().Clear();
    ui_.Attach(*renderer_);
    canvas_ = MakeCanvas("Canvas", 0);
  }

  Canvas* MakeCanvas(const std::string& name, int order, SceneObject* parent = nullptr) {
    SceneObject* o = scene_.CreateObject(name, parent);
    auto* c = o->AddComponent<Canvas>();
    c->SetSortingOrder(order);
    return c;
  }
  // An image placed by its lower-left corner on screen (the canvas is the screen, scale 1).
  UiImage* Box(const std::string& name, Rect screen, Color color, SceneObject* parent = nullptr) {
    SceneObject* p = parent ? parent : canvas_->Owner();
    SceneObject* o = scene_.CreateObject(name, p);
    auto* rt = o->AddComponent<RectTransform>();
    // Anchors and pivot all sit at the lower-left corner, so the rectangle grows right and up from
    // the object's position.
    rt->Set({0, 0}, {0, 0}, {0, 0}, {0, 0}, {screen.width, screen.height});
    // The position is in screen space even under a parent: a box at x 0 inside a mask at x 50
    // still starts at the screen's left edge.
    o->SetPosition({screen.x, screen.y, 0});
    auto* image = o->AddComponent<UiImage>();
    image->SetColor(color);
    return image;
  }
  // The returned reference is to pixels_, which the next Draw overwrites.
  const Image& Draw() {
    renderer_->DrawFrame(scene_);
    pixels_ = renderer_->ReadPixels();
    return pixels_;
  }
  // Image rows run from the top down while tests count from the bottom, so y 0 reads row 99 of a
  // 100-row picture.
  Rgba8 At(int x, int yUp) const { return pixels_.At(x, pixels_.height - 1 - yUp); }

  // Members are initialised in the order declared, and ui_ and scene_ both need engine_ to exist
  // already. The screen size matches the renderer's, which keeps one canvas unit equal to one
  // pixel.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 200, .screenHeight = 100}};
  UiSystem ui_{engine_};
  std::unique_ptr<Renderer> renderer_ = Renderer::CreateHeadless(200, 100);
  Scene& scene_ = engine_.GetScene();
  Canvas* canvas_ = nullptr;
  Image pixels_;
};

TEST_F(UiDrawing, GraphicsDrawInHierarchyOrderWithTheirGroupsAlpha) {
  Box("Red", {0, 0, 120, 100}, kRed);
  Box("Green", {80, 0, 120, 100}, kGreen);  // over the red where they meet
  UiImage* blue = Box("Blue", {0, 0, 40, 40}, kBlue);
  blue->Owner()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
  Draw();
  EXPECT_TRUE(Near(At(60, 60), kRed));
  EXPECT_TRUE(Near(At(100, 60), kGreen));
  EXPECT_TRUE(Near(At(20, 20), {0.5f, 0, 0.5f, 1}, 4));  // half blue over red
  EXPECT_EQ(ui_.DrawnGraphics(), 3);
  // 0.5 times 0.5 leaves blue a quarter of the weight, so three quarters of the red beneath shows
  // through.
  blue->SetColor({0, 0, 1, 0.5f});  // the colour's alpha and the group's multiply
  Draw();
  EXPECT_TRUE(Near(At(20, 20), {0.75f, 0, 0.25f, 1}, 4));
}

TEST_F(UiDrawing, CanvasesDrawByTheirSortingOrder) {
  Box("Red", {0, 0, 200, 100}, kRed);
  canvas_->SetSortingOrder(2);
  Canvas* later = MakeCanvas("Later", 1);
  Box("Green", {0, 0, 200, 100}, kGreen, later->Owner());
  Draw();
  EXPECT_TRUE(Near(At(100, 50), kRed));  // drawn last though first in the hierarchy
  // Order 3 now beats the first canvas's 2, so green covers red.
  later->SetSortingOrder(3);
  Draw();
  EXPECT_TRUE(Near(At(100, 50), kGreen));
  // A nested canvas that overrides sorting draws by its own order, not with its parent.
  Canvas* nested = MakeCanvas("Nested", 9, canvas_->Owner());
  nested->Owner()->AddComponent<RectTransform>();
  // With its own order of 9 the nested canvas lands above the green one at 3, although its parent
  // at 2 stays below. Its box covers only the left half, so green remains at x 150.
  nested->SetOverrideSorting(true);
  Box("Blue", {0, 0, 100, 100}, kBlue, nested->Owner());
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kBlue));
  EXPECT_TRUE(Near(At(150, 50), kGreen));
}

TEST_F(UiDrawing, RectMasksClipWhatIsBelowThem) {
  UiImage* maskImage = Box("Mask", {50, 25, 100, 50}, {0.2f, 0.2f, 0.2f, 1});
  maskImage->Owner()->AddComponent<RectMask>();
  // The red band spans the whole screen at heights 40 to 60, while the mask covers x 50 to 150.
  // The probes at x 45 and 155 are on the band but 5 pixels outside the mask, so only clipping can
  // make them black.
  Box("Wide", {0, 40, 200, 20}, kRed, maskImage->Owner());
  engine_.Frame();  // clipping is handed out by the interface update
  Draw();
  EXPECT_TRUE(Near(At(100, 50), kRed));
  EXPECT_TRUE(Near(At(55, 50), kRed));
  EXPECT_TRUE(Near(At(45, 50), Color::Black()));
  EXPECT_TRUE(Near(At(155, 50), Color::Black()));
  EXPECT_TRUE(Near(At(100, 30), {0.2f, 0.2f, 0.2f, 1}));  // the mask's own image is not clipped
}

TEST_F(UiDrawing, AStencilMaskLimitsItsChildrenToItsRectangle) {
  UiImage* maskImage = Box("Mask", {50, 25, 100, 50}, kGreen);
  auto* mask = maskImage->Owner()->AddComponent<Mask>();
  UiImage* child = Box("Child", {0, 40, 200, 20}, kRed, maskImage->Owner());
  engine_.Frame();
  Draw();
  EXPECT_TRUE(Near(At(100, 50), kRed));
  EXPECT_TRUE(Near(At(100, 30), kGreen));
  EXPECT_TRUE(Near(At(20, 50), Color::Black()));
  // The child sits under a single mask, which gives it stencil value 1.
  EXPECT_EQ(child->StencilValue(), 1);
  mask->SetShowMaskGraphic(false);  // the mask still masks, its own picture is hidden
  engine_.Frame();
  Draw();
  EXPECT_TRUE(Near(At(100, 30), Color::Black()));
  EXPECT_TRUE(Near(At(100, 50), kRed));
  EXPECT_TRUE(Near(At(20, 50), Color::Black()));
  // The probe at x 20 lies left of the mask and was black in both earlier draws.
  child->SetMaskable(false);  // not maskable: drawn whole
  engine_.Frame();
  Draw();
  EXPECT_TRUE(Near(At(20, 50), kRed));
}

TEST_F(UiDrawing, SpritesAreDrawnWithTheirTextures) {
  Shape left{.rect = {0, 0, 10, 20}, .fill = kRed};
  Shape right{.rect = {10, 0, 10, 20}, .fill = kGreen};
  // The sprite is red on its left half and green on its right. Stretched from 20 to 100 pixels,
  // the colours meet at x 50, well away from both probes.
  auto sprite = Sprite::FromShapes(20, 20, {left, right}, SpriteSettings{.border = {4, 4, 4, 4}});
  UiImage* image = Box("Sprite", {0, 0, 100, 100}, Color::White());
  image->SetSprite(sprite);
  Draw();
  EXPECT_TRUE(Near(At(25, 50), kRed));
  EXPECT_TRUE(Near(At(75, 50), kGreen));
  image->SetType(UiImageType::Sliced);
  image->SetColor({1, 1, 1, 1});
  Draw();
  EXPECT_TRUE(Near(At(2, 50), kRed));  // a corner column at its own size
  EXPECT_TRUE(Near(At(98, 50), kGreen));
}

TEST_F(UiDrawing, TextIsDrawnInsideItsRectangle) {
  // Without a font no glyphs can be drawn, so the test is skipped instead of failing.
  if (!UiText::FontAvailable()) GTEST_SKIP() << "no font";
  SceneObject* o = scene_.CreateObject("Label", canvas_->Owner());
  auto* rt = o->AddComponent<RectTransform>();
  rt->Set({0, 0}, {0, 0}, {0, 0}, {20, 30}, {160, 40});
  auto* text = o->AddComponent<UiText>();
  text->SetText("HELLO");
  text->SetFontSize(28);
  text->SetColor(Color::White());
  text->SetAlignment(TextAnchor::MiddleCenter);
  engine_.Frame();
  Draw();
  // Counts lit pixels within the label's rectangle, x 20 to 179 and y 30 to 69, and those
  // elsewhere. The first count proves that glyphs appeared, the second that none spilled over.
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool lit = At(x, y).r > 128;
      bool in = x >= 20 && x < 180 && y >= 30 && y < 70;
      (in ? inside : outside) += lit ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 150);
  EXPECT_EQ(outside, 0);
}

TEST_F(UiDrawing, ACanvasForTheEye) {
  // A dialog over a dimmed screen, laid out for 720 x 1280 and shown on a 360 x 640 screen.
  engine_.SetScreenSize(360, 640);
  // 360 / 640 is exactly 0.5625, not above it, so the width branch applies and the scale is 360 /
  // 720 = 0.5. Each screen pixel then covers two canvas units.
  canvas_->Owner()->AddComponent<CanvasScaler>()->SetScaleRule(
      [](int w, int h) { return static_cast<float>(w) / h > 0.5625f ? h / 1280.0f : w / 720.0f; });
  // The 20-pixel border holds the whole 18-pixel corner radius, so slicing stretches only straight
  // edges and the plain middle.
  auto rounded = Sprite::FromShapes(
      48, 48, {Shape{.kind = Shape::Kind::RoundedRect, .rect = {0, 0, 48, 48}, .radius = 18, .fill = Color::White()}},
      SpriteSettings{.border = {20, 20, 20, 20}});
  // Both anchors are the same point and the pivot is the centre, so position is the offset of the
  // object's centre from that point on its parent.
  auto place = [&](const std::string& name, SceneObject* parent, Vec2 anchor, Vec2 position, Vec2 size) {
    SceneObject* o = scene_.CreateObject(name, parent);
    o->AddComponent<RectTransform>()->Set(anchor, anchor, {0.5f, 0.5f}, position, size);
    return o;
  };
  auto label = [&](SceneObject* parent, const std::string& words, float size, FontStyle style, Color color) {
    SceneObject* o = scene_.CreateObject("Label", parent);
    // The anchors stretch to the parent's corners, so the size is a difference from the parent's:
    // 12 units are left free at each side and 6 above and below.
    o->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, -12});
    auto* text = o->AddComponent<UiText>();
    text->SetText(words);
    text->SetFontSize(size);
    text->SetFontStyle(style);
    text->SetColor(color);
    text->SetAlignment(TextAnchor::MiddleCenter);
    return text;
  };
  SceneObject* backdrop = place("Backdrop", canvas_->Owner(), {0.5f, 0.5f}, {0, 0}, {720, 1280});
  backdrop->AddComponent<UiImage>()->SetColor({0.08f, 0.1f, 0.16f, 1});
  SceneObject* dialog = place("Dialog", canvas_->Owner(), {0.5f, 0.5f}, {0, 0}, {600, 460});
  auto* panel = dialog->AddComponent<UiImage>();
  panel->SetSprite(rounded);
  panel->SetType(UiImageType::Sliced);
  panel->SetColor({0.95f, 0.92f, 0.85f, 1});
  // Anchored to the dialog's top edge: a centre 70 below it and a height of 90 put the title 25 to
  // 115 units under that edge.
  SceneObject* title = place("Title", dialog, {0.5f, 1}, {0, -70}, {560, 90});
  label(title, "Level complete", 44, FontStyle::Bold, {0.2f, 0.18f, 0.16f, 1});
  SceneObject* body = place("Body", dialog, {0.5f, 0.5f}, {0, 10}, {540, 120});
  label(body, "You opened the door in 3 moves. The next room is waiting.", 28, FontStyle::Normal,
        {0.3f, 0.28f, 0.26f, 1});
  SceneObject* row = place("Buttons", dialog, {0.5f, 0}, {0, 80}, {540, 110});
  auto* layout = row->AddComponent<HorizontalLayoutGroup>();
  layout->SetSpacing(24);
  for (const char* words : {"Menu", "Next"}) {
    SceneObject* button = scene_.CreateObject(words, row);
    // No size is set here, because the row's layout group places the buttons during
    // engine_.Frame().
    button->AddComponent<RectTransform>();
    auto* image = button->AddComponent<UiImage>();
    image->SetSprite(rounded);
    image->SetType(UiImageType::Sliced);
    // The conversion to std::string makes this compare text, since comparing two char pointers
    // would compare addresses.
    image->SetColor(std::string(words) == "Next" ? Color{0.25f, 0.6f, 0.35f, 1} : Color{0.45f, 0.45f, 0.5f, 1});
    if (UiText::FontAvailable()) label(button, words, 36, FontStyle::Bold, Color::White());
  }
  engine_.Frame();
  Draw();
  std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "ui_canvas.png";
  pixels_.SavePng(file);
  std::cout << "canvas written to " << file.string() << "\n";
  // Stops the test if the picture did not follow the new screen size, because the probes below
  // assume 360 pixels across.
  ASSERT_EQ(pixels_.width, 360);
  EXPECT_TRUE(Near(At(180, 320), {0.95f, 0.92f, 0.85f, 1}, 8));  // inside the dialog
  EXPECT_TRUE(Near(At(10, 10), {0.08f, 0.1f, 0.16f, 1}, 4));     // the backdrop
  // This pixel is canvas point (500, 460). The button row spans heights 435 to 545 there, so the
  // probe hits the lower part of the button, beneath its centred label.
  EXPECT_TRUE(Near(At(250, 230), {0.25f, 0.6f, 0.35f, 1}, 8));   // the right-hand button
}

}  // namespace
}  // namespace engine
