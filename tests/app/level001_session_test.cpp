// Room 1 played by the nolvex executable as a player would, from the menu's level list to the
// open door, with the tutorial on and switched off in the settings. Set NOLVEX_SHOTS to a folder
// to keep the screenshots the sessions take.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage.h"

namespace {

namespace fs = std::filesystem;

class Level001Session : public ::testing::Test {
 protected:
  Level001Session() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("nolvex_level001_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // A player who has seen the intro comic: room 1 is open in the level list.
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    store.Set("Progress.Level000", R"({"id":0,"state":2})");
    store.Set("Progress.Level001", R"({"id":1,"state":1})");
    store.Flush();
  }
  ~Level001Session() override { fs::remove_all(dir_); }

  // The exit code, with standard output and error in `output`.
  int Play(const std::string& script, std::string& output) {
    const std::string command =
        "cd '" + dir_.string() +
        "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless --fixed-dt 0.033 --data-dir '" +
        (dir_ / "data").string() + "' --script '" + NOLVEX_TEST_DATA "/scripts/" + script + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every shot is a whole 540 x 960 PNG; kept in NOLVEX_SHOTS when that is set.
  void CheckShots(const std::vector<std::string>& shots) {
    const char* keep = std::getenv("NOLVEX_SHOTS");
    for (const std::string& shot : shots) {
      EXPECT_EQ(PngSize(dir_ / shot), (std::pair<uint32_t, uint32_t>{540, 960})) << shot;
      if (keep && fs::exists(dir_ / shot)) {
        fs::copy_file(dir_ / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
      }
    }
  }

  static std::pair<uint32_t, uint32_t> PngSize(const fs::path& file) {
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

  fs::path dir_;
};

TEST_F(Level001Session, WithTheTutorialTheNotesGuideFromTheLeverToTheOpenDoor) {
  std::string output;
  ASSERT_EQ(Play("level001.txt", output), 0) << output;
  CheckShots({"level001_intro.png", "level001_start.png", "level001_door_open.png", "level001_done.png"});
}

TEST_F(Level001Session, WithoutTheTutorialTheLeverAloneOpensTheDoor) {
  std::string output;
  ASSERT_EQ(Play("level001_no_tutorial.txt", output), 0) << output;
  CheckShots({"level001_no_tutorial_start.png", "level001_no_tutorial_done.png"});
}

}  // namespace
