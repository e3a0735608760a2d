#pragma once
// Room 3: a plank standing on a shelf hides a power crystal in a wall niche. The player drags the
// plank aside along its path, picks up the crystal and puts it into its socket by the door; the
// socket's line powers the lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class DragPathHandler;
class Entity;
class EntityReceiver;
class PowerView;
class PrefabLoader;
class View;

class Level003Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  // A plank let go at least this far from "source" slides on by itself; nearer, it stays put.
  static constexpr float kPlankSlideDistance = 0.5f;
  // Seconds per unit of distance of that slide.
  static constexpr float kPlankSlideSpeed = 0.3f;
  // Seconds of play after the pickup before the room closes the power record itself.
  static constexpr float kPowerRecordTime = 1.3f;

  static constexpr const char* kPlankStage = "DragPlank";
  static constexpr const char* kPickupStage = "PickupCrystal";
  static constexpr const char* kUseStage = "UseCrystal";

  static void Describe(engine::TypeBuilder<Level003Controller>& type);

  void Start() override;
  void Activate() override;

 protected:
  // The base's play time first, then the power record's own countdown.
  void UpdateLevelTimer() override;

 private:
  void InitialStateEnter();
  void CompleteLevelStateEnter();
  void PlankReleased(DragPathHandler& plank);
  void CrystalPickedUp();
  void CrystalUsed();

  engine::Handle<DragPathHandler> _plank;
  engine::Handle<Entity> _crystal;
  engine::Handle<EntityReceiver> _crystalPlace;
  engine::Handle<View> _crystalPlaced;
  engine::Handle<PowerView> _power00View;
  engine::Handle<PrefabLoader> _powerCrystalEffectLoader;
  RoomScript::DragLoop _plankDragSoundTask;
  bool _timerToCloseTutorialActivated = false;
  // Never wound back: the room closes the power record once.
  float _timer = kPowerRecordTime;
};

// Makes room 3's controller known to scene data.
void RegisterLevel003Types();

}  // namespace BriskoGames::NolvexProject
