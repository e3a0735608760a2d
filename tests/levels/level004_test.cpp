// Room 4 in the real main scene, started by the level list and played by touches through the
// real input path: the lit button, the close-up power board, its hint stage, the chain to the
// door. Set NOLVEX_SHOTS to a folder to keep pictures of the room at its start, of the board and
// with the door open.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/context.h"
#include "core/levels.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level004";
constexpr const char* kRecord = "/UI/Tutorials/Container/RecordButton";
// The scenario's stages, in order.
constexpr std::size_t kButtonStage = 0;
constexpr std::size_t kSolveStage = 1;

struct Visit {
  bool tutorial = true;
  bool sounds = true;
};

// Seeded as the sessions run it, which fixes the board's start.
class Level004 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  Level004() : RoomFixture(4) {}

  // Starts the room as the level list does and runs until it has been activated.
  void Enter(Visit visit) {
    PlayLevel(4, {.tutorial = visit.tutorial, .sounds = visit.sounds});
    ASSERT_TRUE(RunUntil([this] { return Scene().Find(kRoom) != nullptr; }, 5));
    // The cover opens, then the room is activated and its first line starts.
    ASSERT_TRUE(RunUntil([this] { return Line("Power00").Progress() > 0; }, 3));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  PowerView& Line(const char* name) { return Get<PowerView>(InRoom(name)); }
  PowerPuzzleController& Board() { return Get<PowerPuzzleController>(InRoom("PowerBoard")); }
  Popup& BoardPopup() { return Get<Popup>(InRoom("PowerBoard")); }
  bool ButtonTouchable() { return Get<Actor>(InRoom("Panel/Button")).Touchable(); }
  bool RecordShown() { return Find(kRecord)->ActiveSelf(); }
  HintsController& Hints() { return *HintsController::Default(); }
  bool BoardOpen() { return BoardPopup().Visible() && !BoardPopup().Locked(); }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }
  bool WaitUntil(const std::function<bool()>& done, float seconds) { return RunUntil(done, seconds); }

  // Waits for the lit button (closing the record when it shows) and presses it.
  void OpenBoard() {
    ASSERT_TRUE(WaitUntil([this] { return ButtonTouchable(); }, 3));
    if (RecordShown()) {
      Tap(std::string(kRecord) + "/Panel/CloseButton");
      Seconds(0.5f);  // the room takes touches once the record's dimming has faded
    }
    Tap(InRoom("Panel/Button"));
    ASSERT_TRUE(WaitUntil([this] { return BoardOpen(); }, 2));
  }
  // Taps each piece that turns until it stands at its solution; stops as soon as the board is
  // solved. Returns the number of taps.
  int SolveByTaps() {
    int taps = 0;
    for (const auto& handle : Board().Cells()) {
      PowerPuzzleCell* cell = handle.Get();
      if (!cell || cell->LockRotation()) continue;
      while (!Board().Complete() && cell->Rotation() != cell->HintRotation()) {
        Tap(cell->Owner()->Path());
        ++taps;
        Seconds(0.4f);  // the turn, then the check
      }
    }
    EXPECT_TRUE(Board().Complete());
    return taps;
  }
  // Taps a piece until one more turn puts it at its solution.
  void BringOneTurnShort(const char* cell) {
    PowerPuzzleCell& piece = Get<PowerPuzzleCell>(InRoom(std::string("PowerBoard/Cells/") + cell));
    while ((piece.Rotation() + 1) % PowerPuzzleCell::SIDES != piece.HintRotation()) {
      Tap(piece.Owner()->Path());
      Seconds(0.4f);
    }
  }
};

TEST_F(Level004, WithTheTutorialTheRecordShowsAsTheButtonLightsAndTheSolvedBoardOpensTheDoor) {
  Enter({.tutorial = true});
  Shot("level004_start");
  EXPECT_FALSE(ButtonTouchable()) << "dark while the first line fills";
  EXPECT_FALSE(RecordShown());

  ASSERT_TRUE(WaitUntil([this] { return RecordShown(); }, 3));
  EXPECT_EQ(Line("Power00").Progress(), 1) << "the record comes with the power";
  EXPECT_TRUE(Find(InRoom("Panel/Button/Light"))->ActiveSelf()) << "the light has begun to show";
  EXPECT_EQ(sounds.Count("PowerPlugging"), 1);

  OpenBoard();
  EXPECT_FALSE(RecordShown());
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage));
  EXPECT_EQ(sounds.Count("MechanicalButton"), 1);
  Shot("level004_board");

  EXPECT_GT(SolveByTaps(), 0);
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_EQ(Find(InRoom("Shell/Door"))->LocalPosition(), (engine::Vec3{3.6f, -4.9f, 0}));
  EXPECT_EQ(Line("Power01").Progress(), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 2);
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(4), LevelState::RESOLVED);
  Shot("level004_door");
}

TEST_F(Level004, TheBoardClosedUnsolvedReopensTheButtonsStage) {
  Enter({.tutorial = false});
  OpenBoard();
  ASSERT_TRUE(Hints().StageCompleted(kButtonStage));
  BackKey();
  ASSERT_TRUE(WaitUntil([this] { return !BoardPopup().Visible(); }, 2));
  EXPECT_FALSE(Board().Complete());
  EXPECT_FALSE(Hints().StageCompleted(kButtonStage));
  EXPECT_EQ(Line("Power01").Progress(), 0);

  Seconds(0.3f);
  OpenBoard();
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage)) << "a second press marks it again";
}

TEST_F(Level004, TheSolvedBoardsCloseRunsTheLateHandlerAndTheCloseHandlerFindsTheBoardComplete) {
  Enter({.tutorial = false});
  OpenBoard();
  SolveByTaps();
  // Solved: the popup is closing, and nothing of the chain has begun yet.
  ASSERT_TRUE(BoardPopup().Locked());
  EXPECT_EQ(Line("Power01").Progress(), 0);

  ASSERT_TRUE(WaitUntil([this] { return !BoardPopup().Visible(); }, 2));
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage)) << "the close handler saw a complete board";
  ASSERT_TRUE(WaitUntil([this] { return Line("Power01").Progress() > 0; }, 1)) << "the late handler plays line 1";
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage));
}

TEST_F(Level004, TheButtonStaysUsableAfterTheSolveAndShowsTheSolvedBoardAgainWithoutASecondChain) {
  Enter({.tutorial = false});
  OpenBoard();
  SolveByTaps();
  ASSERT_TRUE(WaitUntil([this] { return !BoardPopup().Visible(); }, 2));

  // While the power runs on to the lock, the button still opens the board, solved.
  ASSERT_TRUE(WaitUntil([this] { return ButtonTouchable(); }, 1));
  Tap(InRoom("Panel/Button"));
  ASSERT_TRUE(WaitUntil([this] { return BoardOpen(); }, 2));
  EXPECT_TRUE(Board().Complete());
  EXPECT_EQ(sounds.Count("MechanicalButton"), 2);
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage));
  EXPECT_FALSE(Hints().StageCompleted(kSolveStage)) << "no other stage bears the button's name";
  // A tap on a solved board's piece turns nothing.
  const int rotation = Board().Cells()[1]->Rotation();
  Tap(InRoom("PowerBoard/Cells/C1R0"));
  Seconds(0.4f);
  EXPECT_EQ(Board().Cells()[1]->Rotation(), rotation);

  BackKey();
  ASSERT_TRUE(WaitUntil([this] { return !BoardPopup().Visible(); }, 2));
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage)) << "closing a solved board reopens nothing";
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  Seconds(2);
  // One chain for the visit: one last line, one lock, one door.
  EXPECT_EQ(sounds.Count("PowerPlugging"), 2);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(sounds.Count("Applauds"), 1);
}

TEST_F(Level004, TwoLastTurnsEndingTogetherRunTheChainOnce) {
  Enter({.tutorial = false});
  OpenBoard();
  for (const char* cell : {"C2R0", "C1R1", "C1R0"}) BringOneTurnShort(cell);
  Tap(InRoom("PowerBoard/Cells/C2R0"));
  Seconds(0.4f);
  ASSERT_FALSE(Board().Complete());
  // Both turns run at once and each one's check finds both lamps lit.
  Tap(InRoom("PowerBoard/Cells/C1R1"));
  Tap(InRoom("PowerBoard/Cells/C1R0"));
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  Seconds(2);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 2);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
  EXPECT_EQ(sounds.Count("Applauds"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
