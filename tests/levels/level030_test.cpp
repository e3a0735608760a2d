// Room 30's bottles where its session can't look: what a pour moves and when each bottle is free
// again; the room completes once, and neither a pour nor a hint after the solve changes anything;
// the bought hint pours the solution from the start whatever the board shows, and a hint that the
// player's taps broke is on sale again. Until the room is in the main scene's level list the cases
// skip.
#include "levels/rooms_021_040/level030.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level030";
// Frames of one cell's step (0.1 s at 30 frames a second).
constexpr int kStepFrames = 3;

class Level030 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level030");
    if (id_ < 0) GTEST_SKIP() << "room 30 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    ASSERT_TRUE(RunUntil([this] { return Room().Ready(); }, 2)) << "the violet bottle fills";
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level030Controller& Room() { return Get<Level030Controller>(kRoom); }
  Level030Bottle& Bottle(int i) { return Get<Level030Bottle>(InRoom("Bottles/Bottle0" + std::to_string(i))); }
  Level030Control& Control(int i) { return Get<Level030Control>(InRoom("Pour/Control0" + std::to_string(i))); }
  std::array<int, 3> Powers() { return {Bottle(0).GetPower(), Bottle(1).GetPower(), Bottle(2).GetPower()}; }
  // Pours by the player's taps, each waited out.
  void Pours(const std::vector<int>& controls) {
    for (int c : controls) {
      Tap(InRoom("Pour/Control0" + std::to_string(c)));
      Seconds(0.8f);
    }
  }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  HintsController& Hints() { return *HintsController::Default(); }

  int id_ = -1;
};

// Green holds 5, amber 3, violet 8; control k pours: 0 amber-green, 1 green-amber, 2 amber-violet,
// 3 green-violet, 4 violet-green, 5 violet-amber.
constexpr std::array<int, 6> kSource{1, 0, 1, 0, 2, 2};
struct Pour {
  const char* name;
  std::vector<int> before;  // pours that set the board up
  int control;
  int moved;
  std::array<int, 3> after;
};
void PrintTo(const Pour& pour, std::ostream* os) {
  *os << pour.name;
}

class Level030Pours : public Level030, public ::testing::WithParamInterface<Pour> {};

// A pour moves what the source holds or the target has room for; both bottles change a cell at
// once, the source is free again n steps later, the target (and the check) one step after that.
TEST_P(Level030Pours, APourMovesWhatFitsOneCellAStep) {
  const Pour& pour = GetParam();
  Pours(pour.before);
  const std::array<int, 3> start = Powers();
  Level030Control& control = Control(pour.control);
  control.Activate();
  if (pour.moved > 0) {
    EXPECT_NE(Powers(), start) << "the first cell moves at once";
  }
  Level030Bottle& source = Bottle(kSource[static_cast<std::size_t>(pour.control)]);
  int sourceFree = source.Locked() ? -1 : 0;
  int boardFree = -1;
  for (int frame = 1; frame <= 40 && boardFree < 0; ++frame) {
    Frame();
    if (sourceFree < 0 && !source.Locked()) sourceFree = frame;
    if (Room().Ready()) boardFree = frame;
  }
  EXPECT_EQ(Powers(), pour.after);
  EXPECT_NEAR(sourceFree, pour.moved * kStepFrames, 1) << "the source is free n steps after the press";
  EXPECT_NEAR(boardFree, (pour.moved + 1) * kStepFrames, 1) << "the target is free (n + 1) steps after the press";
  EXPECT_EQ(sounds.Count("Lever"), static_cast<int>(pour.before.size()) + 1) << "every pour sounds, also an empty one";
  EXPECT_FALSE(Room().Solved());
}

INSTANTIATE_TEST_SUITE_P(Room, Level030Pours,
                         ::testing::Values(Pour{"VioletIntoAmberFillsIt", {}, 5, 3, {0, 3, 5}},
                                           Pour{"VioletIntoGreenFillsIt", {}, 4, 5, {5, 0, 3}},
                                           Pour{"FromTheEmptyGreenNothing", {}, 1, 0, {0, 0, 8}},
                                           Pour{"AmberIntoTheFullGreenNothing", {4, 5}, 0, 0, {5, 3, 0}},
                                           Pour{"GreenIntoAmberUntilFull", {4, 5, 2}, 1, 3, {2, 3, 3}},
                                           Pour{"AmberEmptiesIntoViolet", {5}, 2, 3, {0, 0, 8}}),
                         [](const ::testing::TestParamInfo<Pour>& param) { return std::string(param.param.name); });

// Taps while a pour runs, and on a button that still springs back, pour nothing.
TEST_F(Level030, TapsWhileABottleFillsOrTheButtonSpringsBackPourNothing) {
  Tap(InRoom("Pour/Control05"));
  Tap(InRoom("Pour/Control00"));
  Seconds(0.8f);
  EXPECT_EQ(Powers(), (std::array<int, 3>{0, 3, 5}));
  Tap(InRoom("Pour/Control01"));  // from the empty green: free after one step, the button still springs
  Frames(kStepFrames + 2);
  ASSERT_TRUE(Room().Ready());
  ASSERT_TRUE(Control(1).Locked());
  Control(1).Activate();
  Seconds(0.5f);
  EXPECT_EQ(sounds.Count("Lever"), 2);
}

// The solve by hand enters the end once; a pour and a hint after it change nothing and sell
// nothing.
TEST_F(Level030, APourOrAHintAfterTheSolveDoesNothing) {
  Pours({5, 0, 5, 0, 3, 0, 5, 0});
  ASSERT_TRUE(Room().Solved());
  EXPECT_TRUE(Room().CompletionStarted());
  for (int c = 0; c < 6; ++c)
    EXPECT_FALSE(Find(InRoom("Pour/Control0" + std::to_string(c)))->GetComponent<Actor>()->Touchable());
  const int balance = Preferences().CrystalsBalance();
  Room().ShowHint();  // as the hint's trigger does
  Control(3).Activate();
  Frame();
  EXPECT_TRUE(Room().Ready()) << "no bottle fills again";
  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_EQ(Powers(), (std::array<int, 3>{4, 0, 4}));
  EXPECT_EQ(Preferences().CrystalsBalance(), balance);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 3) << "two lamps and the lock, once each";
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

// From a scrambled board the hint empties the small bottles, fills the violet and pours the
// solution; the stage is taken while it pours.
TEST_F(Level030, TheHintPoursTheSolutionFromTheStartWhateverTheBoardShows) {
  Pours({4, 1});
  ASSERT_EQ(Powers(), (std::array<int, 3>{2, 3, 3}));
  Room().ShowHint();
  EXPECT_TRUE(Hints().StageCompleted(0)) << "a second hint sells nothing while this one pours";
  Seconds(0.9f);
  EXPECT_EQ(Powers(), (std::array<int, 3>{0, 0, 8}));
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 15));
  EXPECT_EQ(Powers(), (std::array<int, 3>{4, 0, 4}));
  Seconds(2);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

// The player's taps between the hint's presses break its pouring: the room stays unsolved and the
// hint is on sale again; bought again, it solves the room.
TEST_F(Level030, AHintThePlayerBrokeIsOnSaleAgain) {
  Room().ShowHint();
  Seconds(1.5f);                  // the reset and the first pour, violet into amber
  Tap(InRoom("Pour/Control04"));  // violet into green: the hint's next pours find other amounts
  ASSERT_TRUE(RunUntil([this] { return !Room().AutoSolving(); }, 12));
  EXPECT_FALSE(Room().Solved());
  EXPECT_FALSE(Hints().StageCompleted(0));
  Room().ShowHint();
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 15));
  EXPECT_EQ(Powers(), (std::array<int, 3>{4, 0, 4}));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
