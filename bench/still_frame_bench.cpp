// A frame in which nothing moves, headless: the main thread's CPU time of one engine frame (no
// drawing) on the menu, with the levels dialog open over a list of 100 levels, and in every
// listed room after its entry has settled. Median and p90 of many frames.
//
//   nolvex_still_frame_bench [--frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "long_list_game.h"
#include "stats.h"
#include "ui/dialogs_controller.h"
#include "ui/screens_controller.h"

using namespace BriskoGames::NolvexProject;

namespace {

struct Figure {
  double median, p90;
};

Figure StillFrames(engine::Engine& engine, int frames) {
  std::vector<double> ms;
  ms.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const double t0 = bench::ThreadCpuMs();
    engine.Frame();
    ms.push_back(bench::ThreadCpuMs() - t0);
  }
  return {bench::Median(ms), bench::Percentile(ms, 0.9)};
}

void Settle(engine::Engine& engine, int frames) {
  for (int i = 0; i < frames; ++i) engine.Frame();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(10, std::atoi(argv[++i]));
  }
  engine::Log::SetMinimumEchoLevel(engine::LogLevel::Error);
  // The listed levels repeated to a hundred: the levels dialog shows a hundred buttons.
  bench::LongListGame game = bench::MakeLongListGame("nolvex_still_frame_bench", 100);
  const std::vector<std::string>& listed = game.listed;
  engine::Engine& engine = game.rig->engine;
  auto* screens = engine.GetScene().FindObjectOfType<ScreensController>();
  for (int i = 0; i < 600 && screens && screens->CurrentScreenName() != "Menu"; ++i) engine.Frame();
  DialogsController* dialogs = DialogsController::Default();
  if (!dialogs) {
    std::fprintf(stderr, "nolvex_still_frame_bench: the main scene has no dialogs\n");
    return 1;
  }
  if (dialogs->DialogOpened("PrivacyPolicy")) dialogs->CloseDialog("PrivacyPolicy");
  Settle(engine, 120);
  const Figure menu = StillFrames(engine, frames);
  std::printf("Still frame, menu: median %.4f ms, p90 %.4f ms\n", menu.median, menu.p90);

  dialogs->ShowDialog("Levels", false);
  Settle(engine, 120);
  const Figure list = StillFrames(engine, frames);
  std::printf("Still frame, levels dialog of %zu levels: median %.4f ms, p90 %.4f ms (target < 0.3 ms)\n",
              game.levels.size(), list.median, list.p90);
  dialogs->CloseDialog("Levels");
  Settle(engine, 120);

  ILevelsController* levelList = Context::Resolve<ILevelsController>();
  bool met = list.median < 0.3;
  for (int id = 0; id < static_cast<int>(listed.size()); ++id) {
    bool loaded = false;
    levelList->LoadLevel(id)->OnComplete([&loaded] { loaded = true; });
    for (int i = 0; i < 600 && !loaded; ++i) engine.Frame();
    levelList->ActivateLevel();
    if (screens) screens->Switch("Game");
    Settle(engine, 240);
    const Figure room = StillFrames(engine, frames);
    const bool isRoom = listed[static_cast<std::size_t>(id)].find("Levels") != std::string::npos;
    if (isRoom) met = met && room.median < 0.1;
    std::printf("Still frame, level %d (%s): median %.4f ms, p90 %.4f ms%s\n", id,
                listed[static_cast<std::size_t>(id)].c_str(), room.median, room.p90,
                isRoom ? " (target < 0.1 ms)" : "");
  }
  return met ? 0 : 3;
}
