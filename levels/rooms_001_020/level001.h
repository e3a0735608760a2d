#pragma once
// Room 1: the opening dialogue between Zemenes and Bart, then a lever on the wall that turns a
// quarter at a tap. Turned upright it passes the power on to the door's lock.
#include <array>

#include "core/action.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class PowerView;
class TapHandler;

// The lever: four positions a quarter turn apart (index x 90 degrees about z); index 0, upright,
// is the solution. Sits beside an Actor and a TapHandler on the lever's object.
class Level001Lever final : public engine::Component {
 public:
  static constexpr int LEVER_INITIAL_ROTATION = 3;
  static constexpr int kPositions = 4;
  static constexpr float kPunchDuration = 1;
  static constexpr float kTurnDuration = 1;

  static void Describe(engine::TypeBuilder<Level001Lever>& type);

  void Awake() override;
  void Start() override;

  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  // Replaces the handler; an empty one throws std::invalid_argument "Handler can't be null".
  void OnRotatedCorrectly(Action handler);
  // The press handler: one quarter turn, unless a turn is under way or the lever is solved.
  void Rotate(TapHandler* handler);

  int RotationIndex() const { return _rotation; }
  bool Locked() const { return _locked; }

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<TapHandler> _tapHandler;
  engine::Handle<NolvexProject::Actor> _handle;  // punched when the lever is pressed
  bool _locked = false;
  engine::Vec3 _targetRotation;
  engine::Vec3 _punchRotation;
  int _rotation = 0;
  Action _onRotatedCorrectly;
};

class Level001Controller final : public RoomController {
 public:
  enum class States { Initial, HandleLever, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "HandleLever", "CompleteLevel"}; }

  static constexpr int kRoom = 1;
  static constexpr const char* kLeverStage = "Stage00";
  static constexpr const char* kLeverRecord = "Level001Tutorial";
  static constexpr const char* kDoorRecord = "Level001TutorialDoor";
  static constexpr float kDoorDelay = 1;

  static void Describe(engine::TypeBuilder<Level001Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void HandlerLeverStateEnter();
  void CompleteLevelStateEnter();

  engine::Handle<PowerView> _power00View;  // from the socket to the lever
  engine::Handle<PowerView> _power01View;  // from the lever to the lock
  engine::Handle<Level001Lever> _lever;
};

// Makes "Level001Controller" and "Level001Lever" known to scene data.
void RegisterLevel001Types();

}  // namespace BriskoGames::NolvexProject
