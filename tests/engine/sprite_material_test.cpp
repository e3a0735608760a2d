// A sprite drawn through its material: the hole shader cuts a round hole of "_Radius" out of the
// sprite, in its texture rectangle's 0..1 space about the middle, and what is inside is not drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "temp_dir.h"

namespace engine {
namespace {

using BriskoGames::NolvexProject::Testing::TempDir;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};

::testing::AssertionResult Near(Rgba8 got, Color want) {
  // Allows 3 steps of 255 for rounding in drawing: a wanted 1 is 255, so 252 passes and 251 fails.
  // Alpha is not compared.
  auto close = [&](uint8_t v, float w) { return std::abs(v - static_cast<int>(std::lround(w * 255))) <= 3; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ")";
}

// 200 x 200 pixels on black, 100 pixels a unit: a one-unit sprite at the origin covers the middle
// 100 x 100 pixels, so a point of the sprite's 0..1 space is 100 pixels to the unit.
class SpriteMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    SceneObject* o = scene_.CreateObject("Camera");
    o->SetLocalPosition({0, 0, -10});
    auto* cam = o->AddComponent<Camera>();
    // The size is half the height of the view: 2 units over 200 pixels give the 100 pixels a unit
    // that AtUv counts on.
    cam->SetOrthographicSize(1);
    cam->SetBackgroundColor(kBlack);
    sprite_ = scene_.CreateObject("Sprite")->AddComponent<SpriteRenderer>();
    sprite_->SetSprite(Square(kRed));
    // The test and the sprite share this one material, so a SetFloat on it shows in the next Draw
    // without setting it again.
    material_ = std::make_shared<Material>("Iris", MaterialShader::Hole);
    sprite_->SetMaterial(material_);
  }
  // The asset root and both caches outlive a test. The scene data test points them at a temporary
  // folder, which must not leak into the next test.
  void TearDown() override {
    Assets::SetRoot({});
    Assets::ClearCache();
    SceneData::ClearCache();
  }

  // The shape fills the whole 100 x 100 picture, so any background seen within the sprite comes
  // from the hole.
  static std::shared_ptr<Sprite> Square(Color c) {
    Shape s{.rect = {0, 0, 100, 100}, .fill = c};
    return Sprite::FromShapes(100, 100, {s});
  }
  // AtUv looks at the pixels kept here, so a change to the sprite or its material is seen only
  // after another Draw.
  void Draw() {
    renderer_->DrawFrame(scene_);
    pixels_ = renderer_->ReadPixels();
  }
  // The pixel at a point of the sprite's 0..1 space measured from its middle.
  Rgba8 AtUv(float du, float dv) const {
    // The sprite's middle is at pixel 100 both ways, and rows are stored from the top. For (0.25,
    // -0.25), x is 125 and yUp is 75, which is row 200 - 1 - 75 = 124.
    const int x = static_cast<int>(std::floor(100 + du * 100)), yUp = static_cast<int>(std::floor(100 + dv * 100));
    return pixels_.At(x, pixels_.height - 1 - yUp);
  }

  // The order of these members matters: scene_ is a reference taken from engine_, so the engine
  // must be built first. It is also destroyed last, after the renderer.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 200, .screenHeight = 200}};
  std::unique_ptr<Renderer> renderer_ = Renderer::CreateHeadless(200, 200);
  Scene& scene_ = engine_.GetScene();
  SpriteRenderer* sprite_ = nullptr;
  std::shared_ptr<Material> material_;
  Image pixels_;
};

TEST_F(SpriteMaterial, TheHoleOpensWithTheRadiusSetByName) {
  struct Probe {
    float du, dv;
    const char* where;
  };
  // Distances from the middle in turn: 0.014, 0.15, 0.35, 0.42 and 0.64. The last probe is outside
  // the sprite, whose half width is 0.5, and stays black at each radius.
  const Probe probes[] = {
      {0.01f, 0.01f, "the middle"},
      {0.15f, 0, "0.15 right"},
      {0, -0.35f, "0.35 down"},
      {-0.3f, 0.3f, "0.42 up left"},
      {0.45f, 0.45f, "by the corner, 0.64 out"},
      {0.55f, 0, "beside the sprite"},
  };
  struct Case {
    float radius;
    std::vector<bool> drawn;  // per probe: the sprite's red, else the background through the hole
  };
  // A probe is cut when its distance is below the radius: 0.4 takes the one at 0.35 and leaves the
  // one at 0.42. With 0.6 the hole is wider than the sprite yet spares the corners; 1 passes even
  // the farthest corner at 0.71. A negative radius cuts nothing, like 0.
  const Case cases[] = {
      {0, {true, true, true, true, true, false}},       {0.25f, {false, false, true, true, true, false}},
      {0.4f, {false, false, false, true, true, false}}, {0.6f, {false, false, false, false, true, false}},
      {1, {false, false, false, false, false, false}},  {-0.3f, {true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    material_->SetFloat(Material::kRadiusProperty, c.radius);
    Draw();
    // The index runs over both lists, so a new probe needs a value in each case's drawn list.
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      const Probe& p = probes[i];
      EXPECT_TRUE(Near(AtUv(p.du, p.dv), c.drawn[i] ? kRed : kBlack)) << "radius " << c.radius << ", " << p.where;
    }
  }
}

TEST_F(SpriteMaterial, TheHoleIsInTheSpritesOwnRectangleOfItsImage) {
  // Green left, red right; the sprite is the red half alone.
  auto image = std::make_shared<Image>(200, 100);
  for (int row = 0; row < 100; ++row) {
    for (int x = 0; x < 200; ++x) image->Set(x, row, x < 100 ? Rgba8{0, 255, 0, 255} : Rgba8{255, 0, 0, 255});
  }
  // The rectangle starts at column 100, so the sprite's middle is column 150 of the image.
  sprite_->SetSprite(std::make_shared<Sprite>(image, SpriteSettings{.rect = {100, 0, 100, 100}}));
  material_->SetFloat(Material::kRadiusProperty, 0.2f);
  Draw();
  EXPECT_TRUE(Near(AtUv(0.01f, 0.01f), kBlack)) << "the hole about the sprite's middle";
  // This point is column 110 of the image, or 0.55 across. A hole measured in the whole image
  // would be about 0.5 and cut it, while leaving the sprite's middle at 0.75 alone. Both checks
  // fail if the wrong rectangle is used.
  EXPECT_TRUE(Near(AtUv(-0.4f, 0), kRed)) << "the sprite's left edge, where the image's middle is";
  EXPECT_TRUE(Near(AtUv(0.35f, 0.35f), kRed));
  // Not a picture of the sprite alone: the rest of the image is left as it was.
  EXPECT_EQ(image->At(50, 50), (Rgba8{0, 255, 0, 255}));
}

TEST_F(SpriteMaterial, OtherSpritesAndShadersDrawTheSpriteWhole) {
  material_->SetFloat(Material::kRadiusProperty, 0.6f);
  auto dim = std::make_shared<Material>("Dim", MaterialShader::Dim);
  // The same property that opens the hole in the other shader; here it must have no effect.
  dim->SetFloat(Material::kRadiusProperty, 0.6f);
  // The first entry is a null pointer, which takes the material off the sprite; the message below
  // has to allow for it.
  for (const std::shared_ptr<Material>& m : {std::shared_ptr<Material>(), dim}) {
    sprite_->SetMaterial(m);
    Draw();
    EXPECT_TRUE(Near(AtUv(0.01f, 0.01f), kRed)) << (m ? m->Name() : "no material");
  }
}

TEST_F(SpriteMaterial, AStillFrameMakesNoNewPictureAndAChangedOneLetsTheOldGo) {
  material_->SetFloat(Material::kRadiusProperty, 0.3f);
  Draw();
  // The baseline is taken with a hole already open, so it includes the one picture made for it.
  const std::size_t held = renderer_->PictureTextureCount();
  Draw();
  EXPECT_EQ(renderer_->PictureTextureCount(), held);
  // Each radius differs from the last, so each frame needs a new picture. Without release the
  // count would climb by one a step and break the limit at the second.
  for (float r : {0.35f, 0.4f, 0.45f, 0.5f}) {
    material_->SetFloat(Material::kRadiusProperty, r);
    Draw();
    EXPECT_LE(renderer_->PictureTextureCount(), held + 1) << "the last step's, until the next frame";
  }
  // The radius is unchanged, so this frame makes nothing and only lets go of the picture from
  // 0.45.
  Draw();
  EXPECT_EQ(renderer_->PictureTextureCount(), held) << "each step's picture replaces the last";
  // The point 0.45 up is cut only at the final radius of 0.5, so the picture kept is the newest
  // one.
  EXPECT_TRUE(Near(AtUv(0, 0.45f), kBlack));
}

TEST_F(SpriteMaterial, SceneDataSharesTheMaterialFileWithTheCodeThatSetsIt) {
  TempDir dir;
  std::ofstream(dir.path / "iris.json") << R"({ "shader": "Hole", "floats": { "_Radius": 0 } })";
  // Has to come before the build, because "iris.json" is looked up under this root.
  Assets::SetRoot(dir.path);
  auto t = SceneData::ParseTemplate("inline.json", R"({ "objects": [ { "name": "Iris", "components": [
      { "type": "SpriteRenderer", "material": "iris.json" } ] } ] })");
  SceneData::Build(*t, scene_.Root());
  auto* iris = scene_.Find("/Iris")->GetComponent<SpriteRenderer>();
  ASSERT_TRUE(iris->GetMaterial());
  EXPECT_EQ(iris->GetMaterial()->Shader(), MaterialShader::Hole);
  // Both sprites sit at the origin, and the red one could cover the green.
  sprite_->Owner()->SetActive(false);
  // The scene data names only a material, so without this there would be nothing to draw.
  iris->SetSprite(Square(kGreen));
  Draw();
  EXPECT_TRUE(Near(AtUv(0.01f, 0.01f), kGreen));
  // Loading the path again gives the object the component already holds, not a second copy. That
  // is how code can animate a material it knows only by its file.
  Assets::Load<Material>("iris.json")->SetFloat(Material::kRadiusProperty, 0.3f);
  Draw();
  EXPECT_TRUE(Near(AtUv(0.01f, 0.01f), kBlack));
  // This point is 0.57 from the middle, well outside the radius of 0.3.
  EXPECT_TRUE(Near(AtUv(0.4f, 0.4f), kGreen));
}

}  // namespace
}  // namespace engine
