// The scene camera: fitting, panning with inertia, input lock, dimming and its slides, in a small
// scene driven by real frames, with pointer events through the engine's event system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/type_names.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/camera_effect.h"
#include "engine/ease.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/scene_data.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/scene_camera_controller.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;
using engine::Vec3;

// Tests drive the real scene camera controller inside a headless-style loop where time moves only
// when a frame is run, so positions can be predicted frame by frame. Each test builds one or more
// CameraScene objects, which set the screen, register the interface service, build a JSON rig and
// run one start frame. Input then arrives through the pointer driver and event system, or as a
// direct OnDrag call. Results are read back from the scene object, the shared dim material, the
// raycaster and the triggers recorded by the fake layer stack.
constexpr float kStep = 1.0f / 32;  // exact in binary: a fade is 16 frames
constexpr float kEps = 1e-4f;

using Testing::FakeLayer;
using Testing::LayerStack;
using Testing::Replace;

// A speech bubble closes on Tap; a dialog only on the back key.
const std::vector<InterfaceTriggerType> kBubbleTriggers = {InterfaceTriggerType::Escape, InterfaceTriggerType::Tap};
const std::vector<InterfaceTriggerType> kDialogTriggers = {InterfaceTriggerType::Escape};

// Registered under its own name in SetUpTestSuite so that the rig's JSON can create it. The count
// tells whether a tap reached the room or fell through to the camera.
class ClickProbe final : public engine::Component, public engine::IPointerClickHandler {
 public:
  void OnPointerClick(const engine::PointerEventData&) override { ++clicks; }
  int clicks = 0;
};

struct Screen {
  int width = 480;  // aspect 0.5 unless told
  int height = 960;
  float size = 6.4f;  // the scene camera's orthographic size in the scene
};

// The game's camera rig: the scene camera with its raycaster and effect, the hints and popup
// cameras (size 5 in the scene), and a prop that takes clicks below the centre.
std::string Rig(float size) {
  // The JSON is cut in two so the orthographic size can be spliced in as a number. The controller
  // finds the other two cameras by the scene paths given here, so renaming an object means
  // changing those paths and the lookups in CameraScene too.
  return R"({ "objects": [
    { "name": "Cameras", "children": [
      { "name": "SceneCamera", "position": [0, 0, -50], "components": [
        { "type": "Camera", "orthographicSize": )" +
         std::to_string(size) + R"( },
        { "type": "PhysicsRaycaster2D" }, { "type": "CameraEffect" },
        { "type": "SceneCameraController", "_effectMaterial": "materials/scene_dim.json",
          "_hintsCameraTransform": "/Cameras/HintsCamera", "_hintsCamera": "/Cameras/HintsCamera",
          "_popupCamera": "/Cameras/PopupCamera" } ] },
      { "name": "HintsCamera", "position": [0, 0, -40], "components": [
        { "type": "Camera", "orthographicSize": 5, "depth": 1, "clearMode": "Nothing" } ] },
      { "name": "PopupCamera", "position": [0, 0, -30], "components": [
        { "type": "Camera", "orthographicSize": 5, "depth": 2, "clearMode": "Nothing" } ] } ] },
    { "name": "Prop", "position": [0, -3], "components": [ { "type": "BoxCollider2D" }, { "type": "ClickProbe" } ] }
  ] })";
}

// One complete game scene per instance. The order in the constructor matters: screen size and
// interface service are in place before Build creates the controller, and the object pointers are
// looked up only after it.
struct CameraScene {
  // Without the interface service the registry holds an empty entry for it.
  explicit CameraScene(Screen screen = {}, bool interfaceService = true) : core(kStep) {
    core.engine.SetScreenSize(screen.width, screen.height);
    Replace<IInterfaceController>(interfaceService ? &ui : nullptr);
    auto rig = engine::SceneData::ParseTemplate("scenes/camera_rig.json", Rig(screen.size));
    engine::SceneData::Build(*rig, core.engine.GetScene().Root());
    object = Testing::FindOrThrow(core.engine.GetScene(), "/Cameras/SceneCamera");
    camera = object->GetComponent<SceneCameraController>();
    raycaster = object->GetComponent<engine::PhysicsRaycaster2D>();
    hints = Testing::FindOrThrow(core.engine.GetScene(), "/Cameras/HintsCamera");
    prop = Testing::GetOrThrow<ClickProbe>(core.engine.GetScene(), "/Prop");
    // Loading by the same path the rig gives the controller yields the same material object, as
    // the wake-up test checks, so Dim() reads what the controller writes.
    material = engine::Assets::Load<engine::Material>("materials/scene_dim.json");
    // Clicks that nothing in the room takes go to the scene camera's object. This is how a tap on
    // empty space, or on the prop while the raycaster is off, reaches the controller.
    events.SetFallbackObject(object);
    core.engine.Frame();  // the first frame has no time: start steps only
  }

  float X() const { return object->Position().x; }
  // Sets the whole position, so y returns to 0 and z to the rig's -50. The hints camera is not
  // moved along.
  void SetX(float x) { object->SetPosition({x, 0, -50}); }
  // The fallback of -1 lies outside the dim range, so a missing property can't pass for an
  // undimmed 0.
  float Dim() const { return material->GetFloat(engine::CameraEffect::kAmountProperty, -1); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  engine::Camera* CameraAt(const std::string& path) {
    return Testing::GetOrThrow<engine::Camera>(core.engine.GetScene(), path);
  }
  Vec2 ScreenOf(float x, float y) const {
    return object->GetComponent<engine::Camera>()->WorldToScreenPoint({x, y, 0});
  }
  // Open room space, above the prop.
  Vec2 Empty() const { return ScreenOf(X(), 4); }
  void Tap(Vec2 at) { pointer.Tap(at); }
  // Calls the controller directly with only the pixel delta filled in, and runs no frame. The
  // movement shows in the frames the test runs afterwards.
  void Drag(float dx) {
    engine::PointerEventData data;
    data.delta = {dx, 0};
    camera->OnDrag(data);
  }

  LayerStack ui;  // before the registry, which points at it to the end
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  // Physics, events and pointer take the engine by reference, so they must be declared after core;
  // they are then also destroyed before it.
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // These plain pointers refer to objects owned by the scene inside core and are not freed here.
  engine::SceneObject* object = nullptr;
  engine::SceneObject* hints = nullptr;
  SceneCameraController* camera = nullptr;
  engine::PhysicsRaycaster2D* raycaster = nullptr;
  ClickProbe* prop = nullptr;
  std::shared_ptr<engine::Material> material;
};

class SceneCamera : public ::testing::Test {
 protected:
  // The type names must be known before any rig is built, since SceneData creates components from
  // the names in the JSON.
  static void SetUpTestSuite() {
    engine::RegisterPhysicsTypes();
    RegisterSceneCameraTypes();
    engine::TypeRegistry::Component<ClickProbe>("ClickProbe");
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
    // The dim material is cached and shared, so without this an amount written in one test could
    // still be there in the next.
    engine::Assets::ClearCache();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

TEST_F(SceneCamera, WakeUpFitsTheViewToTheScreen) {
  struct Case {
    Screen screen;
    float size, halfWidth, border, overlaySize;
  };
  // The half width is size times aspect, and the border is what remains of the room's half width
  // of 4.8, never below 0. On 480x960 a size of 6.4 would show 3.2 either side, so it grows to 3.6
  // / 0.5 = 7.2 and the border is 4.8 - 3.6 = 1.2. The overlay cameras take the enlarged size only
  // on screens narrower than 9:16; the close-up case leaves them at 5.
  const Case cases[] = {
      {{480, 960, 6.4f}, 7.2f, 3.6f, 1.2f, 7.2f},     // 1:2, narrower than 9:16: 7.2 units across
      {{360, 960, 6.4f}, 9.6f, 3.6f, 1.2f, 9.6f},     // narrower still
      {{540, 960, 6.4f}, 6.4f, 3.6f, 1.2f, 5},        // 9:16: the scene's sizes stay
      {{720, 960, 6.4f}, 6.4f, 4.8f, 0, 5},           // 3:4: the whole room is in view
      {{1280, 960, 6.4f}, 6.4f, 6.4f * 4 / 3, 0, 5},  // wider than the room
      {{540, 960, 2}, 2, 1.125f, 3.675f, 5},          // a close-up scene camera
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + " size " +
                 std::to_string(c.screen.size));
    CameraScene s(c.screen);
    EXPECT_NEAR(s.camera->OrthoSize(), c.size, kEps);
    EXPECT_NEAR(s.CameraAt("/Cameras/SceneCamera")->OrthographicSize(), c.size, kEps);
    EXPECT_NEAR(s.camera->VisibleWidth(), 2 * c.halfWidth, kEps);
    EXPECT_NEAR(s.camera->BorderWidth(), c.border, kEps);
    EXPECT_NEAR(s.CameraAt("/Cameras/HintsCamera")->OrthographicSize(), c.overlaySize, kEps);
    EXPECT_NEAR(s.CameraAt("/Cameras/PopupCamera")->OrthographicSize(), c.overlaySize, kEps);
    // The camera draws through the controller's material, undimmed.
    EXPECT_EQ(s.object->GetComponent<engine::CameraEffect>()->GetMaterial(), s.material);
    EXPECT_FLOAT_EQ(s.Dim(), 0);
  }
}

TEST_F(SceneCamera, DragsPanAgainstTheFingerAtTheLatestEventsSpeed) {
  CameraScene s;
  const Vec2 start = s.Empty();
  s.pointer.Press(start);
  struct Step {
    float dx;     // pixels the finger moves in the frame
    float moved;  // units the camera moves in it
  };
  // Each 30 px event alone sets 0.1 units a frame; the reversal carries what is left of the
  // last speed (0.1 - frame time) into the new direction.
  const Step steps[] = {{30, -0.1f}, {30, -0.1f}, {30, -0.1f}, {-30, 0.1f + (0.1f - kStep)}, {-30, 0.1f}};
  Vec2 finger = start;
  for (const Step& step : steps) {
    const float before = s.X();
    finger.x += step.dx;
    s.pointer.MoveTo(finger);
    EXPECT_NEAR(s.X() - before, step.moved, kEps) << "dx " << step.dx;
    // Whole positions are compared, so the hints camera, built at z -40, must also share the scene
    // camera's z of -50.
    EXPECT_EQ(s.hints->Position(), s.object->Position());
  }
  s.pointer.Release();
  EXPECT_EQ(s.ui.triggers.size(), 0u) << "a drag is no tap";
}

TEST_F(SceneCamera, InertiaRunsOutWithinASecondAndStaysWithinTheBorder) {
  struct Case {
    Screen screen;
    float startX, dx;
    std::vector<float> trail;  // x after each frame, when checked
  };
  // In the first case the steps are 0.1, 0.06875, 0.0375 and 0.00625, which add up to 0.2125; the
  // next would be negative, so the camera stops. A finger moving left (negative dx) pans the
  // camera right. The fourth case starts on the right border and pushes outwards, so it must stay
  // at 1.2.
  const Case cases[] = {
      // 0.1 a frame at first, slower by the frame time each frame after.
      {{540, 960, 2}, 0, -30, {0.1f, 0.16875f, 0.20625f, 0.2125f, 0.2125f}},
      {{540, 960, 2}, 0, 300, {}},   // full speed to the left border
      {{540, 960, 2}, 0, 3000, {}},  // the speed is capped at 1
      {{480, 960, 6.4f}, 1.2f, -90, {1.2f, 1.2f}},
      {{480, 960, 6.4f}, 0, 300, {}},
      {{720, 960, 6.4f}, 0, 300, {0, 0}},  // no border: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dx " + std::to_string(c.dx) + " border " + std::to_string(c.screen.size));
    CameraScene s(c.screen);
    const float border = s.camera->BorderWidth();
    s.SetX(c.startX);
    s.Drag(c.dx);
    std::vector<float> xs;
    for (int frame = 0; frame < 40; ++frame) {
      s.Frames(1);
      xs.push_back(s.X());
      EXPECT_LE(std::fabs(s.X()), border + kEps);
      EXPECT_EQ(s.hints->Position(), s.object->Position());
    }
    for (std::size_t i = 0; i < c.trail.size(); ++i) EXPECT_NEAR(xs[i], c.trail[i], kEps) << "frame " << i;
    // At most a second of frames after the drag the camera rests.
    for (std::size_t i = 32; i < xs.size(); ++i) EXPECT_EQ(xs[i], xs[31]);
    // A full-speed drag covers 1 + 0.96875 + 0.9375 + 0.90625 = 3.8125 in four frames, more than
    // the widest border here (3.675), so it must end on the border.
    if (std::fabs(c.dx) >= 300 && border > 0) {
      EXPECT_NEAR(std::fabs(xs.back()), border, kEps);
    }
  }
}

TEST_F(SceneCamera, OnAWideScreenDragsMoveNothingAndTheLookAroundCallsBackAtOnce) {
  CameraScene s({720, 960, 6.4f});
  Vec2 finger = s.Empty();
  s.pointer.Press(finger);
  for (int i = 0; i < 4; ++i) {
    finger.x -= 30;
    s.pointer.MoveTo(finger);
    EXPECT_FLOAT_EQ(s.X(), 0);
  }
  s.pointer.Release();
  s.Frames(5);
  EXPECT_FLOAT_EQ(s.X(), 0);

  int calls = 0;
  s.camera->AnimateCameraMoving([&] { ++calls; });
  // No frame has run since the call, so the callback must have been run inside AnimateCameraMoving
  // itself.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(s.camera->InputLocked());
  EXPECT_TRUE(s.raycaster->Enabled());
}

TEST_F(SceneCamera, ALookAroundNeedsABorderAboveHalfAUnit) {
  struct Case {
    Screen screen;
    bool atOnce;
  };
  // On a square screen the half width equals the size: 4.35 leaves a border of 0.45, too small to
  // sweep, while 4.2 leaves 0.6 and starts the animation. The third case has the usual 1.2.
  const Case cases[] = {{{960, 960, 4.35f}, true}, {{960, 960, 4.2f}, false}, {{480, 960, 6.4f}, false}};
  for (const Case& c : cases) {
    CameraScene s(c.screen);
    int calls = 0;
    s.camera->AnimateCameraMoving([&] { ++calls; });
    EXPECT_EQ(calls, c.atOnce ? 1 : 0) << "border " << s.camera->BorderWidth();
    EXPECT_EQ(s.camera->InputLocked(), !c.atOnce);
  }
}

TEST_F(SceneCamera, TheLookAroundSweepsToBothBordersAndBackIn1_8Seconds) {
  CameraScene s;
  const float b = s.camera->BorderWidth();
  ASSERT_NEAR(b, 1.2f, kEps);
  // The camera waits 0.6 s, then moves at a steady 4 units a second: 1.2 left in 0.3 s, 2.4 right
  // in 0.6 s, 1.2 back in 0.3 s. At 1.2 s, for example, it is at -1.2 + 2.4 * 0.3 / 0.6 = 0.
  auto expected = [b](float t) {
    if (t <= 0.6f) return 0.0f;
    if (t <= 0.9f) return -b * (t - 0.6f) / 0.3f;
    if (t <= 1.5f) return -b + 2 * b * (t - 0.9f) / 0.6f;
    if (t <= 1.8f) return b - b * (t - 1.5f) / 0.3f;
    return 0.0f;
  };
  int calledAt = -1;
  bool lockedAtCall = true;
  // Declared outside the loop because the callback captures it by reference and records the frame
  // in which it runs.
  int frame = 0;
  s.camera->AnimateCameraMoving([&] {
    calledAt = frame;
    lockedAtCall = s.camera->InputLocked();
  });
  EXPECT_TRUE(s.camera->InputLocked());
  EXPECT_FALSE(s.raycaster->Enabled());
  float lowest = 0, highest = 0;
  for (frame = 1; frame <= 70; ++frame) {
    s.Frames(1);
    const float t = frame * kStep;
    EXPECT_NEAR(s.X(), expected(t), 1e-3f) << "at " << t << " s";
    lowest = std::min(lowest, s.X());
    highest = std::max(highest, s.X());
    // The lock is checked only until the callback has run, since the frame that ends the sweep
    // also unlocks.
    if (calledAt < 0) {
      EXPECT_TRUE(s.camera->InputLocked()) << "at " << t << " s";
    }
  }
  // 1.8 s is 57.6 frames: the look-around ends in frame 58.
  EXPECT_EQ(calledAt, 58);
  EXPECT_FALSE(lockedAtCall);
  EXPECT_TRUE(s.raycaster->Enabled());
  EXPECT_FLOAT_EQ(s.X(), 0);
  // The left turn at 0.9 s falls between frames 28 and 29, so the lowest x seen is about -1.175
  // and not the full -1.2. That is why the tolerance is wider here.
  EXPECT_NEAR(lowest, -b, 0.05f);
  EXPECT_NEAR(highest, b, 0.05f);
}

TEST_F(SceneCamera, ALockedCameraIgnoresDragsAndTheRoomGetsNoTouches) {
  CameraScene s;
  const Vec2 prop = s.ScreenOf(0, -3);
  s.Tap(prop);
  EXPECT_EQ(s.prop->clicks, 1);

  s.camera->LockInput();
  EXPECT_FALSE(s.raycaster->Enabled());
  s.Tap(prop);
  EXPECT_EQ(s.prop->clicks, 1) << "the raycaster is off";
  // Only one Tap is recorded: the first tap was taken by the prop and never reached the camera,
  // the second fell through to it.
  EXPECT_EQ(s.ui.triggers, std::vector<InterfaceTriggerType>{InterfaceTriggerType::Tap}) << "the camera took it";
  Vec2 finger = s.Empty();
  s.pointer.Press(finger);
  for (int i = 0; i < 3; ++i) {
    finger.x += 30;
    s.pointer.MoveTo(finger);
  }
  s.pointer.Release();
  EXPECT_FLOAT_EQ(s.X(), 0);

  s.camera->UnlockInput();
  EXPECT_TRUE(s.raycaster->Enabled());
  s.Tap(prop);
  EXPECT_EQ(s.prop->clicks, 2);
  s.Drag(30);
  s.Frames(1);
  // Exactly one event's worth of movement also shows that the drags made under the lock left no
  // speed behind.
  EXPECT_NEAR(s.X(), -0.1f, kEps);
}

TEST_F(SceneCamera, ATapOnEmptySpaceClosesTheTopLayerWhenItTakesTap) {
  struct Case {
    const char* what;
    bool layerTakesTap, locked;
    int closed;
  };
  // The Tap trigger is sent in all four cases; only the layer's own trigger list decides whether
  // it closes. The lock makes no difference, because the click arrives through the fallback object
  // and not through the raycaster.
  const Case cases[] = {
      {"a speech bubble", true, false, 1},
      {"a speech bubble while input is locked", true, true, 1},
      {"a dialog", false, false, 0},
      {"a dialog while input is locked", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraScene s;
    FakeLayer layer(c.layerTakesTap ? kBubbleTriggers : kDialogTriggers);
    // The layer leaves the stack when it is hidden, so an empty stack afterwards goes together
    // with one hide.
    layer.onHide = [&] { s.ui.RemovePopup(&layer); };
    s.ui.RegisterPopup(&layer);
    if (c.locked) s.camera->LockInput();
    s.Tap(s.Empty());
    EXPECT_EQ(s.ui.triggers, std::vector<InterfaceTriggerType>{InterfaceTriggerType::Tap});
    EXPECT_EQ(layer.hides, c.closed);
    EXPECT_EQ(s.ui.layers.empty(), c.closed == 1);
  }
}

TEST_F(SceneCamera, ATapWithoutTheInterfaceServiceDoesNothing) {
  CameraScene s({}, false);
  s.Tap(s.Empty());
  // The fake stack still exists but the registry doesn't point to it, so the second check carries
  // the weight: the controller must cope with the empty entry without logging an error.
  EXPECT_TRUE(s.ui.triggers.empty());
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "SceneCameraController on"), 0);
}

TEST_F(SceneCamera, AFadeTakesHalfASecondAndANewOneStartsFromTheCurrentAmount) {
  CameraScene s;
  s.camera->FadeOut();
  for (int frame = 1; frame <= 20; ++frame) {
    s.Frames(1);
    // The dim rises in a straight line to 0.8 over 16 frames, so frame 4 gives 0.2. The four
    // frames past the end check that it holds there.
    const float expected = 0.8f * std::min(1.0f, frame * 2 * kStep);
    EXPECT_NEAR(s.Dim(), expected, kEps) << "frame " << frame;
    EXPECT_NEAR(s.camera->Amount(), expected, kEps);
  }
  EXPECT_FLOAT_EQ(s.Dim(), 0.8f);

  s.camera->FadeIn();
  s.Frames(4);  // a quarter of the way back
  EXPECT_NEAR(s.Dim(), 0.6f, kEps);
  // The new fade takes the full 16 frames for the remaining 0.2, so it is the duration that is
  // fixed and not the rate: halfway, the amount is 0.7.
  s.camera->FadeOut();
  s.Frames(8);
  EXPECT_NEAR(s.Dim(), 0.7f, kEps);
  s.Frames(8);
  EXPECT_NEAR(s.Dim(), 0.8f, kEps);
}

TEST_F(SceneCamera, ResetPlacesTheCameraClearsTheDimAndUnlocks) {
  CameraScene s;
  s.camera->FadeOut();
  s.Frames(16);
  s.camera->LockInput();
  s.object->SetPosition({1, 2, -3});
  s.camera->Reset();
  EXPECT_EQ(s.object->Position(), (Vec3{0, 0, -50}));
  EXPECT_FLOAT_EQ(s.camera->Amount(), 0);
  EXPECT_FLOAT_EQ(s.Dim(), 0);
  EXPECT_FALSE(s.camera->InputLocked());
  EXPECT_TRUE(s.raycaster->Enabled());
  s.Frames(3);
  EXPECT_FLOAT_EQ(s.Dim(), 0) << "the finished fade stays finished";
}

TEST_F(SceneCamera, MoveToShowSlidesToTheBorderOnThePointsSideWhenItIsOutOfView) {
  struct Case {
    float cameraX, pointX;
    bool atOnce;
    float target;
  };
  // Half width 3.6, border 1.2.
  const Case cases[] = {
      {0, 2, true, 0},
      {0, 3.6f, true, 0},
      {0, -3.6f, true, 0},
      {1.2f, 4.7f, true, 1.2f},
      {0, 4, false, 1.2f},
      {0, -5, false, -1.2f},
      {1.2f, -2.5f, false, -1.2f},
      {-4, 0, false, 1.2f},  // a point at x 0 counts as on the right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("camera " + std::to_string(c.cameraX) + " point " + std::to_string(c.pointX));
    CameraScene s;
    s.SetX(c.cameraX);
    // Read after SetX, which leaves the hints camera where it was. During the slide it must stay
    // there, and it joins the scene camera only at the end, before the callback runs.
    const Vec3 hintsBefore = s.hints->Position();
    int frame = 0, calledAt = -1;
    Vec3 hintsAtCall;
    bool lockedAtCall = true;
    s.camera->MoveToShow({c.pointX, 1}, [&] {
      calledAt = frame;
      hintsAtCall = s.hints->Position();
      lockedAtCall = s.camera->InputLocked();
    });
    if (c.atOnce) {
      EXPECT_EQ(calledAt, 0);
      EXPECT_FALSE(s.camera->InputLocked());
      s.Frames(12);
      EXPECT_FLOAT_EQ(s.X(), c.cameraX);
      EXPECT_EQ(s.hints->Position(), hintsBefore);
      continue;
    }
    EXPECT_TRUE(s.camera->InputLocked());
    for (frame = 1; frame <= 12; ++frame) {
      s.Frames(1);
      if (calledAt < 0) {
        EXPECT_EQ(s.hints->Position(), hintsBefore) << "frame " << frame;
      }
    }
    EXPECT_EQ(calledAt, 10);  // 0.3 s is 9.6 frames
    EXPECT_FLOAT_EQ(s.X(), c.target);
    // The point's y of 1 plays no part: the slide changes x only.
    EXPECT_EQ(s.object->Position(), (Vec3{c.target, 0, -50}));
    EXPECT_EQ(hintsAtCall, s.object->Position());
    EXPECT_FALSE(lockedAtCall);
    EXPECT_TRUE(s.raycaster->Enabled());
  }
}

TEST_F(SceneCamera, CenteringSlidesToXZeroWithTheDefaultEase) {
  CameraScene s;
  s.SetX(1.2f);
  s.camera->LockInput();
  const Vec3 hints = s.hints->Position();
  s.camera->CenterCameraPosition();
  for (int frame = 1; frame <= 10; ++frame) {
    s.Frames(1);
    const float t = std::min(1.0f, frame * kStep / 0.3f);
    // The remaining distance is 1.2 times one minus the eased progress. The tenth frame passes 0.3
    // s, so t is clamped to 1 and x must be 0.
    EXPECT_NEAR(s.X(), 1.2f * (1 - engine::EaseValue(engine::Tweens::DefaultEase(), t)), 1e-3f) << "frame " << frame;
  }
  EXPECT_FLOAT_EQ(s.X(), 0);
  EXPECT_TRUE(s.camera->InputLocked()) << "centring leaves the lock alone";
  // Unlike MoveToShow, centring doesn't bring the hints camera along, even when it ends.
  EXPECT_EQ(s.hints->Position(), hints);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
