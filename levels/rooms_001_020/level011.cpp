/*
 * Runs a puzzle in which two buttons move two hands by different steps, modulo twelve, until both
 * stand at 0. A press goes from the tap handler to the button, which fades out, has the clock move
 * its hands and fades in again; a solving move makes the clock call the handler that the room
 * controller installed, and this switches the room to its last state. Positions are integers that
 * change at once while the tweens catch up, so the solve is judged on them and not on what is
 * drawn. A hint presses the same buttons from a routine, and its flag holds off the player's taps
 * meanwhile.
 */
#include "levels/rooms_001_020/level011.h"

#include <stdexcept>
#include <utility>

#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

// Brings any position into 0 to 11. The remainder of a negative number is negative in C++, hence
// the added twelve: -1 gives -1 + 12 = 11, and 12 gives 0.
int Wrapped(int position) {
  return ((position % Level011Clock::kPositions) + Level011Clock::kPositions) % Level011Clock::kPositions;
}

}  // namespace

// ---- the clock ----

void Level011Clock::Describe(engine::TypeBuilder<Level011Clock>& type) {
  type.Required("_arrow00", &Level011Clock::_arrow00)
      .Required("_arrow01", &Level011Clock::_arrow01)
      .Required("_buttonTop", &Level011Clock::_buttonTop)
      .Required("_buttonBottom", &Level011Clock::_buttonBottom)
      .Method("ShowHint", &Level011Clock::ShowHint);
}

void Level011Clock::Start() {
  _arrow00Rotation = kStart00;
  _arrow01Rotation = kStart01;
  // Positions 2 and 5 stand at 60 and 150 degrees, set directly and not tweened.
  _arrow00->SetRotation(static_cast<float>(_arrow00Rotation) * DELTA_ANGLE);
  _arrow01->SetRotation(static_cast<float>(_arrow01Rotation) * DELTA_ANGLE);
}

void Level011Clock::OnSuccess(Action handler) {
  // Refusing an empty handler here, with a do-nothing one as the default, lets RotateArrow call it
  // without a check.
  if (!handler) throw std::invalid_argument("Handler can't be null");
  _onSuccessHandler = std::move(handler);
}

// Sends both hands towards the stored positions, so callers update those first. RotateArrow passes
// true, to make a running turn jump to its end before the next begins; the demonstration's reset
// passes false.
void Level011Clock::TurnHands(bool completeRunningTurns) {
  const std::pair<Actor*, int> hands[] = {{_arrow00.Get(), _arrow00Rotation}, {_arrow01.Get(), _arrow01Rotation}};
  for (const auto& [hand, position] : hands) {
    if (!hand) continue;
    engine::SceneObject* transform = hand->Transform();
    if (completeRunningTurns) engine::Tweens::Complete(transform);
    engine::Tweens::LocalRotate(transform, {0, 0, static_cast<float>(position) * DELTA_ANGLE}, kTurnDuration,
                                engine::RotateMode::Shortest);
  }
}

void Level011Clock::RotateArrow(Button button) {
  // A turn that was already on its way when the clock was solved would move a hand off twelve
  // while the door opens.
  if (_solved) return;
  // From the start at 2 and 5, one Top press gives 4 and 8; eight Bottom presses then give 12 and
  // 0, which wrap to 0 and 0.
  const bool top = button == Button::Top;
  _arrow00Rotation = Wrapped(_arrow00Rotation + (top ? 2 : 1));
  _arrow01Rotation = Wrapped(_arrow01Rotation + (top ? 3 : -1));
  TurnHands(true);
  if (_arrow00Rotation == 0 && _arrow01Rotation == 0) {
    // Marked before the handler runs, so that whatever the handler sets off already finds the
    // clock solved. Calling a copy keeps the running handler alive even if it installs another
    // through OnSuccess.
    _solved = true;
    Action handler = _onSuccessHandler;
    handler();
  }
}

void Level011Clock::ShowHint() {
  // Solved, the clock has nothing to show, and its presses could not act; a second routine would
  // interleave its presses with the first's.
  if (_solved || _demonstrating) return;
  StartRoutine(SolveLevelScenario());
}

// Takes nine presses at 0.4 seconds each, 3.6 seconds in all, or 4 seconds when the hands must
// first go back to the start.
engine::Routine Level011Clock::SolveLevelScenario() {
  _demonstrating = true;
  // A press of the player's still fading would turn the hands after the reset below.
  for (const auto& button : {_buttonTop, _buttonBottom}) {
    if (Level011ClockButton* b = button.Get()) b->FinishPress();
  }
  // Compared only after the presses above are finished, since finishing one can still move the
  // positions. Already at the start, the clock skips both the reset and its wait.
  if (_arrow00Rotation != kStart00 || _arrow01Rotation != kStart01) {
    _arrow00Rotation = kStart00;
    _arrow01Rotation = kStart01;
    TurnHands(false);
    co_yield engine::WaitForSeconds{kDemonstrationWait};
  }
  // Activate is called directly because the tap handler's own path gives up while the
  // demonstration runs.
  if (Level011ClockButton* top = _buttonTop.Get()) top->Activate();
  co_yield engine::WaitForSeconds{kDemonstrationWait};
  for (int i = 0; i < kDemonstrationBottomPresses; ++i) {
    if (Level011ClockButton* bottom = _buttonBottom.Get()) bottom->Activate();
    // A press fades out in 0.1 seconds and in again in 0.3, which just fills this wait; the next
    // Activate finishes whatever is left of it.
    co_yield engine::WaitForSeconds{kDemonstrationWait};
  }
  _demonstrating = false;
}

// ---- a button ----

void Level011ClockButton::Describe(engine::TypeBuilder<Level011ClockButton>& type) {
  type.Required("_clock", &Level011ClockButton::_clock)
      .Field("_button", &Level011ClockButton::_button)
      .Required("_controller", &Level011ClockButton::_controller)
      .Method("Activate", &Level011ClockButton::Activate);
}

void Level011ClockButton::Awake() {
  _tapHandler = GetComponent<TapHandler>();
  _view = GetComponent<SpriteView>();
  // Start and Activate use both components without a check, so a missing one stops the object
  // here.
  if (!_tapHandler || !_view) {
    throw std::runtime_error("Level011ClockButton on " + Owner()->Path() + " needs a TapHandler and a SpriteView");
  }
}

void Level011ClockButton::Start() {
  _tapHandler->OnDown(Guard(this, [](Level011ClockButton& button, TapHandler*) {
    // Only taps are held back here; the check cannot move into Activate, which the demonstration
    // itself calls.
    const Level011Clock* clock = button._clock.Get();
    if (clock && clock->Demonstrating()) return;
    button.Activate();
  }));
}

void Level011ClockButton::FinishPress() {
  engine::SpriteRenderer* sprite = _view->Renderer();
  // A completed fade starts the next one of the same press: the whole press finishes.
  if (sprite) engine::Tweens::CompleteChain(sprite);
}

void Level011ClockButton::Activate() {
  Level011Controller* room = _controller.Get();
  if (!room || !room->CurrentStateEquals(Level011Controller::States::Initial)) return;
  // Must come before touches are switched off: the end of the old press can switch them on again,
  // which would leave the button open during the new one.
  FinishPress();
  RoomScript::PlaySound("Click");
  Actor* actor = _tapHandler->Actor();
  actor->SetTouchable(false);
  engine::SpriteRenderer* sprite = _view->Renderer();
  // The hands move when the fade-out ends, not at the touch, so completing this fade early also
  // makes the turn early.
  engine::Tweens::Fade(sprite, 0, kFadeOut).OnComplete(Guard(this, [](Level011ClockButton& button) {
    if (Level011Clock* clock = button._clock.Get()) clock->RotateArrow(button._button);
    engine::Tweens::Fade(button._view->Renderer(), 1, kFadeIn).OnComplete(Guard(&button, [](Level011ClockButton& b) {
      // The press that solved the clock ends after the room has shut both buttons.
      const Level011Controller* r = b._controller.Get();
      if (r && r->CurrentStateEquals(Level011Controller::States::Initial)) b._tapHandler->Actor()->SetTouchable(true);
    }));
  }));
}

// ---- the room ----

void Level011Controller::Describe(engine::TypeBuilder<Level011Controller>& type) {
  RoomController::Describe(type, {kClockStage});
  type.Required("_power00View", &Level011Controller::_power00View)
      .Required("_clock", &Level011Controller::_clock)
      .Required("_buttonTop", &Level011Controller::_buttonTop)
      .Required("_buttonBottom", &Level011Controller::_buttonBottom);
}

void Level011Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level011Controller::Activate() {
  SwitchState(States::Initial);
}

void Level011Controller::InitialStateEnter() {
  _clock->OnSuccess(Guard(this, [](Level011Controller& room) {
    RoomScript::PlaySound("PuzzleSolved");
    room.CompleteStage(kClockStage);
    room.SwitchState(States::CompleteLevel);
    // The state has already changed here, so the solving press, still fading in, will not make its
    // button touchable again.
    room._buttonTop->SetTouchable(false);
    room._buttonBottom->SetTouchable(false);
  }));
}

// If completion has already started on entry, the sparks are skipped and only CompleteRoom runs.
void Level011Controller::CompleteLevelStateEnter() {
  // The clock's own sparks as the power leaves it, then the line's at the lock.
  if (!CompletionStarted()) Plug(0);
  CompleteRoom(_power00View.Get(), 1);
}

void RegisterLevel011Types() {
  engine::TypeRegistry::Enum<Level011Clock::Button>(
      "Level011Clock.Button", {{"Top", Level011Clock::Button::Top}, {"Bottom", Level011Clock::Button::Bottom}});
  engine::TypeRegistry::Component<Level011Clock>("Level011Clock");
  engine::TypeRegistry::Component<Level011ClockButton>("Level011ClockButton");
  engine::TypeRegistry::Component<Level011Controller>("Level011Controller");
}

}  // namespace BriskoGames::NolvexProject
