// The "enter level N" step in the real main scene, with its list made a hundred levels long:
// the level list is scrolled to a button far down and the level started from it, and a closed,
// a missing or a broken level fails the step with one line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/script_runner.h"
#include "core/context.h"
#include "core/preferences.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "main_scene_levels.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/screens_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

// The main scene with its level list replaced: comics at 0 and 50, room 1's template for every
// other index, and `broken` (when not empty) at index 1.
std::string MainSceneWithAHundredLevels(const std::string& broken) {
  std::vector<std::string> levels;
  for (int id = 0; id < 100; ++id) {
    levels.push_back(id == 0 || id == 50          ? "Comics/Comics001.json"
                     : id == 1 && !broken.empty() ? broken
                                                  : "Levels/Level001.json");
  }
  return Testing::MainSceneWithLevels(levels);
}

class LevelEntryTest : public ::testing::Test {
 protected:
  // A fresh data folder: the privacy dialog is due. A development environment opens every level.
  void Start(bool openEveryLevel, const std::string& broken = "") {
    Stop();
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.headless = true,
                                                                     .fixedDeltaTime = 1.0f / 30,
                                                                     .devEnvironment = openEveryLevel,
                                                                     .dataDir = data_.path,
                                                                     .assetDir = NOLVEX_ASSET_DIR});
    physics_ = std::make_unique<engine::PhysicsWorld2D>(*engine_);
    events_ = std::make_unique<engine::EventSystem>(*engine_);
    ui_ = std::make_unique<engine::UiSystem>(*engine_);
    RegisterGameTypes();
    engine::Scene& scene = engine_->GetScene();
    scene.BeginConstruction();
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("scenes/main.json", MainSceneWithAHundredLevels(broken)),
                             scene.Root());
    scene.EndConstruction();
  }
  ~LevelEntryTest() override { Stop(); }
  void Stop() {
    ui_.reset();
    events_.reset();
    physics_.reset();
    engine_.reset();
    engine::SceneData::ClearCache();
  }

  // The failure, empty when the script passed.
  std::string Play(const std::string& text) {
    ScriptRunner runner(*engine_, ParseScriptText(text, "s.txt"));
    for (int i = 0; i < 3000 && !runner.Failed() && !runner.Finished(); ++i) engine_->Frame();
    if (!runner.Failed() && !runner.Finished()) return "still running";
    return runner.Failed() ? runner.Failure() : "";
  }

  Testing::TempDir data_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::PhysicsWorld2D> physics_;
  std::unique_ptr<engine::EventSystem> events_;
  std::unique_ptr<engine::UiSystem> ui_;
};

const std::string kContent = "/UI/Dialogs/Levels/Panel/Scroll/Content";

TEST_F(LevelEntryTest, TheListIsDraggedToAButtonFarDownAndItsLevelStarts) {
  Start(true);
  EXPECT_EQ(Play("enter level 97"), "");
  EXPECT_EQ(engine_->GetScene().FindObjectOfType<ScreensController>()->CurrentScreenName(), "Game");
  EXPECT_EQ(DialogsController::Default()->TopDialogName(), "");
  EXPECT_EQ(Context::Resolve<IPreferencesController>()->ConfirmedPrivacyVersion(), Context::PrivacyPolicyVersion())
      << "the privacy dialog was agreed to on the way";
  // Comics at 0 and 50: index 97 is room 96, on its tile and on the game screen alike.
  EXPECT_EQ(Play("assert text " + kContent +
                 "/Level097/Number is 96\n"
                 "assert text /UI/Screens/Game/Inventory/Header is \"Room 96\"\n"),
            "");
  EXPECT_GT(engine_->GetScene().Find(kContent)->GetComponent<engine::RectTransform>()->AnchoredPosition().y, 2000)
      << "the list was scrolled down to the button";
}

TEST_F(LevelEntryTest, AClosedMissingOrBrokenLevelFailsTheStepWithItsReason) {
  struct Case {
    bool openEveryLevel;
    std::string broken;
    std::string script;
    std::string failure;
  };
  const Case cases[] = {
      {false, "", "enter level 2",
       "script s.txt step 1 (line 1): cannot enter level 2: its button " + kContent + "/Level002 is closed"},
      {true, "", "enter level 100",
       "script s.txt step 1 (line 1): cannot enter level 100: the level list has no button " + kContent +
           "/Level100 (it lists levels 0 to 99)"},
      {true, "Levels/NoSuchRoom.json", "enter level 1",
       "script s.txt step 1 (line 1): cannot enter level 1: the level did not load and start (no level is loaded, "
       "screen is \"Menu\", dialog is none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Start(c.openEveryLevel, c.broken);
    EXPECT_EQ(Play(c.script), c.failure);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
