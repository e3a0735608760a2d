#pragma once
// Room 15: the cat sits on the key; tapped, it jumps down and the key is free. The key opens the
// box, which holds the door key. The first line lights the crystal lock; the door key in it waits
// for the lock's click to end, then the second line powers the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class PowerView;
class SwipeHandler;
class TapHandler;
class View;

class Level015Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr const char* kCatStage = "UseCat";
  static constexpr const char* kKeyStage = "UseKey";
  static constexpr const char* kDoorKeyStage = "UseDoorKey";

  static void Describe(engine::TypeBuilder<Level015Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CatClicked();
  void KeyUsed();
  void CrystalLockPowered();
  void DoorKeyUsed();

  engine::Handle<PowerView> _power00View;
  engine::Handle<PowerView> _power01View;
  engine::Handle<SwipeHandler> _cat;
  engine::Handle<TapHandler> _catHandler;
  engine::Handle<Actor> _catBack;
  engine::Handle<Actor> _boxOpened;
  engine::Handle<EntityReceiver> _box;
  engine::Handle<EntityReceiver> _crysalLock;
  engine::Handle<View> _crysalLockView;
};

// Makes room 15's controller known to scene data.
void RegisterLevel015Types();

}  // namespace BriskoGames::NolvexProject
