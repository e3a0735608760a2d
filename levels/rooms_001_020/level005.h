#pragma once
// Room 5: the door stands behind iron gates and has no lock. The first line powers a dial; turned
// near its mark it snaps onto it and frees a wall switch; the switch sends power to a chain, and
// the chain pulled down powers the gear that winds the gates up.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class DragPathHandler;
class PowerView;
class RotateHandler;
class SpriteView;
class TapHandler;

class Level005Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The dial's rotation on its mark, and how near it (degrees either way) it must be turned to
  // snap there, at this many seconds per degree.
  static constexpr float kMarkRotation = 180;
  static constexpr float kSnapWindow = 100;
  static constexpr float kSnapSecondsPerDegree = 0.01f;
  // The chain's start node; a handle let go there slides back at this many seconds per unit.
  static constexpr const char* kInitialNode = "initial";
  static constexpr float kHandleReturnSpeed = 0.5f;
  // The gear's two whole turns and the gates' raised local Y, both over the same time.
  static constexpr float kMechanismTurn = 720;
  static constexpr float kGatesRaisedY = 4.67f;
  static constexpr float kRaiseDuration = 4;

  static constexpr const char* kDialStage = "RotateCircle";
  static constexpr const char* kSwitchStage = "UseSwitcher";
  static constexpr const char* kChainStage = "UseChain";

  static void Describe(engine::TypeBuilder<Level005Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  void DialTurned(RotateHandler& dial);
  void SwitchPressed();
  void ChainPowered();
  void HandleReleased(DragPathHandler& handle);
  void MechanismPowered();
  // Stops every loop of that name and forgets the room's task of it.
  static void StopLoop(const char* name, RoomScript::DragLoop& loop);

  engine::Handle<RotateHandler> _circleHandler;
  engine::Handle<PowerView> _power00View;  // from the power box to the dial
  engine::Handle<PowerView> _power01View;  // from the switch to the chain's housing
  engine::Handle<PowerView> _power02View;  // from the chain's housing to the gear
  engine::Handle<Actor> _circleActor;
  engine::Handle<TapHandler> _switcherHandler;
  engine::Handle<Actor> _switcherActor;
  engine::Handle<SpriteView> _switcherActivatedView;
  engine::Handle<DragPathHandler> _handleHandler;
  engine::Handle<Actor> _handleActor;
  engine::Handle<Actor> _mechanismActor;
  engine::Handle<Actor> _gatesActor;
  RoomScript::DragLoop _dragMetalSoundTask;
  RoomScript::DragLoop _chainSoundTask;
};

// Makes "Level005Controller" known to scene data.
void RegisterLevel005Types();

}  // namespace BriskoGames::NolvexProject
