#pragma once
// Room 28: a clockwork spider stands on a shelf between two curtained windows. Wound up with the
// flower key, it walks towards the side where exactly one window is open and stops at the end of
// its track; with both open or both shut it stands still. Led to the left end, it sets down the
// key it carries. Meanwhile a line has lit the triangular keyhole; the key opens it, and power runs
// on to the door's lock.
#include <array>
#include <memory>

#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"
#include "levels/room_kit/room_script.h"

namespace engine {
class Animator;
class Sprite;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class PowerView;
class SpriteView;
class TapHandler;
class View;

// A window whose curtains a tap opens or draws, at any time; open, the light streams in. Sits
// beside an Actor, a SpriteView and a TapHandler on the window's object.
class Level028Window final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<Level028Window>& type);

  void Awake() override;
  void Start() override;

  void Turn();
  bool Opened() const { return _opened; }

 private:
  // The sprite and the light of the window's state.
  void ShowState();

  engine::Handle<engine::ParticleSystem> _effect;  // plays while open
  std::shared_ptr<engine::Sprite> _openedSprite;
  std::shared_ptr<engine::Sprite> _closedSprite;
  bool _opened = false;
  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<SpriteView> _view;
  engine::Handle<TapHandler> _handler;
};

class Level028Controller final : public RoomController {
 public:
  enum class States { Initial, Sprider, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Sprider", "Complete"}; }

  // The ends of the spider's track along its local X (it walks a unit a second), and its
  // loop's speed while it walks.
  static constexpr float kTrackEnd = 2.5f;
  static constexpr float kWalkSound = 0.3f;

  static constexpr const char* kPickFlowerKeyStage = "PickFlowerKey";
  static constexpr const char* kUseFlowerKeyStage = "UseFlowerKey";
  static constexpr const char* kOpenLeftStage = "OpenLeftWindow";
  static constexpr const char* kCloseRightStage = "CloseRightWindow";
  static constexpr const char* kPickKeyStage = "PickKey";
  static constexpr const char* kUseKeyStage = "UseKey";
  static constexpr const char* kActivateTrigger = "Activate";
  static constexpr const char* kWalkingBool = "Walking";

  static void Describe(engine::TypeBuilder<Level028Controller>& type);
  // Where the spider stands after a frame of `dt` seconds at `x`, as the windows say.
  static float Step(float x, float dt, bool leftOpen, bool rightOpen);

  void Start() override;
  void Activate() override;

  bool KeyFound() const { return _keyFound; }
  bool Wound() const { return _wound; }

 private:
  void InitialStateEnter();
  void SpriderStateUpdate();
  void FlowerKeyUsed();
  void KeyPicked();
  void KeyUsed();

  engine::Handle<PowerView> _power00View;  // to the keyhole
  engine::Handle<PowerView> _power01View;  // from the keyhole to the lock
  engine::Handle<EntityReceiver> _triangleLock;
  engine::Handle<SpriteView> _keyholeView;
  engine::Handle<Actor> _spiderActor;
  engine::Handle<engine::Animator> _spiderAnimator;
  engine::Handle<EntityReceiver> _spiderReceiver;
  engine::Handle<View> _spiderKeyView;
  engine::Handle<Level028Window> _windowLeft;
  engine::Handle<Level028Window> _windowRight;
  engine::Handle<Entity> _flowerKeyEntity;
  engine::Handle<Entity> _keyEntity;

  RoomScript::DragLoop _robotSoundTask;
  bool _keyFound = false;
  bool _wound = false;
};

// Makes "Level028Controller" and "Level028Window" known to scene data.
void RegisterLevel028Types();

}  // namespace BriskoGames::NolvexProject
