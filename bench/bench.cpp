// Measures (a) start-up: the nolvex executable run headless for one frame that is drawn (and
// written as a screenshot), from process start to its exit, median of several runs; and (b) the
// frame loop's own cost: an engine with an empty scene and a fixed step, many frames.
//
//   nolvex_bench [--runs N] [--frames N] [--binary PATH] [--assets DIR]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "stats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;

// Milliseconds from spawning the process to its exit; negative when it failed.
double TimeOneStart(const std::string& binary, const std::string& assets, const std::filesystem::path& dir) {
  std::string shot = (dir / "first-frame.png").string();
  std::string data = (dir / "data").string();
  std::vector<std::string> args = {binary,     "--headless",   "--frames", "1",          "--fixed-dt",
                                   "0.016666", "--screenshot", shot,       "--data-dir", data};
  if (!assets.empty()) {
    args.push_back("--assets");
    args.push_back(assets);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  int64_t frames = 200000;
  std::string binary = NOLVEX_BINARY;
  std::string assets;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--frames") {
      frames = std::max<int64_t>(1, std::atoll(argv[i + 1]));
    } else if (a == "--binary") {
      binary = argv[i + 1];
    } else if (a == "--assets") {
      assets = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: nolvex_bench [--runs N] [--frames N] [--binary PATH] [--assets DIR]\n");
      return 2;
    }
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  // (a) Start-up. The first run warms the file cache and is not counted.
  auto dir = std::filesystem::temp_directory_path() / ("nolvex-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<double> times;
  bool failed = TimeOneStart(binary, assets, dir) < 0;
  for (int i = 0; i < runs && !failed; ++i) {
    double ms = TimeOneStart(binary, assets, dir);
    if (ms < 0) failed = true;
    times.push_back(ms);
  }
  std::filesystem::remove_all(dir);
  if (failed) {
    std::fprintf(stderr, "start-up: %s --headless --frames 1 --screenshot ... failed\n", binary.c_str());
    return 1;
  }
  double startup = Median(times);
  std::printf(
      "start-up to the first drawn frame, headless: %.1f ms (median of %d runs, min %.1f ms; target < 100 ms: %s)\n",
      startup, runs, *std::min_element(times.begin(), times.end()), startup < 100 ? "met" : "MISSED");

  // (b) The frame loop with nothing in the scene.
  engine::Log::SetEcho(false);
  engine::Engine engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60.0f});
  engine.Run(1000);
  auto start = Clock::now();
  engine.Run(frames);
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(frames);
  std::printf("frame loop, empty scene, headless: %.0f ns per frame = %.5f ms (%lld frames; target < 0.05 ms: %s)\n",
              ns, ns / 1e6, static_cast<long long>(frames), ns < 50000 ? "met" : "MISSED");
  return 0;
}
