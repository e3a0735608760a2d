#pragma once
// Room 6: a hall with two cloth pennants on the wall, a glass case and a wall shield missing one
// part. Folded open, the left pennant uncovers a hammer on its hooks; the hammer breaks the case's
// pane, the shield part behind it goes into the shield, which the first line has powered, and the
// shield sends the power on to the door's lock. The right pennant hides only a sketch of the part.
#include <array>

#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class EntityReceiver;
class Level006Pennant;
class PowerView;
class View;

class Level006Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kBreakGlassStage = "BreakGlass";
  static constexpr const char* kShieldStage = "UseShieldPart";
  static constexpr const char* kLeftPennantStage = "FlagLeft";
  static constexpr const char* kRightPennantStage = "FlagRight";

  static void Describe(engine::TypeBuilder<Level006Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  void GlassBroken();
  void ShieldPartPlaced();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the shield's socket
  engine::Handle<PowerView> _power01View;  // from the shield to the lock
  engine::Handle<NolvexProject::Actor> _placeActor;
  engine::Handle<NolvexProject::Actor> _shieldActor;
  engine::Handle<NolvexProject::Actor> _glassActor;
  engine::Handle<View> _glassView;
  engine::Handle<View> _brokenGlassView;
  engine::Handle<View> _shieldPlacedView;
  engine::Handle<EntityReceiver> _glassReceiver;
  engine::Handle<EntityReceiver> _placeReceiver;
  engine::Handle<engine::ParticleSystem> _breakGlassEffect;
  engine::Handle<NolvexProject::Actor> _hover;
  engine::Handle<Level006Pennant> _leftPennant;
  engine::Handle<Level006Pennant> _rightPennant;
};

// Makes "Level006Controller" and the pennant known to scene data.
void RegisterLevel006Types();

}  // namespace BriskoGames::NolvexProject
