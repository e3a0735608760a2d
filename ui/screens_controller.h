#pragma once
// The screen switcher: one full-screen panel ("Menu", "Game") shown at a time.
#include <string>
#include <vector>

#include "core/screens.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

// One entry of the screen list, set in the scene.
struct ScreenData {
  std::string name;  // what Switch is called with
  bool initial = false;
  engine::Handle<Actor> screen;
};

class ScreensController final : public engine::Component, public IScreensController {
 public:
  // Hides every screen and switches to the last one flagged initial (else the first).
  void Start() override;

  // Throws std::runtime_error "Screen not found" for a name not in the list, changing nothing.
  TaskPtr Switch(const std::string& name) override;

  // The list name of the screen shown now; empty before the first switch.
  std::string CurrentScreenName() const;

 private:
  friend void RegisterShellTypes();

  static engine::Routine ShowInstruction(engine::Handle<Actor> screen);

  std::vector<ScreenData> _screens;
  engine::Handle<Actor> _currentScreen;
};

}  // namespace BriskoGames::NolvexProject
