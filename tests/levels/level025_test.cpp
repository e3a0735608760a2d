// Room 25's gauge where its session can't look: the arrow's step per solved board in any order,
// the room completing once and only after the turn to the fourth step, also when the last two
// boards' lines arrive within one turn, and nothing repeating when a hint is bought or a gauge
// step is asked for after the solve. The room is found in the main scene's level list; until it
// is listed there the cases skip.
#include "levels/rooms_021_040/level025.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level025";
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";
const char* const kBoards[] = {"MazeBoard00", "GridBoard01", "GridBoard02", "MazeBoard03"};
// Four lines wake the buttons, four come from the solved boards and one runs to the lock.
constexpr int kPlugs = 9;

// An angle in (-180, 180].
float Signed(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a <= -180) a += 360;
  if (a > 180) a -= 360;
  return a;
}

class Level025 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level025");
    if (id_ < 0) GTEST_SKIP() << "room 25 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    ReadTheTalk(5);
    ASSERT_TRUE(RunUntil([this] { return ButtonsLive() == 4; }, 4));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level025Controller& Room() { return Get<Level025Controller>(kRoom); }
  std::string Button(int board) { return InRoom("Panel0" + std::to_string(board) + "/Button"); }
  int ButtonsLive() {
    int live = 0;
    for (int board = 0; board < Level025Controller::kPuzzles; ++board) live += Get<Actor>(Button(board)).Touchable();
    return live;
  }
  float Arrow() { return Signed(Find(InRoom("Gauge/ArrowWrapper/Arrow"))->LocalEulerAngles().z); }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  float LastLine() { return Get<PowerView>(InRoom("Power08")).Progress(); }

  // Through its close-up, looked at for `look` seconds: a maze solved by its own hint, a grid's
  // wrong lamps switched.
  void Solve(int board, float look = 0.8f) {
    Tap(Button(board));
    ASSERT_TRUE(RunUntil([&] { return Find(InRoom(kBoards[board]))->ActiveInHierarchy(); }, 2));
    Seconds(look);
    if (board == 0 || board == 3) {
      Get<MazePuzzleController>(InRoom(kBoards[board])).ShowHint();
      ASSERT_TRUE(RunUntil([&] { return Get<MazePuzzleController>(InRoom(kBoards[board])).Complete(); }, 10));
      return;
    }
    for (const auto& cell : Get<JapPuzzleController>(InRoom(kBoards[board])).Cells()) {
      if (cell && !cell->Valid()) cell->SwitchState();
    }
    ASSERT_TRUE(Get<JapPuzzleController>(InRoom(kBoards[board])).Complete());
  }
  // Solved, its line in and the arrow's turn over.
  void SolveAndSettle(int board) {
    Solve(board);
    ASSERT_TRUE(RunUntil([&] { return Room().PuzzleSolved(board); }, 6)) << "board " << board;
    Seconds(1.2f);
  }

  int id_ = -1;
};

struct Order {
  const char* name;
  std::vector<int> boards;
};
void PrintTo(const Order& order, std::ostream* os) {
  *os << order.name;
}

class Level025Order : public Level025, public ::testing::WithParamInterface<Order> {};

// Whatever the order, each solved board turns the arrow one step from 85 degrees, its button
// goes dead, the door stays shut until the fourth, and then opens once.
TEST_P(Level025Order, EachBoardTurnsTheArrowOneStepAndTheFourthOpensTheDoorOnce) {
  int solved = 0;
  for (int board : GetParam().boards) {
    SolveAndSettle(board);
    ++solved;
    EXPECT_NEAR(Arrow(), Level025Controller::ArrowAngle(solved), 0.01f) << "after board " << board;
    EXPECT_FALSE(Get<Actor>(Button(board)).Touchable()) << "board " << board;
    if (solved < Level025Controller::kPuzzles) {
      EXPECT_FALSE(Room().CompletionStarted()) << "after board " << board;
      EXPECT_EQ(LastLine(), 0);
    }
  }
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_NEAR(Arrow(), -85, 0.01f);
  EXPECT_EQ(sounds.Count("PowerPlugging"), kPlugs);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 4);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

INSTANTIATE_TEST_SUITE_P(Room, Level025Order,
                         ::testing::Values(Order{"PanelOrder", {0, 1, 2, 3}}, Order{"Reversed", {3, 2, 1, 0}},
                                           Order{"GridsBetweenMazes", {1, 3, 0, 2}}),
                         [](const ::testing::TestParamInfo<Order>& param) { return std::string(param.param.name); });

// The two grids solved one straight after the other: their lines arrive a moment apart, so the fourth step cuts the
// third turn short. The cut turn does not complete the room; the turn to the fourth step does,
// after its full second, and the end runs once.
TEST_F(Level025, TheLastTwoLinesArrivingWithinOneTurnCompleteTheRoomOnceAfterTheLastTurn) {
  SolveAndSettle(0);
  SolveAndSettle(3);
  Solve(2, 0.2f);
  ASSERT_TRUE(RunUntil([this] { return !Find(InRoom(kBoards[2]))->ActiveInHierarchy(); }, 1));
  Solve(1, 0.2f);
  ASSERT_TRUE(RunUntil([this] { return Room().PuzzleSolved(1) || Room().PuzzleSolved(2); }, 4));
  ASSERT_FALSE(Room().AllPuzzlesSolved());
  ASSERT_TRUE(RunUntil([this] { return Room().AllPuzzlesSolved(); }, 0.9f)) << "both lines within one turn";
  for (int frame = 0; frame < 27; ++frame) {
    ASSERT_FALSE(Room().CompletionStarted()) << "frame " << frame << " of the last turn";
    ASSERT_EQ(LastLine(), 0) << "frame " << frame << " of the last turn";
    Frame();
  }
  ASSERT_TRUE(RunUntil([this] { return Room().CompletionStarted(); }, 0.3f));
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_NEAR(Arrow(), -85, 0.01f);
  EXPECT_EQ(sounds.Count("PowerPlugging"), kPlugs);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

// After the solve, while the last line fills and again once the door is open: a bought hint
// sells nothing and solves nothing, a board checked again reports nothing, and a gauge step asked
// for again (as a late line or a finished turn would) turns nothing and plays nothing.
TEST_F(Level025, AfterTheSolveAHintOrAnotherGaugeStepRepeatsNothing) {
  for (int board = 0; board < Level025Controller::kPuzzles - 1; ++board) SolveAndSettle(board);
  Solve(3);
  ASSERT_TRUE(RunUntil([this] { return Room().CompletionStarted(); }, 8));
  ASSERT_LT(LastLine(), 1);
  const int crystals = Preferences().CrystalsBalance();
  const auto again = [this] {
    ASSERT_TRUE(RunUntil([] { return HintsController::Default()->HintReady(); }, 8));
    HintsController::Default()->GetHint();
    Room().OnPuzzleSolved();
    for (const char* grid : {"GridBoard01", "GridBoard02"}) Get<JapPuzzleController>(InRoom(grid)).Check();
    for (const char* maze : {"MazeBoard00", "MazeBoard03"}) Get<MazePuzzleController>(InRoom(maze)).Check();
  };
  again();
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  again();
  Seconds(3);
  EXPECT_EQ(Preferences().CrystalsBalance(), crystals);
  EXPECT_NEAR(Arrow(), -85, 0.01f);
  EXPECT_EQ(sounds.Count("PowerPlugging"), kPlugs);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 4);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(ButtonsLive(), 0);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
