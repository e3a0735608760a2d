#pragma once
// Room 4: a button on the wall, lit by the first power line, opens a close-up hexagonal power
// board. Solved, the board sends the power on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "level_framework/level_controller.h"
#include "levels/rooms_001_020/room_script.h"

namespace BriskoGames::NolvexProject {

class ITutorialController;
class Lock;
class Popup;
class PowerPuzzleController;
class PowerView;
class SpriteView;
class TapHandler;

class Level004Controller final : public LevelController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kButtonStage = "PuzzleButton";
  static constexpr const char* kButtonRecord = "Level004Tutorial";

  static void Describe(engine::TypeBuilder<Level004Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  // The board solved and its popup closed: the last line, the lock, then Complete.
  void BoardSolved();
  TapHandler& Button() const;
  PowerPuzzleController& Board() const;
  Popup& BoardPopup() const;

  engine::Handle<Popup> _puzzle00Popup;
  engine::Handle<PowerView> _power00View;  // from the wall socket to the button
  engine::Handle<PowerView> _power01View;  // from the button's panel to the lock
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<SpriteView> _puzzleButtonView;  // the button's light
  engine::Handle<PowerPuzzleController> _puzzleController;
  engine::Handle<Lock> _lock;
  engine::Handle<engine::ParticleSystem> _lockDustEffect;
  RoomScript::Effects _powerPluggedEffects;
  ITutorialController* _tutorialController = nullptr;
  // Once per visit: the board's late success and the door each start only once.
  bool _completionStarted = false;
  bool _doorOpened = false;
};

// Makes "Level004Controller" known to scene data.
void RegisterLevel004Types();

}  // namespace BriskoGames::NolvexProject
