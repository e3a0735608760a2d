#pragma once
// Room 18: a locket hangs from a hook on the wall and swings on its chain. Two small clasps hold
// it shut; turned open, both of them, the locket opens and shows the code engraved inside. The
// keypad beside it takes the code once its line has reached it and sends the power on to the
// door's lock.
#include <array>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class KeyboardController;
class PowerView;
class TapHandler;
class View;

// The locket: its two clasps, each turned open by one press, and its closed and open faces. The
// clasp whose object is named "Lock01" is the right one.
class Level018Amulet final : public engine::Component {
 public:
  static constexpr const char* kRightLockName = "Lock01";
  static constexpr const char* kRightLockStage = "OpenRightLock";
  static constexpr const char* kLeftLockStage = "OpenLeftLock";
  static constexpr float kRightLockAngle = 55;
  static constexpr float kLeftLockAngle = 60;
  static constexpr float kLockTurnTime = 1;
  static constexpr float kOpenDelay = 0.5f;

  static void Describe(engine::TypeBuilder<Level018Amulet>& type);

  void Start() override;

  // The press of either clasp: it turns open and takes no touch from then on. A clasp counts
  // once, however often it is reported.
  void LockActivated(TapHandler* target);
  // Opens the locket once both clasps are open; only the first call that finds them open does.
  void Open();

  int LocksActivated() const { return _locksActivated; }
  bool Opened() const { return _opened; }

 private:
  void LockTurned();
  engine::Routine OpenRoutine();

  engine::Handle<TapHandler> _lockHandler00;
  engine::Handle<TapHandler> _lockHandler01;
  engine::Handle<View> _openedView;
  engine::Handle<View> _closedView;
  int _locksActivated = 0;
  // Pressed so far, by clasp (00, 01).
  std::array<bool, 2> _pressed{};
  bool _opened = false;
};

class Level018Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The swing: out to each side and back, every half of it a second.
  static constexpr float kSwingAngle = 10;
  static constexpr float kSwingHalfTime = 1;
  // Once the door opens, the locket comes to rest hanging straight.
  static constexpr float kSettleTime = 0.6f;

  static void Describe(engine::TypeBuilder<Level018Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  void StartSwing();
  void SwingLoop();
  void Settle();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the keypad
  engine::Handle<PowerView> _power01View;  // from the keypad to the lock
  engine::Handle<KeyboardController> _keyboardController;
  engine::Handle<Actor> _amuletActor;
};

// Makes "Level018Controller" and "Level018Amulet" known to scene data.
void RegisterLevel018Types();

}  // namespace BriskoGames::NolvexProject
