// Particle systems under a canvas: drawn by the canvas in its units and hierarchy order, never by
// the cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_mask.h"

namespace engine {
namespace {

// A sixteenth is exact in binary, so adding up steps brings no rounding error. Eight frames make
// half a second, the lifetime Burst gives its particles.
constexpr float kStep = 1.0f / 16;
constexpr Color kBackground{0.1f, 0.1f, 0.1f, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

::testing::AssertionResult Near(Rgba8 got, Color want, int tolerance = 4) {
  // Turns the wanted 0..1 channel into 0..255 before comparing, so the tolerance counts steps of
  // an 8-bit channel. Alpha is not compared.
  auto close = [&](uint8_t v, float w) { return std::abs(v - static_cast<int>(std::lround(w * 255))) <= tolerance; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b) << ")";
}

// A 200 x 100 screen where canvas units, pixels and world units coincide while the canvas scale is
// 1. Tests set up a system, run frames, call Draw and then read pixels.
class UiParticles : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    // Canvases are drawn only while the UI system is attached to the renderer; one test detaches
    // it to see what the camera draws alone.
    ui_.Attach(*renderer_);
    // One world unit per screen pixel, so a camera drawing canvas particles would put them
    // exactly where the canvas does.
    SceneObject* cam = scene_.CreateObject("Camera");
    cam->SetLocalPosition({100, 50, -10});
    camera_ = cam->AddComponent<Camera>();
    // The size is half the view's height, so the camera at (100, 50) sees x 0..200 and y 0..100.
    camera_->SetOrthographicSize(50);
    camera_->SetBackgroundColor(kBackground);
    canvas_ = scene_.CreateObject("Canvas")->AddComponent<Canvas>();
    engine_.Frame();  // the first frame has no time to simulate
  }

  // An object placed by its centre in canvas units from the canvas's lower-left corner.
  SceneObject* Place(const std::string& name, Vec2 at, Vec2 size, SceneObject* parent = nullptr) {
    SceneObject* o = scene_.CreateObject(name, parent ? parent : canvas_->Owner());
    // Both anchors sit at the parent's lower-left corner and the pivot in the middle, so the
    // position is the centre's distance from that corner.
    o->AddComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0.5f, 0.5f}, at, size);
    return o;
  }
  UiImage* Box(const std::string& name, Vec2 at, Vec2 size, Color color, SceneObject* parent = nullptr) {
    auto* image = Place(name, at, size, parent)->AddComponent<UiImage>();
    image->SetColor(color);
    return image;
  }
  // A still system that bursts opaque red squares of `size` canvas units once played.
  ParticleSystem* Burst(const std::string& name, Vec2 at, float size, SceneObject* parent = nullptr) {
    auto* ps = Place(name, at, {size, size}, parent)->AddComponent<ParticleSystem>();
    // Stopped before it is set up, so nothing appears in frames run before a test calls Play.
    ps->Stop(true);
    ps->SetLooping(false);
    ps->SetDuration(1);
    ps->SetStartLifetime(0.5f);
    // With no speed and a point as shape, the particles stay stacked at the centre and look like
    // one square.
    ps->SetStartSpeed(0);
    ps->SetStartSize(size);
    ps->SetStartColor(kRed);
    ps->SetEmission({.enabled = true, .rateOverTime = 0, .bursts = {{.time = 0, .count = 3}}});
    ps->SetShape({.type = ParticleShapeType::Point});
    // The shape fills the sprite to its edges, so a particle's drawn size can be measured in
    // pixels.
    ps->SetSprite(Sprite::FromShapes(8, 8, {Shape{.rect = {0, 0, 8, 8}}}));
    ps->SetSortingOrder(100);  // a world renderer's sorting means nothing in a canvas
    return ps;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine_.Frame();
  }
  // Renders without advancing time. At and Lit read the picture stored here, so call it again
  // after each change; the returned reference shows the newest picture, not the one from the time
  // of the call.
  const Image& Draw() {
    renderer_->DrawFrame(scene_);
    pixels_ = renderer_->ReadPixels();
    return pixels_;
  }
  // Image rows count from the top while the tests count y upwards, so y 0 reads row 99.
  Rgba8 At(int x, int yUp) const { return pixels_.At(x, pixels_.height - 1 - yUp); }
  // Counts the pixels that stand out from the background. Right and top bounds are excluded, so a
  // 60 x 60 rectangle looks at exactly 3600 pixels.
  int Lit(Rect screen) const {
    int lit = 0;
    for (int y = static_cast<int>(screen.y); y < static_cast<int>(screen.y + screen.height); ++y) {
      for (int x = static_cast<int>(screen.x); x < static_cast<int>(screen.x + screen.width); ++x) {
        // The wider tolerance leaves out faint pixels, so the count measures what is clearly
        // drawn.
        if (!Near(At(x, y), kBackground, 20)) ++lit;
      }
    }
    return lit;
  }

  // The seed is fixed so that particle results do not vary between runs.
  Engine engine_{EngineOptions{.headless = true,
                               .fixedDeltaTime = kStep,
                               .seed = 11,
                               .seedGiven = true,
                               .screenWidth = 200,
                               .screenHeight = 100}};
  UiSystem ui_{engine_};
  std::unique_ptr<Renderer> renderer_ = Renderer::CreateHeadless(200, 100);
  Scene& scene_ = engine_.GetScene();
  Camera* camera_ = nullptr;
  Canvas* canvas_ = nullptr;
  Image pixels_;
};

TEST_F(UiParticles, ABurstShowsOnTheCanvasUntilItsParticlesDie) {
  ParticleSystem* ps = Burst("Fx", {60, 50}, 30);
  Run(2);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kBackground)) << "nothing before it plays";
  ps->Play();
  Run(3);
  // Three frames are at most 3 / 16 of a second, well within the lifetime.
  ASSERT_GT(ps->ParticleCount(), 0);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kRed));
  // 12 pixels off the centre both ways is inside the half size of 15, so this shows a square and
  // not a disc; the next point, 20 away, is outside.
  EXPECT_TRUE(Near(At(72, 38), kRed));
  EXPECT_TRUE(Near(At(80, 50), kBackground)) << "30 canvas units across, no more";
  Run(10);  // past the half-second lifetime
  EXPECT_EQ(ps->ParticleCount(), 0);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kBackground));
}

TEST_F(UiParticles, SizesSpeedsAndGravityAreInCanvasUnits) {
  struct Case {
    float scale;  // screen pixels per canvas unit
    float turn;   // the system's own turn, degrees
    Vec2 down;    // gravity's direction in the system's local space
  };
  // In the last case the object is turned 90 degrees, so its local x axis points up the screen and
  // a downward pull becomes local (-1, 0).
  for (const Case& c : {Case{1, 0, {0, -1}}, Case{2, 0, {0, -1}}, Case{2, 90, {-1, 0}}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", turn " << c.turn);
    canvas_->SetScaleFactor(c.scale);
    ParticleSystem* ps = Burst("Fx", {30, 25}, 10);  // screen (30, 25) times the scale
    ps->Owner()->SetLocalEulerAngles({0, 0, c.turn});
    ps->SetStartSpeed(40);
    ps->SetShape({.type = ParticleShapeType::Arc, .radius = 5, .arc = 0});  // straight up the object
    ps->SetGravity(24);
    ps->Play();
    Run(5);
    // Room for one particle limits the copy to one, although the burst has three. With an arc of 0
    // they all fly the same path.
    std::vector<Particle> out(1);
    ASSERT_EQ(ps->GetParticles(out), 1);
    const Particle& p = out[0];
    // The age comes from the particle itself, so the checks below do not depend on which frame
    // emitted it.
    float age = p.startLifetime - p.remainingLifetime;
    ASSERT_GT(age, 0.1f);
    Vec2 v = p.velocity.xy();
    // At an age of 0.25 gravity has added 6 units per second. Upright that leaves 34 of the 40
    // upward; turned, the 40 stay and -6 appears on x. The canvas scale must not enter into
    // either.
    EXPECT_NEAR(v.x, 24 * age * c.down.x, 1e-3f);
    EXPECT_NEAR(v.y, 40 + 24 * age * c.down.y, 1e-3f);
    // Half of the unslowed path is a loose lower bound, because gravity shortens the upright
    // flight.
    EXPECT_GT(p.position.xy().Length(), 5 + 40 * age * 0.5f) << "it moved out from the rim";

    Draw();
    // The particle's position is local to the system, so the object's transform brings in both the
    // turn and the canvas scale.
    Vec2 centre = ps->Owner()->TransformPoint(p.position.xy());
    EXPECT_TRUE(Near(At(std::lround(centre.x), std::lround(centre.y)), kRed));
    float half = 5 * c.scale;
    // The square's sides are 2 * half, so at scale 2 it covers 20 x 20 = 400 pixels. The counting
    // window is twice as wide, which would reveal a square drawn too large, and the tolerance
    // allows about half a pixel along the outline.
    EXPECT_NEAR(Lit({centre.x - 2 * half, centre.y - 2 * half, 4 * half, 4 * half}), 4 * half * half, 4 * half + 4)
        << "a square of 10 canvas units";
    EXPECT_TRUE(Near(At(std::lround(30 * c.scale), std::lround(25 * c.scale)), kBackground))
        << "not left at the emitter";
    scene_.Destroy(ps->Owner());
    // Lets the destroy take effect, so the next case does not see this system's particles.
    Run(1);
  }
}

TEST_F(UiParticles, CanvasGroupsFadeThem) {
  ParticleSystem* ps = Burst("Fx", {60, 50}, 30);
  // Three stacked particles at half alpha would cover 0.875 of the background instead of 0.5.
  ps->SetEmission({.enabled = true, .rateOverTime = 0, .bursts = {{.time = 0, .count = 1}}});  // no overlaps
  auto* group = canvas_->Owner()->AddComponent<CanvasGroup>();
  ps->Play();
  Run(2);
  struct Case {
    float alpha;
    Color seen;
  };
  // At 0.5 the red channel is 0.5 * 1 + 0.5 * 0.1 = 0.55 and the others are 0.5 * 0.1 = 0.05.
  for (const Case& c : {Case{1, kRed}, Case{0.5f, {0.55f, 0.05f, 0.05f, 1}}, Case{0, kBackground}}) {
    SCOPED_TRACE(c.alpha);
    group->SetAlpha(c.alpha);
    // No frame runs between changing the alpha and drawing, so the drawing has to use the current
    // value.
    Draw();
    EXPECT_TRUE(Near(At(60, 50), c.seen, 5));
  }
}

TEST_F(UiParticles, TheyDrawInHierarchyOrderWithTheGraphics) {
  Box("Icon", {60, 50}, {60, 60}, kGreen);
  ParticleSystem* ps = Burst("Sparkle", {60, 50}, 30);
  ps->Play();
  Run(2);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kRed)) << "over the icon before it";
  // The icon covers x 30..90 and the particles 45..75, so 85 shows the icon alone.
  EXPECT_TRUE(Near(At(85, 50), kGreen));
  // An image on the system's own object draws under its particles.
  ps->Owner()->AddComponent<UiImage>()->SetColor(kBlue);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kRed));
  Box("Cover", {60, 50}, {20, 20}, kBlue);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kBlue)) << "under the later sibling";
  // The cover ends at x 70, so 72 still shows a particle beside it.
  EXPECT_TRUE(Near(At(72, 50), kRed));
}

TEST_F(UiParticles, CamerasNeverDrawThemButStillDrawWorldSystems) {
  ParticleSystem* ui = Burst("UiFx", {60, 50}, 30);
  // The same kind of system in the world, one world unit per pixel.
  ParticleSystem* world = scene_.CreateObject("WorldFx")->AddComponent<ParticleSystem>();
  world->Stop(true);
  // It emits nothing of its own; the single particle is handed over below, which makes its place
  // and colour exact.
  world->SetEmission({.enabled = true, .rateOverTime = 0});
  world->SetSprite(ui->GetSprite());
  world->Owner()->SetPosition({150, 50, 0});
  ui->Play();
  Run(2);
  world->SetParticles(std::vector<Particle>{
      {.position = {0, 0}, .remainingLifetime = 5, .startLifetime = 5, .size = 30, .color = kGreen}});
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kRed));
  EXPECT_TRUE(Near(At(150, 50), kGreen));

  // From here the canvas is no longer drawn, so anything left in its area would have to come from
  // the camera.
  ui_.Detach(*renderer_);
  Draw();
  // The particles are still alive, so the empty area means they were skipped and not that they had
  // died.
  EXPECT_GT(ui->ParticleCount(), 0);
  EXPECT_EQ(Lit({30, 20, 60, 60}), 0) << "the camera sees every layer but leaves the canvas's system";
  EXPECT_TRUE(Near(At(150, 50), kGreen));
  canvas_->SetEnabled(false);
  Draw();
  EXPECT_EQ(Lit({30, 20, 60, 60}), 0) << "nor when its canvas is off";
  // Being in a canvas depends on the place in the hierarchy, not on whether the canvas is enabled.
  EXPECT_TRUE(ui->InCanvas());
  EXPECT_FALSE(world->InCanvas());
}

TEST_F(UiParticles, WorldParticlesStayInTheCanvasWhenTheEmitterMoves) {
  canvas_->SetScaleFactor(2);
  ParticleSystem* ps = Burst("Fx", {30, 25}, 10);  // screen (60, 50)
  // Particles in world space stay where they were emitted; the other tests use systems whose
  // particles follow the object.
  ps->SetSimulationSpace(ParticleSpace::World);
  ps->Play();
  Run(2);
  // The emitter goes to (140, 50) on screen, the middle of the area that must stay empty below.
  ps->Owner()->GetComponent<RectTransform>()->SetAnchoredPosition({70, 25});
  Run(1);
  Draw();
  EXPECT_TRUE(Near(At(60, 50), kRed));
  // Half of 10 units is 10 pixels at scale 2, so the square spans x 50..70 and 69 lies just
  // inside.
  EXPECT_TRUE(Near(At(69, 50), kRed)) << "10 canvas units are 20 pixels";
  EXPECT_EQ(Lit({120, 30, 40, 40}), 0) << "not moved with the emitter";
  // In canvas units from the root canvas's centre, (100, 50) on screen.
  std::vector<Particle> out(1);
  ps->GetParticles(out);
  // (60 - 100) / 2 = -20: pixels from the centre, divided by the scale.
  EXPECT_NEAR(out[0].position.x, -20, 1e-3f);
  EXPECT_NEAR(out[0].position.y, 0, 1e-3f);
}

TEST_F(UiParticles, MasksClipThemLikeGraphics) {
  enum class Kind { RectMask, StencilMask };
  for (Kind kind : {Kind::RectMask, Kind::StencilMask}) {
    SCOPED_TRACE(kind == Kind::RectMask ? "RectMask" : "Mask");
    SceneObject* window = Place("Window", {50, 50}, {20, 100});  // x 40..60
    if (kind == Kind::RectMask) {
      window->AddComponent<RectMask>();
    } else {
      // The mask takes its shape from a graphic on the same object, so the image is needed even
      // though it is not shown.
      window->AddComponent<UiImage>();
      window->AddComponent<Mask>()->SetShowMaskGraphic(false);
    }
    ParticleSystem* ps = Burst("Fx", {60, 50}, 30, window);
    // Placed again from the window's centre, so the particles span x 45..75 and the window's right
    // edge at 60 cuts through them.
    ps->Owner()->GetComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 0}, {30, 30});
    ps->Play();
    Run(2);
    Draw();
    EXPECT_TRUE(Near(At(55, 50), kRed));
    EXPECT_TRUE(Near(At(65, 50), kBackground)) << "cut at the mask's edge";
    // The particles follow the object to x 75..105, entirely right of the window.
    ps->Owner()->GetComponent<RectTransform>()->SetAnchoredPosition({40, 0});
    Run(1);
    Draw();
    EXPECT_EQ(Lit({0, 0, 200, 100}), 0) << "wholly outside the mask";
    ps->Owner()->GetComponent<RectTransform>()->SetAnchoredPosition({0, 0});
    // The system is back in the middle, so only the window's missing width can hide it. Four
    // frames have passed by the last draw, so the particles are still alive.
    window->GetComponent<RectTransform>()->SetSizeDelta({0, 100});
    Run(1);
    Draw();
    EXPECT_EQ(Lit({0, 0, 200, 100}), 0) << "an empty mask shows nothing";
    scene_.Destroy(window);
    // The window has to be gone before the next kind builds its own, or both would be drawn.
    Run(1);
  }
}

// Stands in for the game's highlight component (level_framework), which this suite cannot link:
// it binds the same field and spins the highlight the same way while it plays.
class HighlightStandIn : public Component {
 public:
  // 720 degrees per second are 45 degrees in each frame of this suite.
  void Update() override { Owner()->RotateZ(720 * Time::DeltaTime()); }
  Handle<ParticleSystem> particleSystem;
};

TEST_F(UiParticles, TheInventoryHintHighlightSparklesOverACell) {
  // The types have to be registered before the template is loaded, because its components are
  // created by their registered names.
  RegisterUiTypes();
  RegisterParticleTypes();
  TypeRegistry::Component<HighlightStandIn>("ParticlesHighlight")
      .Field("_particleSystem", &HighlightStandIn::particleSystem);
  Assets::SetRoot(NOLVEX_ASSET_DIR);
  // A template cached earlier could have been read with other types registered, so loading starts
  // afresh.
  SceneData::ClearCache();
  Box("Cell", {60, 50}, {80, 80}, {0.3f, 0.3f, 0.3f, 1});
  SceneObject* hints = Place("Hints", {100, 50}, {200, 100});
  SceneObject* highlight = SceneData::Instantiate(*SceneData::LoadTemplate("ui/hints/ui_highlight.json"), hints);
  auto* ps = highlight->GetComponent<ParticleSystem>();
  // The checks below use this pointer, so a template without the component ends the test here.
  ASSERT_NE(ps, nullptr);
  // As the hint service shows it: over the cell, then playing.
  highlight->GetComponent<RectTransform>()->SetAnchoredPosition({-40, 0});
  Run(1);
  // Copied on purpose: a reference would follow the next Draw and be compared with itself.
  const Image before = Draw();
  // Pixels of the cell's square that are no longer as they were without the highlight.
  auto changed = [&] {
    int n = 0;
    // These bounds are the cell's 80 x 80 square around (60, 50).
    for (int y = 10; y < 90; ++y) {
      for (int x = 20; x < 100; ++x) {
        Rgba8 a = At(x, y), b = before.At(x, before.height - 1 - y);
        // The three channel differences are added up, and small ones are ignored.
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40) ++n;
      }
    }
    return n;
  };
  ps->Play();
  Run(6);
  ASSERT_GT(ps->ParticleCount(), 0);
  Draw();
  EXPECT_GT(changed(), 300) << "sparks over the cell";
  ps->Stop();
  // Without an argument Stop only ends the emission, and a full second lets the living particles
  // run out.
  Run(16);
  EXPECT_EQ(ps->ParticleCount(), 0);
  Draw();
  EXPECT_EQ(changed(), 0) << "only the cell once they are gone";
  // The caches and the asset root are shared by the whole process, so they are reset for the tests
  // that follow.
  SceneData::ClearCache();
  Assets::ClearCache();
  Assets::SetRoot({});
}

}  // namespace
}  // namespace engine
