#pragma once
// The dialogs that steer the flow of play: pause, skip with a video, the solved room's summary
// and the note after the last room. Every handler closes its own dialog first and does the rest
// once the dialog's hide transition has ended.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/ui_text.h"

namespace BriskoGames::NolvexProject {

class IAdsController;
class ICharactersController;
class IDialogsController;
class IGatesController;
class ILevelsController;
class ILevelsHelper;
class IPreferencesController;
class IScreensController;
class ITasksController;
class ITranslationsController;

// On "Pause". The room behind it goes on: its tasks run and its timer counts.
class PauseDialogController final : public engine::Component {
 public:
  // How long the menu stays under the closed cover before the cover fades out.
  static constexpr float kMenuRevealDelay = 0.5f;

  void Start() override;

  void OnClose();
  void OnRestart();
  // With a rewarded video ready the skip dialog offers it; otherwise the next room plays at once.
  void OnSkip();
  // Behind the closed cover: the room goes and the menu comes.
  void OnMenu();

 private:
  void SkipLevel();
  void ReturnToMenu();

  ILevelsHelper* _levelsHelper = nullptr;
  IDialogsController* _dialogsController = nullptr;
  ILevelsController* _levelsController = nullptr;
  IScreensController* _screensController = nullptr;
  IGatesController* _gatesController = nullptr;
  ITasksController* _tasksController = nullptr;
  ICharactersController* _charactersController = nullptr;
  IAdsController* _adsController = nullptr;
};

// On "Skip": the room is skipped with a video, which the level start shows before the load.
class SkipLevelDialogController final : public engine::Component {
 public:
  void Start() override;

  void OnClose();
  void OnSkip();

 private:
  ILevelsHelper* _levelsHelper = nullptr;
  IDialogsController* _dialogsController = nullptr;
  ILevelsController* _levelsController = nullptr;
};

// On "LevelComplete": the room's time, the total play time and a fact, each time it is shown.
class LevelCompleteDialogController final : public engine::Component {
 public:
  static constexpr float kFadeDuration = 0.4f;
  static constexpr float kLevelTimeDelay = 0.5f;
  static constexpr float kTotalTimeDelay = 1;

  // The fact after a room: one per room, in turn, the first room showing Fact.00 ("Fact.07").
  static std::string FactKey(int levelId, int maxFacts);

  void Start() override;
  void OnEnable() override;
  // Once after each show: the confetti's emission box follows the dialog's size.
  void LateUpdate() override;

  void OnClose();
  void OnContinue();

 private:
  friend void RegisterFlowTypes();

  void UpdateTexts();

  ILevelsHelper* _levelsHelper = nullptr;
  IDialogsController* _dialogsController = nullptr;
  ILevelsController* _levelsController = nullptr;
  engine::Handle<engine::UiText> _levelTimeLabel;
  engine::Handle<engine::UiText> _totalTimeLabel;
  engine::Handle<engine::UiText> _factLabel;
  bool _particleSystemUpdated = false;
  engine::Handle<engine::ParticleSystem> _particleSystem;
  int _maxFacts = 1;
  IPreferencesController* _preferencesController = nullptr;
  ITranslationsController* _translationsController = nullptr;
};

// On "LastLevel", shown when the room to play does not exist: there is only the close button.
class LastLevelDialogController final : public engine::Component {
 public:
  void Start() override;

  void OnClose();

 private:
  IDialogsController* _dialogsController = nullptr;
};

}  // namespace BriskoGames::NolvexProject
