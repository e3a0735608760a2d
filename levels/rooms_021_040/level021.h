#pragma once
// Room 21: an amulet lies on the table; touched, it is snatched by the raven on its perch. The
// cane from the corner, used on the raven, scares it off, and it drops the amulet. Seated in its
// socket, the amulet powers the line that slides the shield off the handle; three pulls of the
// handle turn the mechanism back a quarter each, and after the third the power goes on to the
// door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Animator;
}

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class PowerView;
class TapHandler;
class View;

class Level021Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The raven reaches the table this long after the touch and takes the amulet.
  static constexpr float kSnatchDelay = 0.35f;
  // The raven's animator state once it sits on its perch again with the amulet.
  static constexpr const char* kRavenHolding = "Holding";
  static constexpr float kCoinDropDelay = 0.15f;
  static constexpr float kShieldAsideX = -1.75f;
  static constexpr float kShieldTime = 1;
  static constexpr float kShieldCreakDelay = 0.6f;
  // The handle's jolt, and the mechanism's quarter turn after each.
  static constexpr engine::Vec3 kHandlePunch{0, 0, -45};
  static constexpr float kHandlePunchTime = 1;
  static constexpr float kTurnTime = 1;
  static constexpr float kQuarter = 90;
  static constexpr int kTurns = 3;

  static constexpr const char* kTouchStage = "TouchMedallion";
  static constexpr const char* kPickCaneStage = "PickCane";
  static constexpr const char* kUseCaneStage = "UseCane";
  static constexpr const char* kPickMedallionStage = "PickMedallion";
  static constexpr const char* kUseMedallionStage = "UseMedallion";
  static constexpr const char* kRotateStage = "RotateHandle";

  static void Describe(engine::TypeBuilder<Level021Controller>& type);

  void Start() override;
  void Activate() override;

  // Quarter turns the mechanism has still to make.
  int Rotation() const { return _rotation; }

 private:
  void InitialStateEnter();
  void AmuletTouched();
  engine::Routine SnatchAmulet();
  void CaneUsed();
  void AmuletSeated();
  void ShieldPowered();
  void HandlePulled();
  void Jolted();
  void Turned();

  engine::Handle<PowerView> _power00View;
  engine::Handle<PowerView> _power01View;
  engine::Handle<PowerView> _power02View;
  engine::Handle<View> _ravenView;
  engine::Handle<View> _amuletView;
  engine::Handle<View> _shieldView;
  engine::Handle<TapHandler> _amuletTableHandler;
  engine::Handle<TapHandler> _mechanismHandler;
  engine::Handle<engine::Animator> _ravenAnimator;
  engine::Handle<engine::Animator> _amuletAnimator;
  engine::Handle<EntityReceiver> _ravenReceiver;
  engine::Handle<EntityReceiver> _amuletPlaceReceiver;
  engine::Handle<Actor> _mechanismHandleActor;
  engine::Handle<Actor> _mechanismActor;
  engine::Handle<Entity> _caneEnttiy;
  engine::Handle<Entity> _medallionEntity;

  int _rotation = kTurns;
};

// Makes room 21's controller known to scene data.
void RegisterLevel021Types();

}  // namespace BriskoGames::NolvexProject
