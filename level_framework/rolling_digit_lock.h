#pragma once
// The rolling-digit combination lock: a row of wheels, each showing 0 to 9. A tap rolls a wheel
// to its next digit (it sinks, jumps above its rest showing the new digit and settles back);
// every roll ends with a check of the whole row, and when every wheel shows its digit the wheels
// freeze and the lock reports success, once in its life (PuzzleSuccess, Report only: the room
// closes the close-up and plays what it wants). A bought hint rolls the first wrong wheel one
// step every half second until the row is set.
//
// A wheel's value changes at the tap, its text later in the roll. A roll cut short by its
// close-up closing settles at once (digit shown, wheel touchable), and the lock checks the row
// when its close-up has closed, so that a last digit set just before the close still counts.
//
// Scene data: props/boards/rolling_digit/lock.json is the close-up with an empty row; each wheel
// is props/boards/rolling_digit/wheel.json; lock_4.json is a four-wheel lock ready to use.
#include <string>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/puzzle_success.h"

namespace engine {
class TextRenderer;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class Level039Digit;
class Popup;
class TapHandler;

// On the lock's object, beside an Actor (and its Popup when the lock is a close-up).
class Level039KeyboardController : public engine::Component, public IHint {
 public:
  // Between two rolls of the hint.
  static constexpr float kHintStepInterval = 0.5f;
  static constexpr const char* kPasswordStage = "EnterPassword";

  static void Describe(engine::TypeBuilder<Level039KeyboardController>& type);

  void Awake() override;

  // Replaces the single success handler; an empty one throws std::invalid_argument "Handler
  // can't be null" and the handler before stays.
  void OnSuccess(Action handler) { _success.OnSuccess(std::move(handler)); }
  // Every wheel at its digit: every wheel untouchable, then the success handler, the first time
  // only. Nothing at the first wheel that differs, nor once the lock is complete.
  void CheckCombination();
  // Completes "EnterPassword", makes sure the lock's own close-up is the one on screen, then
  // rolls the wrong wheels. Nothing once the lock is complete; a row that is already set ends
  // the rolls at once.
  void ShowHint() override;
  bool HintShows() const override { return !Complete(); }

  // The success has been reported.
  bool Complete() const { return _success.Complete(); }
  // Every wheel shows its digit (the values, whatever the texts show yet).
  bool Set() const { return FirstWrong() < 0; }
  // The first wheel, in row order, that differs from its digit; -1 when none does.
  int FirstWrong() const;
  // The Actor on the lock's object: a room switches the lock's touchability through it.
  NolvexProject::Actor* Actor() const;
  const std::vector<engine::Handle<Level039Digit>>& Digits() const { return _digits; }
  const std::vector<int>& RequiredPassword() const { return _requiredPassowrd; }

 private:
  void StartSolving();
  engine::Routine SolvingRoutine();
  // The close-up closed: a roll it cut short may have set the row.
  void PopupClosed();

  std::vector<engine::Handle<Level039Digit>> _digits;
  std::vector<int> _requiredPassowrd;  // the spelling scene data uses
  engine::Handle<Popup> popup;         // optional: the close-up a hint shows first
  mutable engine::Handle<NolvexProject::Actor> _actor;
  PuzzleSuccess _success;
  engine::RoutineHandle _solving;
};

// On each wheel's object, beside an Actor, a TapHandler and the TextRenderer of its digit.
class Level039Digit : public engine::Component {
 public:
  static constexpr float kRollDepth = 0.2f;
  static constexpr float kRollHalf = 0.2f;  // each half of the roll, down and back

  static void Describe(engine::TypeBuilder<Level039Digit>& type);

  void Awake() override;
  void Start() override;
  void OnDisable() override;

  // The next digit (9 rolls to 0), then the roll. A wheel that can't roll (its object inactive)
  // shows the digit and checks at once.
  void ChangeSymbol();
  int GetValue() const { return _value; }
  // Untouchable.
  void Disable();
  bool Rolling() const { return _rolling; }
  // A roll was cut short since the last ask.
  bool TakeCutRoll() { return std::exchange(_cutRoll, false); }
  Level039KeyboardController* Controller() const { return _keyboardController.Get(); }

 private:
  engine::Routine Roll();
  // The digit into both texts.
  void ShowValue();
  // Touchable again, unless the lock is complete (a roll that ends after another wheel's roll
  // set the row must not wake its wheel), then the lock's check.
  void EndRoll();
  NolvexProject::Actor* Wheel() const;

  engine::Handle<Level039KeyboardController> _keyboardController;  // empty in scene data: the lock above
  engine::Handle<engine::TextRenderer> _sceneText;                 // optional
  mutable engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<TapHandler> _handler;
  engine::Handle<engine::TextRenderer> _textMesh;
  int _value = 0;
  bool _rolling = false;
  bool _cutRoll = false;
};

// Makes "Level039KeyboardController" (_digits, _requiredPassowrd, popup; CheckCombination,
// ShowHint) and "Level039Digit" (_keyboardController, _sceneText, _value; ChangeSymbol, Disable)
// known to scene data. Call after RegisterViewTypes() and RegisterPopupTypes(); safe to call
// again.
void RegisterRollingDigitLockTypes();

}  // namespace BriskoGames::NolvexProject
