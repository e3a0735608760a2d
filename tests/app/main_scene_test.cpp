// The real main scene, loaded headless as the game loads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_app.h"
#include "core/config.h"
#include "core/context.h"
#include "core/tasks_controller.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/ease.h"
#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "startup_keys.h"
#include "ui/hover_gates.h"

namespace BriskoGames::NolvexProject {
namespace {

// The fixture is built afresh for each test, so every test gets its own engine and a newly loaded
// scene, and nothing a test changes there carries into the next.
class MainScene : public ::testing::Test {
 protected:
  MainScene()
      : engine_(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60, .assetDir = NOLVEX_ASSET_DIR}) {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
  }
  engine::Engine engine_;
};

// The key list is compared as a whole, so a missing, extra or reordered key fails. The checks
// after it compare pointers: each interface must resolve to the very component that sits in the
// scene.
TEST_F(MainScene, RegistersTheStartUpServicesInTableOrder) {
  Context* context = Context::Instance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->RegisteredKeys(), Testing::StartUpKeys());
  EXPECT_EQ(Context::Resolve<Config>(), engine_.GetScene().Find("/RemoteSettings")->GetComponent<Config>());
  EXPECT_EQ(Context::Resolve<ITasksController>(), engine_.GetScene().Find("/Tasks")->GetComponent<TasksController>());
  EXPECT_EQ(Context::Resolve<IGatesController>(),
            engine_.GetScene().Find("/UI/HoverGates")->GetComponent<HoverGatesController>());
  EXPECT_EQ(Context::PrivacyPolicyVersion(), 1);
}

TEST_F(MainScene, AppliesTheEngineSettingsAfterRegistering) {
  EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
  EXPECT_EQ(engine::Application::VSyncCount(), 1);
  EXPECT_EQ(engine_.SleepTimeout(), engine::Application::kNeverSleep);
}

TEST_F(MainScene, HoldsEveryObjectTheStartUpLooksUp) {
  for (const char* path :
       {"/RemoteSettings", "/Tasks", "/Translations", "/Audio", "/Portal", "/LevelContainer", "/UI/Screens",
        "/UI/Dialogs", "/UI/HoverGates", "/UI/Screens/Game/Inventory", "/UI/Screens/Game/Popups",
        "/Cameras/SceneCamera", "/UI/Screens/Game/Characters", "/UI/Dialogs/Information",
        "/UI/Dialogs/EntityDescription", "/UI/Dialogs/Diary", "/UI/Tutorials", "/UI", "/UI/Hints"}) {
    // A soft check, so one run reports every missing path and not just the first.
    EXPECT_NE(engine_.GetScene().Find(path), nullptr) << path;
  }
}

TEST_F(MainScene, RunsFramesWithTheSchedulerInPlace) {
  int steps = 0;
  // The counter comes in as a parameter because a coroutine keeps copies of its parameters in its
  // own frame. A capture would belong to the temporary lambda, which is gone before the frames
  // below run.
  AsyncTask::Create([](int* counter) -> engine::Routine {
    for (int i = 0; i < 3; ++i) {
      ++*counter;
      co_yield nullptr;
    }
  }(&steps))
      ->Execute();
  // Five frames for three steps leave room to spare and show that the count stays at 3 once the
  // routine has ended.
  for (int i = 0; i < 5; ++i) engine_.Frame();
  EXPECT_EQ(steps, 3);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
