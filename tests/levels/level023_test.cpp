// Room 23's safe where its session can't look: the frame that brings the powered safe onto the
// floor ends the room, and the safe staying there does not click, mark its stage or open the
// door again; the switch's hint stage is marked while the unpowered safe waits at the top and
// cleared, frame after frame, while the powered one does, with the hint's goal moved to the
// bottom, and marked again as soon as the powered safe is sent down. The room is found in the main scene's level list;
// until it is listed there the cases skip.
#include "levels/rooms_021_040/level023.h"

#include <gtest/gtest.h>

#include <string>

#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/power_puzzle.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level023";
const std::string kFirstCell = "/UI/Screens/Game/Inventory/Cells/Cell01";

class Level023 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level023");
    if (id_ < 0) GTEST_SKIP() << "room 23 is not in the main scene's level list";
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level023Controller& Room() { return Get<Level023Controller>(kRoom); }
  bool Touchable(const std::string& path) { return Get<Actor>(InRoom(path)).Touchable(); }
  // A point beside the track, past its end at `y`: the switch takes an end's node only once the
  // finger has brought it there.
  engine::Vec2 SwitchEnd(float y) { return ScreenOf(Find(InRoom("SwitchPanel"))->Position() + engine::Vec3{0, y, 0}); }
  void SwitchUp() { Drag(ScreenOf(InRoom("SwitchPanel/Switch")), SwitchEnd(0.9f), 10); }
  void SwitchDown() { Drag(ScreenOf(InRoom("SwitchPanel/Switch")), SwitchEnd(-0.9f), 10); }
  bool StageMarked(const std::string& name) {
    const HintsController& hints = *HintsController::Default();
    for (std::size_t i = 0; i < hints.Stages().size(); ++i) {
      if (hints.Stages()[i]->Name() == name) return hints.StageCompleted(i);
    }
    throw std::runtime_error("no stage " + name);
  }

  // The jumper seated and the safe raised until its door takes taps.
  void RaiseTheSafe() {
    Tap(InRoom("Hand"));
    Until(
        "the jumper free", [this] { return Touchable("Hand/Jumper"); }, 3);
    Tap(InRoom("Hand/Jumper"));
    Until(
        "the socket powered", [this] { return Touchable("JumperSocket"); }, 6);
    Seconds(1);
    Drag(ScreenOf(kFirstCell), ScreenOf(InRoom("JumperSocket")), 10);
    Until(
        "the switch live", [this] { return Touchable("SwitchPanel/Switch"); }, 2);
    SwitchUp();
    Until(
        "the door at the top", [this] { return Touchable("SafeRig/Safe/Door"); }, 12);
  }
  // The board solved by its own hint and the lever pulled, the safe still at the top.
  void PowerTheSafe() {
    Tap(InRoom("SafeRig/Safe/Door"));
    Until(
        "the board shown", [this] { return Find(InRoom("PowerBoard"))->ActiveInHierarchy(); }, 2);
    Seconds(1);
    Get<PowerPuzzleController>(InRoom("PowerBoard")).ShowHint();
    Until(
        "the lever free", [this] { return Touchable("SafeRig/Safe/Lever"); }, 20);
    Tap(InRoom("SafeRig/Safe/Lever"));
    Until(
        "the safe powered", [this] { return Room().SafePowered(); }, 3);
  }

  int id_ = -1;
};

TEST_F(Level023, ThePoweredSafeEndsTheRoomOnceHoweverLongItStaysOnTheFloor) {
  RaiseTheSafe();
  PowerTheSafe();
  SwitchDown();
  Until(
      "the safe on the floor", [this] { return Room().CurrentStateEquals(Level023Controller::States::Complete); }, 8);
  EXPECT_LE(Room().SafeY(), Room().SafeBottomPosition() + Level023Controller::kBottomBand);
  EXPECT_TRUE(StageMarked(Level023Controller::kSwitchStage));
  Until(
      "the door open", [this] { return TopDialog() == "LevelComplete"; }, 10);
  Seconds(3);
  EXPECT_EQ(sounds.Count("MechanicalButton01"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_TRUE(Room().CurrentStateEquals(Level023Controller::States::Complete));
}

// Lowered before the lever, the safe goes all the way down and nothing else happens; raised
// again, its door is back in reach.
TEST_F(Level023, TheUnpoweredSafeLetDownOnlyWaitsOnTheFloor) {
  RaiseTheSafe();
  SwitchDown();
  Frame();
  EXPECT_FALSE(Touchable("SafeRig/Safe/Door")) << "out of reach as soon as it heads down";
  Seconds(6);
  EXPECT_FLOAT_EQ(Room().SafeY(), Room().SafeBottomPosition());
  EXPECT_TRUE(Room().CurrentStateEquals(Level023Controller::States::Safe));
  EXPECT_EQ(sounds.Count("MechanicalButton01"), 0);
  EXPECT_FALSE(Touchable("SafeRig/Safe/Door"));
  SwitchUp();
  Until(
      "the door at the top again", [this] { return Touchable("SafeRig/Safe/Door"); }, 8);
}

TEST_F(Level023, AtTheTopTheSwitchStageIsMarkedUntilTheSafeHasPowerThenClearedEveryFrame) {
  const Actor& goal = Get<Actor>(InRoom("SwitchPanel/Goal"));
  RaiseTheSafe();
  Frames(5);
  EXPECT_TRUE(StageMarked(Level023Controller::kSwitchStage));
  EXPECT_GT(goal.Transform()->LocalPosition().y, 0.56f) << "the hint drags the switch up";
  PowerTheSafe();
  EXPECT_LT(goal.Transform()->LocalPosition().y, -0.56f) << "and now down";
  for (int frame = 0; frame < 10; ++frame) {
    HintsController::Default()->CompleteStage(Level023Controller::kSwitchStage);  // as if marked in between
    Frame();
    ASSERT_FALSE(StageMarked(Level023Controller::kSwitchStage)) << "frame " << frame;
  }
  // Sent down, the switch has done what the hint asks: nothing more to sell on the way.
  SwitchDown();
  Frame();
  EXPECT_TRUE(StageMarked(Level023Controller::kSwitchStage));
  EXPECT_GT(Room().SafeY(), Room().SafeBottomPosition() + Level023Controller::kBottomBand) << "still on its way";
  EXPECT_FALSE(Room().CurrentStateEquals(Level023Controller::States::Complete));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
