#include "levels/rooms_021_040/level038.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/object.h"
#include "engine/random.h"
#include "engine/renderers.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kClockworkLoop = "ClockwordLoop";
constexpr const char* kLeverLoop = "StoneDragLoop";
// The unwinding clamps at rest, so "back at 0" is met exactly; the slack only absorbs rounding.
constexpr float kAtRest = 1e-4f;

// The object's world angle in [0, 360): read in (-180, 180], a lever wound past half a turn would
// stand below rest and unwind in one frame.
float WorldAngle(const engine::SceneObject& object) {
  const float degrees = object.Rotation();
  return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

// ---- a lamp button ----

void Level038Button::Describe(engine::TypeBuilder<Level038Button>& type) {
  type.Required("_lightView", &Level038Button::_lightView)
      .Method("TurnOn", &Level038Button::TurnOn)
      .Method("TurnOff", &Level038Button::TurnOff)
      .Method("Tap", &Level038Button::Tap);
}

void Level038Button::Awake() {
  _handler = GetComponent<TapHandler>();
  if (!_handler || !GetComponent<Actor>()) {
    throw std::runtime_error("Level038Button on " + Owner()->Path() + " needs an Actor and a TapHandler");
  }
  // Made at wake-up, so that the room may turn a button on before its first step.
  _statesController = StatesFactory::CreateStatesController();
  _statesController->AddState(
      State::Create(States::Idle)->SetHandler(ExecutionOrder::Enter, [this] { IdleStateEnter(); }));
  _statesController->AddTransition(
      Transition::Create()->SetSourceState(States::Idle)->SetDestinationState(States::Blink));
  _statesController->AddState(State::Create(States::Blink)
                                  ->SetHandler(ExecutionOrder::Enter, [this] { BlinkStateEnter(); })
                                  ->SetHandler(ExecutionOrder::Update, [this] { BlinkStateUpdate(); }));
  _statesController->AddTransition(Transition::Create()->SetSourceState(States::Blink)->AllowAnyDestination());
  _statesController->AddState(
      State::Create(States::Activated)->SetHandler(ExecutionOrder::Enter, [this] { ActivatedStateEnter(); }));
  _statesController->AddTransition(Transition::Create()->SetSourceState(States::Activated)->AllowAnyDestination());
  _statesController->SwitchState(States::Idle);
}

void Level038Button::Start() {
  _handler->OnDown(Guard(this, [](Level038Button& button, TapHandler*) { button.Tap(); }));
}

void Level038Button::FixedUpdate() {
  _statesController->Update();
}

void Level038Button::TurnOn() {
  _statesController->SwitchState(States::Blink);
}

void Level038Button::TurnOff() {
  _statesController->SwitchState(States::Idle);
}

void Level038Button::Tap() {
  _statesController->SwitchState(States::Activated);
}

bool Level038Button::Activated() const {
  return State() == States::Activated;
}

Level038Button::States Level038Button::State() const {
  const StateUid uid = _statesController->GetCurrentStateUID();
  for (States state : {States::Idle, States::Blink, States::Activated}) {
    if (uid == StateUid(state)) return state;
  }
  return States::Idle;
}

float Level038Button::LightAlpha() const {
  return _lightView->Renderer()->GetColor().a;
}

void Level038Button::IdleStateEnter() {
  _lightColor.a = 0;
  ApplyColor();
  _visible = false;
}

void Level038Button::BlinkStateEnter() {
  _lightColor.a = 0;
  _colorTimer = kBlinkStartTimer;
  _blinkSpeed = engine::Random::Range(kMinBlinkSpeed, kMaxBlinkSpeed);
  _visible = false;
}

void Level038Button::BlinkStateUpdate() {
  _colorTimer += engine::Time::DeltaTime();
  if (_colorTimer > _blinkSpeed) {
    // The light keeps its alpha for this step; the next one starts the new half period.
    _colorTimer = 0;
    _visible = !_visible;
  } else {
    const float phase = _colorTimer / _blinkSpeed;
    _lightColor.a = kBlinkAlpha * (_visible ? 1 - phase : phase);
  }
  ApplyColor();
}

void Level038Button::ActivatedStateEnter() {
  RoomScript::PlaySound("Lever");
  _lightColor.a = 1;
  ApplyColor();
}

void Level038Button::ApplyColor() const {
  _lightView->Renderer()->SetColor(_lightColor);
}

// ---- the room ----

void Level038Controller::Describe(engine::TypeBuilder<Level038Controller>& type) {
  RoomController::Describe(type, {kSolveStage});
  type.Required("_power00View", &Level038Controller::_power00View)
      .Required("_power01View", &Level038Controller::_power01View)
      .Required("_power02View", &Level038Controller::_power02View)
      .Required("_leverHandler", &Level038Controller::_leverHandler)
      .Field("_maxAngle", &Level038Controller::_maxAngle)
      .Field("_leverSpeed", &Level038Controller::_leverSpeed)
      .Field("_buttons", &Level038Controller::_buttons)
      .Method("ShowHint", &Level038Controller::ShowHint)
      .OnBound([](Level038Controller& room, engine::LoadCheck& check) {
        // The unwinding reads the lever's angle in [0, 360): a wind past a full turn reads short.
        if (room._maxAngle <= 0 || room._maxAngle >= 360) check.Fail("_maxAngle", "an angle in (0, 360) degrees");
        if (room._leverSpeed <= 0) check.Fail("_leverSpeed", "a speed above 0, or the lever never unwinds");
        for (const auto& button : room._buttons) {
          if (!button) check.Fail("_buttons", "a button that is not there");
        }
        if (room._powerPluggedEffects.size() < 3) check.Fail("_powerPluggedEffects", "three plug effects");
      });
}

void Level038Controller::Start() {
  _clockwordSoundTask.Start(kClockworkLoop);
  _leverSoundTask.Start(kLeverLoop);
  AddRoomState(
      States::Initial, [this] { InitialStateEnter(); }, [this] { InitialStateUpdate(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level038Controller::Activate() {
  SwitchState(States::Initial);
}

void Level038Controller::InitialStateEnter() {
  Actor* lever = _leverHandler->Actor();
  lever->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level038Controller& room) {
                         room.Plug(0);
                         room._power02View->Play()
                             ->SetDelay(kSecondLineDelay)
                             ->OnComplete(Guard(&room,
                                                [](Level038Controller& r) {
                                                  r.Plug(1);
                                                  r._leverHandler->Actor()->SetTouchable(true);
                                                }))
                             ->Execute();
                       }));
  _leverHandler->OnRotate(
      Guard(this, [](Level038Controller& room, RotateHandler* handler) { room.LeverTurned(*handler); }));
  _leverHandler->OnAngleChanged(
      Guard(this, [](Level038Controller& room, RotateHandler*, float speed) { room._leverSoundTask.SetSpeed(speed); }));
  _leverHandler->OnRotationComplete(Guard(this, [](Level038Controller& room, RotateHandler*) { room.Powerup(); }));
}

void Level038Controller::LeverTurned(RotateHandler& lever) {
  // Wound all the way: let go at once, though the finger is still on it.
  if (lever.GetNormalizedAngle() >= _maxAngle) Powerup();
}

bool Level038Controller::Unwinding() const {
  return !_leverHandler->Enabled() && !_winding;
}

void Level038Controller::InitialStateUpdate() {
  if (!Unwinding()) return;
  engine::SceneObject* lever = _leverHandler->Owner();
  const float angle = std::clamp(WorldAngle(*lever) - engine::Time::DeltaTime() * _leverSpeed, 0.0f, _maxAngle);
  lever->SetRotation(angle);
  if (angle <= kAtRest) PowerDown();
  _clockwordSoundTask.SetSpeed(kClockworkSpeed);
}

void Level038Controller::Powerup() {
  for (const auto& button : _buttons) button->TurnOn();
  // Held at the top, the finger no longer reaches the disabled handler, whose release would
  // have shrunk the collider back.
  _leverHandler->Actor()->ReduceColliderSize();
  _leverHandler->SetEnabled(false);
}

void Level038Controller::PowerDown() {
  const bool allLit = std::all_of(_buttons.begin(), _buttons.end(),
                                  [](const engine::Handle<Level038Button>& button) { return button->Activated(); });
  if (!allLit) {
    for (const auto& button : _buttons) button->TurnOff();
    _leverHandler->SetEnabled(true);
    return;
  }
  _solved = true;
  // Solved by hand, no hint is left to sell.
  CompleteStage(kSolveStage);
  PuzzleSolved(States::Complete);
}

void Level038Controller::CompleteStateEnter() {
  _leverSoundTask.Stop(true);
  _clockwordSoundTask.Stop(true);
  CompleteRoom(_power01View.Get(), 2);
}

void Level038Controller::ShowHint() {
  if (_solved || CompletionStarted() || _demonstrating || !CurrentStateEquals(States::Initial)) return;
  CompleteStage(kSolveStage);
  StartRoutine(Demonstration());
}

engine::Routine Level038Controller::Demonstration() {
  _demonstrating = true;
  _leverHandler->SetEnabled(false);
  // From rest, or from wherever an unwinding has got to, forward up to the top. Meanwhile the
  // unwinding waits: from rest it would judge the dark buttons at once and hand the lever back
  // to the finger in the middle of the wind.
  _winding = true;
  engine::SceneObject* lever = _leverHandler->Owner();
  engine::Tweens::LocalRotate(lever, {0, 0, _maxAngle}, kWindTime, engine::RotateMode::Beyond360);
  co_yield engine::WaitForSeconds{kWindWait};
  _winding = false;
  Powerup();
  co_yield engine::WaitForSeconds{kReleaseWait};
  for (const auto& button : _buttons) {
    if (_solved) break;
    if (Level038Button* b = button.Get()) b->Tap();
    co_yield engine::WaitForSeconds{kTapWait};
  }
  _demonstrating = false;
}

void RegisterLevel038Types() {
  engine::TypeRegistry::Component<Level038Button>("Level038Button");
  engine::TypeRegistry::Component<Level038Controller>("Level038Controller");
}

}  // namespace BriskoGames::NolvexProject
