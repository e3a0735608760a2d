#pragma once
// Room 31: a monocle lies on the shelf under the window. Held up to the sunlight and dragged
// about, its ray grows brighter the nearer its spot comes to the web in the corner; bright
// enough, it burns the web, and the key caught in it drops to the floor. The key opens the
// chest, which holds the power crystal; the web gone, the crystal's socket behind it takes the
// crystal, and the power goes on to the door's lock.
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

class DragHandler;
class EntityReceiver;
class PowerView;
class SpriteView;
class View;

class Level031Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The ray burns from this brightness on, the bound included.
  static constexpr float kBurnBrightness = 0.9f;
  static constexpr float kReturnTime = 0.5f;
  static constexpr float kCoinDropDelay = 0.2f;
  static constexpr const char* kDropTrigger = "Drop";

  static constexpr const char* kMoveLensStage = "MoveLens";
  static constexpr const char* kUseKeyStage = "UseKey";
  static constexpr const char* kUseCrystalStage = "UseCrystal";

  static void Describe(engine::TypeBuilder<Level031Controller>& type);
  // The ray's brightness with its spot `distance` world units from the target: 1 on it, 0 from
  // a unit away on.
  static float Brightness(float distance);
  static bool Burns(float brightness) { return brightness >= kBurnBrightness; }

  void Start() override;
  void Activate() override;

  bool WebBurnt() const { return _nodeRemoved; }

 private:
  void InitialStateEnter();
  void KeyUsed();
  void ChestUnlocked();
  void CrystalPlaced();
  void MonoclePressed();
  void MonocleDragged();
  void MonocleReleased();
  void DestroyWeb();

  engine::Handle<PowerView> _power00View;
  engine::Handle<EntityReceiver> _chestReceiver;
  engine::Handle<View> _chestCoverClosedView;
  engine::Handle<View> _chestCoverOpenedView;
  engine::Handle<View> _crystalView;
  engine::Handle<View> _webView;
  engine::Handle<engine::ParticleSystem> _fireParticles;
  engine::Handle<engine::Animator> _keyAnimator;
  engine::Handle<EntityReceiver> _crystalPlaceReceiver;
  engine::Handle<View> _crystalOnPlaceView;
  engine::Handle<engine::ParticleSystem> _crystalEffect;
  engine::Handle<DragHandler> _monocleHandler;
  engine::Handle<SpriteView> _monocleRayView;
  engine::Vec2 _monocleTargetPosition{0, 2};

  bool _nodeRemoved = false;
  engine::Vec3 _monoclePosition;
};

// Makes "Level031Controller" known to scene data.
void RegisterLevel031Types();

}  // namespace BriskoGames::NolvexProject
