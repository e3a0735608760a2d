// Measures the CPU time of drawing the menu screen with the settings dialog open, in the window's
// renderer: the real main scene, the dialog shown through the dialog stack and settled, then
// every frame's scene-and-interface drawing timed on the thread's CPU clock. Needs a display
// (run it under xvfb-run on a machine without one).
//
//   nolvex_menu_draw_bench [--frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/window.h"
#include "game_rig.h"
#include "stats.h"
#include "ui/dialogs_controller.h"

using namespace BriskoGames::NolvexProject;

namespace {

constexpr double kTargetMs = 2;

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
  }
  if (!engine::Window::DisplayAvailable()) {
    std::fprintf(stderr, "nolvex_menu_draw_bench: no display (run it under xvfb-run)\n");
    return 1;
  }
  bench::GameRig game(engine::EngineOptions{.fixedDeltaTime = 1.0f / 60,
                                            .dataDir = std::filesystem::temp_directory_path() / "nolvex_menu_bench",
                                            .assetDir = NOLVEX_ASSET_DIR});
  engine::Engine& engine = game.engine;
  engine::Window window(engine);
  game.ui.Attach(window.GetRenderer());
  engine::Renderer& renderer = window.GetRenderer();
  renderer.SetVSync(false);

  for (int i = 0; i < 5; ++i) engine.Frame();
  DialogsController* dialogs = DialogsController::Default();
  if (!dialogs) {
    std::fprintf(stderr, "nolvex_menu_draw_bench: the main scene has no dialog stack\n");
    return 1;
  }
  dialogs->ShowDialog("Settings", false);
  for (int i = 0; i < 60; ++i) engine.Frame();  // the dialog's rise and the backdrop's fade

  std::vector<double> draw, whole;
  draw.reserve(frames);
  whole.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    double t0 = bench::ThreadCpuMs();
    renderer.DrawFrame(engine.GetScene());
    double t1 = bench::ThreadCpuMs();
    renderer.Present();
    double t2 = bench::ThreadCpuMs();
    draw.push_back(t1 - t0);
    whole.push_back(t2 - t0);
  }
  std::printf("Menu with the settings dialog, %dx%d window, %d frames\n", renderer.Width(), renderer.Height(), frames);
  double median = bench::Median(draw);
  std::printf("  draw (cameras, effects, interface)   median %6.3f ms  p90 %6.3f ms  (target < %.0f ms: %s)\n", median,
              bench::Percentile(draw, 0.9), kTargetMs, median < kTargetMs ? "met" : "MISSED");
  std::printf("  draw and present                     median %6.3f ms  p90 %6.3f ms\n", bench::Median(whole),
              bench::Percentile(whole, 0.9));
  return 0;
}
