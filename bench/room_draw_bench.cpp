// Measures drawing a room frame in the software renderer: the real main scene headless, a room of
// the level list loaded, activated and settled (the cover open), then every DrawFrame timed on the
// thread's CPU clock, at the phone's 540 x 960 and at 1080 x 1920. The software renderer is what
// screenshots use and what the game falls back to without a GPU, so its frame must stay in 16.7 ms.
//
//   nolvex_room_draw_bench [--frames N] [--level ID]...   (levels 1 and 4, the rooms 1 and 4, unless given)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "game_rig.h"
#include "stats.h"
#include "ui/screens_controller.h"

using namespace BriskoGames::NolvexProject;

namespace {

constexpr double kTargetMs = 16.7;

}  // namespace

int main(int argc, char** argv) {
  int frames = 120;
  std::vector<int> ids;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) ids.push_back(std::atoi(argv[++i]));
  }
  if (ids.empty()) ids = {1, 4};
  engine::Log::SetMinimumEchoLevel(engine::LogLevel::Warning);
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "nolvex_room_draw_bench";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);

  bench::GameRig game(engine::EngineOptions{
      .headless = true, .fixedDeltaTime = 1.0f / 60, .dataDir = data, .assetDir = NOLVEX_ASSET_DIR});
  engine::Engine& engine = game.engine;
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  game.ui.Attach(*renderer);
  auto* screens = engine.GetScene().FindObjectOfType<ScreensController>();
  for (int i = 0; i < 600 && screens && screens->CurrentScreenName() != "Menu"; ++i) engine.Frame();
  ILevelsController* levels = Context::Resolve<ILevelsController>();
  if (!levels) {
    std::fprintf(stderr, "nolvex_room_draw_bench: the main scene has no level list\n");
    return 1;
  }
  bool allMet = true;
  for (int id : ids) {
    if (id < 0 || id >= levels->TotalLevelsCount()) {
      std::fprintf(stderr, "nolvex_room_draw_bench: no level %d\n", id);
      return 1;
    }
    bool loaded = false;
    TaskPtr load = levels->LoadLevel(id);
    if (load) load->OnComplete([&loaded] { loaded = true; });
    for (int i = 0; load && !loaded && i < 600; ++i) engine.Frame();
    levels->ActivateLevel();
    // The game screen over the room, as a level start shows it (the menu goes).
    if (screens) screens->Switch("Game");
    for (int i = 0; i < 120; ++i) engine.Frame();  // the cover opens and the room settles
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}}) {
      engine.SetScreenSize(w, h);
      engine.Frame();
      // Every mesh as triangles (as the renderer drew before it copied upright quads), the quads
      // copied but each stretch made again every frame (before stretches were kept), then as drawn.
      enum class Mode { Triangles, StretchedEachFrame, AsDrawn };
      for (Mode mode : {Mode::Triangles, Mode::StretchedEachFrame, Mode::AsDrawn}) {
        const bool copies = mode != Mode::Triangles;
        renderer->SetQuadCopies(copies);
        renderer->SetStretchedCopies(mode == Mode::AsDrawn);
        renderer->DrawFrame(engine.GetScene());  // textures and texts made outside the timing
        const engine::Renderer::DrawCounts before = renderer->Counts();
        std::vector<double> ms;
        ms.reserve(frames);
        for (int i = 0; i < frames; ++i) {
          double t0 = bench::ThreadCpuMs();
          renderer->DrawFrame(engine.GetScene());
          ms.push_back(bench::ThreadCpuMs() - t0);
        }
        const engine::Renderer::DrawCounts& after = renderer->Counts();
        const double median = bench::Median(ms);
        const bool judged = mode == Mode::AsDrawn && w == 540;
        if (judged)
          std::printf(
              "Level %d, a frame: %lld copies (%lld of them from kept stretches), %lld fills, %lld triangle runs\n", id,
              static_cast<long long>((after.copies - before.copies) / frames),
              static_cast<long long>((after.stretchedCopies - before.stretchedCopies) / frames),
              static_cast<long long>((after.fills - before.fills) / frames),
              static_cast<long long>((after.triangleRuns - before.triangleRuns) / frames));
        if (judged) allMet = allMet && median < kTargetMs;
        std::printf("Level %d, software renderer %4dx%-4d %-16s frame median %6.2f ms  p90 %6.2f ms%s\n", id, w, h,
                    mode == Mode::Triangles            ? "all triangles:"
                    : mode == Mode::StretchedEachFrame ? "stretched anew:"
                                                       : "as drawn:",
                    median, bench::Percentile(ms, 0.9),
                    judged ? (median < kTargetMs ? "  (target < 16.7 ms: met)" : "  (target < 16.7 ms: MISSED)") : "");
      }
    }
    engine.SetScreenSize(540, 960);
    engine.Frame();
  }
  return allMet ? 0 : 3;
}
