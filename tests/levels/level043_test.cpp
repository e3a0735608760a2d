// Room 43 where its session can't look: what one check of the board does to the padlocks and the
// block at each stop, and the room's end when the last push and the solved board's late success
// both send the block to the last stop. The room is found in the main scene's level list; until
// it is listed there the cases skip.
#include "levels/rooms_041_060/level043.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level043";
// The cells between the source and the lamps: C1R1 feeds C2R1 (lamp 1, and through C2R0 lamp 0)
// and C1R2, which feeds lamp 2 through C2R2.
const std::array<const char*, 5> kRoute{"C1R1", "C2R1", "C2R0", "C1R2", "C2R2"};
const std::set<std::string> kNone{};
const std::set<std::string> kLamp1{"C1R1", "C2R1"};
const std::set<std::string> kLamps01{"C1R1", "C2R1", "C2R0"};
const std::set<std::string> kLamp2{"C1R1", "C1R2", "C2R2"};
const std::set<std::string> kAllLamps{"C1R1", "C2R1", "C2R0", "C1R2", "C2R2"};

class Level043 : public ::testing::Test, protected Testing::RoomFixture {
 public:
  Level043() : RoomFixture(43) {}

 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level043");
    if (id_ < 0) GTEST_SKIP() << "room 43 is not in the main scene's level list";
    EnterAfresh<Level043Controller>(id_, kRoom, {.tutorial = false});
  }

  std::string InRoom(const std::string& path) { return kRoom + "/" + path; }
  Level043Controller& Room() { return Get<Level043Controller>(kRoom); }
  DragPathHandler& Block() { return Get<DragPathHandler>(InRoom("Block")); }
  PowerPuzzleCell& Cell(const std::string& name) { return Get<PowerPuzzleCell>(InRoom("PowerBoard/Cells/" + name)); }
  bool LockOpen(int i) { return !Find(InRoom("Locks/Lock" + std::to_string(i)))->ActiveSelf(); }
  std::array<bool, 3> LocksOpen() { return {LockOpen(0), LockOpen(1), LockOpen(2)}; }

  // The button once its line has lit it, and the board's close-up open.
  void OpenBoard() {
    Until(
        "the button lit", [this] { return Get<Actor>(InRoom("Panel/Button")).Touchable(); }, 8);
    Tap(InRoom("Panel/Button"));
    Until(
        "the board shown", [this] { return Get<Popup>(InRoom("PowerBoard")).Visible(); }, 3);
  }
  // Taps the cell until it stands at `rotation`, each turn ending (and checking the board) first.
  void TurnTo(const std::string& name, int rotation) {
    PowerPuzzleCell& cell = Cell(name);
    for (int taps = 0; cell.Rotation() != rotation && taps < 6; ++taps) {
      Tap(InRoom("PowerBoard/Cells/" + name));
      Until(
          "the turn of " + name, [&cell] { return !cell.Turning(); }, 2);
      Frame();
    }
    ASSERT_EQ(cell.Rotation(), rotation) << name;
  }
  // The route's cells in `on` at their solution, the others a turn off it.
  void Route(const std::set<std::string>& on) {
    for (const char* name : kRoute) {
      const int hint = Cell(name).HintRotation();
      TurnTo(name, on.contains(name) ? hint : (hint + 1) % 6);
    }
  }
  // Puts the block on a stop at once, without a check.
  void Park(int stop) {
    Block().MoveToNode(Block().GetNodeByName(std::to_string(stop)), 0)->Execute();
    Frames(2);
  }
  void SetLocks(bool open) {
    for (int i = 0; i < 3; ++i) {
      Actor& lock = Get<Actor>(InRoom("Locks/Lock" + std::to_string(i)));
      open ? lock.Hide() : lock.Show();
    }
  }

  int id_ = -1;
};

// One call of the check with a known board, from every lock shut and from every lock open: each
// lit lamp opens its lock and clicks once, also where the lock is open already; at the first two
// stops the first two locks stay open; only the lamp of the block's own stop pushes it, one stop
// at most, and never past the last.
TEST_F(Level043, OneCheckOpensTheLitLocksAndPushesTheBlockOneStopAtMost) {
  struct Case {
    const char* what;
    const std::set<std::string>* route;
    int stop;
    std::array<bool, 3> lit;
    std::array<bool, 3> openFromOpen;
    int stopAfter;
  };
  const Case cases[] = {
      {"nothing lit at stop 0", &kNone, 0, {false, false, false}, {true, true, false}, 0},
      {"nothing lit at stop 1", &kNone, 1, {false, false, false}, {true, true, false}, 1},
      {"nothing lit at stop 2", &kNone, 2, {false, false, false}, {false, false, false}, 2},
      {"nothing lit at stop 3", &kNone, 3, {false, false, false}, {false, false, false}, 3},
      {"lamp 1 at stop 0", &kLamp1, 0, {false, true, false}, {true, true, false}, 0},
      {"lamp 1 at stop 1", &kLamp1, 1, {false, true, false}, {true, true, false}, 2},
      {"lamps 0 and 1 at stop 0", &kLamps01, 0, {true, true, false}, {true, true, false}, 1},
      {"lamps 0 and 1 at stop 2", &kLamps01, 2, {true, true, false}, {true, true, false}, 2},
      {"lamp 2 at stop 0", &kLamp2, 0, {false, false, true}, {true, true, true}, 0},
      {"lamp 2 at stop 3", &kLamp2, 3, {false, false, true}, {false, false, true}, 3},
      // Last: the board is solved, and its late success has sent the block on by then.
      {"every lamp at stop 0", &kAllLamps, 0, {true, true, true}, {true, true, true}, 1},
  };
  OpenBoard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Park(Level043Controller::kLastStop);  // where the checks of the turns below push nothing
    Route(*c.route);
    Seconds(1);  // the solved board's close-up closes, its late success moves the block
    for (const bool openBefore : {false, true}) {
      SetLocks(openBefore);
      Park(c.stop);
      sounds.Clear();
      Room().CheckPower();
      EXPECT_EQ(LocksOpen(), openBefore ? c.openFromOpen : c.lit) << (openBefore ? "from open" : "from shut");
      EXPECT_EQ(Room().BlockStop().value_or(-1), c.stopAfter) << "the block's node changes as its move starts";
      int lit = 0;
      for (const bool l : c.lit) lit += l ? 1 : 0;
      EXPECT_EQ(sounds.Count("MechanicalButton01"), lit);
      Seconds(0.8f);  // the push ends
    }
  }
}

// The check that lights the last lamp with the block at stop "2" pushes it to the last stop and
// solves the board, whose late success sends it there too: both ask for the room's end, which
// runs once.
TEST_F(Level043, TheLastPushAndTheSolvedBoardBothEndTheRoomWhichEndsOnce) {
  int arrivals = 0;
  Block().OnCurrentNodeChanged([&arrivals](DragPathHandler* block) {
    if (block->CurrentNode()->name == "3") ++arrivals;
  });
  OpenBoard();
  // Lamp 2 out of reach while lamps 0 and 1 come on: each check with them lit pushes the block.
  TurnTo("C2R2", (Cell("C2R2").HintRotation() + 1) % 6);
  for (const char* name : {"C1R2", "C2R0", "C1R1", "C2R1"}) TurnTo(name, Cell(name).HintRotation());
  for (int taps = 0; Room().BlockStop().value_or(-1) != 2 && taps < 3; ++taps) {
    Tap(InRoom("PowerBoard/Cells/C0R0"));
    Until(
        "the filler's turn", [this] { return !Cell("C0R0").Turning(); }, 2);
  }
  ASSERT_EQ(Room().BlockStop().value_or(-1), 2);
  ASSERT_EQ(arrivals, 0);
  ASSERT_FALSE(Room().CompletionStarted());

  TurnTo("C2R2", Cell("C2R2").HintRotation());
  EXPECT_TRUE(Get<PowerPuzzleController>(InRoom("PowerBoard")).Complete());
  Until(
      "the door open", [this] { return TopDialog() == "LevelComplete"; }, 15);
  Seconds(2);
  EXPECT_EQ(arrivals, 2) << "the last push and the late success";
  EXPECT_TRUE(Room().CurrentStateEquals(Level043Controller::States::Complete));
  EXPECT_EQ(sounds.Count("PowerPlugging"), 5) << "four plugs on the way, the last line's once";
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(sounds.Count("Applauds"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
