/*
 * Runs the menu and the in-room screen: keeps their texts and marks current and turns button
 * presses into dialogs or a level start. Handlers are added in OnEnable and removed in OnDisable,
 * so a hidden screen does not react to language or diary changes. Start resolves the services the
 * buttons use and, on the menu, launches two delayed tasks, the privacy check ahead of the daily
 * bonus. Those tasks hold a handle to the menu, not a bare pointer, because they resume after
 * Start has returned.
 */
#include "ui/screen_controllers.h"

#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/events.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/translations.h"
#include "engine/activity.h"
#include "engine/log.h"
#include "ui/daily_bonus_dialog.h"

namespace BriskoGames::NolvexProject {
namespace {

// These names have to match the dialog list of DialogsController and the names the dialogs pass to
// CloseDialog, such as "Levels" and "Settings" in the small dialogs.
constexpr const char* kLevelsDialog = "Levels";
constexpr const char* kSettingsDialog = "Settings";
constexpr const char* kPrivacyPolicyDialog = "PrivacyPolicy";
constexpr const char* kPauseDialog = "Pause";
constexpr const char* kDiaryDialog = "Diary";

}  // namespace

// ---- MenuScreenController ----

void MenuScreenController::OnEnable() {
  // Refreshed at once as well as on a language switch, since progress or language may have changed
  // while the menu was hidden and no handler was registered.
  UpdateTranslations();
  Context::Resolve(_translationsController)
      .AddOnSwitchLanguageHandler(LanguageSwitchHandler::Of(this, &MenuScreenController::UpdateTranslations));
}

void MenuScreenController::OnDisable() {
  // Tests the pointer without going through Resolve: when it is null there is no controller to
  // remove the handler from, and disabling should not look one up.
  if (!_translationsController) return;
  // Built from the same object and method as in OnEnable, so that it denotes the handler added
  // there.
  _translationsController->RemoveOnSwitchLanguageHandler(
      LanguageSwitchHandler::Of(this, &MenuScreenController::UpdateTranslations));
}

void MenuScreenController::Start() {
  _audioController = Context::Resolve<IAudioController>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  _preferencesController = Context::Resolve<IPreferencesController>();
  AsyncTask::Create(CheckPrivacyPolicyInstructions(engine::Handle<MenuScreenController>(this)))
      ->Execute(TaskContext::Global);
  AsyncTask::Create(DailyBonusInstructions(engine::Handle<MenuScreenController>(this)))->Execute(TaskContext::Global);
}

engine::Routine MenuScreenController::CheckPrivacyPolicyInstructions(engine::Handle<MenuScreenController> self) {
  // A step later, so that every dialog has started and the stack has hidden them.
  co_yield nullptr;
  // The menu may have been destroyed during the yield, so the handle is read only now; null ends
  // the routine quietly.
  MenuScreenController* menu = self.Get();
  if (!menu) co_return;
  // Strictly less: with version 3 current, a player who confirmed 2 is asked and one who confirmed
  // 3 is not.
  if (Context::Resolve(menu->_preferencesController).ConfirmedPrivacyVersion() < Context::PrivacyPolicyVersion()) {
    Context::Resolve(menu->_dialogsController).ShowDialog(kPrivacyPolicyDialog, false);
  }
}

engine::Routine MenuScreenController::DailyBonusInstructions(engine::Handle<MenuScreenController> self) {
  co_yield nullptr;
  MenuScreenController* menu = self.Get();
  if (!menu) co_return;
  // Initialize waits for the same one-step yield as the privacy check. A missing controller costs
  // the bonus but leaves the rest of the menu working.
  if (DailyBonusController* bonus = menu->_dailyBonusController.Get()) {
    bonus->Initialize();
  } else {
    engine::Log::Warning("MenuScreenController: no daily bonus to offer");
  }
}

void MenuScreenController::UpdateTranslations() {
  const ITranslationsController& translations = Context::Resolve(_translationsController);
  ILevelsController& levels = Context::Resolve(_levelsController);
  // 0 is the intro comic: there is no room to name yet. Past it, the room number the list and the
  // game screen show, not the level index.
  const int continueLevelId = levels.ContinueLevelId();
  // With continue level 0 the text is the next-movie line without a number. With 5 it is the
  // next-level line filled with GetNameLevelId(5), which need not be 5.
  const std::string next = continueLevelId <= 0
                               ? translations.GetTranslatedText(std::string(TranslationKeys::MenuNextMovie))
                               : FormatTranslatedText(translations, std::string(TranslationKeys::MenuNextLevel),
                                                      levels.GetNameLevelId(continueLevelId));
  const std::string progress =
      FormatTranslatedText(translations, std::string(TranslationKeys::MenuProgress), levels.Progress());
  // Each text is checked by itself, so a missing one does not stop the other from updating.
  if (engine::UiText* text = _nextLevelTextMesh.Get()) text->SetText(next);
  if (engine::UiText* text = _progressTextMesh.Get()) text->SetText(progress);
}

void MenuScreenController::OnContinue() {
  // Asked for at the press, not remembered from the text update, so the level played follows the
  // current progress.
  const int levelId = Context::Resolve(_levelsController).ContinueLevelId();
  Context::Resolve(_levelsHelper).PlayLevel(levelId, false);
}

void MenuScreenController::OnLevels() {
  Context::Resolve(_dialogsController).ShowDialog(kLevelsDialog, false);
}

void MenuScreenController::OnSettings() {
  Context::Resolve(_dialogsController).ShowDialog(kSettingsDialog, false);
}

void MenuScreenController::OnQuit() {
  engine::Activity::MoveTaskToBack();
  engine::Activity::Finish();
}

// ---- GameScreenController ----

void GameScreenController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

void GameScreenController::OnEnable() {
  Context::Resolve(_eventsController)
      .RegisterHandler(Events::DiaryStateUpdate, EventHandler::Of(this, &GameScreenController::OnRefreshDiaryState));
}

void GameScreenController::OnDisable() {
  if (!_eventsController) return;
  _eventsController->RemoveHandler(Events::DiaryStateUpdate,
                                   EventHandler::Of(this, &GameScreenController::OnRefreshDiaryState));
}

void GameScreenController::OnPause() {
  Context::Resolve(_dialogsController).ShowDialog(kPauseDialog, false);
}

void GameScreenController::OnDiary() {
  Context::Resolve(_dialogsController).ShowDialog(kDiaryDialog, false);
}

void GameScreenController::OnRefreshDiaryState(const std::any& argument) {
  // The cast needs exactly a bool: an int, or an empty argument, throws std::bad_any_cast. It
  // comes before the mark check, so a wrong argument shows up even on a screen without a mark.
  const bool unread = std::any_cast<bool>(argument);
  Actor* mark = _diaryHasUnreadMarkActor.Get();
  if (!mark) return;
  if (unread) {
    mark->Show();
  } else {
    mark->Hide();
  }
}

}  // namespace BriskoGames::NolvexProject
