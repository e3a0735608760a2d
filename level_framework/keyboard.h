#pragma once
// The code keypad: buttons that each carry one symbol, and the keypad that checks every symbol
// against its valid code at once. Only a keypad the room has switched to RequestPassword takes
// symbols; a wrong one clears the input and runs the failure handler, the last one of the code
// completes the keypad and runs the success handler, once in the keypad's life (PuzzleSuccess).
// Success plays no sound and closes no popup: the room does what it wants. A bought hint presses
// the code's buttons one after another.
//
// Symbols are 16-bit characters. Scene data writes a symbol as a one-character string
// ("_symbol": "7") and a code as a string of them ("_validPassword": "2718").
#include <string>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/puzzle_success.h"

namespace BriskoGames::NolvexProject {

class Actor;
class KeyboardButton;
class Popup;
class TapHandler;

// On the keypad's object (with its Popup when the keypad is a close-up); the buttons are
// below it.
class KeyboardController : public engine::Component, public IHint {
 public:
  enum class State { Idle = 0, RequestPassword = 1, Completed = 2 };

  // Between two presses of the hint.
  static constexpr float kHintPressInterval = 1;

  static void Describe(engine::TypeBuilder<KeyboardController>& type);

  void Awake() override;

  void SetState(State state);
  State GetState() const { return _state; }

  // Replaces the success handler; an empty one throws std::invalid_argument "Handler can't be
  // null" and the handler before stays.
  void OnSuccess(Action handler) { _success.OnSuccess(std::move(handler)); }
  // Replaces the failure handler; an empty one runs nothing.
  void OnFailed(Action handler);

  // Appends the symbol while requesting input: a beginning of the code waits for more, the whole
  // code completes the keypad (the input is kept), anything else clears the input and fails.
  // A keypad the room armed again after its success completes again without a second success.
  void EnterSymbol(char16_t symbol);
  // The success has been reported.
  bool Complete() const { return _success.Complete(); }

  const std::u16string& ValidPassword() const { return _validPassword; }
  // The symbols typed so far in this attempt.
  const std::u16string& Input() const { return _passwordBuilder; }
  // The first button with that symbol, or null.
  KeyboardButton* GetButtonBySymbol(char16_t symbol);
  // Clears the input.
  void Reset();
  void ResetButtons();

  // Clears the input, makes sure the keypad is the one on screen, then presses the code's buttons
  // kHintPressInterval apart.
  void ShowHint() override;
  // A completed keypad takes no code again, so a hint bought over it goes to the room instead.
  bool HintShows() const override { return !Complete(); }

 private:
  // A room may arm a keypad whose close-up has never been shown, so never woke: the first use
  // gathers the buttons, and the wake-up after it keeps what the room set.
  void EnsureReady();
  void StartHintRoutine();
  // The keypad's own close-up, when it has one, then the presses.
  void ShowOwnThenPress();
  engine::Routine HintRoutine();

  std::u16string _validPassword;
  engine::Handle<Popup> popup;  // optional
  std::u16string _password;
  std::u16string _passwordBuilder;
  PuzzleSuccess _success;
  Action _onFailHandler = [] {};
  State _state = State::Idle;
  std::vector<engine::Handle<KeyboardButton>> _buttons;
  bool _ready = false;
};

// On each button's object, beside an Actor and a TapHandler.
class KeyboardButton : public engine::Component {
 public:
  static constexpr float kPressDuration = 0.2f;

  static void Describe(engine::TypeBuilder<KeyboardButton>& type);

  void Awake() override;
  void Start() override;

  char16_t Symbol() const { return _symbol; }
  void SetSymbol(char16_t symbol) { _symbol = symbol; }
  KeyboardController* Controller() const { return _controller.Get(); }

  // Only while the keypad requests input: the button shrinks, enters its symbol when the shrink
  // ends, and grows back; "Click" sounds at the press. A press that was still shrinking is
  // finished first, so its symbol goes in before this one.
  void Click();
  // Back to the scale the button woke with, after finishing whatever tween was running.
  void ResetButton();

 private:
  engine::SceneObject* Transform();

  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<TapHandler> _tapHandler;
  char16_t _symbol = 0;
  engine::Handle<KeyboardController> _controller;  // empty in scene data: the keypad above the button
  engine::Vec2 _scale{0.85f, 1};                   // x: while pressed, y: after the press
  engine::Vec3 _normalScale{1, 1, 1};
};

// Symbols as UTF-8 text, for messages.
std::string SymbolText(char16_t symbol);
std::string SymbolText(const std::u16string& symbols);

// Makes "KeyboardController" (_validPassword, popup; SetState, Reset, ResetButtons, ShowHint,
// EnterSymbol), its enumeration "KeyboardController.State" and "KeyboardButton" (_symbol,
// _controller, _scale; Click, ResetButton) known to scene data. Call after RegisterViewTypes()
// and RegisterPopupTypes(); safe to call again.
void RegisterKeyboardTypes();

}  // namespace BriskoGames::NolvexProject

// Symbols and codes are read from strings of 16-bit characters.
namespace engine {
template <>
const ValueType& ValueTypeOf<char16_t>();
template <>
const ValueType& ValueTypeOf<std::u16string>();
}  // namespace engine
