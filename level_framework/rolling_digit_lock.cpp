/*
 * Runs a row of digit wheels and the lock that judges them. A tap or a hint step enters
 * ChangeSymbol, which advances the value and starts Roll; EndRoll then calls CheckCombination,
 * which compares values and not texts. A roll stopped by OnDisable leaves a flag that PopupClosed
 * collects, so its check comes later. SolvingRoutine uses the same ChangeSymbol as the player and
 * asks FirstWrong again before each step. Once the lock is complete, checks and hints do nothing
 * and wheels stay untouchable.
 */
#include "level_framework/rolling_digit_lock.h"

#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/hints.h"
#include "core/tasks.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {

namespace {

constexpr int kDigits = 10;

bool IsDigit(int value) {
  return value >= 0 && value < kDigits;
}

}  // namespace

// ---- Level039KeyboardController ----

void Level039KeyboardController::Describe(engine::TypeBuilder<Level039KeyboardController>& type) {
  type.Field("_digits", &Level039KeyboardController::_digits)
      .Field("_requiredPassowrd", &Level039KeyboardController::_requiredPassowrd)
      .Field("popup", &Level039KeyboardController::popup)
      .Method("CheckCombination", &Level039KeyboardController::CheckCombination)
      .Method("ShowHint", &Level039KeyboardController::ShowHint)
      .OnBound([](Level039KeyboardController& lock, engine::LoadCheck& check) {
        if (lock._digits.empty()) check.Fail("_digits", "a lock needs at least one wheel");
        // FirstWrong reads the password at each wheel's index, so the two lists must be equally
        // long.
        if (lock._requiredPassowrd.size() != lock._digits.size()) {
          check.Fail("_requiredPassowrd", "one digit per wheel: " + std::to_string(lock._digits.size()) + " wheels, " +
                                              std::to_string(lock._requiredPassowrd.size()) + " digits");
        }
        for (std::size_t i = 0; i < lock._digits.size(); ++i) {
          if (!lock._digits[i]) check.Fail("_digits", "wheel " + std::to_string(i) + " names no Level039Digit");
          if (!IsDigit(lock._requiredPassowrd[i])) {
            check.Fail("_requiredPassowrd", "digit " + std::to_string(i) + " is " +
                                                std::to_string(lock._requiredPassowrd[i]) + ", not 0 to 9");
          }
        }
      });
}

void Level039KeyboardController::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
  if (Popup* own = popup.Get()) {
    engine::Handle<Level039KeyboardController> self(this);
    // The popup keeps this callback, so it holds a handle: once the lock is gone, Get() gives null
    // and nothing runs.
    own->OnClose([self] {
      if (Level039KeyboardController* lock = self.Get()) lock->PopupClosed();
    });
  }
}

NolvexProject::Actor* Level039KeyboardController::Actor() const {
  if (!_actor) _actor = GetComponent<NolvexProject::Actor>();
  return _actor.Get();
}

// With a password of 4, 0, 7 and wheels at 4, 9, 7 this gives 1. A wheel that no longer exists
// counts as wrong, so a row with a gap is never set.
int Level039KeyboardController::FirstWrong() const {
  for (std::size_t i = 0; i < _digits.size(); ++i) {
    const Level039Digit* digit = _digits[i].Get();
    if (!digit || digit->GetValue() != _requiredPassowrd[i]) return static_cast<int>(i);
  }
  return -1;
}

void Level039KeyboardController::CheckCombination() {
  if (Complete() || !Set()) return;
  // Set() has just found every wheel present, so no handle is empty here. The wheels freeze before
  // the report, so the success handler finds them untouchable.
  for (const auto& digit : _digits) digit->Disable();
  _success.Report();
}

void Level039KeyboardController::PopupClosed() {
  bool cut = false;
  for (const auto& digit : _digits) {
    // TakeCutRoll stands first in the condition so that it runs for every wheel; the other way
    // round, the first cut roll would leave later flags uncleared.
    if (Level039Digit* d = digit.Get()) cut = d->TakeCutRoll() || cut;
  }
  if (cut) CheckCombination();
}

void Level039KeyboardController::ShowHint() {
  if (Complete()) return;
  engine::Log::Info("Show hint!");
  if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->CompleteStage(kPasswordStage);
  Popup* own = popup.Get();
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  // Without a close-up or a popup service the wheels are rolled where they are.
  if (!own || !popups) {
    StartSolving();
    return;
  }
  // Through the service, so that the room's close after the success closes it; the lock's own
  // close-up already open (or opening) is left as it is.
  engine::Handle<Level039KeyboardController> self(this);
  // Solving waits for the close-up, because a wheel whose object is inactive can't play its roll.
  popups->ShowPopup(own)->OnComplete([self] {
    if (Level039KeyboardController* lock = self.Get()) lock->StartSolving();
  });
}

void Level039KeyboardController::StartSolving() {
  // A second hint takes over from the first, so no wheel gets two rolls per step.
  if (_solving) StopRoutine(_solving);
  _solving = StartRoutine(SolvingRoutine());
}

engine::Routine Level039KeyboardController::SolvingRoutine() {
  // The routine dies with this component, so `this` stays valid; the wheels may not.
  for (int wrong = FirstWrong(); wrong >= 0 && !Complete(); wrong = FirstWrong()) {
    Level039Digit* digit = _digits[static_cast<std::size_t>(wrong)].Get();
    // The same index would come back each time, so the hint ends here.
    if (!digit) co_return;
    // A player's roll of that wheel ends first: its digit is counted then.
    if (digit->Rolling()) {
      // Waits a frame before looking again; without it the loop would spin without letting the
      // roll go on.
      co_yield nullptr;
      continue;
    }
    digit->ChangeSymbol();
    // A wheel at 8 that needs 1 takes three steps, 9, 0 and 1, with this wait after each.
    co_yield engine::WaitForSeconds{kHintStepInterval};
  }
}

// ---- Level039Digit ----

void Level039Digit::Describe(engine::TypeBuilder<Level039Digit>& type) {
  type.Field("_keyboardController", &Level039Digit::_keyboardController)
      .Field("_sceneText", &Level039Digit::_sceneText)
      .Field("_value", &Level039Digit::_value)
      .Method("ChangeSymbol", &Level039Digit::ChangeSymbol)
      .Method("Disable", &Level039Digit::Disable)
      .OnBound([](Level039Digit& digit, engine::LoadCheck& check) {
        if (!IsDigit(digit._value)) check.Fail("_value", std::to_string(digit._value) + " is not 0 to 9");
      });
}

void Level039Digit::Awake() {
  _actor = RequireActor(*this);
  _handler = GetComponent<TapHandler>();
  _textMesh = GetComponent<engine::TextRenderer>();
  // The wheel template can't name the lock it will sit in.
  if (!_keyboardController) _keyboardController = Owner()->GetComponentInParent<Level039KeyboardController>();
  if (!_handler) engine::Log::Warning("Level039Digit on " + Owner()->Path() + " has no TapHandler: it can't be rolled");
  if (!_textMesh)
    engine::Log::Warning("Level039Digit on " + Owner()->Path() + " has no TextRenderer: it shows no digit");
}

void Level039Digit::Start() {
  if (TapHandler* tap = _handler.Get()) {
    engine::Handle<Level039Digit> self(this);
    tap->OnDown([self](TapHandler*) {
      if (Level039Digit* digit = self.Get()) digit->ChangeSymbol();
    });
  }
}

NolvexProject::Actor* Level039Digit::Wheel() const {
  if (!_actor) _actor = GetComponent<NolvexProject::Actor>();
  return _actor.Get();
}

void Level039Digit::ChangeSymbol() {
  // The value wraps within 0 to 9: 3 becomes 4, 9 becomes 0. It moves before the animation, so the
  // row can be set while a wheel still shows its old digit.
  _value = (_value + 1) % kDigits;
  if (IsActiveAndEnabled()) {
    _rolling = true;
    // When no routine starts, no EndRoll will follow, so the lines below show the digit and run
    // the check themselves.
    if (StartRoutine(Roll())) return;
  }
  _rolling = false;
  ShowValue();
  if (Level039KeyboardController* lock = _keyboardController.Get()) lock->CheckCombination();
}

void Level039Digit::Disable() {
  if (NolvexProject::Actor* wheel = Wheel()) wheel->SetTouchable(false);
}

void Level039Digit::ShowValue() {
  const std::string text = std::to_string(_value);
  if (engine::TextRenderer* mesh = _textMesh.Get()) mesh->SetText(text);
  if (engine::TextRenderer* mirror = _sceneText.Get()) mirror->SetText(text);
}

engine::Routine Level039Digit::Roll() {
  engine::SceneObject* wheel = Owner();
  // Untouchable while it rolls, so a second tap can't start another roll on top of this one.
  Disable();
  co_yield nullptr;
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play("Click");
  engine::Tweens::LocalMoveY(wheel, -kRollDepth, kRollHalf);
  co_yield engine::WaitForSeconds{kRollHalf};
  // The sink may be a frame short of its end: it goes, and the wheel jumps above its rest.
  engine::Tweens::Kill(wheel);
  // A move of zero length puts the wheel 0.2 above its rest, and the settling move starts from
  // there a frame later.
  engine::Tweens::LocalMoveY(wheel, kRollDepth, 0);
  co_yield nullptr;
  ShowValue();
  engine::Tweens::LocalMoveY(wheel, 0, kRollHalf);
  co_yield nullptr;
  // The settling move isn't waited for: the roll counts as ended one frame after it starts, while
  // the wheel is still coming down.
  EndRoll();
}

void Level039Digit::EndRoll() {
  // Cleared before the check, so a success handler run from it no longer sees this wheel as
  // rolling.
  _rolling = false;
  Level039KeyboardController* lock = _keyboardController.Get();
  if (NolvexProject::Actor* wheel = Wheel()) wheel->SetTouchable(!lock || !lock->Complete());
  if (lock) lock->CheckCombination();
}

void Level039Digit::OnDisable() {
  if (!_rolling) return;
  // Its routine has stopped: the wheel rests showing its digit, and its lock checks the row once
  // the close-up has gone (not here: a level being torn down disables it too).
  _rolling = false;
  // PopupClosed takes this flag and then runs the check that EndRoll didn't get to.
  _cutRoll = true;
  engine::SceneObject* wheel = Owner();
  // The tween goes first, or it could move the wheel away from the rest position set below. Only y
  // is reset, since the roll moves nothing else.
  engine::Tweens::Kill(wheel);
  engine::Vec3 rest = wheel->LocalPosition();
  rest.y = 0;
  wheel->SetLocalPosition(rest);
  ShowValue();
  Level039KeyboardController* lock = _keyboardController.Get();
  if (NolvexProject::Actor* actor = Wheel()) actor->SetTouchable(!lock || !lock->Complete());
}

// ---- registration ----

void RegisterRollingDigitLockTypes() {
  // The fields and methods come from each class's Describe, so a new one is added there.
  engine::TypeRegistry::Component<Level039KeyboardController>("Level039KeyboardController");
  engine::TypeRegistry::Component<Level039Digit>("Level039Digit");
}

}  // namespace BriskoGames::NolvexProject
