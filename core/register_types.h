#pragma once

namespace BriskoGames::NolvexProject {

// Makes the core components known to scene data by name: "Context", "Config", "TasksController".
// Call once at start-up, before the main scene is read; calling again is harmless.
void RegisterCoreTypes();

}  // namespace BriskoGames::NolvexProject
