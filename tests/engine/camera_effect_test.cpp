// Camera image effects: material files, scene data, and what a headless frame draws.
#include "engine/camera_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "temp_dir.h"

namespace engine {
namespace {

using BriskoGames::NolvexProject::Testing::TempDir;

constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGrey{0.6f, 0.6f, 0.6f, 1};

// The expected colour after dimming: the channels shrink and alpha stays 1. Grey at 0.2 becomes
// 0.12 per channel, or 31 out of 255.
Color Scaled(Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, 1};
}

::testing::AssertionResult Near(Rgba8 got, Color want, int tolerance = 3) {
  // Compares on the 0 to 255 scale after rounding, so 0.6 is expected as 153 and, at the default
  // tolerance, 150 to 156 pass. Alpha isn't compared.
  auto close = [&](uint8_t v, float w) { return std::abs(v - static_cast<int>(std::lround(w * 255))) <= tolerance; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                       << "), want (" << want.r * 255 << ", " << want.g * 255 << ", " << want.b * 255
                                       << ")";
}

// Writes small material files into a temporary directory and loads them through Assets, as a game
// would.
class MaterialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    // Several tests write a "dim.json" with different content; a cached material from another test
    // would hide the new file.
    Assets::ClearCache();
  }
  void TearDown() override {
    // TearDown runs before dir_ is destroyed, so the asset root has stopped pointing there by
    // then.
    Assets::SetRoot({});
    Assets::ClearCache();
    SceneData::ClearCache();
  }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before anything loads it.
    std::ofstream(dir_.path / name) << text;
    Assets::SetRoot(dir_.path);
  }

  TempDir dir_;
};

TEST_F(MaterialFiles, ReadsNameShaderAndFloats) {
  Write("dim.json", R"(// a comment
    { "name": "RoomDim", "shader": "Dim", "floats": { "_EffectAmount": 0.25, "_Other": -2 } })");
  auto m = Assets::Load<Material>("dim.json");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Name(), "RoomDim");
  EXPECT_EQ(m->Shader(), MaterialShader::Dim);
  EXPECT_FLOAT_EQ(m->GetFloat("_EffectAmount"), 0.25f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Other"), -2);
  // A missing property isn't an error: HasFloat tells it apart from one that's set, and GetFloat
  // returns the fallback given.
  EXPECT_FALSE(m->HasFloat("_Missing"));
  EXPECT_FLOAT_EQ(m->GetFloat("_Missing", 7), 7);
  m->SetFloat("_EffectAmount", 0.8f);
  // Loading the same path again gives the same object, so a value set at run time is seen by
  // everyone who uses the material.
  EXPECT_FLOAT_EQ(Assets::Load<Material>("dim.json")->GetFloat("_EffectAmount"), 0.8f) << "one shared instance";

  // Without a "name" the material takes its file name, and without "floats" it has no properties
  // at all.
  Write("bare.json", R"({ "shader": "Dim" })");
  auto bare = Assets::Load<Material>("bare.json");
  EXPECT_EQ(bare->Name(), "bare.json");
  EXPECT_FALSE(bare->HasFloat(CameraEffect::kAmountProperty));
}

TEST_F(MaterialFiles, BadFilesNameTheFileAndTheFault) {
  struct Case {
    const char* text;  // null: no file
    const char* fault;
  };
  // Each message must contain both the file name and the fault text, so that a broken material can
  // be found from the error alone.
  const Case cases[] = {
      {nullptr, "cannot read"},
      {"{ \"shader\": ", "parse"},
      {"[1, 2]", "is an object"},
      {"{ \"name\": \"X\" }", "no \"shader\""},
      {"{ \"shader\": 3 }", "no \"shader\""},
      {"{ \"shader\": \"Blur\" }", "unknown shader \"Blur\""},
      {"{ \"shader\": \"Dim\", \"name\": 1 }", "\"name\" is not a string"},
      {"{ \"shader\": \"Dim\", \"floats\": [0.5] }", "\"floats\" is not an object"},
      {"{ \"shader\": \"Dim\", \"floats\": { \"_EffectAmount\": \"high\" } }", "\"_EffectAmount\" is not a number"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A new name per case, so that each load reads its own file and not a cached result.
    const std::string name = "bad" + std::to_string(index++) + ".json";
    if (c.text) {
      Write(name, c.text);
    } else {
      // Write normally sets the root. The case without a file has to do it here, so that the
      // lookup goes to the temporary directory and finds nothing there.
      Assets::SetRoot(dir_.path);
    }
    try {
      Assets::Load<Material>(name);
      ADD_FAILURE() << name << " loaded";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(name), std::string::npos) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

// Checks the material file the game uses: its amount must be present and 0, which leaves the
// picture unchanged until something raises it.
TEST_F(MaterialFiles, TheGamesDimMaterialStartsUndimmed) {
  Assets::SetRoot(NOLVEX_ASSET_DIR);
  auto m = Assets::Load<Material>("materials/scene_dim.json");
  EXPECT_EQ(m->Shader(), MaterialShader::Dim);
  ASSERT_TRUE(m->HasFloat(CameraEffect::kAmountProperty));
  EXPECT_FLOAT_EQ(m->GetFloat(CameraEffect::kAmountProperty), 0);
}

TEST_F(MaterialFiles, SceneDataPutsAnEffectWithItsMaterialOnACamera) {
  Write("dim.json", R"({ "shader": "Dim", "floats": { "_EffectAmount": 0.5 } })");
  Engine e(EngineOptions{.headless = true});
  auto t = SceneData::ParseTemplate("inline.json", R"({ "objects": [ { "name": "Camera",
      "components": [ { "type": "Camera" }, { "type": "CameraEffect", "material": "dim.json" } ] } ] })");
  SceneData::Build(*t, e.GetScene().Root());
  auto* effect = e.GetScene().Find("/Camera")->GetComponent<CameraEffect>();
  ASSERT_TRUE(effect);
  // Compares pointers: the effect must hold the shared instance, so that changing the loaded
  // material changes this camera too.
  EXPECT_EQ(effect->GetMaterial(), Assets::Load<Material>("dim.json"));

  auto missing = R"({ "objects": [ { "name": "Other",
      "components": [ { "type": "CameraEffect", "material": "none.json" } ] } ] })";
  EXPECT_THROW(SceneData::Build(*SceneData::ParseTemplate("missing.json", missing), e.GetScene().Root()),
               SceneDataError);
}

// Camera "Room" (depth 0, everything but layer 1) sees a grey background and a blue square on the
// left; camera "Overlay" (depth 1, layer 1 only, no clear) a green square over the right half;
// an overlay pass paints a red corner. 10 pixels per unit on 200 x 100.
class EffectDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mask clears bit 1, so this camera skips the green square on layer 1 that the overlay
    // camera draws.
    Camera* room = AddCamera("Room", 0, ~(1u << 1));
    room->SetBackgroundColor(kGrey);
    effect_ = room->Owner()->AddComponent<CameraEffect>();
    material_ = std::make_shared<Material>("Dim", MaterialShader::Dim);
    effect_->SetMaterial(material_);
    Camera* overlay = AddCamera("Overlay", 1, 1u << 1);
    // Without this the second camera would clear away the room's picture before drawing its
    // square.
    overlay->SetClearMode(CameraClear::Nothing);
    // 40 pixels are 4 units, so the square spans x from -7 to -3. The view starts at x = -10,
    // which gives pixels 30 to 70.
    AddSquare(kBlue, 40, {-5, 0, 0}, 0);   // pixels 30..70 both ways
    AddSquare(kGreen, 100, {5, 0, 0}, 1);  // the right half
    renderer_->AddOverlay([](Renderer& r) {
      // A 20 by 20 pixel quad in the top left corner, in pixel coordinates with y pointing up.
      const Vertex quad[4] = {{{0, 80}, kRed, {}}, {{20, 80}, kRed, {}}, {{20, 100}, kRed, {}}, {{0, 100}, kRed, {}}};
      const int indices[6] = {0, 1, 2, 0, 2, 3};
      r.DrawMesh(nullptr, quad, indices);
    });
  }

  Camera* AddCamera(const std::string& name, float depth, uint32_t mask) {
    SceneObject* o = scene_.CreateObject(name);
    o->SetLocalPosition({0, 0, -10});
    auto* cam = o->AddComponent<Camera>();
    // Half the view's height in units: 10 units over 100 pixels gives the 10 pixels per unit that
    // the squares and the sampled points rely on.
    cam->SetOrthographicSize(5);
    cam->SetDepth(depth);
    cam->SetCullingMask(mask);
    return cam;
  }
  void AddSquare(Color c, int pixels, Vec3 at, int layer) {
    Shape s;
    s.rect = {0, 0, static_cast<float>(pixels), static_cast<float>(pixels)};
    s.fill = c;
    SceneObject* o = scene_.CreateObject("Square");
    o->SetLocalPosition(at);
    o->SetLayer(layer);
    o->AddComponent<SpriteRenderer>()->SetSprite(
        Sprite::FromShapes(pixels, pixels, {s}, SpriteSettings{.pixelsPerUnit = 10}));
  }
  // Reads the pixels back straight away, so At() sees the frame just drawn until the next Draw()
  // replaces it.
  void Draw() {
    renderer_->DrawFrame(scene_);
    pixels_ = renderer_->ReadPixels();
  }
  // Callers count y from the bottom, while image rows run from the top: yUp 90 in a picture 100
  // high is row 9.
  Rgba8 At(int x, int yUp) const { return pixels_.At(x, pixels_.height - 1 - yUp); }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 200, .screenHeight = 100}};
  std::unique_ptr<Renderer> renderer_ = Renderer::CreateHeadless(200, 100);
  Scene& scene_ = engine_.GetScene();
  // Owned by the camera's object; the fixture keeps the pointer to switch the effect off or swap
  // its material.
  CameraEffect* effect_ = nullptr;
  std::shared_ptr<Material> material_;
  Image pixels_;
};

TEST_F(EffectDrawing, DimsOnlyThePictureOfItsOwnCamera) {
  struct Case {
    float amount;
    float kept;  // the share of the room's colour left
  };
  // The share kept is 1 minus the amount, with the amount held between 0 and 1: 1.5 gives black
  // like 1, and -1 changes nothing.
  const Case cases[] = {{0, 1}, {0.5f, 0.5f}, {0.8f, 0.2f}, {1, 0}, {1.5f, 0}, {-1, 1}};
  for (const Case& c : cases) {
    // The effect already holds this material, so a new amount takes effect in the next frame
    // without being attached again.
    material_->SetFloat(CameraEffect::kAmountProperty, c.amount);
    Draw();
    SCOPED_TRACE("amount " + std::to_string(c.amount));
    EXPECT_TRUE(Near(At(5, 40), Scaled(kGrey, c.kept)));   // the room's background
    EXPECT_TRUE(Near(At(50, 50), Scaled(kBlue, c.kept)));  // the room's sprite
    // Zero tolerance: the effect must be finished before the later camera and the overlay draw, so
    // these colours stay exact.
    EXPECT_TRUE(Near(At(150, 50), kGreen, 0));             // drawn by the later camera
    EXPECT_TRUE(Near(At(10, 90), kRed, 0));                // the overlay pass
  }
}

TEST_F(EffectDrawing, AStronglyDimmedRoomIsVisiblyDarker) {
  material_->SetFloat(CameraEffect::kAmountProperty, 0);
  Draw();
  // Copied out because the second Draw() overwrites pixels_.
  const Rgba8 clear = At(50, 50), background = At(5, 40), later = At(150, 50);
  material_->SetFloat(CameraEffect::kAmountProperty, 0.8f);
  Draw();
  // Blue falls from 255 to about 51, and 51 + 150 = 201 is still below 255. The sum is done in
  // int, so it can't wrap at 255.
  EXPECT_LT(At(50, 50).b + 150, clear.b);
  EXPECT_LT(At(5, 40).g + 100, background.g);
  EXPECT_EQ(At(150, 50), later);
}

TEST_F(EffectDrawing, NothingChangesWithoutAMaterialOrWhileDisabled) {
  material_->SetFloat(CameraEffect::kAmountProperty, 0.8f);
  effect_->SetEnabled(false);
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kBlue));
  effect_->SetEnabled(true);
  // The effect is enabled again first, so this frame tests the missing material alone.
  effect_->SetMaterial(nullptr);
  Draw();
  EXPECT_TRUE(Near(At(50, 50), kBlue));
  effect_->SetMaterial(std::make_shared<Material>("NoAmount"));  // no "_EffectAmount": reads as 0
  Draw();
  EXPECT_TRUE(Near(At(5, 40), kGrey));
}

}  // namespace
}  // namespace engine
