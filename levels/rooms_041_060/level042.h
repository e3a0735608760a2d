#pragma once
// Room 42: after a short talk the power runs into the right-hand valve; turned, it sends the power
// on to the fan, which stops and bares the key on the wall behind its blades. The key opens the
// toolbox on the floor; its wrench undoes the clamp on the pipe that holds a spare valve wheel.
// The wheel goes on the empty left-hand stem; turned, it powers the button of the grid of lamps,
// and the grid lit right sends the last line to the lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class SceneObject;
}

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class JapPuzzleController;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level042Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kRoom = 42;
  static constexpr engine::Vec3 kValvePunch{0, 0, 15};
  static constexpr float kValvePunchTime = 1;
  static constexpr int kValvePunchVibrato = 3;
  static constexpr float kValvePunchElasticity = 1;
  static constexpr const char* kRightValveStage = "UseRightValve";
  static constexpr const char* kWrenchStage = "UseWrench";
  static constexpr const char* kValveStage = "UseValve";
  static constexpr const char* kLeftValveStage = "UseLeftValve";
  static constexpr const char* kButtonStage = "PuzzleButton";
  static constexpr const char* kBoardStage = "SolveBoard";

  static void Describe(engine::TypeBuilder<Level042Controller>& type);

  void Start() override;
  void Activate() override;

  bool RightValveUsed() const { return _valveHandlerUsed; }

 private:
  void InitialStateEnter();
  void RightValvePressed();
  void FanPowered();
  void LeftValvePressed();
  void ClampUndone();
  void ValveFitted();
  // The valve's turn; `turned` once the wheel has sprung back.
  void TurnValve(engine::SceneObject* wheel, Action turned) const;

  engine::Handle<PowerView> _power00View;  // the wall lamp, lit at the start only
  engine::Handle<PowerView> _power01View;  // to the right valve
  engine::Handle<PowerView> _power02View;  // from the right valve to the fan
  engine::Handle<PowerView> _power03View;  // from the left valve to the board's button
  engine::Handle<PowerView> _power04View;  // to the lock
  engine::Handle<TapHandler> _valveHandler;
  engine::Handle<TapHandler> _valveLeftHandler;
  engine::Handle<View> _valveLeftView;
  engine::Handle<EntityReceiver> _valveReceiver;
  engine::Handle<Entity> _valveEntity;
  engine::Handle<EntityReceiver> _valveLeftReceiver;
  engine::Handle<View> _fanRotatingView;
  engine::Handle<View> _fanWaitingView;
  engine::Handle<Actor> _windEffectActor;
  engine::Handle<Entity> _keyEntity;
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<View> _puzzleButtonView;  // the button's light
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<JapPuzzleController> _puzzleController;
  BoardButton _board;
  bool _valveHandlerUsed = false;
};

// Makes "Level042Controller" known to scene data.
void RegisterLevel042Types();

}  // namespace BriskoGames::NolvexProject
