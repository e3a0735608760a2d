// The nolvex executable run as a player would run it: scripted sessions against the main scene,
// a broken main scene, a bad command line, the closing screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/storage.h"
#include "game_run.h"

namespace {

namespace fs = std::filesystem;
using BriskoGames::NolvexProject::Testing::GameRun;
using BriskoGames::NolvexProject::Testing::PngSize;
using Outcome = GameRun;

// Each test gets a scratch folder of its own, made empty before the test and removed after it.
// Runs within one test share it, and unless a test names another data folder they share dir_/data
// too, so a second run sees what the first one saved.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // The process id keeps test processes that run side by side apart, and the test name does the
    // same for tests inside one process. A folder left over under the same name is cleared first,
    // because an old picture or store could make a test pass or fail wrongly.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("nolvex_session_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~SessionTest() override { fs::remove_all(dir_); }

  // Runs the game headless in the scratch folder, with its own data folder.
  Outcome Run(const std::string& arguments, const fs::path& dataDir = {}) {
    // An empty dataDir stands for the default, the data folder inside the scratch folder. The
    // quotes keep a path with spaces in one piece; arguments goes in as it is, so callers quote
    // their own paths.
    return BriskoGames::NolvexProject::Testing::RunNolvex(
        dir_, "--data-dir '" + (dataDir.empty() ? dir_ / "data" : dataDir).string() + "' " + arguments);
  }

  // Scripts kept with the test data are named by their full path here. Scripts that a test writes
  // into dir_ are passed by bare file name instead, since the game runs in that folder.
  static std::string Script(const char* name) { return std::string(NOLVEX_TEST_DATA) + "/scripts/" + name; }

  fs::path dir_;
};

TEST_F(SessionTest, APassingScriptExitsZeroInBothForms) {
  // The text and the JSON form must end alike: exit code zero and a 540 x 960 picture.
  for (const char* script : {"session_passes.txt", "session_passes.json"}) {
    Outcome out = Run("--fixed-dt 0.02 --script '" + Script(script) + "'");
    EXPECT_EQ(out.exitCode, 0) << script << ": " << out.output;
    EXPECT_EQ(PngSize(dir_ / "session.png"), (std::pair<uint32_t, uint32_t>{540, 960})) << script;
    // Without this the JSON run could pass on the picture that the text run left behind.
    fs::remove(dir_ / "session.png");
  }
}

TEST_F(SessionTest, TheSettingsDialogOpensSwitchesAndClosesByTouchAndBackKey) {
  Outcome out = Run("--fixed-dt 0.02 --script '" + Script("settings.txt") + "'");
  EXPECT_EQ(out.exitCode, 0) << out.output;
}

TEST_F(SessionTest, TheRoadFromAFreshStartThroughTheComicAndEveryRoomIsKeptAcrossARestart) {
  Outcome road = Run("--fixed-dt 0.033 --script '" + Script("road.txt") + "'");
  // The second run checks what this one saved, so going on after a failed road would only add
  // misleading failures.
  ASSERT_EQ(road.exitCode, 0) << road.output;
  EXPECT_NE(road.output.find("Load Level Time(seconds): "), std::string::npos) << road.output;
  for (const char* shot : {"comic_1.png", "room1_start.png", "room2_done.png", "room4_board.png", "room4_done.png"}) {
    EXPECT_EQ(PngSize(dir_ / shot), (std::pair<uint32_t, uint32_t>{540, 960})) << shot;
  }
  // A new process on the same data folder is the restart: only what the first run wrote to disk
  // can reach it.
  Outcome after = Run("--fixed-dt 0.033 --script '" + Script("road_after.txt") + "'");
  EXPECT_EQ(after.exitCode, 0) << after.output;
}

TEST_F(SessionTest, AFailingScriptNamesTheStepLineAndReason) {
  std::string script = Script("session_fails.txt");
  Outcome out = Run("--fixed-dt 0.02 --script '" + script + "'");
  EXPECT_EQ(out.exitCode, 1) << out.output;
  EXPECT_NE(out.output.find("script " + script + " step 3 (line 5): assert missing /Tasks failed: /Tasks exists\n"),
            std::string::npos)
      << out.output;
}

TEST_F(SessionTest, AScriptStillRunningWhenTheFramesRunOutFails) {
  // At 0.02 s a frame, 10 s would take 500 frames. The first step is over after 2 frames, so the
  // limit of 5 catches the run inside step 2, and that step is the one to be named.
  std::ofstream(dir_ / "long.txt") << "wait 2 frames\nwait 10s\n";
  Outcome out = Run("--fixed-dt 0.02 --frames 5 --script long.txt");
  EXPECT_EQ(out.exitCode, 1) << out.output;
  EXPECT_NE(out.output.find("script long.txt step 2 (line 2): the run ended after 5 frames, before this step finished"),
            std::string::npos)
      << out.output;
}

TEST_F(SessionTest, AnUnreadableScriptStopsBeforeTheGameStarts) {
  // The first line is a valid step and the mistake is on the second, so the message has to carry
  // the right line number. The exit code is 2, unlike the 1 of a script that ran and failed.
  std::ofstream(dir_ / "typo.txt") << "tap /Tasks\ntapp /Tasks\n";
  Outcome out = Run("--script typo.txt");
  EXPECT_EQ(out.exitCode, 2);
  EXPECT_NE(out.output.find("script typo.txt line 2: unknown step 'tapp'"), std::string::npos) << out.output;
}

TEST_F(SessionTest, AFolderOrAScriptWithoutStepsIsRefusedWithExitTwo) {
  fs::create_directories(dir_ / "steps");
  std::ofstream(dir_ / "notes.txt") << "# only a note\n";
  // The frames bound the run should either ever be accepted again.
  for (const char* script : {"steps", "notes.txt"}) {
    // One name is a folder and the other a file holding nothing but a note. Both must be refused
    // with a message that starts from the script's name.
    Outcome out = Run(std::string("--frames 300 --script ") + script);
    EXPECT_EQ(out.exitCode, 2) << script << ": " << out.output;
    EXPECT_NE(out.output.find(std::string("script ") + script + ": "), std::string::npos) << out.output;
  }
}

TEST_F(SessionTest, ABrokenMainSceneIsReportedAndTheGameDoesNotStart) {
  // The assets folder is swapped for one whose main scene names a component type that does not
  // exist.
  Outcome out = Run("--frames 5 --screenshot shot.png --assets '" + Script("broken_scene") + "'");
  EXPECT_EQ(out.exitCode, 1);
  // The report must lead to the mistake: the scene file, the object, the field within it and the
  // bad value.
  for (const char* part : {"scenes/main.json", "UI/Menu", "components[0].type", "NoSuchComponent"}) {
    EXPECT_NE(out.output.find(part), std::string::npos) << part << " in: " << out.output;
  }
  // A started game would have left this picture after its 5 frames.
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
}

TEST_F(SessionTest, BadOptionsPrintTheUsageAndExitTwo) {
  // The message quotes the rejected value, and the usage text follows in the same output.
  Outcome out = Run("--frames zero");
  EXPECT_EQ(out.exitCode, 2);
  EXPECT_NE(out.output.find("--frames needs a whole number from 1, not 'zero'"), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("Usage: nolvex"), std::string::npos);
}

TEST_F(SessionTest, TheHandTestBoardAnswersEveryHandler) {
  // Here the script plays against the demo scene instead of the main one.
  Outcome out = Run("--fixed-dt 0.02 --scene scenes/demo.json --script '" + Script("demo.txt") + "'");
  EXPECT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(PngSize(dir_ / "demo.png"), (std::pair<uint32_t, uint32_t>{540, 960}));
}

TEST_F(SessionTest, ScriptsReadStoredRecordsFromTheDataFolder) {
  {
    // The block closes the store before the game, a separate process, opens the same file. Flush
    // comes first so that the record is on disk by then.
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    store.Set("Greeting", R"({"text":"hello"})");
    store.Flush();
  }
  // The third line contradicts the first, so the script has to fail there. A failure reported at
  // step 3 also proves that the first two passed: the stored record was read back and the absent
  // one counted as none.
  std::ofstream(dir_ / "records.txt") << "assert record Greeting is '{\"text\":\"hello\"}'\n"
                                      << "assert record Missing is none\n"
                                      << "assert record Greeting is none\n";
  Outcome out = Run("--fixed-dt 0.02 --script records.txt");
  EXPECT_EQ(out.exitCode, 1) << out.output;
  EXPECT_NE(out.output.find("step 3 (line 3): assert record Greeting is none failed"), std::string::npos) << out.output;
}

TEST_F(SessionTest, AnUnreadableStoreIsSetAsideWithOneWarningAndTheGameStartsAfresh) {
  fs::create_directories(dir_ / "data");
  // These 5000 equal bytes have no SQLite header, so the file cannot be opened as a store.
  std::ofstream(dir_ / "data" / engine::Storage::kFileName, std::ios::binary) << std::string(5000, '\x7f');
  std::ofstream(dir_ / "menu.txt") << "wait until active /UI/Screens/Menu within 5s\n"
                                   << "assert record Progress.Level001 is none\n";
  Outcome out = Run("--fixed-dt 0.02 --script menu.txt");
  EXPECT_EQ(out.exitCode, 0) << out.output;
  std::size_t warnings = 0;
  // Each search starts one character past the last hit, so every warning is counted once and the
  // loop ends at npos.
  for (std::size_t at = 0; (at = out.output.find("could not be read", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_EQ(warnings, 1u) << out.output;
  // Leaving off the first letter catches both "Error" and "error".
  EXPECT_EQ(out.output.find("rror"), std::string::npos) << out.output;
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) {
    // The comparison adds 1 for each file set aside. Exactly one is expected, so the old store is
    // kept under a new name and not deleted.
    aside += entry.path().filename().string().starts_with("store.sqlite.unreadable-");
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(SessionTest, ADataFolderThatCannotBeWrittenStopsTheGameWithOneLine) {
  // Not even root may make files under /proc.
  Outcome out = Run("--fixed-dt 0.02 --frames 5", "/proc/self");
  EXPECT_EQ(out.exitCode, 1);
  // rfind with position 0 can only match at the very start, so nothing may be printed before this
  // message.
  EXPECT_EQ(out.output.rfind("nolvex: the data folder /proc/self cannot be written: ", 0), 0u) << out.output;
  EXPECT_EQ(std::count(out.output.begin(), out.output.end(), '\n'), 1) << out.output;
}

// No script is given, so the frame limit alone ends the run. The fixture makes only dir_, which
// means the data folder found afterwards was created by the game.
TEST_F(SessionTest, HeadlessFramesEndWithAScreenshotAndCreateTheDataFolder) {
  Outcome out = Run("--fixed-dt 0.02 --frames 10 --screenshot shot.png");
  EXPECT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(PngSize(dir_ / "shot.png"), (std::pair<uint32_t, uint32_t>{540, 960}));
  EXPECT_TRUE(fs::is_directory(dir_ / "data"));
}

}  // namespace
