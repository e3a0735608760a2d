#pragma once
// Room 32: a line runs from the generator to the glass panel on the wall as soon as the room
// starts. The valve goes onto its stem under the panel; once the power is there, a tap turns it
// and the panel lights up the note behind its glass, with the keypad's code. The keypad takes
// the code from the start, so a player who knows it needs no valve; the code sends the power on
// to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class EntityReceiver;
class KeyboardController;
class PowerView;
class TapHandler;
class View;

class Level032Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr engine::Vec3 kValveTurned{0, 0, 90};
  static constexpr float kValveTurnTime = 1;

  static constexpr const char* kValveStage = "UseValve";
  static constexpr const char* kNoteStage = "OpenNote";
  static constexpr const char* kPasswordStage = "EnterPassword";

  static void Describe(engine::TypeBuilder<Level032Controller>& type);

  void Start() override;
  void Activate() override;

  bool HintPowered() const { return _hintPowered; }

 private:
  void InitialStateEnter();
  void ValvePlaced();
  void ValvePressed();

  engine::Handle<PowerView> _power00View;  // from the generator to the panel
  engine::Handle<PowerView> _power01View;  // from the keypad to the lock
  engine::Handle<EntityReceiver> _valveReceiver;
  engine::Handle<View> _valveView;
  engine::Handle<TapHandler> _valveHandler;
  engine::Handle<View> _hintView;
  engine::Handle<KeyboardController> _keyboardController;
  bool _hintPowered = false;
};

// Makes room 32's controller known to scene data.
void RegisterLevel032Types();

}  // namespace BriskoGames::NolvexProject
