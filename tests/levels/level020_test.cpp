// Room 20's pointers where its session can't look: hints bought while the room is busy (before
// the panel has power, while a pointer glides back, while a solved stage's line fills) wait for
// it, so the lines run in order and the pointers stay shut until the line is full; and a hint
// after the last stage costs nothing. The room is found in the main scene's level list; until it
// is listed there the cases skip.
#include "levels/rooms_001_020/level020.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/hints.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level020";
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";
const char* const kPointers[] = {"Pointer00", "Pointer01", "Pointer02"};

class Level020 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level020");
    if (id_ < 0) GTEST_SKIP() << "room 20 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level020Controller& Room() { return Get<Level020Controller>(kRoom); }
  PowerView& Line(int index) { return Get<PowerView>(InRoom("Power0" + std::to_string(index))); }
  bool LineFull(int index) { return Line(index).Progress() >= 1; }
  int Touchable() {
    int count = 0;
    for (const char* name : kPointers) count += Get<Actor>(InRoom(name)).Touchable();
    return count;
  }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  void BuyHint() {
    ASSERT_TRUE(RunUntil([] { return HintsController::Default()->HintReady(); }, 8));
    Tap(kHintButton);
  }
  // Frames until `done`, failing if the pointers ever take touches before it.
  void ShutUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * kFramesPerSecond) && !done(); ++i) {
      ASSERT_EQ(Touchable(), 0) << "frame " << i;
      Frame();
    }
    ASSERT_TRUE(done());
  }

  int id_ = -1;
};

// What the room is busy with when the hint is bought, and how many stages are solved once the
// hint has played.
struct Busy {
  const char* name;
  int stageAfter;
};
void PrintTo(const Busy& busy, std::ostream* os) {
  *os << busy.name;
}

class Level020Busy : public Level020, public ::testing::WithParamInterface<Busy> {
 protected:
  void MakeBusy() {
    const std::string busy = GetParam().name;
    if (busy == "PanelLineFills") return;  // the room has just started
    ASSERT_TRUE(RunUntil([this] { return Touchable() == 3; }, 6));
    if (busy == "PointerGlidesBack") {
      // A third of the way to the first mark, and let go.
      Drag(ScreenOf(InRoom("Pointer00")), ScreenOf(InRoom("Pointer00")) + engine::Vec2{0, 40}, 6);
      ASSERT_EQ(Touchable(), 0);
    } else {
      Room().ShowHint();
      ASSERT_TRUE(RunUntil([this] { return Room().PowerIndex() == 1; }, 4));
      ASSERT_FALSE(LineFull(1));
    }
  }
};

// Whatever the room is busy with when the hint is bought, it solves the next stage only once
// that is over, and the pointers take no touches from the purchase until the stage's line is
// full.
TEST_P(Level020Busy, AHintBoughtWhileTheRoomIsBusyWaitsAndThenSolvesTheNextStage) {
  MakeBusy();
  const int before = Room().PowerIndex();
  Room().ShowHint();  // as the hint's trigger does
  Frame();
  EXPECT_EQ(Room().PowerIndex(), before) << "nothing moves before the room is free";
  const int stage = GetParam().stageAfter;  // also the line the hint's stage fills
  ShutUntil([&] { return Room().PowerIndex() == stage; }, 8);
  EXPECT_TRUE(LineFull(stage - 1)) << "the line before it is full first";
  ShutUntil([&] { return LineFull(stage); }, 8);
  ASSERT_TRUE(RunUntil([this] { return Touchable() == 3; }, 1));
  EXPECT_EQ(Room().CountPositions("p" + std::to_string(stage - 1)), 3);
}

INSTANTIATE_TEST_SUITE_P(Room, Level020Busy,
                         ::testing::Values(Busy{"PanelLineFills", 1}, Busy{"PointerGlidesBack", 1},
                                           Busy{"FirstStageLineFills", 2}),
                         [](const ::testing::TestParamInfo<Busy>& param) { return std::string(param.param.name); });

// Three bought hints solve the room; a fourth while the door opens sells nothing and moves no
// pointer off its violet mark.
TEST_F(Level020, AfterTheLastStageAHintCostsNothingAndThePointersStayOnTheirMarks) {
  for (int stage = 1; stage <= Level020Controller::kStages; ++stage) {
    BuyHint();
    ASSERT_TRUE(RunUntil([&] { return Room().PowerIndex() == stage; }, 8));
  }
  EXPECT_EQ(Preferences().CrystalsBalance(), 2);
  BuyHint();
  Seconds(0.5f);
  EXPECT_EQ(Preferences().CrystalsBalance(), 2);
  Room().ShowHint();
  Room().Check();
  ShutUntil([this] { return DoorOpen(); }, 10);
  EXPECT_EQ(Room().CountPositions("p2"), 3);
  Seconds(2);
  EXPECT_EQ(Touchable(), 0);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 3);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
