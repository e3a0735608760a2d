// The daily bonus on the game's own dialog: whether it is offered across midnight, month, year
// and leap-day ends and with a clock set back; stored dates that do not exist; taking it, once,
// also on a double tap; the queue behind an open dialog; the back key; the reminder it schedules.
// The clock is a test clock; storage, preferences and the dialog stack are the real services.
// Set NOLVEX_SHOTS to a folder to keep the picture of the dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/preferences.h"
#include "core/push_notifications.h"
#include "core/register_types.h"
#include "core/translations.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/localization.h"
#include "engine/notifications.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/storage.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "engine/wall_clock.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/daily_bonus_dialog.h"
#include "ui/dialogs_controller.h"
#include "ui/interface_controller.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::DateTime;
using Testing::Replace;

// Short frames, so that a second tap lands on the button while the dialog has only begun to drop.
constexpr float kStep = 0.02f;
// With kStep at 0.02 this is 40 * 0.02 = 0.8 of game time. If a dialog's show or hide action is
// made longer than that, the checks after a wait read a dialog that is still moving.
constexpr int kSettleFrames = 40;  // a dialog's show or hide transition with slack

// The left-out parts are zero, so At(2024, 6, 16) is midnight at the start of 16 June, the first
// moment of that day.
DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return DateTime::FromParts(year, month, day, hour, minute, second, ms);
}

// The text must match what the controller writes character for character, key order and spelling
// included, because the tests compare it with Stored() as a plain string. The numbers go in
// unchecked and unpadded, which lets a test store a date such as 2024-13-01 that At() is not meant
// for.
std::string Record(int year, int month, int day) {
  return R"({"lastBonusYear":)" + std::to_string(year) + R"(,"lastBonusMounth":)" + std::to_string(month) +
         R"(,"lastBonusDay":)" + std::to_string(day) + "}";
}

// The dialog stack with another dialog and the game's bonus dialog, over a dark screen.
constexpr const char* kScene = R"({
  "objects": [
    { "name": "PushNotifications", "components": [ { "type": "PushNotificationsController" } ] },
    { "name": "UI",
      "components": [
        { "type": "Canvas" },
        { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
          "screenMatchMode": "Expand" },
        { "type": "GraphicRaycaster" },
        { "type": "InterfaceController" }
      ],
      "children": [
        { "name": "Screen",
          "components": [
            { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
            { "type": "UiImage", "sprite": "sprites/ui/white.json", "color": "#1d2029", "raycastTarget": false }
          ] },
        { "name": "Dialogs",
          "components": [
            { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
            { "type": "DialogsController", "_hoverView": "UI/Dialogs/Hover",
              "_dialogs": [ { "name": "Other", "view": "UI/Dialogs/Other" },
                            { "name": "Daily Bonus", "view": "UI/Dialogs/DailyBonus" } ] }
          ],
          "children": [
            { "name": "Hover",
              "components": [
                { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                { "type": "UiImage", "sprite": "sprites/ui/white.json", "color": "#05060a00", "raycastTarget": false },
                { "type": "ImageView", "_showAction": "view_actions/dim_in.json", "_hideAction": "view_actions/fade_out.json" }
              ] },
            { "name": "Other",
              "components": [
                { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0],
                  "anchoredPosition": [0, -1500] },
                { "type": "View", "_showAction": "view_actions/dialog_in.json", "_hideAction": "view_actions/dialog_out.json" }
              ] },
            { "template": "ui/daily_bonus_dialog.json" }
          ] }
      ] }
  ]
})";

// A game start at `now`, with `stored` under "LastBonusDate" (nothing: the first start ever).
// The bonus is not asked for until Start() is called, as the menu does a step after it starts.
struct BonusScene {
  // The order of the body matters: the clock, language, services and stored record are in place
  // before the scene is built, and the dialogs are looked up only after it.
  explicit BonusScene(DateTime start, std::optional<std::string> stored = std::nullopt) : now(start), core(kStep) {
    // The source reads `now` through `this` at each call, so a test moves the clock by assigning
    // `now`. It also ties the clock to this object's address: a copy or a move of the scene would
    // leave it reading the old one. A second scene takes the clock over from the first.
    engine::WallClock::SetSource([this] { return now; });
    engine::Notifications::Reset();
    core.engine.SetScreenSize(540, 960);
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    translations->ChangeLanguage(engine::SystemLanguage::English);
    Replace<ILevelsController>(&levels);
    // Without `stored` nothing is written, so the first-start case relies on the storage holding
    // no record at this point.
    if (stored) engine::Storage::Current().Set(DailyBonusController::KeyLastBonusDate, *stored);
    // The dialog stack resolves the back-key layers when it wakes, as after the registry's start-up.
    scene.BeginConstruction();
    // The path given here is only a label for text held in kScene. The one file the text names as
    // a template, the bonus dialog, is the game's own, so the tests follow its real layout.
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/daily_bonus_scene.json", kScene), scene.Root());
    // This service is a component of the scene itself, so it can't be registered before Build has
    // made it, unlike the translations and levels above.
    Replace<IInterfaceController>(Testing::GetOrThrow<InterfaceController>(scene, "/UI"));
    scene.EndConstruction();
    dialogs = Testing::GetOrThrow<DialogsController>(scene, "/UI/Dialogs");
    bonus = Testing::GetOrThrow<DailyBonusController>(scene, "/UI/Dialogs/DailyBonus");
    ui.Attach(*renderer);
    Frames(3);  // started: the dialogs hidden, the reminders set up
  }
  // The clock source, notifications and localization are shared by the whole process. The body
  // runs before the members go, so the clock lets go of `now` while it still exists. When two
  // scenes overlap, the later one dies first and takes the clock source with it, so the earlier
  // one must not read the clock after that.
  ~BonusScene() {
    engine::WallClock::SetSource(nullptr);
    engine::Notifications::Reset();
    engine::Localization::Reset();
  }

  // What the menu's start-up asks, then time for a dialog to rise.
  void Start() {
    // A new bonus is looked for only by this call; frames alone don't bring one, as the run past
    // midnight shows.
    bonus->Initialize();
    Frames(kSettleFrames);
  }
  void Frames(int n) { pointer.Frames(n); }
  // True only while the bonus is on top of the stack, so a bonus queued behind another dialog
  // counts as not offered here. The name is that of the dialog's object, without the space that
  // its entry in the scene's `_dialogs` list has.
  bool Offered() const { return dialogs->TopDialogName() == "DailyBonus"; }
  // The raw text rather than a parsed date, so that a record left untouched can be told from one
  // written again in another form.
  std::string Stored() const { return engine::Storage::Current().GetString(DailyBonusController::KeyLastBonusDate); }
  int Balance() const { return PreferencesController::Default()->CrystalsBalance(); }
  // Worked out at each call from where the button is now. Once the dialog starts to drop the
  // result moves with it, so a test that taps twice keeps the first value.
  engine::Vec2 ContinueButton() {
    return Testing::CentreOf(*Testing::GetOrThrow<engine::RectTransform>(
        core.engine.GetScene(), "/UI/Dialogs/DailyBonus/Panel/ContinueButton"));
  }
  // The wait covers the button's press, the taking of the bonus and the dialog's way out, so
  // callers can check the end state at once.
  void TapContinue() {
    pointer.Tap(ContinueButton());
    Frames(kSettleFrames);
  }
  // Renders and returns the pixels on every call; only the file depends on NOLVEX_SHOTS. The name
  // becomes the file name, so two pictures need different ones.
  engine::Image Draw(const char* name) {
    renderer->DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / (std::string(name) + ".png"));
    }
    return renderer->ReadPixels();
  }

  // Members are built from top to bottom and destroyed in reverse, and several depend on that: the
  // clock reads `now`, the log is already capturing when the core scene starts, and the UI, event
  // and pointer drivers hold the engine inside `core`, so they must come after it.
  DateTime now;
  Testing::FakeLevels levels;  // outlives the registry that points at it
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  Testing::PointerDriver pointer{core.engine};
  TranslationsController* translations = nullptr;
  DialogsController* dialogs = nullptr;
  DailyBonusController* bonus = nullptr;
};

class DailyBonusTest : public ::testing::Test {
 protected:
  // Scene data finds component types by name, so all the types used in kScene and in the dialog's
  // template must be registered before the first scene is built. Once for the suite is enough.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterTranslationTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterShellTypes();
    RegisterWidgetTypes();
    RegisterReminderTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  // The scenes are locals of the test bodies, so they are gone before the caches are emptied here.
  // Resetting the root and both caches keeps a later suite from getting this one's assets.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// The lists are exact: an extra field or operation fails as a missing one does, and the empty
// lists say that PushNotificationsController has none. ButtonContinue must take no argument, as no
// kind is given for it.
TEST_F(DailyBonusTest, TheComponentsAreKnownToSceneData) {
  Testing::ExpectRegistered({"DailyBonusController", {"textValue", "bonusValue", "debugDayAdd"}, {"ButtonContinue"}});
  Testing::ExpectRegistered({"PushNotificationsController", {}, {}});
}

// ---- whether it is offered ----

TEST_F(DailyBonusTest, ItIsOfferedFromMidnightAfterTheLastBonusOn) {
  // `stored` has the constructor's optional type, but each row must fill it, because the loop
  // reads *c.stored.
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    DateTime now;
    bool offered;
  };
  // The rows close in on the boundary from both sides. With 15 June stored, 23:59:59.999 that day
  // is too early and 16 June 00:00 is already enough, so the comparison includes midnight. A clock
  // set back to 14 June is before that same moment and gets nothing.
  const std::vector<Case> cases = {
      {"the last bonus yesterday, a minute past midnight", Record(2024, 6, 14), At(2024, 6, 15, 0, 1), true},
      {"the last bonus today, a moment before midnight", Record(2024, 6, 15), At(2024, 6, 15, 23, 59, 59, 999), false},
      {"the last bonus today, in the morning", Record(2024, 6, 15), At(2024, 6, 15, 8), false},
      {"the last bonus yesterday, at midnight sharp", Record(2024, 6, 15), At(2024, 6, 16), true},
      {"across a month end", Record(2024, 6, 30), At(2024, 7, 1, 0, 0, 1), true},
      {"on the last day of a month", Record(2024, 7, 31), At(2024, 7, 31, 22), false},
      {"across a 31-day month end", Record(2024, 7, 31), At(2024, 8, 1, 9), true},
      {"across a year end", Record(2024, 12, 31), At(2025, 1, 1), true},
      {"on New Year's Eve", Record(2024, 12, 31), At(2024, 12, 31, 23, 59), false},
      {"into a leap day", Record(2024, 2, 28), At(2024, 2, 29, 7), true},
      {"out of a leap day", Record(2024, 2, 29), At(2024, 3, 1, 7), true},
      {"months later", Record(2023, 1, 1), At(2024, 6, 15, 12), true},
      {"the clock set back to an earlier day", Record(2024, 6, 15), At(2024, 6, 14, 20), false},
      {"a year stored as 0: the date is not rebuilt", Record(0, 6, 15), At(2024, 6, 15, 12), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BonusScene s(c.now, c.stored);
    s.Start();
    EXPECT_EQ(s.Offered(), c.offered);
    // The controller's own answer is checked beside the dialog on screen, so that neither can
    // change without the other.
    EXPECT_EQ(s.bonus->BonusOffered(), c.offered);
    EXPECT_EQ(s.Stored(), *c.stored) << "written back as it was read";
  }
}

TEST_F(DailyBonusTest, TheFirstStartEverStoresTodayAndOffersNothing) {
  // No record is passed. One minute before the year ends, a date taken from the wrong day would
  // also show a wrong month and year.
  BonusScene s(At(2024, 12, 31, 23, 59));
  s.Start();
  EXPECT_FALSE(s.Offered());
  EXPECT_EQ(s.Stored(), Record(2024, 12, 31));
  EXPECT_EQ(s.bonus->LastBonusDate(), At(2024, 12, 31)) << "midnight of that day";
  // The next start, after midnight, offers it.
  BonusScene next(At(2025, 1, 1, 0, 0, 1), s.Stored());
  // Only about a minute of clock time has passed since the first start, yet the bonus is due: the
  // calendar day counts, not 24 hours.
  next.Start();
  EXPECT_TRUE(next.Offered());
}

TEST_F(DailyBonusTest, ARunPastMidnightGetsNoNewBonusUntilTheNextStart) {
  BonusScene s(At(2024, 6, 15, 23, 50), Record(2024, 6, 15));
  s.Start();
  // The running scene sees the new time at its next look at the clock. Start() is deliberately not
  // called again, since that would stand for a new start.
  s.now = At(2024, 6, 16, 0, 30);
  s.Frames(kSettleFrames);
  EXPECT_FALSE(s.Offered());
  EXPECT_EQ(s.dialogs->TopDialogName(), "");
}

// A stored day that does not exist is not rebuilt: the start goes on and the bonus is offered.
TEST_F(DailyBonusTest, AStoredDateThatDoesNotExistNeverStopsTheStart) {
  struct Case {
    std::string stored;
    bool warned;
  };
  // The rows break one part at a time: 29 February in a common year, months 13 and 0, 31 April,
  // days 0 and -3, and years past the calendar's end. Year -1 is turned away before a date is
  // tried, so it alone expects no warning.
  const std::vector<Case> cases = {
      {Record(2023, 2, 29), true},        {Record(2024, 13, 1), true}, {Record(2024, 0, 10), true},
      {Record(2024, 4, 31), true},        {Record(2024, 6, 0), true},  {Record(2024, 6, -3), true},
      {Record(10000, 1, 1), true},        {Record(-1, 6, 15), false},  // a year below 1 is not a date at all
      {Record(2147483647, 12, 31), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    BonusScene s(At(2024, 6, 15, 12), c.stored);
    // Initialize() is called directly instead of through Start(), so that the check for exceptions
    // covers the controller's own work and not the frames after it.
    EXPECT_NO_THROW(s.bonus->Initialize());
    s.Frames(kSettleFrames);
    EXPECT_TRUE(s.Offered());
    EXPECT_EQ(s.Stored(), c.stored) << "left for the bonus to replace";
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "does not exist; the bonus is offered"), c.warned ? 1 : 0);
    s.TapContinue();
    // Taking the bonus is what repairs the record: the impossible date gives way to today's.
    EXPECT_EQ(s.Stored(), Record(2024, 6, 15));
  }
}

TEST_F(DailyBonusTest, AnUnreadableRecordStartsOverFromToday) {
  // None of these yields three numbers: the first is not JSON, the second has its year as a string
  // and the third is an array. They are treated like a first start, while a record with readable
  // numbers but an impossible date gets the bonus.
  for (const char* stored : {"not json", R"({"lastBonusYear":"2024","lastBonusMounth":6,"lastBonusDay":15})", "[]"}) {
    SCOPED_TRACE(stored);
    BonusScene s(At(2024, 6, 15, 12), std::string(stored));
    EXPECT_NO_THROW(s.bonus->Initialize());
    s.Frames(kSettleFrames);
    EXPECT_FALSE(s.Offered());
    EXPECT_EQ(s.Stored(), Record(2024, 6, 15));
  }
}

// ---- taking it ----

TEST_F(DailyBonusTest, ContinueAddsTheCrystalsStoresTodayAndSchedulesTheReminder) {
  // The reminder is due at 13:00 on the next calendar day, however late the bonus is taken. Taken
  // on 15 June at 00:01 it is almost 37 hours away; taken on 30 June at 23:59:59 it is about 13
  // hours away.
  struct Case {
    DateTime taken;
    std::string stored;
    DateTime reminder;
  };
  const std::vector<Case> cases = {
      {At(2024, 6, 15, 0, 1), Record(2024, 6, 15), At(2024, 6, 16, 13)},
      {At(2024, 6, 30, 23, 59, 59), Record(2024, 6, 30), At(2024, 7, 1, 13)},
      {At(2024, 12, 31, 23, 59, 59, 999), Record(2024, 12, 31), At(2025, 1, 1, 13)},
      {At(2024, 2, 28, 18), Record(2024, 2, 28), At(2024, 2, 29, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken.ToString());
    // The stored day lies before every `taken` in the table, so the bonus is due in each row.
    BonusScene s(c.taken, Record(2023, 12, 1));
    s.Start();
    ASSERT_TRUE(s.Offered());
    EXPECT_EQ(Testing::GetOrThrow<engine::UiText>(s.core.engine.GetScene(), "/UI/Dialogs/DailyBonus/Panel/Reward/Value")
                  ->Text(),
              "5");
    // The balance comes from the real preferences, so the test measures the change and assumes no
    // starting amount.
    const int before = s.Balance();
    s.TapContinue();
    EXPECT_EQ(s.Balance(), before + 5);
    EXPECT_EQ(s.Stored(), c.stored);
    EXPECT_EQ(s.dialogs->TopDialogName(), "");
    // Leaving the stack is not enough: the object must also be switched off once its hide
    // transition has ended.
    EXPECT_FALSE(s.core.engine.GetScene().Find("/UI/Dialogs/DailyBonus")->ActiveInHierarchy());
    // The reminder checks must stay above the second scene, whose constructor resets the
    // notifications.
    auto reminder = engine::Notifications::FindScheduled(1);
    ASSERT_TRUE(reminder.has_value());
    EXPECT_EQ(reminder->fireTime, c.reminder);
    EXPECT_FALSE(engine::Notifications::FindScheduled(0).has_value()) << "only the bonus reminder";
    // Started again the same day: nothing more.
    BonusScene again(c.taken, s.Stored());
    again.Start();
    EXPECT_FALSE(again.Offered());
  }
}

// From the largest value less 2, adding 5 would pass the int range by 3, and signed overflow is
// undefined in C++. The result must stop at 2147483647, also when the balance is already there and
// nothing can be added.
TEST_F(DailyBonusTest, TheBonusOnANearlyFullBalanceStopsAtTheLargest) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  for (int before : {kLargest - 2, kLargest}) {
    SCOPED_TRACE(before);
    BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
    PreferencesController::Default()->SetCrystalsBalance(before);
    s.Start();
    ASSERT_TRUE(s.Offered());
    s.TapContinue();
    EXPECT_EQ(s.Balance(), kLargest);
    // The saved text is checked as well as the value in memory, so a clamp made only when reading
    // would not pass.
    EXPECT_NE(engine::Storage::Current().GetString("Preferences").find(R"("crystalsBalance":2147483647})"),
              std::string::npos);
  }
}

TEST_F(DailyBonusTest, ADoubleTapAddsTheCrystalsOnce) {
  BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
  s.Start();
  ASSERT_TRUE(s.Offered());
  const int before = s.Balance();
  // The check of log levels at the end then covers only what the two taps and the direct call
  // write.
  s.log.entries.clear();  // the small scene's start-up names the services it lacks
  auto* button =
      Testing::GetOrThrow<InterfaceButton>(s.core.engine.GetScene(), "/UI/Dialogs/DailyBonus/Panel/ContinueButton");
  // Kept from before the first tap, while the dialog is at rest, so both taps go down at the same
  // place on the screen.
  const engine::Vec2 at = s.ContinueButton();
  s.pointer.Tap(at);
  // The second tap goes down while the first one's press plays and lifts just after it was taken.
  s.pointer.Press(at);
  // Stepping one frame at a time stops on the very frame the bonus is paid, which puts the release
  // at the start of the dialog's drop, with the button still close to the finger. The limit of 30
  // frames ends the loop if the first tap is never taken, and the next check then fails.
  for (int i = 0; i < 30 && s.Balance() == before; ++i) s.Frames(1);
  ASSERT_EQ(s.Balance(), before + 5);
  s.pointer.Release();
  EXPECT_FALSE(button->Locked()) << "the dialog is closing: the second tap is not taken";
  s.Frames(kSettleFrames);
  // Checked again after the wait, because a second payment could come some frames after the
  // release, as the first one did.
  EXPECT_EQ(s.Balance(), before + 5);
  // And a handler called twice in code.
  s.bonus->ButtonContinue();
  EXPECT_EQ(s.Balance(), before + 5);
  for (const auto& e : s.log.entries) {
    EXPECT_EQ(e.level, engine::LogLevel::Info) << e.text << ": the second call fails nowhere";
  }
}

TEST_F(DailyBonusTest, ItWaitsBehindAnOpenDialog) {
  BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
  s.dialogs->ShowDialog("Other", false);
  s.Frames(kSettleFrames);
  // The bonus is asked for while the other dialog is fully open, and has the usual time to rise,
  // so its absence below is not just a matter of waiting longer.
  s.Start();
  EXPECT_EQ(s.dialogs->TopDialogName(), "Other");
  // ActiveSelf looks at the object's own switch, so this shows that the queued dialog was not
  // turned on at all, rather than hidden by a parent.
  EXPECT_FALSE(s.core.engine.GetScene().Find("/UI/Dialogs/DailyBonus")->ActiveSelf());
  s.dialogs->CloseDialog("Other");
  s.Frames(kSettleFrames);
  // Nothing asks for the bonus a second time: closing the other dialog is enough to bring up the
  // queued one.
  EXPECT_TRUE(s.Offered());
}

TEST_F(DailyBonusTest, TheBackKeyClosesItWithoutTakingItSoTheNextStartOffersItAgain) {
  BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
  s.Start();
  ASSERT_TRUE(s.Offered());
  const int before = s.Balance();
  s.pointer.BackKey();
  s.Frames(kSettleFrames);
  EXPECT_EQ(s.dialogs->TopDialogName(), "");
  EXPECT_EQ(s.Balance(), before);
  // The record still says 14 June, and this is what makes the start at 18:00 on the same day offer
  // the bonus again.
  EXPECT_EQ(s.Stored(), Record(2024, 6, 14));
  BonusScene next(At(2024, 6, 15, 18), s.Stored());
  next.Start();
  EXPECT_TRUE(next.Offered());
}

TEST_F(DailyBonusTest, WithRemindersOffTakingTheBonusSchedulesNothing) {
  BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
  // Switched off after the constructor's frames have set the reminders up, so the setting must
  // also be respected when it changes during a run.
  Context::Resolve<IPreferencesController>()->SetNotificationsEnabled(false);
  s.Start();
  s.TapContinue();
  // Shows that the bonus really was taken; without this the empty schedule below would also pass
  // if the tap had missed.
  EXPECT_EQ(s.Stored(), Record(2024, 6, 15));
  EXPECT_TRUE(engine::Notifications::Scheduled().empty());
}

// ---- the picture ----

int Blueness(engine::Rgba8 c) {
  // Blue less the mean of red and green, in whole numbers, with alpha ignored. Any grey gives 0, a
  // blue of (40, 80, 200) gives 200 - 60 = 140, and a warm paper tone of (240, 230, 200) gives 200
  // - 235 = -35.
  return c.b - (c.r + c.g) / 2;
}

TEST_F(DailyBonusTest, TheDialogShowsItsTextsThePictureAndTheNumberOfCrystals) {
  BonusScene s(At(2024, 6, 15, 9), Record(2024, 6, 14));
  s.Start();
  ASSERT_TRUE(s.Offered());
  const engine::Image shot = s.Draw("daily_bonus");
  // The image must be as wide as the screen set in BonusScene, because screen positions are used
  // below as pixel positions without scaling.
  ASSERT_EQ(shot.width, 540);
  const std::string panel = "/UI/Dialogs/DailyBonus/Panel/";
  auto text = [&](const std::string& path) {
    return Testing::GetOrThrow<engine::UiText>(s.core.engine.GetScene(), panel + path)->Text();
  };
  EXPECT_EQ(text("Title"), "Daily bonus");
  EXPECT_EQ(text("Text"), "Welcome back! Here are your crystals for today.");
  EXPECT_EQ(text("ContinueButton/Label"), "Collect");
  // The big crystal in the middle of the picture is blue; the panel's paper around it is not.
  const engine::Vec2 picture =
      Testing::CentreOf(*Testing::GetOrThrow<engine::RectTransform>(s.core.engine.GetScene(), panel + "Picture"));
  // Screen positions count up from the bottom while image rows count down from the top, so y is
  // flipped. In a picture 960 high, a centre at 500 falls in row 960 - 1 - 500 = 459, and a
  // smaller row lies higher up.
  const int x = static_cast<int>(picture.x), y = shot.height - 1 - static_cast<int>(picture.y);
  EXPECT_GT(Blueness(shot.At(x, y)), 60);
  EXPECT_LT(Blueness(shot.At(x, y - 150)), 0) << "the paper above the picture";
  // The dialog is open and no frame runs before the next checks, so the texts must change within
  // the call itself.
  s.translations->ChangeLanguage(engine::SystemLanguage::Russian);
  EXPECT_EQ(text("Title"), "Ежедневный бонус");
  EXPECT_EQ(text("ContinueButton/Label"), "Забрать");
  // The pixels are not checked this time; the call draws the dialog with the Russian texts and
  // keeps the picture when a folder is set.
  s.Draw("daily_bonus_ru");
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
