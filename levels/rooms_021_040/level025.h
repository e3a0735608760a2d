#pragma once
// Room 25: after a talk with a broken robot, four wall buttons wake as their lines arrive, each
// opening a close-up board: two sliding pipe mazes and two lamp grids. Each solved board sends a
// line to the robot's power gauge, whose arrow swings one step further; after the fourth step
// the last line runs to the lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class JapPuzzleController;
class MazePuzzleController;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level025Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kPuzzles = 4;
  // The arrow's step; it starts at 85 degrees and ends at -85.
  static constexpr float POWER_DELTA_ANGLE = 42.5f;
  static constexpr float kArrowStart = 85;
  static constexpr float kArrowTurn = 1;
  static constexpr const char* kButtonStages[kPuzzles] = {"PuzzleButton00", "PuzzleButton01", "PuzzleButton02",
                                                          "PuzzleButton03"};
  static constexpr const char* kBoardStages[kPuzzles] = {"SolvePuzzle00", "SolvePuzzle01", "SolvePuzzle02",
                                                         "SolvePuzzle03"};

  static void Describe(engine::TypeBuilder<Level025Controller>& type);

  void Start() override;
  void Activate() override;

  // The gauge's step for the boards solved so far; after the fourth, the room completes once the
  // arrow has stopped.
  void OnPuzzleSolved();
  bool AllPuzzlesSolved() const;
  bool PuzzleSolved(int board) const { return _puzzlesState.at(board); }
  // Where the arrow stops after `solved` boards.
  static float ArrowAngle(int solved) { return kArrowStart - static_cast<float>(solved) * POWER_DELTA_ANGLE; }

 private:
  // What each board's step is made of: its button, close-up and light, the line that wakes the
  // button with its plug effect, and the line a solve sends to the gauge with its plug effect.
  struct BoardParts {
    engine::Handle<TapHandler> Level025Controller::*button;
    engine::Handle<Popup> Level025Controller::*popup;
    engine::Handle<View> Level025Controller::*light;
    engine::Handle<PowerView> Level025Controller::*wake;
    int wakeEffect;
    engine::Handle<PowerView> Level025Controller::*solved;
    int solvedEffect;
  };
  static const BoardParts& PartsOf(int board);

  void InitialStateEnter();
  template <class Board>
  void SetBoard(int board, Board& controller);
  // The solved board's line; its arrival counts the board.
  void PowerFromBoard(int board);
  void BoardPowered(int board);
  void TurnEnded(int solved);

  engine::Handle<PowerView> _power00View;  // to board 00's button
  engine::Handle<PowerView> _power01View;  // from board 00 to the gauge
  engine::Handle<PowerView> _power02View;  // to board 01's button
  engine::Handle<PowerView> _power03View;  // from board 01 to the gauge
  engine::Handle<PowerView> _power04View;  // to board 02's button
  engine::Handle<PowerView> _power05View;  // from board 02 to the gauge
  engine::Handle<PowerView> _power06View;  // to board 03's button
  engine::Handle<PowerView> _power07View;  // from board 03 to the gauge
  engine::Handle<PowerView> _power08View;  // from the gauge to the lock
  engine::Handle<MazePuzzleController> _puzzle00Controller;
  engine::Handle<JapPuzzleController> _puzzle01Controller;
  engine::Handle<JapPuzzleController> _puzzle02Controller;
  engine::Handle<MazePuzzleController> _puzzle03Controller;
  engine::Handle<Popup> _puzzle00Pupop;
  engine::Handle<Popup> _puzzle01Pupop;
  engine::Handle<Popup> _puzzle02Pupop;
  engine::Handle<Popup> _puzzle03Pupop;
  engine::Handle<TapHandler> _puzzleButton00Handler;
  engine::Handle<TapHandler> _puzzleButton01Handler;
  engine::Handle<TapHandler> _puzzleButton02Handler;
  engine::Handle<TapHandler> _puzzleButton03Handler;
  engine::Handle<View> _puzzleButton00View;  // each button's light
  engine::Handle<View> _puzzleButton01View;
  engine::Handle<View> _puzzleButton02View;
  engine::Handle<View> _puzzleButton03View;
  engine::Handle<Actor> _powerArrowActor;
  engine::Handle<Actor> _powerArrowWrapperActor;  // trembles while the room is played

  std::array<bool, kPuzzles> _puzzlesState{};
  std::array<BoardButton, kPuzzles> _boards;
};

// Makes "Level025Controller" known to scene data.
void RegisterLevel025Types();

}  // namespace BriskoGames::NolvexProject
