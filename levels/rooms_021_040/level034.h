#pragma once
// Room 34: the gallery along the wall is broken by a hole, with the lever that sends the power
// to the lock on its far side. The crate on the floor slides aside from the planks behind it; the
// beams, the planks and the rope from the wall make a bridge in the beams' close-up: the planks
// laid across first, then the rope lashing them. The bridge laid over the hole lets the lever be
// pulled, once.
#include <array>
#include <memory>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Animator;
class Sprite;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class DragPathHandler;
class Entity;
class EntityReceiver;
class PowerView;
class SpriteView;
class TapHandler;
class View;

class Level034Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kBoxStage = "MoveBox";
  static constexpr const char* kPlankStage = "UsePlank01";
  static constexpr const char* kRopeStage = "UseRope";
  static constexpr const char* kBridgeStage = "UseBridge";
  static constexpr const char* kLeverStage = "UseLever";
  // The crate's node aside from the planks.
  static constexpr const char* kBoxAsideNode = "aside";
  static constexpr float kLeverSquash = 0.4f;
  static constexpr float kLeverHalfTurn = 0.3f;

  static void Describe(engine::TypeBuilder<Level034Controller>& type);

  void Start() override;
  void Activate() override;

  bool PlanksLaid() const { return _planksLaid; }
  bool RopeTied() const { return _ropeTied; }

 private:
  void InitialStateEnter();
  void BoxNodeChanged(DragPathHandler& box);
  // A part of the bridge in place: its target takes no second one, the bridge's icon and the
  // close-up show it, and the next target opens.
  struct Step {
    EntityReceiver& target;
    const char* sound;
    const std::shared_ptr<engine::Sprite>& icon;
    const char* trigger;
    EntityReceiver& next;
    const char* stage;
  };
  void PlanksUsed();
  void RopeUsed();
  void BridgeStep(const Step& step);
  void BridgeUsed();
  void LeverPressed();
  void LeverDown();

  engine::Handle<PowerView> _power00View;         // from the power box to the lever
  engine::Handle<PowerView> _power01View;         // from the lever to the lock
  engine::Handle<EntityReceiver> _plankReceiver;  // on the beams, in their close-up
  engine::Handle<EntityReceiver> _ropeReceiver;   // the same, for the rope
  engine::Handle<EntityReceiver> _holeReceiver;
  engine::Handle<engine::Animator> _plankAnimator;
  engine::Handle<Entity> _bridgeEntity;  // the beams, then the bridge
  std::shared_ptr<engine::Sprite> _iconPlanks;
  std::shared_ptr<engine::Sprite> _iconBridge;
  engine::Handle<View> _bridgeView;  // the bridge laid over the hole
  engine::Handle<TapHandler> _leverHandler;
  engine::Handle<SpriteView> _leverView;
  engine::Handle<DragPathHandler> _boxHandler;
  engine::Handle<Entity> _planksEntity;  // behind the crate until it slides aside
  RoomScript::DragLoop _boxSoundTask;
  bool _planksLaid = false;
  bool _ropeTied = false;
};

// Makes "Level034Controller" known to scene data.
void RegisterLevel034Types();

}  // namespace BriskoGames::NolvexProject
