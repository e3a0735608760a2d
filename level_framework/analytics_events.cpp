/*
 * Turns game signals into analytics calls. Awake starts the SDK and then hangs one lambda each on
 * the hint service, the level list and the event bus; these lead to the private handlers, while
 * the pause and quit callbacks go straight to HandleLevelFailed. No handler remembers what it has
 * sent: the loaded level, its state and the balance are read afresh for each signal. Without a
 * level list the progression events are dropped, but the crystal events still go out, with -1 as
 * their level.
 */
#include "level_framework/analytics_events.h"

#include <string>

#include "core/context.h"
#include "core/events.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "engine/analytics.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "level_framework/hints.h"
#include "level_framework/levels_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Analytics;

// The index goes in as it is, without padding: level 7 is reported as "Level_7".
std::string LevelName(int levelId) {
  return "Level_" + std::to_string(levelId);
}

// The amount is fixed at 1, so the item id alone tells one kind of sink from another.
void SinkCrystal(const std::string& itemId) {
  Analytics::ResourceEvent(Analytics::ResourceFlow::Sink, "CRY", 1, "Currency", itemId);
}

// The index of the loaded level, -1 when none is loaded or there is no level list.
int CurrentLevelId() {
  LevelsController* levels = LevelsController::Default();
  return levels ? levels->CurrentLevelId() : -1;
}

}  // namespace

engine::Handle<AnalyticsEventsController> AnalyticsEventsController::_default;

// Set on construction rather than in Awake, so Default() finds the component before it has woken.
AnalyticsEventsController::AnalyticsEventsController() {
  _default = this;
}

AnalyticsEventsController* AnalyticsEventsController::Default() {
  return _default.Get();
}

// The handlers hold a handle rather than the component: the hint service and the event bus may
// still raise them while the scene is torn down after it.
void AnalyticsEventsController::Awake() {
  Analytics::InitializeSdk();
  engine::Handle<AnalyticsEventsController> self(this);

  // A missing hint service costs only its own event: wake-up goes on and the later subscriptions
  // are still made.
  if (HintsController* hints = HintsController::Default()) {
    hints->OnHintUsed.Add([self] {
      if (AnalyticsEventsController* analytics = self.Get()) analytics->HandleHintUsed();
    });
  } else {
    engine::Log::Error("AnalyticsEventsController: no hint service; bought hints are not reported");
  }

  if (LevelsController* levels = LevelsController::Default()) {
    levels->OnLevelResolved.Add([self] {
      if (AnalyticsEventsController* analytics = self.Get()) analytics->HandleLevelResolved();
    });
  } else {
    engine::Log::Error("AnalyticsEventsController: no level list; completions are not reported");
  }

  Context::Resolve<IEventsController>()->RegisterHandler(Events::BalanceChanged, [self](const std::any& delta) {
    if (AnalyticsEventsController* analytics = self.Get()) analytics->HandleBalanceChanged(delta);
  });
}

// Play may not come back from a pause, so it counts as a stop; the resume sends nothing. Two
// pauses and a quit on one unresolved level send three failures.
void AnalyticsEventsController::OnApplicationPause(bool paused) {
  if (paused) HandleLevelFailed();
}

void AnalyticsEventsController::OnApplicationQuit() {
  HandleLevelFailed();
}

void AnalyticsEventsController::HandleLevelFailed() {
  LevelsController* levels = LevelsController::Default();
  if (!levels) return;
  const int levelId = levels->CurrentLevelId();
  // Negative means no level is loaded, so there is nothing to fail.
  if (levelId < 0) return;
  if (levels->GetLevelState(levelId) != LevelState::RESOLVED) {
    Analytics::ProgressionEvent(Analytics::ProgressionStatus::Fail, LevelName(levelId));
  }
}

// Raised before the state is written, so a first completion still reads below RESOLVED.
void AnalyticsEventsController::HandleLevelResolved() {
  LevelsController* levels = LevelsController::Default();
  if (!levels) return;
  const int levelId = levels->CurrentLevelId();
  // A replay of a level resolved earlier already reads RESOLVED here and is not reported again.
  if (levels->GetLevelState(levelId) != LevelState::RESOLVED) {
    Analytics::ProgressionEvent(Analytics::ProgressionStatus::Complete, LevelName(levelId));
  }
}

void AnalyticsEventsController::HandleBalanceChanged(const std::any&) {
  PreferencesController* preferences = PreferencesController::Default();
  // The delta is ignored and the stored balance read instead, which relies on it being written
  // before the event is raised. Going from 2 crystals to 1 sends nothing; going from 1 to 0 sends
  // the event.
  if (!preferences || preferences->CrystalsBalance() != 0) return;
  SinkCrystal("Out_of_crystals_on_level_" + std::to_string(CurrentLevelId()));
}

void AnalyticsEventsController::HandleHintUsed() {
  SinkCrystal("Hint_used_on_level_" + std::to_string(CurrentLevelId()));
}

void RegisterAnalyticsTypes() {
  engine::TypeRegistry::Component<AnalyticsEventsController>("AnalyticsEventsController");
}

}  // namespace BriskoGames::NolvexProject
