// The room kit's board button step in the real main scene, on a small room of the test data: what
// the rooms' sessions cannot reach. A board solved before its line has lit the button (a bought
// hint, a scene list) leaves the button dead when the line arrives, and a state entered again
// neither revives a solved board's button nor runs its solved handler a second time. A quiet
// button that closes the open close-up first shows its board once, however often it is pressed
// while that close-up goes.
#include "levels/room_kit/board_button.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/popups.h"
#include "engine/event_system.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/BoardRoom";

class BoardProbeRoom final : public RoomController {
 public:
  enum class States { Initial };
  friend constexpr auto NamesOf(States) { return std::array{"Initial"}; }

  static void Describe(engine::TypeBuilder<BoardProbeRoom>& type) {
    RoomController::Describe(type, {"PressButton", "SolveBoard"});
    type.Required("_power00View", &BoardProbeRoom::_power00View)
        .Required("_buttonHandler", &BoardProbeRoom::_buttonHandler)
        .Required("_buttonLight", &BoardProbeRoom::_buttonLight)
        .Required("_board", &BoardProbeRoom::_board);
  }

  void Start() override {
    AddRoomState(States::Initial, [this] {
      _step.Set(
          *this, {_buttonHandler.Get(), _board->GetComponent<Popup>(), _buttonLight.Get()}, *_board,
          [this] { ++solvedRuns; }, options);
      _step.FeedFrom(_power00View.Get(), 0);
    });
  }
  void Activate() override { SwitchState(States::Initial); }
  void EnterAgain() { SwitchState(States::Initial); }

  PowerPuzzleController& Board() const { return *_board; }
  PowerView& Line() const { return *_power00View; }
  bool ButtonTouchable() const { return _buttonHandler->Actor()->Touchable(); }

  void Press() const {
    engine::IPointerDownHandler& button = *_buttonHandler;
    button.OnPointerDown(engine::PointerEventData{});
  }

  BoardButton::Options options{.buttonStage = "PressButton", .boardStage = "SolveBoard"};
  int solvedRuns = 0;

 private:
  engine::Handle<PowerView> _power00View;
  engine::Handle<TapHandler> _buttonHandler;
  engine::Handle<View> _buttonLight;
  engine::Handle<PowerPuzzleController> _board;
  BoardButton _step;
};

struct BoardRoomLevels {
  Testing::FakeLevels levels_;
};

class BoardButtonTest : public ::testing::Test, protected BoardRoomLevels, protected Testing::RoomFixture {
 protected:
  // Seeded: the pipe's start is drawn, and must be off the solution for the hint to turn it.
  BoardButtonTest() : RoomFixture(9) {
    engine::TypeRegistry::Component<BoardProbeRoom>("BoardProbeRoom");
    levels_.currentPath = kRoom;
    Testing::Replace<ILevelsController>(&levels_);
  }

  BoardProbeRoom& Enter(BoardButton::Options options = {.buttonStage = "PressButton", .boardStage = "SolveBoard"}) {
    auto& room = *PlaceTestRoom("rooms/board_room.json")->GetComponent<BoardProbeRoom>();
    room.options = options;
    room.Activate();
    return room;
  }
  bool LineFull(const BoardProbeRoom& room) { return room.Line().Progress() >= 1; }
  bool BoardStageCompleted() { return HintsController::Default()->StageCompleted(1); }
};

TEST_F(BoardButtonTest, ABoardSolvedBeforeItsLineArrivesKeepsItsButtonDead) {
  BoardProbeRoom& room = Enter();
  Frames(2);
  ASSERT_FALSE(LineFull(room));
  room.Board().ShowHint();  // a bought hint opens the board and turns its pipe
  ASSERT_TRUE(RunUntil([&room] { return room.solvedRuns > 0; }, 4));
  EXPECT_TRUE(BoardStageCompleted()) << "a hint must not offer the solved board again";

  ASSERT_TRUE(RunUntil([this, &room] { return LineFull(room); }, 5));
  Seconds(1);  // the light has shown
  EXPECT_TRUE(Find(std::string(kRoom) + "/Panel/Button/Light")->ActiveSelf()) << "the line still lights it";
  EXPECT_FALSE(room.ButtonTouchable());
  EXPECT_EQ(room.solvedRuns, 1);
}

TEST_F(BoardButtonTest, AStateEnteredAgainNeitherRevivesASolvedBoardsButtonNorRunsItsSolveTwice) {
  BoardProbeRoom& room = Enter();
  ASSERT_TRUE(RunUntil([&room] { return room.ButtonTouchable(); }, 5));
  Tap(std::string(kRoom) + "/Panel/Button");
  ASSERT_TRUE(RunUntil([&room] { return room.Board().Owner()->ActiveSelf(); }, 2));
  Seconds(0.8f);
  room.Board().ShowHint();  // bought with the board open
  ASSERT_TRUE(RunUntil([&room] { return room.solvedRuns > 0; }, 4));

  room.EnterAgain();
  room.EnterAgain();
  ASSERT_TRUE(RunUntil([this, &room] { return LineFull(room); }, 5)) << "the line plays again";
  Seconds(1);
  EXPECT_FALSE(room.ButtonTouchable());
  EXPECT_EQ(room.solvedRuns, 1);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 1);
  EXPECT_TRUE(HintsController::Default()->StageCompleted(0)) << "closing the solved board reopened nothing";
}

TEST_F(BoardButtonTest, AQuietButtonClosesTheOpenCloseUpFirstAndShowsItsBoardOnce) {
  BoardProbeRoom& room = Enter({.silent = true, .closeOpenFirst = true});
  ASSERT_TRUE(RunUntil([&room] { return room.ButtonTouchable(); }, 5));
  Popup& board = *room.Board().GetComponent<Popup>();
  room.ShowPopup(&board);  // the close-up that is open when the button is pressed
  ASSERT_TRUE(RunUntil([&board] { return board.Visible(); }, 2));
  ASSERT_EQ(sounds.Count("PopupShow"), 1);

  room.Press();
  Frames(2);
  room.Press();  // while the open close-up still goes: no second show
  ASSERT_TRUE(RunUntil([this] { return sounds.Count("PopupShow") > 1; }, 3)) << "shown again once it has gone";
  Seconds(1);
  EXPECT_TRUE(board.Visible());
  EXPECT_EQ(sounds.Count("PopupShow"), 2);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 0);
  EXPECT_EQ(Context::Resolve<IPopupsController>()->ActivePopup(), &board);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
