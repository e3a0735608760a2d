// Measures (a) start-up: the nolvex executable run for one frame, from process start to its
// exit, median of several runs: headless with the frame drawn and written as a screenshot;
// headless with a new data folder each run; and in a window with a new data folder when there is
// a display. When Debian's godot3-server (and, with a display, godot3) is installed, the last two
// are also paired run by run with that engine's empty project, the yardstick for a small 2D
// game's start: at most half of it headless, no more than it in a window. (b) The frame loop's
// own cost: an engine with an empty scene and a fixed step, many frames.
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
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "stats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;

// Milliseconds from spawning the command (looked up on PATH) to its exit; negative when it failed.
double TimeRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Game {
  std::string binary, assets;
  std::filesystem::path dir;
  int made = 0;

  // One frame, then quit. `reuse` keeps one data folder (the store is opened, not made).
  double Start(bool headless, bool screenshot, bool reuse) {
    std::vector<std::string> args = {binary, "--frames", "1", "--fixed-dt", "0.016666"};
    if (headless) args.push_back("--headless");
    if (screenshot) args.insert(args.end(), {"--screenshot", (dir / "first-frame.png").string()});
    const auto data = reuse ? dir / "data" : dir / ("data-" + std::to_string(made++));
    args.insert(args.end(), {"--data-dir", data.string()});
    if (!assets.empty()) args.insert(args.end(), {"--assets", assets});
    const double ms = TimeRun(args);
    if (!reuse) std::filesystem::remove_all(data);
    return ms;
  }
};

struct Summary {
  double median = -1, min = -1;
};

Summary Summarize(const std::vector<double>& times) {
  if (times.empty() || *std::min_element(times.begin(), times.end()) < 0) return {};
  return {Median(times), *std::min_element(times.begin(), times.end())};
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The other engine's empty project: one empty 2D scene as its main scene.
std::string WriteEmptyProject(const std::filesystem::path& dir) {
  const auto project = dir / "empty-project";
  std::filesystem::create_directories(project);
  std::ofstream(project / "project.godot")
      << "config_version=4\n\n[application]\n\nconfig/name=\"Empty\"\nrun/main_scene=\"res://main.tscn\"\n";
  std::ofstream(project / "main.tscn") << "[gd_scene format=2]\n\n[node name=\"Main\" type=\"Node2D\"]\n";
  return project.string();
}

// Ours and theirs in turn, run by run, so that both see the same machine.
void Paired(const char* what, int runs, double limit, const std::function<double()>& ours,
            const std::vector<std::string>& theirs) {
  TimeRun(theirs);  // its first run makes its caches
  std::vector<double> a, b, ratio;
  for (int i = 0; i < runs; ++i) {
    a.push_back(ours());
    b.push_back(TimeRun(theirs));
    ratio.push_back(a.back() / b.back());
  }
  const Summary x = Summarize(a), y = Summarize(b);
  if (x.median < 0 || y.median < 0) {
    std::printf("start-up %s against the other engine's empty project: a run failed\n", what);
    return;
  }
  const double r = Median(ratio);
  std::printf(
      "start-up %s: %.1f ms against the other engine's empty project's %.1f ms: %.2f x (median of %d pairs; "
      "target <= %.1f x: %s)\n",
      what, x.median, y.median, r, runs, limit, r <= limit ? "met" : "MISSED");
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

  // (a) Start-up. The first run of each kind warms the file cache and is not counted.
  auto dir = std::filesystem::temp_directory_path() / ("nolvex-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Game game{binary, assets, dir};
  auto series = [&](bool headless, bool screenshot, bool reuse) {
    std::vector<double> times;
    if (game.Start(headless, screenshot, reuse) < 0) return Summary{};
    for (int i = 0; i < runs; ++i) times.push_back(game.Start(headless, screenshot, reuse));
    return Summarize(times);
  };
  const Summary shot = series(true, true, true);
  if (shot.median < 0) {
    std::filesystem::remove_all(dir);
    std::fprintf(stderr, "start-up: %s --headless --frames 1 --screenshot ... failed\n", binary.c_str());
    return 1;
  }
  std::printf(
      "start-up to the first drawn frame, headless: %.1f ms (median of %d runs, min %.1f ms; target < 100 ms: %s)\n",
      shot.median, runs, shot.min, shot.median < 100 ? "met" : "MISSED");
  const Summary fresh = series(true, false, false);
  std::printf(
      "start-up, one frame and quit, headless, a new data folder each run: %.1f ms (median of %d, min %.1f ms)\n",
      fresh.median, runs, fresh.min);
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (display) {
    const Summary window = series(false, false, false);
    std::printf(
        "start-up, one frame and quit, in a window, a new data folder each run: %.1f ms (median of %d, min %.1f ms)\n",
        window.median, runs, window.min);
  }
  const std::string project = WriteEmptyProject(dir);
  if (OnPath("godot3-server")) {
    Paired("headless", runs, 0.5, [&] { return game.Start(true, false, false); },
           {"godot3-server", "--path", project, "--quit"});
  }
  if (display && OnPath("godot3")) {
    Paired("in a window", runs, 1.0, [&] { return game.Start(false, false, false); },
           {"godot3", "--path", project, "--quit"});
  }
  std::filesystem::remove_all(dir);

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
