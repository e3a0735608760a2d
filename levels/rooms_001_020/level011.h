#pragma once
// Room 11: a wall clock with two hands and two push buttons. Each button moves both hands by its
// own steps; with both hands at twelve the power runs from the clock to the door's lock. A bought
// hint makes the clock play its own solution through the buttons.
#include <array>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Level011ClockButton;
class Level011Controller;
class PowerView;
class SpriteView;
class TapHandler;

// The clock: two hands of twelve positions, DELTA_ANGLE degrees apart about z; position 0 is
// twelve o'clock. Solved once both stand at 0, and from then on it turns no more.
class Level011Clock final : public engine::Component, public IHint {
 public:
  enum class Button { Top = 0, Bottom = 1 };

  static constexpr float DELTA_ANGLE = 30;
  static constexpr int kPositions = 12;
  static constexpr int kStart00 = 2;
  static constexpr int kStart01 = 5;
  static constexpr float kTurnDuration = 0.3f;
  // Between the demonstration's steps.
  static constexpr float kDemonstrationWait = 0.4f;
  // One Top press and eight Bottom presses lead from the start to twelve.
  static constexpr int kDemonstrationBottomPresses = 8;

  static void Describe(engine::TypeBuilder<Level011Clock>& type);

  void Start() override;

  // Both hands by the button's steps (Top: +2 and +3, Bottom: +1 and -1), turning from where a
  // turn under way would end. Nothing once solved.
  void RotateArrow(Button button);
  // Replaces the success handler; an empty one throws std::invalid_argument "Handler can't be
  // null".
  void OnSuccess(Action handler);
  // The demonstration: back to the start if moved, then the solution pressed on the buttons.
  // Nothing once solved or while a demonstration runs.
  void ShowHint() override;

  int Position00() const { return _arrow00Rotation; }
  int Position01() const { return _arrow01Rotation; }
  bool Solved() const { return _solved; }
  // The player's own presses wait while the clock shows its solution.
  bool Demonstrating() const { return _demonstrating; }

 private:
  engine::Routine SolveLevelScenario();
  void TurnHands(bool completeRunningTurns);

  engine::Handle<Actor> _arrow00;
  engine::Handle<Actor> _arrow01;
  Action _onSuccessHandler = [] {};
  int _arrow00Rotation = kStart00;
  int _arrow01Rotation = kStart01;
  engine::Handle<Level011ClockButton> _buttonTop;
  engine::Handle<Level011ClockButton> _buttonBottom;
  bool _solved = false;
  bool _demonstrating = false;
};

// One push button of the clock, beside an Actor, a TapHandler and a SpriteView on its object.
class Level011ClockButton final : public engine::Component {
 public:
  static constexpr float kFadeOut = 0.1f;
  static constexpr float kFadeIn = 0.3f;

  static void Describe(engine::TypeBuilder<Level011ClockButton>& type);

  void Awake() override;
  void Start() override;

  // One press, while the room waits for the clock: "Click", the button dims, the clock turns,
  // the button lights again and takes touches. A press still fading is finished first, so its
  // turn comes before this one's.
  void Activate();
  // Ends a press under way at once: its turn is made and the button is lit again.
  void FinishPress();

 private:
  engine::Handle<TapHandler> _tapHandler;
  engine::Handle<SpriteView> _view;
  engine::Handle<Level011Clock> _clock;
  Level011Clock::Button _button = Level011Clock::Button::Top;
  engine::Handle<Level011Controller> _controller;
};

class Level011Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  // Done when the clock is solved, so that a hint bought afterwards costs nothing.
  static constexpr const char* kClockStage = "SolveClock";

  static void Describe(engine::TypeBuilder<Level011Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteLevelStateEnter();

  engine::Handle<PowerView> _power00View;  // from the clock to the lock
  engine::Handle<Level011Clock> _clock;
  engine::Handle<Actor> _buttonTop;
  engine::Handle<Actor> _buttonBottom;
};

// Makes room 11's controller, clock and buttons, and the enumeration "Level011Clock.Button",
// known to scene data.
void RegisterLevel011Types();

}  // namespace BriskoGames::NolvexProject
