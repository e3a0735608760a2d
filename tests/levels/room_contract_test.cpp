// What every level of the main scene's list must hold to, read from the list when the tests run,
// so a level is checked the moment it is listed. Every level: it loads through the level list on
// the real main scene without an error, and every translation key it uses is in every language.
// Every room besides: it has its own session, tests/data/scripts/levelNNN.txt (run with --seed N,
// N its number), which plays through the game to the open door, and the door opens once, with
// sounds on and with sounds off; and a room holding a board that solves itself on a bought hint
// opens its door from bought hints alone, doing only what each hint shows.
//
// The sessions run with --dev: the level list then reads every level as open, so each
// completion is reported to analytics.jsonl, and two reports mean the door opened twice.
// Set NOLVEX_SHOTS to a folder to keep the pictures the sessions take.
#include "room_contract.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/data.h"
#include "core/hints.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "engine/log.h"
#include "game_run.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/inventory.h"
#include "level_framework/popup.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

namespace fs = std::filesystem;
using Testing::ListedLevel;

const fs::path kAssets = NOLVEX_ASSET_DIR;
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";

const std::vector<ListedLevel>& Listed() {
  static const std::vector<ListedLevel> levels = Testing::MainSceneLevels(kAssets);
  return levels;
}
std::vector<ListedLevel> ListedRooms() {
  std::vector<ListedLevel> rooms;
  for (const ListedLevel& level : Listed()) {
    if (level.room) rooms.push_back(level);
  }
  return rooms;
}
std::string Named(const ::testing::TestParamInfo<ListedLevel>& info) {
  return info.param.name;
}
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// ---- every level ----

class LevelContract : public ::testing::TestWithParam<ListedLevel> {};

TEST_P(LevelContract, LoadsThroughTheLevelListOnTheMainSceneWithoutAnError) {
  const ListedLevel& level = GetParam();
  std::vector<std::string> errors;
  const int sink = engine::Log::AddSink([&errors](const engine::LogEntry& entry) {
    if (entry.level == engine::LogLevel::Error) errors.push_back(entry.text);
  });
  {
    Testing::RoomFixture game;
    game.PlayLevel(level.id, {.tutorial = false});
    const bool active = game.RunUntil([&game] { return game.ActiveLevel() != nullptr; }, 10);
    EXPECT_TRUE(active) << level.path << " was never activated";
    if (active) {
      EXPECT_EQ(game.ActiveLevel()->Owner()->Name(), level.name);
    }
    game.Seconds(1);  // the first second of its start
  }
  engine::Log::RemoveSink(sink);
  EXPECT_TRUE(errors.empty()) << level.path << ":" << Lines(errors);
}

TEST_P(LevelContract, EveryTranslationKeyItUsesIsInEveryLanguage) {
  const std::vector<std::string> missing = Testing::MissingTranslations(kAssets, GetParam());
  EXPECT_TRUE(missing.empty()) << GetParam().path << ":" << Lines(missing);
}

INSTANTIATE_TEST_SUITE_P(MainScene, LevelContract, ::testing::ValuesIn(Listed()), Named);

// The reader finds the keys of included templates and overrides and the dialogue lines, and a
// key missing from one language fails.
TEST(LevelContractKeys, AKeyMissingFromALanguageOrADialogueLineLeftOutIsReported) {
  const fs::path assets = fs::path(NOLVEX_TEST_DATA) / "contract";
  const ListedLevel level{.id = 1, .path = "Levels/Level007.json", .name = "Level007", .room = true};
  EXPECT_EQ(Testing::TranslationKeysOf(assets, level.path),
            (std::set<std::string>{"Level007Tutorial", "Level007BoxDescription", "Popup.Box", "Popup.Crate"}));
  EXPECT_EQ(Testing::MissingTranslations(assets, level),
            (std::vector<std::string>{"English has no \"DialogsLevel007#1\"", "Russian has no \"DialogsLevel007#1\"",
                                      "Russian has no \"DialogsLevel007#2\"", "Russian has no \"Popup.Crate\""}));
}

// ---- every room ----

class RoomContract : public ::testing::TestWithParam<ListedLevel> {
 protected:
  RoomContract() {
    dir_ = fs::temp_directory_path() / ("nolvex_room_contract_" + std::to_string(::getpid()) + "_" + Name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~RoomContract() override { fs::remove_all(dir_); }

  std::string Name() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
  }
  // tests/data/scripts/level004.txt for Level004.
  fs::path Script() const {
    std::string file = GetParam().name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return fs::path(NOLVEX_TEST_DATA) / "scripts" / (file + ".txt");
  }

  // The room's session played by a player who has solved every level before it, then three more
  // seconds in which nothing more may come of the open door.
  Testing::GameRun PlaySession(bool sounds) {
    const ListedLevel& room = GetParam();
    std::vector<std::pair<std::string, std::string>> records;
    for (int id = 0; id < room.id; ++id) records.push_back(Testing::ProgressRecord(id, 2));
    records.push_back(Testing::ProgressRecord(room.id, 1));
    if (!sounds) records.emplace_back("Preferences", PreferencesText(false));
    Testing::StoreRecords(dir_ / "data", records);
    std::ofstream(dir_ / "session.txt") << Testing::FileText(Script())
                                        << "\n# The contract's own end: the open door stays the only one.\nwait 3s\n";
    return Testing::RunNolvex(dir_, "--dev --fixed-dt 0.033 --seed " + std::to_string(room.id) + " --data-dir '" +
                                        (dir_ / "data").string() + "' --script session.txt");
  }

  // A first run's preferences, but for the sounds.
  static std::string PreferencesText(bool sounds) {
    PreferencesData first;
    first.rateNotificationLevel = 15;  // a fresh Config's
    first.soundsEnabled = sounds;
    first.musicEnabled = true;
    first.tutorialEnabled = true;
    first.notificationsEnabled = true;
    first.crystalsBalance = 3;
    return ToJson(first);
  }

  // The completions of this room that the run reported.
  int DoorOpenings() const {
    std::ifstream in(dir_ / "data" / "analytics.jsonl");
    const std::string name = "Level_" + std::to_string(GetParam().id);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      const auto event = nlohmann::json::parse(line, nullptr, false);
      count += event.is_object() && event.value("event", "") == "progression" &&
               event.value("status", "") == "Complete" && event.value("name", "") == name;
    }
    return count;
  }
  std::string Progress() const {
    const auto records = Testing::StoredRecords(dir_ / "data");
    auto it = records.find(Testing::ProgressRecord(GetParam().id, 0).first);
    return it == records.end() ? "none" : it->second;
  }
  // The pictures the session's "screenshot FILE" steps name.
  std::vector<std::string> Shots() const {
    std::vector<std::string> shots;
    std::istringstream lines(Testing::FileText(Script()));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string step, file;
      if (words >> step >> file && step == "screenshot") shots.push_back(file);
    }
    return shots;
  }

  void ExpectTheDoorOpenedOnce(const Testing::GameRun& run) {
    ASSERT_EQ(run.exitCode, 0) << Script() << ":\n" << run.output;
    EXPECT_EQ(DoorOpenings(), 1) << "completions reported";
    EXPECT_EQ(Progress(), Testing::ProgressRecord(GetParam().id, 2).second);
  }

  fs::path dir_;
};

TEST_P(RoomContract, ItsOwnSessionPlaysToTheDoorAndTheDoorOpensOnce) {
  ASSERT_TRUE(fs::exists(Script())) << "every listed room has its session: " << Script();
  ExpectTheDoorOpenedOnce(PlaySession(true));
  for (const std::string& shot : Shots()) {
    EXPECT_EQ(Testing::PngSize(dir_ / shot), (std::pair<uint32_t, uint32_t>{540, 960})) << shot;
    if (const char* keep = std::getenv("NOLVEX_SHOTS")) {
      fs::copy_file(dir_ / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
    }
  }
}

TEST_P(RoomContract, WithSoundsOffItsSessionStillReachesTheDoorAndOpensItOnce) {
  ASSERT_TRUE(fs::exists(Script())) << "every listed room has its session: " << Script();
  ExpectTheDoorOpenedOnce(PlaySession(false));
  EXPECT_NE(Testing::StoredRecords(dir_ / "data")["Preferences"].find("\"soundsEnabled\":false"), std::string::npos)
      << "the sounds stayed off all through";
}

// Buys a hint whenever the button is ready and does only what the hint shows: taps the object
// it marks, drags the marked object to the marked place, drags the marked item from the bar
// onto its target; a board that solves itself needs nothing more.
class HintFollower {
 public:
  explicit HintFollower(Testing::RoomFixture& game) : game_(game) {}

  // False when the hint button never came ready.
  bool BuyAndFollow() {
    HintsController& hints = *HintsController::Default();
    if (!game_.RunUntil([&] { return hints.HintReady() || Done(); }, 8)) return false;
    if (Done()) return true;
    const HintStage* stage = nullptr;
    for (std::size_t i = 0; i < hints.Stages().size() && !stage; ++i) {
      if (!hints.StageCompleted(i)) stage = hints.Stages()[i].get();
    }
    IPopupsController& popups = *Context::Resolve<IPopupsController>();
    const bool boardSolvesItself = popups.ShowingPopup() && popups.ActivePopup()->Hint();
    // Every stage done and no board to solve: a press would sell nothing, the door is on its way.
    if (!stage && !boardSolvesItself) return game_.RunUntil([this] { return Done(); }, 10);
    const int balance = game_.Preferences().CrystalsBalance();
    game_.Tap(kHintButton);
    game_.Seconds(0.5f);
    // A tap that lands as the board solves itself finds nothing left to sell and costs nothing.
    if (!boardSolvesItself || game_.Preferences().CrystalsBalance() != balance) ++bought;
    if (boardSolvesItself || !stage) return true;
    if (const auto* tap = dynamic_cast<const TapHintStage*>(stage)) {
      game_.Tap(WhenTouchable(hints.BuildPath(tap->Path())));
    } else if (const auto* move = dynamic_cast<const MoveHintStage*>(stage)) {
      game_.Drag(WhenTouchable(hints.BuildPath(move->PathFrom())), hints.BuildPath(move->PathTo()), 12);
    } else if (const auto* use = dynamic_cast<const UseHintStage*>(stage)) {
      const std::string target = WhenTouchable(hints.BuildPath(use->Path()));
      game_.Drag(game_.ScreenOf(CellHolding(use->ItemName())), game_.ScreenOf(target), 10);
    }
    game_.Seconds(1);
    return true;
  }
  bool Done() { return game_.DialogShown("LevelComplete"); }

  int bought = 0;

 private:
  // The object's path once it takes touches (at most 8 s).
  std::string WhenTouchable(const std::string& path) {
    game_.RunUntil(
        [&] {
          const Actor* actor = game_.Find(path)->GetComponent<Actor>();
          return !actor || actor->Touchable();
        },
        8);
    return path;
  }
  std::string CellHolding(const std::string& item) {
    for (InventoryCell* cell :
         game_.Find("/UI/Screens/Game/Inventory/Cells")->GetComponentsInChildren<InventoryCell>()) {
      if (cell->Entity() && cell->Entity()->Owner()->Name() == item) return cell->Owner()->Path();
    }
    throw std::runtime_error("no cell holds " + item);
  }

  Testing::RoomFixture& game_;
};

TEST_P(RoomContract, WithABoardThatSolvesItselfTheDoorOpensFromBoughtHintsAlone) {
  Testing::RoomFixture game;
  game.Preferences().SetCrystalsBalance(10);
  game.PlayLevel(GetParam().id, {.tutorial = false});
  ASSERT_TRUE(game.RunUntil([&game] { return game.ActiveLevel() != nullptr; }, 10));
  if (game.ActiveLevel()->Owner()->GetComponentsInChildren<IHint>(true).empty()) {
    GTEST_SKIP() << "no board of this room solves itself";
  }
  const std::size_t stages = HintsController::Default()->Stages().size();
  ASSERT_GT(stages, 0u) << "a room with a board that solves itself has hints";
  game.ReadTheTalk();  // a room that opens with speech: read out before any hint
  HintFollower player(game);
  while (!player.Done() && player.bought < static_cast<int>(2 * stages)) ASSERT_TRUE(player.BuyAndFollow());
  EXPECT_TRUE(game.RunUntil([&player] { return player.Done(); }, 10)) << player.bought << " hints bought";
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(GetParam().id), LevelState::RESOLVED);
  EXPECT_EQ(game.Preferences().CrystalsBalance(), 10 - player.bought);
  game.Seconds(3);
  EXPECT_EQ(game.sounds.Count("LevelDoorOpen"), 1) << "the door opened once";
}

INSTANTIATE_TEST_SUITE_P(MainScene, RoomContract, ::testing::ValuesIn(ListedRooms()), Named);

}  // namespace
}  // namespace BriskoGames::NolvexProject
