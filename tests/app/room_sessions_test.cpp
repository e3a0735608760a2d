// The room variants played through the nolvex executable as a player plays them, from the menu's
// level list to the open door, by the scripted sessions in tests/data/scripts/: with the tutorial
// switched off in the settings and, where a room solves itself, with a bought hint. (Each room's
// own session, levelNNN.txt, is played by the room contract in tests/levels.) The data folder
// first holds the progress of a player who has reached the room. Set NOLVEX_SHOTS to a folder to
// keep the pictures the sessions take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game_run.h"

namespace {

namespace fs = std::filesystem;
using namespace BriskoGames::NolvexProject::Testing;

struct RoomSession {
  const char* name;
  const char* script;
  std::vector<std::pair<int, int>> progress;  // level id and state stored before the run
  const char* options;                        // beyond the headless fixed-step run
  std::vector<const char*> shots;
};

// Room 4's seed fixes its board's random start, which the scripts' taps are counted for.
const std::vector<RoomSession> kSessions = {
    {"Room1WithoutTheTutorialTheLeverAloneOpensTheDoor",
     "level001_no_tutorial.txt",
     {{0, 2}, {1, 1}},
     "",
     {"level001_no_tutorial_start.png", "level001_no_tutorial_done.png"}},
    {"Room2WithTheTutorialSwitchedOffTheRoomPlaysWithoutNotes",
     "level002_no_tutorial.txt",
     {{1, 2}, {2, 1}},
     "",
     {"level002_start_no_tutorial.png", "level002_open_no_tutorial.png", "level002_done_no_tutorial.png"}},
    {"Room3WithTutorialAndSoundsOffNoRecordShowsAndTheDoorStillOpens",
     "level003_no_tutorial.txt",
     {{0, 2}, {1, 2}, {2, 2}, {3, 1}},
     "",
     {"level003_no_tutorial_start.png", "level003_no_tutorial_door_open.png"}},
    {"Room4WithTheTutorialSwitchedOffNoRecordShowsAndTheDoorOpens",
     "level004_no_tutorial.txt",
     {{4, 1}},
     "--seed 4",
     {"level004_no_tutorial_door.png"}},
    {"Room4ABoughtHintWithTheBoardOpenSolvesItAndTheDoorOpens",
     "level004_hint.txt",
     {{4, 1}},
     "--seed 4",
     {"level004_hint_door.png"}},
};

class RoomSessions : public ::testing::TestWithParam<RoomSession> {
 protected:
  RoomSessions() {
    dir_ = fs::temp_directory_path() / ("nolvex_room_session_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    std::vector<std::pair<std::string, std::string>> records;
    for (const auto& [id, state] : GetParam().progress) records.push_back(ProgressRecord(id, state));
    StoreRecords(dir_ / "data", records);
  }
  ~RoomSessions() override { fs::remove_all(dir_); }

  GameRun Play() {
    const RoomSession& session = GetParam();
    return RunNolvex(dir_, std::string("--fixed-dt 0.033 ") + session.options + " --data-dir '" +
                               (dir_ / "data").string() + "' --script '" NOLVEX_TEST_DATA "/scripts/" + session.script +
                               "'");
  }

  fs::path dir_;
};

TEST_P(RoomSessions, PlayToTheOpenDoor) {
  const GameRun run = Play();
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* shot : GetParam().shots) {
    EXPECT_EQ(PngSize(dir_ / shot), (std::pair<uint32_t, uint32_t>{540, 960})) << shot;
    if (const char* keep = std::getenv("NOLVEX_SHOTS")) {
      fs::copy_file(dir_ / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomSessions, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<RoomSession>& param) { return param.param.name; });

}  // namespace
