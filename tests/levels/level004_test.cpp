// Room 4 in the real main scene, started by the level list and played by touches through the
// real input path: the lit button, the close-up power board, its hint stage, the chain to the
// door. Set NOLVEX_SHOTS to a folder to keep pictures of the room at its start, of the board and
// with the door open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level004";
constexpr const char* kRecord = "/UI/Tutorials/Container/RecordButton";
constexpr float kStep = 1.0f / 30;
// The scenario's stages, in order.
constexpr std::size_t kButtonStage = 0;
constexpr std::size_t kSolveStage = 1;

// The real sound service, with every name it is asked to play written down.
class ListeningAudio final : public IAudioController {
 public:
  explicit ListeningAudio(IAudioController* real) : _real(real) {}
  TaskPtr Play(std::string_view name) override {
    plays.emplace_back(name);
    return _real->Play(name);
  }
  void Stop(std::string_view name) override { _real->Stop(name); }
  void Stop(std::string_view name, bool fadeout) override { _real->Stop(name, fadeout); }
  void ReleaseTask(const TaskPtr& task) override { _real->ReleaseTask(task); }

  long Count(std::string_view name) const { return std::count(plays.begin(), plays.end(), name); }

  std::vector<std::string> plays;

 private:
  IAudioController* _real;
};

struct Visit {
  bool tutorial = true;
  bool sounds = true;
};

class Level004 : public ::testing::Test {
 protected:
  Level004() {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    Frames(5);
    audio_ = std::make_unique<ListeningAudio>(Context::Resolve<IAudioController>());
    Testing::Replace<IAudioController>(audio_.get());
  }

  // Starts the room as the level list does and runs until it has been activated.
  void Enter(Visit visit) {
    IPreferencesController& preferences = *Context::Resolve<IPreferencesController>();
    preferences.SetTutorialEnabled(visit.tutorial);
    preferences.SetSoundsEnabled(visit.sounds);
    Context::Resolve<ILevelsHelper>()->PlayLevel(4, false);
    ASSERT_TRUE(WaitUntil([this] { return engine_.GetScene().Find(kRoom) != nullptr; }, 5));
    // The cover opens, then the room is activated and its first line starts.
    ASSERT_TRUE(WaitUntil([this] { return Line("Power00").Progress() > 0; }, 3));
  }

  engine::SceneObject* Find(const std::string& path) {
    engine::SceneObject* object = engine_.GetScene().Find(path);
    if (!object) throw std::runtime_error("no " + path);
    return object;
  }
  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  PowerView& Line(const char* name) { return *Find(InRoom(name))->GetComponent<PowerView>(); }
  PowerPuzzleController& Board() { return *Find(InRoom("PowerBoard"))->GetComponent<PowerPuzzleController>(); }
  Popup& BoardPopup() { return *Find(InRoom("PowerBoard"))->GetComponent<Popup>(); }
  bool ButtonTouchable() { return Find(InRoom("Panel/Button"))->GetComponent<Actor>()->Touchable(); }
  bool RecordShown() { return Find(kRecord)->ActiveSelf(); }
  HintsController& Hints() { return *HintsController::Default(); }
  std::string TopDialog() { return DialogsController::Default()->TopDialogName(); }
  int Balance() { return Context::Resolve<IPreferencesController>()->CrystalsBalance(); }
  bool BoardOpen() { return BoardPopup().Visible() && !BoardPopup().Locked(); }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }

  void Frames(int n) { pointer_.Frames(n); }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kStep))); }
  bool WaitUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
      if (done()) return true;
      pointer_.Frame();
    }
    return done();
  }
  void Tap(const std::string& path) { pointer_.Tap(engine::Probes::ScreenPointOf(*Find(path)).value()); }
  void BackKey() { pointer_.BackKey(); }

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
    PowerPuzzleCell& piece = *Find(InRoom(std::string("PowerBoard/Cells/") + cell))->GetComponent<PowerPuzzleCell>();
    while ((piece.Rotation() + 1) % PowerPuzzleCell::SIDES != piece.HintRotation()) {
      Tap(piece.Owner()->Path());
      Seconds(0.4f);
    }
  }
  void Shot(const char* name) {
    const char* dir = std::getenv("NOLVEX_SHOTS");
    if (!dir) return;
    renderer_->DrawFrame(engine_.GetScene());
    renderer_->SaveScreenshot(std::filesystem::path(dir) / (std::string(name) + ".png"));
  }

  Testing::TempDir data_;
  engine::Engine engine_{engine::EngineOptions{.headless = true,
                                               .fixedDeltaTime = kStep,
                                               .seed = 4,
                                               .seedGiven = true,
                                               .dataDir = data_.path,
                                               .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  std::unique_ptr<engine::Renderer> renderer_ = engine::Renderer::CreateHeadless(540, 960);
  Testing::PointerDriver pointer_{engine_};
  std::unique_ptr<ListeningAudio> audio_;

  void SetUp() override { ui_.Attach(*renderer_); }
};

TEST_F(Level004, WithTheTutorialTheRecordShowsAsTheButtonLightsAndTheSolvedBoardOpensTheDoor) {
  Enter({.tutorial = true});
  Shot("level004_start");
  EXPECT_FALSE(ButtonTouchable()) << "dark while the first line fills";
  EXPECT_FALSE(RecordShown());

  ASSERT_TRUE(WaitUntil([this] { return RecordShown(); }, 3));
  EXPECT_EQ(Line("Power00").Progress(), 1) << "the record comes with the power";
  EXPECT_TRUE(Find(InRoom("Panel/Button/Light"))->ActiveSelf()) << "the light has begun to show";
  EXPECT_EQ(audio_->Count("PowerPlugging"), 1);

  OpenBoard();
  EXPECT_FALSE(RecordShown());
  EXPECT_TRUE(Hints().StageCompleted(kButtonStage));
  EXPECT_EQ(audio_->Count("MechanicalButton"), 1);
  Shot("level004_board");

  EXPECT_GT(SolveByTaps(), 0);
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_EQ(Find(InRoom("Shell/Door"))->LocalPosition(), (engine::Vec3{3.6f, -4.9f, 0}));
  EXPECT_EQ(Line("Power01").Progress(), 1);
  EXPECT_EQ(audio_->Count("PowerPlugging"), 2);
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(4), LevelState::RESOLVED);
  Shot("level004_door");
}

TEST_F(Level004, WithTheTutorialOffNoRecordShowsAndTheButtonIsUsableOnceLit) {
  Enter({.tutorial = false});
  ASSERT_TRUE(WaitUntil([this] { return ButtonTouchable(); }, 3));
  EXPECT_FALSE(RecordShown());
  OpenBoard();
  SolveByTaps();
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_FALSE(RecordShown());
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
  EXPECT_EQ(audio_->Count("MechanicalButton"), 2);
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
  EXPECT_EQ(audio_->Count("PowerPlugging"), 2);
  EXPECT_EQ(audio_->Count("LockBigOpen"), 1);
  EXPECT_EQ(audio_->Count("LevelDoorOpen"), 1);
  EXPECT_EQ(audio_->Count("Applauds"), 1);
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
  EXPECT_EQ(audio_->Count("PuzzleSolved"), 1);
  EXPECT_EQ(audio_->Count("PowerPlugging"), 2);
  EXPECT_EQ(audio_->Count("LockBigOpen"), 1);
  EXPECT_EQ(audio_->Count("LevelDoorOpen"), 1);
  EXPECT_EQ(audio_->Count("Applauds"), 1);
}

TEST_F(Level004, WithSoundsOffTheRoomStillGoesOnToTheDoor) {
  Enter({.tutorial = true, .sounds = false});
  OpenBoard();
  SolveByTaps();
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(4), LevelState::RESOLVED);
}

TEST_F(Level004, ABoughtHintFirstMarksTheButtonThenSolvesTheOpenBoardAndTheDoorOpens) {
  Enter({.tutorial = false});
  Seconds(5);  // the hint button reloads for five seconds after start-up
  const int balance = Balance();
  ASSERT_GT(balance, 1);

  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  Frames(5);
  EXPECT_EQ(Balance(), balance - 1);
  EXPECT_FALSE(BoardPopup().Visible()) << "the first open stage only marks the button";

  OpenBoard();
  Seconds(5);
  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  Frames(5);
  EXPECT_EQ(Balance(), balance - 2);
  ASSERT_TRUE(WaitUntil([this] { return Board().Complete(); }, 5)) << "the board turns its own pieces";
  for (const auto& cell : Board().Cells()) EXPECT_TRUE(Board().IsCellPoweredUp(cell.Get()));
  ASSERT_TRUE(WaitUntil([this] { return DoorOpen(); }, 8));
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(4), LevelState::RESOLVED);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
