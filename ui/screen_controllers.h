#pragma once
// The two screens of the screen switcher: the menu, with its continue and progress texts and the
// start-up privacy check, and the in-room screen with its pause and diary buttons and the diary's
// unread mark. The button handlers are bound to the screens' buttons in scene data.
#include <any>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/ui_text.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

class DailyBonusController;
class IAudioController;
class IDialogsController;
class IEventsController;
class ILevelsController;
class ILevelsHelper;
class IPreferencesController;
class ITranslationsController;

// On the "Menu" screen. Its texts follow the progress each time the menu is shown and the
// language while it is shown.
class MenuScreenController final : public engine::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
  // One scheduler step later, in one pass: asks for the privacy policy when its version has
  // risen, then offers the daily bonus, which so waits behind the privacy dialog.
  void Start() override;

  // The continue text (the intro comic while no room is open, else the room to continue) and
  // the progress text, in the current language.
  void UpdateTranslations();

  void OnContinue();
  void OnLevels();
  void OnSettings();
  // Sends the game to the background, then ends it.
  void OnQuit();

 private:
  friend void RegisterFlowTypes();

  static engine::Routine CheckPrivacyPolicyInstructions(engine::Handle<MenuScreenController> self);
  static engine::Routine DailyBonusInstructions(engine::Handle<MenuScreenController> self);

  IPreferencesController* _preferencesController = nullptr;
  IAudioController* _audioController = nullptr;
  ILevelsHelper* _levelsHelper = nullptr;
  ILevelsController* _levelsController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  ITranslationsController* _translationsController = nullptr;
  engine::Handle<engine::UiText> _progressTextMesh;
  engine::Handle<engine::UiText> _nextLevelTextMesh;
  engine::Handle<DailyBonusController> _dailyBonusController;
};

// On the "Game" screen. The unread mark follows the diary only while the screen is shown.
class GameScreenController final : public engine::Component {
 public:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  void OnPause();
  void OnDiary();

  // The bus argument is a bool: whether the diary has unread records.
  void OnRefreshDiaryState(const std::any& argument);

 private:
  friend void RegisterFlowTypes();

  IDialogsController* _dialogsController = nullptr;
  IEventsController* _eventsController = nullptr;
  engine::Handle<Actor> _diaryHasUnreadMarkActor;
};

// Makes the screens' and the flow dialogs' controllers known to scene data: "MenuScreenController"
// (_progressTextMesh, _nextLevelTextMesh; OnContinue, OnLevels, OnSettings, OnQuit),
// "GameScreenController" (_diaryHasUnreadMarkActor; OnPause, OnDiary), "PauseDialogController"
// (OnClose, OnRestart, OnSkip, OnMenu), "SkipLevelDialogController" (OnClose, OnSkip),
// "LevelCompleteDialogController" (_levelTimeLabel, _totalTimeLabel, _factLabel, _particleSystem,
// _maxFacts; OnClose, OnContinue) and "LastLevelDialogController" (OnClose). Safe to call again.
void RegisterFlowTypes();

}  // namespace BriskoGames::NolvexProject
