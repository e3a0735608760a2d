/*
 * Chains the steps from a level back to the menu on the completion of the gates' animations, so
 * that the level is unloaded and the screen switched only after Close has completed.
 */
#include "level_framework/return_to_menu.h"

#include <utility>

#include "core/ads_controller.h"
#include "core/gates.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/tasks_controller.h"
#include "core/tutorial.h"
#include "engine/analytics.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kMenuRevealDelay = 0.5f;

}  // namespace

void ReturnToMenu(const MenuReturnServices& services, std::function<void(ILevelsController&)> afterSwitch) {
  // The callbacks run after this function has returned, so they hold their own copy and not the
  // caller's reference.
  const MenuReturnServices s = services;
  s.ads->HideBanner();
  s.gates->Close()->OnComplete([s, then = std::move(afterSwitch)] {
    s.characters->Reset();
    s.tasks->KillTasksByContext(TaskContext::Level);
    s.levels->UnloadLevel();
    s.screens->Switch("Menu");
    IAdsController* ads = s.ads;
    IGatesController* gates = s.gates;
    gates->Open()->SetDelay(kMenuRevealDelay)->OnComplete([ads, gates] {
      ads->ShowBanner();
      gates->Unlock();
    });
    // This doesn't wait for the gates: Open has only been started, and its callback comes later.
    engine::Analytics::LevelQuit(s.levels->CurrentLevelId());
    if (then) then(*s.levels);
  });
}

}  // namespace BriskoGames::NolvexProject
