// A seeded session at a fixed step is a repeatable run: played twice from the same data folder,
// room 4's session (its board's start drawn from the seed) leaves the same records, the same
// analytics lines, frame numbers and all, and the same pictures, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "game_run.h"

namespace {

namespace fs = std::filesystem;
using namespace BriskoGames::NolvexProject::Testing;

struct Outcome {
  std::map<std::string, std::string> records;
  std::string analytics;
  std::map<std::string, std::string> pictures;  // by file name
};

Outcome PlayRoom4(const fs::path& dir) {
  fs::remove_all(dir);
  StoreRecords(dir / "data", {ProgressRecord(4, 1)});
  const GameRun run =
      RunNolvex(dir, "--fixed-dt 0.033 --seed 4 --data-dir '" + (dir / "data").string() +
                         "' --screenshot last.png --script '" NOLVEX_TEST_DATA "/scripts/level004.txt'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  Outcome outcome{StoredRecords(dir / "data"), FileText(dir / "data" / "analytics.jsonl"), {}};
  // A reminder's time is counted from the wall clock, which no seed fixes (a slow run moves it by
  // a millisecond); everything else in its record must match.
  static const std::regex fireTime("\"fireTime\":\"[^\"]*\"");
  for (auto& [key, text] : outcome.records) {
    if (key.starts_with("LocalNotification.")) text = std::regex_replace(text, fireTime, "\"fireTime\":\"\"");
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") outcome.pictures[entry.path().filename().string()] = FileText(entry.path());
  }
  return outcome;
}

TEST(Determinism, TheSameSeededSessionRunTwiceGivesTheSameRecordsAndTheSameLastFrame) {
  const fs::path base = fs::temp_directory_path() / ("nolvex_determinism_" + std::to_string(::getpid()));
  const Outcome first = PlayRoom4(base / "first");
  const Outcome second = PlayRoom4(base / "second");
  fs::remove_all(base);

  ASSERT_TRUE(first.pictures.count("last.png")) << "the closing screenshot";
  EXPECT_GT(first.pictures.size(), 1u) << "the session's own pictures";
  EXPECT_FALSE(first.analytics.empty());
  EXPECT_EQ(first.records, second.records);
  EXPECT_EQ(first.analytics, second.analytics);
  ASSERT_EQ(first.pictures.size(), second.pictures.size());
  for (const auto& [name, bytes] : first.pictures) {
    auto other = second.pictures.find(name);
    ASSERT_NE(other, second.pictures.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs";
  }
}

}  // namespace
