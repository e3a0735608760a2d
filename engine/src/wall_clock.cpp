/*
 * Keeps a date and time as one count of milliseconds in which 0 is the start of 0001-01-01, and
 * converts between that count and calendar parts. Dates pass through a day number based on 1970,
 * shifted by kEpochDays, while times of day come from remainders of the count. Parts are checked
 * before a value is built and sums before they are made, so values stay within the years 1 to
 * 9999. The current time comes from a replaceable source, or from the machine's local clock when
 * none is set.
 */
#include "engine/wall_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace engine {
namespace {

constexpr int64_t kMillisecondsPerHour = 3'600'000;
constexpr int64_t kMillisecondsPerMinute = 60'000;

// Days from 1970-01-01 to a proleptic Gregorian date (after H. Hinnant's civil-date algorithms).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the year before, which puts the leap day last. For
  // 2024-02-29, y becomes 2023 and doy is 337 + 28 = 365.
  y -= m <= 2;
  // Integer division rounds towards zero, so a negative year is moved down first to land in the
  // era below it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int year, month, day;
};

// The inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369 and doy 306, hence mp 10
// and 1970-01-01.
constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. Without the last term, the final day of an
  // era would give year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

constexpr int64_t kEpochDays = DaysFromCivil(1, 1, 1);
// The last millisecond of 9999-12-31, one before the year 10000 begins.
constexpr int64_t kMaxMilliseconds = (DaysFromCivil(10000, 1, 1) - kEpochDays) * DateTime::kMillisecondsPerDay - 1;

// A static inside a function is built on first use, so a source can be set even while other files'
// globals are being initialized.
WallClock::Source& CustomSource() {
  static WallClock::Source source;
  return source;
}

DateTime MachineNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
  // Held to 0 to 999 below, since FromParts throws on anything else and to_time_t may round up,
  // which makes the difference negative.
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count());
  // A leap second reads as the last second of its minute.
  return DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec > 59 ? 59 : local.tm_sec, ms < 0 ? 0 : (ms > 999 ? 999 : ms));
}

}  // namespace

bool DateTime::IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateTime::DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A bad month has 0 days, so no day fits in it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> DateTime::TryFromParts(int year, int month, int day, int hour, int minute, int second,
                                               int millisecond) {
  // The day is checked against its own month and year: 2023-02-29 gives no value, 2024-02-29 does.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(year, month, day) - kEpochDays;
  return DateTime(days * kMillisecondsPerDay + hour * kMillisecondsPerHour + minute * kMillisecondsPerMinute +
                  second * 1000 + millisecond);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (auto value = TryFromParts(year, month, day, hour, minute, second, millisecond)) return *value;
  char text[96];
  std::snprintf(text, sizeof text, "no such date and time: %d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                minute, second, millisecond);
  throw std::out_of_range(text);
}

int DateTime::Year() const {
  return CivilFromDays(milliseconds_ / kMillisecondsPerDay + kEpochDays).year;
}

int DateTime::Month() const {
  return CivilFromDays(milliseconds_ / kMillisecondsPerDay + kEpochDays).month;
}

int DateTime::Day() const {
  return CivilFromDays(milliseconds_ / kMillisecondsPerDay + kEpochDays).day;
}

// For 13:45:30 the remainder of the day is 49,530,000 ms, which holds 13 whole hours; Minute then
// finds 45 in the 2,730,000 ms left.
int DateTime::Hour() const {
  return static_cast<int>(milliseconds_ % kMillisecondsPerDay / kMillisecondsPerHour);
}

int DateTime::Minute() const {
  return static_cast<int>(milliseconds_ % kMillisecondsPerHour / kMillisecondsPerMinute);
}

int DateTime::Second() const {
  return static_cast<int>(milliseconds_ % kMillisecondsPerMinute / 1000);
}

int DateTime::Millisecond() const {
  return static_cast<int>(milliseconds_ % 1000);
}

DateTime DateTime::Date() const {
  return DateTime(milliseconds_ - milliseconds_ % kMillisecondsPerDay);
}

DateTime DateTime::AddMilliseconds(int64_t milliseconds) const {
  // Checked before adding, so that no sum can overflow.
  if (milliseconds > kMaxMilliseconds - milliseconds_ || milliseconds < -milliseconds_) {
    throw std::out_of_range("the date leaves the years 1 to 9999");
  }
  return DateTime(milliseconds_ + milliseconds);
}

std::string DateTime::ToString() const {
  const Civil civil = CivilFromDays(milliseconds_ / kMillisecondsPerDay + kEpochDays);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil.year, civil.month, civil.day, Hour(),
                Minute(), Second());
  return text;
}

DateTime WallClock::Now() {
  if (const Source& source = CustomSource()) return source();
  return MachineNow();
}

// Setting an empty source brings the machine's clock back.
void WallClock::SetSource(Source source) {
  CustomSource() = std::move(source);
}

}  // namespace engine
