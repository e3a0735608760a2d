// The analytics stand-in: every event as one JSON line in the data folder, and in memory.
#include "engine/analytics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "temp_dir.h"

namespace engine {
namespace {

// A file that cannot be opened gives an empty list, and a newline at the very end adds no empty
// entry.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AnalyticsTest : public ::testing::Test {
 protected:
  // The event list is static and outlives a test, so it is emptied on both sides: nothing comes in
  // from an earlier test or leaks into a later one.
  void SetUp() override { Analytics::Clear(); }
  void TearDown() override { Analytics::Clear(); }
  BriskoGames::NolvexProject::Testing::TempDir data_;
};

TEST_F(AnalyticsTest, EachEventIsOneLineWithItsFrame) {
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .dataDir = data_.path});
  engine.Frame();
  engine.Frame();
  Analytics::LevelStart(3);
  Analytics::ItemSpent("soft", "Scene", 1, "Crystal");
  Analytics::ProgressionEvent(Analytics::ProgressionStatus::Complete, "Level_3");
  // The amount is passed as 1 but written as 1.0 here, while ItemSpent above writes its amount as
  // a plain 1.
  Analytics::ResourceEvent(Analytics::ResourceFlow::Sink, "CRY", 1, "Currency", "Hint_used_on_level_3");
  const std::vector<std::string> expected = {
      R"({"service":"standard","event":"level_start","level":3})",
      R"({"service":"standard","event":"item_spent","currency_type":"soft","context":"Scene","amount":1,"item_id":"Crystal"})",
      R"({"service":"sdk","event":"progression","status":"Complete","name":"Level_3"})",
      R"({"service":"sdk","event":"resource","flow":"Sink","currency":"CRY","amount":1.0,"item_type":"Currency","item_id":"Hint_used_on_level_3"})",
  };
  EXPECT_EQ(Analytics::Sent(), expected);
  std::vector<std::string> lines = Lines(data_.path / "analytics.jsonl");
  // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The file's line is the in-memory event with the frame put in front. Dropping the event's
    // opening brace and adding a new one turns {"service":... into {"frame":2,"service":...
    EXPECT_EQ(lines[i], "{\"frame\":2," + expected[i].substr(1)) << i;
  }
}

TEST_F(AnalyticsTest, WithoutADataFolderEventsStayInMemory) {
  Engine engine(EngineOptions{.headless = true});
  Analytics::StoreOpened("premium");
  Analytics::AdStart(true, 6);
  EXPECT_EQ(Analytics::Sent().size(), 2u);
  Analytics::Clear();
  EXPECT_TRUE(Analytics::Sent().empty());
}

}  // namespace
}  // namespace engine
