/*
 * Runs four puzzle boards that share one wiring scheme, described by the table in PartsOf. A power
 * line wakes a board's button, the button opens the close-up, and solving the board sends power
 * down a second line. When that line arrives the board is marked in _puzzlesState and the gauge's
 * arrow turns to the new count. The room completes at the end of the turn to the last step, not at
 * the solve itself, so the arrow is seen to arrive. The boards may be solved in any order, since
 * only their count matters.
 */
#include "levels/rooms_021_040/level025.h"

#include <algorithm>

#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kRoom = 25;
// The boards take effects 0 to 7 in PartsOf, two each, which leaves 8 for the line to the lock.
constexpr int kLastEffect = 8;

}  // namespace

void Level025Controller::Describe(engine::TypeBuilder<Level025Controller>& type) {
  // Each board's button stage stands just before its board stage, in the order of use.
  RoomController::Describe(type, {kButtonStages[0], kBoardStages[0], kButtonStages[1], kBoardStages[1],
                                  kButtonStages[2], kBoardStages[2], kButtonStages[3], kBoardStages[3]});
  type.Required("_power00View", &Level025Controller::_power00View)
      .Required("_power01View", &Level025Controller::_power01View)
      .Required("_power02View", &Level025Controller::_power02View)
      .Required("_power03View", &Level025Controller::_power03View)
      .Required("_power04View", &Level025Controller::_power04View)
      .Required("_power05View", &Level025Controller::_power05View)
      .Required("_power06View", &Level025Controller::_power06View)
      .Required("_power07View", &Level025Controller::_power07View)
      .Required("_power08View", &Level025Controller::_power08View)
      .Required("_puzzle00Controller", &Level025Controller::_puzzle00Controller)
      .Required("_puzzle01Controller", &Level025Controller::_puzzle01Controller)
      .Required("_puzzle02Controller", &Level025Controller::_puzzle02Controller)
      .Required("_puzzle03Controller", &Level025Controller::_puzzle03Controller)
      .Required("_puzzle00Pupop", &Level025Controller::_puzzle00Pupop)
      .Required("_puzzle01Pupop", &Level025Controller::_puzzle01Pupop)
      .Required("_puzzle02Pupop", &Level025Controller::_puzzle02Pupop)
      .Required("_puzzle03Pupop", &Level025Controller::_puzzle03Pupop)
      .Required("_puzzleButton00Handler", &Level025Controller::_puzzleButton00Handler)
      .Required("_puzzleButton01Handler", &Level025Controller::_puzzleButton01Handler)
      .Required("_puzzleButton02Handler", &Level025Controller::_puzzleButton02Handler)
      .Required("_puzzleButton03Handler", &Level025Controller::_puzzleButton03Handler)
      .Required("_puzzleButton00View", &Level025Controller::_puzzleButton00View)
      .Required("_puzzleButton01View", &Level025Controller::_puzzleButton01View)
      .Required("_puzzleButton02View", &Level025Controller::_puzzleButton02View)
      .Required("_puzzleButton03View", &Level025Controller::_puzzleButton03View)
      .Required("_powerArrowActor", &Level025Controller::_powerArrowActor)
      .Required("_powerArrowWrapperActor", &Level025Controller::_powerArrowWrapperActor);
}

void Level025Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power08View.Get(), kLastEffect); });
  // The buttons are dead through the talk too, until their lines arrive.
  for (int board = 0; board < kPuzzles; ++board) {
    // PartsOf gives pointers to members, and this->* turns them into this room's own handles. A
    // handler without an actor is passed over.
    if (Actor* button = (this->*PartsOf(board).button)->Actor()) button->SetTouchable(false);
  }
}

// The buttons are wired only in the Initial state, which is entered from the intro's callback, so
// no board can be opened before that.
void Level025Controller::Activate() {
  RoomScript::DialogIntro(kRoom, {"Anna", "ZemenesFixed", "Anna", "BrokenRobot", "ZemenesFixed"},
                          RoomScript::IntroEnd::StartThenFadeIn,
                          Guard(this, [](Level025Controller& room) { room.SwitchState(States::Initial); }));
}

void Level025Controller::InitialStateEnter() {
  engine::SceneObject* wrapper = _powerArrowWrapperActor->Transform();
  // Removes any shake left on the wrapper, so that entering the state again would not stack a
  // second endless one. The shake is on the wrapper and the gauge's turn on the arrow itself, so
  // completing the turn in OnPuzzleSolved leaves the shake running.
  engine::Tweens::Kill(wrapper);
  engine::Tweens::PunchRotation(wrapper, {0, 0, 5}, 1, 3, 1).SetLoops(-1);

  // Each board's step counts its board once per visit: its button is dead from the solve on,
  // and its solved handler runs once, after the close-up has closed. A press only opens the
  // close-up, with no click of its own.
  SetBoard(0, *_puzzle00Controller);
  SetBoard(1, *_puzzle01Controller);
  SetBoard(2, *_puzzle02Controller);
  SetBoard(3, *_puzzle03Controller);
}

// The controller is passed in as a template argument because it is not part of the BoardParts
// table. The rest is looked up by the board's index, which the solved handler keeps by value.
template <class Board>
void Level025Controller::SetBoard(int board, Board& controller) {
  const BoardParts& parts = PartsOf(board);
  BoardButton& step = _boards.at(board);
  step.Set(*this, {(this->*parts.button).Get(), (this->*parts.popup).Get(), (this->*parts.light).Get()}, controller,
           Guard(this, [board](Level025Controller& room) { room.PowerFromBoard(board); }),
           {.buttonStage = kButtonStages[board], .boardStage = kBoardStages[board], .silent = true});
  // The wake line and its effect belong to the button, while the solved line is played later by
  // PowerFromBoard.
  step.FeedFrom((this->*parts.wake).Get(), parts.wakeEffect);
}

// The board is not counted yet: that waits for the line's arrival, so the gauge moves only when
// the power gets there.
void Level025Controller::PowerFromBoard(int board) {
  RoomScript::PlayLine((this->*PartsOf(board).solved).Get(),
                       Guard(this, [board](Level025Controller& room) { room.BoardPowered(board); }));
}

void Level025Controller::BoardPowered(int board) {
  // A board counts once: a second arrival neither sparks nor turns the gauge again.
  if (_puzzlesState.at(board)) return;
  _puzzlesState.at(board) = true;
  Plug(PartsOf(board).solvedEffect);
  OnPuzzleSolved();
}

// True once the lines of all the boards have arrived, which is later than the last solve.
bool Level025Controller::AllPuzzlesSolved() const {
  return std::all_of(_puzzlesState.begin(), _puzzlesState.end(), [](bool solved) { return solved; });
}

void Level025Controller::OnPuzzleSolved() {
  // The flag of the new board is already set, so the count includes it. If board 2 arrives first
  // and board 0 next, the arrow turns to step 1 and then to step 2.
  const int solved = static_cast<int>(std::count(_puzzlesState.begin(), _puzzlesState.end(), true));
  engine::SceneObject* arrow = _powerArrowActor->Transform();
  // A turn still running ends at its step at once; its end check then sees a count it did not
  // turn for and leaves the room alone.
  engine::Tweens::Complete(arrow);
  // OutBack swings a little past the angle and settles back on it, so the end callback comes with
  // the arrow at rest on its step.
  engine::Tweens::LocalRotate(arrow, {0, 0, ArrowAngle(solved)}, kArrowTurn)
      .SetEase(engine::Ease::OutBack)
      .OnComplete(Guard(this, [solved](Level025Controller& room) { room.TurnEnded(solved); }));
}

// The count the turn was made for has to be tested as well as the flags. If the fourth board
// arrives during the turn to 3, that turn is completed early with all flags already set; its 3 is
// below 4, so the room waits for the turn to 4.
void Level025Controller::TurnEnded(int solved) {
  // Only the turn to the last step completes the room, and only once.
  if (solved < kPuzzles || !AllPuzzlesSolved() || CompletionStarted()) return;
  SwitchState(States::Complete);
}

const Level025Controller::BoardParts& Level025Controller::PartsOf(int board) {
  using C = Level025Controller;
  static const std::array<BoardParts, kPuzzles> kParts = {{
      {.button = &C::_puzzleButton00Handler,
       .popup = &C::_puzzle00Pupop,
       .light = &C::_puzzleButton00View,
       .wake = &C::_power00View,
       .wakeEffect = 1,
       .solved = &C::_power01View,
       .solvedEffect = 5},
      {.button = &C::_puzzleButton01Handler,
       .popup = &C::_puzzle01Pupop,
       .light = &C::_puzzleButton01View,
       .wake = &C::_power02View,
       .wakeEffect = 0,
       .solved = &C::_power03View,
       .solvedEffect = 4},
      {.button = &C::_puzzleButton02Handler,
       .popup = &C::_puzzle02Pupop,
       .light = &C::_puzzleButton02View,
       .wake = &C::_power04View,
       .wakeEffect = 2,
       .solved = &C::_power05View,
       .solvedEffect = 6},
      {.button = &C::_puzzleButton03Handler,
       .popup = &C::_puzzle03Pupop,
       .light = &C::_puzzleButton03View,
       .wake = &C::_power06View,
       .wakeEffect = 3,
       .solved = &C::_power07View,
       .solvedEffect = 7},
  }};
  // An index outside the table throws here instead of reading past its end.
  return kParts.at(board);
}

void RegisterLevel025Types() {
  engine::TypeRegistry::Component<Level025Controller>("Level025Controller");
}

}  // namespace BriskoGames::NolvexProject
