// Room 36 in the real main scene, where its session can't look: what the lever counts and when,
// and a second press that comes while the pulled lever is still showing. The room is found in the
// main scene's level list; until it is listed there the cases skip.
#include "levels/rooms_021_040/level036.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level036";

class Level036Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level036");
    if (id_ < 0) GTEST_SKIP() << "room 36 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
  }
  Level036Controller& Enter() { return EnterAfresh<Level036Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  long Stages(const char* name) { return std::count(hints.completed.begin(), hints.completed.end(), name); }
  // Takes the item into the bar's first cell and drops it on its target.
  void Use(const std::string& item, const std::string& target) {
    Tap(InRoom(item));
    Land(1);
    Drag(CellPath(1), InRoom(target));
  }
  // The head on the figure, shown: it comes out of the box the key opens.
  void SeatHead() {
    Use("Key", "Box");
    Until("the head is out of the box", [&] { return Find(InRoom("Box/Head"))->ActiveSelf(); });
    Seconds(1);
    Use("Box/Head", "Figure/HeadPlace");
    Seconds(1);
  }

  Testing::RecordingHints hints;
  int id_ = -1;
};

// The hand and the head count once shown on the figure, the key and the box not at all, and the
// crystal only once its line is in: until then the lever stays at rest.
TEST_F(Level036Room, TheLeverIsArmedByTheHandTheHeadAndTheCrystalsPower) {
  Level036Controller& room = Enter();
  PowerView& line = Get<PowerView>(InRoom("Power00"));
  line.SetSpeed(0.01f);
  Use("Hand", "Figure/HandPlace");
  Frame();
  EXPECT_EQ(room.PlacedElementsCount(), 0) << "the hand has not shown yet";
  Seconds(1);
  EXPECT_EQ(room.PlacedElementsCount(), 1);
  SeatHead();
  EXPECT_EQ(room.PlacedElementsCount(), 2) << "the key and the box count for nothing";
  EXPECT_EQ(Stages(Level036Controller::kKeyStage), 1);

  Use("Crystal", "CrystalPlace");
  Seconds(1.5f);
  EXPECT_EQ(room.PlacedElementsCount(), 2) << "seated, but its line is still on its way";
  Tap(InRoom("Lever"));
  Seconds(0.5f);
  EXPECT_FALSE(Find(InRoom("Lever/Pulled"))->ActiveSelf());
  EXPECT_TRUE(Get<Actor>(InRoom("Lever")).Touchable());
  EXPECT_EQ(sounds.Count("MechanicalButton"), 0);

  line.SetSpeed(1000);
  Until("the crystal's power is in the lever", [&] { return room.PlacedElementsCount() == 3; });
  Tap(InRoom("Lever"));
  Until("the door opens", [&] { return room.DoorOpened(); });
  EXPECT_EQ(Stages(Level036Controller::kLeverStage), 1);
}

// Two presses, the second while the pulled lever is still fading in: one pull, one jerk of the
// figure, one end.
TEST_F(Level036Room, ASecondPressWhileTheLeverMovesPullsItOnce) {
  Level036Controller& room = Enter();
  Get<PowerView>(InRoom("Power00")).SetSpeed(1000);
  Use("Hand", "Figure/HandPlace");
  SeatHead();
  Use("Crystal", "CrystalPlace");
  Until("the lever is armed", [&] { return room.PlacedElementsCount() == 3; });
  sounds.Clear();
  Tap(InRoom("Lever"));
  Frame();
  Tap(InRoom("Lever"));
  EXPECT_EQ(room.PlacedElementsCount(), 4);
  EXPECT_FALSE(Get<Actor>(InRoom("Lever")).Touchable());
  Until("the door opens", [&] { return room.DoorOpened(); });
  Seconds(1);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 1);
  EXPECT_EQ(sounds.Count("MetalCreak"), 2);
  EXPECT_EQ(Stages(Level036Controller::kLeverStage), 1);
  EXPECT_EQ(room.PlacedElementsCount(), 4);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
