// The daily bonus and the reminders in the real main scene: the bonus waits behind the privacy
// dialog of a first start and is taken with the real buttons; a stored date that does not exist
// does not stop the menu's start-up; the reminders follow the game to the background and back.
// Set NOLVEX_SHOTS to a folder to keep the pictures drawn here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/game_app.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/preferences.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/notifications.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/storage.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/wall_clock.h"
#include "level_framework/pointer_driver.h"
#include "temp_dir.h"
#include "ui/daily_bonus_dialog.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::DateTime;

constexpr int kSettleFrames = 60;  // a dialog's transition at 60 frames a second, with slack

// The stored form of the bonus date. The first test compares it as an exact string, so key
// spelling, key order and the unpadded numbers all matter. Nothing checks the date, which lets a
// test store 30 February.
std::string Record(int year, int month, int day) {
  return R"({"lastBonusYear":)" + std::to_string(year) + R"(,"lastBonusMounth":)" + std::to_string(month) +
         R"(,"lastBonusDay":)" + std::to_string(day) + "}";
}

class MainSceneBonus : public ::testing::Test {
 protected:
  MainSceneBonus() {
    // The clock reads now_ at each call, so a test moves time just by assigning to it.
    engine::WallClock::SetSource([this] { return now_; });
  }
  ~MainSceneBonus() override {
    // The source holds `this` and must go before the fixture does; the scheduled notifications are
    // shared too and would reach the next test.
    engine::WallClock::SetSource(nullptr);
    engine::Notifications::Reset();
  }

  // The game started with this record stored; agreed: the privacy policy is already accepted.
  void StartGame(std::optional<std::string> stored, bool agreed) {
    engine::Notifications::Reset();
    RegisterGameTypes();
    RegisterReminderTypes();
    // Stored before the scene loads, so that the start-up finds it; without a value the store is
    // left as it is.
    if (stored) engine_.Store().Set(DailyBonusController::KeyLastBonusDate, *stored);
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    if (agreed) {
      // Set before the first frame runs, so that the menu starts with the policy already accepted.
      Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    }
    ui_.Attach(*renderer_);
    Frames(kSettleFrames);
  }
  void Frames(int n) { pointer_.Frames(n); }
  std::string TopDialog() { return DialogsController::Default()->TopDialogName(); }
  // The path must name an existing object; a closed dialog is still found and gives false.
  bool Active(const std::string& path) { return engine_.GetScene().Find(path)->ActiveInHierarchy(); }
  void Tap(const std::string& path) {
    auto* rect = engine_.GetScene().Find(path)->GetComponent<engine::RectTransform>();
    // A failed assertion here leaves only this helper, and the test goes on.
    ASSERT_NE(rect, nullptr) << path;
    pointer_.Tap(Testing::CentreOf(*rect));
    Frames(kSettleFrames);
  }
  void Draw(const char* name) {
    renderer_->DrawFrame(engine_.GetScene());
    // The frame is drawn even when no folder is set; only the saving is left out.
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer_->SaveScreenshot(std::filesystem::path(dir) / (std::string(name) + ".png"));
    }
  }
  int Balance() { return Context::Resolve<IPreferencesController>()->CrystalsBalance(); }

  // Five minutes past midnight: a bonus taken on 31 December counts as yesterday's, however few
  // minutes ago that was.
  DateTime now_ = DateTime::FromParts(2025, 1, 1, 0, 5);
  CoreTests::LogCapture log_;
  // Declared before the engine, and so destroyed after it: the folder outlasts the engine that
  // keeps its data there. The systems below take the engine and therefore follow it.
  Testing::TempDir data_;
  engine::Engine engine_{engine::EngineOptions{
      .headless = true, .fixedDeltaTime = 1.0f / 60, .dataDir = data_.path, .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  std::unique_ptr<engine::Renderer> renderer_ = engine::Renderer::CreateHeadless(540, 960);
  Testing::PointerDriver pointer_{engine_};
};

TEST_F(MainSceneBonus, TheBonusWaitsBehindThePrivacyDialogAndIsTakenWithItsButton) {
  StartGame(Record(2024, 12, 31), false);
  EXPECT_EQ(TopDialog(), "PrivacyPolicy");
  EXPECT_FALSE(Active("/UI/Dialogs/DailyBonus"));
  Tap("/UI/Dialogs/PrivacyPolicy/Panel/AgreeButton");
  // Tap has already run 60 frames for the privacy dialog to close; these give the bonus dialog
  // time to open after it.
  Frames(kSettleFrames);
  ASSERT_EQ(TopDialog(), "DailyBonus");
  Draw("main_daily_bonus");

  // Read just before the tap, so that crystals given during the start-up do not count towards the
  // 5.
  const int before = Balance();
  Tap("/UI/Dialogs/DailyBonus/Panel/ContinueButton");
  EXPECT_EQ(Balance(), before + 5);
  EXPECT_EQ(TopDialog(), "");
  EXPECT_FALSE(Active("/UI/Dialogs/DailyBonus"));
  // Taking the bonus moves the stored date from 31 December to the clock's day.
  EXPECT_EQ(engine_.Store().GetString(DailyBonusController::KeyLastBonusDate), Record(2025, 1, 1));
  auto reminder = engine::Notifications::FindScheduled(1);
  ASSERT_TRUE(reminder.has_value());
  // The next bonus is announced at 13:00 on the day after the one just taken, not 24 hours after
  // 0:05.
  EXPECT_EQ(reminder->fireTime, DateTime::FromParts(2025, 1, 2, 13));
  EXPECT_EQ(reminder->channelId, "GeneralChannel");
  EXPECT_EQ(reminder->text.empty(), false);
  // Without its first letter the word matches both "Exception" and "exception".
  EXPECT_EQ(log_.Count(engine::LogLevel::Error, "xception"), 0);
}

TEST_F(MainSceneBonus, TheRemindersFollowTheGameToTheBackgroundAndBack) {
  StartGame(Record(2025, 1, 1), true);
  EXPECT_EQ(TopDialog(), "") << "the bonus of today is taken";
  // The game goes to the background at 18:00, yet the expected time below is reckoned from the
  // start at 0:05: a day later is 0:05 on 2 January, which is put off to 13:00. Reckoned from the
  // pause it would be 18:00.
  now_ = DateTime::FromParts(2025, 1, 1, 18);
  engine_.NotifyPause(true);
  auto comeBack = engine::Notifications::FindScheduled(0);
  ASSERT_TRUE(comeBack.has_value());
  EXPECT_EQ(comeBack->fireTime, DateTime::FromParts(2025, 1, 2, 13)) << "a day after 0:05 is night";
  // Searching from position 0 can match only at the start, so this fails when the title is still a
  // bare translation key.
  EXPECT_EQ(comeBack->title.rfind("PushNotification", 0), std::string::npos) << "translated: " << comeBack->title;
  ASSERT_TRUE(engine::Notifications::FindScheduled(1).has_value());
  engine_.NotifyPause(false);
  // Coming back clears both reminders, 0 and 1, not just the one for a player who stays away.
  EXPECT_TRUE(engine::Notifications::Scheduled().empty());
}

TEST_F(MainSceneBonus, AStoredDateThatDoesNotExistDoesNotStopTheMenusStartUp) {
  StartGame(Record(2024, 2, 30), true);
  // A date that cannot be read as a real day does not count as today's bonus, so the dialog is
  // offered.
  EXPECT_EQ(TopDialog(), "DailyBonus");
  EXPECT_EQ(log_.Count(engine::LogLevel::Error, "xception"), 0);
  // Exactly one warning: the bad date must be reported, and not again on later frames.
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning, "2024-2-30 does not exist"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
