// Persisted records: the stored text, defaults for a missing key, reading stored text, the
// committed save, and the mend for a stored text that can't be read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/preferences.h"
#include "core_scene.h"
#include "engine/engine.h"
#include "engine/storage.h"
#include "temp_dir.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

// Shaped like the level progress record: its id comes from the arguments of Load.
struct LevelRecord final : IData {
  int32_t id = 0;
  int32_t state = 0;

  void SetupDefaults(const DataArgs& args) override {
    if (!args.empty()) {
      if (const int* given = std::any_cast<int>(&args.front())) id = *given;
    }
    state = id == 0 ? 1 : 0;
  }
  void Fields(FieldVisitor& field) override {
    field("id", id);
    field("state", state);
  }
};

// One field of every stored kind, with defaults that differ from zero.
struct MixedRecord final : IData {
  bool flag = false;
  int32_t small = 0;
  int64_t big = 0;

  void SetupDefaults(const DataArgs&) override {
    flag = true;
    small = 7;
    big = 9;
  }
  void Fields(FieldVisitor& field) override {
    field("flag", flag);
    field("small", small);
    field("big", big);
  }
};

using Testing::TempDir;

class RecordsTest : public ::testing::Test {
 protected:
  RecordsTest() { Restart(); }

  // A new run on the same data folder.
  void Restart() {
    processor.reset();
    engine.reset();
    engine = std::make_unique<engine::Engine>(engine::EngineOptions{.headless = true, .dataDir = dir.path});
    processor = std::make_unique<PreferencesDataProcessor>();
  }
  engine::KeyValueStore& Store() { return engine::Storage::Current(); }
  void Seed(const std::string& key, const std::string& text) {
    Store().Set(key, text);
    Store().Flush();
  }
  // What another connection reads from the database file: only committed writes.
  std::optional<std::string> Committed(const std::string& key) {
    engine::KeyValueStore reader(dir.path / engine::Storage::kFileName);
    return reader.Get(key);
  }

  TempDir dir;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<PreferencesDataProcessor> processor;
};

TEST_F(RecordsTest, TextHasTheFieldsInOrderWithoutWhiteSpace) {
  MixedRecord record;
  EXPECT_EQ(ToJson(record), R"({"flag":false,"small":0,"big":0})");
  record.flag = true;
  record.small = -5;
  record.big = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(ToJson(record), R"({"flag":true,"small":-5,"big":-9223372036854775808})");
}

TEST_F(RecordsTest, PreferencesFieldsAreListedInDeclarationOrder) {
  // A list out of step with the declarations would store the keys in the wrong order.
  struct Addresses final : FieldVisitor {
    void operator()(std::string_view, bool& value) override { Add(&value); }
    void operator()(std::string_view, int32_t& value) override { Add(&value); }
    void operator()(std::string_view, int64_t& value) override { Add(&value); }
    void Add(const void* p) { at.push_back(reinterpret_cast<std::uintptr_t>(p)); }
    std::vector<std::uintptr_t> at;
  } addresses;
  PreferencesData data;
  data.Fields(addresses);
  ASSERT_EQ(addresses.at.size(), 14u);
  for (std::size_t i = 1; i < addresses.at.size(); ++i) EXPECT_LT(addresses.at[i - 1], addresses.at[i]) << i;
}

TEST_F(RecordsTest, ExtremeIntegersRoundTripThroughTheDatabaseFile) {
  struct Case {
    bool flag;
    int32_t small;
    int64_t big;
    const char* text;
  };
  const Case cases[] = {
      {true, std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max(),
       R"({"flag":true,"small":2147483647,"big":9223372036854775807})"},
      {false, std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(),
       R"({"flag":false,"small":-2147483648,"big":-9223372036854775808})"},
      {true, 0, int64_t{1} << 31, R"({"flag":true,"small":0,"big":2147483648})"},
      {false, -1, 5000000000, R"({"flag":false,"small":-1,"big":5000000000})"},
  };
  for (const Case& c : cases) {
    MixedRecord record;
    record.flag = c.flag;
    record.small = c.small;
    record.big = c.big;
    processor->Save("Mixed", record);
    EXPECT_EQ(Committed("Mixed"), c.text);
    Restart();
    auto loaded = processor->Load<MixedRecord>("Mixed");
    EXPECT_EQ(loaded.flag, c.flag) << c.text;
    EXPECT_EQ(loaded.small, c.small) << c.text;
    EXPECT_EQ(loaded.big, c.big) << c.text;
  }
}

TEST_F(RecordsTest, MissingKeyGivesDefaultsFromTheArgumentsAndStoresNothing) {
  struct Case {
    DataArgs args;
    int32_t id;
    int32_t state;
  };
  const std::vector<Case> cases = {
      {{17}, 17, 0},
      {{0}, 0, 1},
      {{}, 0, 1},
      {{std::string("17")}, 0, 1},  // not a 32-bit integer: the id stays 0
      {{int64_t{17}}, 0, 1},
  };
  for (const Case& c : cases) {
    LevelRecord level;
    // A std::any argument is passed on as itself, not wrapped again.
    if (c.args.empty()) {
      level = processor->Load<LevelRecord>("Progress.Level017");
    } else {
      level = processor->Load<LevelRecord>("Progress.Level017", c.args.front());
    }
    EXPECT_EQ(level.id, c.id);
    EXPECT_EQ(level.state, c.state);
  }
  EXPECT_EQ(processor->Load<LevelRecord>("Progress.Level017", 17).id, 17);
  EXPECT_TRUE(Store().Keys().empty());
}

TEST_F(RecordsTest, StoredTextIgnoresUnknownKeysAndLeavesMissingOnesAtZero) {
  Seed("Mixed", R"({"extra":[1,{"small":99}],"small":-12,"more":{"flag":true},"tail":"x"})");
  auto record = processor->Load<MixedRecord>("Mixed");
  EXPECT_EQ(record.small, -12);
  EXPECT_FALSE(record.flag);  // missing: false, not the default true
  EXPECT_EQ(record.big, 0);   // missing: 0, not the default 9

  Seed("Mixed", R"({})");
  record = processor->Load<MixedRecord>("Mixed");
  EXPECT_FALSE(record.flag);
  EXPECT_EQ(record.small, 0);
  EXPECT_EQ(record.big, 0);

  // Order and spacing of stored text do not matter.
  Seed("Mixed", " { \"big\" : 5 ,\n\"flag\":true } ");
  record = processor->Load<MixedRecord>("Mixed");
  EXPECT_TRUE(record.flag);
  EXPECT_EQ(record.big, 5);
}

TEST_F(RecordsTest, SaveCommitsToTheDatabaseFile) {
  LevelRecord level;
  level.id = 17;
  level.state = 2;
  processor->Save("Progress.Level017", level);
  EXPECT_EQ(Committed("Progress.Level017"), R"({"id":17,"state":2})");
  level.state = 1;
  processor->Save("Progress.Level017", level);
  EXPECT_EQ(Committed("Progress.Level017"), R"({"id":17,"state":1})");
}

TEST_F(RecordsTest, DefaultIsTheLastProcessorCreated) {
  PreferencesDataProcessor* first = processor.get();
  EXPECT_EQ(PreferencesDataProcessor::Default(), first);
  {
    PreferencesDataProcessor second;
    EXPECT_EQ(PreferencesDataProcessor::Default(), &second);
  }
  // A destroyed processor is never handed out.
  EXPECT_EQ(PreferencesDataProcessor::Default(), nullptr);
  processor.reset();
  EXPECT_EQ(PreferencesDataProcessor::Default(), nullptr);
}

TEST_F(RecordsTest, UnreadableTextLoadsDefaultsKeepsTheTextAsideAndWarns) {
  const std::string cases[] = {
      "",
      "not json",
      R"({"flag":true,"small":)",  // cut short
      R"([{"flag":true}])",        // not an object
      "42",
      "null",
      R"("text")",
      R"({"flag":"yes"})",  // a known key of the wrong kind
      R"({"flag":1})",
      R"({"small":2.5})",
      R"({"small":3.0})",
      R"({"small":null})",
      R"({"small":2147483648})",  // beyond 32 bits
      R"({"small":-2147483649})",
      R"({"big":9223372036854775808})",  // beyond 64 bits
      R"({"big":"5"})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Seed("Mixed", text);
    Store().Delete("Mixed.corrupt");
    Store().Flush();
    LogCapture log;
    MixedRecord record;
    ASSERT_NO_THROW(record = processor->Load<MixedRecord>("Mixed"));
    EXPECT_TRUE(record.flag);
    EXPECT_EQ(record.small, 7);
    EXPECT_EQ(record.big, 9);
    EXPECT_EQ(Store().Get("Mixed.corrupt"), text);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "\"Mixed\""), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "\"Mixed.corrupt\""), 1);
    // The bad text stays under its own key until the good record replaces it, in one commit.
    EXPECT_EQ(Committed("Mixed"), text);
    processor->Save("Mixed", record);
    EXPECT_EQ(Committed("Mixed"), R"({"flag":true,"small":7,"big":9})");
    EXPECT_EQ(Committed("Mixed.corrupt"), text);
  }
}

TEST_F(RecordsTest, ReadableTextLeavesNoSideCopyAndNoWarning) {
  Seed("Mixed", R"({"flag":true,"small":1,"big":2})");
  LogCapture log;
  auto record = processor->Load<MixedRecord>("Mixed");
  EXPECT_EQ(record.small, 1);
  EXPECT_FALSE(Store().Has("Mixed.corrupt"));
  EXPECT_TRUE(log.entries.empty());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
