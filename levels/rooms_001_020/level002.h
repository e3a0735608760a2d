#pragma once
// Room 2: the player picks up a key and puts it into a keyhole that the first power line lights;
// the second line then runs on from the keyhole to the door's lock. With tutorials on, the room
// waits after its look-around until the key is in the inventory and the note about the inventory
// has been read.
#include <array>

#include "core/screens.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Entity;
class EntityReceiver;
class PowerView;
class SpriteView;

class Level002Controller final : public RoomController {
 public:
  enum class States { Initial, HandleLockOpened, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "HandleLockOpened", "CompleteLevel"}; }

  static constexpr const char* kKeyRecord = "Level002TutorialKey";
  static constexpr const char* kInfoRecord = "Level002TutorialInfo";
  static constexpr const char* kLockRecord = "Level002TutorialLock";
  static constexpr const char* kPickupStage = "PickupKey";

  static void Describe(engine::TypeBuilder<Level002Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void HandleLockOpenedStateEnter();
  void CompleteLevelStateEnter();

  // The steps between the states.
  void LookedAround();
  void KeyRecordClosed();
  void KeyArrived();
  void KeyholePowered();
  void KeyholeLit();
  void KeyUsed();

  engine::Handle<PowerView> _power00;
  engine::Handle<PowerView> _power01;
  engine::Handle<SpriteView> _keyholePowered;
  engine::Handle<Entity> _key;
  engine::Handle<EntityReceiver> _keyhole;
  IDialogsController* _dialogsController = nullptr;
  // A second drop of the key must not play its sound and switch again.
  bool _keyUsed = false;
};

// Makes room 2's controller known to scene data.
void RegisterLevel002Types();

}  // namespace BriskoGames::NolvexProject
