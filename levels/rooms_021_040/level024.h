#pragma once
// Room 24: a robot head sways under the ceiling, and a small switch board beside it is live from
// the start: its right button selects the next switch, its top button steps the selected switch
// through its positions, and with every switch in its place the lock's line closes. The board's
// crystal is also the key to the head: taken, the board goes dark; placed in the lowered head, it
// opens the diaphragm over the head's own crystal, which powers the board again. A bought hint
// sets the switches itself.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/popups.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Material;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class PowerView;
class TapHandler;
class View;

class Level024Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kRadiusProperty = "_Radius";
  // The head's sway: out to each side and back, endlessly.
  static constexpr engine::Vec3 kSwayLeft{0, -5, -2};
  static constexpr engine::Vec3 kSwayRight{0, 5, 2};
  static constexpr float kSwayTime = 2;
  static constexpr float kHeadLoweredY = -4.54f;
  static constexpr float kHeadLowerTime = 1.2f;
  // The diaphragm opens by steps: 0.05, 0.10, ... 0.55.
  static constexpr float kRadiusStep = 0.05f;
  static constexpr float kRadiusStepTime = 0.05f;
  static constexpr float kRadiusLastBelow = 0.51f;
  static constexpr float kPressTime = 0.5f;
  static constexpr engine::Vec3 kPressPunch{-0.2f, -0.2f, -0.2f};
  static constexpr engine::Vec3 kSelectPunch{0, 0.1f, 0};
  static constexpr float kSelectTime = 0.3f;
  static constexpr float kSwitchMoveTime = 0.3f;
  static constexpr float kAutoSolveWait = 0.4f;

  // The items' pickups name their stages in the template.
  static constexpr const char* kPickupCrystalStage = "PickupCrystal";
  static constexpr const char* kPickupHeadCrystalStage = "PickupHeadCrystal";
  static constexpr const char* kOpenRobotStage = "OpenRobot";
  static constexpr const char* kUseCrystalStage = "UseCrystal";
  static constexpr const char* kUseHeadCrystalStage = "UseHeadCrystal";
  static constexpr const char* kPuzzleStage = "SolvePuzzle";
  static constexpr std::array<const char*, 6> kStages = {kPickupCrystalStage,  kOpenRobotStage,
                                                         kUseCrystalStage,     kPickupHeadCrystalStage,
                                                         kUseHeadCrystalStage, kPuzzleStage};

  static void Describe(engine::TypeBuilder<Level024Controller>& type);

  void Start() override;
  void Activate() override;
  // Sets every switch to its place, then checks; nothing once the board is solved.
  void ShowHint() override;

  // The buttons take presses again, then the check.
  void UnlockMinigame();
  // Every switch in its required position solves the board, once. The board is the room's goal,
  // however it was reached: every hint stage still open closes with it, so that a hint bought
  // while the door opens sells nothing.
  void CheckMinigame();

  const std::vector<int>& SwitchesPositions() const { return _switchesPositions; }
  int CurrentSwitchId() const { return _currentSwitchId; }
  bool MinigameActive() const { return _minigameActive; }
  bool MinigameLocked() const { return _minigameLocked; }
  bool Solved() const { return _solved; }

 private:
  void InitialStateEnter();
  void StartSway();
  void HeadDown();
  void BoardCrystalTaken();
  void CrystalPlacedInHead();
  void HeadCrystalTaken();
  void HeadCrystalPlacedOnBoard();
  void BoardPowered();
  void RightButtonDown();
  void TopButtonDown();
  // The press's sound and punch; false when the board takes no press now.
  bool Press(TapHandler& button, const char* sound);
  void MoveSwitch(int index, float duration);
  engine::Routine DiaphragmRoutine();
  engine::Routine AutoSolveRoutine();

  engine::Handle<PowerView> _power00View;  // the socket to the relay
  engine::Handle<PowerView> _power01View;  // the relay to the board
  engine::Handle<PowerView> _power02View;  // the board to the lock
  engine::Handle<engine::ParticleSystem> _powerEffect;
  engine::Handle<Actor> _headActor;
  engine::Handle<TapHandler> _headHandler;
  engine::Handle<EntityReceiver> _headReceiver;
  engine::Handle<View> _crystalInHeadView;
  engine::Handle<Entity> _crystalInHeadEntity;
  std::shared_ptr<engine::Material> _headDiaphragmMaterial;
  engine::Handle<Entity> _crystal;
  engine::Handle<EntityReceiver> _crystalPlaceReceiver;
  engine::Handle<View> _crystalPlaceView;
  std::vector<engine::Handle<Actor>> _switchesActors;
  std::vector<float> _positions;
  std::vector<int> _requiredSwitchesPositions;
  engine::Handle<TapHandler> _buttonRightHandler;
  engine::Handle<TapHandler> _buttonTopHandler;

  std::vector<int> _switchesPositions;
  int _currentSwitchId = 0;
  bool _minigameActive = false;
  bool _minigameLocked = false;
  // The check after a press and the hint's check may both find the switches matching: the
  // first solves the board, the second finds it solved.
  bool _solved = false;
};

// Makes room 24's controller known to scene data.
void RegisterLevel024Types();

}  // namespace BriskoGames::NolvexProject
