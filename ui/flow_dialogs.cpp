/*
 * Carries out the buttons of the pause, skip, level-complete and last-level dialogs, and fills the
 * level-complete dialog with times, a fact and confetti. Start caches raw service pointers, and
 * Context::Resolve turns one into a reference where it is used. Handlers that lead on to another
 * step close their dialog and hand that step to AfterClose, which runs it when the close task
 * ends. On the level-complete dialog, OnEnable and Start both lead to UpdateTexts, which sets the
 * texts, starts the label fades and re-arms LateUpdate to size the confetti's box.
 */
#include "ui/flow_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/ads_controller.h"
#include "core/context.h"
#include "core/gates.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/tasks_controller.h"
#include "core/translations.h"
#include "core/tutorial.h"
#include "engine/analytics.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/analytics_events.h"
#include "level_framework/return_to_menu.h"

namespace BriskoGames::NolvexProject {
namespace {

// The dialogs service finds each dialog by these names. kSkipDialog is used from two sides:
// PauseDialogController shows it and SkipLevelDialogController closes it.
constexpr const char* kPauseDialog = "Pause";
constexpr const char* kSkipDialog = "Skip";
constexpr const char* kLevelCompleteDialog = "LevelComplete";
constexpr const char* kLastLevelDialog = "LastLevel";

// The confetti's box keeps this far (in canvas units) inside the dialog's edges; the box shape is
// one unit a side at scale 1, and the system's object is scaled up a hundredfold.
constexpr float kParticleInset = 30;
constexpr float kParticleUnits = 100;
constexpr float kParticleDepth = 0.1f;

// Runs `then` on the component once the close task has ended, unless the component is gone or
// its dialog was not open to close.
template <class T, class Then>
void AfterClose(const TaskPtr& close, T* component, Then then) {
  // With no close task there is no end to wait for, so `then` is dropped rather than run at once.
  if (!close) return;
  // The task may outlive the component, so the callback keeps a handle and looks the component up
  // when it runs. Callers should reach members through the argument of `then` and not capture
  // `this`.
  engine::Handle<T> self(component);
  close->OnComplete([self, then] {
    if (T* c = self.Get()) then(*c);
  });
}

// A label that is gone reads as fully transparent, so a tween still running on it has a value to
// work with.
float AlphaOf(const engine::Handle<engine::UiText>& label) {
  const engine::UiText* text = label.Get();
  return text ? text->GetColor().a : 0.0f;
}

// Changes the alpha alone and keeps the rest of the label's color; a label that is gone is
// skipped.
void SetAlpha(const engine::Handle<engine::UiText>& label, float alpha) {
  engine::UiText* text = label.Get();
  if (!text) return;
  engine::Color color = text->GetColor();
  color.a = alpha;
  text->SetColor(color);
}

// Hidden at once, then bouncing in after the delay.
void FadeIn(engine::UiText* label, float delay) {
  engine::Handle<engine::UiText> target(label);
  auto get = [target] { return AlphaOf(target); };
  auto set = [target](float alpha) { SetAlpha(target, alpha); };
  // A zero-length tween takes the alpha to 0 first. Without it a label left opaque by an earlier
  // show would stay visible through the delay.
  engine::Tweens::To(get, set, 0.0f, 0).SetTarget(label);
  // With the delays UpdateTexts passes, the level time fades from 0.5 to 0.9 and the total from 1
  // to 1.4, so the first has settled before the second begins.
  engine::Tweens::To(get, set, 1.0f, LevelCompleteDialogController::kFadeDuration)
      .SetEase(engine::Ease::OutBounce)
      .SetDelay(delay)
      .SetTarget(label);
}

// "{0}:{1:D2}:{2:D2}" gets hours, minutes and seconds.
std::string TimeText(const ITranslationsController& translations, std::string_view key, int64_t time) {
  // The input is in whole seconds: 3725 gives 1, 2 and 5, shown as 1:02:05. Hours never roll over
  // into days, so 90000 gives 25:00:00.
  const int64_t hours = time / 3600;
  const int64_t minutes = time % 3600 / 60;
  const int64_t seconds = time % 60;
  return FormatTranslatedText(translations, std::string(key), hours, minutes, seconds);
}

}  // namespace

// ---- PauseDialogController ----

void PauseDialogController::Start() {
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _levelsController = Context::Resolve<ILevelsController>();
  _screensController = Context::Resolve<IScreensController>();
  _gatesController = Context::Resolve<IGatesController>();
  _tasksController = Context::Resolve<ITasksController>();
  _charactersController = Context::Resolve<ICharactersController>();
  _adsController = Context::Resolve<IAdsController>();
}

// Nothing follows this close, so the returned task is dropped.
void PauseDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kPauseDialog);
}

// The level id is read inside the callback, once the dialog has closed. Passing false starts the
// room without the skipped mark that SkipLevelDialogController::OnSkip sets.
void PauseDialogController::OnRestart() {
  AfterClose(Context::Resolve(_dialogsController).CloseDialog(kPauseDialog), this, [](PauseDialogController& pause) {
    const int levelId = Context::Resolve(pause._levelsController).CurrentLevelId();
    Context::Resolve(pause._levelsHelper).PlayLevel(levelId, false);
  });
}

// SkipLevel may show another dialog, so it waits until this one has finished closing.
void PauseDialogController::OnSkip() {
  AfterClose(Context::Resolve(_dialogsController).CloseDialog(kPauseDialog), this,
             [](PauseDialogController& pause) { pause.SkipLevel(); });
}

void PauseDialogController::OnMenu() {
  AfterClose(Context::Resolve(_dialogsController).CloseDialog(kPauseDialog), this,
             [](PauseDialogController& pause) { pause.ReturnToMenu(); });
}

void PauseDialogController::SkipLevel() {
  // A ready video only leads to the offer: no level is opened here, and the skip itself is left to
  // SkipLevelDialogController::OnSkip.
  if (Context::Resolve(_adsController).RewardedVideoReady()) {
    Context::Resolve(_dialogsController).ShowDialog(kSkipDialog, false);
    return;
  }
  ILevelsController& levels = Context::Resolve(_levelsController);
  // The next level is opened before its id is asked for and played; the skip dialog keeps the same
  // order.
  levels.OpenNextLevel();
  Context::Resolve(_levelsHelper).PlayLevel(levels.NextLevelId(), false);
  engine::Analytics::LevelSkip(levels.CurrentLevelId());
}

// The qualified name in the call is needed: inside this method a plain ReturnToMenu would find the
// member itself and not the namespace's function.
void PauseDialogController::ReturnToMenu() {
  // Every service is looked up before anything starts, so a missing one stops the return whole.
  NolvexProject::ReturnToMenu({&Context::Resolve(_adsController), &Context::Resolve(_gatesController),
                               &Context::Resolve(_charactersController), &Context::Resolve(_tasksController),
                               &Context::Resolve(_levelsController), &Context::Resolve(_screensController)},
                              [](ILevelsController&) {
                                // Reporting is optional: with no analytics controller the callback
                                // does nothing.
                                if (AnalyticsEventsController* analytics = AnalyticsEventsController::Default())
                                  analytics->HandleLevelFailed();
                              });
}

// ---- SkipLevelDialogController ----

void SkipLevelDialogController::Start() {
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _levelsController = Context::Resolve<ILevelsController>();
}

void SkipLevelDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kSkipDialog);
}

void SkipLevelDialogController::OnSkip() {
  AfterClose(Context::Resolve(_dialogsController).CloseDialog(kSkipDialog), this, [](SkipLevelDialogController& skip) {
    ILevelsController& levels = Context::Resolve(skip._levelsController);
    levels.OpenNextLevel();
    // Marked as skipped: the level start shows the video before it loads.
    Context::Resolve(skip._levelsHelper).PlayLevel(levels.NextLevelId(), true);
  });
}

// ---- LevelCompleteDialogController ----

std::string LevelCompleteDialogController::FactKey(int levelId, int maxFacts) {
  // At least 1, since a remainder by zero is undefined. A _maxFacts of zero or less therefore
  // gives every room fact 0.
  const int count = std::max(1, maxFacts);
  // Level ids count from 1 and facts from 0. With 5 facts, room 1 gets 0, room 5 gets 4 and room 6
  // starts again at 0.
  int number = (levelId - 1) % count;
  // The remainder keeps the sign of its left side: id 0 with 5 facts gives -1, which becomes 4.
  if (number < 0) number += count;
  return TranslationKeys::Fact(std::clamp(number, 0, count));
}

void LevelCompleteDialogController::Start() {
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _levelsController = Context::Resolve<ILevelsController>();
  _preferencesController = Context::Resolve<IPreferencesController>();
  _translationsController = Context::Resolve<ITranslationsController>();
  // The dialog stack hides the dialog before its start, so the first show's enable came before
  // the services were at hand: that show gets its texts here.
  UpdateTexts();
}

void LevelCompleteDialogController::OnEnable() {
  UpdateTexts();
}

void LevelCompleteDialogController::UpdateTexts() {
  // Start sets this pointer, so null means an enable that came before it; the call at the end of
  // Start makes up for it.
  if (!_levelsController) return;
  const int levelId = _levelsController->CurrentLevelId();
  // A negative id leaves the texts, the fades and the confetti flag as they were.
  if (levelId < 0) return;
  engine::UiText* levelTime = _levelTimeLabel.Get();
  engine::UiText* totalTime = _totalTimeLabel.Get();
  engine::UiText* fact = _factLabel.Get();
  // All three labels are required and checked before the first is changed, so a dialog that lacks
  // one is never left half filled.
  if (!levelTime || !totalTime || !fact) {
    throw std::runtime_error("LevelCompleteDialogController on " + Owner()->Path() + " lacks a label");
  }
  const ITranslationsController& translations = Context::Resolve(_translationsController);
  levelTime->SetText(TimeText(translations, TranslationKeys::LevelTime, _levelsController->LevelPlayTime()));
  // The room's time is already in the total when the dialog opens.
  totalTime->SetText(
      TimeText(translations, TranslationKeys::TotalTime, Context::Resolve(_preferencesController).PlayTime()));
  FadeIn(levelTime, kLevelTimeDelay);
  FadeIn(totalTime, kTotalTimeDelay);
  // Lets the next LateUpdate fit the confetti's box again, as the dialog may have another size on
  // this show.
  _particleSystemUpdated = false;
  fact->SetText(translations.GetTranslatedText(FactKey(levelId, _maxFacts)));
}

void LevelCompleteDialogController::LateUpdate() {
  if (_particleSystemUpdated) return;
  engine::ParticleSystem* particles = _particleSystem.Get();
  const auto* rect = Owner()->GetComponent<engine::RectTransform>();
  if (particles && rect) {
    // A dialog of 630 by 830 units gives a box scale of (630 - 30) / 100 = 6 by (830 - 30) / 100 =
    // 8.
    const engine::Vec2 size = rect->SizeDelta();
    particles->SetShapeScale(
        {(size.x - kParticleInset) / kParticleUnits, (size.y - kParticleInset) / kParticleUnits, kParticleDepth});
  }
  // Set even when the particles or the rect are missing, so there is one try per show and not one
  // per frame.
  _particleSystemUpdated = true;
}

void LevelCompleteDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kLevelCompleteDialog);
}

// Unlike the two skip paths, this does not call OpenNextLevel; it only asks for the next id and
// plays it.
void LevelCompleteDialogController::OnContinue() {
  AfterClose(Context::Resolve(_dialogsController).CloseDialog(kLevelCompleteDialog), this,
             [](LevelCompleteDialogController& dialog) {
               // After the last room the next id names no room: the level start then says so.
               const int levelId = Context::Resolve(dialog._levelsController).NextLevelId();
               Context::Resolve(dialog._levelsHelper).PlayLevel(levelId, false);
             });
}

// ---- LastLevelDialogController ----

void LastLevelDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

// Closing is all that happens here: no room or menu is started afterwards.
void LastLevelDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kLastLevelDialog);
}

}  // namespace BriskoGames::NolvexProject
