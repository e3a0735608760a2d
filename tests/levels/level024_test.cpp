// Room 24's board where its session can't look: the check after a press and the hint's check both
// finding the switches set solve the board once; a hint after the solve does nothing; presses while
// a press springs back or while the board is dark count for nothing; and the diaphragm opens by
// its steps. The room is found in the main scene's level list; until it is listed there the cases
// skip.
#include "levels/rooms_021_040/level024.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/material.h"
#include "engine/tween.h"
#include "level_framework/hints.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level024";
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";
const std::string kCell = "/UI/Screens/Game/Inventory/Cells/Cell01";

class Level024 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level024");
    if (id_ < 0) GTEST_SKIP() << "room 24 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    Seconds(1);
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level024Controller& Room() { return Get<Level024Controller>(kRoom); }
  void Press(const char* button) { Tap(InRoom(std::string("Board/") + button)); }
  // Presses with the spring-back waited out after each.
  void Presses(const std::vector<const char*>& buttons) {
    for (const char* button : buttons) {
      Press(button);
      Seconds(0.6f);
    }
  }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  float Radius() {
    return engine::Assets::Load<engine::Material>("materials/level024_diaphragm.json")
        ->GetFloat(Level024Controller::kRadiusProperty, -1);
  }

  int id_ = -1;
};

// Both checks see the switches set: the last press's, 0.5 s after it, and the hint's, 0.4 s after
// the hint; or two hints at once. The board is solved, the room completed, once.
struct Checks {
  const char* name;
  bool lastPress;  // the last press sets the switches
  int hints;
};
void PrintTo(const Checks& checks, std::ostream* os) {
  *os << checks.name;
}

class Level024Checks : public Level024, public ::testing::WithParamInterface<Checks> {};

TEST_P(Level024Checks, TwoChecksFindingTheSwitchesSetSolveTheBoardOnce) {
  // Required: up, down, middle. The first switch up, the third selected.
  Presses({"ButtonTop", "ButtonTop", "ButtonRight", "ButtonRight"});
  if (GetParam().lastPress) {
    Press("ButtonTop");
    Seconds(0.1f);
  }
  for (int i = 0; i < GetParam().hints; ++i) Room().ShowHint();
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_TRUE(Room().Solved());
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_TRUE(HintsController::Default()->StageCompleted(HintsController::Default()->Stages().size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Room, Level024Checks,
                         ::testing::Values(Checks{"LastPressAndHint", true, 1}, Checks{"TwoHints", false, 2}),
                         [](const ::testing::TestParamInfo<Checks>& param) { return std::string(param.param.name); });

// Solved by hand, the board takes no hint: nothing moves, no sound, no check, no crystal spent.
TEST_F(Level024, AHintAfterTheSolveDoesNothing) {
  Presses({"ButtonTop", "ButtonTop", "ButtonRight", "ButtonRight", "ButtonTop"});
  ASSERT_TRUE(Room().Solved());
  const int balance = Preferences().CrystalsBalance();
  Room().ShowHint();  // as the hint's trigger does
  Frame();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(engine::Tweens::IsTweening(Find(InRoom("Board/Switch0" + std::to_string(i)))));
  }
  Tap(kHintButton);
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(1);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(Preferences().CrystalsBalance(), balance);
  EXPECT_EQ(Room().SwitchesPositions(), (std::vector<int>{2, 0, 1}));
}

// A press while the last one springs back, or while the board is dark, changes nothing and makes
// no sound; the board takes presses again once powered.
TEST_F(Level024, PressesWhileBusyOrDarkCountForNothing) {
  Press("ButtonTop");
  Frames(2);
  Press("ButtonTop");
  Press("ButtonRight");
  Seconds(0.6f);
  EXPECT_EQ(Room().SwitchesPositions(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Room().CurrentSwitchId(), 0);
  EXPECT_EQ(sounds.Count("Lever"), 1);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 0);

  Tap(InRoom("BoardCrystal"));
  ASSERT_TRUE(RunUntil([this] { return Room().MinigameLocked(); }, 3));
  Presses({"ButtonTop", "ButtonRight"});
  EXPECT_EQ(Room().SwitchesPositions(), (std::vector<int>{1, 0, 0})) << "the switches stay where they were";
  EXPECT_EQ(sounds.Count("Lever"), 1);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 0);

  // Powered again from the head's crystal, the board goes on from there.
  Tap(InRoom("Robot/Head"));
  Seconds(1.5f);
  Drag(ScreenOf(kCell), ScreenOf(InRoom("Robot/Head/Slot")), 10);
  EXPECT_FLOAT_EQ(Radius(), 0) << "shut until the crystal has shown";
  std::vector<float> steps;
  for (int i = 0; i < 60 && Radius() < 0.549f; ++i) {
    Frame();
    if (steps.empty() ? Radius() > 0 : Radius() != steps.back()) steps.push_back(Radius());
  }
  ASSERT_EQ(steps.size(), 11u) << "0.05 to 0.55";
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], 0.05f * (i + 1), 1e-4f);
  Seconds(0.3f);
  Tap(InRoom("Robot/Head/HeadCrystal"));
  Seconds(1);
  Drag(ScreenOf(kCell), ScreenOf(InRoom("BoardSocket")), 10);
  ASSERT_TRUE(RunUntil([this] { return !Room().MinigameLocked(); }, 5));
  Presses({"ButtonTop"});
  EXPECT_EQ(Room().SwitchesPositions(), (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(sounds.Count("Lever"), 2);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
