// Room 2 played through the nolvex executable as a player plays it, from the menu to the open
// door, with the tutorial on and switched off. Set NOLVEX_SHOTS to a folder to keep the pictures.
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

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

class Level002Session : public ::testing::Test {
 protected:
  Level002Session() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("nolvex_level002_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // A player who has solved room 1: room 2 is open in the level list.
    engine::KeyValueStore store(dir_ / "data" / engine::Storage::kFileName);
    store.Set("Progress.Level001", R"({"id":1,"state":2})");
    store.Set("Progress.Level002", R"({"id":2,"state":1})");
    store.Flush();
  }
  ~Level002Session() override { fs::remove_all(dir_); }

  Outcome Play(const char* script) {
    const std::string command =
        "cd '" + dir_.string() +
        "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless --fixed-dt 0.033 --data-dir '" +
        (dir_ / "data").string() + "' --script '" + NOLVEX_TEST_DATA "/scripts/" + script + "' 2>&1";
    Outcome out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 512> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  // Every picture is a whole window's PNG; kept in NOLVEX_SHOTS when that is set.
  void ExpectShots(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      EXPECT_EQ(PngSize(dir_ / name), (std::pair<uint32_t, uint32_t>{540, 960})) << name;
      if (const char* keep = std::getenv("NOLVEX_SHOTS")) {
        fs::copy_file(dir_ / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
      }
    }
  }

  // Width and height from a PNG's header; {0, 0} when the file is no PNG.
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

TEST_F(Level002Session, WithTheTutorialTheNotesLeadFromTheKeyToTheLitKeyholeAndTheDoor) {
  const Outcome out = Play("level002.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  ExpectShots(
      {"level002_start.png", "level002_info.png", "level002_lit.png", "level002_open.png", "level002_done.png"});
}

TEST_F(Level002Session, WithTheTutorialSwitchedOffTheRoomPlaysWithoutNotes) {
  const Outcome out = Play("level002_no_tutorial.txt");
  ASSERT_EQ(out.exitCode, 0) << out.output;
  ExpectShots({"level002_start_no_tutorial.png", "level002_open_no_tutorial.png", "level002_done_no_tutorial.png"});
}

}  // namespace
