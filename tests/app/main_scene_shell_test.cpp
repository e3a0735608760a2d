// The interface shell in the real main scene: the screens and dialogs it lists, the back key and
// what the player sees with a dialog over the game screen. Set NOLVEX_SHOTS to a folder to keep
// the pictures drawn here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/pointer_driver.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/small_dialogs.h"
#include "ui/screens_controller.h"
#include "ui/widgets.h"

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
  std::vector<bool> Switches() {
    const IPreferencesController& p = *Context::Resolve<IPreferencesController>();
    return {p.SoundsEnabled(), p.MusicEnabled(), p.TutorialEnabled(), p.NotificationsEnabled(), p.UserRated()};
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

// The scene's own list, so that a dialog added later is covered too.
const std::vector<DialogData>& ListedDialogs(DialogsController& dialogs) {
  auto type = engine::TypeRegistry::FindComponentType("DialogsController");
  return *static_cast<const std::vector<DialogData>*>(type->FindField("_dialogs")->address(type->Self(dialogs)));
}

// A button acts when its press animation ends. If its dialog has closed by then (the back key,
// or another button of it), the press does nothing: it neither fails nor closes the dialog that
// is in front now.
TEST_F(MainSceneShell, APressThatOutlivesItsDialogDoesNothing) {
  Screens().Switch("Game");
  Frames(5);
  const std::vector<DialogData> listed = ListedDialogs(Dialogs());
  ASSERT_GE(listed.size(), 10u);
  auto closeAll = [&] {
    for (const DialogData& dialog : listed) Dialogs().CloseDialog(dialog.name);
    Frames(40);
  };
  auto back = [](engine::InputState& in) {
    in.KeyChange(engine::Key::Escape, true);
    in.KeyChange(engine::Key::Escape, false);
  };
  int pressed = 0;
  for (const DialogData& dialog : listed) {
    const std::string object = dialog.view->Owner()->Name();
    // Behind it: nothing, or the level list (drawn first, so it never covers the buttons).
    for (const char* under : {"", "Levels"}) {
      if (dialog.name == under) continue;
      if (*under) Dialogs().ShowDialog(under, false);
      Frames(40);
      Dialogs().ShowDialog(dialog.name, false);
      Frames(40);
      // The buttons and the check boxes, each with its press lock.
      std::vector<std::pair<engine::SceneObject*, std::function<bool()>>> controls;
      for (InterfaceButton* button : dialog.view->Owner()->GetComponentsInChildren<InterfaceButton>()) {
        controls.emplace_back(button->Owner(), [button] { return button->Locked(); });
      }
      for (Checkbox* box : dialog.view->Owner()->GetComponentsInChildren<Checkbox>()) {
        controls.emplace_back(box->Owner(), [box] { return box->Locked(); });
      }
      for (const auto& [control, locked] : controls) {
        // Closed by the back key where the dialog takes it, by its own name where it must be answered.
        for (bool byBackKey : {true, false}) {
          if (byBackKey && (object == "PrivacyPolicy" || object == "LevelComplete")) continue;
          SCOPED_TRACE(dialog.name + " " + control->Path() + (*under ? " over Levels" : "") +
                       (byBackKey ? ", the back key" : ", closed by name"));
          if (Dialogs().TopDialogName() != object) {
            Dialogs().ShowDialog(dialog.name, false);
            Frames(40);
          }
          ASSERT_EQ(Dialogs().TopDialogName(), object);
          CoreTests::LogCapture log;
          const std::vector<bool> switches = Switches();
          pointer_.Tap(Testing::CentreOf(*control->GetComponent<engine::RectTransform>()));
          if (!locked()) continue;  // covered by another control of its dialog
          ++pressed;
          if (byBackKey) {
            Frames(1, back);
          } else {
            Dialogs().CloseDialog(dialog.name);
          }
          Frames(40);
          EXPECT_EQ(Dialogs().TopDialogName(), *under ? "Levels" : "");
          EXPECT_EQ(Screens().CurrentScreenName(), "Game");
          EXPECT_FALSE(dialog.view->Owner()->ActiveSelf());
          EXPECT_EQ(Switches(), switches);
          for (const engine::LogEntry& entry : log.entries) {
            EXPECT_NE(entry.level, engine::LogLevel::Error) << entry.text;
          }
        }
      }
      closeAll();
    }
  }
  EXPECT_GE(pressed, 60) << "most controls of the dialogs were reached";
}

// Two buttons of one dialog pressed within one press time: the first closes it, so the second
// does nothing, neither here nor to the dialog behind it.
TEST_F(MainSceneShell, TheSecondOfTwoQuickPressesOnADialogDoesNothing) {
  Screens().Switch("Game");
  Frames(5);
  Dialogs().ShowDialog("Levels", false);
  Frames(40);
  Dialogs().ShowDialog("Pause", false);
  Frames(40);
  CoreTests::LogCapture log;
  auto centre = [this](const char* path) {
    return Testing::CentreOf(*engine_.GetScene().Find(path)->GetComponent<engine::RectTransform>());
  };
  pointer_.Tap(centre("/UI/Dialogs/Pause/Panel/ResumeButton"));
  pointer_.Tap(centre("/UI/Dialogs/Pause/Panel/MenuButton"));
  Frames(60);
  EXPECT_EQ(Dialogs().TopDialogName(), "Levels");
  EXPECT_EQ(Screens().CurrentScreenName(), "Game") << "the menu button's return did not run";
  for (const engine::LogEntry& entry : log.entries) EXPECT_NE(entry.level, engine::LogLevel::Error) << entry.text;
}

TEST_F(MainSceneShell, TheLevelListShowsTheIntroComicsPictureThenEachRoomsNumber) {
  // Built from the scene's own list: a button per level named by its index.
  ILevelsController& levels = *Context::Resolve<ILevelsController>();
  const int count = levels.TotalLevelsCount();
  ASSERT_GE(count, 5);
  Dialogs().ShowDialog("Levels", false);
  Frames(40);
  const std::string content = "/UI/Dialogs/Levels/Panel/Scroll/Content/";
  engine::SceneObject* comic = engine_.GetScene().Find(content + "Level000");
  ASSERT_NE(comic, nullptr);
  EXPECT_EQ(comic->Find("Number"), nullptr) << "the comic has its picture, no number";
  // Only the intro comic stands before the rooms, so each room's number is its index.
  for (int id = 1; id < count; ++id) {
    auto* number = engine_.GetScene().Find(content + LevelsDialogController::ButtonName(id) + "/Number");
    ASSERT_NE(number, nullptr) << id;
    EXPECT_EQ(number->GetComponent<engine::UiText>()->Text(), std::to_string(id)) << "room " << id;
  }
  EXPECT_EQ(engine_.GetScene().Find(content + LevelsDialogController::ButtonName(count)), nullptr);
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
