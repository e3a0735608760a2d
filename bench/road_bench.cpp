// Measures the main road headless, in one process: start-up to the interactive menu, then for
// every level of the main scene's list its load (template load, instantiation, wake-up) and
// activation, the cost of 600 frames played in it, and at the end the peak resident memory.
//
//   nolvex_road_bench [--frames N]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "game_rig.h"
#include "stats.h"
#include "ui/screens_controller.h"

using namespace BriskoGames::NolvexProject;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
  }
  engine::Log::SetMinimumEchoLevel(engine::LogLevel::Warning);
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "nolvex_road_bench";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);

  const auto start = Clock::now();
  bench::GameRig game(engine::EngineOptions{
      .headless = true,
      .fixedDeltaTime = 1.0f / 60,
      .dataDir = data,
      .assetDir = NOLVEX_ASSET_DIR,
      .shapeCacheDir = NOLVEX_SHAPE_CACHE_DIR});  // the vector pictures baked, as the game reads them
  engine::Engine& engine = game.engine;
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  game.ui.Attach(*renderer);
  auto* screens = engine.GetScene().FindObjectOfType<ScreensController>();
  int startupFrames = 0;
  while (screens && screens->CurrentScreenName() != "Menu" && startupFrames < 600) {
    engine.Frame();
    ++startupFrames;
  }
  engine.Frame();  // the first frame that can take a touch on the menu
  renderer->DrawFrame(engine.GetScene());
  const double startupMs = Ms(start, Clock::now());
  std::printf("Start-up to the interactive menu, headless: %.1f ms (%d frames; target < 300 ms)\n", startupMs,
              startupFrames + 1);

  ILevelsController* levels = Context::Resolve<ILevelsController>();
  if (!levels) {
    std::fprintf(stderr, "nolvex_road_bench: the main scene has no level list\n");
    return 1;
  }
  bool allMet = true;
  // Twice through the list: the first load of a level reads and rasterises its files, the second
  // finds them cached, as a replay does.
  for (int pass = 0; pass < 2; ++pass)
    for (int id = 0; id < levels->TotalLevelsCount(); ++id) {
      // In the game a load starts once the transition cover has closed, 0.5 s of frames after the
      // player's tap; the level list looks ahead at the next level's pictures meanwhile.
      for (const auto wait = Clock::now(); Ms(wait, Clock::now()) < 500;) {
        engine.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
      const auto t0 = Clock::now();
      bool loaded = false;
      TaskPtr load = levels->LoadLevel(id);
      if (load) load->OnComplete([&loaded] { loaded = true; });
      int loadFrames = 0;
      while (load && !loaded && loadFrames < 600) {
        engine.Frame();
        ++loadFrames;
      }
      levels->ActivateLevel();
      const double loadMs = Ms(t0, Clock::now());
      std::vector<double> frameMs;
      frameMs.reserve(frames);
      for (int i = 0; i < frames; ++i) {
        const auto f0 = Clock::now();
        engine.Frame();
        frameMs.push_back(Ms(f0, Clock::now()));
      }
      renderer->DrawFrame(engine.GetScene());
      allMet = allMet && loadMs < 30;
      std::printf(
          "Level %2d (%s): load and activate %6.2f ms (%d frames; target < 30 ms), frame median %.3f ms, p90 %.3f ms\n",
          id, pass == 0 ? "first" : "again", loadMs, loadFrames, bench::Median(frameMs),
          bench::Percentile(frameMs, 0.9));
    }
  const double peak = PeakResidentMb();
  std::printf("Peak resident memory with the whole list played: %.1f MB (target < 150 MB)\n", peak);
  return allMet && startupMs < 300 && peak < 150 ? 0 : 3;
}
