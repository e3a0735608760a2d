#pragma once
// The lever room of the test data (tests/data/rooms/lever_room.json): the lever powers the line to
// the door's lock, the lock springs open and the door slides aside.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "level_framework/level_controller.h"

namespace BriskoGames::NolvexProject {

class Lock;
class PowerView;
class TapHandler;

class TestRoomController final : public LevelController {
 public:
  enum class States { Locked, Opened };
  friend constexpr auto NamesOf(States) { return std::array{"Locked", "Opened"}; }

  // The stage of the room's hint scenario that the lever completes.
  static constexpr const char* kLeverStage = "PullLever";

  static void Describe(engine::TypeBuilder<TestRoomController>& type);

  void Start() override;
  void Activate() override;

 private:
  void LockedStateEnter();
  void OpenedStateEnter();
  void OpenLock();

  engine::Handle<TapHandler> _leverHandler;
  engine::Handle<engine::SceneObject> _leverHandle;  // the part that swings down
  engine::Handle<PowerView> _powerView;              // optional: without it the lock opens at once
  engine::Handle<Lock> _lock;
};

// Makes "TestRoomController" known to scene data.
void RegisterTestRoomTypes();

}  // namespace BriskoGames::NolvexProject
