#include "ui/screens_controller.h"

#include <stdexcept>

#include "engine/object.h"

namespace BriskoGames::NolvexProject {

void ScreensController::Start() {
  std::string initial;
  for (const ScreenData& entry : _screens) {
    if (Actor* screen = entry.screen.Get()) screen->Hide();
    if (entry.initial) initial = entry.name;
  }
  // The scene must list at least one screen; at() says so when it does not.
  if (initial.empty()) initial = _screens.at(0).name;
  Switch(initial);
}

std::string ScreensController::CurrentScreenName() const {
  for (const ScreenData& entry : _screens) {
    if (!engine::IsMissing(_currentScreen) && entry.screen == _currentScreen) return entry.name;
  }
  return {};
}

TaskPtr ScreensController::Switch(const std::string& name) {
  const ScreenData* found = nullptr;
  for (const ScreenData& entry : _screens) {
    if (entry.name == name) {
      found = &entry;
      break;
    }
  }
  if (!found) throw std::runtime_error("Screen not found");
  // Switching to the screen already shown must not blink it off.
  if (Actor* current = _currentScreen.Get(); current && current->Owner()->Name() != name) current->Hide();
  _currentScreen = found->screen;
  return AsyncTask::Create(ShowInstruction(found->screen))->Execute(TaskContext::Global);
}

engine::Routine ScreensController::ShowInstruction(engine::Handle<Actor> screen) {
  if (Actor* actor = screen.Get()) actor->Show();
  co_yield nullptr;
}

}  // namespace BriskoGames::NolvexProject
