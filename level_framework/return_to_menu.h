#pragma once
// The way back from a level to the menu, shared by the pause dialog and the comics.
#include <functional>

#include "core/levels.h"

namespace BriskoGames::NolvexProject {

class IAdsController;
class IGatesController;
class ICharactersController;
class ITasksController;
class IScreensController;

// The services the return goes through; each caller passes its own resolved ones. They live as
// long as the main scene, so the chain may use them after the level is gone.
struct MenuReturnServices {
  IAdsController* ads = nullptr;
  IGatesController* gates = nullptr;
  ICharactersController* characters = nullptr;
  ITasksController* tasks = nullptr;
  ILevelsController* levels = nullptr;
  IScreensController* screens = nullptr;
};

// Hides the banner and closes the cover; behind it the speech, the Level tasks and the level go
// and the menu shows, and the cover opens half a second later. The level-quit event goes out
// once the menu is up, then `afterSwitch` runs; the level is still named by CurrentLevelId then.
void ReturnToMenu(const MenuReturnServices& services, std::function<void(ILevelsController&)> afterSwitch = {});

}  // namespace BriskoGames::NolvexProject
