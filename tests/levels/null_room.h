#pragma once
// The smallest room on the room kit, and the one a new room starts from: a button that, once the
// first line has lit it, powers the line to the lock. Copy this pair and tests/data/rooms/
// null_room.json (with null_room_hints.json) to begin a room; the README's checklist says what
// else a room needs. Only its test registers it, so the game never carries it.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class PowerView;
class TapHandler;

class NullRoomController final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kButtonStage = "PressButton";

  static void Describe(engine::TypeBuilder<NullRoomController>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();

  engine::Handle<PowerView> _power00View;  // from the socket to the button
  engine::Handle<PowerView> _power01View;  // from the button to the lock
  engine::Handle<TapHandler> _buttonHandler;
};

void RegisterNullRoomTypes();

}  // namespace BriskoGames::NolvexProject
