// Room 7 in the real main scene, played by touches through the real input path: what its session
// cannot see, the hint stage of the lift's switch, which follows where the lift has to go next.
// Like the room contract, it runs once the room is in the main scene's level list.

#include <gtest/gtest.h>

#include <string>

#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level007";
// The scenario's stages, in order.
constexpr std::size_t kLeverStage = 3;
constexpr std::size_t kCandleStage = 4;

class Level007 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  Level007() : RoomFixture(7) {}

  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level007");
    if (id < 0) GTEST_SKIP() << "room 7 is not in the level list yet";
    PlayLevel(id, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 8));
    ASSERT_TRUE(RunUntil([this] { return LeverTouchable(); }, 3)) << "the switch's line never arrived";
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  bool LeverTouchable() { return Get<Actor>(InRoom("Lever")).Touchable(); }
  bool LeverStage() { return HintsController::Default()->StageCompleted(kLeverStage); }
  // A press, and the lift's move to its end.
  void PressLever() {
    Tap(InRoom("Lever"));
    Frames(2);
    ASSERT_TRUE(RunUntil([this] { return LeverTouchable(); }, 2));
  }
  void HoldLitCandle() {
    Tap(InRoom("Matches"));
    Seconds(1);
    Drag("/UI/Screens/Game/Inventory/Cells/Cell01", InRoom("Candle"));
    Seconds(0.5f);
    Tap(InRoom("Candle"));
    Seconds(1);
  }
};

TEST_F(Level007, TheSwitchsStageStaysOpenWhileTheLiftStillHasToComeDownForTheCandle) {
  PressLever();
  EXPECT_TRUE(LeverStage()) << "down, ready for the candle";
  PressLever();
  EXPECT_FALSE(LeverStage()) << "up again with nothing on it: the next hint is the switch";
  PressLever();
  EXPECT_TRUE(LeverStage());

  HoldLitCandle();
  Drag("/UI/Screens/Game/Inventory/Cells/Cell01", InRoom("Lift/Platform/Target"));
  Frames(2);
  ASSERT_TRUE(Find(InRoom("Lift/Platform/Candle"))->ActiveSelf());
  EXPECT_TRUE(HintsController::Default()->StageCompleted(kCandleStage));
  EXPECT_FALSE(LeverStage()) << "the candle is on: up it goes";
  PressLever();
  EXPECT_TRUE(LeverStage());
  PressLever();
  EXPECT_TRUE(LeverStage()) << "with the candle on, down again is no step back";
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
