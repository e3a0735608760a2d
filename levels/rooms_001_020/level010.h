#pragma once
// Room 10: a device on the wall shows two arrows; each tap steps both through their own fixed
// positions. Where they stand gives the code of the keypad beside it, which the first power line
// switches on; the right code sends the power on to the door's lock.
#include <array>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class KeyboardController;
class PowerView;
class TapHandler;

// The device, beside an Actor and a TapHandler: two arrows, each turned to DELTA_ANGLE times
// the entry of its own table at its index. Five taps bring both back to where they started.
class Level010Device final : public engine::Component {
 public:
  static constexpr float DELTA_ANGLE = 72;
  static constexpr float kTurnDuration = 0.5f;
  static constexpr std::array<int, 5> kArrow00Rotations{0, 4, 3, 2, 1};
  static constexpr std::array<int, 5> kArrow01Rotations{1, 3, 0, 2, 4};

  static void Describe(engine::TypeBuilder<Level010Device>& type);

  void Awake() override;
  void Start() override;

  // One tap: "MechanicalButton"; a turn under way jumps to its end, then both arrows step on.
  void Rotate();

  int Arrow00Index() const { return _arrow00Index; }
  int Arrow01Index() const { return _arrow01Index; }

 private:
  engine::Handle<TapHandler> _tapHandler;
  engine::Handle<Actor> _arrow00;
  engine::Handle<Actor> _arrow01;
  int _arrow00Index = 0;
  int _arrow01Index = 1;
};

class Level010Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static void Describe(engine::TypeBuilder<Level010Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the keypad
  engine::Handle<PowerView> _power01View;  // from the keypad to the lock
  engine::Handle<KeyboardController> _keyboard;
};

// Makes room 10's controller and device known to scene data.
void RegisterLevel010Types();

}  // namespace BriskoGames::NolvexProject
