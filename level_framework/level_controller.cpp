#include "level_framework/level_controller.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/tutorial.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/tween.h"

namespace BriskoGames::NolvexProject {

namespace {

constexpr float kPortalLead = 0.5f;    // the portal shows this long before the door moves
constexpr float kDoorDuration = 0.5f;  // whatever the scene holds

// Whole seconds, a half to the even neighbour (the rounding mode the game never changes).
int64_t WholeSeconds(float seconds) {
  return static_cast<int64_t>(std::nearbyint(seconds));
}

// Resolved at the moment of use; an empty registry entry fails with the service's name.
template <class T>
T& Service() {
  T* service = nullptr;
  return Context::Resolve(service);
}

}  // namespace

void LevelController::Awake() {
  _statesController = StatesFactory::CreateStatesController();
  _portalController = Context::Resolve<IPortalController>();
  _popupsController = Context::Resolve<IPopupsController>();
  _levelsController = Context::Resolve<ILevelsController>();
  RegisterTutorialRecords();
  RegisterHints();
}

void LevelController::RegisterTutorialRecords() {
  ITutorialController* tutorial = Context::Resolve<ITutorialController>();
  if (!tutorial) return;
  for (const auto& record : _tutorialRecords) tutorial->RegisterRecord(record.Get());
}

void LevelController::RegisterHints() {
  if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->SetupScenario(_hintsScenario.get());
}

void LevelController::Update() {
  // A wake-up that failed on a missing service leaves no machine to step.
  if (_statesController) _statesController->Update();
}

void LevelController::UpdateLevelTimer() {
  if (!_levelTimerActivated) return;
  _levelTime = engine::Clamp(_levelTime + engine::Time::DeltaTime(), 0, kMaxLevelTime);
}

bool LevelController::CurrentStateEquals(const StateUid& uid) const {
  return _statesController && _statesController->GetCurrentStateUID() == uid;
}

TaskPtr LevelController::ShowPopup(Popup* popup) {
  return Context::Resolve(_popupsController).ShowPopup(popup);
}

TaskPtr LevelController::ClosePopup() {
  return Context::Resolve(_popupsController).ClosePopup();
}

void LevelController::AddState(StatePtr state) {
  States().AddState(std::move(state));
}

void LevelController::AddTransition(TransitionPtr transition) {
  States().AddTransition(std::move(transition));
}

void LevelController::SwitchState(const StateUid& uid) {
  States().SwitchState(uid);
}

TaskPtr LevelController::Open() {
  // A second sequence would add the play time again and show a second dialog.
  if (!_doorTask) _doorTask = AsyncTask::Create(DoorSequence(this))->Execute(TaskContext::Level);
  return _doorTask;
}

void LevelController::UpdateProgress() {
  ILevelsController& levels = Context::Resolve(_levelsController);
  levels.ResolveCurrentLevel();
  levels.OpenNextLevel();
}

engine::Routine LevelController::DoorSequence(engine::Handle<LevelController> self) {
  LevelController* level = self.Get();
  if (!level) co_return;
  level->_levelTimerActivated = false;
  Service<IPreferencesController>().IncreasePlayTime(WholeSeconds(level->_levelTime));
  level->UpdateProgress();
  co_yield nullptr;

  if (!(level = self.Get())) co_return;
  Context::Resolve(level->_portalController).Show();
  co_yield WaitTask(kPortalLead);

  if (!(level = self.Get())) co_return;
  Actor* door = level->_doorActor.Get();
  if (!door) throw std::runtime_error("LevelController on " + level->Owner()->Path() + " has no door to open");
  Service<IAudioController>().Play("LevelDoorOpen");
  const engine::Tween move = engine::Tweens::LocalMove(door->Transform(), level->_doorOpenedPosition, kDoorDuration)
                                 .SetEase(engine::Ease::InQuad);
  while (move.IsPlaying()) co_yield nullptr;
  if (!self) co_return;

  // The dialog comes in front even of another open one.
  Service<IDialogsController>().ShowDialog("LevelComplete", false);
  Service<IAudioController>().Play("Applauds");
}

}  // namespace BriskoGames::NolvexProject
