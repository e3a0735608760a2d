#pragma once
// Room 39: a firefly loops over the room. The empty jar from the shelf, dropped on it, catches it,
// and the jar with the firefly flies into the bar from where the firefly was; held to either wall
// lamp, it lights that lamp, and each lit lamp shows two digits of the combination on the wall. A
// line from the fuse box lights the button that opens the rolling-digit lock; the combination
// closes the lock and sends the power on to the door's lock. The lamps are a help, not a step:
// the lock takes the combination from the first line on.
#include <array>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class Level039KeyboardController;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level039Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kJarStage = "UseJar";
  static constexpr const char* kRightLampStage = "UseJarRight";
  static constexpr const char* kLeftLampStage = "UseJarLeft";
  static constexpr const char* kPasswordStage = "EnterPassword";

  static void Describe(engine::TypeBuilder<Level039Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  struct Lamp {
    EntityReceiver* receiver;
    View* lit;
    engine::ParticleSystem* effect0;
    engine::ParticleSystem* effect1;
    const char* stage;
  };

  void InitialStateEnter();
  void FireflyCaught();
  void LampLit(const Lamp& lamp);
  void Solved();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the lock's button
  engine::Handle<PowerView> _power01View;  // from the button to the door's lock
  engine::Handle<EntityReceiver> _fireflyReceiver;
  engine::Handle<Entity> _jarFilledEntity;
  engine::Handle<EntityReceiver> _rightLampReceiver;
  engine::Handle<EntityReceiver> _leftLampReceiver;
  engine::Handle<View> _rightLampView;
  engine::Handle<View> _leftLampView;
  engine::Handle<engine::ParticleSystem> _lampRightEffect0;
  engine::Handle<engine::ParticleSystem> _lampRightEffect1;
  engine::Handle<engine::ParticleSystem> _lampLeftEffect0;
  engine::Handle<engine::ParticleSystem> _lampLeftEffect1;
  engine::Handle<TapHandler> _keyboardPopupButton;
  engine::Handle<View> _keyboardPopupButtonLight;  // optional: lit as the line arrives
  engine::Handle<Popup> _keyboardPopup;
  engine::Handle<Level039KeyboardController> _keyboardController;
  int _lampsLit = 0;
};

// The firefly's flight, in the physics step: a looping figure around where it starts (one loop
// in 6π s) while its body pulses in height (one pulse in 2π/3 s).
class Level039Firefly final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<Level039Firefly>&) {}

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

  engine::Vec3 DefaultPosition() const { return _defaultPosition; }
  NolvexProject::Actor* Actor() const { return _actor.Get(); }

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  engine::Vec3 _defaultPosition{};
  engine::Vec3 _position{};
  engine::Vec3 _scale{1, 1, 1};
  float _flyTimer = 0;
  float _scaleTimer = 0;
};

// Makes room 39's controller and its firefly known to scene data.
void RegisterLevel039Types();

}  // namespace BriskoGames::NolvexProject
