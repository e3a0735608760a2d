/*
 * Steps two arrows through fixed tables of positions on each tap, and completes the room once the
 * keypad accepts a code. The device and the controller share no state and do not call each other;
 * what links them is the player, who reads the arrows and types. The controller registers its
 * states in Start, Activate enters the first, and entering it hooks up the keypad, whose success
 * switches to the last.
 */
#include "levels/rooms_001_020/level010.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

#include "core/states.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

// Turns a table entry into degrees: entry 3 gives 3 * 72 = 216. The index must lie in 0 to N - 1,
// which the callers keep by starting at 0 and 1 and stepping modulo the table's size.
template <std::size_t N>
float AngleOf(const std::array<int, N>& table, int index) {
  return static_cast<float>(table[static_cast<std::size_t>(index)]) * Level010Device::DELTA_ANGLE;
}

}  // namespace

// ---- the device ----

void Level010Device::Describe(engine::TypeBuilder<Level010Device>& type) {
  type.Required("_arrow00", &Level010Device::_arrow00)
      .Required("_arrow01", &Level010Device::_arrow01)
      .Method("Rotate", &Level010Device::Rotate);
}

void Level010Device::Awake() {
  _tapHandler = GetComponent<TapHandler>();
  if (!_tapHandler) throw std::runtime_error("Level010Device on " + Owner()->Path() + " needs a TapHandler beside it");
}

void Level010Device::Start() {
  // Arrow 0 starts at entry 0 (0 degrees) and arrow 1 at entry 3 (216 degrees), set at once with
  // no turn.
  _arrow00Index = 0;
  _arrow01Index = 1;
  _arrow00->SetRotation(AngleOf(kArrow00Rotations, _arrow00Index));
  _arrow01->SetRotation(AngleOf(kArrow01Rotations, _arrow01Index));
  _tapHandler->OnDown(Guard(this, [](Level010Device& device, TapHandler*) { device.Rotate(); }));
}

void Level010Device::Rotate() {
  RoomScript::PlaySound("MechanicalButton");
  // The first tap takes arrow 0 to entry 4 (288 degrees) and arrow 1 to entry 0 (0 degrees).
  _arrow00Index = (_arrow00Index + 1) % static_cast<int>(kArrow00Rotations.size());
  _arrow01Index = (_arrow01Index + 1) % static_cast<int>(kArrow01Rotations.size());
  const std::pair<Actor*, float> arrows[] = {{_arrow00.Get(), AngleOf(kArrow00Rotations, _arrow00Index)},
                                             {_arrow01.Get(), AngleOf(kArrow01Rotations, _arrow01Index)}};
  for (const auto& [arrow, angle] : arrows) {
    if (!arrow) continue;
    // Finishing the old turn first keeps two tweens from driving the same rotation. Going the
    // shortest way, a change from 0 to 288 degrees is a turn of 72.
    engine::Tweens::Complete(arrow->Transform());
    engine::Tweens::LocalRotate(arrow->Transform(), {0, 0, angle}, kTurnDuration, engine::RotateMode::Shortest);
  }
}

// ---- the room ----

void Level010Controller::Describe(engine::TypeBuilder<Level010Controller>& type) {
  RoomController::Describe(type);
  type.Required("_power00View", &Level010Controller::_power00View)
      .Required("_power01View", &Level010Controller::_power01View)
      .Required("_keyboard", &Level010Controller::_keyboard);
}

void Level010Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  // Nothing leads out of the last state.
  AddState(State::Create(States::CompleteLevel)->SetHandler(ExecutionOrder::Enter, [this] {
    CompleteRoom(_power01View.Get(), 1);
  }));
}

void Level010Controller::Activate() {
  SwitchState(States::Initial);
}

void Level010Controller::InitialStateEnter() {
  // Set before ArmKeypad, so that the handler is in place by the time the keypad can accept a
  // code.
  _keyboard->OnSuccess(Guard(this, [](Level010Controller& room) {
    RoomScript::PlaySound("PuzzleSolved");
    room.SwitchState(States::CompleteLevel);
  }));
  ArmKeypad(_power00View.Get(), 0, _keyboard.Get());
}

void RegisterLevel010Types() {
  engine::TypeRegistry::Component<Level010Device>("Level010Device");
  engine::TypeRegistry::Component<Level010Controller>("Level010Controller");
}

}  // namespace BriskoGames::NolvexProject
