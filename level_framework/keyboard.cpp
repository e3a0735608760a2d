/*
 * Runs a keypad puzzle from scene data to solved code. Text from the scene is decoded into 16-bit
 * symbols, which the buttons carry and the keypad compares. A press shrinks its button, and the
 * end of that tween, not the touch itself, hands the symbol to the keypad, which tests the input
 * as a prefix of the code. The keypad's state gates both ends: a button ignores presses and the
 * keypad ignores symbols unless input is requested. Hints go through the same button press as a
 * finger does, so they need that state too.
 */
#include "level_framework/keyboard.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "core/tasks.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {

namespace {

// Writes one to three bytes, six payload bits in each byte after the first. For 0xE9 the first
// byte is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char16_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// UTF-8 to 16-bit characters; a character beyond 16 bits has no place on a keypad button.
std::u16string DecodeSymbols(const std::string& text, engine::ValueReader& r) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      r.Fail("\"" + text + "\" holds a character beyond 16 bits");
    } else {
      r.Fail("\"" + text + "\" is not UTF-8 text");
    }
    // The last byte of this character sits at i + extra, so that index must lie inside the text
    // before the loop below reads it. A three-byte lead at 0 in a text of two bytes gives 2 >= 2
    // and fails.
    if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) {
      r.Fail("\"" + text + "\" is not UTF-8 text");
    }
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) r.Fail("\"" + text + "\" is not UTF-8 text");
      // Each following byte adds six bits. E2 82 AC starts with 0x2, becomes 0x82 and ends as
      // 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // A value that would fit in fewer bytes is refused: C0 80 decodes to 0, below 0x80. The range
    // D800 to DFFF holds surrogate halves, which UTF-8 does not allow as characters.
    const bool overlong = (extra == 1 && code < 0x80) || (extra == 2 && code < 0x800);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF)) r.Fail("\"" + text + "\" is not UTF-8 text");
    out += static_cast<char16_t>(code);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// With a null `out` the value is still checked, just not stored. An empty string fails like one of
// two characters.
void ReadSymbol(void* out, const nlohmann::json& j, engine::ValueReader& r) {
  std::string text;
  engine::detail::ReadString(&text, j, r);
  const std::u16string symbols = DecodeSymbols(text, r);
  if (symbols.size() != 1) r.Fail("a symbol is one character, got " + j.dump());
  if (out) *static_cast<char16_t*>(out) = symbols.front();
}

void ReadSymbols(void* out, const nlohmann::json& j, engine::ValueReader& r) {
  std::string text;
  engine::detail::ReadString(&text, j, r);
  std::u16string symbols = DecodeSymbols(text, r);
  if (out) *static_cast<std::u16string*>(out) = std::move(symbols);
}

void PlaySound(std::string_view name) {
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace

std::string SymbolText(char16_t symbol) {
  std::string out;
  AppendUtf8(out, symbol);
  return out;
}

std::string SymbolText(const std::u16string& symbols) {
  std::string out;
  for (char16_t c : symbols) AppendUtf8(out, c);
  return out;
}

// ---- KeyboardController ----

void KeyboardController::Describe(engine::TypeBuilder<KeyboardController>& type) {
  type.Field("_validPassword", &KeyboardController::_validPassword)
      .Field("popup", &KeyboardController::popup)
      .Method("SetState", &KeyboardController::SetState)
      .Method("Reset", &KeyboardController::Reset)
      .Method("ResetButtons", &KeyboardController::ResetButtons)
      .Method("ShowHint", &KeyboardController::ShowHint)
      .Method("EnterSymbol", &KeyboardController::EnterSymbol);
}

void KeyboardController::Awake() {
  EnsureReady();
}

void KeyboardController::EnsureReady() {
  if (_ready) return;
  // Set once and never cleared here, so buttons put under the keypad after the first gathering are
  // not found by hints or ResetButtons.
  _ready = true;
  _passwordBuilder.clear();
  _buttons.clear();
  // Inactive ones too: before its first show the whole keypad may be inactive.
  for (KeyboardButton* button : Owner()->GetComponentsInChildren<KeyboardButton>(true)) _buttons.emplace_back(button);
}

// Changes the state alone and leaves the input. A completed keypad still holds the whole code, so
// call Reset when arming it again; otherwise the next symbol makes the input too long and counts
// as a failure.
void KeyboardController::SetState(State state) {
  EnsureReady();
  _state = state;
}

void KeyboardController::OnFailed(Action handler) {
  _onFailHandler = std::move(handler);
}

void KeyboardController::EnterSymbol(char16_t symbol) {
  EnsureReady();
  if (_state != State::RequestPassword) return;
  _passwordBuilder += symbol;
  _password = _passwordBuilder;
  const std::size_t typed = _passwordBuilder.size();
  // The length is tested first, since input longer than the code can't be its beginning. With the
  // code "2718", "27" waits, "2718" completes and "273" fails. An empty code fails on the first
  // symbol.
  if (typed <= _validPassword.size() && _validPassword.compare(0, typed, _passwordBuilder) == 0) {
    if (typed < _validPassword.size()) return;
    // Set before the report, so the success handler sees Completed and any state it sets itself is
    // not overwritten.
    _state = State::Completed;
    _success.Report();
    return;
  }
  // The wrong symbol goes too; it does not begin the next attempt. Clearing comes before the
  // handler, which therefore sees an empty input.
  _passwordBuilder.clear();
  // Runs a copy, so the handler may replace itself through OnFailed while it is running.
  Action handler = _onFailHandler;
  if (handler) handler();
}

KeyboardButton* KeyboardController::GetButtonBySymbol(char16_t symbol) {
  EnsureReady();
  for (const auto& handle : _buttons) {
    KeyboardButton* button = handle.Get();
    // Compares the symbol the button has now, so one changed through SetSymbol is found without
    // gathering again.
    if (button && button->Symbol() == symbol) return button;
  }
  return nullptr;
}

void KeyboardController::Reset() {
  EnsureReady();
  _passwordBuilder.clear();
}

// Finishing a press that is still shrinking enters its symbol. To end with an empty input, call
// this before Reset, not after.
void KeyboardController::ResetButtons() {
  EnsureReady();
  for (const auto& handle : _buttons) {
    if (KeyboardButton* button = handle.Get()) button->ResetButton();
  }
}

void KeyboardController::ShowHint() {
  engine::Log::Info("Show hint!");
  // The hint presses the code from its first symbol, so a half-typed "27" would turn its first
  // press into a failure.
  Reset();
  engine::Handle<KeyboardController> self(this);
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  Popup* own = popup.Get();
  if (popups && popups->ShowingPopup()) {
    Popup* active = popups->ActivePopup();
    if (own && active == own) {
      StartHintRoutine();
    } else if (active && active->Owner() == Owner()) {
      // Our own object is the open popup, but not as our popup: nothing to press into.
    } else {
      // The keypad's own close-up follows the other one, or the hint would press keys that are
      // not on screen (an inactive keypad can't even run its routine).
      popups->ClosePopup()->OnComplete([self] {
        if (KeyboardController* keypad = self.Get()) keypad->ShowOwnThenPress();
      });
    }
    return;
  }
  ShowOwnThenPress();
}

void KeyboardController::ShowOwnThenPress() {
  Popup* own = popup.Get();
  if (own) {
    engine::Handle<KeyboardController> self(this);
    // Shown by itself, not through the popup service.
    own->Show()
        ->OnComplete([self] {
          if (KeyboardController* keypad = self.Get()) keypad->StartHintRoutine();
        })
        ->Execute();
    return;
  }
  StartHintRoutine();
}

void KeyboardController::StartHintRoutine() {
  StartRoutine(HintRoutine());
}

engine::Routine KeyboardController::HintRoutine() {
  // The routine dies with this component, so `this` stays valid; the buttons may not.
  const std::u16string code = _validPassword;
  // Walks the local copy, because the loop spans many frames and the handlers run by a press could
  // touch the keypad meanwhile.
  for (char16_t symbol : code) {
    KeyboardButton* button = GetButtonBySymbol(symbol);
    if (!button) {
      engine::Log::Error("KeyboardController on " + Owner()->Path() + ": no button for the symbol \"" +
                         SymbolText(symbol) + "\" of the code; the hint skips it");
      continue;
    }
    button->Click();
    // The interval of 1 second outlasts the shrink and grow-back, 0.2 each, so one symbol is
    // entered before the next button is pressed.
    co_yield engine::WaitForSeconds{kHintPressInterval};
  }
}

// ---- KeyboardButton ----

void KeyboardButton::Describe(engine::TypeBuilder<KeyboardButton>& type) {
  type.Field("_symbol", &KeyboardButton::_symbol)
      .Field("_controller", &KeyboardButton::_controller)
      .Field("_scale", &KeyboardButton::_scale)
      .Method("Click", &KeyboardButton::Click)
      .Method("ResetButton", &KeyboardButton::ResetButton);
}

void KeyboardButton::Awake() {
  _actor = RequireActor(*this);
  _tapHandler = GetComponent<TapHandler>();
  _normalScale = Owner()->LocalScale();
  // The button template can't name the keypad it will sit in.
  if (!_controller) _controller = Owner()->GetComponentInParent<KeyboardController>();
}

void KeyboardButton::Start() {
  if (TapHandler* tap = _tapHandler.Get()) {
    engine::Handle<KeyboardButton> self(this);
    tap->OnClick([self](TapHandler*) {
      if (KeyboardButton* button = self.Get()) button->Click();
    });
  } else {
    engine::Log::Warning("KeyboardButton on " + Owner()->Path() + " has no TapHandler: it can't be pressed");
  }
}

engine::SceneObject* KeyboardButton::Transform() {
  if (Actor* actor = _actor.Get()) return actor->Transform();
  return Owner();
}

void KeyboardButton::Click() {
  KeyboardController* keypad = _controller.Get();
  // Checked before the earlier press is finished below, which may itself complete the code.
  // EnterSymbol checks the state again, so this press then adds nothing.
  if (!keypad || keypad->GetState() != KeyboardController::State::RequestPassword) return;
  engine::SceneObject* transform = Transform();
  // The shrink's completion starts the grow-back: both finish before the next press.
  engine::Tweens::CompleteChain(transform);
  engine::Handle<KeyboardButton> self(this);
  engine::Tweens::Scale(transform, _scale.x, kPressDuration).OnComplete([self] {
    KeyboardButton* button = self.Get();
    if (!button) return;
    // The symbol as it is now: a room may have changed it during the press.
    if (KeyboardController* controller = button->_controller.Get()) controller->EnterSymbol(button->_symbol);
    // Looked up again because entering the symbol can run the room's handlers, and the button may
    // be gone after them.
    if ((button = self.Get())) engine::Tweens::Scale(button->Transform(), button->_scale.y, kPressDuration);
  });
  PlaySound("Click");
}

// Works in every keypad state, unlike Click.
void KeyboardButton::ResetButton() {
  engine::SceneObject* transform = Transform();
  // The shrink's completion starts the grow-back: both finish before the next press.
  engine::Tweens::CompleteChain(transform);
  engine::Handle<KeyboardButton> self(this);
  engine::Tweens::Scale(transform, _normalScale.x, kPressDuration).OnComplete([self] {
    if (KeyboardButton* button = self.Get()) {
      engine::Tweens::Scale(button->Transform(), button->_normalScale.y, kPressDuration);
    }
  });
}

// ---- registration ----

void RegisterKeyboardTypes() {
  engine::TypeRegistry::Enum<KeyboardController::State>(
      "KeyboardController.State", {{"Idle", KeyboardController::State::Idle},
                                   {"RequestPassword", KeyboardController::State::RequestPassword},
                                   {"Completed", KeyboardController::State::Completed}});
  engine::TypeRegistry::Component<KeyboardController>("KeyboardController");
  engine::TypeRegistry::Component<KeyboardButton>("KeyboardButton");
}

}  // namespace BriskoGames::NolvexProject

// An explicit specialisation has to stand in a namespace that encloses the template, so these two
// come after the game's namespace has closed.
template <>
const engine::ValueType& engine::ValueTypeOf<char16_t>() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const ValueType type{&BriskoGames::NolvexProject::ReadSymbol};
  return type;
}

template <>
const engine::ValueType& engine::ValueTypeOf<std::u16string>() {
  static const ValueType type{&BriskoGames::NolvexProject::ReadSymbols};
  return type;
}
