#pragma once
// Room 23: a wooden hand on the wall holds a jumper; tapped, it lets go. The jumper in its socket
// powers the winch of a safe hung on a chain, and a two-position switch then raises or lowers the
// safe, a little every frame. At the top the safe's door opens a hexagonal power board; solved,
// the door swings off a lever, and the lever pulled powers the safe. Lowered to the floor, the
// powered safe closes the circuit to the lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"
#include "levels/room_kit/room_script.h"

namespace engine {
class SpriteRenderer;
}

namespace BriskoGames::NolvexProject {

class Actor;
class DragPathHandler;
class Entity;
class EntityReceiver;
class Popup;
class PowerPuzzleController;
class PowerView;
class TapHandler;
class View;

class Level023Controller final : public RoomController {
 public:
  enum class States { Initial, Safe, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Safe", "Complete"}; }

  static constexpr const char* kTopNode = "top";
  static constexpr const char* kBottomNode = "bottom";
  // The bands at the ends of the safe's way in which it counts as up or down.
  static constexpr float kTopBand = 0.5f;
  static constexpr float kBottomBand = 0.3f;
  static constexpr float kChainSpeed = 0.8f;
  static constexpr float kHandOpen = -45;
  static constexpr float kLeverPulled = -50;
  static constexpr float kTurnTime = 1;

  static constexpr const char* kHandStage = "TapHand";
  static constexpr const char* kJumperStage = "UseJumper";
  static constexpr const char* kSwitchStage = "UseSwitch";
  static constexpr const char* kBoardStage = "SafePuzzle";
  static constexpr const char* kLeverStage = "UseLever";

  static void Describe(engine::TypeBuilder<Level023Controller>& type);

  void Start() override;
  void Activate() override;

  bool SafePowered() const { return _safePowered; }
  float SafeY() const;
  // Where the safe stops at each end of its way.
  float SafeTopPosition() const { return _safeTopPosition; }
  float SafeBottomPosition() const { return _safeBottomPosition; }

 private:
  void InitialStateEnter();
  void SafeStateUpdate();
  void HandPressed();
  void JumperPicked();
  void JumperPlaced();
  void BoardSolved();
  void LeverPulled();
  // The hint drags the switch up for the board, and down once the safe has power.
  void AimSwitchHint();
  // The chain runs from the winch down to the safe's top, wherever the safe is.
  void HangChain();

  engine::Handle<PowerView> _power00View;      // from the fuse box to the jumper's socket
  engine::Handle<PowerView> _power01View;      // from the socket to the winch
  engine::Handle<PowerView> _power02View;      // from the floor contact to the lock
  engine::Handle<PowerView> _safePower00View;  // inside the safe, from the board to the lever
  engine::Handle<PowerView> _safePower01View;  // from the lever down to the safe's foot contact
  engine::Handle<TapHandler> _handHandler;
  engine::Handle<Actor> _handActor;
  engine::Handle<Actor> _jumperActor;
  engine::Handle<Entity> _jumperEntity;
  engine::Handle<EntityReceiver> _jumperReceiver;
  engine::Handle<View> _jumperView;
  engine::Handle<View> _jumperHoverView;
  engine::Handle<DragPathHandler> _switchHandler;
  engine::Handle<Actor> _switchActor;
  engine::Handle<Actor> _safeActor;
  engine::Handle<TapHandler> _safeClosedDoorHandler;
  engine::Handle<View> _safeDoorClosedView;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<PowerPuzzleController> _puzzleController;
  engine::Handle<TapHandler> _leverTapHandler;
  engine::Handle<Actor> _safeLeverActor;
  // The chain, drawn tiled from the winch (its pivot at the top) down to the safe.
  engine::Handle<engine::SpriteRenderer> _chainRenderer;
  // Where the hint's drag of the switch ends.
  engine::Handle<Actor> _switchGoalActor;

  float _safeTopPosition = 8.5f;
  float _safeBottomPosition = 3.7f;
  // From the safe's pivot up to the ring the chain holds.
  float _chainHook = 1.1f;
  bool _safePowered = false;
  RoomScript::DragLoop _chainSoundTask;
  RoomScript::DragLoop _sliderSoundTask;
};

// Makes room 23's controller known to scene data.
void RegisterLevel023Types();

}  // namespace BriskoGames::NolvexProject
