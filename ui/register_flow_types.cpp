/*
 * Binds the menu and game screens, and the dialogs for pausing, skipping and finishing a level, to
 * their scene-data names. The fields are the links a scene fills in; the methods are what its
 * buttons call. Services such as the dialog stack are not bound here, as the screen controllers
 * resolve those from Context.
 */
#include "engine/type_registry.h"
#include "ui/daily_bonus_dialog.h"
#include "ui/flow_dialogs.h"
#include "ui/screen_controllers.h"

namespace BriskoGames::NolvexProject {

void RegisterFlowTypes() {
  using engine::TypeRegistry;
  // The three links may stay empty: UpdateTranslations skips a missing text, and
  // DailyBonusInstructions logs a warning when there is no bonus controller.
  TypeRegistry::Component<MenuScreenController>("MenuScreenController")
      .Field("_progressTextMesh", &MenuScreenController::_progressTextMesh)
      .Field("_nextLevelTextMesh", &MenuScreenController::_nextLevelTextMesh)
      .Field("_dailyBonusController", &MenuScreenController::_dailyBonusController)
      .Method("OnContinue", &MenuScreenController::OnContinue)
      .Method("OnLevels", &MenuScreenController::OnLevels)
      .Method("OnSettings", &MenuScreenController::OnSettings)
      .Method("OnQuit", &MenuScreenController::OnQuit);
  // OnRefreshDiaryState is left out because it is called through the event bus, not by a button.
  // Without a mark actor it changes nothing on the screen.
  TypeRegistry::Component<GameScreenController>("GameScreenController")
      .Field("_diaryHasUnreadMarkActor", &GameScreenController::_diaryHasUnreadMarkActor)
      .Method("OnPause", &GameScreenController::OnPause)
      .Method("OnDiary", &GameScreenController::OnDiary);

  TypeRegistry::Component<PauseDialogController>("PauseDialogController")
      .Method("OnClose", &PauseDialogController::OnClose)
      .Method("OnRestart", &PauseDialogController::OnRestart)
      .Method("OnSkip", &PauseDialogController::OnSkip)
      .Method("OnMenu", &PauseDialogController::OnMenu);
  TypeRegistry::Component<SkipLevelDialogController>("SkipLevelDialogController")
      .Method("OnClose", &SkipLevelDialogController::OnClose)
      .Method("OnSkip", &SkipLevelDialogController::OnSkip);
  TypeRegistry::Component<LevelCompleteDialogController>("LevelCompleteDialogController")
      .Field("_levelTimeLabel", &LevelCompleteDialogController::_levelTimeLabel)
      .Field("_totalTimeLabel", &LevelCompleteDialogController::_totalTimeLabel)
      .Field("_factLabel", &LevelCompleteDialogController::_factLabel)
      .Field("_particleSystem", &LevelCompleteDialogController::_particleSystem)
      .Field("_maxFacts", &LevelCompleteDialogController::_maxFacts)
      .Method("OnClose", &LevelCompleteDialogController::OnClose)
      .Method("OnContinue", &LevelCompleteDialogController::OnContinue);
  TypeRegistry::Component<LastLevelDialogController>("LastLevelDialogController")
      .Method("OnClose", &LastLevelDialogController::OnClose);
}

}  // namespace BriskoGames::NolvexProject
