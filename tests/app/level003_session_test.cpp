// Room 3 played through the nolvex executable as a player would: from the menu's level list to
// the open door, with the tutorial on and with tutorial and sounds off. Set NOLVEX_SHOTS to a
// folder to keep the sessions' screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

class Level003Session : public ::testing::Test {
 protected:
  Level003Session() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("nolvex_level003_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // Rooms 1 and 2 solved, so the level list opens room 3 as it would for a player.
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    for (int id = 0; id <= 3; ++id) {
      store.Set("Progress.Level00" + std::to_string(id),
                "{\"id\":" + std::to_string(id) + ",\"state\":" + (id < 3 ? "2" : "1") + "}");
    }
    store.Flush();
  }
  ~Level003Session() override { fs::remove_all(dir_); }

  Outcome Run(const std::string& script) {
    std::string command = "cd '" + dir_.string() +
                          "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless --fixed-dt 0.033 --data-dir '" +
                          (dir_ / "data").string() + "' --script '" + std::string(NOLVEX_TEST_DATA) + "/scripts/" +
                          script + "' 2>&1";
    Outcome out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
    int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  // Each shot must exist; with NOLVEX_SHOTS set it is kept there.
  void ExpectShots(const std::vector<std::string>& names) {
    const char* keep = std::getenv("NOLVEX_SHOTS");
    for (const std::string& name : names) {
      EXPECT_TRUE(fs::exists(dir_ / name)) << name;
      if (keep && fs::exists(dir_ / name)) {
        fs::copy_file(dir_ / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
      }
    }
  }

  fs::path dir_;
};

TEST_F(Level003Session, WithTheTutorialTheRoomIsSolvedFromTheLevelListToTheOpenDoor) {
  Outcome out = Run("level003.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  ExpectShots({"level003_start.png", "level003_door_open.png", "level003_done.png"});
}

TEST_F(Level003Session, WithTutorialAndSoundsOffNoRecordShowsAndTheDoorStillOpens) {
  Outcome out = Run("level003_no_tutorial.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  ExpectShots({"level003_no_tutorial_start.png", "level003_no_tutorial_door_open.png"});
}

}  // namespace
