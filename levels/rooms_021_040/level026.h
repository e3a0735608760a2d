#pragma once
// Room 26: a key hangs on a rope from the ceiling; the knife cuts the rope and the key drops into
// the bar. The key opens a small false door in the wall, which swings in and is gone, showing an
// amulet; acid poured on the amulet eats off its tarnish and shows the keypad's code. The crystal
// in its socket sends power the long way round to the keypad, four plugs flaring as it passes
// them; the right code sends it on to the lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class KeyboardController;
class PowerView;
class View;

class Level026Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr float kDoorNarrowScale = 0.6f;
  static constexpr float kDoorNarrowTime = 1;
  // Where along the keypad's line its four plugs sit (plug effects 0 to 3); the keypad's own
  // plug is effect 4 and the lock's effect 5.
  static constexpr std::array<double, 4> kLinePlugs{0.5, 0.6, 0.75, 0.85};
  static constexpr int kKeypadPlug = 4;
  static constexpr int kLockPlug = 5;
  // Where the key falls when the bar has no free cell for it, in the room's units: it waits
  // there for a tap.
  static constexpr engine::Vec3 kKeyOnFloor{3.3f, -4.75f, 0};
  static constexpr float kKeyFallTime = 0.45f;

  static constexpr const char* kKnifeStage = "UseKnife";
  static constexpr const char* kKeyStage = "UseKey";
  static constexpr const char* kAcidStage = "UseAcid";
  static constexpr const char* kCrystalStage = "UseCrystal";
  static constexpr const char* kPasswordStage = "EnterPassword";

  static void Describe(engine::TypeBuilder<Level026Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void RopeCut();
  void DoorUnlocked();
  void DoorNarrowed();
  void AcidUsed();
  void CrystalUsed();
  void PowerKeypad();

  engine::Handle<PowerView> _power00View;       // from the crystal's socket round to the keypad
  engine::Handle<PowerView> _power01View;       // from the keypad to the lock
  engine::Handle<EntityReceiver> _keyReceiver;  // the rope; takes the knife
  engine::Handle<Entity> _keyEntity;
  engine::Handle<View> _ropeNormalView;
  engine::Handle<View> _ropeCroppedView;
  engine::Handle<View> _dummyDoorClosedView;
  engine::Handle<EntityReceiver> _dummyDoorClosedReceiver;  // takes the key
  engine::Handle<Actor> _amuletActor;
  engine::Handle<EntityReceiver> _amuletCodeReceiver;  // on the amulet; takes the acid
  engine::Handle<View> _amuletCodeView;
  engine::Handle<EntityReceiver> _crystalReceiver;
  engine::Handle<View> _crystalView;
  engine::Handle<KeyboardController> _keyboardController;
};

// Makes room 26's controller known to scene data.
void RegisterLevel026Types();

}  // namespace BriskoGames::NolvexProject
