#pragma once
// Room 38: a clockwork box on the wall with a wind-up lever and a row of lamp buttons above it.
// Once the two lines have reached the lever it can be wound up, as far as three quarters of a
// turn; let go (or wound all the way), it unwinds by itself while the buttons blink, each at its
// own pace. A button tapped while it blinks stays lit; every button lit when the lever is back at
// rest sends the power on to the door's lock, otherwise all go dark and the lever waits for
// another wind. A bought hint winds the lever fully and taps every button.
#include <array>
#include <memory>
#include <vector>

#include "core/popups.h"
#include "core/states.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class PowerView;
class RotateHandler;
class SpriteView;
class TapHandler;

// A lamp button, beside its Actor and TapHandler, stepped in the physics step by a state machine
// of its own: dark, blinking (its light fading out and in at a half period drawn at random), lit.
class Level038Button final : public engine::Component {
 public:
  enum class States { Idle, Blink, Activated };
  friend constexpr auto NamesOf(States) { return std::array{"Idle", "Blink", "Activated"}; }

  static constexpr float kBlinkAlpha = 0.4f;
  static constexpr float kMinBlinkSpeed = 0.2f;
  static constexpr float kMaxBlinkSpeed = 0.6f;
  // Past any half period: a blink's first step turns the light on.
  static constexpr float kBlinkStartTimer = 99;

  static void Describe(engine::TypeBuilder<Level038Button>& type);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  // Starts a new blink with a new half period, from any state.
  void TurnOn();
  // Darkens a blinking or lit button; nothing on a dark one.
  void TurnOff();
  // Lights a blinking or lit button for good (a lit one clicks again); nothing on a dark one.
  void Tap();
  bool Activated() const;

  States State() const;
  float LightAlpha() const;
  float BlinkSpeed() const { return _blinkSpeed; }
  bool Visible() const { return _visible; }

 private:
  void IdleStateEnter();
  void BlinkStateEnter();
  void BlinkStateUpdate();
  void ActivatedStateEnter();
  void ApplyColor() const;

  engine::Handle<SpriteView> _lightView;
  engine::Handle<TapHandler> _handler;
  std::unique_ptr<IStatesController> _statesController;
  engine::Color _lightColor = engine::Color::White();
  float _colorTimer = 0;
  float _blinkSpeed = 0;
  bool _visible = false;
};

class Level038Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr float kMaxAngle = 270;
  static constexpr float kLeverSpeed = 50;
  static constexpr float kSecondLineDelay = 0.2f;
  static constexpr float kClockworkSpeed = 0.5f;
  // The demonstration: the wind, the wait until the release, the wait before the first tap and
  // the gap between taps.
  static constexpr float kWindTime = 0.5f;
  static constexpr float kWindWait = 0.6f;
  static constexpr float kReleaseWait = 0.1f;
  static constexpr float kTapWait = 0.3f;

  static constexpr const char* kSolveStage = "SolvePuzzle";

  static void Describe(engine::TypeBuilder<Level038Controller>& type);

  void Start() override;
  void Activate() override;
  // Winds the lever fully and taps every button; nothing once the room is solved, before it has
  // started, or while a demonstration runs.
  void ShowHint() override;

  // The lever let go: the buttons blink and the lever unwinds by itself.
  void Powerup();
  // The lever back at rest: every button lit solves the room, else all go dark.
  void PowerDown();

  bool Unwinding() const;
  bool Solved() const { return _solved; }
  bool Demonstrating() const { return _demonstrating; }
  float MaxAngle() const { return _maxAngle; }
  float LeverSpeed() const { return _leverSpeed; }

 private:
  void InitialStateEnter();
  void InitialStateUpdate();
  void CompleteStateEnter();
  void LeverTurned(RotateHandler& lever);
  engine::Routine Demonstration();

  engine::Handle<PowerView> _power00View;  // from the generator to the buttons' panel
  engine::Handle<PowerView> _power01View;  // from the clockwork to the lock
  engine::Handle<PowerView> _power02View;  // from the panel to the clockwork
  engine::Handle<RotateHandler> _leverHandler;
  float _maxAngle = kMaxAngle;
  float _leverSpeed = kLeverSpeed;
  std::vector<engine::Handle<Level038Button>> _buttons;  // in the order the hint taps them

  RoomScript::DragLoop _clockwordSoundTask;
  RoomScript::DragLoop _leverSoundTask;
  bool _solved = false;
  bool _demonstrating = false;
  // The hint's wind holds the unwinding: the lever is full when the hint lets it go.
  bool _winding = false;
};

// Makes room 38's controller and its buttons known to scene data.
void RegisterLevel038Types();

}  // namespace BriskoGames::NolvexProject
