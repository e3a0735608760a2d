/*
 * Plays presses, drags and releases through the event system in a loaded test room and checks
 * which object hears each pointer event, with the camera object standing in where nothing else
 * takes one. Recorder components on the scene's objects append their owner's name and the event to
 * one shared list, which the fixture folds before comparing. The component types have to be
 * registered before the scene is loaded, and the list is connected after loading, so the tests see
 * events from then on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/pointer_driver.h"
#include "ui/fallback_input_module.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::PointerEventData;
using engine::Vec2;

// Points at the running fixture's list between SetUp and TearDown. The scene loader creates the
// recorders, so they reach the list through this global.
std::vector<std::string>* gHeard = nullptr;

class FbRecorder : public engine::Component {
 protected:
  void Note(const char* event) {
    // Events outside a running test are dropped. This matters at the end too, as heard_ is
    // declared last and so is destroyed before the engine and its scene.
    if (gHeard) gHeard->push_back(Owner()->Name() + " " + event);
  }
};

class FbPresses : public FbRecorder, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  void OnPointerDown(const PointerEventData&) override { Note("down"); }
  void OnPointerUp(const PointerEventData&) override { Note("up"); }
};

class FbClicks : public FbRecorder, public engine::IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData&) override { Note("click"); }
};

// "init" is noted on the press, before any movement, so a plain tap on a drag taker shows it
// without "begin" or "end".
class FbDrags : public FbRecorder,
                public engine::IInitializePotentialDragHandler,
                public engine::IBeginDragHandler,
                public engine::IDragHandler,
                public engine::IEndDragHandler {
 public:
  void OnInitializePotentialDrag(const PointerEventData&) override { Note("init"); }
  void OnBeginDrag(const PointerEventData&) override { Note("begin"); }
  void OnDrag(const PointerEventData&) override { Note("drag"); }
  void OnEndDrag(const PointerEventData&) override { Note("end"); }
};

// The fixture camera: 64 pixels per unit, centred on the 540 x 960 screen.
Vec2 At(float x, float y) {
  // At(3.5f, 6) is (270 + 224, 480 + 384) = (494, 864); At(0, 0) is the centre of the screen.
  return {270 + 64 * x, 480 + 64 * y};
}

// Consecutive repeats folded: "Camera drag*4".
std::vector<std::string> Folded(const std::vector<std::string>& heard) {
  std::vector<std::string> out;
  int run = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    ++run;
    // An entry is written at the last of its run: "a", "a", "b" gives "a*2", "b". The bound check
    // lets the final entry close its run without reading past the end.
    if (i + 1 < heard.size() && heard[i + 1] == heard[i]) continue;
    out.push_back(run > 1 ? heard[i] + "*" + std::to_string(run) : heard[i]);
    run = 0;
  }
  return out;
}

class FallbackInput : public ::testing::Test {
 protected:
  // The scene data creates these components by their registered names, so registration comes
  // before the first load in SetUp.
  static void SetUpTestSuite() {
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterFallbackInputTypes();
    engine::TypeRegistry::Component<FbPresses>("FbPresses");
    engine::TypeRegistry::Component<FbClicks>("FbClicks");
    engine::TypeRegistry::Component<FbDrags>("FbDrags");
  }

  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::SceneData::ClearCache();
    // In pixels, and set here because the cases depend on it: a release 0.1 units away is 6.4
    // pixels and stays a tap, while a 2-unit drag moves 32 pixels in its first step and begins at
    // once.
    engine::EventSystemSettings::SetDragThreshold(10);
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/fallback/room.json");
    gHeard = &heard_;
    // One frame lets the loaded components start before a test looks at them.
    Frame();
  }
  void TearDown() override {
    gHeard = nullptr;
    engine::EventSystemSettings::Reset();
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
  }

  engine::SceneObject* Find(const char* path) { return engine_.GetScene().Find(path); }
  // Needs "/Events" to exist, since the result of Find is used unchecked.
  FallbackInputModule* Module() { return Find("/Events")->GetComponent<FallbackInputModule>(); }

  void Frame(std::function<void(engine::InputState&)> inject = {}) { pointer_.Frame(std::move(inject)); }
  void MoveTo(Vec2 p) { pointer_.MoveTo(p); }
  // Pressed at a, moved to b in four equal steps when apart, released at b.
  void Gesture(Vec2 a, Vec2 b) {
    pointer_.Press(a);
    if (a.x != b.x || a.y != b.y) {
      // The fourth step lands on b, so the release adds no movement of its own. Equal points skip
      // the loop and make a tap.
      for (int i = 1; i <= 4; ++i) MoveTo(a + (b - a) * (static_cast<float>(i) / 4));
    }
    pointer_.Release(b);
  }
  std::vector<std::string> Heard() const { return Folded(heard_); }

  // Declared first because the physics world, event system and pointer driver are built on it;
  // they are also destroyed before it.
  engine::Engine engine_{engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  Testing::PointerDriver pointer_{engine_};
  std::vector<std::string> heard_;
};

TEST_F(FallbackInput, SceneDataInstallsTheModuleWithItsFallback) {
  FallbackInputModule* module = Module();
  ASSERT_NE(module, nullptr);
  EXPECT_NE(dynamic_cast<FallbackPointerModule*>(&events_.InputModule()), nullptr);
  EXPECT_EQ(events_.FallbackObject(), Find("/Camera"));
  EXPECT_EQ(module->FallbackObject(), Find("/Camera"));
  // Scene-set and default fields.
  EXPECT_FLOAT_EQ(module->repeatDelay(), 0.25f);
  EXPECT_FLOAT_EQ(module->inputActionsPerSecond(), 10);
  EXPECT_EQ(module->horizontalAxis(), "Horizontal");
  EXPECT_EQ(module->verticalAxis(), "Vertical");
  EXPECT_EQ(module->submitButton(), "Submit");
  EXPECT_EQ(module->cancelButton(), "Cancel");
  EXPECT_FALSE(module->forceModuleActive());
  EXPECT_EQ(module->inputMode(), FallbackInputModule::InputMode::Mouse);
  EXPECT_FALSE(module->ShouldForceAutoSelect());
  // The two names share one state: what is set through this one is read back through
  // forceModuleActive.
  module->allowActivationOnMobileDevice(true);
  EXPECT_TRUE(module->forceModuleActive());
}

// Press, drag and click are each offered to the camera separately, so one gesture can be split:
// the button keeps its press and click while the camera gets "init". Once a drag begins on the
// camera, the button hears "up" before the first "drag".
TEST_F(FallbackInput, DragsAndClicksNothingTakesGoToTheFallback) {
  struct Case {
    const char* what;
    Vec2 from, to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"tap empty space: no press anywhere, the camera is clicked",
       At(3.5f, 6),
       At(3.5f, 6),
       {"Camera init", "Camera click"}},
      {"tap an object without handlers", At(2, 0), At(2, 0), {"Camera init", "Camera click"}},
      {"drag empty space: the camera pans and is not clicked",
       At(3.5f, 6),
       At(3.5f, 4),
       {"Camera init", "Camera begin", "Camera drag*4", "Camera end"}},
      {"tap what takes presses but not clicks",
       At(2, 4),
       At(2, 4),
       {"Item down", "Item init", "Item up", "Camera click"}},
      {"drag what takes presses and drags off onto nothing: still clicked, on the camera",
       At(0, 4),
       At(3.5f, 6),
       {"Tapper down", "Tapper init", "Tapper begin", "Tapper drag*4", "Tapper up", "Camera click", "Tapper end"}},
      // 6.4 pixels: within the threshold, so no drag starts.
      {"press a button, release just off it over nothing",
       At(-2, 4.45f),
       At(-2, 4.55f),
       {"Button down", "Camera init", "Button up", "Camera click"}},
      {"drag a button that takes no drags: the camera pans, the button lets go",
       At(-2, 4),
       At(-2, 1),
       {"Button down", "Camera init", "Camera begin", "Button up", "Camera drag*4", "Camera end"}},
      {"press nothing, release over a button",
       At(3.5f, 6),
       At(-2, 4),
       {"Camera init", "Camera begin", "Camera drag*4", "Camera end"}},
      // Everything else as the standard module.
      {"tap a button", At(-2, 4), At(-2, 4), {"Button down", "Camera init", "Button up", "Button click"}},
      {"tap what takes presses, drags and clicks",
       At(0, 4),
       At(0, 4),
       {"Tapper down", "Tapper init", "Tapper up", "Tapper click"}},
  };
  for (const Case& c : cases) {
    heard_.clear();
    Gesture(c.from, c.to);
    EXPECT_EQ(Heard(), c.expected) << c.what;
    // Puts a frame between one case's release and the next case's press.
    Frame();
  }
}

TEST_F(FallbackInput, AFallbackWithDisabledHandlersTakesNothing) {
  // The camera itself stays active: it is what raycasts the room.
  Find("/Camera")->GetComponent<FbDrags>()->SetEnabled(false);
  Find("/Camera")->GetComponent<FbClicks>()->SetEnabled(false);
  Gesture(At(3.5f, 6), At(3.5f, 6));
  Gesture(At(3.5f, 6), At(3.5f, 4));
  Gesture(At(2, 4), At(2, 4));
  // The list is not cleared between the three gestures, so the two over empty space must have
  // added nothing. The item still takes its own events, and its missing click goes nowhere.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Item down", "Item init", "Item up"}));
}

TEST_F(FallbackInput, DesktopWithoutFocusProcessesNothing) {
  ASSERT_FALSE(FallbackInputModule::ProcessesWithoutFocus());
  engine_.NotifyFocus(false);
  Gesture(At(-2, 4), At(-2, 4));
  EXPECT_TRUE(heard_.empty());
  // The same tap then gives the full sequence, with nothing left over from the ignored one.
  engine_.NotifyFocus(true);
  Gesture(At(-2, 4), At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Camera init", "Button up", "Button click"}));
}

TEST_F(FallbackInput, ADisabledModuleProcessesNothingAndWithdrawsItsFallback) {
  Module()->SetEnabled(false);
  // The fallback belongs to the enabled state of the module: disabling clears it in the event
  // system, and enabling puts the camera back.
  EXPECT_EQ(events_.FallbackObject(), nullptr);
  Gesture(At(-2, 4), At(-2, 4));
  EXPECT_TRUE(heard_.empty());
  Module()->SetEnabled(true);
  EXPECT_EQ(events_.FallbackObject(), Find("/Camera"));
  Gesture(At(3.5f, 6), At(3.5f, 6));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Camera init", "Camera click"}));
}

TEST_F(FallbackInput, TracksTheMouseAndWhatItIsOver) {
  MoveTo(At(-2, 4));
  EXPECT_EQ(Module()->MousePosition(), At(-2, 4));
  EXPECT_EQ(Module()->GetCurrentFocusedGameObject(), Find("/Button"));
  MoveTo(At(3.5f, 6));
  // The last position trails by one move, so after the second move it holds the first point.
  EXPECT_EQ(Module()->LastMousePosition(), At(-2, 4));
  EXPECT_EQ(Module()->MousePosition(), At(3.5f, 6));
  // The fallback is not reported as the object under the pointer: over empty space the answer is
  // null, not the camera.
  EXPECT_EQ(Module()->GetCurrentFocusedGameObject(), nullptr);
}

TEST_F(FallbackInput, ADestroyedModuleLeavesAnIdlePass) {
  engine_.GetScene().Destroy(Find("/Events"));
  // The object is expected to be gone after a frame has run, so the check for null waits for one.
  Frame();
  ASSERT_EQ(Find("/Events"), nullptr);
  EXPECT_EQ(events_.FallbackObject(), nullptr);
  // With no module left, a gesture must pass through the event system without reaching even the
  // button under it.
  Gesture(At(-2, 4), At(-2, 4));
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
