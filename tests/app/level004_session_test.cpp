// Room 4 played by the nolvex executable as a player would, from the menu's level list to the
// open door: with the tutorial on, with it switched off in the settings, and solved by bought
// hints. Each run starts from a fresh data folder in which only the room's progress is stored
// (rooms 1 to 3 solved before), so the level list opens it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/storage.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

class Level004Session : public ::testing::Test {
 protected:
  Level004Session() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("nolvex_level004_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    store.Set("Progress.Level004", R"({"id":4,"state":1})");
    store.Flush();
  }
  ~Level004Session() override { fs::remove_all(dir_); }

  // The seed fixes the board's random start, which the scripts' taps are counted for.
  Outcome Play(const char* script) {
    std::string command =
        "cd '" + dir_.string() +
        "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless --seed 4 --fixed-dt 0.033 --data-dir '" +
        (dir_ / "data").string() + "' --script '" + NOLVEX_TEST_DATA + "/scripts/" + script + "' 2>&1";
    Outcome out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
    int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  // Width and height from a PNG's header; {0, 0} when the file is no PNG.
  std::pair<uint32_t, uint32_t> PngSize(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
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

const std::pair<uint32_t, uint32_t> kScreen{540, 960};

TEST_F(Level004Session, WithTheTutorialTheRecordIsClosedAndTheBoardSolvedByTapsOpensTheDoor) {
  Outcome out = Play("level004.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  for (const char* shot : {"level004_start.png", "level004_board.png", "level004_door.png", "level004_done.png"}) {
    EXPECT_EQ(PngSize(shot), kScreen) << shot;
  }
}

TEST_F(Level004Session, WithTheTutorialSwitchedOffNoRecordShowsAndTheDoorOpens) {
  Outcome out = Play("level004_no_tutorial.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(PngSize("level004_no_tutorial_door.png"), kScreen);
}

TEST_F(Level004Session, ABoughtHintWithTheBoardOpenSolvesItAndTheDoorOpens) {
  Outcome out = Play("level004_hint.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_EQ(PngSize("level004_hint_door.png"), kScreen);
}

}  // namespace
