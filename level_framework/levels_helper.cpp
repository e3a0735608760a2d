/*
 * Carries one level start from request to running level as a chain of callbacks: each stage begins
 * when the task, ad or wait before it ends, so control returns to the engine in between.
 * Continuations hold the component through a handle and do nothing once it is gone. The level
 * index travels as an argument through the chain, while a single flag, raised in PlayLevel and
 * lowered in CoverOpened, keeps a second chain from starting. The ad branches differ only in how
 * they reach Load, where they meet again.
 */
#include "level_framework/levels_helper.h"

#include <exception>
#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace BriskoGames::NolvexProject {

void LevelsHelper::Start() {
  _gatesController = Context::Resolve<IGatesController>();
  _levelsController = Context::Resolve<ILevelsController>();
  _screensController = Context::Resolve<IScreensController>();
  _portalController = Context::Resolve<IPortalController>();
  _inventoryController = Context::Resolve<IInventoryController>();
  _eventsController = Context::Resolve<IEventsController>();
  _audioController = Context::Resolve<IAudioController>();
  _sceneCameraController = Context::Resolve<ISceneCameraController>();
  _tasksController = Context::Resolve<ITasksController>();
  _charactersController = Context::Resolve<ICharactersController>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _preferencesController = Context::Resolve<IPreferencesController>();
  _tutorialController = Context::Resolve<ITutorialController>();
  _popupsController = Context::Resolve<IPopupsController>();
  _adsController = Context::Resolve<IAdsController>();
  _diaryDialogController = Context::Resolve<IDiaryDialogController>();
}

void LevelsHelper::PlayLevel(int levelId, bool previousSkipped) {
  if (_starting) {
    engine::Log::Warning("LevelsHelper: PlayLevel(" + std::to_string(levelId) + ") ignored while level " +
                         std::to_string(_startingLevelId) + " is starting");
    return;
  }
  // Tested before the flag is raised, so a refused index leaves nothing to undo. With 20 levels
  // the valid indices are 0 to 19; 20, the one after the last, gets the dialog.
  if (!Context::Resolve(_levelsController).LevelExist(levelId)) {
    Context::Resolve(_dialogsController).ShowDialog("LastLevel", false);
    return;
  }
  // Raised before the cover starts closing, since a second request could otherwise slip in during
  // the animation.
  _starting = true;
  _startingLevelId = levelId;
  Context::Resolve(_adsController).HideBanner();
  engine::Handle<LevelsHelper> self(this);
  Context::Resolve(_gatesController).Close()->OnComplete([self, levelId, previousSkipped] {
    if (LevelsHelper* helper = self.Get()) helper->CoverClosed(levelId, previousSkipped);
  });
}

void LevelsHelper::CoverClosed(int levelId, bool previousSkipped) {
  IAdsController& ads = Context::Resolve(_adsController);
  engine::Handle<LevelsHelper> self(this);
  // A ready rewarded video takes the place of the interstitial. If none is ready, a skipped level
  // falls through to the same interstitial test as any other.
  if (previousSkipped && ads.RewardedVideoReady()) {
    // Watched to the end or not, the level loads once the video has gone.
    ads.ShowRewardedVideo(nullptr, [self, levelId] {
      if (LevelsHelper* helper = self.Get()) helper->Load(levelId);
    });
    return;
  }
  // The order of the operands matters: level 10 loads without PerformInterstitial being called,
  // level 11 is the first to ask it.
  if (levelId <= kLastLevelWithoutInterstitial || !ads.PerformInterstitial()) {
    Load(levelId);
    return;
  }
  // An engine routine, not a task: the Level tasks killed by the load must not take it along.
  StartRoutine(InterstitialRoutine(self, levelId));
}

engine::Routine LevelsHelper::InterstitialRoutine(engine::Handle<LevelsHelper> self, int levelId) {
  co_yield engine::WaitForSeconds{kInterstitialWait};
  // The handle is looked up anew after each wait, as the component may be destroyed while the
  // routine is suspended. With both waits, loading begins about two seconds after the cover
  // closed.
  if (LevelsHelper* helper = self.Get()) Context::Resolve(helper->_adsController).ShowInterstitial([] {});
  // The load does not wait for the interstitial to close.
  co_yield engine::WaitForSeconds{kInterstitialWait};
  if (LevelsHelper* helper = self.Get()) helper->Load(levelId);
}

void LevelsHelper::Load(int levelId) {
  Context::Resolve(_popupsController).Reset();
  Context::Resolve(_inventoryController).Reset();
  Context::Resolve(_charactersController).Reset();
  Context::Resolve(_portalController).Reset();
  Context::Resolve(_tutorialController).Reset();
  // Must come before LoadLevel, which runs its own task in the Level context: killed afterwards,
  // the load itself would be lost and LevelLoaded would not follow.
  Context::Resolve(_tasksController).KillTasksByContext(TaskContext::Level);
  engine::Handle<LevelsHelper> self(this);
  Context::Resolve(_levelsController).LoadLevel(levelId)->OnComplete([self, levelId] {
    if (LevelsHelper* helper = self.Get()) helper->LevelLoaded(levelId);
  });
}

void LevelsHelper::LevelLoaded(int levelId) {
  engine::Application::CollectGarbage();
  IInventoryController& inventory = Context::Resolve(_inventoryController);
  // Reads the type from the level just instantiated, so it is valid only once the load has
  // completed. Comics fill the screen and leave no room for the inventory.
  if (Context::Resolve(_levelsController).CurrentLevelType() == LevelType::Comics) {
    inventory.Hide();
  } else {
    inventory.Show();
  }
  Context::Resolve(_sceneCameraController).Reset();
  engine::Handle<LevelsHelper> self(this);
  // The cover does not wait for this switch: both tasks are started here, and nothing orders
  // SendDiaryState against CoverOpened.
  Context::Resolve(_screensController).Switch("Game")->OnComplete([self] {
    if (LevelsHelper* helper = self.Get()) helper->SendDiaryState();
  });
  Context::Resolve(_eventsController).TriggerEvent(Events::LevelReady, levelId);
  Context::Resolve(_gatesController).Open()->OnComplete([self, levelId] {
    if (LevelsHelper* helper = self.Get()) helper->CoverOpened(levelId);
  });
}

void LevelsHelper::SendDiaryState() {
  // The diary mark is a nicety: a failure here must not stop the level from starting.
  try {
    Context::Resolve(_eventsController)
        .TriggerEvent(Events::DiaryStateUpdate, Context::Resolve(_diaryDialogController).HasUnreadRecords());
  } catch (...) {
    engine::Log::Exception("LevelsHelper: the diary state", std::current_exception());
  }
}

void LevelsHelper::CoverOpened(int levelId) {
  // Over before the level runs, so that whatever the level starts may start the next one.
  _starting = false;
  Context::Resolve(_gatesController).Unlock();
  IPreferencesController& preferences = Context::Resolve(_preferencesController);
  // The match is exact: with a notification level of 5, starting level 6 does not prompt. The
  // level is activated without waiting for the dialog to be answered.
  if (!preferences.UserRated() && preferences.RateNotificationLevel() == levelId) {
    Context::Resolve(_dialogsController).ShowDialog("Rate", false);
    preferences.IncreateRateRequestsCount();
  }
  Context::Resolve(_levelsController).ActivateLevel();
  Context::Resolve(_adsController).ShowBanner();
  // Uses the argument, not _startingLevelId, which a start requested during activation would
  // already have overwritten.
  engine::Analytics::LevelStart(levelId);
}

}  // namespace BriskoGames::NolvexProject
