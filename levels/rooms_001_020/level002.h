#pragma once
// Room 2: the player picks up a key and puts it into a keyhole that the first power line lights;
// the second line then runs on from the keyhole to the door's lock. With tutorials on, the room
// waits after its look-around until the key is in the inventory and the note about the inventory
// has been read.
#include <array>

#include "core/screens.h"
#include "core/tutorial.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "level_framework/level_controller.h"
#include "levels/rooms_001_020/room_script.h"

namespace BriskoGames::NolvexProject {

class Entity;
class EntityReceiver;
class Lock;
class PowerView;
class SpriteView;

class Level002Controller final : public LevelController {
 public:
  enum class States { Initial, HandleLockOpened, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "HandleLockOpened", "CompleteLevel"}; }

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

  Entity& Key() const;
  EntityReceiver& Keyhole() const;
  ITutorialController& Tutorial() const;
  IDialogsController& Dialogs() const;

  engine::Handle<Lock> _lock;
  engine::Handle<PowerView> _power00;
  engine::Handle<PowerView> _power01;
  engine::Handle<SpriteView> _keyholePowered;
  engine::Handle<Entity> _key;
  engine::Handle<EntityReceiver> _keyhole;
  engine::Handle<engine::ParticleSystem> _lockDustEffect;
  RoomScript::Effects _powerPluggedEffects;
  ITutorialController* _tutorialController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  // A second drop of the key, or a second entry of the last state, must not open the door again.
  bool _keyUsed = false;
  bool _completionStarted = false;
};

// Makes room 2's controller known to scene data.
void RegisterLevel002Types();

}  // namespace BriskoGames::NolvexProject
