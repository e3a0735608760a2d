// Room 42 where its session can't look: the spare wheel freed into a bar whose every cell is
// full, and the room's end run once however often the right valve is turned and the grid is
// solved or hinted again. The room is found in the main scene's level list; until it is listed
// there the cases skip.
#include "levels/rooms_041_060/level042.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "core/hints.h"
#include "core/inventory.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kCells = 8;
const std::string kLevel = "/LevelContainer/Level042";

class Level042Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level042");
    if (id_ < 0) GTEST_SKIP() << "room 42 is not in the main scene's level list";
  }
  // A visit of its own, the talk closed line by line until the valve's line runs.
  Level042Controller& Enter() {
    Level042Controller& room = EnterAfresh<Level042Controller>(id_, kLevel, {.tutorial = false});
    Until("the talk is over", [this] {
      if (Get<PowerView>(InRoom("Power01")).Progress() > 0) return true;
      Seconds(0.5f);
      Tap(engine::Vec2{270, 400});
      return false;
    });
    return room;
  }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }
  bool Touchable(const std::string& path) { return Get<Actor>(InRoom(path)).Touchable(); }

  void TurnRightValve() {
    Until("the right valve has its power", [this] { return Touchable("ValveRight"); });
    Tap(InRoom("ValveRight"));
  }
  // The fan stopped, the key taken into cell `cell`, the toolbox opened with it and the wrench
  // taken into the cell the key has left.
  void TakeTheWrench(int cell) {
    TurnRightValve();
    Until("the fan has stopped", [this] { return Item("Key").Enabled() && Touchable("Key"); });
    Tap(InRoom("Key"));
    Land(cell);
    Drag(CellPath(cell), InRoom("Toolbox"));
    Until(
        "the toolbox is open", [this] { return Find(InRoom("Toolbox/Wrench"))->ActiveInHierarchy(); }, 2);
    Tap(InRoom("Toolbox/Wrench"));
    Land(cell);
  }

  int id_ = -1;
};

// Used up, the wrench leaves its cell to the wheel; kept, it leaves none, and the wheel stays
// loose on the pipe for a tap once a cell is free. Either way the clamp takes the wrench once.
TEST_F(Level042Room, TheSpareWheelFreedIntoAFullBarIsNeverLost) {
  for (const bool wrenchUsedUp : {true, false}) {
    SCOPED_TRACE(wrenchUsedUp ? "wrench used up" : "wrench kept");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter();
    Entity* first = FillBarButOne(Find(kLevel), kCells);
    TakeTheWrench(kCells);
    Entity& wrench = Item("Toolbox/Wrench");
    ASSERT_EQ(Cell(kCells).Entity(), &wrench);
    wrench.SetRemoveOnUse(wrenchUsedUp);
    Entity& wheel = Item("SpareValve");
    ASSERT_FALSE(wheel.Owner()->ActiveInHierarchy()) << "held under the clamp";

    Drag(CellPath(kCells), InRoom("Clamp"));
    Frames(2);
    EXPECT_EQ(hints.completed.back(), Level042Controller::kWrenchStage);
    EXPECT_FALSE(Find(InRoom("Clamp"))->ActiveSelf()) << "the clamp takes the wrench once";
    if (wrenchUsedUp) {
      Land(kCells);
      EXPECT_EQ(Cell(kCells).Entity(), &wheel);
      EXPECT_TRUE(wheel.Picked());
    } else {
      EXPECT_EQ(Cell(kCells).Entity(), &wrench);
      Seconds(1);
      EXPECT_FALSE(wheel.Picked());
      EXPECT_TRUE(wheel.Owner()->ActiveInHierarchy());
      EXPECT_TRUE(wheel.Actor()->Touchable());
      Context::Resolve<IInventoryController>()->RemoveEntity(first);
      Tap(InRoom("SpareValve"));
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &wheel);
    }
    EXPECT_EQ(std::count(hints.completed.begin(), hints.completed.end(), Level042Controller::kWrenchStage), 1);
  }
}

// The right valve stays touchable but turns once, before and after the fan has stopped; the
// grid solved by its hint and checked again after the door has opened runs the end no second
// time.
TEST_F(Level042Room, ValvesTurnOnceAndTheDoorOpensOnceWhateverAsksAgain) {
  Level042Controller& room = Enter();
  TakeTheWrench(1);
  Tap(InRoom("ValveRight"));
  Seconds(1.5f);
  EXPECT_TRUE(room.RightValveUsed());
  EXPECT_TRUE(Touchable("ValveRight"));
  EXPECT_EQ(sounds.Count("MetalCreak"), 1);

  Drag(CellPath(1), InRoom("Clamp"));
  Land(1);
  Drag(CellPath(1), InRoom("StemLeft"));
  Until(
      "the left valve takes a turn", [this] { return Touchable("ValveLeft"); }, 2);
  Tap(InRoom("ValveLeft"));
  Tap(InRoom("ValveRight"));
  Until(
      "the button is lit", [this] { return Touchable("Panel/Button"); }, 5);
  EXPECT_EQ(sounds.Count("MetalCreak"), 2);

  Tap(InRoom("Panel/Button"));
  Until(
      "the grid shows", [this] { return Find(InRoom("GridBoard"))->ActiveSelf(); }, 2);
  Seconds(0.8f);
  auto& board = Get<JapPuzzleController>(InRoom("GridBoard"));
  board.ShowHint();
  Until(
      "the door has opened", [this] { return TopDialog() == "LevelComplete"; }, 20);
  board.Check();
  Seconds(3);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 5) << "five plugs, once each";
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
