#pragma once
// One run of the game, from the parsed options to the exit code: the engine, the component
// types, the window (or the headless renderer), the main scene, an optional scripted session,
// the frame loop and the closing screenshot.
#include "app/options.h"

namespace BriskoGames::NolvexProject {

// Exit codes: 0 the run ended normally (or the script passed), 1 the game could not start, a
// script step failed or a screenshot could not be written, 2 the script file is unusable.
// Makes every component, struct and enum that scene data names known by name.
void RegisterGameTypes();

int RunGame(const Options& options);

}  // namespace BriskoGames::NolvexProject
