#pragma once
// Room 8: a picture hangs on the wall over a cabinet. Pulled down far enough it tips, falls onto
// the cabinet and breaks, and a glass shard flies out of it. The gloves from the shelf let the
// player take the shard, the shard cuts the cord that ties the curtains over the door, the
// curtains part, and the power opens the door's two locks one after the other.
#include <array>
#include <vector>

#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "level_framework/view.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class Lock;
class PowerView;

// The picture on the wall, taking the finger's press and drag itself. It tilts a tenth of a
// degree as the finger pulls it down and falls once the finger is 0.1 below the press point; it
// falls once and takes no touches from then on.
class Level008Picture final : public View,
                              public engine::IPointerDownHandler,
                              public engine::IDragHandler,
                              public engine::IPointerUpHandler {
 public:
  static constexpr const char* kDropStage = "DropPicture";
  // The tilt, in degrees, while the finger pulls; at the upper bound the picture falls.
  static constexpr float kRestAngle = 1;
  static constexpr float kFallAngle = 1.1f;

  static void Describe(engine::TypeBuilder<Level008Picture>& type);

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;

 private:
  void Fall();
  void Broken();

  engine::Handle<NolvexProject::Actor> _brokenPictureActor;
  engine::Handle<NolvexProject::Actor> _glassActor;
  float _tapPosition = 0;
};

class Level008Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kGlovesStage = "UseGloves";
  static constexpr const char* kGlassStage = "UseGlass";
  // The curtains' width once the cord is cut, and how long they take to part.
  static constexpr float kClothOpenScale = 0.4f;
  static constexpr float kClothOpenTime = 1;
  // Seconds from the first lock's line being full to the second line starting.
  static constexpr float kSecondLineDelay = 0.8f;

  static void Describe(engine::TypeBuilder<Level008Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  void GlovesUsed();
  void GlassUsed();
  void CordCut();
  void FirstLockPowered();
  void SecondLockPowered();

  engine::Handle<Lock> _lock00;
  engine::Handle<Lock> _lock01;
  engine::Handle<PowerView> _power00View;  // from the power box to the junction
  engine::Handle<PowerView> _power01View;  // to the first lock
  engine::Handle<PowerView> _power02View;  // to the second lock
  engine::Handle<EntityReceiver> _glassReceiver;
  engine::Handle<EntityReceiver> _cordReceiver;
  engine::Handle<Entity> _glassEntity;
  engine::Handle<View> _cordView;
  engine::Handle<NolvexProject::Actor> _clothLeft;
  engine::Handle<NolvexProject::Actor> _clothRight;
  std::vector<engine::Handle<engine::ParticleSystem>> _lockDustEffects;
};

// Makes "Level008Controller" and "Level008Picture" known to scene data.
void RegisterLevel008Types();

}  // namespace BriskoGames::NolvexProject
