// The localization platform: the table's data and its errors, language order and the disabled
// flag, the current language and its stored choice, missing keys, right-to-left fixing, and the
// game's own tables (every language complete, every text a valid format).
#include "engine/localization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/log.h"
#include "engine/storage.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Collects log entries for as long as it lives and keeps them off the echo. The sink holds a
// pointer to this object, so the destructor must remove it before the entries go away.
class LogCapture {
 public:
  // The entries vector is declared before id_, so it is already constructed when the sink is
  // registered here.
  LogCapture() : id_(Log::AddSink([this](const LogEntry& e) { entries.push_back(e); })) { Log::SetEcho(false); }
  ~LogCapture() {
    Log::RemoveSink(id_);
    Log::SetEcho(true);
  }
  // Counts the entries of exactly this level; higher levels are not included.
  int Count(LogLevel level) const {
    int n = 0;
    for (const auto& e : entries) n += e.level == level ? 1 : 0;
    return n;
  }
  std::vector<LogEntry> entries;

 private:
  int id_;
};

// German comes first but is disabled, Room exists in English only, and the Hebrew text ends in a
// number. The tests below depend on these three traits.
constexpr const char* kTable = R"({ "languages": [
  { "name": "German", "disabled": true, "texts": { "Door": "Tür" } },
  { "name": "English", "texts": { "Door": "Door", "Room": "Room {0}" } },
  { "name": "Russian", "texts": { "Door": "Дверь" } },
  { "name": "Hebrew", "texts": { "Door": "דלת 12" } } ] })";

// Localization keeps its state in statics, so the fixture resets it before and after each test. A
// table or language chosen in one test would otherwise leak into the next.
class LocalizationTest : public ::testing::Test {
 protected:
  LocalizationTest() {
    Localization::Reset();
    Localization::SetTable(TranslationTable::Parse(kTable, "test table"));
  }
  ~LocalizationTest() override { Localization::Reset(); }
};

TEST_F(LocalizationTest, LanguagesKeepTableOrderAndSkipTheDisabledOnlyWhenAsked) {
  EXPECT_EQ(Localization::Languages(false), (std::vector<std::string>{"German", "English", "Russian", "Hebrew"}));
  // Only the disabled German drops out; the others keep their relative order.
  EXPECT_EQ(Localization::Languages(true), (std::vector<std::string>{"English", "Russian", "Hebrew"}));
}

TEST_F(LocalizationTest, WithoutAStoredChoiceTheFirstEnabledLanguageIsCurrent) {
  // German is first in the table but disabled, so the choice falls to English.
  EXPECT_EQ(Localization::CurrentLanguage(), "English");
  EXPECT_EQ(Localization::Translate("Door"), "Door");
  // A disabled language can still be made current and still translates.
  Localization::SetCurrentLanguage("German");
  EXPECT_EQ(Localization::Translate("Door"), "Tür");
}

TEST_F(LocalizationTest, TheChoiceIsStoredAndReadBackAfterARestart) {
  // The choice is kept in this engine's storage, so the engine has to outlive the simulated
  // restart below.
  Engine engine(EngineOptions{.headless = true});
  Localization::SetCurrentLanguage("Russian");
  EXPECT_EQ(Storage::Current().GetString(Localization::kStoreKey), "Russian");

  // Reset followed by SetTable plays the restart: the choice held in memory is gone, and only the
  // stored one can bring Russian back.
  Localization::Reset();
  Localization::SetTable(TranslationTable::Parse(kTable, "test table"));
  EXPECT_EQ(Localization::CurrentLanguage(), "Russian");
  EXPECT_EQ(Localization::Translate("Door"), "Дверь");

  // A stored language the table no longer has falls back to the first enabled one.
  Storage::Current().Set(Localization::kStoreKey, "French");
  // Without another reset the language already chosen in memory could hide the stored French.
  Localization::Reset();
  Localization::SetTable(TranslationTable::Parse(kTable, "test table"));
  EXPECT_EQ(Localization::CurrentLanguage(), "English");
}

TEST_F(LocalizationTest, AMissingKeyTranslatesToTheKeyWithOneWarningPerKeyAndLanguage) {
  LogCapture log;
  Localization::SetCurrentLanguage("Russian");
  EXPECT_FALSE(Localization::HasTranslation("Room"));
  EXPECT_EQ(Localization::Translate("Room"), "Room");
  EXPECT_EQ(Localization::Translate("Room"), "Room");
  // Two lookups of the same key in the same language leave one warning.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  // A language the table lacks translates every key to itself.
  Localization::SetCurrentLanguage("Klingon");
  EXPECT_EQ(Localization::Translate("Door"), "Door");
  // Door under Klingon is a new pair of key and language, so it adds a second warning.
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

TEST_F(LocalizationTest, RightToLeftLanguagesAreFixedUnlessAskedNotTo) {
  Localization::SetCurrentLanguage("Hebrew");
  // The letters are reversed and the word moves behind the number, but 12 keeps its digit order.
  EXPECT_EQ(Localization::Translate("Door"), "12 תלד");
  // Passing false returns the text just as the table stores it.
  EXPECT_EQ(Localization::Translate("Door", false), "דלת 12");
}

TEST(FixRightToLeft, ReversesLettersButKeepsNumbersPlaceholdersAndLatinRuns) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Numbers with a decimal point, placeholders with a format and Latin words move as whole units.
  // Brackets are mirrored as well as moved, so a bracketed letter looks unchanged. Each line is
  // reversed by itself, which keeps the first line first. Empty text stays empty.
  const Case cases[] = {
      {"שלום", "םולש"}, {"שלום 123", "123 םולש"}, {"א 3.14", "3.14 א"}, {"חדר {0:D2}", "{0:D2} רדח"},
      {"(א)", "(א)"},   {"אב\nגד", "בא\nדג"},     {"PIN א", "א PIN"},   {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FixRightToLeft(c.in), c.out) << c.in;
  EXPECT_TRUE(IsRightToLeft("Arabic"));
  EXPECT_FALSE(IsRightToLeft("Russian"));
}

TEST(TranslationTable, BadDataFailsNamingTheSource) {
  const char* cases[] = {
      "not json",
      R"({ "texts": {} })",
      R"({ "languages": [ { "texts": {} } ] })",
      R"({ "languages": [ { "name": "Klingon" } ] })",
      R"({ "languages": [ { "name": "English" }, { "name": "English" } ] })",
      R"({ "languages": [ { "name": "English", "texts": { "Door": 3 } } ] })",
      R"({ "languages": [ { "name": "English", "disabled": "yes" } ] })",
      R"({ "languages": [ { "name": "English", "texts": "missing.json" } ] })",
  };
  // Each text breaks one rule: not JSON, no language list, no name, no texts, a duplicate name, a
  // text that isn't a string, a flag that isn't a boolean, and a texts file that can't be found.
  for (const char* text : cases) {
    try {
      TranslationTable::Parse(text, "broken.json", "/nonexistent");
      // Reached only when Parse returned normally. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(".json"), std::string::npos) << e.what();
    }
  }
}

TEST(Languages, NamesAreTheEnumerationNamesAndRegisterForSceneData) {
  // Relies on the enumerators running from 0 without gaps and on Unknown being the last one; a
  // language added after Unknown would not be covered.
  for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
    auto language = static_cast<SystemLanguage>(i);
    std::string_view name = LanguageName(language);
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(LanguageFromName(name), language);
  }
  // Name lookup is case-sensitive.
  EXPECT_EQ(LanguageFromName("english"), std::nullopt);
  // The registry can resolve the enumeration's names only once they are registered, so this call
  // comes first.
  RegisterLocalizationTypes();
  EXPECT_EQ(TypeRegistry::EnumValue<SystemLanguage>("Russian"), SystemLanguage::Russian);
}

TEST(LocalizationAssets, TheTableLoadsFromTheAssetFolderAndAMissingOneLeavesKeys) {
  Localization::Reset();
  // Drops assets cached by earlier tests before the root changes.
  Assets::ClearCache();
  Assets::SetRoot(NOLVEX_ASSET_DIR);
  // No table was set after the reset, so this call is what loads it from the asset folder.
  EXPECT_EQ(Localization::Languages(false), (std::vector<std::string>{"English", "Russian"}));
  EXPECT_EQ(Localization::Translate("MenuQuit"), "Quit");

  // The process id keeps test processes running side by side from sharing, and then deleting, one
  // folder.
  fs::path empty = fs::temp_directory_path() / ("nolvex-no-table-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  Localization::Reset();
  Assets::ClearCache();
  Assets::SetRoot(empty);
  {
    LogCapture log;
    EXPECT_TRUE(Localization::Languages(false).empty());
    EXPECT_EQ(Localization::Translate("MenuQuit"), "MenuQuit");
    // Both calls above needed the table, yet the failed load is reported once.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
  }
  // Moves the root away from the temporary folder before that folder is deleted, and clears what
  // was cached or loaded under it.
  Assets::SetRoot({});
  Assets::ClearCache();
  Localization::Reset();
  fs::remove_all(empty);
}

// The game's own table.
class GameTable : public ::testing::Test {
 protected:
  // Loads the table once for the whole suite. The tests share it and only read it.
  static void SetUpTestSuite() {
    table_ = TranslationTable::LoadFile(fs::path(NOLVEX_ASSET_DIR) / Localization::kTablePath);
  }
  static std::set<std::string> Keys(const TranslationTable::Language& language) {
    std::set<std::string> keys;
    for (const auto& [key, text] : language.texts) keys.insert(key);
    return keys;
  }
  // The "{0:D2}" items of a text (the tables use no escaped braces).
  static std::multiset<std::string> Placeholders(const std::string& text) {
    // A multiset ignores order, since a translation may move its items, but still notices an item
    // that is lost or repeated.
    std::multiset<std::string> found;
    // Each search starts one past the last opening brace. "{0} of {1:D2}" yields "{0}" and
    // "{1:D2}"; a brace that is never closed is skipped.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
      std::size_t close = text.find('}', open);
      if (close != std::string::npos) found.insert(text.substr(open, close - open + 1));
    }
    return found;
  }
  static std::shared_ptr<TranslationTable> table_;
};
// Null until SetUpTestSuite assigns it.
std::shared_ptr<TranslationTable> GameTable::table_;

TEST_F(GameTable, EnglishComesFirstAndAnotherLanguageIsEnabled) {
  // Asserted rather than expected, because the next line indexes the first entry.
  ASSERT_GE(table_->Languages().size(), 2u);
  EXPECT_EQ(table_->Languages()[0].name, "English");
  int enabled = 0;
  for (const auto& language : table_->Languages()) enabled += language.disabled ? 0 : 1;
  EXPECT_GE(enabled, 2);
}

TEST_F(GameTable, EveryLanguageHasExactlyTheEnglishKeysWithTheSamePlaceholders) {
  const TranslationTable::Language* english = table_->Find("English");
  ASSERT_NE(english, nullptr);
  const std::set<std::string> keys = Keys(*english);
  for (const auto& language : table_->Languages()) {
    std::set<std::string> other = Keys(language);
    // Checks both directions: first for keys the language lacks, then for keys that English
    // doesn't have.
    for (const auto& key : keys) EXPECT_TRUE(other.count(key)) << language.name << " lacks " << key;
    for (const auto& key : other) EXPECT_TRUE(keys.count(key)) << language.name << " has an extra key " << key;
    for (const auto& [key, text] : language.texts) {
      EXPECT_FALSE(text.empty()) << language.name << " " << key;
      // An extra key has already been reported above and has no English text to compare, so it is
      // passed over here.
      if (auto it = english->texts.find(key); it != english->texts.end()) {
        EXPECT_EQ(Placeholders(text), Placeholders(it->second)) << language.name << " " << key;
      }
    }
  }
}

TEST_F(GameTable, EveryTextIsAValidFormatForThreeNumbers) {
  for (const auto& language : table_->Languages()) {
    for (const auto& [key, text] : language.texts) {
      // Three arguments give items {0} to {2} a value; a text that uses fewer is accepted too.
      EXPECT_NO_THROW(Format(text, 1, 2, 3)) << language.name << " " << key << ": " << text;
    }
  }
}

}  // namespace
}  // namespace engine
