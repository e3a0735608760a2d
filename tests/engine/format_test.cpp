// Composite formatting: the placeholder forms translators write, number formats with their
// rounding, and patterns that must fail cleanly instead of reading past their arguments.
#include "engine/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

struct Good {
  const char* pattern;
  std::vector<FormatArg> args;
  const char* expected;
};

// googletest finds this by the argument's type and prints the parameter with it, instead of
// dumping the struct's bytes. It has to stay in the namespace of Good to be found.
void PrintTo(const Good& c, std::ostream* os) {
  *os << '"' << c.pattern << '"';
}

class FormatGood : public ::testing::TestWithParam<Good> {};

TEST_P(FormatGood, GivesTheExpectedText) {
  const Good& c = GetParam();
  // Passing a span rather than separate arguments lets each row bring its own number of them, or
  // none.
  EXPECT_EQ(Format(c.pattern, std::span<const FormatArg>(c.args)), c.expected) << c.pattern;
}

// Some rows need working out. In {{{0}}} the doubled braces give plain ones around the 1. D pads
// the digits and does not count the sign, so -7 with D3 is -007. The number format runs before the
// alignment: 7 becomes 007, then two spaces fill it up to 5. 2.25 is exact in binary, a true half,
// and rounds to 2.3, while 1.005 is stored just below its half and gives 1.00. Hex follows the
// argument's width: -1 gives eight digits as an int and sixteen as an int64_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatGood,
    ::testing::Values(Good{"plain text", {}, "plain text"}, Good{"{0}", {5}, "5"}, Good{"{0}", {-5}, "-5"},
                      Good{"Can't resolve object: {0}", {"Game.IAudio"}, "Can't resolve object: Game.IAudio"},
                      Good{"Progress.Level{0:D3}", {7}, "Progress.Level007"}, Good{"Fact.{0:D2}", {12}, "Fact.12"},
                      Good{"{0:D3}", {-7}, "-007"}, Good{"{0:D2}", {123}, "123"}, Good{"{0:d}", {42}, "42"},
                      Good{"{0:D2}:{1:D2}:{2:D2}", {int64_t{1}, int64_t{2}, int64_t{5}}, "01:02:05"},
                      Good{"{1}{0}", {"a", "b"}, "ba"}, Good{"{0} {0}", {3}, "3 3"},
                      // Escaped braces, also right next to a placeholder.
                      Good{"{{{0}}}", {1}, "{1}"}, Good{"{{}}", {}, "{}"},
                      // Alignment counts characters, not bytes; texts ignore number formats.
                      Good{"{0,5}", {42}, "   42"}, Good{"{0,-5}|", {42}, "42   |"}, Good{"{0,3}", {"abcd"}, "abcd"},
                      Good{"{0,4}", {"жук"}, " жук"}, Good{"{0 , 4}", {1}, "   1"}, Good{"{0,5:D3}", {7}, "  007"},
                      Good{"{0:D3}", {"text"}, "text"},
                      // Fixed point rounds halves away from zero on the exact binary value.
                      Good{"{0:F1}", {2.25}, "2.3"}, Good{"{0:F1}", {-2.25}, "-2.3"}, Good{"{0:F0}", {2.5}, "3"},
                      Good{"{0:F0}", {0.5}, "1"}, Good{"{0:F2}", {1.005}, "1.00"}, Good{"{0:F}", {3}, "3.00"},
                      Good{"{0:F1}", {-0.01}, "0.0"}, Good{"{0:F3}", {1.0f / 3}, "0.333"},
                      // Shortest round-trip text, scientific outside [1e-5, 1e15).
                      Good{"{0}", {0.1}, "0.1"}, Good{"{0}", {2.5}, "2.5"}, Good{"{0}", {1e20}, "1E+20"},
                      Good{"{0}", {1e-5}, "1E-05"}, Good{"{0}", {0.0001}, "0.0001"},
                      Good{"{0}", {123456789012345.0}, "123456789012345"}, Good{"{0}", {-0.0}, "0"},
                      Good{"{0:F2}", {std::nan("")}, "NaN"},
                      Good{"{0}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
                      Good{"{0:N0}", {1234567}, "1,234,567"}, Good{"{0:N}", {1234.5}, "1,234.50"},
                      Good{"{0:N1}", {-999.95}, "-1,000.0"}, Good{"{0:X}", {255}, "FF"}, Good{"{0:x4}", {255}, "00ff"},
                      Good{"{0:X}", {-1}, "FFFFFFFF"}, Good{"{0:X}", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
                      Good{"{0:E2}", {12345.678}, "1.23E+004"}, Good{"{0:E}", {0}, "0.000000E+000"},
                      Good{"{0:e1}", {0.00012}, "1.2e-004"}, Good{"{0:G3}", {3.14159}, "3.14"},
                      Good{"{0:G2}", {12345}, "1.2E+04"}, Good{"{0:G}", {77}, "77"}, Good{"{0:P1}", {0.125}, "12.5 %"},
                      Good{"{0:P0}", {1}, "100 %"},
                      // Pictures.
                      Good{"{0:00}", {5}, "05"}, Good{"{0:0.0#}", {2.345}, "2.35"}, Good{"{0:0.0#}", {2.5}, "2.5"},
                      Good{"{0:#,##0}", {1234}, "1,234"}, Good{"{0:#.##}", {0.5}, ".5"},
                      // Every integer width reads in full.
                      Good{"{0}", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
                      Good{"{0}", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
                      Good{"{0}", {static_cast<unsigned short>(65535)}, "65535"},
                      Good{"{0}{1}", {std::string("s"), std::string_view("v")}, "sv"}));

struct Bad {
  const char* pattern;
  std::vector<FormatArg> args;
  // Index in the pattern where the error has to point. For "x {1}" with one argument that is 2,
  // the opening brace of the placeholder, not the number in it.
  std::size_t position;
};

void PrintTo(const Bad& c, std::ostream* os) {
  *os << '"' << c.pattern << '"';
}

class FormatBad : public ::testing::TestWithParam<Bad> {};

TEST_P(FormatBad, ThrowsAtTheFaultAndSafeFormatKeepsThePattern) {
  const Bad& c = GetParam();
  std::span<const FormatArg> args(c.args);
  try {
    Format(c.pattern, args);
    // Reached only when Format did not throw. It records a failure without leaving the test, so
    // the SafeFormat check below still runs.
    ADD_FAILURE() << "no error for " << c.pattern;
  } catch (const FormatError& e) {
    EXPECT_EQ(e.Position(), c.position) << c.pattern << ": " << e.what();
  }
  // SafeFormat logs the fault instead of throwing it, and echo is off so that these expected
  // warnings stay out of the test output.
  Log::SetEcho(false);
  EXPECT_EQ(SafeFormat(c.pattern, args), c.pattern);
  Log::SetEcho(true);
}

// The position is not always a placeholder's start: {0:{1}} points at 3, the inner brace. In the
// last row the first placeholder is fine, but the second, at 6, has no argument, so the whole call
// fails. A width of 1001 and a D100 are refused although their argument exists, so changing the
// formatter's limits can break these rows.
INSTANTIATE_TEST_SUITE_P(Cases, FormatBad,
                         ::testing::Values(Bad{"Room {0", {1}, 5}, Bad{"{", {}, 0}, Bad{"}", {}, 0}, Bad{"a}b", {}, 1},
                                           Bad{"{a}", {1}, 0}, Bad{"{}", {1}, 0}, Bad{"{-1}", {1}, 0},
                                           Bad{"{0,}", {1}, 0}, Bad{"{0,x}", {1}, 0}, Bad{"{0:D3", {1}, 0},
                                           Bad{"x {1}", {1}, 2}, Bad{"{0}", {}, 0}, Bad{"{0:D}", {1.5}, 0},
                                           Bad{"{0:X}", {1.5}, 0}, Bad{"{0:Q}", {1}, 0}, Bad{"{0:D100}", {1}, 0},
                                           Bad{"{0,100000}", {1}, 0}, Bad{"{0,1001}", {1}, 0},
                                           Bad{"{0:{1}}", {1, 2}, 3}, Bad{"{1234567}", {1}, 0},
                                           Bad{"{0:0.0x}", {1.5}, 0}, Bad{"{0:D3}{1:F}", {1}, 6}));

// Only one argument is given, so {1} in the first pattern has none: the pattern comes back
// unformatted and a warning is logged. The second call succeeds and must log nothing, which the
// count of one checks.
TEST(SafeFormat, LogsTheFaultWithThePatternAsAWarning) {
  std::vector<LogEntry> entries;
  int sink = Log::AddSink([&](const LogEntry& e) { entries.push_back(e); });
  Log::SetEcho(false);
  EXPECT_EQ(SafeFormat("Level {0:D3} of {1}", 7), "Level {0:D3} of {1}");
  EXPECT_EQ(SafeFormat("Level {0:D3}", 7), "Level 007");
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Warning);
  EXPECT_NE(entries[0].text.find("Level {0:D3} of {1}"), std::string::npos);
}

}  // namespace
}  // namespace engine
