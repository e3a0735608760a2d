#pragma once
// Room 30: three energy bottles of 5, 3 and 8 cells on the wall, the big one filling up as the
// room starts, and six pour buttons under them, each pouring from one bottle into another until
// the source is empty or the target full. With 4 cells in the big bottle, 4 in the middle one and
// the small one empty, three lines run, one of them to the lock. A bought hint pours it itself.
#include <array>
#include <memory>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Sprite;
class SpriteRenderer;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class Level030Controller;
class PowerView;
class SpriteView;
class TapHandler;

// A bottle drawn as a column of cells, bottom up; as many cells as it holds.
class Level030Bottle final : public engine::Component {
 public:
  static constexpr float kStepTime = 0.1f;

  static void Describe(engine::TypeBuilder<Level030Bottle>& type);

  void Start() override;

  int GetPower() const { return _power; }
  int GetCapacity() const { return static_cast<int>(cells.size()); }
  int GetFreeSpace() const { return GetCapacity() - _power; }
  bool Locked() const { return _locked; }
  // Lights or darkens one cell at once and then one every kStepTime until `targetPower` (kept
  // within the bottle); `callback` one step later. A fill already running is cut off, its
  // callback with it.
  void SetPower(int targetPower, Action callback = {});
  void UpdateCellsView();

 private:
  engine::Routine UpdatePower(int targetPower, Action callback);

  std::vector<engine::Handle<engine::SpriteRenderer>> cells;
  std::shared_ptr<engine::Sprite> activatedView;
  std::shared_ptr<engine::Sprite> deactivatedView;

  int _power = 0;
  bool _locked = false;
  engine::RoutineHandle _fill;
};

// A pour button, beside its Actor, TapHandler and SpriteView.
class Level030Control final : public engine::Component {
 public:
  static constexpr engine::Vec3 kPressPunch{-0.5f, -0.5f, 0};
  static constexpr float kPressTime = 0.3f;
  static constexpr float kZzzDelay = 0.1f;

  static void Describe(engine::TypeBuilder<Level030Control>& type);

  void Awake() override;
  void Start() override;

  // The press: pours what fits, then the room's check; nothing while the board is busy, while
  // this button still springs back, or once the room is solved.
  void Activate();
  void TurnOff();
  bool Locked() const { return _locked; }

 private:
  engine::Handle<Level030Bottle> _bottleSrc;
  engine::Handle<Level030Bottle> _bottleDst;
  engine::Handle<Level030Controller> _controller;
  engine::Handle<Actor> _actor;
  engine::Handle<TapHandler> _handler;
  engine::Handle<SpriteView> _view;

  bool _locked = false;
};

class Level030Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kFullBottle = 2;
  static constexpr int kFullPower = 8;
  static constexpr float kSolvedDelay = 0.1f;
  static constexpr float kAutoSolveWait = 1;
  static constexpr std::array<int, 8> kAutoSolvePresses{5, 0, 5, 0, 3, 0, 5, 0};
  // The hint's own stage: taken while the hint pours, so that a second hint sells nothing.
  static constexpr const char* kSolveStage = "SolvePuzzle";

  static void Describe(engine::TypeBuilder<Level030Controller>& type);

  void Start() override;
  void Activate() override;
  // Pours the solution from the start; nothing once the room is solved.
  void ShowHint() override;

  // No bottle fills or drains.
  bool Ready() const;
  // Every bottle at its required amount solves the room, once.
  void Check();
  bool Solved() const { return _solved; }
  bool AutoSolving() const { return _autoSolving; }

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  engine::Routine AutoSolveRoutine();

  std::vector<engine::Handle<Level030Bottle>> _bottles;
  std::vector<int> _requiredPower;
  std::vector<engine::Handle<Level030Control>> _controls;
  engine::Handle<PowerView> _power00View;  // to the lock
  engine::Handle<PowerView> _power01View;
  engine::Handle<PowerView> _power02View;

  bool _solved = false;
  bool _autoSolving = false;
  engine::RoutineHandle _autoSolve;
};

// Makes room 30's controller and its companions known to scene data.
void RegisterLevel030Types();

}  // namespace BriskoGames::NolvexProject
