#pragma once
// Room 13: a crystal is held in the window; the knife frees it into the inventory. Put into the
// power box, the crystal powers a magnet that pulls two hovering plates off the lever. The lever
// slides a chest down out of its hatch; opened, the chest holds the power crystal, whose socket
// powers the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class PowerView;
class PrefabLoader;
class SpriteView;
class TapHandler;

class Level013Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  // Where the magnet pulls the plates, in their parent's units.
  static constexpr engine::Vec3 kHoverBackAside{2.706f, -0.933f, -0.1f};
  static constexpr engine::Vec3 kHoverFrontAside{1.68f, -1.133f, -0.3f};
  static constexpr float kHoverTime = 1;
  static constexpr engine::Vec3 kLeverPulled{0, 0, 38};
  static constexpr float kLeverTime = 0.5f;
  static constexpr float kChestDownY = -0.61f;
  static constexpr float kChestTime = 1;

  static constexpr const char* kKnifeStage = "UseKnife";
  static constexpr const char* kCrystalStage = "UseCrystal";
  static constexpr const char* kLeverStage = "UseLever";
  static constexpr const char* kChestStage = "OpenBox";
  static constexpr const char* kPowerStage = "UsePowerCrystal";

  static void Describe(engine::TypeBuilder<Level013Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void KnifeUsed();
  void CrystalUsed();
  void BoxLinePowered();
  void LeverPressed();
  void ChestDown();
  void ChestClicked();
  void PowerCrystalUsed();

  engine::Handle<Entity> _crystal;
  engine::Handle<EntityReceiver> _crystalOnWindow;
  engine::Handle<EntityReceiver> _crystalOnBox;
  engine::Handle<EntityReceiver> _powerPlace;
  engine::Handle<PowerView> _power00View;
  engine::Handle<PowerView> _power01View;
  engine::Handle<SpriteView> _crystalOnBoxView;
  engine::Handle<SpriteView> _chest;
  engine::Handle<SpriteView> _power;
  engine::Handle<Actor> _hoverFront;
  engine::Handle<Actor> _hoverBack;
  engine::Handle<Actor> _lever;
  engine::Handle<Actor> _chestOpened;
  engine::Handle<TapHandler> _leverTapHandler;
  engine::Handle<TapHandler> _chestTapHandler;
  engine::Handle<PrefabLoader> _powerEffect;
  engine::Handle<PrefabLoader> _powerEffectWindow;
  engine::Handle<PrefabLoader> _powerEffectBox;
};

// Makes room 13's controller known to scene data.
void RegisterLevel013Types();

}  // namespace BriskoGames::NolvexProject
