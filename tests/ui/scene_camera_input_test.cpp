// The scene camera as the game's input module's fallback: drags and taps that no scene object
// takes pan the room and close the top layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/interface.h"
#include "core/type_names.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/scene_camera_controller.h"
#include "service_fakes.h"
#include "ui/fallback_input_module.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

// Something in the room the player drags (an item, a slider).
class Draggable final : public engine::Component, public engine::IPointerDownHandler, public engine::IDragHandler {
 public:
  void OnPointerDown(const engine::PointerEventData&) override {}
  void OnDrag(const engine::PointerEventData&) override { ++drags; }
  int drags = 0;
};

// A 1:2 screen: the camera sees 7.2 units across and pans 1.2 each way; 66.7 pixels per unit.
constexpr const char* kRoom = R"({ "objects": [
  { "name": "Cameras", "children": [
    { "name": "SceneCamera", "position": [0, 0, -50], "components": [
      { "type": "Camera", "orthographicSize": 6.4 }, { "type": "PhysicsRaycaster2D" }, { "type": "CameraEffect" },
      { "type": "SceneCameraController", "_effectMaterial": "materials/scene_dim.json" } ] } ] },
  { "name": "EventSystem", "components": [
    { "type": "FallbackInputModule", "_fallbackObject": "/Cameras/SceneCamera" } ] },
  { "name": "Slider", "position": [0, -3], "components": [ { "type": "BoxCollider2D" }, { "type": "Draggable" } ] }
] })";

class SceneCameraInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::RegisterPhysicsTypes();
    RegisterFallbackInputTypes();
    RegisterSceneCameraTypes();
    engine::TypeRegistry::Component<Draggable>("Draggable");
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
    core_.engine.SetScreenSize(480, 960);
    Testing::Replace<IInterfaceController>(&ui_);
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("scenes/camera_input.json", kRoom),
                             core_.engine.GetScene().Root());
    object_ = core_.engine.GetScene().Find("/Cameras/SceneCamera");
    camera_ = object_->GetComponent<SceneCameraController>();
    Frame();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }

  void Frame(std::function<void(engine::InputState&)> inject = {}) { pointer_.Frame(std::move(inject)); }
  void Press(Vec2 p) { pointer_.Press(p); }
  void MoveTo(Vec2 p) { pointer_.MoveTo(p); }
  void Release() { pointer_.Release(); }
  Vec2 ScreenOf(float x, float y) { return object_->GetComponent<engine::Camera>()->WorldToScreenPoint({x, y, 0}); }
  float X() const { return object_->Position().x; }

  Testing::LayerStack ui_;  // before the registry, which points at it to the end
  CoreTests::LogCapture log_;
  CoreTests::CoreScene core_{1.0f / 32};
  engine::PhysicsWorld2D physics_{core_.engine};
  engine::EventSystem events_{core_.engine};
  Testing::PointerDriver pointer_{core_.engine};
  engine::SceneObject* object_ = nullptr;
  SceneCameraController* camera_ = nullptr;
};

TEST_F(SceneCameraInput, DragsNothingTakesPanTheRoomWithTheFinger) {
  struct Case {
    const char* what;
    float fromY;  // world height of the press, at the camera's x
    bool locked;
    float panned;  // camera x after three 30 px moves to the right
    std::size_t taps;
  };
  const Case cases[] = {
      {"empty room space", 4, false, -0.3f, 0},
      {"empty room space, input locked", 4, true, 0, 0},
      // The item took the press, so its release over nothing that takes clicks is a tap.
      {"an object that takes presses and drags", -3, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_->Reset();
    ui_.triggers.clear();
    if (c.locked) camera_->LockInput();
    Frame();
    Vec2 finger = ScreenOf(0, c.fromY);
    Press(finger);
    for (int i = 0; i < 3; ++i) {
      finger.x += 30;
      MoveTo(finger);
    }
    EXPECT_NEAR(X(), c.panned, 1e-4f);
    Release();
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(ui_.triggers.size(), c.taps);
  }
  EXPECT_GT(core_.engine.GetScene().Find("/Slider")->GetComponent<Draggable>()->drags, 0);
}

TEST_F(SceneCameraInput, ATapNothingTakesIsATapOnTheLayerStackEvenWhenLocked) {
  for (bool locked : {false, true}) {
    ui_.triggers.clear();
    if (locked) camera_->LockInput();
    Press(ScreenOf(1, 4));
    Release();
    EXPECT_EQ(ui_.triggers, std::vector<InterfaceTriggerType>{InterfaceTriggerType::Tap}) << "locked " << locked;
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
