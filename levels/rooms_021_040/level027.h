#pragma once
// Room 27: the generator's line runs up the wall to a turning switch; on its way, part of the way
// up, a branch splits off to the keypad. Once the power has reached the switch it turns; turned
// far enough either way it lets a capsule drop out of the pneumatic tube. The first tap takes the
// capsule's top off, the second pulls out the paper with the keypad's code, and the code sends
// the power on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Animator;
}

namespace BriskoGames::NolvexProject {

class Actor;
class KeyboardController;
class PowerView;
class RotateHandler;
class TapHandler;

class Level027Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // Along the trunk: where the branch to the keypad starts, and where its plug effect flies.
  static constexpr double kBranchAt = 0.6;
  static constexpr double kTrunkEffectAt = 0.705;
  // The switch lets the capsule go once it stands in [kDropFrom, kDropFrom + kDropSpan] degrees.
  static constexpr float kDropFrom = 90;
  static constexpr float kDropSpan = 251;
  static constexpr float kClickDelay = 0.5f;
  // The capsule's place in the tube's tray, and its fall there.
  static constexpr engine::Vec3 kCapsuleLanded{-0.016f, -0.053f, -0.2f};
  static constexpr float kCapsuleFallTime = 0.5f;

  static constexpr const char* kSwitchStage = "UseSwitcher";
  static constexpr const char* kPasswordStage = "EnterPassword";
  static constexpr const char* kRemoveTopTrigger = "RemoveTop";
  static constexpr const char* kShowPaperTrigger = "ShowHint";

  static void Describe(engine::TypeBuilder<Level027Controller>& type);
  // Whether a switch standing at `rotation` degrees (any turn, negative too) lets the capsule go.
  static bool InDropRange(float rotation);

  void Start() override;
  void Activate() override;

  bool CapsuleOpened() const { return _capsuleOpened; }

 private:
  void InitialStateEnter();
  void TrunkArrived();
  void SwitchTurned(RotateHandler& handler);
  void CapsuleLanded();
  void CapsuleTapped();

  engine::Handle<PowerView> _power00View;  // the trunk, from the generator to the switch
  engine::Handle<PowerView> _power01View;  // the branch to the keypad
  engine::Handle<PowerView> _power02View;  // from the keypad to the lock
  engine::Handle<engine::ParticleSystem> _dustEffect;
  engine::Handle<RotateHandler> _arrowHandler;
  engine::Handle<Actor> _capsuleActor;
  engine::Handle<TapHandler> _capsuleHandler;
  engine::Handle<engine::Animator> _capsuleAnimator;
  engine::Handle<KeyboardController> _keyboardController;
  RoomScript::DragLoop _switchSound;
  bool _capsuleOpened = false;
};

// Makes "Level027Controller" known to scene data.
void RegisterLevel027Types();

}  // namespace BriskoGames::NolvexProject
