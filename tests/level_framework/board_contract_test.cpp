// The contract every puzzle board keeps, run over each sample board of assets/props/boards/: an
// empty handler is refused, success is reported once however the last moves overlap, nothing
// after the solve reports it again, the late handler runs once the popup has closed, a bought
// hint solves the board from a scramble, and a board with a per-check list runs it at each check.
// Each board is its sample template in its popup behind the real popup service (board_stage.h),
// played by a finger through the real input path; a traits struct per board says how to get it
// ready, scramble it, solve it and poke it after the solve. The boards' own rules stay in their
// own files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene_data.h"
#include "level_framework/board_stage.h"
#include "level_framework/board_test.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/keyboard.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/rolling_digit_lock.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::BoardStage;

// A per-check list on the board that rings "Bell", for the boards that have one.
std::string CheckListOverrides(const std::string& controller) {
  return R"("": {"components": {")" + controller +
         R"(": {"customEventOnCheck": [
             {"target": "Checks", "component": "CustomEvent", "call": "PlaySound", "arg": "sounds/Bell.json"}]}},
         "children": [{"name": "Checks", "components": [{"type": "CustomEvent"}]}]})";
}

// ---- the boards ----

// The sample's shuffle is its scramble; solving plays the record back by swipes.
struct MazeBoard {
  using Board = MazePuzzleController;
  static constexpr const char* kName = "Maze";
  static constexpr bool kClosesPopup = true;
  static constexpr bool kChecksList = true;

  static std::string Template() {
    return R"({"objects": [{"template": "props/boards/maze/sample_3x3.json", "name": "Board", "overrides": {)" +
           CheckListOverrides("MazePuzzleController") + "}}]}";
  }
  static void Ready(BoardStage& s, Board& b) {
    ASSERT_TRUE(s.RunUntil([&b] { return b.Shuffled(); }));
  }
  static void Swipe(BoardStage& s, Board& b, int index, QuattuorDirection direction) {
    static const engine::Vec3 kWays[] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    const engine::Vec3 way = kWays[static_cast<int>(direction)];
    const engine::Vec3 at = b.CellAt(index)->Owner()->Position();
    s.pointer.Press(s.popupCamera->WorldToScreenPoint(at));
    s.pointer.MoveTo(s.popupCamera->WorldToScreenPoint(at + way * 0.25f));
    s.pointer.MoveTo(s.popupCamera->WorldToScreenPoint(at + way * 0.8f));
    s.pointer.Release();
  }
  static void Settle(BoardStage& s, Board& b) {
    ASSERT_TRUE(s.RunUntil([&b] { return !b.Locked(); }));
  }
  // A tile next to the free cell slides into it.
  static void MoveOnce(BoardStage& s, Board& b) {
    int free = 0;
    while (!b.CellAt(free)->IsFree()) ++free;
    for (int side = 0; side < MazePuzzleCell::SIDES; ++side) {
      const auto towards = static_cast<QuattuorDirection>(side);
      MazePuzzleCell* next = b.GetNeighbour(free, towards);
      if (!next || !next->Element() || next->Element()->LockTransition()) continue;
      const std::size_t moves = b.Moves().size();
      Swipe(s, b, b.IndexOf(next), Board::ReverseDirection(towards));
      ASSERT_EQ(b.Moves().size(), moves + 1);
      Settle(s, b);
      return;
    }
    FAIL() << "no tile can move";
  }
  static void Scramble(BoardStage& s, Board& b) { MoveOnce(s, b); }
  static int Wrong(const Board& b) { return static_cast<int>(b.Moves().size()); }
  // With overlap, the scene unlocks the board mid-slide so the last two slides run together.
  static void Solve(BoardStage& s, Board& b, bool overlap) {
    const std::vector<Board::ShuffleData> record = b.Moves();
    for (std::size_t i = record.size(); i-- > 0;) {
      Swipe(s, b, record[i].id, Board::ReverseDirection(record[i].direction));
      if (overlap && i == 1) {
        ASSERT_TRUE(b.Locked());
        b.Unlock();
      } else {
        Settle(s, b);
      }
    }
  }
  // A tile out of its place and back, then a check from a scene list.
  static void AfterSolve(BoardStage& s, Board& b) {
    MoveOnce(s, b);
    const Board::ShuffleData last = b.Moves().back();
    Swipe(s, b, last.id, Board::ReverseDirection(last.direction));
    Settle(s, b);
    b.Check();
  }
};

// The sample's unbolted cells start at random; the player turns each to its hint rotation.
struct PowerBoard {
  using Board = PowerPuzzleController;
  static constexpr const char* kName = "Power";
  static constexpr bool kClosesPopup = true;
  static constexpr bool kChecksList = true;

  static std::string Template() {
    engine::Random::InitState(2024);
    return R"({"objects": [{"template": "props/boards/power/board_4x3.json", "name": "Board", "overrides": {)" +
           CheckListOverrides("PowerPuzzleController") + "}}]}";
  }
  static void Ready(BoardStage&, Board&) {}
  static std::vector<PowerPuzzleCell*> Turnable(const Board& b) {
    std::vector<PowerPuzzleCell*> out;
    for (const auto& cell : b.Cells()) {
      if (cell && !cell->LockRotation()) out.push_back(cell.Get());
    }
    return out;
  }
  static void TurnTo(BoardStage& s, Board& b, PowerPuzzleCell& cell, int rotation) {
    for (int i = 0; i < PowerPuzzleCell::SIDES && cell.Rotation() != rotation && !b.Complete(); ++i) {
      s.Tap(*cell.Owner());
      ASSERT_TRUE(s.RunUntil([&cell] { return !cell.Turning(); }));
    }
  }
  static void MoveOnce(BoardStage& s, Board& b) {
    PowerPuzzleCell& cell = *Turnable(b).front();
    s.Tap(*cell.Owner());
    ASSERT_TRUE(s.RunUntil([&cell] { return !cell.Turning(); }));
  }
  static void Scramble(BoardStage&, Board&) {}  // the random start
  static int Wrong(const Board& b) {
    const auto cells = Turnable(b);
    return static_cast<int>(
        std::count_if(cells.begin(), cells.end(), [](auto* c) { return c->Rotation() != c->HintRotation(); }));
  }
  static int Before(int rotation) { return (rotation + PowerPuzzleCell::SIDES - 1) % PowerPuzzleCell::SIDES; }
  // With overlap, the three-way next to the source (every path runs through it) and another cell
  // are left one turn short and pressed together: the first turn to end solves the board, the
  // second's check comes after.
  static void Solve(BoardStage& s, Board& b, bool overlap) {
    PowerPuzzleCell* first = b.Owner()->Find("Cells/C1R0")->GetComponent<PowerPuzzleCell>();
    PowerPuzzleCell* second = b.Owner()->Find("Cells/C2R0")->GetComponent<PowerPuzzleCell>();
    if (overlap) TurnTo(s, b, *first, Before(first->HintRotation()));
    for (PowerPuzzleCell* cell : Turnable(b)) {
      const bool shortOne = overlap && (cell == first || cell == second);
      if (!overlap || cell != first)
        TurnTo(s, b, *cell, shortOne ? Before(cell->HintRotation()) : cell->HintRotation());
    }
    if (!overlap) return;
    ASSERT_FALSE(b.Complete()) << "solved before the last two turns";
    s.Tap(*first->Owner());
    s.Tap(*second->Owner());
    ASSERT_TRUE(first->Turning() && second->Turning());
    ASSERT_TRUE(s.RunUntil([&] { return !first->Turning() && !second->Turning(); }));
  }
  // Presses on the solved board, and a check from a scene list.
  static void AfterSolve(BoardStage& s, Board& b) {
    const int clicks = s.Plays("Click");
    MoveOnce(s, b);
    EXPECT_EQ(s.Plays("Click"), clicks) << "a solved board takes no press";
    b.Check();
  }
};

// The sample lights a cross; the player presses every wrong cell.
struct GridBoard {
  using Board = JapPuzzleController;
  static constexpr const char* kName = "Grid";
  static constexpr bool kClosesPopup = true;

  static std::string Template() {
    return R"({"objects": [{"template": "props/boards/grid/board_sample.json", "name": "Board"}]})";
  }
  static void Ready(BoardStage&, Board&) {}
  static std::vector<JapPuzzleCell*> WrongCells(const Board& b) {
    std::vector<JapPuzzleCell*> out;
    for (const auto& cell : b.Cells()) {
      if (cell && !cell->Valid()) out.push_back(cell.Get());
    }
    return out;
  }
  static void MoveOnce(BoardStage& s, Board& b) { s.Tap(*b.Cells().front()->Owner()); }
  // The corners, which must stay Off, go On: every cell is wrong.
  static void Scramble(BoardStage& s, Board& b) {
    for (const auto& cell : b.Cells()) {
      if (cell->RequiredState() == JapPuzzleCell::State::Off) s.Tap(*cell->Owner());
    }
  }
  static int Wrong(const Board& b) { return static_cast<int>(WrongCells(b).size()); }
  // With overlap, the hint's pass toggles the first of the last two wrong cells and the player
  // presses the second while the pass still runs.
  static void Solve(BoardStage& s, Board& b, bool overlap) {
    std::vector<JapPuzzleCell*> wrong = WrongCells(b);
    const std::size_t byHand = overlap ? wrong.size() - 2 : wrong.size();
    for (std::size_t i = 0; i < byHand; ++i) s.Tap(*wrong[i]->Owner());
    if (!overlap) return;
    ASSERT_FALSE(b.Complete());
    b.ShowHint();
    ASSERT_TRUE(wrong[wrong.size() - 2]->Valid()) << "the pass toggles at once";
    s.Tap(*wrong.back()->Owner());
  }
  // A press on the solved board, a scene list toggling a cell away and back, and a check.
  static void AfterSolve(BoardStage& s, Board& b) {
    const int clicks = s.Plays("Click");
    MoveOnce(s, b);
    EXPECT_EQ(s.Plays("Click"), clicks) << "a solved board takes no press";
    JapPuzzleCell& cell = *b.Cells().front();
    cell.SwitchState();
    cell.SwitchState();
    b.Check();
  }
};

// The telephone keypad with the code 472, armed as its room arms it.
struct KeypadBoard {
  using Board = KeyboardController;
  static constexpr const char* kName = "Keypad";
  static constexpr bool kClosesPopup = false;

  static std::string Template() {
    return R"({"objects": [{"template": "props/boards/keypad/keypad_3x4.json", "name": "Board",
        "overrides": {"": {"components": {"KeyboardController": {"_validPassword": "472"}}}}}]})";
  }
  static void Ready(BoardStage&, Board& b) { b.SetState(KeyboardController::State::RequestPassword); }
  static void Press(BoardStage& s, Board& b, char16_t symbol, bool wait = true) {
    s.Tap(*b.GetButtonBySymbol(symbol)->Owner());
    if (wait) s.Frames(10);  // past the press's shrink
  }
  static void MoveOnce(BoardStage& s, Board& b) { Press(s, b, u'4'); }
  // A wrong attempt, then a beginning of the code.
  static void Scramble(BoardStage& s, Board& b) {
    for (char16_t symbol : std::u16string(u"1547")) Press(s, b, symbol);
  }
  static int Wrong(const Board& b) { return b.Input() == b.ValidPassword() ? 0 : 1; }
  // With overlap, another key goes down while the code's last key is still shrinking.
  static void Solve(BoardStage& s, Board& b, bool overlap) {
    const std::u16string rest = b.ValidPassword().substr(b.Input().size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const bool last = i + 1 == rest.size();
      Press(s, b, rest[i], !(overlap && last));
    }
    if (overlap) Press(s, b, u'9');
  }
  // Presses on the completed keypad; then the room arms it again and the code goes in again.
  static void AfterSolve(BoardStage& s, Board& b) {
    MoveOnce(s, b);
    EXPECT_EQ(b.Input(), b.ValidPassword()) << "a completed keypad takes nothing";
    b.Reset();
    b.SetState(KeyboardController::State::RequestPassword);
    Solve(s, b, false);
    EXPECT_EQ(b.GetState(), KeyboardController::State::Completed);
    b.SetState(KeyboardController::State::RequestPassword);
    b.Reset();
  }
};

// The four-wheel lock with the combination 4729, every wheel at 0; it reports and closes nothing,
// as the keypad.
struct RollingDigitBoard {
  using Board = Level039KeyboardController;
  static constexpr const char* kName = "RollingDigit";
  static constexpr bool kClosesPopup = false;

  static std::string Template() {
    return R"({"objects": [{"template": "props/boards/rolling_digit/lock_4.json", "name": "Board"}]})";
  }
  static void Ready(BoardStage&, Board&) {}
  static Level039Digit& Wheel(Board& b, std::size_t i) { return *b.Digits()[i]; }
  static void Roll(BoardStage& s, Level039Digit& wheel, bool wait = true) {
    s.Tap(*wheel.Owner());
    if (wait) {
      ASSERT_TRUE(s.RunUntil([&wheel] { return !wheel.Rolling(); }));
    }
  }
  static void RollTo(BoardStage& s, Board& b, std::size_t i, int digit) {
    for (int n = 0; n < 10 && Wheel(b, i).GetValue() != digit; ++n) Roll(s, Wheel(b, i));
  }
  static void MoveOnce(BoardStage& s, Board& b) { Roll(s, Wheel(b, 0)); }
  static void Scramble(BoardStage& s, Board& b) { MoveOnce(s, b); }
  static int Wrong(const Board& b) {
    int wrong = 0;
    for (std::size_t i = 0; i < b.Digits().size(); ++i) wrong += b.Digits()[i]->GetValue() != b.RequiredPassword()[i];
    return wrong;
  }
  // With overlap, the last two wheels are left one step short and tapped together: the first
  // roll to end finds the row set, the second ends after the success.
  static void Solve(BoardStage& s, Board& b, bool overlap) {
    const std::size_t n = b.Digits().size();
    for (std::size_t i = 0; i < n; ++i) {
      const int digit = b.RequiredPassword()[i];
      RollTo(s, b, i, overlap && i + 2 >= n ? (digit + 9) % 10 : digit);
    }
    if (!overlap) return;
    ASSERT_FALSE(b.Complete());
    Roll(s, Wheel(b, n - 2), false);
    Roll(s, Wheel(b, n - 1), false);
    ASSERT_TRUE(Wheel(b, n - 2).Rolling() && Wheel(b, n - 1).Rolling());
    ASSERT_TRUE(s.RunUntil([&] { return !Wheel(b, n - 2).Rolling() && !Wheel(b, n - 1).Rolling(); }));
  }
  // Taps on the set wheels, and a check from a scene list.
  static void AfterSolve(BoardStage& s, Board& b) {
    const int clicks = s.Plays("Click");
    Roll(s, Wheel(b, 0), false);
    s.Frames(20);
    EXPECT_EQ(s.Plays("Click"), clicks) << "a solved lock takes no tap";
    b.CheckCombination();
  }
};

// ---- the contract ----

template <class T>
struct Bench : BoardStage {
  using Board = typename T::Board;

  Bench() {
    sounds.note = [this](const std::string& name) {
      if (name == "PuzzleSolved" || name == "PopupHide") trace.push_back("sound " + name);
    };
    root = Build(T::Template());
    board = root->GetComponent<Board>();
    popup = root->GetComponent<Popup>();
    if (!board || !popup) throw std::runtime_error("no board in its popup");
    board->OnSuccess([this] {
      ++successes;
      trace.push_back(std::string("success complete=") + (board->Complete() ? "yes" : "no") +
                      " popup=" + (popups->ActivePopup() == popup ? "open" : "other"));
    });
    if constexpr (T::kClosesPopup) {
      board->OnSuccessLate([this] {
        ++lates;
        trace.push_back(std::string("late popup=") + (popup->Visible() || root->ActiveSelf() ? "there" : "gone"));
      });
    }
  }

  void Start() {
    Open(*popup);
    T::Ready(*this, *board);
  }
  // Until the popup has gone and the late handler has run, or a while for the keypad.
  void Finish() {
    if constexpr (T::kClosesPopup) {
      ASSERT_TRUE(RunUntil([this] { return lates > 0; }));
    }
    Frames(40);
  }

  engine::SceneObject* root = nullptr;
  Board* board = nullptr;
  Popup* popup = nullptr;
  int successes = 0;
  int lates = 0;
};

template <class T>
class BoardContractTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    RegisterStageTypes();
    RegisterMazePuzzleTypes();
    RegisterPowerPuzzleTypes();
    RegisterJapPuzzleTypes();
    RegisterKeyboardTypes();
    RegisterRollingDigitLockTypes();
  }
};

struct BoardName {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

using Boards = ::testing::Types<MazeBoard, PowerBoard, GridBoard, KeypadBoard, RollingDigitBoard>;
TYPED_TEST_SUITE(BoardContractTest, Boards, BoardName);

TYPED_TEST(BoardContractTest, AnEmptySuccessHandlerIsRefusedAndTheOneBeforeStays) {
  Bench<TypeParam> s;
  int ran = 0;
  int lateRan = 0;
  s.board->OnSuccess([&ran] { ++ran; });
  std::vector<std::function<void()>> setters = {[&s] { s.board->OnSuccess(nullptr); }};
  if constexpr (TypeParam::kClosesPopup) {
    s.board->OnSuccessLate([&lateRan] { ++lateRan; });
    setters.emplace_back([&s] { s.board->OnSuccessLate(nullptr); });
  }
  for (const auto& set : setters) {
    try {
      set();
      ADD_FAILURE() << "an empty handler was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Handler can't be null");
    }
  }
  s.Start();
  TypeParam::Solve(s, *s.board, false);
  if constexpr (TypeParam::kClosesPopup) {
    ASSERT_TRUE(s.RunUntil([&lateRan] { return lateRan > 0; }));
  }
  s.Frames(20);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(lateRan, TypeParam::kClosesPopup ? 1 : 0);
}

TYPED_TEST(BoardContractTest, SuccessIsReportedOnceWhenTheLastMovesOverlap) {
  Bench<TypeParam> s;
  s.Start();
  ASSERT_GT(TypeParam::Wrong(*s.board), 0);
  TypeParam::Solve(s, *s.board, true);
  s.Finish();
  EXPECT_TRUE(s.board->Complete());
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.lates, TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.Plays("PuzzleSolved"), TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.Plays("PopupHide"), TypeParam::kClosesPopup ? 1 : 0) << "one close";
}

TYPED_TEST(BoardContractTest, NothingAfterTheSolveReportsSuccessAgain) {
  Bench<TypeParam> s;
  s.Start();
  TypeParam::Solve(s, *s.board, false);
  s.Finish();
  ASSERT_EQ(s.successes, 1);

  // The player opens the solved board again, plays on and buys a hint.
  if constexpr (TypeParam::kClosesPopup) s.Open(*s.popup);
  TypeParam::AfterSolve(s, *s.board);
  s.popups->TriggerShowHint();
  s.Frames(160);
  EXPECT_TRUE(s.board->Complete());
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.lates, TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.Plays("PuzzleSolved"), TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.Plays("PopupHide"), TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.popups->ActivePopup(), s.popup) << "nothing closed the board again";
}

// The success handler already finds the board complete with its popup still up; the popup's own
// close handlers (a room resets its hint stage there unless the board is complete) find it
// complete too; the late handler comes after them, and it is the one set when the close ends.
// The keypad closes nothing and plays nothing: its room does.
TYPED_TEST(BoardContractTest, TheLateHandlerRunsOnceThePopupHasClosed) {
  Bench<TypeParam> s;
  s.popup->OnClose([&s] { s.trace.push_back(std::string("closed complete=") + (s.board->Complete() ? "yes" : "no")); });
  if constexpr (TypeParam::kClosesPopup) {
    s.board->OnSuccess([&s] {
      s.trace.push_back(std::string("success complete=") + (s.board->Complete() ? "yes" : "no") +
                        " popup=" + (s.popups->ActivePopup() == s.popup ? "open" : "other"));
      s.board->OnSuccessLate([&s] {
        s.trace.push_back(std::string("new late popup=") +
                          (s.popup->Visible() || s.root->ActiveSelf() ? "there" : "gone"));
      });
    });
  }
  s.Start();
  TypeParam::Solve(s, *s.board, false);
  if constexpr (TypeParam::kClosesPopup) {
    ASSERT_TRUE(s.RunUntil([&s] { return s.trace.size() >= 5; }));
    s.Frames(40);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"success complete=yes popup=open", "sound PuzzleSolved",
                                                 "sound PopupHide", "closed complete=yes", "new late popup=gone"}));
    EXPECT_EQ(s.lates, 0) << "replaced before the close ended";
  } else {
    s.Frames(40);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"success complete=yes popup=open"}));
    EXPECT_EQ(s.popups->ActivePopup(), s.popup);
  }
}

TYPED_TEST(BoardContractTest, ABoughtHintSolvesTheBoardFromAScramble) {
  Bench<TypeParam> s;
  s.Start();
  TypeParam::Scramble(s, *s.board);
  ASSERT_GT(TypeParam::Wrong(*s.board), 0);
  ASSERT_FALSE(s.board->Complete());
  // What the hint dialog calls once its video has closed: the open popup's own hint.
  ASSERT_EQ(s.popup->Hint(), s.board);
  EXPECT_TRUE(s.board->HintShows());
  s.popups->TriggerShowHint();
  ASSERT_TRUE(s.RunUntil([&s] { return s.board->Complete(); }, 2000));
  // Solved, it has nothing to show: a hint bought over its close-up goes to the room's next stage.
  EXPECT_FALSE(s.board->HintShows());
  s.Finish();
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.lates, TypeParam::kClosesPopup ? 1 : 0);
  EXPECT_EQ(s.popups->ShowingPopup(), !TypeParam::kClosesPopup);
}

// What follows a board in the room (small locks, indicator lights) hangs on its per-check list:
// each move's check runs it once, the solving one before the success, and a solved board runs
// it no more.
TYPED_TEST(BoardContractTest, EveryCheckRunsThePerCheckListAndASolvedBoardNoMore) {
  if constexpr (!requires { TypeParam::kChecksList; }) {
    GTEST_SKIP() << "this board has no per-check list";
  } else {
    Bench<TypeParam> s;
    int ringsAtSuccess = -1;
    s.board->OnSuccess([&] { ringsAtSuccess = s.Plays("Bell"); });
    s.Start();
    const int before = s.Plays("Bell");
    TypeParam::MoveOnce(s, *s.board);
    EXPECT_EQ(s.Plays("Bell"), before + 1) << "one move, one check";
    TypeParam::Solve(s, *s.board, false);
    s.Finish();
    ASSERT_TRUE(s.board->Complete());
    EXPECT_GT(ringsAtSuccess, before + 1);
    EXPECT_EQ(s.Plays("Bell"), ringsAtSuccess) << "the solving check runs the list before the success";

    s.Open(*s.popup);
    TypeParam::AfterSolve(s, *s.board);
    s.Frames(40);
    EXPECT_EQ(s.Plays("Bell"), ringsAtSuccess);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
