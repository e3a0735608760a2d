/*
 * Registers the level types: the state and type enums, the controllers, the helper and the portal.
 * It first registers the touch, tutorial and hint types they refer to, so a caller such as
 * RegisterComicsTypes gets those as well.
 */
#include "core/levels.h"
#include "engine/type_registry.h"
#include "level_framework/hints.h"
#include "level_framework/levels_controller.h"
#include "level_framework/levels_helper.h"
#include "level_framework/portal_controller.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/tutorial.h"

namespace BriskoGames::NolvexProject {

void RegisterLevelTypes() {
  // What the levels' shared fields and the portal point at: actors, tutorial records, hint
  // scenarios.
  RegisterTouchTypes();
  RegisterTutorialTypes();
  RegisterHintTypes();

  // Enum values are matched by these names: the text "OPENED" gives LevelState::OPENED. A value
  // added to the enum needs an entry here before it can be named.
  engine::TypeRegistry::Enum<LevelState>(
      "LevelState",
      {{"CLOSED", LevelState::CLOSED}, {"OPENED", LevelState::OPENED}, {"RESOLVED", LevelState::RESOLVED}});
  engine::TypeRegistry::Enum<LevelType>("LevelType", {{"Level", LevelType::Level}, {"Comics", LevelType::Comics}});

  engine::TypeRegistry::Component<LevelsController>("LevelsController")
      .Field("_levelsContainer", &LevelsController::_levelsContainer)
      .Field("_levels", &LevelsController::_levels);
  engine::TypeRegistry::Component<LevelsHelper>("LevelsHelper");
  // The portal exposes methods here and no fields.
  engine::TypeRegistry::Component<PortalController>("PortalController")
      .Method("Show", &PortalController::Show)
      .Method("Activate", &PortalController::Activate)
      .Method("Reset", &PortalController::Reset);
}

}  // namespace BriskoGames::NolvexProject
