// Local dates and the local-notification stand-in: calendar arithmetic across month, year and
// leap-year ends, dates that do not exist, the test clock; notifications kept in the store across
// runs, replaced by id, cancelled, and refused before the service is set up.
#include "engine/notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/storage.h"
#include "engine/wall_clock.h"
#include "temp_dir.h"

namespace engine {
namespace {

// ---- dates ----

TEST(DateTime, PartsRoundTripAcrossTheCalendar) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
  };
  // Covers the first and last supported years, the 1970 date, a leap day in a century year, and
  // the last millisecond of a year. Every field is read back separately, so a carry into the wrong
  // one shows up.
  for (const Case& c :
       {Case{1, 1, 1, 0, 0, 0, 0}, Case{1970, 1, 1, 0, 0, 0, 0}, Case{2000, 2, 29, 12, 30, 15, 250},
        Case{2024, 12, 31, 23, 59, 59, 999}, Case{2100, 3, 1, 1, 2, 3, 4}, Case{9999, 12, 31, 23, 59, 59, 999}}) {
    const DateTime t = DateTime::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    SCOPED_TRACE(t.ToString());
    EXPECT_EQ(t.Year(), c.y);
    EXPECT_EQ(t.Month(), c.mo);
    EXPECT_EQ(t.Day(), c.d);
    EXPECT_EQ(t.Hour(), c.h);
    EXPECT_EQ(t.Minute(), c.mi);
    EXPECT_EQ(t.Second(), c.s);
    EXPECT_EQ(t.Millisecond(), c.ms);
  }
  // A default DateTime is midnight on the first day of year 1, the earliest value there is.
  EXPECT_EQ(DateTime(), DateTime::FromParts(1, 1, 1));
}

TEST(DateTime, ADayLaterCrossesMonthYearAndLeapDays) {
  struct Case {
    DateTime from;
    std::string next;
  };
  // 2024 and 2000 have a 29 February; 2023 and 1900 don't. 1900 is divisible by 4 but is a century
  // not divisible by 400. The time of day must survive each step.
  const std::vector<Case> cases = {
      {DateTime::FromParts(2024, 1, 31, 10), "2024-02-01 10:00:00"},
      {DateTime::FromParts(2024, 2, 28, 10), "2024-02-29 10:00:00"},
      {DateTime::FromParts(2024, 2, 29, 10), "2024-03-01 10:00:00"},
      {DateTime::FromParts(2023, 2, 28, 10), "2023-03-01 10:00:00"},
      {DateTime::FromParts(1900, 2, 28, 10), "1900-03-01 10:00:00"},
      {DateTime::FromParts(2000, 2, 28, 10), "2000-02-29 10:00:00"},
      {DateTime::FromParts(2024, 4, 30, 23, 59, 59), "2024-05-01 23:59:59"},
      {DateTime::FromParts(2024, 12, 31, 23, 30), "2025-01-01 23:30:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from.AddDays(1).ToString(), c.next) << c.from.ToString();
    // A day is a fixed number of milliseconds, whatever month or year boundary it crosses.
    EXPECT_EQ(c.from.AddDays(1).MillisecondsSince(c.from), DateTime::kMillisecondsPerDay);
  }
  const DateTime evening = DateTime::FromParts(2024, 12, 31, 23, 59, 59, 999);
  // Date drops the time of day and keeps the calendar day.
  EXPECT_EQ(evening.Date().ToString(), "2024-12-31 00:00:00");
  EXPECT_EQ(evening.AddMilliseconds(1).ToString(), "2025-01-01 00:00:00");
  // The way to get "tomorrow at 13:00": cut to midnight, add a day, then add the hours.
  EXPECT_EQ(evening.Date().AddDays(1).AddHours(13).ToString(), "2025-01-01 13:00:00");
  EXPECT_LT(evening, evening.AddMilliseconds(1));
  // The difference is signed: negative when the argument is the later time.
  EXPECT_EQ(evening.MillisecondsSince(evening.AddMilliseconds(1)), -1);
}

TEST(DateTime, DatesThatDoNotExistAreRefused) {
  struct Case {
    int y, mo, d, h;
  };
  // Each value is just outside its range or names a missing day: 2100 is no leap year, April has
  // 30 days, and hour 24 is not accepted as the next midnight.
  for (const Case& c :
       {Case{2023, 2, 29, 0}, Case{2024, 2, 30, 0}, Case{2100, 2, 29, 0}, Case{2024, 4, 31, 0}, Case{2024, 13, 1, 0},
        Case{2024, 0, 1, 0}, Case{2024, 1, 0, 0}, Case{2024, 1, 32, 0}, Case{0, 1, 1, 0}, Case{-5, 1, 1, 0},
        Case{10000, 1, 1, 0}, Case{2024, 1, 1, 24}, Case{2024, 1, 1, -1}}) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d) + " " +
                 std::to_string(c.h));
    // The same input gives an empty optional here and an exception from FromParts, so callers can
    // choose how to handle it.
    EXPECT_FALSE(DateTime::TryFromParts(c.y, c.mo, c.d, c.h).has_value());
    EXPECT_THROW(DateTime::FromParts(c.y, c.mo, c.d, c.h), std::out_of_range);
  }
  // Arithmetic is bounded as well: one millisecond before the earliest value, or an hour that
  // would reach year 10000, throws.
  EXPECT_THROW(DateTime().AddMilliseconds(-1), std::out_of_range);
  EXPECT_THROW(DateTime::FromParts(9999, 12, 31, 23).AddHours(1), std::out_of_range);
}

TEST(WallClock, ATestSourceStandsInForTheMachineClockUntilCleared) {
  DateTime now = DateTime::FromParts(2024, 12, 31, 23, 59);
  // The source captures the local by reference, so changing it moves the clock. It must be cleared
  // before the local goes out of scope.
  WallClock::SetSource([&] { return now; });
  EXPECT_EQ(WallClock::Now(), now);
  now = now.AddHours(1);
  EXPECT_EQ(WallClock::Now().ToString(), "2025-01-01 00:59:00");
  WallClock::SetSource(nullptr);
  EXPECT_GE(WallClock::Now().Year(), 2024) << "the machine's clock again";
}

// ---- notifications ----

class NotificationsTest : public ::testing::Test {
 protected:
  // Notifications is static state, so each test starts from a service that isn't set up. The log
  // is collected in a member, with the echo off.
  void SetUp() override {
    Notifications::Reset();
    logSink_ = Log::AddSink([this](const LogEntry& e) { log_.push_back(e.text); });
    Log::SetEcho(false);
  }
  void TearDown() override {
    Notifications::Reset();
    // The sink writes into this fixture and must be gone before the fixture is destroyed.
    Log::RemoveSink(logSink_);
    Log::SetEcho(true);
  }
  // Makes the service ready to send: initialized, with the one channel that Reminder uses. It may
  // also run when the service is already initialized.
  static void SetUpService() {
    Notifications::Initialize();
    Notifications::RegisterChannel({.id = "GeneralChannel", .name = "General channel", .importance = 4});
  }
  // Leaves the color at its default, which the stored entry below shows to be white.
  static LocalNotification Reminder(int id, DateTime fireTime, std::string text = "Come back!") {
    return {.id = id, .channelId = "GeneralChannel", .title = "Anna", .text = std::move(text), .fireTime = fireTime};
  }

  // A folder for this test's store, which outlives the individual engines and so lets a second one
  // read what the first one wrote.
  BriskoGames::NolvexProject::Testing::TempDir data_;
  std::vector<std::string> log_;
  int logSink_ = 0;
};

TEST_F(NotificationsTest, ScheduledNotificationsAreLoggedAndOutliveTheRun) {
  // The 5 ms are there to be lost in one place and kept in another: the log line stops at seconds,
  // while the store must keep them.
  const DateTime due = DateTime::FromParts(2024, 6, 16, 13, 0, 0, 5);
  {
    Engine engine(EngineOptions{.headless = true, .dataDir = data_.path});
    SetUpService();
    Notifications::Send(Reminder(1, due, "Your \"crystals\""));
    // The log shows the inner quotes as they are; the stored JSON escapes them.
    EXPECT_EQ(log_.back(),
              "Notifications: #1 on GeneralChannel at 2024-06-16 13:00:00: \"Anna\" \"Your \"crystals\"\"");
  }
  // Committed at once: another run, or anything reading the store file, sees it.
  KeyValueStore store(data_.path / Storage::kFileName);
  // Compares the raw text, so field order, number format and the millisecond part of the date are
  // all fixed by this check. Changing them changes what earlier stores can be read as.
  EXPECT_EQ(store.GetString("LocalNotification.1"),
            R"({"id":1,"channel":"GeneralChannel","title":"Anna","text":"Your \"crystals\"","color":[1.0,1.0,1.0,1.0],)"
            R"("fireTime":"2024-06-16 13:00:00.005"})");
  // A second engine on the same folder stands for the next run.
  Engine next(EngineOptions{.headless = true, .dataDir = data_.path});
  auto kept = Notifications::FindScheduled(1);
  ASSERT_TRUE(kept.has_value());
  // Equal to the millisecond, so the stored date wasn't cut to seconds.
  EXPECT_EQ(kept->fireTime, due);
  EXPECT_EQ(kept->text, "Your \"crystals\"");
  EXPECT_EQ(kept->color, Color::White());
}

TEST_F(NotificationsTest, ASendReplacesTheSameIdAndACancelRemovesOnlyItsOwn) {
  Engine engine(EngineOptions{.headless = true});
  SetUpService();
  const DateTime t = DateTime::FromParts(2024, 6, 16, 10);
  Notifications::Send(Reminder(0, t));
  Notifications::Send(Reminder(1, t.AddHours(3)));
  // Id 0 is in use, so this replaces both its text and its time instead of adding a third entry.
  Notifications::Send(Reminder(0, t.AddHours(1), "Again"));
  auto scheduled = Notifications::Scheduled();
  ASSERT_EQ(scheduled.size(), 2u);
  // Id 0 is listed before id 1, although it was the last one sent.
  EXPECT_EQ(scheduled[0].id, 0);
  EXPECT_EQ(scheduled[0].text, "Again");
  EXPECT_EQ(scheduled[0].fireTime, t.AddHours(1));
  EXPECT_EQ(scheduled[1].id, 1);

  Notifications::Cancel(0);
  Notifications::Cancel(0);  // nothing left under it: nothing happens
  Notifications::Cancel(7);
  ASSERT_EQ(Notifications::Scheduled().size(), 1u);
  EXPECT_EQ(Notifications::Scheduled()[0].id, 1);
  // The key is removed from the store, not left behind with an empty value.
  EXPECT_FALSE(engine.Store().Has("LocalNotification.0"));
  // The second cancel of id 0 found nothing, so it logged nothing.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "Notifications: #0 cancelled"), 1);
}

TEST_F(NotificationsTest, ASendBeforeTheSetUpOrToAnUnknownChannelThrowsAndKeepsNothing) {
  Engine engine(EngineOptions{.headless = true});
  const DateTime t = DateTime::FromParts(2024, 6, 16, 10);
  // The missing set-up and the unknown channel are told apart by exception type: logic_error
  // before Initialize, invalid_argument after it.
  EXPECT_THROW(Notifications::Send(Reminder(0, t)), std::logic_error);
  Notifications::Initialize();
  EXPECT_TRUE(Notifications::Initialized());
  EXPECT_THROW(Notifications::Send(Reminder(0, t)), std::invalid_argument);
  // Neither refused send left an entry in the store.
  EXPECT_TRUE(Notifications::Scheduled().empty());
  SetUpService();
  EXPECT_NO_THROW(Notifications::Send(Reminder(0, t)));
  // Forgets the initialization and the channels, but doesn't touch the store.
  Notifications::Reset();
  EXPECT_FALSE(Notifications::Initialized());
  EXPECT_FALSE(Notifications::FindChannel("GeneralChannel").has_value());
  EXPECT_EQ(Notifications::Scheduled().size(), 1u) << "the store keeps what was scheduled";
}

TEST_F(NotificationsTest, AnUnreadableStoredEntryIsSkipped) {
  Engine engine(EngineOptions{.headless = true});
  engine.Store().Set("LocalNotification.3", "{broken");
  // Well-formed JSON, but 29 February 2023 doesn't exist. A bad date makes the entry unreadable
  // just as broken JSON does.
  engine.Store().Set("LocalNotification.4", R"({"id":4,"channel":"GeneralChannel","title":"","text":"",)"
                                            R"("color":[1,1,1,1],"fireTime":"2023-02-29 10:00:00.000"})");
  // Without the LocalNotification prefix this key is not taken for a notification at all.
  engine.Store().Set("Preferences", "{}");
  EXPECT_TRUE(Notifications::Scheduled().empty());
  EXPECT_FALSE(Notifications::FindScheduled(3).has_value());
}

}  // namespace
}  // namespace engine
