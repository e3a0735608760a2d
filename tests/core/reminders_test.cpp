// The reminders: when the come-back and daily-bonus reminders fall due around the hour limits,
// midnight, month and year ends; what going to the background, coming back and quitting
// schedule and cancel; the settings and progress that stop them; the service failures that
// play survives. The clock is a test clock; the phone's service is the engine's stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/push_notifications.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "core_scene.h"
#include "engine/notifications.h"
#include "engine/random.h"
#include "engine/wall_clock.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

using engine::DateTime;
using engine::LocalNotification;
using engine::Notifications;
using engine::WallClock;

// Minutes, seconds and milliseconds default to zero, so At(2024, 6, 15, 10) is 10:00:00.000 sharp.
// The hour-limit cases rely on that exactness.
DateTime At(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0) {
  return DateTime::FromParts(year, month, day, hour, minute, second, ms);
}

// Name T as the interface, as in Replace<ILevelsController>(&levels): the key is made from T's
// full name, and the fake's own type would register it under a key nobody resolves. Remove runs
// only when the key is already listed, so this works whether or not the core scene registered a
// service of that kind. The registry receives a plain pointer, and the caller keeps the fake
// alive.
template <class T>
void Replace(T* service) {
  const auto& keys = Context::Instance()->RegisteredKeys();
  if (std::find(keys.begin(), keys.end(), FullTypeName<T>()) != keys.end()) Context::Remove<T>();
  Context::Set<T>(service);
}

// The key comes back inside the text, so a test can tell from a scheduled title or message which
// key was drawn, without loading a real translation table.
class FakeTranslations final : public ITranslationsController {
 public:
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::English; }
  std::string GetTranslatedText(const std::string& key) const override { return "text of " + key; }
  void ChangeLanguage(engine::SystemLanguage) override {}
  void ChangeLanguage() override {}
  void AddOnSwitchLanguageHandler(LanguageSwitchHandler) override {}
  void RemoveOnSwitchLanguageHandler(const LanguageSwitchHandler&) override {}
};

// Only the progress matters to the reminders.
class ProgressLevels final : public ILevelsController {
 public:
  int Progress() override { return progress; }
  int CompletedLevelsCount() override { return 0; }
  int TotalLevelsCount() const override { return 100; }
  int NextLevelId() const override { return 0; }
  int ContinueLevelId() override { return 0; }
  int CurrentLevelId() const override { return -1; }
  std::string CurrentLevelPath() const override { return {}; }
  LevelType CurrentLevelType() const override { return LevelType::Level; }
  int64_t LevelPlayTime() const override { return 0; }
  TaskPtr LoadLevel(int) override { return nullptr; }
  TaskPtr UnloadLevel() override { return nullptr; }
  TaskPtr ReloadLevel() override { return nullptr; }
  void ActivateLevel() override {}
  void OpenNextLevel() override {}
  void ResolveCurrentLevel() override {}
  void ChangeLevelState(int, LevelState) override {}
  LevelState GetLevelState(int) override { return LevelState::OPENED; }
  LevelType GetLevelType(int) const override { return LevelType::Level; }
  int GetNameLevelId(int id) const override { return id; }
  bool LevelExist(int) const override { return true; }

  // Tests change this after the controller has started; 40 leaves rooms to solve, and 100 means
  // every room is solved.
  int progress = 40;
};

// The game started at `start`: the controller has started, with the preferences of a first run
// (reminders on) and rooms left to solve.
struct RemindersScene {
  // The members, the core scene included, are built before this body runs. The clock, the seed and
  // the fakes are set before the component is created and the first frame runs, so the session
  // start the controller records is `start`. The clock source captures `this`, so the scene has to
  // stay where it was built.
  explicit RemindersScene(DateTime start) : now(start) {
    WallClock::SetSource([this] { return now; });
    Notifications::Reset();
    engine::Random::InitState(7);
    Replace<ITranslationsController>(&translations);
    Replace<ILevelsController>(&levels);
    controller = core.engine.GetScene().CreateObject("PushNotifications")->AddComponent<PushNotificationsController>();
    core.engine.Frame();
  }
  // The clock source and the notification store are static and would reach into the next test. The
  // body runs before the members are destroyed, so the source is detached while `now` still
  // exists.
  ~RemindersScene() {
    WallClock::SetSource(nullptr);
    Notifications::Reset();
  }

  IPreferencesController& Preferences() { return *Context::Resolve<IPreferencesController>(); }
  // The clock moves first, because the due times are worked out from the current time while the
  // pause is being handled.
  void ToBackground(DateTime when) {
    now = when;
    core.engine.NotifyPause(true);
  }
  void ToForeground(DateTime when) {
    now = when;
    core.engine.NotifyPause(false);
  }
  // The ids come in the order of the store, and the tests compare whole lists such as {0, 1}, so a
  // reminder scheduled twice would show up as well.
  std::vector<int> ScheduledIds() const {
    std::vector<int> ids;
    for (const LocalNotification& n : Notifications::Scheduled()) ids.push_back(n.id);
    return ids;
  }
  // A missing reminder throws with its id, so the test fails with a clear message instead of
  // reading an empty optional.
  DateTime FireTime(int id) const {
    auto n = Notifications::FindScheduled(id);
    if (!n) throw std::runtime_error("reminder " + std::to_string(id) + " is not scheduled");
    return n->fireTime;
  }

  DateTime now;
  FakeTranslations translations;  // the fakes outlive the registry that points at them
  ProgressLevels levels;
  LogCapture log;
  CoreScene core;
  PushNotificationsController* controller = nullptr;
};

// Milliseconds are added without padding: 59.999 s ends in ".999", a whole second in ".0". That is
// enough for comparing, since both sides go through this function.
std::string Show(DateTime t) {
  return t.ToString() + "." + std::to_string(t.Millisecond());
}

// ---- when they fall due ----

TEST(Reminders, TheComeBackReminderIsDueADayAfterTheStartWithinWakingHours) {
  // The due time is the start plus 24 hours if that hour lies from 9:00 up to but not including
  // 23:00 and the moment is still ahead. Otherwise it is 13:00 on the day after scheduling.
  // Started on June 15 at 10:00 and away at 18:00, it gives June 16 at 10:00; started at 8:15, it
  // gives June 16 at 13:00.
  struct Case {
    const char* what;
    DateTime start;
    DateTime background;
    DateTime due;
  };
  // The cases sit on both sides of each limit: 8:59:59.999 falls back while 9:00 is kept, and
  // 22:59:59 is kept while 23:00 falls back. The later ones carry the date over month, year and
  // leap-day ends.
  const std::vector<Case> cases = {
      {"started 10:00, away at 18:00", At(2024, 6, 15, 10), At(2024, 6, 15, 18), At(2024, 6, 16, 10)},
      {"started 9:00 sharp", At(2024, 6, 15, 9), At(2024, 6, 15, 12), At(2024, 6, 16, 9)},
      {"started 8:59:59.999", At(2024, 6, 15, 8, 59, 59, 999), At(2024, 6, 15, 12), At(2024, 6, 16, 13)},
      {"started 8:15", At(2024, 6, 15, 8, 15), At(2024, 6, 15, 9), At(2024, 6, 16, 13)},
      {"started 22:59:59", At(2024, 6, 15, 22, 59, 59), At(2024, 6, 15, 23, 10), At(2024, 6, 16, 22, 59, 59)},
      {"started 23:00 sharp", At(2024, 6, 15, 23), At(2024, 6, 15, 23, 10), At(2024, 6, 16, 13)},
      {"started 23:30", At(2024, 6, 15, 23, 30), At(2024, 6, 15, 23, 45), At(2024, 6, 16, 13)},
      // The fallback is the day after the day of scheduling, not of the start.
      {"started 23:30, away after midnight", At(2024, 6, 15, 23, 30), At(2024, 6, 16, 0, 30), At(2024, 6, 17, 13)},
      {"started at midnight", At(2024, 6, 15, 0), At(2024, 6, 15, 1), At(2024, 6, 16, 13)},
      {"across a month end", At(2024, 6, 30, 10), At(2024, 6, 30, 11), At(2024, 7, 1, 10)},
      {"across a year end", At(2024, 12, 31, 12), At(2024, 12, 31, 20), At(2025, 1, 1, 12)},
      {"into a leap day", At(2024, 2, 28, 10), At(2024, 2, 28, 11), At(2024, 2, 29, 10)},
      {"past February of a common year", At(2023, 2, 28, 10), At(2023, 2, 28, 11), At(2023, 3, 1, 10)},
      {"fallback across a year end", At(2024, 12, 31, 23, 30), At(2024, 12, 31, 23, 40), At(2025, 1, 1, 13)},
      {"away 1 ms before the due time", At(2024, 6, 15, 10), At(2024, 6, 16, 9, 59, 59, 999), At(2024, 6, 16, 10)},
      // A day of play later the time has passed: the next day's slot, never a time in the past.
      {"away exactly at the due time", At(2024, 6, 15, 10), At(2024, 6, 16, 10), At(2024, 6, 17, 13)},
      {"away two days later", At(2024, 6, 15, 10), At(2024, 6, 17, 18), At(2024, 6, 18, 13)},
      {"away a day later across a year end", At(2024, 12, 30, 20), At(2024, 12, 31, 21), At(2025, 1, 1, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemindersScene s(c.start);
    s.ToBackground(c.background);
    EXPECT_EQ(Show(s.FireTime(0)), Show(c.due));
    // Strictly later: a reminder due at the very moment of going away has to move to the next
    // slot.
    EXPECT_GT(s.FireTime(0), c.background);
    // The log text carries the due time from ToString alone, without the milliseconds that Show
    // adds. A count of one also rules out a second scheduling in the same pause.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Info,
                          "Push Notification <DefaultNotification> Will shown at: " + c.due.ToString()),
              1);
  }
}

// The bonus goes by calendar day, not by elapsed hours. Away at 0:00 on June 15, it is 37 hours
// off; away at 23:59:59.999 the same day, it is 13 hours and 1 ms off. Going away before 13:00
// does not bring it forward to the same day.
TEST(Reminders, TheDailyBonusReminderIsDueAt13OnTheNextCalendarDay) {
  struct Case {
    DateTime background;
    DateTime due;
  };
  const std::vector<Case> cases = {
      {At(2024, 6, 15, 0), At(2024, 6, 16, 13)},  {At(2024, 6, 15, 12, 59, 59, 999), At(2024, 6, 16, 13)},
      {At(2024, 6, 15, 13), At(2024, 6, 16, 13)}, {At(2024, 6, 15, 23, 59, 59, 999), At(2024, 6, 16, 13)},
      {At(2024, 4, 30, 18), At(2024, 5, 1, 13)},  {At(2024, 12, 31, 23, 59), At(2025, 1, 1, 13)},
      {At(2024, 2, 28, 9), At(2024, 2, 29, 13)},  {At(2024, 2, 29, 9), At(2024, 3, 1, 13)},
      {At(2100, 2, 28, 9), At(2100, 3, 1, 13)},  // no leap day in 2100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.background));
    // The session starts at the moment of going away, because the start time plays no part in the
    // bonus reminder.
    RemindersScene s(c.background);
    s.ToBackground(c.background);
    EXPECT_EQ(Show(s.FireTime(1)), Show(c.due));
    EXPECT_EQ(
        s.log.Count(engine::LogLevel::Info, "Push Notification <BonusNotification> Will shown at: " + c.due.ToString()),
        1);
  }
}

TEST(Reminders, DelaysAreMillisecondsFromNowToTheDueTime) {
  RemindersScene s(At(2024, 6, 15, 10));
  // The clock is moved without a pause, so nothing is scheduled here; GetDelay reads the current
  // time when it is called.
  s.now = At(2024, 6, 15, 18, 30, 0, 250);
  const auto* comeBack = s.controller->GetNotification<DefaultNotification>();
  const auto* bonus = s.controller->GetNotification<BonusNotification>();
  ASSERT_NE(comeBack, nullptr);
  ASSERT_NE(bonus, nullptr);
  // From 18:30:00.250 to 10:00 the next day is 15 h 30 min less 250 ms, or 55,799,750 ms. The
  // bonus at 13:00 is three hours later, 66,599,750 ms. A delay that dropped the milliseconds
  // would fail here.
  EXPECT_EQ(comeBack->GetDelay(), (15 * 3600 + 30 * 60) * 1000LL - 250);
  EXPECT_EQ(bonus->GetDelay(), (18 * 3600 + 30 * 60) * 1000LL - 250);
}

// ---- background, foreground, quit ----

TEST(Reminders, TheTwoRemindersAreListedInOrderWithTheirMessageKeys) {
  RemindersScene s(At(2024, 6, 15, 10));
  auto* comeBack = s.controller->GetNotification<DefaultNotification>();
  auto* bonus = s.controller->GetNotification<BonusNotification>();
  ASSERT_NE(comeBack, nullptr);
  ASSERT_NE(bonus, nullptr);
  // The ids follow the order in the controller's list and are the ids used in the phone's store.
  // Swapping the two would make a new run cancel the wrong leftover reminder.
  EXPECT_EQ(comeBack->ID, 0);
  EXPECT_EQ(bonus->ID, 1);
  // The lookup matches by type, derived types included, so asking for the base type gives the
  // first entry.
  EXPECT_EQ(s.controller->GetNotification<PushNotification>(), comeBack) << "the first that is one";
  EXPECT_EQ(comeBack->SessionStartTime(), At(2024, 6, 15, 10));
  EXPECT_EQ(comeBack->notifications,
            (std::vector<std::string>{"PushNotification.Message01", "PushNotification.Message02",
                                      "PushNotification.Message03"}));
  EXPECT_EQ(bonus->notifications, (std::vector<std::string>{"PushNotification.Bonus01", "PushNotification.Bonus02",
                                                            "PushNotification.Bonus03"}));
  EXPECT_EQ(PushNotificationsController::Default(), s.controller);
}

TEST(Reminders, TheBackgroundSchedulesBothOnTheGeneralChannelAndTheForegroundCancelsThem) {
  RemindersScene s(At(2024, 6, 15, 10));
  // The channel is there once the controller has started, before any pause; the sends that follow
  // name it.
  auto channel = Notifications::FindChannel("GeneralChannel");
  ASSERT_TRUE(channel.has_value());
  EXPECT_EQ(channel->name, "General channel");
  EXPECT_EQ(channel->description, "Generic notifications");
  EXPECT_EQ(channel->importance, 4);
  EXPECT_FALSE(channel->canShowBadge || channel->enableLights || channel->enableVibration || channel->canBypassDnd);
  EXPECT_EQ(channel->lockScreenVisibility, 0);
  EXPECT_TRUE(channel->vibrationPattern.empty());

  s.ToBackground(At(2024, 6, 15, 18));
  EXPECT_EQ(s.ScheduledIds(), (std::vector<int>{0, 1}));
  // The title is drawn at random from three keys, so the test checks membership and not one fixed
  // text.
  const std::set<std::string> authors = {"text of PushNotification.Author01", "text of PushNotification.Author02",
                                         "text of PushNotification.Author03"};
  for (const LocalNotification& n : Notifications::Scheduled()) {
    SCOPED_TRACE(n.id);
    EXPECT_EQ(n.channelId, "GeneralChannel");
    EXPECT_EQ(n.color, engine::Color::White());
    EXPECT_TRUE(authors.contains(n.title)) << n.title;
    // The prefix stops before the last digit, which is the random part, but still shows that each
    // id draws from its own set of messages.
    const std::string prefix = n.id == 0 ? "text of PushNotification.Message0" : "text of PushNotification.Bonus0";
    EXPECT_EQ(n.text.substr(0, prefix.size()), prefix) << n.text;
  }

  s.ToForeground(At(2024, 6, 15, 19));
  EXPECT_TRUE(s.ScheduledIds().empty());
  // Away again: scheduled afresh, each once.
  s.ToBackground(At(2024, 6, 15, 20));
  // A second pause with no return in between replaces the pending reminders instead of adding to
  // them, as the unchanged id list shows.
  s.ToBackground(At(2024, 6, 15, 21));
  EXPECT_EQ(s.ScheduledIds(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Show(s.FireTime(1)), Show(At(2024, 6, 16, 13)));
}

// Quitting may come without a pause before it, so it schedules on its own. At 11:00, with a start
// at 10:00, the come-back reminder is due at 10:00 the next day, just as after a pause.
TEST(Reminders, QuittingSchedulesThem) {
  RemindersScene s(At(2024, 6, 15, 10));
  s.now = At(2024, 6, 15, 11);
  s.core.engine.GetScene().BroadcastApplicationQuit();
  EXPECT_EQ(s.ScheduledIds(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Show(s.FireTime(0)), Show(At(2024, 6, 16, 10)));
}

// Each pause draws afresh and replaces the pending reminder, so FindScheduled(0) holds the latest
// draw. Over 120 rounds three keys average 40 each, and the limit of 20 leaves room for chance;
// the fixed seed makes the result repeatable.
TEST(Reminders, TitlesAndMessagesAreDrawnFromTheirKeys) {
  RemindersScene s(At(2024, 6, 15, 10));
  std::map<std::string, int> titles, comeBackTexts;
  for (int i = 0; i < 120; ++i) {
    s.ToBackground(At(2024, 6, 15, 11));
    ++titles[Notifications::FindScheduled(0)->title];
    ++comeBackTexts[Notifications::FindScheduled(0)->text];
  }
  EXPECT_EQ(titles.size(), 3u);
  EXPECT_EQ(comeBackTexts.size(), 3u);
  for (const auto& [text, count] : comeBackTexts) EXPECT_GT(count, 20) << text;
  EXPECT_TRUE(comeBackTexts.contains("text of PushNotification.Message01"));
}

// Both conditions must hold: reminders switched on and progress below 100. The pair 99 and 100
// marks the edge. Both values are set after the controller has started, so they have to be read
// when scheduling, not remembered from the start.
TEST(Reminders, NothingIsScheduledWhileRemindersAreOffOrEveryRoomIsSolved) {
  struct Case {
    bool enabled;
    int progress;
    bool scheduled;
  };
  for (const Case& c :
       {Case{true, 99, true}, Case{false, 40, false}, Case{true, 100, false}, Case{false, 100, false}}) {
    SCOPED_TRACE(std::to_string(c.enabled) + ", " + std::to_string(c.progress) + "%");
    RemindersScene s(At(2024, 6, 15, 10));
    s.Preferences().SetNotificationsEnabled(c.enabled);
    s.levels.progress = c.progress;
    s.ToBackground(At(2024, 6, 15, 18));
    EXPECT_EQ(s.ScheduledIds(), (c.scheduled ? std::vector<int>{0, 1} : std::vector<int>{}));
  }
}

// A refused schedule returns without touching what is pending, so reminders from an earlier pause
// survive the switch being turned off. Coming back cancels them even while reminders are off.
TEST(Reminders, ScheduledRemindersStayUntilTheForegroundWhenSwitchedOff) {
  RemindersScene s(At(2024, 6, 15, 10));
  s.ToBackground(At(2024, 6, 15, 18));
  s.Preferences().SetNotificationsEnabled(false);
  s.ToBackground(At(2024, 6, 15, 19));
  EXPECT_EQ(s.ScheduledIds(), (std::vector<int>{0, 1})) << "not cancelled by a refused schedule";
  EXPECT_EQ(Show(s.FireTime(1)), Show(At(2024, 6, 16, 13)));
  s.ToForeground(At(2024, 6, 15, 20));
  EXPECT_TRUE(s.ScheduledIds().empty());
}

// The ids are the same in every run, which is how a new controller finds what an earlier one left.
// Its start cancels id 0 and leaves id 1 pending. The two sends work because the scene's first
// controller has already set up the channel.
TEST(Reminders, AStartCancelsTheLastRunsComeBackReminderButKeepsItsBonusReminder) {
  RemindersScene s(At(2024, 6, 15, 10));
  // What the last run left in the store; the next run's controller starts over it.
  Notifications::Send({.id = 0, .channelId = "GeneralChannel", .fireTime = At(2024, 6, 16, 9)});
  Notifications::Send({.id = 1, .channelId = "GeneralChannel", .fireTime = At(2024, 6, 16, 13)});
  auto* next = s.core.engine.GetScene().CreateObject("Next")->AddComponent<PushNotificationsController>();
  s.core.engine.Frame();
  EXPECT_EQ(PushNotificationsController::Default(), next) << "the last one created";
  EXPECT_EQ(s.ScheduledIds(), std::vector<int>{1});
}

// A reminder whose own time has passed is dropped rather than sent to fire at once.
class LateNotification final : public PushNotification {
 public:
  // The delay is set by hand instead of being taken from the clock, so zero and negative values
  // can be reached directly.
  int64_t GetDelay() const override { return delay; }
  std::string_view TypeName() const override { return "LateNotification"; }
  int64_t delay = 0;
};

// The limit is strict: a delay of 0 is refused just like -1 ms and a full day in the past. A valid
// 60-second reminder goes in first, to show that ProcessSet cancels the pending one before it
// decides whether to send another.
TEST(Reminders, AReminderIsNeverScheduledInThePast) {
  for (int64_t delay : {int64_t{0}, int64_t{-1}, int64_t{-86'400'000}}) {
    SCOPED_TRACE(delay);
    RemindersScene s(At(2024, 6, 15, 10));
    auto* late = s.controller->AddNotification<LateNotification>();
    // Ids 0 and 1 belong to the two built-in reminders, so the next one added gets 2.
    ASSERT_EQ(late->ID, 2);
    late->delay = 60'000;
    late->ProcessSet();
    ASSERT_EQ(s.ScheduledIds(), std::vector<int>{2});
    late->delay = delay;
    late->ProcessSet();
    EXPECT_TRUE(s.ScheduledIds().empty()) << "the earlier one is cancelled, nothing new is sent";
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "Push Notification <LateNotification> not scheduled"), 1);
  }
}

// ---- failures ----

TEST(Reminders, FailuresOfThePhoneServiceAreSwallowedOnTheWayOutAndBack) {
  RemindersScene s(At(2024, 6, 15, 10));
  Notifications::Reset();  // the service lost its set-up: every send throws
  // The handlers are called directly rather than through the engine, so an escaping exception
  // would reach EXPECT_NO_THROW itself.
  EXPECT_NO_THROW(s.controller->OnApplicationPause(true));
  EXPECT_NO_THROW(s.controller->OnApplicationQuit());
  EXPECT_NO_THROW(s.controller->OnApplicationPause(false));
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "PushNotificationsController: to the background"), 1);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "PushNotificationsController: on quitting"), 1);
  EXPECT_TRUE(s.ScheduledIds().empty());
  // Outside those three, a failure reaches the caller.
  EXPECT_THROW(s.controller->ProcessSetNotifications(), std::logic_error);
}

TEST(Reminders, AMissingServiceIsSwallowedAsWell) {
  RemindersScene s(At(2024, 6, 15, 10));
  Context::Remove<ILevelsController>();
  // The key stays registered but leads to a null pointer, so the failure arises while the pause is
  // being handled. The cast gives the null its interface type.
  Context::Set<ILevelsController>(static_cast<ILevelsController*>(nullptr));
  s.ToBackground(At(2024, 6, 15, 18));
  EXPECT_TRUE(s.ScheduledIds().empty());
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "PushNotificationsController: to the background"), 1);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "OnApplicationPause"), 0) << "nothing escapes to the scene";
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
