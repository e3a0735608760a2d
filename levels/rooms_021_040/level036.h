#pragma once
// Room 36: a tin automaton stands on its shelf by the door without its hand and its head, and a
// lever on the wall waits for three things: the hand and the head on the figure, and the power of
// the crystal's line. The head is locked in a box that the key opens on the way. Pulled, the
// lever makes the hand and then the head jerk, and the power goes on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Animator;
}

namespace BriskoGames::NolvexProject {

class EntityReceiver;
class PowerView;
class TapHandler;
class View;

class Level036Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The hand, the head and the crystal's power arm the lever; the pull counts once more.
  static constexpr int kPartsToArm = 3;
  static constexpr float kBoxCreakDelay = 1;
  static constexpr engine::Vec3 kHandJerk{0, 0, -5};
  static constexpr float kHandJerkTime = 1;
  static constexpr engine::Vec3 kHeadJerk{0, 0, 45};
  static constexpr float kHeadJerkTime = 3;
  static constexpr std::array<float, 2> kCreakDelays{0.2f, 1.8f};

  static constexpr const char* kHandStage = "UseHand";
  static constexpr const char* kHeadStage = "UseHead";
  static constexpr const char* kKeyStage = "UseKey";
  static constexpr const char* kCrystalStage = "UseCrystal";
  static constexpr const char* kLeverStage = "UseSwitcher";
  static constexpr const char* kOpenTrigger = "Open";

  static void Describe(engine::TypeBuilder<Level036Controller>& type);

  void Start() override;
  void Activate() override;

  int PlacedElementsCount() const { return _placedElementsCount; }

 private:
  void InitialStateEnter();
  void BoxOpened();
  void CrystalShown();
  void LeverPressed();
  void LeverPulled();

  engine::Handle<PowerView> _power00View;  // from the crystal's socket to the lever
  engine::Handle<PowerView> _power01View;  // from the lever to the lock
  engine::Handle<EntityReceiver> _handReceiver;
  engine::Handle<View> _handView;
  engine::Handle<EntityReceiver> _headReceiver;
  engine::Handle<View> _headView;
  engine::Handle<EntityReceiver> _crystalReceiver;
  engine::Handle<View> _crystalView;
  engine::Handle<engine::ParticleSystem> _crystalEffect;
  engine::Handle<EntityReceiver> _boxReceiver;
  engine::Handle<engine::Animator> _boxAnimator;
  engine::Handle<TapHandler> _leverHandler;
  engine::Handle<View> _leverView;
  engine::Handle<View> _leverActivatedView;
  int _placedElementsCount = 0;
};

// Makes room 36's controller known to scene data.
void RegisterLevel036Types();

}  // namespace BriskoGames::NolvexProject
