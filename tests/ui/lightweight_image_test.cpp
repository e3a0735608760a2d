// The game's own interface image: its meshes vertex by vertex (simple, sliced, tiled, every fill
// method and origin, preserve-aspect, tint), the same meshes as the engine's image across a grid
// of settings, tiling with nothing to tile, the pointer hit on opaque pixels, and the maskable
// base's clipping, culling and stencil. Set NOLVEX_SHOTS to a folder to keep the pictures of the
// menu and the level list that use it.
#include "ui/lightweight_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/translations.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_image.h"
#include "engine/ui_mask.h"
#include "engine/ui_raycaster.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/dialogs_controller.h"
#include "ui/hint_dialogs.h"
#include "ui/interface_controller.h"
#include "ui/lightweight_scroll_rect.h"
#include "ui/screen_controllers.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::UI {
namespace {

using engine::Color;
using engine::MeshBuilder;
using engine::Rect;
using engine::Vec2;
using Type = LightweightImage::Type;
using Method = LightweightImage::FillMethod;

// An expected vertex: its position relative to the pivot in canvas units, then its texture
// coordinates from 0 to 1 across the whole texture.
struct V {
  float x, y, u, v;
};

::testing::AssertionResult MeshIs(const MeshBuilder& mesh, const std::vector<V>& want, std::size_t first = 0) {
  // Compares as many vertices as are wanted, starting at first, each number to within 0.001.
  // Vertices beyond those are not looked at, so a test that cares about the total checks the count
  // as well.
  const auto& got = mesh.Vertices();
  if (got.size() < first + want.size()) return ::testing::AssertionFailure() << "only " << got.size() << " vertices";
  for (std::size_t i = 0; i < want.size(); ++i) {
    const engine::UiVertex& g = got[first + i];
    const V& w = want[i];
    auto near = [](float a, float b) { return std::abs(a - b) < 1e-3f; };
    if (!near(g.position.x, w.x) || !near(g.position.y, w.y) || !near(g.uv.x, w.u) || !near(g.uv.y, w.v)) {
      return ::testing::AssertionFailure()
             << "vertex " << first + i << " is (" << g.position.x << ", " << g.position.y << " / " << g.uv.x << ", "
             << g.uv.y << "), expected (" << w.x << ", " << w.y << " / " << w.u << ", " << w.v << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every quad as two triangles (0, 1, 2) and (2, 3, 0) from its first vertex, in order.
::testing::AssertionResult QuadIndices(const MeshBuilder& mesh) {
  // The counts are checked first, which keeps the comparison below inside the index list. An empty
  // mesh passes, as the fill cases that draw nothing need.
  const auto& indices = mesh.Indices();
  if (mesh.CurrentVertCount() % 4 != 0 || indices.size() != static_cast<std::size_t>(mesh.CurrentVertCount()) / 4 * 6)
    return ::testing::AssertionFailure() << mesh.CurrentVertCount() << " vertices, " << indices.size() << " indices";
  for (std::size_t q = 0; q * 6 < indices.size(); ++q) {
    // Quad q owns the vertices from 4q on. Quad 2 must therefore read 8, 9, 10, 10, 11, 8.
    int s = static_cast<int>(q) * 4;
    std::vector<int> want{s, s + 1, s + 2, s + 2, s + 3, s};
    if (!std::equal(want.begin(), want.end(), indices.begin() + static_cast<long>(q) * 6))
      return ::testing::AssertionFailure() << "quad " << q << " has other triangles";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllColoured(const MeshBuilder& mesh, Color color) {
  // The comparison is exact, without a tolerance. A mesh without vertices passes, so callers check
  // the count where it matters.
  for (std::size_t i = 0; i < mesh.Vertices().size(); ++i) {
    if (!(mesh.Vertices()[i].color == color)) return ::testing::AssertionFailure() << "vertex " << i << " untinted";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllFinite(const MeshBuilder& mesh) {
  // Looks at the whole mesh for infinities and results of 0 / 0, which MeshIs would notice just in
  // the vertices it is asked to compare.
  for (std::size_t i = 0; i < mesh.Vertices().size(); ++i) {
    const engine::UiVertex& v = mesh.Vertices()[i];
    for (float f : {v.position.x, v.position.y, v.uv.x, v.uv.y}) {
      if (!std::isfinite(f)) return ::testing::AssertionFailure() << "vertex " << i << " is not a number";
    }
  }
  return ::testing::AssertionSuccess();
}

// Each call makes a new image, so two sprites of equal size still differ as objects. Its pixels
// stay clear until a test sets them, which the hit tests rely on.
std::shared_ptr<engine::Sprite> MakeSprite(int w, int h, engine::SpriteSettings settings = {}) {
  return std::make_shared<engine::Sprite>(std::make_shared<engine::Image>(w, h), settings);
}

// An image whose sprite's texture repeats by itself, which the engine's textures never do.
class WrappingImage final : public LightweightImage {
 protected:
  // Opens the path that draws one quad with texture coordinates beyond 1 in place of a quad for
  // each tile.
  bool TilesByWrapping(const engine::Sprite&) const override { return true; }
};

class LightweightImages : public ::testing::Test {
 protected:
  // The component types must be known before scene data can name them, and once for the suite is
  // enough.
  static void SetUpTestSuite() {
    engine::RegisterUiTypes();
    RegisterLightweightImageTypes();
  }
  void SetUp() override {
    // The update registry and the stencil materials are shared by the whole process. They are
    // emptied so that nothing queued or counted by an earlier test reaches this one.
    engine::CanvasUpdateRegistry::Instance().Clear();
    engine::StencilMaterial::ClearAll();
    canvasObject_ = scene_.CreateObject("Canvas");
    canvas_ = canvasObject_->AddComponent<engine::Canvas>();
    raycaster_ = canvasObject_->AddComponent<engine::GraphicRaycaster>();
    // The image sits in the middle of the canvas with its pivot at its centre, so most expected
    // meshes run from (-50, -25) to (50, 25).
    image_ = Add<LightweightImage>("Image", {100, 50});
    rect_ = image_->GetRectTransform();
  }

  template <class T>
  T* Add(const std::string& name, Vec2 size, engine::SceneObject* parent = nullptr) {
    // Without a parent the object goes under the canvas. The rectangle is added and sized before
    // the component under test, which finds its size in place.
    engine::SceneObject* o = scene_.CreateObject(name, parent ? parent : canvasObject_);
    o->AddComponent<engine::RectTransform>()->SetSizeDelta(size);
    return o->AddComponent<T>();
  }
  static const MeshBuilder& Built(engine::Graphic* graphic) {
    // Rebuilds at once, without a frame or a canvas update. Callers finish with one result before
    // they build the same graphic again.
    graphic->RebuildNow();
    return graphic->Mesh();
  }
  const MeshBuilder& Built() { return Built(image_); }
  // Names in the order the raycaster reports them, the front one first.
  std::vector<std::string> Hits(Vec2 at) {
    std::vector<engine::RaycastResult> hits;
    raycaster_->Raycast(at, hits);
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.Object()->Name());
    return names;
  }

  // What listeners count; before the engine, so that they outlive the scene's last calls.
  int layout_ = 0, vertices_ = 0, material_ = 0;
  std::vector<bool> told_;
  // Must come before ui_ and scene_, which are built from it. The screen of 720 x 1280 puts a
  // centred image at (360, 640), the point from which the pointer tests count.
  engine::Engine engine_{
      engine::EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  engine::UiSystem ui_{engine_};
  engine::Scene& scene_ = engine_.GetScene();
  engine::SceneObject* canvasObject_ = nullptr;
  engine::Canvas* canvas_ = nullptr;
  engine::GraphicRaycaster* raycaster_ = nullptr;
  LightweightImage* image_ = nullptr;
  engine::RectTransform* rect_ = nullptr;
};

// ---- scene data ----

TEST_F(LightweightImages, SceneDataKnowsTheImageByItsFieldsAndChecksTheFillOnLoad) {
  // These are the names under which scene data finds the fields and the callable method, so
  // renaming one in the class breaks templates that use it.
  NolvexProject::Testing::ExpectRegistered(
      {"LightweightImage",
       {"color", "raycastTarget", "m_Maskable", "m_OnCullStateChanged", "m_Sprite", "m_Type", "m_PreserveAspect",
        "m_FillCenter", "m_FillMethod", "m_FillAmount", "m_FillClockwise", "m_FillOrigin",
        "m_AlphaHitTestMinimumThreshold"},
       {"SetNativeSize"}});

  engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  // The values differ from the defaults, so a field that was not read would show. The fill amount
  // of 3 and the origin of 2 lie out of range on purpose, for the load to put right.
  auto data = engine::SceneData::ParseTemplate("tests/lightweight_image.json", R"({ "objects": [
    { "name": "Panel", "components": [ { "type": "RectTransform", "sizeDelta": [200, 200] } ],
      "children": [
        { "name": "Ring",
          "components": [
            { "type": "RectTransform", "sizeDelta": [80, 80] },
            { "type": "LightweightImage", "m_Sprite": "sprites/ui/round.json", "color": "#ff8000",
              "raycastTarget": false, "m_Maskable": false, "m_Type": "Filled", "m_PreserveAspect": true,
              "m_FillCenter": false, "m_FillMethod": "Horizontal", "m_FillAmount": 3, "m_FillClockwise": false,
              "m_FillOrigin": 2, "m_AlphaHitTestMinimumThreshold": 0.25,
              "m_OnCullStateChanged": { "calls": [ { "target": "Marker", "call": "SetActive", "arg": false } ] } }
          ] },
        { "name": "Marker", "components": [ { "type": "RectTransform" } ] }
      ] } ] })");
  engine::SceneObject* panel = engine::SceneData::Build(*data, canvasObject_).front();
  // Put back before the first ASSERT, which would leave the test early with the root still set.
  engine::Assets::SetRoot({});
  auto* ring = panel->Find("Ring")->GetComponent<LightweightImage>();
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(ring->sprite(), nullptr);
  // The hex pair 80 is 128 of 255, and a colour without an alpha pair is opaque.
  EXPECT_EQ(ring->GetColor(), (Color{1, 128.0f / 255, 0, 1}));
  EXPECT_FALSE(ring->RaycastTarget());
  EXPECT_FALSE(ring->maskable());
  EXPECT_EQ(ring->type(), Type::Filled);
  EXPECT_TRUE(ring->preserveAspect());
  EXPECT_FALSE(ring->fillCenter());
  EXPECT_EQ(ring->fillMethod(), Method::Horizontal);
  EXPECT_EQ(ring->fillOrigin(), 0) << "origin 2 means nothing for a horizontal fill";
  // The stored 3 is clamped to the top of the range from 0 to 1.
  EXPECT_EQ(ring->fillAmount(), 1);
  EXPECT_FALSE(ring->fillClockwise());
  EXPECT_FLOAT_EQ(ring->alphaHitTestMinimumThreshold(), 0.25f);
  ASSERT_EQ(ring->onCullStateChanged().calls.Size(), 1u);
  // A clip rectangle that is not valid culls the image. That is a change from being drawn, so the
  // call list from the template runs and switches Marker off.
  ring->Cull({}, false);
  EXPECT_FALSE(panel->Find("Marker")->ActiveSelf()) << "the scene's list runs on a cull change";
  engine::Assets::ClearCache();
  engine::SceneData::ClearCache();
}

TEST_F(LightweightImages, LoadingPutsTheFillOriginAndAmountBackInRange) {
  struct Case {
    Method method;
    int stored, loaded;
  };
  // Horizontal and vertical fills have the origins 0 and 1, the radial ones 0 to 3. A value
  // outside goes to 0 and not to the nearest: horizontal 2 becomes 0, not 1.
  const Case cases[] = {{Method::Horizontal, 1, 1}, {Method::Horizontal, 2, 0}, {Method::Vertical, 2, 0},
                        {Method::Radial90, 3, 3},   {Method::Radial180, 4, 0},  {Method::Radial360, -1, 0}};
  for (const Case& c : cases) {
    // The method goes first, because changing it sets the origin back to 0.
    image_->fillMethod(c.method);
    image_->fillOrigin(c.stored);
    image_->OnAfterDeserialize();
    EXPECT_EQ(image_->fillOrigin(), c.loaded) << static_cast<int>(c.method) << " " << c.stored;
  }
}

// ---- simple ----

TEST_F(LightweightImages, WithoutASpriteThePlainRectangleIsDrawnInTheColour) {
  const Color red{1, 0, 0, 0.5f};
  image_->SetColor(red);
  const MeshBuilder& m = Built();
  // A quad starts at its lower left corner and goes round by the upper left, upper right and lower
  // right. The other expected meshes keep this order.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
  EXPECT_EQ(m.Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_TRUE(AllColoured(m, red));
}

TEST_F(LightweightImages, SimpleIsOneQuadOfTheTextureRectangleTintedByTheColour) {
  const Color tint{0.2f, 0.4f, 0.6f, 0.8f};
  image_->SetColor(tint);
  image_->sprite(MakeSprite(200, 100, {.rect = {100, 0, 100, 100}}));  // the right half of the image
  const MeshBuilder& m = Built();
  ASSERT_EQ(m.CurrentVertCount(), 4);
  // The sprite starts at pixel 100 of 200, so u runs from 0.5 to 1. The quad still covers the
  // whole rectangle, since the aspect is not preserved.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0.5f, 0}, {-50, 25, 0.5f, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
  EXPECT_TRUE(QuadIndices(m));
  EXPECT_TRUE(AllColoured(m, tint));
}

TEST_F(LightweightImages, PreserveAspectFitsTheSpritesShapeAtThePivot) {
  struct Case {
    const char* what;
    int w, h;
    Vec2 pivot;
    std::vector<V> mesh;
  };
  // A square sprite in 100 x 50 is limited by the height and becomes 50 x 50. One four times as
  // wide as high is limited by the width and becomes 100 x 25. The fitted shape keeps the pivot at
  // the same fraction: with the pivot at the left edge it runs from 0 to 50, with the pivot at the
  // bottom from 0 to 25.
  const Case cases[] = {
      {"square, centred", 100, 100, {0.5f, 0.5f}, {{-25, -25, 0, 0}, {-25, 25, 0, 1}, {25, 25, 1, 1}, {25, -25, 1, 0}}},
      {"square, pivot left", 100, 100, {0, 0.5f}, {{0, -25, 0, 0}, {0, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
      {"wider than the rectangle",
       400,
       100,
       {0.5f, 0.5f},
       {{-50, -12.5f, 0, 0}, {-50, 12.5f, 0, 1}, {50, 12.5f, 1, 1}, {50, -12.5f, 1, 0}}},
      {"wider, pivot at the bottom",
       400,
       100,
       {0.5f, 0},
       {{-50, 0, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, 0, 1, 0}}},
  };
  image_->preserveAspect(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rect_->SetPivot(c.pivot);
    image_->sprite(MakeSprite(c.w, c.h));
    EXPECT_TRUE(MeshIs(Built(), c.mesh));
  }
}

// ---- sliced ----

TEST_F(LightweightImages, SlicedKeepsTheCornersColumnByColumn) {
  // Borders of 10 in a 30 pixel sprite cut the texture at its thirds. At the default pixels per
  // unit one sprite pixel is one canvas unit, so the drawn borders are 10 units wide.
  image_->sprite(MakeSprite(30, 30, {.border = {10, 10, 10, 10}}));
  image_->type(Type::Sliced);
  const float t = 1.0f / 3, u = 2.0f / 3;
  const MeshBuilder& m = Built();
  // Nine pieces of four vertices. The offsets below count them by column: 16 is quad 4, the
  // centre, and 32 is quad 8, the upper right corner.
  ASSERT_EQ(m.CurrentVertCount(), 36);
  EXPECT_TRUE(QuadIndices(m));
  // Columns from the left, in each the rows from the bottom.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, -15, 0, t}, {-40, -15, t, t}, {-40, -25, t, 0}}, 0));
  EXPECT_TRUE(MeshIs(m, {{-50, -15, 0, t}, {-50, 15, 0, u}, {-40, 15, t, u}, {-40, -15, t, t}}, 4));
  EXPECT_TRUE(MeshIs(m, {{-40, -15, t, t}, {-40, 15, t, u}, {40, 15, u, u}, {40, -15, u, t}}, 16));
  EXPECT_TRUE(MeshIs(m, {{40, 15, u, u}, {40, 25, u, 1}, {50, 25, 1, 1}, {50, 15, 1, u}}, 32));

  // Dropping the centre moves the later pieces one place forward, so the upper middle piece now
  // starts at vertex 16, where the centre was.
  image_->fillCenter(false);
  const MeshBuilder& hollow = Built();
  ASSERT_EQ(hollow.CurrentVertCount(), 32);
  EXPECT_TRUE(MeshIs(hollow, {{-40, 15, t, u}, {-40, 25, t, 1}, {40, 25, u, 1}, {40, 15, u, u}}, 16));

  // Narrower than both borders: they shrink alike and meet.
  rect_->SetSizeDelta({15, 50});
  // The borders want 10 + 10 = 20 units and have 15, so both are scaled by 0.75 to 7.5 and meet at
  // x = 0. The height of 50 has room, so the borders stay 10 there.
  image_->fillCenter(true);
  const MeshBuilder& narrow = Built();
  EXPECT_TRUE(MeshIs(narrow, {{-7.5f, -25, 0, 0}, {-7.5f, -15, 0, t}, {0, -15, t, t}, {0, -25, t, 0}}, 0));
  // Vertex 28 is quad 7, the middle of the right column. The count shows that the middle column
  // still has its three quads although it has no width.
  EXPECT_TRUE(MeshIs(narrow, {{0, -15, u, t}, {0, 15, u, u}, {7.5f, 15, 1, u}, {7.5f, -15, 1, t}}, 28));
}

TEST_F(LightweightImages, SlicedBordersAreSpritePixelsOverPixelsPerUnit) {
  // With 200 pixels per unit against a reference of 100, a border of 10 pixels is 5 units wide on
  // the canvas. The texture is still cut at its thirds.
  image_->sprite(MakeSprite(30, 30, {.pixelsPerUnit = 200, .border = {10, 10, 10, 10}}));
  image_->type(Type::Sliced);
  const float t = 1.0f / 3;
  EXPECT_TRUE(MeshIs(Built(), {{-50, -25, 0, 0}, {-50, -20, 0, t}, {-45, -20, t, t}, {-45, -25, t, 0}}));
}

TEST_F(LightweightImages, SlicedWithoutABorderIsSimpleWithoutAspect) {
  image_->sprite(MakeSprite(20, 20));
  image_->type(Type::Sliced);
  // Has no effect here: with the aspect kept, this square sprite would be drawn 50 units wide
  // instead of 100.
  image_->preserveAspect(true);
  const MeshBuilder& m = Built();
  ASSERT_EQ(m.CurrentVertCount(), 4);
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}));
}

// ---- tiled ----

TEST_F(LightweightImages, TiledRepeatsTheCentreThenTheEdgesThenTheCorners) {
  // The centre of the sprite is 10 x 10 pixels, so the 80 x 30 units inside the borders take 8 x 3
  // whole tiles.
  image_->sprite(MakeSprite(30, 30, {.border = {10, 10, 10, 10}}));
  image_->type(Type::Tiled);
  const float t = 1.0f / 3, u = 2.0f / 3;
  const MeshBuilder& m = Built();
  // 8 x 3 centre tiles, 3 on each side, 8 below and above, 4 corners.
  ASSERT_EQ(m.CurrentVertCount(), (24 + 6 + 16 + 4) * 4);
  EXPECT_TRUE(QuadIndices(m));
  // The offsets follow the drawing order. Quads 0 to 23 are the centre. From 24 the left and right
  // edges alternate row by row, from 30 the bottom and top edges alternate column by column, and
  // 46 to 49 are the corners: lower left, lower right, upper left, upper right.
  EXPECT_TRUE(MeshIs(m, {{-40, -15, t, t}, {-40, -5, t, u}, {-30, -5, u, u}, {-30, -15, u, t}}, 0));
  EXPECT_TRUE(MeshIs(m, {{30, 5, t, t}, {30, 15, t, u}, {40, 15, u, u}, {40, 5, u, t}}, 23 * 4));
  EXPECT_TRUE(MeshIs(m, {{-50, -15, 0, t}, {-50, -5, 0, u}, {-40, -5, t, u}, {-40, -15, t, t}}, 24 * 4));
  EXPECT_TRUE(MeshIs(m, {{40, -15, u, t}, {40, -5, u, u}, {50, -5, 1, u}, {50, -15, 1, t}}, 25 * 4));
  EXPECT_TRUE(MeshIs(m, {{-40, -25, t, 0}, {-40, -15, t, t}, {-30, -15, u, t}, {-30, -25, u, 0}}, 30 * 4));
  EXPECT_TRUE(MeshIs(m, {{-40, 15, t, u}, {-40, 25, t, 1}, {-30, 25, u, 1}, {-30, 15, u, u}}, 31 * 4));
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, -15, 0, t}, {-40, -15, t, t}, {-40, -25, t, 0}}, 46 * 4));
  EXPECT_TRUE(MeshIs(m, {{40, -25, u, 0}, {40, -15, u, t}, {50, -15, 1, t}, {50, -25, 1, 0}}, 47 * 4));
  EXPECT_TRUE(MeshIs(m, {{-50, 15, 0, u}, {-50, 25, 0, 1}, {-40, 25, t, 1}, {-40, 15, t, u}}, 48 * 4));
  EXPECT_TRUE(MeshIs(m, {{40, 15, u, u}, {40, 25, u, 1}, {50, 25, 1, 1}, {50, 15, 1, u}}, 49 * 4));
  // The 24 centre tiles go; the 26 quads of the edges and corners stay.
  image_->fillCenter(false);
  EXPECT_EQ(Built().CurrentVertCount(), (6 + 16 + 4) * 4);
}

TEST_F(LightweightImages, TiledCutsTheLastTilesAtTheFarEdges) {
  image_->sprite(MakeSprite(20, 20));  // tiles of 20 x 20 units, no border
  image_->type(Type::Tiled);
  rect_->SetSizeDelta({90, 50});
  const MeshBuilder& m = Built();
  // 90 / 20 = 4.5 makes five columns and 50 / 20 = 2.5 makes three rows. The tiles run row by row
  // from the bottom, so quad 4 ends the bottom row, 10 starts the top one and 14 ends it. A cut
  // tile shows part of the texture at its usual scale and is not squeezed.
  ASSERT_EQ(m.CurrentVertCount(), 5 * 3 * 4);
  EXPECT_TRUE(MeshIs(m, {{-45, -25, 0, 0}, {-45, -5, 0, 1}, {-25, -5, 1, 1}, {-25, -25, 1, 0}}, 0));
  // The last column is half a tile wide, the top row half a tile high.
  EXPECT_TRUE(MeshIs(m, {{35, -25, 0, 0}, {35, -5, 0, 1}, {45, -5, 0.5f, 1}, {45, -25, 0.5f, 0}}, 4 * 4));
  EXPECT_TRUE(MeshIs(m, {{-45, 15, 0, 0}, {-45, 25, 0, 0.5f}, {-25, 25, 1, 0.5f}, {-25, 15, 1, 0}}, 10 * 4));
  EXPECT_TRUE(MeshIs(m, {{35, 15, 0, 0}, {35, 25, 0, 0.5f}, {45, 25, 0.5f, 0.5f}, {45, 15, 0.5f, 0}}, 14 * 4));
  // Without a border the centre is all there is, so a hollow image draws nothing.
  image_->fillCenter(false);
  EXPECT_EQ(Built().CurrentVertCount(), 0);
}

TEST_F(LightweightImages, ARepeatingTextureTilesAsOneQuad) {
  auto* wrapping = Add<WrappingImage>("Wrapping", {100, 50});
  wrapping->sprite(MakeSprite(20, 20));
  wrapping->type(Type::Tiled);
  const MeshBuilder& m = Built(wrapping);
  ASSERT_EQ(m.CurrentVertCount(), 4);
  // The texture repeats 100 / 20 = 5 times across and 50 / 20 = 2.5 times up, told by texture
  // coordinates beyond 1.
  EXPECT_TRUE(MeshIs(m, {{-50, -25, 0, 0}, {-50, 25, 0, 2.5f}, {50, 25, 5, 2.5f}, {50, -25, 5, 0}}));
  wrapping->fillCenter(false);
  EXPECT_EQ(Built(wrapping).CurrentVertCount(), 0);
  wrapping->sprite(MakeSprite(30, 30, {.border = {10, 10, 10, 10}}));  // a border tiles quad by quad
  wrapping->fillCenter(true);
  // The same 50 quads as in the test of the plain tiled image with this sprite and size.
  EXPECT_EQ(Built(wrapping).CurrentVertCount(), 50 * 4);
}

TEST_F(LightweightImages, TooManyTilesMakeFewerBiggerTilesAndSayWhy) {
  // The text names the object, here the fixture's own image.
  const std::string message =
      "Too many sprite tiles on Image \"Image\". The tile size will be increased. To remove the limit on the number "
      "of tiles, convert the Sprite to an Advanced texture, remove the borders, clear the Packing tag and set the "
      "Wrap mode to Repeat.";
  struct Case {
    const char* what;
    int spriteSize;
    float border;
    bool fillCenter;
    Vec2 size;
    int vertices;
    Vec2 firstTileEnd;  // the upper right corner of the first quad
  };
  // The limit is 65000 vertices, or 16250 quads. For the square, the root of 16250 is 127.5, so
  // 127 tiles a side fit (16129) and 128 would not (16384). Each tile then grows from 2 units to
  // 1000 / 127 = 7.9. With edges only, the four corners come off the budget first, which leaves
  // 16246.
  const Case cases[] = {
      // 500 x 500 tiles: 127 x 127.
      {"square", 2, 0, true, {1000, 1000}, 127 * 127 * 4, {-500 + 1000.0f / 127, -500 + 1000.0f / 127}},
      // 1000 x 250 tiles, ratio 4: w = sqrt(16250 / 4) = 63.7, h = 4 w = 254.9.
      {"wide", 2, 0, true, {2000, 500}, 63 * 254 * 4, {-1000 + 2000.0f / 63, -250 + 500.0f / 254}},
      // Edges only, 10000 along and 5000 up, ratio 2: w = 16246 / 6 = 2707.7, h = 2 w.
      {"edges", 12, 5, false, {20010, 10010}, (2707 * 2 + 5415 * 2 + 4) * 4, {-10000, -5000 + 10000.0f / 5415}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so the count of one message below belongs to this case's single
    // build.
    NolvexProject::CoreTests::LogCapture log;
    float b = c.border;
    image_->sprite(MakeSprite(c.spriteSize, c.spriteSize, {.border = {b, b, b, b}}));
    image_->type(Type::Tiled);
    image_->fillCenter(c.fillCenter);
    rect_->SetSizeDelta(c.size);
    const MeshBuilder& m = Built();
    EXPECT_EQ(m.CurrentVertCount(), c.vertices);
    EXPECT_LE(m.CurrentVertCount(), 65000);
    ASSERT_GE(m.CurrentVertCount(), 4);
    // Vertex 2 is the upper right corner of the first quad. Its place shows that the fewer tiles
    // were enlarged to fill the rectangle. In the hollow case the first quad is a left edge piece,
    // which ends in x where the border does.
    EXPECT_NEAR(m.Vertices()[2].position.x, c.firstTileEnd.x, 0.01f);
    EXPECT_NEAR(m.Vertices()[2].position.y, c.firstTileEnd.y, 0.01f);
    EXPECT_EQ(log.Count(engine::LogLevel::Error, message), 1);
  }
}

// Borders that take the whole sprite leave no tile size, and a rectangle at or under its borders'
// size leaves no room: neither divides nothing by nothing.
TEST_F(LightweightImages, TilingWithNoInnerSizeDrawsTheBordersOnly) {
  // Borders of 10 on both sides take all 20 pixels, so the tile inside measures 0 and a plain
  // division of the room by the tile size would give infinity or no number.
  auto allBorder = MakeSprite(20, 20, {.border = {10, 10, 10, 10}});
  struct Case {
    const char* what;
    Vec2 size;
    bool fillCenter;
    int quads;
    std::vector<V> first;
  };
  // At 20 x 20 the four corners of 10 units fill the rectangle. At 15 x 15 they shrink by 15 / 20
  // to 7.5, and at no size they remain as four quads without area. At 100 x 20 there are 80 units
  // between the corners but no texture for them, so one quad below and one above stretch the line
  // at u = 0.5: 4 + 2 = 6 quads.
  const Case cases[] = {
      {"just the borders",
       {20, 20},
       true,
       4,
       {{-10, -10, 0, 0}, {-10, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, -10, 0.5f, 0}}},
      {"under the borders", {15, 15}, true, 4, {{-7.5f, -7.5f, 0, 0}, {-7.5f, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}}},
      {"no size at all", {0, 0}, true, 4, {{0, 0, 0, 0}, {0, 0, 0, 0.5f}}},
      {"hollow", {20, 20}, false, 4, {{-10, -10, 0, 0}}},
      // Room across only: one stretched tile along the bottom and one along the top.
      {"room across", {100, 20}, true, 6, {{-40, -10, 0.5f, 0}, {-40, 0, 0.5f, 0.5f}, {40, 0, 0.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NolvexProject::CoreTests::LogCapture log;
    image_->sprite(allBorder);
    image_->type(Type::Tiled);
    image_->fillCenter(c.fillCenter);
    rect_->SetSizeDelta(c.size);
    const MeshBuilder& m = Built();
    // Checked over the whole mesh, because the expected list below holds just its first vertices.
    EXPECT_TRUE(AllFinite(m));
    EXPECT_EQ(m.CurrentVertCount(), c.quads * 4);
    EXPECT_TRUE(MeshIs(m, c.first));
    EXPECT_TRUE(log.entries.empty()) << "no tiles is not too many tiles";
  }

  // Thousands of tiles along an axis with no room across: the budget goes to the axis with room.
  NolvexProject::CoreTests::LogCapture log;
  // The centre tile is 2 units, so 20000 units between the borders ask for 10000 tiles along the
  // bottom and as many along the top. The height of 10 is used up by the borders.
  image_->sprite(MakeSprite(12, 12, {.border = {5, 5, 5, 5}}));
  for (bool fillCenter : {true, false}) {
    image_->fillCenter(fillCenter);
    rect_->SetSizeDelta({20010, 10});
    const MeshBuilder& m = Built();
    EXPECT_TRUE(AllFinite(m));
    // Of 16250 quads four are corners, and the other 16246 are shared by two strips of 8123. That
    // makes exactly 65000 vertices. The centre has no height, so it adds nothing whether it is
    // filled or not.
    EXPECT_EQ(m.CurrentVertCount(), (8123 * 2 + 4) * 4) << fillCenter;
  }
  // One message for each of the two builds.
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "Too many sprite tiles"), 2);
}

// ---- filled ----

struct FillCase {
  // One fill setting and the full mesh it must give.
  const char* what;
  Method method;
  int origin;
  bool clockwise;
  float amount;
  std::vector<V> mesh;  // empty: nothing drawn
};

void ExpectFills(LightweightImage* image, const std::vector<FillCase>& cases) {
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The method is set before the origin, since a new method puts the origin back to 0 and would
    // undo the case's value.
    image->fillMethod(c.method);
    image->fillOrigin(c.origin);
    image->fillClockwise(c.clockwise);
    image->fillAmount(c.amount);
    image->RebuildNow();
    const MeshBuilder& m = image->Mesh();
    // MeshIs passes over surplus vertices, so the count is compared as well. For a case with an
    // empty mesh this is the check that nothing was drawn.
    EXPECT_EQ(m.CurrentVertCount(), static_cast<int>(c.mesh.size()));
    EXPECT_TRUE(MeshIs(m, c.mesh));
    EXPECT_TRUE(QuadIndices(m));
  }
}

class LightweightFills : public LightweightImages {
 protected:
  void SetUp() override {
    LightweightImages::SetUp();
    // Rectangle and sprite are both 100 x 100, so a point's texture coordinate is its position
    // plus 50, over 100. Box and Corners count on this.
    rect_->SetSizeDelta({100, 100});
    image_->sprite(MakeSprite(100, 100));
    // The other fill settings stay at their defaults: a clockwise Radial360 from origin 0, filled
    // wholly.
    image_->type(Type::Filled);
  }
};

// The four corners of a part of the 100 x 100 image from (x0, y0) to (x1, y1), texture alike.
std::vector<V> Box(float x0, float y0, float x1, float y1) {
  // Maps -50 to 0, 0 to 0.5 and 50 to 1.
  auto uv = [](float p) { return (p + 50) / 100; };
  return {{x0, y0, uv(x0), uv(y0)}, {x0, y1, uv(x0), uv(y1)}, {x1, y1, uv(x1), uv(y1)}, {x1, y0, uv(x1), uv(y0)}};
}
// A quad whose corners sit at these points (of the 100 x 100 image), texture alike.
std::vector<V> Corners(std::vector<Vec2> points) {
  std::vector<V> out;
  // The points are taken in the order given, and a point may be repeated: two equal neighbours
  // turn the quad into a triangle.
  for (Vec2 p : points) out.push_back({p.x, p.y, (p.x + 50) / 100, (p.y + 50) / 100});
  return out;
}

TEST_F(LightweightFills, HorizontalAndVerticalGrowFromTheirOriginEdge) {
  // A quarter of 100 units is 25, so the fill from the left ends at -25 and the one from the right
  // starts at 25. The texture is cut at the same place and not squeezed into the smaller part.
  ExpectFills(image_, {
                          {"from the left", Method::Horizontal, 0, true, 0.25f, Box(-50, -50, -25, 50)},
                          {"from the right", Method::Horizontal, 1, true, 0.25f, Box(25, -50, 50, 50)},
                          {"from the bottom", Method::Vertical, 0, true, 0.5f, Box(-50, -50, 50, 0)},
                          {"from the top", Method::Vertical, 1, true, 0.75f, Box(-50, -25, 50, 50)},
                          {"the direction means nothing", Method::Vertical, 1, false, 0.75f, Box(-50, -25, 50, 50)},
                      });
}

TEST_F(LightweightFills, Radial90SweepsAroundItsCorner) {
  // Half of a 90 degree sweep ends on the diagonal. The mesh keeps four vertices and moves one
  // onto a neighbour. From the bottom left, clockwise, the sweep runs from straight up to the
  // diagonal, so the lower right corner moves onto the upper right one. This way the triangle
  // keeps the index pattern of a quad.
  const Vec2 ll{-50, -50}, ul{-50, 50}, ur{50, 50}, lr{50, -50};
  // Half a turn from each corner leaves the triangle on the side where the sweep starts.
  ExpectFills(image_, {
                          {"bottom left, clockwise", Method::Radial90, 0, true, 0.5f, Corners({ll, ul, ur, ur})},
                          {"top left, clockwise", Method::Radial90, 1, true, 0.5f, Corners({lr, ul, ur, lr})},
                          {"top right, clockwise", Method::Radial90, 2, true, 0.5f, Corners({ll, ll, ur, lr})},
                          {"bottom right, clockwise", Method::Radial90, 3, true, 0.5f, Corners({ll, ul, ul, lr})},
                          {"bottom left, back", Method::Radial90, 0, false, 0.5f, Corners({ll, ur, ur, lr})},
                          {"top left, back", Method::Radial90, 1, false, 0.5f, Corners({ll, ul, lr, lr})},
                          {"top right, back", Method::Radial90, 2, false, 0.5f, Corners({ll, ul, ur, ll})},
                          {"bottom right, back", Method::Radial90, 3, false, 0.5f, Corners({ul, ul, ur, lr})},
                      });
}

TEST_F(LightweightFills, Radial180FillsOneHalfThenTheOther) {
  // The sweep turns around the middle of the origin's edge, and each half of the image takes 90 of
  // its 180 degrees. An amount of 0.5 therefore fills one half wholly, and the other half adds no
  // quad.
  ExpectFills(image_, {
                          {"bottom, clockwise", Method::Radial180, 0, true, 0.5f, Box(-50, -50, 0, 50)},
                          {"left, clockwise", Method::Radial180, 1, true, 0.5f, Box(-50, 0, 50, 50)},
                          {"top, clockwise", Method::Radial180, 2, true, 0.5f, Box(0, -50, 50, 50)},
                          {"right, clockwise", Method::Radial180, 3, true, 0.5f, Box(-50, -50, 50, 0)},
                          {"bottom, back", Method::Radial180, 0, false, 0.5f, Box(0, -50, 50, 50)},
                          {"left, back", Method::Radial180, 1, false, 0.5f, Box(-50, -50, 50, 0)},
                          {"top, back", Method::Radial180, 2, false, 0.5f, Box(-50, -50, 0, 50)},
                          {"right, back", Method::Radial180, 3, false, 0.5f, Box(-50, 0, 50, 50)},
                          // A quarter turn around the bottom's centre: the left half cut on its diagonal.
                          {"a quarter, from the bottom", Method::Radial180, 0, true, 0.25f,
                           Corners({{-50, -50}, {-50, 50}, {-50, 50}, {0, -50}})},
                      });
}

TEST_F(LightweightFills, Radial360FillsTheQuartersInTurn) {
  // The sweep turns around the centre, starting towards the origin's edge. Clockwise from straight
  // down leads into the lower left quarter, the other way into the lower right one.
  ExpectFills(image_, {
                          // A quarter turn: one quarter wholly, the other three not at all.
                          {"bottom, clockwise", Method::Radial360, 0, true, 0.25f, Box(-50, -50, 0, 0)},
                          {"right, clockwise", Method::Radial360, 1, true, 0.25f, Box(0, -50, 50, 0)},
                          {"top, clockwise", Method::Radial360, 2, true, 0.25f, Box(0, 0, 50, 50)},
                          {"left, clockwise", Method::Radial360, 3, true, 0.25f, Box(-50, 0, 0, 50)},
                          {"bottom, back", Method::Radial360, 0, false, 0.25f, Box(0, -50, 50, 0)},
                          {"right, back", Method::Radial360, 1, false, 0.25f, Box(0, 0, 50, 50)},
                          {"top, back", Method::Radial360, 2, false, 0.25f, Box(-50, 0, 0, 50)},
                          {"left, back", Method::Radial360, 3, false, 0.25f, Box(-50, -50, 0, 0)},
                          // An eighth: the quarter swept half way, 45 degrees from the bottom.
                          {"an eighth", Method::Radial360, 0, true, 0.125f,
                           Corners({{-50, -50}, {-50, -50}, {0, 0}, {0, -50}})},
                      });
}

TEST_F(LightweightFills, Radial360PastAQuarterDrawsTheQuartersInSweepOrder) {
  image_->fillMethod(Method::Radial360);
  image_->fillAmount(0.6f);  // lower left, upper left whole, upper right four tenths of its turn
  const MeshBuilder& m = Built();
  // 0.6 of a turn is 2.4 quarters. Two are whole and one is partly swept, while the last adds no
  // vertices: three quads.
  ASSERT_EQ(m.CurrentVertCount(), 12);
  EXPECT_TRUE(MeshIs(m, Box(-50, -50, 0, 0), 0));
  EXPECT_TRUE(MeshIs(m, Box(-50, 0, 0, 50), 4));
  // Around the centre from straight up, 36 degrees clockwise: x = 50 tan 36 = 36.3.
  float x = 50 * std::tan(36 * engine::kDeg2Rad);
  EXPECT_TRUE(MeshIs(m, Corners({{0, 0}, {0, 50}, {x, 50}, {x, 50}}), 8));
}

TEST_F(LightweightFills, NothingBelowAThousandthAndAllOfItAtOne) {
  std::vector<FillCase> cases;
  for (Method method : {Method::Horizontal, Method::Vertical, Method::Radial90, Method::Radial180, Method::Radial360}) {
    for (int origin = 0; origin < 4; ++origin) {
      // The linear methods have two origins, the radial ones four.
      if ((method == Method::Horizontal || method == Method::Vertical) && origin > 1) continue;
      for (bool clockwise : {true, false}) {
        // 0.0009 lies just under the least amount that is drawn, so the expected mesh is empty.
        cases.push_back({"almost nothing", method, origin, clockwise, 0.0009f, {}});
        // At 1 a single quad is expected for the radial methods too, not one for each half or
        // quarter.
        cases.push_back({"all", method, origin, clockwise, 1, Box(-50, -50, 50, 50)});
      }
    }
  }
  ExpectFills(image_, cases);
}

TEST_F(LightweightFills, PreserveAspectFillsInsideTheFittedRectangle) {
  // In the 100 x 100 rectangle this sprite is fitted to 100 x 50, so y runs from -25 to 25. Half
  // across ends at x = 0, and a quarter turn covers the lower left quarter of the fitted shape,
  // not of the rectangle.
  image_->sprite(MakeSprite(100, 50));
  image_->preserveAspect(true);
  ExpectFills(image_, {
                          {"half across",
                           Method::Horizontal,
                           0,
                           true,
                           0.5f,
                           {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {0, 25, 0.5f, 1}, {0, -25, 0.5f, 0}}},
                          {"a quarter turn",
                           Method::Radial360,
                           0,
                           true,
                           0.25f,
                           {{-50, -25, 0, 0}, {-50, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, -25, 0.5f, 0}}},
                      });
}

TEST_F(LightweightFills, TheFillIsTintedByTheColour) {
  const Color tint{0.9f, 0.5f, 0.1f, 0.7f};
  image_->SetColor(tint);
  // With the default radial fill this gives three quads, so the tint is checked on whole quarters
  // and on the partly swept one.
  image_->fillAmount(0.6f);
  const MeshBuilder& m = Built();
  EXPECT_EQ(m.CurrentVertCount(), 12);
  EXPECT_TRUE(AllColoured(m, tint));
}

// ---- the same drawing as the engine's image ----

TEST_F(LightweightImages, EveryDrawingMatchesTheEnginesImage) {
  // The engine's own image serves as the reference: both get the same settings, and their meshes
  // must agree vertex by vertex.
  auto* standard = Add<engine::UiImage>("Standard", {100, 50});
  // The four borders differ, so a mix-up of two sides would show.
  auto bordered = MakeSprite(30, 30, {.border = {10, 6, 4, 8}});
  // The sprite is a part of its texture, starting at pixel 8, so texture coordinates that forgot
  // the offset would differ.
  auto plain = MakeSprite(64, 32, {.rect = {8, 0, 48, 32}});
  int compared = 0;
  auto compare = [&](const std::string& what) {
    // An ASSERT in here leaves the lambda, not the test. The loops go on with the next setting,
    // and the counter at the end takes in just the drawings that agreed throughout.
    SCOPED_TRACE(what);
    const MeshBuilder& mine = Built();
    const MeshBuilder& theirs = Built(standard);
    ASSERT_EQ(mine.CurrentVertCount(), theirs.CurrentVertCount());
    ASSERT_EQ(mine.Indices(), theirs.Indices());
    for (int i = 0; i < mine.CurrentVertCount(); ++i) {
      const engine::UiVertex &a = mine.Vertices()[i], &b = theirs.Vertices()[i];
      ASSERT_NEAR(a.position.x, b.position.x, 1e-4f) << i;
      ASSERT_NEAR(a.position.y, b.position.y, 1e-4f) << i;
      ASSERT_NEAR(a.uv.x, b.uv.x, 1e-5f) << i;
      ASSERT_NEAR(a.uv.y, b.uv.y, 1e-5f) << i;
      ASSERT_EQ(a.color, b.color) << i;
    }
    ++compared;
  };
  const Color tint{0.3f, 0.6f, 0.9f, 0.5f};
  image_->SetColor(tint);
  standard->SetColor(tint);
  // The last size is smaller than the borders, which need 10 + 4 = 14 units across and 6 + 8 = 14
  // up, so shrunken borders are compared too.
  for (Vec2 size : {Vec2{100, 50}, Vec2{37, 81}, Vec2{12, 9}}) {
    for (Vec2 pivot : {Vec2{0.5f, 0.5f}, Vec2{0, 1}, Vec2{0.25f, 0.8f}}) {
      for (auto* r : {rect_, standard->GetRectTransform()}) {
        r->SetSizeDelta(size);
        r->SetPivot(pivot);
      }
      for (const auto& sprite : {bordered, plain}) {
        image_->sprite(sprite);
        standard->SetSprite(sprite);
        for (bool preserve : {false, true}) {
          image_->preserveAspect(preserve);
          standard->SetPreserveAspect(preserve);
          for (Type type : {Type::Simple, Type::Sliced, Type::Tiled}) {
            for (bool fillCenter : {true, false}) {
              image_->type(type);
              // The cast works because both enums list the drawing types in the same order. The
              // fill methods below depend on the same thing.
              standard->SetType(static_cast<engine::UiImageType>(type));
              image_->fillCenter(fillCenter);
              standard->SetFillCenter(fillCenter);
              std::ostringstream what;
              what << "type " << int(type) << " size " << size.x << "x" << size.y << " centre " << fillCenter;
              compare(what.str());
            }
          }
          image_->type(Type::Filled);
          standard->SetType(engine::UiImageType::Filled);
          for (int method = 0; method < 5; ++method) {
            for (int origin = 0; origin < (method < 2 ? 2 : 4); ++origin) {
              for (bool clockwise : {true, false}) {
                for (float amount : {0.0009f, 0.01f, 0.1f, 0.125f, 0.2f, 0.25f, 0.3f, 0.37f, 0.5f, 0.55f, 0.625f, 0.75f,
                                     0.8f, 0.9f, 0.999f, 1.0f}) {
                  // As elsewhere, the method comes before the origin, which it resets when it
                  // changes.
                  image_->fillMethod(static_cast<Method>(method));
                  standard->SetFillMethod(static_cast<engine::FillMethod>(method));
                  image_->fillOrigin(origin);
                  standard->SetFillOrigin(origin);
                  image_->fillClockwise(clockwise);
                  standard->SetFillClockwise(clockwise);
                  image_->fillAmount(amount);
                  standard->SetFillAmount(amount);
                  std::ostringstream what;
                  what << "fill " << method << " origin " << origin << " clockwise " << clockwise << " amount "
                       << amount << " size " << size.x << "x" << size.y << " aspect " << preserve;
                  compare(what.str());
                }
              }
            }
          }
        }
      }
    }
  }
  // If all of them agree the count is 18648: 36 combinations of size, pivot, sprite and aspect,
  // each with 6 plain drawings and 16 origins * 2 directions * 16 amounts = 512 fills. The bound
  // guards against loops that compare next to nothing.
  EXPECT_GT(compared, 5000);
}

// ---- properties ----

TEST_F(LightweightImages, OnlyRealChangesMarkTheImageAndASpriteRebuildsEverything) {
  // The listeners count in members of the fixture that are declared before the engine, so the
  // counters are still there when the scene is torn down.
  image_->OnDirtyLayout().AddListener([this] { ++layout_; });
  image_->OnDirtyVertices().AddListener([this] { ++vertices_; });
  image_->OnDirtyMaterial().AddListener([this] { ++material_; });
  auto sprite = MakeSprite(10, 10);
  image_->sprite(sprite);
  EXPECT_EQ(layout_, 1);
  EXPECT_EQ(vertices_, 1);
  EXPECT_EQ(material_, 1);
  // A sprite of the same size and texture still rebuilds it all.
  image_->sprite(MakeSprite(10, 10));
  EXPECT_EQ(layout_, 2);
  EXPECT_EQ(vertices_, 2);
  EXPECT_EQ(material_, 2);

  // From here on each setter is given the value the image already has, so none of them may mark
  // anything.
  image_->sprite(image_->sprite());
  image_->type(Type::Simple);
  image_->preserveAspect(false);
  image_->fillCenter(true);
  image_->fillMethod(Method::Radial360);
  image_->fillAmount(1);
  image_->fillAmount(3);  // clamped to the 1 it is
  image_->fillClockwise(true);
  image_->fillOrigin(0);
  image_->alphaHitTestMinimumThreshold(0.5f);  // stored with no marking
  // Still the two rounds of three marks from the two sprites.
  EXPECT_EQ(layout_ + vertices_ + material_, 6);

  image_->fillOrigin(2);
  image_->fillMethod(Method::Radial90);
  EXPECT_EQ(image_->fillOrigin(), 0) << "a new method starts from origin 0";
  image_->fillAmount(-1);
  EXPECT_EQ(image_->fillAmount(), 0);
  // The two marks from the sprites, then one each for the origin, the method and the amount. The
  // reset of the origin that comes with a new method adds no mark of its own.
  EXPECT_EQ(vertices_, 5);
  EXPECT_EQ(layout_, 2);
  EXPECT_EQ(material_, 2);

  // This property is the same threshold seen from the other end: 1 - 0.75 = 0.25 is what gets
  // stored.
  image_->eventAlphaThreshold(0.75f);
  EXPECT_FLOAT_EQ(image_->alphaHitTestMinimumThreshold(), 0.25f);
  EXPECT_FLOAT_EQ(image_->eventAlphaThreshold(), 0.75f);
}

TEST_F(LightweightImages, AnOverrideSpriteIsDrawnMeasuredAndHitTestedUntilCleared) {
  auto own = MakeSprite(10, 10);
  auto pixels = std::make_shared<engine::Image>(20, 40);
  for (int row = 0; row < 40; ++row) {
    for (int x = 10; x < 20; ++x) pixels->Set(x, row, {255, 255, 255, 255});  // the right half is opaque
  }
  auto other = std::make_shared<engine::Sprite>(pixels, engine::SpriteSettings{});
  image_->sprite(own);
  image_->alphaHitTestMinimumThreshold(0.5f);
  // The image covers x from 310 to 410 on the screen, so 400 lies nine tenths across it and 320
  // one tenth. With the override set below, these fall in its opaque and its clear half.
  EXPECT_FALSE(image_->IsRaycastLocationValid({400, 640}, nullptr)) << "the own sprite is clear";

  image_->overrideSprite(other);
  // The override takes the place of the own sprite for drawing, measuring and hits, while sprite()
  // goes on returning the own one.
  EXPECT_EQ(image_->activeSprite(), other);
  EXPECT_EQ(image_->overrideSprite(), other);
  EXPECT_EQ(image_->sprite(), own);
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 20);
  EXPECT_FLOAT_EQ(image_->PreferredHeight(), 40);
  EXPECT_FALSE(image_->IsRaycastLocationValid({320, 640}, nullptr));
  EXPECT_TRUE(image_->IsRaycastLocationValid({400, 640}, nullptr));
  image_->preserveAspect(true);
  // The override is 20 x 40, so in a height of 50 it is 25 wide, from -12.5 to 12.5.
  EXPECT_TRUE(MeshIs(Built(), {{-12.5f, -25, 0, 0}, {-12.5f, 25, 0, 1}, {12.5f, 25, 1, 1}}));

  // The listeners are added just now, so the counts below belong to the clearing alone.
  image_->OnDirtyLayout().AddListener([this] { ++layout_; });
  image_->OnDirtyMaterial().AddListener([this] { ++material_; });
  image_->overrideSprite(nullptr);
  EXPECT_EQ(layout_, 1);
  EXPECT_EQ(material_, 1);
  EXPECT_EQ(image_->activeSprite(), own);
  // With no override set, the getter falls back to the own sprite and does not return null.
  EXPECT_EQ(image_->overrideSprite(), own);
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 10);
  EXPECT_FALSE(image_->IsRaycastLocationValid({400, 640}, nullptr));
  EXPECT_TRUE(MeshIs(Built(), {{-25, -25, 0, 0}, {-25, 25, 0, 1}, {25, 25, 1, 1}}));
}

TEST_F(LightweightImages, PixelsPerUnitAreTheSpritesOverTheCanvasReferenceOrAHundred) {
  EXPECT_FLOAT_EQ(image_->pixelsPerUnit(), 1) << "no sprite: 100 over 100";
  image_->sprite(MakeSprite(64, 32, {.pixelsPerUnit = 32, .border = {4, 2, 4, 2}}));
  // The sprite's 32 pixels per unit over the canvas reference of 100. With a reference of 64 the
  // same sprite gives 0.5.
  EXPECT_FLOAT_EQ(image_->pixelsPerUnit(), 0.32f);
  canvas_->SetReferencePixelsPerUnit(64);
  EXPECT_FLOAT_EQ(image_->pixelsPerUnit(), 0.5f);

  // Away from any canvas the reference is 100.
  engine::SceneObject* loose = scene_.CreateObject("Loose");
  auto* alone = loose->AddComponent<LightweightImage>();
  alone->sprite(MakeSprite(10, 10, {.pixelsPerUnit = 50}));
  EXPECT_EQ(alone->GetCanvas(), nullptr);
  EXPECT_FLOAT_EQ(alone->pixelsPerUnit(), 0.5f);
}

TEST_F(LightweightImages, NativeSizeAndLayoutValuesComeFromTheSprite) {
  image_->SetNativeSize();  // no sprite: nothing happens
  EXPECT_EQ(rect_->SizeDelta(), (Vec2{100, 50}));
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 0);

  image_->sprite(MakeSprite(64, 32, {.pixelsPerUnit = 32, .border = {4, 2, 4, 2}}));
  // Anchors stretched over the parent would make the size depend on it, so SetNativeSize has to
  // bring them together before the sprite's size can hold.
  rect_->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  image_->SetNativeSize();
  EXPECT_EQ(rect_->AnchorMax(), rect_->AnchorMin());
  EXPECT_FLOAT_EQ(rect_->Size().x, 200);  // 64 pixels at 0.32 pixels per canvas unit
  EXPECT_FLOAT_EQ(rect_->Size().y, 100);
  EXPECT_FLOAT_EQ(image_->PreferredWidth(), 200);
  EXPECT_FLOAT_EQ(image_->PreferredHeight(), 100);
  for (Type type : {Type::Sliced, Type::Tiled}) {
    image_->type(type);
    // Sliced and tiled images ask for no more than their borders: (4 + 4) / 0.32 = 25 across and
    // (2 + 2) / 0.32 = 12.5 up.
    EXPECT_FLOAT_EQ(image_->PreferredWidth(), 25);  // both borders
    EXPECT_FLOAT_EQ(image_->PreferredHeight(), 12.5f);
  }
  EXPECT_EQ(image_->MinWidth(), 0);
  EXPECT_EQ(image_->FlexibleWidth(), -1);
  EXPECT_EQ(image_->FlexibleHeight(), -1);
  EXPECT_EQ(image_->LayoutPriority(), 0);
  EXPECT_TRUE(image_->hasBorder());
  image_->sprite(MakeSprite(8, 8));
  EXPECT_FALSE(image_->hasBorder());
}

TEST_F(LightweightImages, TheMaterialIsTheOwnOneElseTheDefault) {
  EXPECT_EQ(image_->Material(), engine::UiMaterial::Default());
  auto own = std::make_shared<engine::UiMaterial>("Glow");
  image_->SetMaterial(own);
  EXPECT_EQ(image_->Material(), own);
  EXPECT_EQ(LightweightImage::defaultETC1GraphicMaterial(), engine::UiMaterial::Default());
  engine::Texture stale;
  // A leftover is put in by hand, so the null found after the build shows that the rebuild cleared
  // it.
  image_->GetCanvasRenderer().SetAlphaTexture(&stale);
  Built();
  EXPECT_EQ(image_->GetCanvasRenderer().AlphaTexture(), nullptr) << "no sprite: no alpha texture";
  EXPECT_EQ(image_->GetCanvasRenderer().Material(), own);
}

// ---- pointer hits ----

// 30 x 30 with a 10 pixel border; opaque: the border ring and the left half of the centre.
std::shared_ptr<engine::Sprite> FramedSprite() {
  auto pixels = std::make_shared<engine::Image>(30, 30);
  for (int row = 0; row < 30; ++row) {
    for (int x = 0; x < 30; ++x) {
      // Of the centre's columns 10 to 19 the first five are opaque, so the clear part is x 15 to
      // 19 in rows 10 to 19.
      bool centre = x >= 10 && x < 20 && row >= 10 && row < 20;
      if (!centre || x < 15) pixels->Set(x, row, {255, 255, 255, 255});
    }
  }
  return std::make_shared<engine::Sprite>(pixels, engine::SpriteSettings{.border = {10, 10, 10, 10}});
}

TEST_F(LightweightImages, AboveTheThresholdOnlyOpaquePixelsTakeThePointer) {
  // Something behind, the image over it; the image is 100 x 50 at the screen's centre (360, 640).
  engine::UiImage* behind = Add<engine::UiImage>("Behind", {300, 300});
  // As the first sibling it lies under the image and comes second in the list of hits.
  behind->Owner()->SetSiblingIndex(0);
  auto pixels = std::make_shared<engine::Image>(10, 10);
  for (int row = 0; row < 10; ++row) {
    for (int x = 5; x < 10; ++x) pixels->Set(x, row, {255, 255, 255, 255});  // the right half is opaque
  }
  image_->sprite(std::make_shared<engine::Sprite>(pixels, engine::SpriteSettings{}));
  // On the image these are one tenth and nine tenths across, which falls on columns 1 and 9 of the
  // 10 pixel sprite.
  const Vec2 clear{320, 640}, opaque{400, 640};
  const std::vector<std::string> both{"Image", "Behind"}, behindOnly{"Behind"};
  EXPECT_EQ(Hits(clear), both) << "a threshold of 0: the whole rectangle";
  image_->alphaHitTestMinimumThreshold(0.5f);
  EXPECT_EQ(Hits(clear), behindOnly) << "the tap goes to what lies behind";
  EXPECT_EQ(Hits(opaque), both);
  image_->alphaHitTestMinimumThreshold(1.5f);
  EXPECT_EQ(Hits(opaque), behindOnly) << "no pixel is that opaque";
  image_->alphaHitTestMinimumThreshold(0.5f);
  image_->sprite(nullptr);
  EXPECT_EQ(Hits(clear), both) << "no sprite: the rectangle";
}

TEST_F(LightweightImages, HitsMapThroughTheBordersLikeTheDrawing) {
  image_->sprite(FramedSprite());
  image_->alphaHitTestMinimumThreshold(0.5f);
  // The image spans x 310..410 on screen; its left border 310..320, right border 400..410.
  struct Case {
    Type type;
    float x;
    bool hit;
  };
  // The way from a screen x to a pixel depends on the type. Simple scales all 30 pixels over 100
  // units. Sliced takes the borders one to one and stretches the centre's 10 pixels over 80 units:
  // 323 is 13 in, 3 past the border, so 10 + 3 / 8 = 10.4. Tiled repeats the centre: 337 is 17
  // past the border, 7 into a tile, which is pixel 17 and clear.
  const Case cases[] = {
      {Type::Simple, 312, true},  {Type::Simple, 362, false},  // 30 pixels over 100: x 15.6 is clear
      {Type::Sliced, 315, true},  {Type::Sliced, 323, true},   // 10.4 pixels in
      {Type::Sliced, 370, false},                              // 60 of 80 across the centre: 17.5 pixels
      {Type::Sliced, 405, true},                               // in the right border
      {Type::Tiled, 323, true},                                // 3 into the first tile
      {Type::Tiled, 337, false},                               // 7 into the second tile
      {Type::Tiled, 342, true},                                // 2 into the third
  };
  for (const Case& c : cases) {
    // The height of 643 lies 28 units above the image's lower edge. That is row 16.8 when simple,
    // 16 when sliced and 18 when tiled, each within the centre's rows 10 to 19, so the column
    // alone decides the hit.
    image_->type(c.type);
    // Rows 5 up from the centre line keep clear of the border's edge.
    EXPECT_EQ(image_->IsRaycastLocationValid({c.x, 643}, nullptr), c.hit) << int(c.type) << " at " << c.x;
  }
}

TEST_F(LightweightImages, TiledHitsOnASpriteWithNoCentreLandOnTheBorder) {
  auto pixels = std::make_shared<engine::Image>(20, 20);
  for (int row = 0; row < 20; ++row) {
    // Opaque from column 8 on: the inner edge of the border at column 10 is opaque, while column
    // 5, which the point 315 reaches in the left border, is clear.
    for (int x = 8; x < 20; ++x) pixels->Set(x, row, {255, 255, 255, 255});
  }
  image_->sprite(std::make_shared<engine::Sprite>(pixels, engine::SpriteSettings{.border = {10, 10, 10, 10}}));
  image_->type(Type::Tiled);
  image_->alphaHitTestMinimumThreshold(0.5f);
  rect_->SetSizeDelta({100, 100});
  // The point is 40 units past the left border, but the tile there has no width to wrap into, so
  // the lookup stays at the border's edge at pixel 10.
  EXPECT_TRUE(image_->IsRaycastLocationValid({360, 640}, nullptr)) << "the centre maps to the border's inner edge";
  EXPECT_FALSE(image_->IsRaycastLocationValid({315, 640}, nullptr)) << "the clear left border";
}

TEST_F(LightweightImages, AnUnreadableImageSaysSoAndLetsThePointerHit) {
  auto broken = std::make_shared<engine::Image>(4, 4);
  // The image keeps its size of 4 x 4 but has no pixel data left, so its alpha cannot be looked
  // up.
  broken->pixels.clear();
  image_->sprite(std::make_shared<engine::Sprite>(broken, engine::SpriteSettings{}, "broken"));
  image_->alphaHitTestMinimumThreshold(0.5f);
  NolvexProject::CoreTests::LogCapture log;
  // When the alpha cannot be read, the hit counts as valid and the image takes the pointer over
  // its whole rectangle.
  EXPECT_TRUE(image_->IsRaycastLocationValid({360, 640}, nullptr));
  EXPECT_EQ(
      log.Count(engine::LogLevel::Error,
                "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. "),
      1);
  // A second look at the same log for the closing part of the text, which also must appear once.
  EXPECT_EQ(log.Count(engine::LogLevel::Error, " Also make sure to disable sprite packing for this sprite."), 1);
}

// ---- clipping, culling and stencil ----

TEST_F(LightweightImages, UnderARectMaskItIsCulledOutsideAndToldOfEachChange) {
  auto* clip = Add<engine::RectMask>("Clip", {200, 200});
  auto* inside = Add<LightweightImage>("Inside", {50, 50}, clip->Owner());
  // Brings clipping and rebuilds up to date without running a frame.
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(inside->ParentMask(), clip);
  EXPECT_EQ(clip->ClippableCount(), 1u);
  inside->onCullStateChanged().listeners.AddListener([this](bool culled) { told_.push_back(culled); });

  // The mask reaches 100 units to each side, so at 500 the image lies wholly outside it.
  inside->GetRectTransform()->SetAnchoredPosition({500, 0});
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_TRUE(inside->GetCanvasRenderer().Cull());
  EXPECT_TRUE(inside->VerticesDirty()) << "a cull change marks the vertices";
  // Another update while out of view. The image stays culled, so the listener must not be told a
  // second time.
  engine::Canvas::ForceUpdateCanvases();
  inside->GetRectTransform()->SetAnchoredPosition({20, 0});
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_FALSE(inside->GetCanvasRenderer().Cull());
  EXPECT_FALSE(inside->VerticesDirty()) << "rebuilt once back in view";
  EXPECT_TRUE(inside->GetCanvasRenderer().HasRectClipping());
  // Three updates have run since the listener was added, with two changes between them: out of
  // view and back.
  EXPECT_EQ(told_, (std::vector<bool>{true, false}));

  inside->maskable(false);
  EXPECT_TRUE(inside->MaterialDirty());
  // Changing maskable does not by itself leave the mask. This call looks for the parent mask again
  // and, finding the image not maskable, takes it off the mask's list and ends its clipping.
  inside->RecalculateClipping();
  EXPECT_EQ(inside->ParentMask(), nullptr);
  EXPECT_EQ(clip->ClippableCount(), 0u);
  EXPECT_FALSE(inside->GetCanvasRenderer().HasRectClipping());
}

TEST_F(LightweightImages, CullingTestsTheRectangleFromTheFirstToTheThirdCorner) {
  // Turned 45 degrees, the first and third corners sit straight below and above the centre, so
  // the culling rectangle is the vertical line through it.
  rect_->SetSizeDelta({100, 100});
  image_->Owner()->SetLocalEulerAngles({0, 0, 45});
  auto* standard = Add<engine::UiImage>("Standard", {100, 100});
  standard->Owner()->SetLocalEulerAngles({0, 0, 45});
  // The turned square reaches 50 * 1.414 = 70.7 units to each side. The first rectangle starts at
  // x = 20, so it overlaps the square's bounds but misses the line at x = 0 that this image tests.
  // The second one contains that line.
  const Rect besideTheCentre{20, -10, 100, 20}, overTheCentre{-10, -10, 20, 20};  // in the root canvas's space
  image_->Cull(besideTheCentre, true);
  standard->Cull(besideTheCentre, true);
  EXPECT_TRUE(image_->GetCanvasRenderer().Cull());
  EXPECT_FALSE(standard->GetCanvasRenderer().Cull()) << "the engine's graphic tests all four corners";
  image_->Cull(overTheCentre, true);
  EXPECT_FALSE(image_->GetCanvasRenderer().Cull());
  // The same rectangle that just kept the image in view, now flagged as not valid: the flag alone
  // culls it.
  image_->Cull(overTheCentre, false);
  EXPECT_TRUE(image_->GetCanvasRenderer().Cull()) << "no valid clip rectangle";
}

TEST_F(LightweightImages, UnderAStencilMaskItDrawsWithAStencilTest) {
  auto* holder = Add<engine::UiImage>("Holder", {200, 200});
  holder->Owner()->AddComponent<engine::Mask>();
  auto* masked = Add<LightweightImage>("Masked", {50, 50}, holder->Owner());
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(masked->StencilValue(), 1);
  const auto& material = masked->GetCanvasRenderer().Material();
  ASSERT_NE(material, nullptr);
  // Draws where the mask has set the lowest stencil bit: the test reads that bit and wants it to
  // equal 1. A write mask of 0 leaves the stencil as the mask wrote it, and 15 lets all four
  // colour channels through.
  EXPECT_EQ(material->Stencil(), (engine::StencilState{.ref = 1,
                                                       .op = engine::StencilOp::Keep,
                                                       .compare = engine::StencilCompare::Equal,
                                                       .readMask = 1,
                                                       .writeMask = 0,
                                                       .colorWriteMask = 15}));
  EXPECT_EQ(masked->MaskMaterial(), material);

  // Asked to look again it keeps drawing with the old stencil material until it makes the next.
  const std::size_t materials = engine::StencilMaterial::Count();
  // This only marks the material for renewal. Material and count stay the same until the next
  // canvas update, so nothing is drawn without its stencil in between.
  masked->RecalculateMasking();
  EXPECT_EQ(masked->MaskMaterial(), material);
  EXPECT_EQ(engine::StencilMaterial::Count(), materials);
  EXPECT_TRUE(masked->MaterialDirty());

  // The repeated call finds the value already set, so the outcome must be the same as after one.
  masked->maskable(false);
  masked->maskable(false);
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(masked->StencilValue(), 0);
  EXPECT_FALSE(masked->GetCanvasRenderer().Material()->Stencil().Tests());

  masked->maskable(true);
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(masked->StencilValue(), 1);
  masked->SetEnabled(false);
  EXPECT_EQ(masked->MaskMaterial(), nullptr) << "released when disabled";
}

TEST_F(LightweightImages, AsAMasksGraphicItTellsTheGraphicsBelowOnlyWhenDisabled) {
  auto* maskGraphic = Add<LightweightImage>("MaskGraphic", {200, 200});
  maskGraphic->Owner()->AddComponent<engine::Mask>();
  auto* below = Add<LightweightImage>("Below", {50, 50}, maskGraphic->Owner());
  engine::Canvas::ForceUpdateCanvases();
  ASSERT_EQ(below->StencilValue(), 1);
  // The update has left the graphic below clean, so the mark found after the disabling can come
  // from nothing else.
  EXPECT_FALSE(below->MaterialDirty());
  EXPECT_EQ(maskGraphic->MaskMaterial(), nullptr) << "no mask above the mask's own graphic";

  maskGraphic->SetEnabled(false);
  EXPECT_TRUE(below->MaterialDirty());
  // The mark is acted on here: the graphic below counts the masks above it again and finds none
  // that works.
  engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(below->StencilValue(), 0) << "a mask without an enabled graphic masks nothing";

  maskGraphic->SetEnabled(true);
  EXPECT_FALSE(below->MaterialDirty()) << "enabling tells the graphics below nothing";
}

// ---- in the game's menu and level list ----

namespace Shots {

using namespace BriskoGames::NolvexProject;

// The dialogs controller finds its views by absolute path, so the object names here and in the
// templates have to match those paths. The reference resolution equals the screen that MenuScene
// sets, so one canvas unit is one pixel in the pictures.
constexpr const char* kScene = R"({ "objects": [
  { "name": "UI",
    "components": [
      { "type": "Canvas" },
      { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
        "screenMatchMode": "Expand" },
      { "type": "GraphicRaycaster" },
      { "type": "InterfaceController" }
    ],
    "children": [
      { "template": "ui/menu_screen.json" },
      { "name": "Dialogs",
        "components": [
          { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
          { "type": "DialogsController", "_hoverView": "/UI/Dialogs/Hover",
            "_dialogs": [ { "name": "Levels", "view": "/UI/Dialogs/Levels" } ] }
        ],
        "children": [
          { "name": "Hover",
            "components": [
              { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
              { "type": "UiImage", "sprite": "sprites/ui/white.json", "color": "#05060a00", "raycastTarget": false },
              { "type": "ImageView", "_showAction": "view_actions/dim_in.json", "_hideAction": "view_actions/fade_out.json" }
            ] },
          { "template": "ui/levels_dialog.json" }
        ] }
    ] } ] })";

class NoPlay final : public ILevelsHelper {
 public:
  // Does nothing, so no level can start from the list in these tests.
  void PlayLevel(int, bool) override {}
};

struct MenuScene {
  MenuScene() : core(1.0f / 30) {
    // Five levels with the ids 0 to 4, the range over which the level list test looks for buttons.
    levels.count = 5;
    levels.nameOffset = 1;
    levels.states = {{0, LevelState::RESOLVED}, {1, LevelState::RESOLVED}, {2, LevelState::OPENED}};
    preferences.confirmedPrivacyVersion = Context::PrivacyPolicyVersion();
    core.engine.SetScreenSize(720, 1280);
    // The localization state is global. It is reset before the scene is built and again in the
    // destructor, so no language carries over between tests.
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Testing::Replace<ITranslationsController>(translations);
    translations->ChangeLanguage(engine::SystemLanguage::English);
    Testing::Replace<ILevelsController>(&levels);
    Testing::Replace<ILevelsHelper>(&helper);
    Testing::Replace<IPreferencesController>(&preferences);
    // Construction stays open until the interface and dialogs controllers built from the scene are
    // registered themselves, so what starts at EndConstruction can already resolve them.
    scene.BeginConstruction();
    auto data = engine::SceneData::ParseTemplate("tests/lightweight_menu.json", kScene);
    engine::SceneData::Build(*data, scene.Root());
    Testing::Replace<IInterfaceController>(Testing::GetOrThrow<InterfaceController>(scene, "/UI"));
    dialogs = Testing::GetOrThrow<DialogsController>(scene, "/UI/Dialogs");
    Testing::Replace<IDialogsController>(dialogs);
    scene.EndConstruction();
    ui.Attach(*renderer);
    // One second at 30 frames a second, for the menu to build its meshes and settle.
    Frames(30);
  }
  ~MenuScene() { engine::Localization::Reset(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Draws the scene as it stands, without advancing it. The picture is written to disk just when
  // the variable is set, and the same drawing is returned for the pixel checks.
  engine::Image Shot(const std::string& name) {
    renderer->DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / (name + ".png"));
    }
    return renderer->ReadPixels();
  }

  Testing::FakeLevels levels;  // the fakes outlive the registry that points at them
  NoPlay helper;
  Testing::FakePreferences preferences;
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  // Has the size of the scene's screen, so a screen point can be read as a pixel.
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(720, 1280);
  TranslationsController* translations = nullptr;
  DialogsController* dialogs = nullptr;
};

class LightweightImagesInTheGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterTranslationTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterShellTypes();
    RegisterWidgetTypes();
    RegisterDialogTypes();
    RegisterFlowTypes();
    RegisterLightweightScrollTypes();
    RegisterLightweightImageTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  // The templates and assets loaded from the game's folder are dropped together with the root, so
  // later suites load their own.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

int Brightness(const engine::Image& image, Vec2 screen) {
  // Screen points count y from the bottom and image rows from the top, hence the flip: y = 1250 in
  // a height of 1280 is row 29. The point must lie on the picture, as it is not checked here.
  engine::Rgba8 c = image.At(static_cast<int>(screen.x), image.height - 1 - static_cast<int>(screen.y));
  return c.r + c.g + c.b;
}

Vec2 CentreOf(const engine::RectTransform& rect) {
  // Corners 0 and 2 are opposite each other, so their midpoint is the centre, even of a turned
  // rectangle.
  auto corners = rect.WorldCorners();
  return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
}

TEST_F(LightweightImagesInTheGame, TheMenusSunburstIsTwelveRadiallyFilledRays) {
  MenuScene s;
  engine::SceneObject* rays = Testing::FindOrThrow(s.core.engine.GetScene(), "/UI/Menu/Rays");
  // Twelve rays, 30 degrees apart, close the circle. Each sweeps 15 degrees, which leaves a gap of
  // equal width after it.
  ASSERT_EQ(rays->ChildCount(), 12u);
  // Each ray: the upper right quarter of its square swept 15 degrees clockwise from straight up.
  const float x = 1000 * std::tan(15 * engine::kDeg2Rad), u = 0.5f + 0.5f * std::tan(15 * engine::kDeg2Rad);
  // With a tangent of 0.268 for 15 degrees, the ray's outer edge ends at x = 268 and u = 0.634.
  // The last two vertices fall together, so each ray is a triangle from the centre.
  for (std::size_t i = 0; i < rays->ChildCount(); ++i) {
    SCOPED_TRACE(rays->Child(i)->Name());
    auto* ray = rays->Child(i)->GetComponent<LightweightImage>();
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->type(), Type::Filled);
    EXPECT_EQ(ray->fillMethod(), Method::Radial360);
    EXPECT_NEAR(rays->Child(i)->LocalEulerAngles().z, 30.0f * static_cast<float>(i), 1e-3f);
    EXPECT_TRUE(MeshIs(ray->Mesh(), {{0, 0, 0.5f, 0.5f}, {0, 1000, 0.5f, 1}, {x, 1000, u, 1}, {x, 1000, u, 1}}));
    // The other three quarters of the turn draw nothing and add no vertices.
    EXPECT_EQ(ray->Mesh().CurrentVertCount(), 4);
  }
  const engine::Image menu = s.Shot("lightweight_menu");
  // Above the title, 360 pixels over the rays' centre (360, 390 from the top): in the ray straight
  // up, and 15 degrees round, in the gap after it.
  const Vec2 inRay{360, 1280 - 30}, inGap{360 + 360 * std::tan(15 * engine::kDeg2Rad), 1280 - 30};
  // The two points are compared with each other and not with fixed colours, so the check holds for
  // other palettes as long as a ray stands out by more than 6 of the 765 steps.
  EXPECT_GT(Brightness(menu, inRay), Brightness(menu, inGap) + 6);
}

TEST_F(LightweightImagesInTheGame, EveryLevelButtonPrintsItsNumberOnASlicedLabel) {
  MenuScene s;
  s.dialogs->ShowDialog("Levels", false);
  // One second for the dialog's opening to play out, before its state and its pixels are read.
  s.Frames(30);
  ASSERT_TRUE(s.dialogs->DialogOpened("Levels"));
  const engine::Image levels = s.Shot("lightweight_levels");
  for (int id = 0; id < 5; ++id) {
    // The two zeros are fixed text, so the path fits ids of one digit.
    const std::string path = "/UI/Dialogs/Levels/Panel/Scroll/Content/Level00" + std::to_string(id) + "/Label";
    SCOPED_TRACE(path);
    auto* label = Testing::GetOrThrow<LightweightImage>(s.core.engine.GetScene(), path);
    EXPECT_EQ(label->type(), Type::Sliced);
    EXPECT_TRUE(label->hasBorder());
    EXPECT_EQ(label->Mesh().CurrentVertCount(), 36) << "nine pieces";
    // Paper on the label beside the number, the tile's own colour just outside it.
    const Vec2 centre = CentreOf(*label->GetRectTransform());
    // The width is in canvas units, and it can be added to a screen position because one unit is
    // one pixel here.
    const float half = label->GetRectTransform()->GetRect().width / 2;
    // Eight pixels inside the label's left edge against six outside it, on the same row. The
    // margin of 60 is on the sum of the three colour channels.
    EXPECT_GT(Brightness(levels, {centre.x - half + 8, centre.y}),
              Brightness(levels, {centre.x - half - 6, centre.y}) + 60);
  }
}

}  // namespace Shots
}  // namespace
}  // namespace BriskoGames::UI
