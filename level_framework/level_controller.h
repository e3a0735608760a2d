#pragma once
// The script on the root object of every level template: each room's controller and the comic
// scripts derive from it. It gives the level its own state machine, registers its tutorial
// records and hint scenario when the template is instantiated, counts its play time, forwards
// popup requests and runs the door sequence that ends every room.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/hints.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/states.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/tutorial.h"

namespace BriskoGames::NolvexProject {

class Popup;

class LevelController : public engine::Component {
 public:
  static constexpr float kMaxLevelTime = 3600000;

  // The scene fields and operations every level script shares. A script registered without a
  // Describe of its own gets them through this one; a script with its own calls it first:
  //   static void Describe(engine::TypeBuilder<Level001Controller>& type) {
  //     LevelController::Describe(type);
  //     type.Field("_lock", &Level001Controller::_lock);
  //   }
  // The base is abstract, so it is never registered itself.
  template <class T>
  static void Describe(engine::TypeBuilder<T>& type);

  void Awake() override;
  void Update() override;
  void LateUpdate() override { UpdateLevelTimer(); }

  // Called once, after the transition cover has opened.
  virtual void Activate() = 0;

  NolvexProject::LevelType LevelType() const { return _type; }
  float LevelPlayTime() const { return _levelTime; }
  bool LevelTimerActivated() const { return _levelTimerActivated; }
  void StartTimeRecord() { _levelTimerActivated = true; }
  void StopTimeRecord() { _levelTimerActivated = false; }
  bool CurrentStateEquals(const StateUid& uid) const;
  TaskPtr ShowPopup(Popup* popup);
  TaskPtr ClosePopup();

 protected:
  LevelController() = default;

  // The late per-frame step; an override calls the base first.
  virtual void UpdateLevelTimer();

  void AddState(StatePtr state);
  void AddTransition(TransitionPtr transition);
  // A room's state entered through `enter`, with the transition from it to every state.
  template <class E>
  void AddRoomState(E value, Action enter) {
    AddState(State::Create(value)->SetHandler(ExecutionOrder::Enter, std::move(enter)));
    AddTransition(Transition::Create()->SetSourceState(value)->AllowAnyDestination());
  }
  void SwitchState(const StateUid& uid);
  // Starts the door sequence in the Level context; callers may still delay it or chain on it.
  // The door opens once: a later call returns the same task.
  TaskPtr Open();
  void UpdateProgress();

  IStatesController& States() const { return *_statesController; }

  NolvexProject::LevelType _type = NolvexProject::LevelType::Level;
  std::vector<engine::Handle<TutorialRecord>> _tutorialRecords;
  engine::Handle<Actor> _doorActor;
  engine::Vec3 _doorOpenedPosition;
  std::shared_ptr<HintsScenario> _hintsScenario;
  ILevelsController* _levelsController = nullptr;
  std::unique_ptr<IStatesController> _statesController;
  IPortalController* _portalController = nullptr;
  IPopupsController* _popupsController = nullptr;
  float _levelTime = 0;
  bool _levelTimerActivated = false;

 private:
  void RegisterTutorialRecords();
  void RegisterHints();
  // Holds the level by handle: the level may be unloaded while the sequence runs.
  static engine::Routine DoorSequence(engine::Handle<LevelController> self);

  TaskPtr _doorTask;
};

template <class T>
void LevelController::Describe(engine::TypeBuilder<T>& type) {
  static_assert(std::is_base_of_v<LevelController, T>, "a level script derives from LevelController");
  type.Field("_type", &LevelController::_type)
      .Field("_tutorialRecords", &LevelController::_tutorialRecords)
      .Field("_doorActor", &LevelController::_doorActor)
      .Field("_doorOpenedPosition", &LevelController::_doorOpenedPosition)
      .Field("_hintsScenario", &LevelController::_hintsScenario)
      .Method("StartTimeRecord", &LevelController::StartTimeRecord)
      .Method("StopTimeRecord", &LevelController::StopTimeRecord);
}

}  // namespace BriskoGames::NolvexProject
