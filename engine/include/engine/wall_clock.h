#pragma once
// The phone's local date and time, and the clock that reads it.
//
// A DateTime is a local calendar date and time of day to the millisecond, from 0001-01-01 to
// 9999-12-31, with no time zone: adding a day moves the calendar by one day and keeps the clock
// time, as a phone's local time reads (a daylight-saving change is not taken into account).
//
// WallClock::Now() is the machine's local time. Tests put their own source in place so that
// dates cross midnight, month and year ends on demand:
//
//   engine::DateTime now = engine::DateTime::FromParts(2024, 12, 31, 23, 59);
//   engine::WallClock::SetSource([&] { return now; });
//   ...
//   engine::WallClock::SetSource(nullptr);  // back to the machine's clock
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {

class DateTime {
 public:
  static constexpr int64_t kMillisecondsPerDay = 86'400'000;

  // 0001-01-01 00:00:00.000, the earliest representable moment.
  constexpr DateTime() = default;

  // Throws std::out_of_range for a date or time of day that does not exist (month 13, 31 April,
  // 29 February of a common year, hour 24, a year outside 1..9999).
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0);
  // The same without throwing: nothing for a date or time that does not exist.
  static std::optional<DateTime> TryFromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                              int second = 0, int millisecond = 0);
  static bool IsLeapYear(int year);
  // 0 for a month outside 1..12.
  static int DaysInMonth(int year, int month);

  int Year() const;
  int Month() const;  // 1..12
  int Day() const;    // 1..31
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;
  // Midnight of the same day.
  DateTime Date() const;

  // Throw std::out_of_range when the result leaves 0001..9999.
  DateTime AddMilliseconds(int64_t milliseconds) const;
  DateTime AddDays(int64_t days) const { return AddMilliseconds(days * kMillisecondsPerDay); }
  DateTime AddHours(int64_t hours) const { return AddMilliseconds(hours * 3'600'000); }

  // Milliseconds from `earlier` to this moment; negative when `earlier` is later.
  int64_t MillisecondsSince(DateTime earlier) const { return milliseconds_ - earlier.milliseconds_; }

  // "2024-06-15 13:00:00".
  std::string ToString() const;

  friend constexpr auto operator<=>(DateTime, DateTime) = default;

 private:
  explicit constexpr DateTime(int64_t milliseconds) : milliseconds_(milliseconds) {}

  int64_t milliseconds_ = 0;  // since 0001-01-01 00:00:00.000
};

class WallClock {
 public:
  WallClock() = delete;

  using Source = std::function<DateTime()>;

  // The local date and time now: the test's source when one is set, else the machine's clock.
  static DateTime Now();
  // An empty source restores the machine's clock.
  static void SetSource(Source source);
};

}  // namespace engine
