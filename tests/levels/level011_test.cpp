// Room 11's clock where its session can't look: presses that overlap the solve, the hint bought
// from a moved clock while the player keeps pressing, and a hint bought after the solve. The
// room is found in the main scene's level list; until it is listed there the cases skip.
#include "levels/rooms_001_020/level011.h"

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/levels.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level011";
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";

class Level011 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level011");
    if (id_ < 0) GTEST_SKIP() << "room 11 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level011Clock& Clock() { return Get<Level011Clock>(InRoom("Clock")); }
  Level011ClockButton& Button(const char* name) { return Get<Level011ClockButton>(InRoom("Buttons/") + name); }
  float HandAngle(const char* hand) { return Get<Actor>(InRoom("Clock/") + hand).Rotation(); }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  void ExpectAtTwelve() {
    EXPECT_EQ(Clock().Position00(), 0);
    EXPECT_EQ(Clock().Position01(), 0);
    EXPECT_NEAR(HandAngle("HandLong"), 0, 0.01f);
    EXPECT_NEAR(HandAngle("HandShort"), 0, 0.01f);
  }
  // From the start: one top press and seven bottom ones, each played out.
  void OneBottomPressShort() {
    Button("Top").Activate();
    Seconds(0.4f);
    for (int i = 0; i < 7; ++i) {
      Button("Bottom").Activate();
      Seconds(0.4f);
    }
    ASSERT_EQ(Clock().Position00(), 11);
    ASSERT_EQ(Clock().Position01(), 1);
  }

  int id_ = -1;
};

// The other button's press begins before the solving press turns the hands, and would turn
// them after it: the clock stays at twelve and the room is solved once.
TEST_F(Level011, APressUnderWayWhenTheClockIsSolvedTurnsNothing) {
  OneBottomPressShort();
  Button("Bottom").Activate();
  Button("Top").Activate();
  Seconds(1);
  EXPECT_TRUE(Clock().Solved());
  ExpectAtTwelve();
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_FALSE(Get<Actor>(InRoom("Buttons/Top")).Touchable());
  EXPECT_FALSE(Get<Actor>(InRoom("Buttons/Bottom")).Touchable());
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 8));
  ExpectAtTwelve();
}

// Bought with the hands moved, the hint puts them back to the start and plays the solution;
// the player's taps meanwhile neither add presses nor spoil it.
TEST_F(Level011, AHintFromAMovedClockResetsItAndSolvesItWhateverThePlayerPresses) {
  Tap(InRoom("Buttons/Top"));
  Seconds(0.05f);  // the press is still dimming its button when the hint comes
  ASSERT_TRUE(RunUntil([] { return HintsController::Default()->HintReady(); }, 8));
  Tap(kHintButton);
  ASSERT_TRUE(RunUntil([this] { return Clock().Demonstrating(); }, 1));
  EXPECT_EQ(Preferences().CrystalsBalance(), 4);
  // The player's press and the hint button's; the hint presses after its reset.
  const int clicks = sounds.Count("Click");
  for (int i = 0; i < 6; ++i) {
    Tap(InRoom(i % 2 ? "Buttons/Top" : "Buttons/Bottom"));
    Seconds(0.3f);
  }
  ASSERT_TRUE(RunUntil([this] { return Clock().Solved(); }, 6));
  EXPECT_EQ(sounds.Count("Click"), clicks + 9) << "the hint's nine presses and none of the player's";
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 8));
  ExpectAtTwelve();
}

// Solved by hand, the clock has nothing left to show: a hint bought while the door opens costs
// no crystal and turns no hand back.
TEST_F(Level011, AHintAfterTheSolveCostsNothingAndLeavesTheHandsAtTwelve) {
  OneBottomPressShort();
  Button("Bottom").Activate();
  ASSERT_TRUE(RunUntil([this] { return Clock().Solved(); }, 1));
  ASSERT_TRUE(RunUntil([] { return HintsController::Default()->HintReady(); }, 8));
  const int clicks = sounds.Count("Click");
  Tap(kHintButton);
  Seconds(0.5f);
  EXPECT_FALSE(Clock().Demonstrating());
  EXPECT_EQ(Preferences().CrystalsBalance(), 5);
  Clock().ShowHint();  // as a trigger would
  Seconds(1);
  ExpectAtTwelve();
  EXPECT_LE(sounds.Count("Click"), clicks + 1) << "at most the hint button's own; no press";
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 8));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
