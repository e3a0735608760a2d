// Room 40 in the real main scene, where its session can't look: when the lock starts opening,
// and what a second throw of the switcher sets off. The room is found in the main scene's level
// list; until it is listed there the cases skip.
#include "levels/rooms_021_040/level040.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level040";

class Level040Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level040");
    if (id_ < 0) GTEST_SKIP() << "room 40 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
  }
  Level040Controller& Enter() { return EnterAfresh<Level040Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  long Stages(const char* name) { return std::count(hints.completed.begin(), hints.completed.end(), name); }

  // The pins out, the shield swung, the board solved and the switcher's line in.
  void PowerTheSwitcher(Level040Controller& room) {
    Tap(InRoom("Screwdriver"));
    Land(1);
    Drag(CellPath(1), InRoom("Shield"));
    Until("the pins are out", [&] { return room.PinsOut() == Level040Controller::kPins; });
    Frame();
    Tap(InRoom("Shield"));
    Until("the button wakes", [&] { return Get<Actor>(InRoom("MazePanel/Button")).Touchable(); });
    Get<PowerView>(InRoom("Power01")).SetSpeed(1000);
    Get<MazePuzzleController>(InRoom("MazeBoard")).ShowHint();
    Until(
        "the switcher wakes", [&] { return Get<Actor>(InRoom("Switcher")).Touchable(); }, 20);
  }

  Testing::RecordingHints hints;
  int id_ = -1;
};

// The lattice rises for two seconds after the thrown switcher has shown; the lock's dust and its
// opening wait until it is all the way up, and no line plays on the way to the door.
TEST_F(Level040Room, TheLockOpensOnlyOnceTheLatticeIsUp) {
  Level040Controller& room = Enter();
  PowerTheSwitcher(room);
  engine::SceneObject* lattice = Find(InRoom("Gate/Lattice"));
  const float down = lattice->LocalPosition().y;
  sounds.Clear();
  Tap(InRoom("Switcher"));
  Until(
      "the switcher is on", [&] { return sounds.Count("Gears") == 1; }, 2);
  Seconds(Level040Controller::kLatticeRiseTime - 0.2f);
  EXPECT_GT(lattice->LocalPosition().y, down + 1) << "on its way up";
  EXPECT_FALSE(room.LatticeRaised());
  EXPECT_FALSE(room.CompletionStarted());
  EXPECT_EQ(sounds.Count("LockBigOpen"), 0);

  Until(
      "the door opens", [&] { return room.DoorOpened(); }, 4);
  EXPECT_TRUE(room.LatticeRaised());
  EXPECT_FLOAT_EQ(lattice->LocalPosition().y, Level040Controller::kLatticeRaisedY);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("EnergyLoop"), 0) << "no last line";
}

// A second press on the switcher, the next frame and once it is on, throws nothing more: one
// lever, one winch, one lock, one stage.
TEST_F(Level040Room, TheSwitcherIsThrownOnce) {
  Level040Controller& room = Enter();
  PowerTheSwitcher(room);
  sounds.Clear();
  Tap(InRoom("Switcher"));
  Frame();
  Tap(InRoom("Switcher"));
  EXPECT_FALSE(Get<TapHandler>(InRoom("Switcher")).Enabled());
  Until(
      "the switcher is on", [&] { return sounds.Count("Gears") == 1; }, 2);
  Tap(InRoom("Switcher"));
  Until(
      "the door opens", [&] { return room.DoorOpened(); }, 4);
  Seconds(2);
  EXPECT_EQ(sounds.Count("Lever"), 1);
  EXPECT_EQ(sounds.Count("Gears"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 1);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(Stages(Level040Controller::kSwitcherStage), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
