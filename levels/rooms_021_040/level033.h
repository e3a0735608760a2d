#pragma once
// Room 33: a curtain hangs over the hammer's hook, and the brush on its rail, dragged down to the
// bottom, sweeps it aside. A film spool put on the projector throws a picture onto the wall for a
// while; once it has shown, the hammer breaks the wall where it marks, and the power crystal
// found inside, put on its place, powers the lock.
#include <array>

#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class DragPathHandler;
class EntityReceiver;
class PowerView;
class TapHandler;
class View;

class Level033Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kTopNode = "top";
  static constexpr const char* kBottomNode = "bottom";
  static constexpr float kBrushReturnSpeed = 0.4f;  // seconds per unit back up the rail
  static constexpr float kCurtainAsideX = 2;
  static constexpr float kCurtainGatheredScaleX = 0.6f;
  static constexpr float kCurtainTime = 1;
  // The picture stays on the wall this long, and the projector rests as long again.
  static constexpr float kPictureTime = 2;
  static constexpr float kProjectorRestTime = 2;
  static constexpr float kBricksDelay = 1.3f;

  static constexpr const char* kBrushStage = "UseBrush";
  static constexpr const char* kSpoolStage = "UseSpool";
  static constexpr const char* kHammerStage = "UseHammer";
  static constexpr const char* kCrystalStage = "UseCrystal";

  static void Describe(engine::TypeBuilder<Level033Controller>& type);

  void Start() override;
  void Activate() override;

  // The projector's tap (wired in the scene): the picture again, unless it is already showing
  // or there is no spool on the projector yet.
  void Project();

  bool CurtainClosed() const { return _curtainClosed; }
  bool Projecting() const { return _projecting; }
  bool WallBroken() const { return _wallBroken; }

 private:
  void InitialStateEnter();
  void BrushReleased(DragPathHandler& brush);
  void SweepCurtain();
  void SpoolMounted();
  engine::Routine ShowPicture();
  void WallHit();
  void CrystalPlaced();

  engine::Handle<PowerView> _power00View;
  engine::Handle<DragPathHandler> _brushHandler;
  engine::Handle<Actor> _curtainActor;
  engine::Handle<Actor> _hammerActor;
  engine::Handle<EntityReceiver> _cameraReceiver;
  engine::Handle<TapHandler> _cameraHandler;
  engine::Handle<View> _spoolView;
  engine::Handle<View> _hintView;
  engine::Handle<EntityReceiver> _wallReceiver;
  engine::Handle<View> _crackView;
  engine::Handle<View> _bricksView;
  engine::Handle<engine::ParticleSystem> _wallBreakEffect;
  engine::Handle<Actor> _crystalActor;
  engine::Handle<EntityReceiver> _crystalReceiver;
  engine::Handle<View> _crystalPlacedView;

  bool _curtainClosed = false;
  bool _spoolMounted = false;
  bool _projecting = false;
  bool _wallBroken = false;
};

// Makes room 33's controller known to scene data.
void RegisterLevel033Types();

}  // namespace BriskoGames::NolvexProject
