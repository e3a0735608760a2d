// The interface shell in the real main scene: the screens and dialogs it lists, the back key and
// what the player sees with a dialog over the game screen. Set NOLVEX_SHOTS to a folder to keep
// the pictures drawn here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "engine/ui_text.h"
#include "level_framework/pointer_driver.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/screens_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

int Brightness(engine::Rgba8 c) {
  return c.r + c.g + c.b;
}

class MainSceneShell : public ::testing::Test {
 protected:
  MainSceneShell() {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    // A player who has agreed already: the menu asks nothing at start.
    Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    ui_.Attach(*renderer_);
    Frames(5);  // the first screen shows on the scheduler's pass after start
  }

  void Frames(int n, const std::function<void(engine::InputState&)>& inject = {}) { pointer_.Frames(n, inject); }
  engine::Image Draw(const char* name) {
    renderer_->DrawFrame(engine_.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer_->SaveScreenshot(std::filesystem::path(dir) / (std::string(name) + ".png"));
    }
    return renderer_->ReadPixels();
  }
  ScreensController& Screens() { return *engine_.GetScene().FindObjectOfType<ScreensController>(); }
  DialogsController& Dialogs() { return *DialogsController::Default(); }

  Testing::TempDir data_;
  engine::Engine engine_{engine::EngineOptions{
      .headless = true, .fixedDeltaTime = 1.0f / 60, .dataDir = data_.path, .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  std::unique_ptr<engine::Renderer> renderer_ = engine::Renderer::CreateHeadless(540, 960);
  Testing::PointerDriver pointer_{engine_};
};

TEST_F(MainSceneShell, StartsOnTheMenuWithNoDialog) {
  EXPECT_EQ(Screens().CurrentScreenName(), "Menu");
  EXPECT_TRUE(engine_.GetScene().Find("/UI/Screens/Menu")->ActiveInHierarchy());
  EXPECT_FALSE(engine_.GetScene().Find("/UI/Screens/Game")->ActiveInHierarchy());
  EXPECT_EQ(Dialogs().TopDialogName(), "");
  for (const char* dialog : {"/UI/Dialogs/Settings", "/UI/Dialogs/Pause"}) {
    EXPECT_FALSE(engine_.GetScene().Find(dialog)->ActiveInHierarchy()) << dialog;
  }
}

TEST_F(MainSceneShell, TheBackKeyClosesTheDialogInFront) {
  Dialogs().ShowDialog("Settings", false);
  Frames(30);
  Dialogs().ShowDialog("Pause", false);
  Frames(30);
  EXPECT_EQ(Dialogs().TopDialogName(), "Pause");
  auto back = [](engine::InputState& in) {
    in.KeyChange(engine::Key::Escape, true);
    in.KeyChange(engine::Key::Escape, false);
  };
  Frames(30, back);
  EXPECT_EQ(Dialogs().TopDialogName(), "Settings");
  Frames(30, back);
  EXPECT_EQ(Dialogs().TopDialogName(), "");
  EXPECT_FALSE(Dialogs().Busy());
  EXPECT_FALSE(engine_.GetScene().Find("/UI/Dialogs/Settings")->ActiveInHierarchy());
  Frames(30, back);  // nothing left to close: nothing happens, nothing throws
  EXPECT_EQ(Dialogs().TopDialogName(), "");
}

TEST_F(MainSceneShell, EveryListedDialogOpensInFrontAndClosesAgain) {
  Screens().Switch("Game");
  Frames(5);
  for (const char* name : {"Settings", "Pause", "Diary", "PrivacyPolicy", "Levels", "Rate", "Hint", "Shop",
                           "Information", "EntityDescription", "Help"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(Dialogs().ShowDialog(name, false), nullptr);
    Frames(40);
    EXPECT_EQ(Dialogs().TopDialogName(), name);
    EXPECT_TRUE(engine_.GetScene().Find(std::string("/UI/Dialogs/") + name)->ActiveInHierarchy());
    Draw((std::string("dialog_") + name).c_str());
    Dialogs().CloseDialog(name);
    Frames(40);
    EXPECT_EQ(Dialogs().TopDialogName(), "");
    EXPECT_FALSE(Dialogs().Busy());
    EXPECT_FALSE(engine_.GetScene().Find(std::string("/UI/Dialogs/") + name)->ActiveInHierarchy());
  }
}

TEST_F(MainSceneShell, TheLevelListShowsTheIntroComicsPictureThenRooms1To4) {
  // Built from the scene's own list: a button per level named by its index.
  ILevelsController& levels = *Context::Resolve<ILevelsController>();
  ASSERT_EQ(levels.TotalLevelsCount(), 5);
  Dialogs().ShowDialog("Levels", false);
  Frames(40);
  const std::string content = "/UI/Dialogs/Levels/Panel/Scroll/Content/";
  engine::SceneObject* comic = engine_.GetScene().Find(content + "Level000");
  ASSERT_NE(comic, nullptr);
  EXPECT_EQ(comic->Find("Number"), nullptr) << "the comic has its picture, no number";
  for (int id = 1; id <= 4; ++id) {
    auto* number = engine_.GetScene().Find(content + "Level00" + std::to_string(id) + "/Number");
    ASSERT_NE(number, nullptr) << id;
    EXPECT_EQ(number->GetComponent<engine::UiText>()->Text(), std::to_string(id)) << "room " << id;
  }
  EXPECT_EQ(engine_.GetScene().Find(content + "Level005"), nullptr);
  Draw("main_levels");
}

TEST_F(MainSceneShell, APauseDialogOverTheGameScreenDrawsOverADimmedRoom) {
  Screens().Switch("Game");
  Frames(5);
  const engine::Image room = Draw("game");
  Context::Resolve<ISceneCameraController>()->FadeOut();
  Dialogs().ShowDialog("Pause", false);
  Frames(40);
  const engine::Image paused = Draw("game_pause");
  ASSERT_EQ(paused.width, 540);
  // The panel's paper beside its buttons, the room dimmed in the corner beside the panel.
  engine::Rgba8 panel = paused.At(70, 480);
  EXPECT_GT(Brightness(panel), 600) << int(panel.r) << "," << int(panel.g) << "," << int(panel.b);
  EXPECT_LT(Brightness(paused.At(10, 470)), Brightness(room.At(10, 470)));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
