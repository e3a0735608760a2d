#pragma once
// Room 4: a button on the wall, lit by the first power line, opens a close-up hexagonal power
// board. Solved, the board sends the power on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Popup;
class PowerPuzzleController;
class PowerView;
class SpriteView;
class TapHandler;

class Level004Controller final : public RoomController {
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

  engine::Handle<Popup> _puzzle00Popup;
  engine::Handle<PowerView> _power00View;  // from the wall socket to the button
  engine::Handle<PowerView> _power01View;  // from the button's panel to the lock
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<SpriteView> _puzzleButtonView;  // the button's light
  engine::Handle<PowerPuzzleController> _puzzleController;
  BoardButton _board;
};

// Makes "Level004Controller" known to scene data.
void RegisterLevel004Types();

}  // namespace BriskoGames::NolvexProject
