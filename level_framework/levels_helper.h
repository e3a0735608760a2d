#pragma once
// The fixed sequence that starts a level: banner off, cover closed, an ad when one is due, the
// services reset, the level loaded and placed, the game screen, cover open, the rating prompt
// when due, the level activated, banner back, the level-start event.
#include "core/ads_controller.h"
#include "core/dialog_services.h"
#include "core/events.h"
#include "core/gates.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "core/tasks_controller.h"
#include "core/tutorial.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"

namespace BriskoGames::NolvexProject {

class IAudioController;

// On "/LevelContainer", beside the level list.
class LevelsHelper final : public engine::Component, public ILevelsHelper {
 public:
  // Levels up to this index never show an interstitial nor count a chance for one.
  static constexpr int kLastLevelWithoutInterstitial = 10;
  static constexpr float kInterstitialWait = 1;  // before the interstitial and again after it

  void Start() override;

  // While one start is under way (from the call until its level is activated) another call is
  // ignored and logged: two sequences would fight over the cover and the level container.
  void PlayLevel(int levelId, bool previousSkipped) override;

  bool Starting() const { return _starting; }

 private:
  void CoverClosed(int levelId, bool previousSkipped);
  void Load(int levelId);
  void LevelLoaded(int levelId);
  void SendDiaryState();
  void CoverOpened(int levelId);
  static engine::Routine InterstitialRoutine(engine::Handle<LevelsHelper> self, int levelId);

  IGatesController* _gatesController = nullptr;
  ILevelsController* _levelsController = nullptr;
  IScreensController* _screensController = nullptr;
  IPortalController* _portalController = nullptr;
  IInventoryController* _inventoryController = nullptr;
  IEventsController* _eventsController = nullptr;
  IAudioController* _audioController = nullptr;
  ISceneCameraController* _sceneCameraController = nullptr;
  ITasksController* _tasksController = nullptr;
  ICharactersController* _charactersController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  IPreferencesController* _preferencesController = nullptr;
  ITutorialController* _tutorialController = nullptr;
  IPopupsController* _popupsController = nullptr;
  IAdsController* _adsController = nullptr;
  IDiaryDialogController* _diaryDialogController = nullptr;

  bool _starting = false;
  int _startingLevelId = -1;
};

}  // namespace BriskoGames::NolvexProject
