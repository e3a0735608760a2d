// The on/off grid board in its close-up over a small room: the real popup service, both cameras,
// presses through the event system; sounds, the scene camera, the back-key layers and the
// dialogs are recorders. The frame step 1/32 s is exact in binary, so waits can be counted.
// Set NOLVEX_SHOTS to a folder to keep the pictures of the self-solving board.
#include "level_framework/jap_puzzle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/interface.h"
#include "core/popups.h"
#include "core/register_types.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "level_framework/board_test.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Tween and hint times in these tests are turned into frames with this step: 0.2 s is 6.4 steps,
// so a tween of that length is over on the 7th frame, and 8 frames (0.25 s) leave a margin.
constexpr float kStep = 1.0f / 32;
using State = JapPuzzleCell::State;
using Testing::Replace;

class NoInformation final : public IInformationDialogController {
 public:
  void SetInfo(const std::string&) override {}
};

// Throws on a missing file, so a wrong path is reported by name and does not surface later as a
// parse error on empty text.
std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  if (!in) throw std::runtime_error("no test file " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tests compare the returned shared_ptr with the one a renderer holds. That is a comparison of
// pointers, so it relies on a repeated load of one path giving the same sprite object.
std::shared_ptr<engine::Sprite> Art(const std::string& name) {
  return engine::Assets::Load<engine::Sprite>("sprites/boards/grid/" + name + ".json");
}

// What the board reported, in order, with the sounds heard between.
struct Reports {
  std::vector<std::string> trace;
  int successes = 0;
  int lates = 0;
};

struct GridScene {
  GridScene() : core(kStep) {
    // The lambda keeps a pointer to this GridScene, so the scene has to stay where it was
    // constructed.
    sounds.note = [this](const std::string& name) { reports.trace.push_back("sound " + name); };
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<IInterfaceController>(&layers);
    Replace<IDialogsController>(&dialogs);
    Replace<IInformationDialogController>(&information);
    auto room =
        engine::SceneData::ParseTemplate("boards/grid/popup_scene.json", ReadTestFile("boards/grid/popup_scene.json"));
    engine::SceneData::Build(*room, core.engine.GetScene().Root());
    popups = Testing::GetOrThrow<PopupsController>(core.engine.GetScene(), "/Popups");
    // The popup service is itself a component of the room, so it can be registered after Build has
    // made it, unlike the recorders above.
    Replace<IPopupsController>(popups);
    popupCamera = Testing::GetOrThrow<engine::Camera>(core.engine.GetScene(), "/Cameras/PopupCamera");
  }

  // A board template of the game's assets, or one of the test data when testFile is set, built
  // under the room (inactive, as a level's popups are).
  JapPuzzleController* Load(const std::string& path, bool testFile = false) {
    auto data =
        testFile ? engine::SceneData::ParseTemplate(path, ReadTestFile(path)) : engine::SceneData::LoadTemplate(path);
    engine::SceneObject* object = engine::SceneData::Instantiate(*data, Find("/Room"));
    // Listen, Open, Cell and the helpers built on them dereference board and popup, so Load has to
    // run before them. A second Load would point them all at the newer board.
    board = object->GetComponent<JapPuzzleController>();
    if (!board) throw std::runtime_error("no board in " + path);
    popup = object->GetComponent<Popup>();
    Frames(1);
    return board;
  }
  // Counts and traces both results.
  void Listen() {
    board->OnSuccess([this] {
      ++reports.successes;
      // Complete and ShowingPopup are read while the callback runs, so the trace tells what a
      // listener sees at that moment, not the state once the frame is over.
      reports.trace.push_back(std::string("success complete=") + (board->Complete() ? "yes" : "no") +
                              " showing=" + (popups->ShowingPopup() ? "yes" : "no"));
    });
    board->OnSuccessLate([this] {
      ++reports.lates;
      reports.trace.push_back(std::string("late visible=") + (popup->Visible() ? "yes" : "no") +
                              " active=" + (popup->Owner()->ActiveSelf() ? "yes" : "no"));
    });
  }
  // Through the board's own popup, until it has settled.
  void Open() {
    popup->ShowPopupAsync();
    // A fatal assertion in a helper leaves the helper alone: if the popup doesn't settle, the
    // failure is recorded and the calling test still goes on.
    ASSERT_TRUE(RunUntil([this] { return popup->Visible() && !popup->Locked(); }));
  }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  JapPuzzleCell* Cell(const std::string& name) {
    return Testing::GetOrThrow<JapPuzzleCell>(core.engine.GetScene(), board->Owner()->Path() + "/Cells/" + name);
  }
  engine::SpriteRenderer* Renderer(const std::string& name) {
    return Cell(name)->Owner()->GetComponent<engine::SpriteRenderer>();
  }
  // Uses the popup camera because the close-up is what a finger touches. The position is taken at
  // the time of the call, so the board should have settled before a press is aimed.
  engine::Vec2 ScreenOf(const std::string& name) {
    return popupCamera->WorldToScreenPoint(Cell(name)->Owner()->Position());
  }
  // A finger down and up on the cell, over two frames.
  void Tap(const std::string& name) { pointer.Tap(ScreenOf(name)); }
  void Frames(int n) { pointer.Frames(n); }
  bool RunUntil(const std::function<bool()>& condition, int limit = 120) {
    // The condition is tested before each frame, so one that already holds costs no frame. It is
    // evaluated again for the return value and must therefore give the same answer twice. The
    // default limit of 120 frames is 3.75 s of game time.
    for (int i = 0; i < limit && !condition(); ++i) pointer.Frame();
    return condition();
  }
  int Plays(const std::string& name) const {
    int n = 0;
    for (const auto& play : sounds.plays) n += play == name;
    return n;
  }
  engine::Image Draw(const std::string& name) {
    // Renders the scene as it stands, without a pointer or engine frame, so taking a picture does
    // not move tweens or routines on.
    renderer->DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / ("grid_" + name + ".png"));
    }
    return renderer->ReadPixels();
  }

  // Declaration order matters here. Members are destroyed in reverse, so the recorders and the log
  // declared above core outlive the engine whose components may still hold pointers to them, while
  // physics, events and the pointer, which are built from core.engine, go before it.
  Reports reports;
  Testing::RecordingSounds sounds;
  Testing::RecordingCamera camera;
  Testing::LayerStack layers;
  Testing::RecordingDialogs dialogs;
  NoInformation information;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  // These four point into the scene and are not owned here. The constructor fills the first two,
  // Load the other two.
  PopupsController* popups = nullptr;
  engine::Camera* popupCamera = nullptr;
  JapPuzzleController* board = nullptr;
  Popup* popup = nullptr;
};

class JapPuzzleTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    // Templates name their components by type, so both registrations have to come before the first
    // GridScene parses one.
    RegisterStageTypes();
    RegisterJapPuzzleTypes();
  }
};

const std::vector<std::string> kGrid = {"Cell00", "Cell01", "Cell02", "Cell10", "Cell11",
                                        "Cell12", "Cell20", "Cell21", "Cell22"};
// In row.json all five cells start Off, and C1 and C3 need On. The wrong cells are thus separated
// by a right one, which shows whether a hint skips C2.
const std::vector<std::string> kRow = {"C0", "C1", "C2", "C3", "C4"};

// ---- start and toggles ----

TEST_F(JapPuzzleTest, ABoardNeedingEveryCellOffIsUnsolvedAtStartAndTheFirstPressMakesOneCellWrong) {
  GridScene s;
  s.Load("props/boards/grid/board_3x3.json");
  s.Listen();
  s.Open();
  EXPECT_EQ(s.board->Rows(), 3);
  EXPECT_EQ(s.board->Columns(), 3);
  ASSERT_EQ(s.board->Cells().size(), kGrid.size());
  for (const auto& name : kGrid) {
    JapPuzzleCell* cell = s.Cell(name);
    EXPECT_EQ(cell->CurrentState(), State::Off) << name;
    EXPECT_TRUE(cell->Valid()) << name;
    EXPECT_EQ(cell->Controller(), s.board) << name << " finds the board two levels up";
    EXPECT_EQ(s.Renderer(name)->GetSprite(), Art("cell_off")) << name;
  }
  EXPECT_FALSE(s.board->Complete()) << "only a toggle checks";
  EXPECT_EQ(s.reports.successes, 0);

  s.Tap("Cell11");
  EXPECT_EQ(s.Cell("Cell11")->CurrentState(), State::On);
  EXPECT_FALSE(s.Cell("Cell11")->Valid());
  EXPECT_EQ(s.Renderer("Cell11")->GetSprite(), Art("cell_on"));
  // A press changes its own cell and leaves the neighbours as they were.
  for (const auto& name : kGrid) {
    if (name != "Cell11") {
      EXPECT_TRUE(s.Cell(name)->Valid()) << name;
    }
  }
  EXPECT_FALSE(s.board->Complete());
  EXPECT_EQ(s.reports.successes, 0);
  EXPECT_EQ(s.Plays("Click"), 1);

  s.Tap("Cell11");
  EXPECT_EQ(s.Renderer("Cell11")->GetSprite(), Art("cell_off"));
  EXPECT_TRUE(s.board->Complete()) << "every cell Off again";
  EXPECT_EQ(s.reports.successes, 1);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "JapPuzzle"), 0);
}

TEST_F(JapPuzzleTest, ASecondQuickPressFinishesTheFirstTintAndPunchBeforeStartingItsOwn) {
  GridScene s;
  s.Load("boards/grid/row.json", true);
  s.Open();
  JapPuzzleCell* cell = s.Cell("C1");
  engine::SceneObject* object = cell->Owner();
  engine::SpriteRenderer* renderer = s.Renderer("C1");
  cell->MarkForHint();
  // 8 frames are 0.25 s, past the 0.2 s tint, so the press below starts from the full colour.
  s.Frames(8);
  ASSERT_EQ(renderer->GetColor(), JapPuzzleCell::kNeedsOnTint);

  s.pointer.Press(s.ScreenOf("C1"));
  const engine::Color halfCleared = renderer->GetColor();
  const engine::Vec3 firstPunch = object->LocalScale();
  EXPECT_NE(halfCleared, engine::Color::White()) << "the tint clears over 0.2 s";
  EXPECT_NE(firstPunch, engine::Vec3(1, 1, 1));
  s.pointer.Release();

  // This press comes two frames, about 0.06 s, after the first, well inside both running tweens.
  s.pointer.Press(s.ScreenOf("C1"));
  EXPECT_EQ(renderer->GetColor(), engine::Color::White()) << "the first colour tween was finished first";
  // Both scales are sampled one frame into a punch. They can be equal only if the second began
  // from the same scale as the first; a punch added to a half-finished one would differ.
  EXPECT_EQ(object->LocalScale(), firstPunch) << "the second punch starts from the full size";
  EXPECT_EQ(cell->CurrentState(), State::Off);
  EXPECT_EQ(s.Plays("Click"), 2);
  s.pointer.Release();

  s.Frames(16);
  EXPECT_EQ(object->LocalScale(), engine::Vec3(1, 1, 1));
  EXPECT_EQ(renderer->GetColor(), engine::Color::White());
}

TEST_F(JapPuzzleTest, AStateWithoutAPictureShowsNoneAndTheLastEntryOfAStateWins) {
  struct Case {
    const char* cell;
    std::shared_ptr<engine::Sprite> on;
  };
  GridScene s;
  s.Load("boards/grid/data_entries.json", true);
  s.Open();
  // Bare has no picture for On and Twice lists On more than once. The second tap returns each to
  // Off, which also shows that a renderer left without a sprite gets one again.
  for (const Case& c : {Case{"Bare", nullptr}, Case{"Twice", Art("cell_on")}}) {
    SCOPED_TRACE(c.cell);
    JapPuzzleCell* cell = s.Cell(c.cell);
    EXPECT_EQ(cell->GetDataByState(State::On).state, State::On);
    EXPECT_EQ(cell->GetDataByState(State::On).sprite, c.on);
    s.Tap(c.cell);
    EXPECT_EQ(cell->CurrentState(), State::On);
    EXPECT_EQ(s.Renderer(c.cell)->GetSprite(), c.on);
    s.Tap(c.cell);
    EXPECT_EQ(s.Renderer(c.cell)->GetSprite(), Art("cell_off"));
  }
}

TEST_F(JapPuzzleTest, MarkForHintTintsOnlyWrongCellsRedOrGreenByTheStateTheyNeed) {
  GridScene s;
  s.Load("boards/grid/row.json", true);
  s.Open();
  s.Cell("C2")->SwitchState();  // On, needs Off
  s.Frames(10);                 // the toggle's own white tween is over
  // Scene lists reach it by name.
  auto operation = engine::TypeRegistry::FindComponentType("JapPuzzleCell")->FindMethod("MarkForHint");
  ASSERT_NE(operation, nullptr);
  for (const auto& name : kRow) operation->invoke(*s.Cell(name), nullptr);
  // 3 frames are about 0.09 s, near the middle of the tint; the 5 further down bring it to 0.25 s,
  // past its end.
  s.Frames(3);
  const engine::Color partway = s.Renderer("C1")->GetColor();
  EXPECT_NE(partway, engine::Color::White());
  EXPECT_NE(partway, JapPuzzleCell::kNeedsOnTint) << "over 0.2 s";
  s.Frames(5);
  EXPECT_EQ(s.Renderer("C0")->GetColor(), engine::Color::White()) << "right: left alone";
  EXPECT_EQ(s.Renderer("C1")->GetColor(), JapPuzzleCell::kNeedsOnTint);
  EXPECT_EQ(s.Renderer("C2")->GetColor(), JapPuzzleCell::kNeedsOffTint);
  EXPECT_EQ(s.Renderer("C3")->GetColor(), JapPuzzleCell::kNeedsOnTint);

  s.Tap("C1");  // a toggle clears the tint
  s.Frames(7);
  EXPECT_EQ(s.Renderer("C1")->GetColor(), engine::Color::White());
  // The toggle of C1 clears its own tint and leaves the other marked cells tinted.
  EXPECT_EQ(s.Renderer("C3")->GetColor(), JapPuzzleCell::kNeedsOnTint);
}

// ---- the hint ----

TEST_F(JapPuzzleTest, AHintTogglesTheWrongCellsInListOrderAThirdOfASecondApartInOnePass) {
  GridScene s;
  s.Load("boards/grid/row.json", true);
  s.Listen();
  // Load leaves the board inactive, and this test skips Open, so it has to be switched on by hand
  // before the hint can run its routine.
  s.board->Owner()->SetActive(true);  // on its own, with no popup open
  s.Frames(1);

  s.board->ShowHint();
  EXPECT_EQ(s.Cell("C1")->CurrentState(), State::On) << "the first step runs at once";
  EXPECT_EQ(s.Cell("C3")->CurrentState(), State::Off);
  EXPECT_EQ(s.Plays("Click"), 1);
  EXPECT_FALSE(s.board->Complete());
  const float hinted = engine::Time::TimeSinceStart();

  ASSERT_TRUE(s.RunUntil([&] { return s.Cell("C3")->CurrentState() == State::On; }, 40));
  const float waited = engine::Time::TimeSinceStart() - hinted;
  EXPECT_GE(waited, JapPuzzleController::kHintStepDelay);
  // The wait ends on the first frame at or past the delay, so it can be late by up to one step.
  // For a third of a second, 10 frames (0.3125 s) are too short and the 11th (0.34375 s) ends it.
  // The small extra term absorbs float rounding.
  EXPECT_LT(waited, JapPuzzleController::kHintStepDelay + kStep + 1e-4f);
  EXPECT_TRUE(s.board->Complete()) << "right after the fourth toggle";
  EXPECT_EQ(s.reports.successes, 1);
  EXPECT_EQ(s.core.engine.GetScene().LiveRoutineCount(), 1u) << "the pass still waits after its last toggle";

  // 12 frames are 0.375 s, longer than one hint delay, so the wait after C3 is over.
  s.Frames(12);
  EXPECT_EQ(s.core.engine.GetScene().LiveRoutineCount(), 0u) << "one pass, then the routine ends";
  for (const char* name : {"C0", "C2", "C4"}) EXPECT_EQ(s.Cell(name)->CurrentState(), State::Off) << name;
  EXPECT_EQ(s.Plays("Click"), 2);
  EXPECT_FALSE(s.popups->ShowingPopup()) << "the hint opens no popup";
  EXPECT_EQ(s.reports.successes, 1);
}

TEST_F(JapPuzzleTest, ABoughtHintSolvesAScrambledBoardThroughItsPopupHeadless) {
  GridScene s;
  s.Load("props/boards/grid/board_sample.json");
  s.Listen();
  s.Open();

  // Random presses, never the one that would solve the board, until several cells are wrong.
  const auto wrongCells = [&s] {
    int n = 0;
    for (const auto& name : kGrid) n += s.Cell(name)->Valid() ? 0 : 1;
    return n;
  };
  // A fixed seed gives the same presses on each run, so a failure can be repeated.
  engine::Random::InitState(20240917);
  // Goes on until there have been at least 8 presses and at least 4 cells are wrong; either
  // condition alone is not enough to stop.
  for (int presses = 0; presses < 8 || wrongCells() < 4;) {
    ASSERT_LT(presses, 100);
    // kGrid has nine names, so the index must stay within 0 to 8 and the upper bound 9 has to be
    // exclusive.
    const std::string& name = kGrid[static_cast<std::size_t>(engine::Random::Range(0, 9))];
    // With a single wrong cell left, pressing it would solve the board and close the popup. Such a
    // pick is dropped without counting as a press, and another is drawn.
    if (wrongCells() == 1 && !s.Cell(name)->Valid()) continue;
    s.Tap(name);
    ++presses;
  }
  s.Frames(12);  // the punches settle
  const int wrong = wrongCells();
  ASSERT_FALSE(s.board->Complete());
  s.Draw("scrambled");

  // What the hint dialog calls once its video has closed.
  ASSERT_EQ(s.popup->Hint(), s.board);
  const int clicks = s.Plays("Click");
  s.popups->TriggerShowHint();
  // Nine wrong cells at worst mean eight waits of 11 frames, 88 in all, which fits in the limit of
  // 100.
  ASSERT_TRUE(s.RunUntil([&] { return s.board->Complete(); }, 9 * 10 + 10));
  // The popup is closing; finish the last punch so the picture shows the lamps at rest.
  for (const auto& name : kGrid) {
    // The cell's object and its renderer are separate tween targets, so each has to be completed.
    engine::Tweens::Complete(s.Cell(name)->Owner());
    engine::Tweens::Complete(s.Renderer(name));
  }
  const engine::Image solved = s.Draw("solved");
  EXPECT_EQ(s.Plays("Click") - clicks, wrong) << "each wrong cell toggled once";
  for (const auto& name : kGrid) {
    JapPuzzleCell* cell = s.Cell(name);
    EXPECT_TRUE(cell->Valid()) << name;
    // The solution is a plus sign: the middle row and the middle column lit, the four corners
    // dark.
    const bool lit = name == "Cell01" || name == "Cell10" || name == "Cell11" || name == "Cell12" || name == "Cell21";
    EXPECT_EQ(cell->CurrentState(), lit ? State::On : State::Off) << name;
    // The lamp's middle on screen: bright when lit, dark when not.
    const engine::Vec2 p = s.ScreenOf(name);
    // Screen points count y from the bottom and image rows from the top, hence the flip: in a
    // picture 960 high, y = 480 is row 479.
    const engine::Rgba8 pixel = solved.At(static_cast<int>(p.x), solved.height - 1 - static_cast<int>(p.y));
    if (lit) {
      EXPECT_GT(pixel.r, 220) << name;
      EXPECT_GT(pixel.g, 200) << name;
    } else {
      EXPECT_LT(pixel.r, 90) << name;
    }
  }

  // The late report comes after the success report, once the popup has had time to close, so it
  // needs more frames.
  ASSERT_TRUE(s.RunUntil([&] { return s.reports.lates > 0; }));
  EXPECT_EQ(s.reports.successes, 1);
  EXPECT_EQ(s.reports.lates, 1);
  EXPECT_FALSE(s.popups->ShowingPopup());
  EXPECT_EQ(s.Plays("PuzzleSolved"), 1);
}

// ---- success ----

// The player racing the hint for the last cell is part of every board's contract; a second hint
// bought while the first still runs is this board's own: both passes run.
TEST_F(JapPuzzleTest, ASecondHintOverlappingTheFirstReportsSuccessOnce) {
  GridScene s;
  s.Load("boards/grid/row.json", true);
  s.Listen();
  s.Open();
  s.board->ShowHint();
  ASSERT_EQ(s.Cell("C1")->CurrentState(), State::On);
  // Two frames are about 0.06 s, so the first pass is still waiting between C1 and C3 when the
  // second starts.
  s.Frames(2);
  s.board->ShowHint();
  // The second pass finds C1 already right, and its first step, which runs at once, toggles C3 and
  // solves the board.
  EXPECT_TRUE(s.board->Complete());
  // 40 frames are 1.25 s: enough for the first pass to wake, find C3 right and leave it alone, and
  // for the late report to arrive. A pass that toggled from a list made at its start would turn C3
  // Off again.
  s.Frames(40);
  EXPECT_EQ(s.reports.successes, 1);
  EXPECT_EQ(s.reports.lates, 1);
  EXPECT_EQ(s.Plays("PuzzleSolved"), 1);
  EXPECT_EQ(s.Plays("Click"), 2) << "no cell toggled twice";
  for (const auto& name : kRow) EXPECT_TRUE(s.Cell(name)->Valid()) << name;
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
