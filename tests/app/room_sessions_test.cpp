// Each room played through the nolvex executable as a player plays it, from the menu's level list
// to the open door, by the scripted sessions in tests/data/scripts/: with the tutorial on, with
// it switched off in the settings, and where a room solves itself, with a bought hint. The data
// folder first holds the progress of a player who has reached the room. Set NOLVEX_SHOTS to a
// folder to keep the pictures the sessions take.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage.h"

namespace {

namespace fs = std::filesystem;

struct RoomSession {
  const char* name;
  const char* script;
  std::vector<std::pair<int, int>> progress;  // level id and state stored before the run
  const char* options;                        // beyond the headless fixed-step run
  std::vector<const char*> shots;
};

// Room 4's seed fixes its board's random start, which the scripts' taps are counted for.
const std::vector<RoomSession> kSessions = {
    {"Room1WithTheTutorialTheNotesGuideFromTheLeverToTheOpenDoor",
     "level001.txt",
     {{0, 2}, {1, 1}},
     "",
     {"level001_intro.png", "level001_start.png", "level001_door_open.png", "level001_done.png"}},
    {"Room1WithoutTheTutorialTheLeverAloneOpensTheDoor",
     "level001_no_tutorial.txt",
     {{0, 2}, {1, 1}},
     "",
     {"level001_no_tutorial_start.png", "level001_no_tutorial_done.png"}},
    {"Room2WithTheTutorialTheNotesLeadFromTheKeyToTheLitKeyholeAndTheDoor",
     "level002.txt",
     {{1, 2}, {2, 1}},
     "",
     {"level002_start.png", "level002_info.png", "level002_lit.png", "level002_open.png", "level002_done.png"}},
    {"Room2WithTheTutorialSwitchedOffTheRoomPlaysWithoutNotes",
     "level002_no_tutorial.txt",
     {{1, 2}, {2, 1}},
     "",
     {"level002_start_no_tutorial.png", "level002_open_no_tutorial.png", "level002_done_no_tutorial.png"}},
    {"Room3WithTheTutorialTheRoomIsSolvedFromTheLevelListToTheOpenDoor",
     "level003.txt",
     {{0, 2}, {1, 2}, {2, 2}, {3, 1}},
     "",
     {"level003_start.png", "level003_door_open.png", "level003_done.png"}},
    {"Room3WithTutorialAndSoundsOffNoRecordShowsAndTheDoorStillOpens",
     "level003_no_tutorial.txt",
     {{0, 2}, {1, 2}, {2, 2}, {3, 1}},
     "",
     {"level003_no_tutorial_start.png", "level003_no_tutorial_door_open.png"}},
    {"Room4WithTheTutorialTheRecordIsClosedAndTheBoardSolvedByTapsOpensTheDoor",
     "level004.txt",
     {{4, 1}},
     "--seed 4",
     {"level004_start.png", "level004_board.png", "level004_door.png", "level004_done.png"}},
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

// Width and height from a PNG's header; {0, 0} when the file is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(signature, signature + 8, head.begin())) return {0, 0};
  auto be = [&](int at) {
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  return {be(16), be(20)};
}

class RoomSessions : public ::testing::TestWithParam<RoomSession> {
 protected:
  RoomSessions() {
    dir_ = fs::temp_directory_path() / ("nolvex_room_session_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    char key[32];
    for (const auto& [id, state] : GetParam().progress) {
      std::snprintf(key, sizeof key, "Progress.Level%03d", id);
      store.Set(key, "{\"id\":" + std::to_string(id) + ",\"state\":" + std::to_string(state) + "}");
    }
    store.Flush();
  }
  ~RoomSessions() override { fs::remove_all(dir_); }

  // The exit code, with standard output and error together.
  int Play(std::string& output) {
    const RoomSession& session = GetParam();
    const std::string command = "cd '" + dir_.string() +
                                "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless --fixed-dt 0.033 " +
                                session.options + " --data-dir '" + (dir_ / "data").string() +
                                "' --script '" NOLVEX_TEST_DATA "/scripts/" + session.script + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_P(RoomSessions, PlayToTheOpenDoor) {
  std::string output;
  ASSERT_EQ(Play(output), 0) << output;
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
