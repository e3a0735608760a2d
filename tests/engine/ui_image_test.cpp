// The interface image's meshes: simple, sliced, tiled and filled, and its hit test.
#include "engine/ui_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/ui.h"

namespace engine {
namespace {

// One expected vertex, as position in the rectangle's local units and then texture coordinates
// from 0 to 1. Colour is not part of it, so a test that cares about colour has to look at the mesh
// itself.
struct V {
  float x, y, u, v;
};

::testing::AssertionResult MeshIs(const MeshBuilder& mesh, const std::vector<V>& want, std::size_t first = 0) {
  // Compares a run of vertices beginning at first, which lets a test pick one quad out of a large
  // mesh: quad n starts at n * 4. Vertices after the run are ignored, so the total has to be
  // checked separately.
  const auto& got = mesh.Vertices();
  // This comes before any indexing, so a short mesh fails with its size instead of being read past
  // its end.
  if (got.size() < first + want.size()) {
    return ::testing::AssertionFailure() << "only " << got.size() << " vertices";
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    const UiVertex& g = got[first + i];
    const V& w = want[i];
    // The tolerance absorbs float rounding in values such as thirds of a texture.
    auto near = [](float a, float b) { return std::abs(a - b) < 1e-3f; };
    if (!near(g.position.x, w.x) || !near(g.position.y, w.y) || !near(g.uv.x, w.u) || !near(g.uv.y, w.v)) {
      return ::testing::AssertionFailure()
             << "vertex " << first + i << " is (" << g.position.x << ", " << g.position.y << " / " << g.uv.x << ", "
             << g.uv.y << "), expected (" << w.x << ", " << w.y << " / " << w.u << ", " << w.v << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// No pixels are set, because the mesh tests depend only on the image size, the sprite's rectangle
// and its borders.
std::shared_ptr<Sprite> MakeSprite(int w, int h, SpriteSettings settings = {}) {
  return std::make_shared<Sprite>(std::make_shared<Image>(w, h), settings);
}

// Each test gets one canvas with one 100 x 50 image. The pivot is in the middle, so local corners
// run from (-50, -25) to (50, 25), and the expected meshes are written in those numbers.
class UiImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is a single shared instance, so whatever an earlier test left queued is dropped
    // before new objects are made.
    CanvasUpdateRegistry::Instance().Clear();
    SceneObject* canvas = scene_.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* o = scene_.CreateObject("Image", canvas);
    rect_ = o->AddComponent<RectTransform>();
    rect_->SetSizeDelta({100, 50});
    image_ = o->AddComponent<UiImage>();
  }

  // Rebuilds at once, without running a frame. The result refers to the image's own mesh, so a
  // later call changes what an earlier reference shows; finish checking one build before asking
  // for the next.
  const MeshBuilder& Built() {
    image_->RebuildNow();
    return image_->Mesh();
  }

  // The engine is declared first because the UI system and the scene reference are both
  // initialised from it, and members are destroyed in reverse order.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  RectTransform* rect_ = nullptr;
  UiImage* image_ = nullptr;
};

TEST_F(UiImages, WithoutASpriteThePlainRectangleIsDrawn) {
  image_->SetColor({1, 0, 0, 1});
  const MeshBuilder& m = Built();
  // Corners go lower left, upper left, upper right, lower right. The two triangles 0-1-2 and 2-3-0
  // share the diagonal, and the other expected quads rely on the same order.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
  EXPECT_EQ(m.Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(m.Vertices()[0].color, (Color{1, 0, 0, 1}));
}

TEST_F(UiImages, SimpleDrawsTheTextureRectangle) {
  // The right half of a 200 x 100 image.
  image_->SetSprite(MakeSprite(200, 100, {.rect = {100, 0, 100, 100}}));
  // The sprite starts at pixel 100 of 200, so u runs from 0.5 to 1, while v covers the full
  // height.
  EXPECT_TRUE(MeshIs(Built(), {{-50, -25, 0.5f, 0}, {-50, 25, 0.5f, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
  image_->SetPreserveAspect(true);  // square sprite in a wide rectangle: centred by the pivot
  // A 1:1 sprite in 100 x 50 is limited by the height and becomes 50 x 50. The 50 units of spare
  // width are split by the pivot's 0.5, giving x from -25 to 25.
  EXPECT_TRUE(MeshIs(Built(), {{-25, -25, 0.5f, 0}, {-25, 25, 0.5f, 1}, {25, 25, 1, 1}, {25, -25, 1, 0}}));
  // A pivot x of 0 moves the rectangle to 0..100 and also puts all the spare width on the right,
  // so the square covers 0..50.
  rect_->SetPivot({0, 0.5f});
  EXPECT_TRUE(MeshIs(Built(), {{0, -25, 0.5f, 0}, {0, 25, 0.5f, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
}

TEST_F(UiImages, SlicedKeepsTheCornersAndStretchesTheRest) {
  image_->SetSprite(MakeSprite(30, 30, {.border = {10, 10, 10, 10}}));
  image_->SetType(UiImageType::Sliced);
  const MeshBuilder& m = Built();
  // Three columns of three patches, four vertices each.
  ASSERT_EQ(m.CurrentVertCount(), 36);
  // Borders of 10 in a 30 pixel texture put the cuts at one third and two thirds.
  const float t = 1.0f / 3, u = 2.0f / 3;
  // Quads go column by column from the left, bottom to top in each.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, -15, 0, t}, {-40, -15, t, t}, {-40, -25, t, 0}}, 0));
  // Vertex 16 starts quad 4, the middle of the second column. Only the centre stretches both ways,
  // here to 80 x 30.
  EXPECT_TRUE(MeshIs(m, {{-40, -15, t, t}, {-40, 15, t, u}, {40, 15, u, u}, {40, -15, u, t}}, 16));  // centre
  EXPECT_TRUE(MeshIs(m, {{40, 15, u, u}, {40, 25, u, 1}, {50, 25, 1, 1}, {50, 15, 1, u}}, 32));

  image_->SetFillCenter(false);
  const MeshBuilder& hollow = Built();
  ASSERT_EQ(hollow.CurrentVertCount(), 32);
  // With the centre left out, the second column has just a bottom and a top patch, so quad 4 is
  // now the top edge.
  EXPECT_TRUE(MeshIs(hollow, {{-40, 15, t, u}, {-40, 25, t, 1}, {40, 25, u, 1}, {40, 15, u, u}}, 16));

  // Narrower than both borders: they shrink alike and meet in the middle.
  rect_->SetSizeDelta({15, 50});
  image_->SetFillCenter(true);
  const MeshBuilder& narrow = Built();
  // The borders need 20 units and have 15, so each is scaled by 0.75 to 7.5. The height has room
  // enough and keeps its borders of 10.
  EXPECT_TRUE(MeshIs(narrow, {{-7.5f, -25, 0, 0}, {-7.5f, -15, 0, t}, {0, -15, t, t}, {0, -25, t, 0}}, 0));
  // Vertex 28 is quad 7, the middle of the third column. The second column has no width left but
  // still takes its three quads in the count.
  EXPECT_TRUE(MeshIs(narrow, {{0, -15, u, t}, {0, 15, u, u}, {7.5f, 15, 1, u}, {7.5f, -15, 1, t}}, 28));
}

TEST_F(UiImages, SlicedWithoutABorderIsSimpleWithoutAspect) {
  image_->SetSprite(MakeSprite(20, 20));
  image_->SetType(UiImageType::Sliced);
  image_->SetPreserveAspect(true);
  // Keeping the aspect would have given a 50 x 50 square. The sliced type ignores that setting
  // even when it falls back to a single quad.
  EXPECT_TRUE(MeshIs(Built(), {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
  EXPECT_EQ(image_->Mesh().CurrentVertCount(), 4);
}

TEST_F(UiImages, TiledRepeatsTheCentreAndTheEdges) {
  image_->SetSprite(MakeSprite(30, 30, {.border = {10, 10, 10, 10}}));
  image_->SetType(UiImageType::Tiled);
  const MeshBuilder& m = Built();
  // 8 x 3 centre tiles, 3 on each side, 8 on top and bottom, 4 corners.
  ASSERT_EQ(m.CurrentVertCount(), (24 + 6 + 16 + 4) * 4);
  const float t = 1.0f / 3, u = 2.0f / 3;
  // Centre tiles come first, from the lower left. Each shows just the middle third of the texture
  // both ways.
  EXPECT_TRUE(MeshIs(m, {{-40, -15, t, t}, {-40, -5, t, u}, {-30, -5, u, u}, {-30, -15, u, t}}, 0));
  // Quad 23 is the last of the 24 centre tiles, at the upper right.
  EXPECT_TRUE(MeshIs(m, {{30, 5, t, t}, {30, 15, t, u}, {40, 15, u, u}, {40, 5, u, t}}, 23 * 4));
  // The side tiles follow from quad 24. They keep the border's u range and repeat only the middle
  // third of v.
  EXPECT_TRUE(MeshIs(m, {{-50, -15, 0, t}, {-50, -5, 0, u}, {-40, -5, t, u}, {-40, -15, t, t}}, 24 * 4));
  // Corners are last, quads 46 to 49, and are never repeated.
  EXPECT_TRUE(MeshIs(m, {{40, 15, u, u}, {40, 25, u, 1}, {50, 25, 1, 1}, {50, 15, 1, u}}, 49 * 4));
}

TEST_F(UiImages, TiledCutsTheLastTilesAtTheFarEdges) {
  image_->SetSprite(MakeSprite(20, 20));  // tiles of 20 x 20 units, no border
  image_->SetType(UiImageType::Tiled);
  const MeshBuilder& m = Built();
  // 100 / 20 gives five columns, and 50 / 20 = 2.5 is rounded up to three rows.
  ASSERT_EQ(m.CurrentVertCount(), 5 * 3 * 4);
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, -5, 0, 1}, {-30, -5, 1, 1}, {-30, -25, 1, 0}}, 0));
  // The top row is half a tile high and shows the lower half of the texture.
  EXPECT_TRUE(MeshIs(m, {{30, 15, 0, 0}, {30, 25, 0, 0.5f}, {50, 25, 1, 0.5f}, {50, 15, 1, 0}}, 14 * 4));
  image_->SetFillCenter(false);
  // Without a border the centre is all there is, so leaving it out gives an empty mesh.
  EXPECT_EQ(Built().CurrentVertCount(), 0);
}

TEST_F(UiImages, TooManyTilesMakeBiggerTilesAndSayWhy) {
  std::vector<std::string> errors;
  // The sink captures a local vector by reference, so it must be removed before the test returns.
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  image_->SetSprite(MakeSprite(2, 2));
  image_->SetType(UiImageType::Tiled);
  rect_->SetSizeDelta({1000, 1000});
  Log::SetEcho(false);
  int vertices = Built().CurrentVertCount();
  // Echo and sink are put back before the first check, since a failed ASSERT leaves the function
  // at once.
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  // Unlimited tiling would need 500 x 500 tiles, a million vertices. 127 squared times 4 is 64516,
  // while 128 squared times 4 is 65536 and over the limit of 65000.
  EXPECT_EQ(vertices, 127 * 127 * 4);
  EXPECT_LE(vertices, 65000);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Too many sprite tiles on Image \"Image\""), std::string::npos);
}

TEST_F(UiImages, FilledDrawsPartOfTheSprite) {
  rect_->SetSizeDelta({100, 100});
  image_->SetSprite(MakeSprite(100, 100));
  image_->SetType(UiImageType::Filled);
  struct Case {
    const char* what;
    FillMethod method;
    // What the number means depends on the method: for a horizontal fill 0 is left and 1 is right,
    // for a vertical one 0 is the bottom and 1 the top.
    int origin;
    bool clockwise;
    float amount;
    std::vector<V> mesh;
  };
  // A full radial turn gives each quadrant 0.25 of the amount. At 0.125 the sweep stops on the
  // diagonal of the first quadrant, so its upper left corner folds onto (-50, -50) and the quad
  // becomes a triangle. The Radial90 case at one half folds its fourth corner onto the third in
  // the same way.
  const Case cases[] = {
      {"right quarter",
       FillMethod::Horizontal,
       1,
       true,
       0.25f,
       {{25, -50, 0.75f, 0}, {25, 50, 0.75f, 1}, {50, 50, 1, 1}, {50, -50, 1, 0}}},
      {"lower half",
       FillMethod::Vertical,
       0,
       true,
       0.5f,
       {{-50, -50, 0, 0}, {-50, 0, 0, 0.5f}, {50, 0, 1, 0.5f}, {50, -50, 1, 0}}},
      {"upper half",
       FillMethod::Vertical,
       1,
       true,
       0.5f,
       {{-50, 0, 0, 0.5f}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, 0, 1, 0.5f}}},
      {"a whole quarter from the bottom",
       FillMethod::Radial360,
       0,
       true,
       0.25f,
       {{-50, -50, 0, 0}, {-50, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, -50, 0.5f, 0}}},
      {"half a quarter",
       FillMethod::Radial360,
       0,
       true,
       0.125f,
       {{-50, -50, 0, 0}, {-50, -50, 0, 0}, {0, 0, 0.5f, 0.5f}, {0, -50, 0.5f, 0}}},
      {"the other way round",
       FillMethod::Radial360,
       0,
       false,
       0.25f,
       {{0, -50, 0.5f, 0}, {0, 0, 0.5f, 0.5f}, {50, 0, 1, 0.5f}, {50, -50, 1, 0}}},
      {"one half of two",
       FillMethod::Radial180,
       0,
       true,
       0.5f,
       {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {0, 50, 0.5f, 1}, {0, -50, 0.5f, 0}}},
      {"a corner's half",
       FillMethod::Radial90,
       0,
       true,
       0.5f,
       {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, 50, 1, 1}}},
      {"all of it",
       FillMethod::Radial360,
       2,
       false,
       1,
       {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, -50, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image_->SetFillMethod(c.method);
    // Set after the method, because changing the method resets the origin to 0.
    image_->SetFillOrigin(c.origin);
    image_->SetFillClockwise(c.clockwise);
    image_->SetFillAmount(c.amount);
    const MeshBuilder& m = Built();
    // Parts the sweep does not reach add no vertices, and a full amount gives one plain quad, so
    // each case ends with exactly four.
    EXPECT_EQ(m.CurrentVertCount(), 4);
    EXPECT_TRUE(MeshIs(m, c.mesh));
  }
  for (FillMethod method : {FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial90, FillMethod::Radial180,
                            FillMethod::Radial360}) {
    image_->SetFillMethod(method);
    // An amount this close to zero counts as nothing for every method, rather than leaving a
    // sliver.
    image_->SetFillAmount(0.0009f);
    EXPECT_EQ(Built().CurrentVertCount(), 0) << static_cast<int>(method);
  }
}

TEST_F(UiImages, FilledKeepsTheSpritesShapeWhenAsked) {
  rect_->SetSizeDelta({100, 100});
  image_->SetSprite(MakeSprite(100, 50));
  image_->SetType(UiImageType::Filled);
  image_->SetFillMethod(FillMethod::Horizontal);
  image_->SetFillAmount(0.5f);
  image_->SetPreserveAspect(true);
  // The shape is fitted first, to 100 x 50, and the fill then takes half of that fitted width.
  EXPECT_TRUE(MeshIs(Built(), {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {0, 25, 0.5f, 1}, {0, -25, 0.5f, 0}}));
}

TEST_F(UiImages, PropertiesMarkOnlyRealChanges) {
  auto sprite = MakeSprite(10, 10);
  image_->SetSprite(sprite);
  // Building clears the dirty mark, so a mark seen later must come from the setters below.
  Built();
  EXPECT_FALSE(image_->VerticesDirty());
  image_->SetSprite(sprite);
  image_->SetType(UiImageType::Simple);
  image_->SetFillAmount(1);
  image_->SetFillAmount(3);  // clamped to the 1 it already is
  EXPECT_FALSE(image_->VerticesDirty());
  EXPECT_FALSE(image_->MaterialDirty());
  image_->SetFillOrigin(2);
  image_->SetFillMethod(FillMethod::Horizontal);
  // Origins are numbered per method, so 2 does not carry over to a horizontal fill.
  EXPECT_EQ(image_->FillOrigin(), 0);
  EXPECT_TRUE(image_->VerticesDirty());

  auto other = MakeSprite(10, 10);
  image_->SetOverrideSprite(other);
  // The override only covers the sprite set before; clearing it brings that one back.
  EXPECT_EQ(image_->ActiveSprite(), other);
  image_->SetOverrideSprite(nullptr);
  EXPECT_EQ(image_->ActiveSprite(), sprite);
}

TEST_F(UiImages, NativeSizeAndLayoutValuesComeFromTheSprite) {
  image_->SetSprite(MakeSprite(64, 32, {.pixelsPerUnit = 32, .border = {4, 2, 4, 2}}));
  rect_->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image_->SetNativeSize();
  // The anchors started stretched over the parent. They have to meet in one point, or the parent's
  // size would be added to the native size.
  EXPECT_EQ(rect_->AnchorMax(), rect_->AnchorMin());
  EXPECT_FLOAT_EQ(rect_->Size().x, 200);  // 64 pixels at 0.32 pixels per canvas unit
  EXPECT_FLOAT_EQ(rect_->Size().y, 100);
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 200);
  image_->SetType(UiImageType::Sliced);
  // 4 + 4 border pixels at 0.32 pixels per unit are 25 units; in height, 2 + 2 give 12.5.
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 25);  // both borders
  EXPECT_FLOAT_EQ(image_->PreferredHeight(), 12.5f);
}

TEST_F(UiImages, AHitThresholdLetsThePointerThroughClearPixels) {
  auto pixels = std::make_shared<Image>(10, 10);
  for (int row = 0; row < 10; ++row) {
    for (int x = 5; x < 10; ++x) pixels->Set(x, row, {255, 255, 255, 255});  // the right half is opaque
  }
  image_->SetSprite(std::make_shared<Sprite>(pixels, SpriteSettings{}));
  // The image is 100 x 50 at the screen's centre (360, 640).
  EXPECT_TRUE(image_->IsRaycastLocationValid({320, 640}, nullptr));
  image_->SetAlphaHitTestMinimumThreshold(0.5f);
  // x 320 is 40 left of the centre, so 10 units into a width of 100. That maps to column 1 of 10,
  // which is clear; x 400 maps to column 9, which is opaque.
  EXPECT_FALSE(image_->IsRaycastLocationValid({320, 640}, nullptr));
  EXPECT_TRUE(image_->IsRaycastLocationValid({400, 640}, nullptr));
  image_->SetType(UiImageType::Sliced);  // no border: the same mapping
  EXPECT_FALSE(image_->IsRaycastLocationValid({320, 640}, nullptr));
  image_->SetAlphaHitTestMinimumThreshold(1.5f);
  // No alpha can reach 1.5, so even an opaque pixel lets the pointer through.
  EXPECT_FALSE(image_->IsRaycastLocationValid({400, 640}, nullptr));
}

// A rectangle squeezed to its borders on one axis: no tile across it, and the long axis alone
// takes the vertex budget instead of a ratio with nothing.
TEST_F(UiImages, TooManyTilesAlongARectangleWithNoRoomAcrossKeepTheBordersAndStayUnderTheLimit) {
  image_->SetSprite(MakeSprite(12, 12, {.border = {5, 5, 5, 5}}));
  image_->SetType(UiImageType::Tiled);
  // Borders of 5 leave a centre of 20000 x 0 and tiles 2 units wide. Unlimited, the two long edges
  // would take 10000 tiles each, about 80000 vertices.
  rect_->SetSizeDelta({20010, 10});
  Log::SetEcho(false);
  // The centre has no height, so filling it must not change the count.
  for (bool centre : {true, false}) {
    SCOPED_TRACE(centre ? "filled centre" : "hollow centre");
    image_->SetFillCenter(centre);
    const int vertices = Built().CurrentVertCount();
    EXPECT_LE(vertices, 65000);
    // Top and bottom edges of 8123 tiles each, and the four corners.
    EXPECT_EQ(vertices, (2 * 8123 + 4) * 4);
    for (const UiVertex& v : image_->Mesh().Vertices()) {
      // A division by the missing height would show up here as an infinite or undefined position.
      ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
    }
  }
  Log::SetEcho(true);
}

}  // namespace
}  // namespace engine
