// One process walking a hundred levels (the listed ones over and over), headless, each loaded
// straight after the last through the level list, played 60 frames and drawn once at 540 x 960:
// resident memory after the first level, along the way and after the last, each read once the
// look-ahead at the next level has decoded and the heap has given back what was freed (else it
// counts the look-ahead half done one time and whole the next); the assets held; and whether
// every sound still finds a source at the end.
//
//   nolvex_walk_bench [--levels N]

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/levels.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "level_framework/levels_controller.h"
#include "long_list_game.h"
#include "resident_memory.h"

using namespace BriskoGames::NolvexProject;

int main(int argc, char** argv) {
  int count = 100;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) count = std::max(2, std::atoi(argv[++i]));
  }
  engine::Log::SetMinimumEchoLevel(engine::LogLevel::Error);
  bench::LongListGame game = bench::MakeLongListGame("nolvex_walk_bench", static_cast<std::size_t>(count));
  engine::Engine& engine = game.rig->engine;
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  game.rig->ui.Attach(*renderer);
  for (int i = 0; i < 120; ++i) engine.Frame();
  ILevelsController* list = Context::Resolve<ILevelsController>();
  auto* sounds = engine.GetScene().FindObjectOfType<AudioController>();

  double first = 0, last = 0;
  for (int id = 0; id < count; ++id) {
    bool loaded = false;
    list->LoadLevel(id)->OnComplete([&loaded] { loaded = true; });
    for (int i = 0; i < 600 && !loaded; ++i) engine.Frame();
    list->ActivateLevel();
    for (int i = 0; i < 60; ++i) engine.Frame();
    renderer->DrawFrame(engine.GetScene());
    LevelsController* levels = LevelsController::Default();
    for (int i = 0; i < 500 && levels && levels->LookingAhead(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine.Frame();
    }
    malloc_trim(0);
    last = Testing::ResidentMb();
    if (id == 0) first = last;
    if (id == 0 || (id + 1) % 20 == 0 || id + 1 == count) {
      std::printf("After level %3d: resident %6.1f MB, %4zu assets cached, pictures %6.1f MB, %3zu textures\n", id,
                  last, engine::Assets::LoadedCount(),
                  static_cast<double>(engine::Assets::LoadedPictureBytes()) / (1024.0 * 1024.0),
                  renderer->PictureTextureCount());
    }
  }
  int unplayed = 0;
  if (sounds) {
    for (const auto& record : sounds->Records()) {
      auto task = std::static_pointer_cast<PlaySoundTask>(sounds->Play(record->Name()));
      unplayed += task->Source() == nullptr;
      sounds->Stop(record->Name());
      engine.Frame();
      engine.Frame();
    }
  }
  const double ratio = last / first;
  std::printf(
      "Walk of %d levels: resident %.1f MB after the first, %.1f MB after the last: %.2f x (target <= 1.2 x); "
      "%d of %zu sounds unplayed at the end\n",
      count, first, last, ratio, unplayed, sounds ? sounds->Records().size() : 0u);
  return ratio <= 1.2 && unplayed == 0 ? 0 : 3;
}
