#pragma once
// Room 12: two buttons, each lit by its own line, open two close-ups: a hexagonal power board
// and a grid of lamps. Each board solved sends the power down a further line to the lock; when
// both have arrived the lock opens. No last line.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class JapPuzzleController;
class Popup;
class PowerPuzzleController;
class PowerView;
class TapHandler;
class View;

class Level012Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kPuzzles = 2;
  static constexpr const char* kLeftButtonStage = "PuzzleLeftButton";
  static constexpr const char* kLeftBoardStage = "SolveLeftBoard";
  static constexpr const char* kRightButtonStage = "PuzzleRightButton";
  static constexpr const char* kRightBoardStage = "SolveRightBoard";

  static void Describe(engine::TypeBuilder<Level012Controller>& type);

  void Start() override;
  void Activate() override;

  // Opens the lock once both boards' lines have arrived.
  void CheckPuzzles();
  int PuzzlesActivated() const { return _puzzlesActivated; }

 private:
  void InitialStateEnter();
  // A solved board's further line; its arrival counts the board.
  void PowerOn(PowerView* line, int effect);

  engine::Handle<PowerView> _power00View;  // to the left button
  engine::Handle<PowerView> _power01View;  // from the left board's panel to the lock
  engine::Handle<PowerView> _power02View;  // to the right button
  engine::Handle<PowerView> _power03View;  // from the right board's panel to the lock
  engine::Handle<Popup> _puzzleLeftPopup;
  engine::Handle<Popup> _puzzleRightPopup;
  engine::Handle<PowerPuzzleController> _puzzleLeftController;
  engine::Handle<JapPuzzleController> _puzzleRightController;
  engine::Handle<TapHandler> _puzzleButtonLeftHandler;
  engine::Handle<TapHandler> _puzzleButtonRightHandler;
  engine::Handle<View> _puzzleButtonLeftView;   // the left button's light
  engine::Handle<View> _puzzleButtonRightView;  // the right button's light
  int _puzzlesActivated = 0;
  BoardButton _left;
  BoardButton _right;
};

// Makes "Level012Controller" known to scene data.
void RegisterLevel012Types();

}  // namespace BriskoGames::NolvexProject
