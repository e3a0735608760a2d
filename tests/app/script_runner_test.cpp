/*
 * Plays short scripts against a headless engine and checks what the game notices: pointer and back
 * key per frame, the number of frames, and the failure message. The fixture builds a small scene
 * and hooks Update to append one FrameInput a frame to frames_. Play parses a script, attaches a
 * ScriptRunner to the engine and calls Frame until the runner has finished or failed. The fixed
 * time step makes frame counts exact, so an index in frames_ tells when a step acted. frames_
 * keeps growing over several Play calls in a test unless it is cleared.
 */
#include "app/script_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/camera.h"
#include "engine/probes.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {
namespace {

// Has no behaviour; it only gives the enabled and disabled conditions a component to look at.
struct ScriptTestSwitch : engine::Component {};

// What the game saw of the pointer and the back key in one frame.
struct FrameInput {
  // down and up mark the frame in which the button changes, held the frames it stays pressed; the
  // back key is read as Escape on its way down.
  bool down = false, up = false, held = false, backDown = false, backUp = false;
  // In pixels from the bottom-left, while script points count from the top-left.
  engine::Vec2 position;
};

// A 540 x 960 screen over a camera of size 5 at the origin: 96 pixels per unit, so the world
// point (1, 2) is at (366, 672) from the bottom-left and (366, 288) from the top-left.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  // Each frame advances 0.02 s, except the first, whose step is zero; the frame counts expected
  // below rest on this.
  ScriptRunnerTest() : engine_(engine::EngineOptions{.headless = true, .fixedDeltaTime = 0.02f}) {
    // Scripts name component types by text, so the type must be registered before a condition can
    // find it.
    engine::TypeRegistry::Component<ScriptTestSwitch>("ScriptTestSwitch");
    engine::Scene& scene = engine_.GetScene();
    engine::SceneObject* camera = scene.CreateObject("Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>()->SetOrthographicSize(5);
    door_ = scene.CreateObject("Door");
    // Counted from the screen's centre (270, 480): 270 + 1 * 96 = 366 and 480 + 2 * 96 = 672.
    door_->SetPosition({1, 2});
    door_->AddComponent<engine::TextRenderer>()->SetText("Room 1");
    // Starts disabled, so that one component serves both a passing 'disabled' and a failing
    // 'enabled'.
    door_->AddComponent<ScriptTestSwitch>()->SetEnabled(false);
    engine::SceneObject* hidden = scene.CreateObject("Hidden");
    hidden->SetActive(false);
    // Lamp is inactive only through its parent, which conditions and taps must notice.
    scene.CreateObject("Lamp", hidden);
    // Record what update sees, each frame.
    engine_.AddHook(engine::FramePhase::Update, [this] {
      const engine::InputState& in = engine_.Input();
      frames_.push_back({in.GetMouseButtonDown(0), in.GetMouseButtonUp(0), in.GetMouseButton(0),
                         in.GetKeyDown(engine::Key::Escape), in.BackKeyUp(), in.MousePosition()});
    });
  }
  // Probes are shared by the whole process and some capture this, so they are cleared before the
  // fixture goes, and the next test starts without them.
  ~ScriptRunnerTest() override { engine::Probes::Clear(); }

  // Runs frames as Engine::Run does until the session asks to quit (or maxFrames); returns the
  // failure, empty when the script passed. Frame by frame, so one engine can play several scripts.
  std::string Play(std::string_view text, int64_t maxFrames = 1000, ScriptRunnerSettings settings = {}) {
    // Read before settings is moved into the runner below.
    bool quits = settings.quitWhenDone;
    ScriptRunner runner(engine_, ParseScriptText(text, "s.txt"), std::move(settings));
    // maxFrames also ends a script that does not finish. With quitWhenDone off, finishing does not
    // stop the loop; failure or maxFrames does.
    for (int64_t i = 0; i < maxFrames && !runner.Failed() && !(quits && runner.Finished()); ++i) engine_.Frame();
    // Kept in the fixture, as the runner is destroyed on return.
    finished_ = runner.Finished();
    return runner.Failed() ? runner.Failure() : "";
  }

  engine::Engine engine_;
  engine::SceneObject* door_ = nullptr;
  std::vector<FrameInput> frames_;
  bool finished_ = false;
};

TEST_F(ScriptRunnerTest, TapByPathPressesThenReleasesAtTheObjectsScreenPoint) {
  EXPECT_EQ(Play("tap /Door"), "");
  ASSERT_GE(frames_.size(), 2u);
  EXPECT_TRUE(frames_[0].down);
  EXPECT_FALSE(frames_[0].up);
  EXPECT_EQ(frames_[0].position, (engine::Vec2{366, 672}));
  EXPECT_FALSE(frames_[1].down);
  EXPECT_TRUE(frames_[1].up);
  EXPECT_EQ(frames_[1].position, (engine::Vec2{366, 672}));
  // A tap is two frames, press and release at the same point, and the script is finished with the
  // release.
  EXPECT_EQ(frames_.size(), 2u);
}

// Uses Engine::Run instead of Play to show that the runner itself makes the engine stop, well
// before the 100 frames are up.
TEST_F(ScriptRunnerTest, TheFrameLoopStopsWhenTheSessionEnds) {
  {
    ScriptRunner runner(engine_, ParseScriptText("back\nwait 1 frame", "s.txt"));
    engine_.Run(100);
    EXPECT_TRUE(runner.Finished());
  }
  EXPECT_EQ(frames_.size(), 4u);  // press, release, one frame of waiting, and the frame it ends in
  EXPECT_TRUE(engine_.QuitRequested());
  EXPECT_EQ(engine_.ExitCode(), 0);

  // A fresh engine, since engine_ has already been asked to quit.
  engine::Engine other(engine::EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  // The wait takes two frames and the assert fails in the third, so 'back' is not played and the
  // exit code becomes 1.
  ScriptRunner failing(other, ParseScriptText("wait 2 frames\nassert exists /Nope\nback", "s.txt"));
  other.Run(100);
  EXPECT_EQ(other.Clock().frameCount, 3);
  EXPECT_EQ(other.ExitCode(), 1);
}

// The y is turned over against the height: 960 - 288 = 672, and the corner 0 0 becomes (0, 960).
TEST_F(ScriptRunnerTest, PointsCountFromTheTopLeft) {
  EXPECT_EQ(Play("tap 366 288\ntap 0 0"), "");
  ASSERT_EQ(frames_.size(), 4u);
  EXPECT_EQ(frames_[0].position, (engine::Vec2{366, 672}));  // the door's point, as a screenshot shows it
  EXPECT_TRUE(frames_[2].down);
  EXPECT_EQ(frames_[2].position, (engine::Vec2{0, 960}));
}

TEST_F(ScriptRunnerTest, LocatorsOfTheUiComeBeforeTheCamera) {
  engine::Probes::RegisterLocator("ui", [this](const engine::SceneObject& o) -> std::optional<engine::Vec2> {
    if (&o == door_) return engine::Vec2{10, 20};
    // No value means that this locator does not know the object, and the search goes on to the
    // camera.
    return std::nullopt;
  });
  EXPECT_EQ(Play("tap /Door\ntap /Camera"), "");
  ASSERT_EQ(frames_.size(), 4u);
  EXPECT_EQ(frames_[0].position, (engine::Vec2{10, 20}));
  EXPECT_EQ(frames_[2].position, (engine::Vec2{270, 480}));  // not the UI's: the camera places it
}

TEST_F(ScriptRunnerTest, DragMovesAlongEvenPointsThenReleases) {
  // In the engine's coordinates the drag runs from (0, 0) to (100, 200), so each of the four moves
  // advances 25 and 50.
  EXPECT_EQ(Play("drag 0 960 to 100 760 in 4 frames"), "");
  // Press at the start, four moves, release at the end: six frames.
  ASSERT_EQ(frames_.size(), 6u);
  EXPECT_TRUE(frames_[0].down);
  EXPECT_EQ(frames_[0].position, (engine::Vec2{0, 0}));
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(frames_[i].held);
    EXPECT_FALSE(frames_[i].down || frames_[i].up);
    EXPECT_EQ(frames_[i].position, (engine::Vec2{25.0f * i, 50.0f * i})) << "move " << i;
  }
  EXPECT_TRUE(frames_[5].up);
  // The fourth move already stands here, so the release comes without a jump.
  EXPECT_EQ(frames_[5].position, (engine::Vec2{100, 200}));
}

TEST_F(ScriptRunnerTest, BackKeyGoesDownThenUp) {
  EXPECT_EQ(Play("back"), "");
  ASSERT_EQ(frames_.size(), 2u);
  EXPECT_TRUE(frames_[0].backDown);
  EXPECT_FALSE(frames_[0].backUp);
  EXPECT_TRUE(frames_[1].backUp);
}

TEST_F(ScriptRunnerTest, StepsAfterInputSeeTheGamesAnswer) {
  // The game hides the door when it sees a release; the assert after the tap must see that.
  engine_.AddHook(engine::FramePhase::Update, [this] {
    if (engine_.Input().GetMouseButtonUp(0)) door_->SetActive(false);
  });
  // Frame 1 holds the first assert and the press, frame 2 the release that the hook answers. The
  // runner acts before Update, so an assert in frame 2 would still find the door active.
  EXPECT_EQ(Play("assert active /Door\ntap /Door\nassert inactive /Door"), "");
  EXPECT_EQ(frames_.size(), 3u);  // assert and tap share the first frame; the last assert needs its own
}

TEST_F(ScriptRunnerTest, ConditionsOnObjectsComponentsAndTexts) {
  struct Case {
    const char* condition;
    const char* failure;  // empty: holds
  };
  // Hidden is switched off itself and Lamp through its parent, and the messages tell these apart.
  // A text must match in full: 'Room' does not match 'Room 1'.
  const Case cases[] = {
      {"active /Door", ""},
      {"active /Hidden/Lamp", "/Hidden/Lamp is inactive in the hierarchy"},
      {"active /Hidden", "/Hidden is inactive"},
      {"active /Nope", "no object /Nope"},
      {"inactive /Hidden/Lamp", ""},
      {"inactive /Door", "/Door is active"},
      {"exists /Hidden/Lamp", ""},
      {"exists /Door/Knob", "no object /Door/Knob"},
      {"missing /Door/Knob", ""},
      {"missing /Door", "/Door exists"},
      {"disabled /Door:ScriptTestSwitch", ""},
      {"enabled /Door:ScriptTestSwitch", "/Door:ScriptTestSwitch is disabled"},
      {"enabled /Camera:ScriptTestSwitch", "/Camera has no ScriptTestSwitch"},
      {"text /Door is \"Room 1\"", ""},
      {"text /Door is Room", "the text of /Door is \"Room 1\""},
      {"text /Camera is x", "/Camera has no text"},
  };
  for (const Case& c : cases) {
    frames_.clear();
    std::string expected =
        *c.failure ? std::string("script s.txt step 1 (line 1): assert ") + c.condition + " failed: " + c.failure : "";
    // One frame is enough, as an assert is decided in the frame it starts. Each row gets its own
    // runner, so a failure does not carry over.
    ScriptRunner runner(engine_, ParseScriptText(std::string("assert ") + c.condition, "s.txt"));
    engine_.Frame();
    EXPECT_EQ(runner.Failed() ? runner.Failure() : "", expected) << c.condition;
  }
}

// Waiting cannot make an unregistered type appear, so the wait fails in its first frame and not
// after 5 s.
TEST_F(ScriptRunnerTest, UnknownComponentTypeFailsAtOnceEvenInAWait) {
  EXPECT_EQ(Play("wait until enabled /Door:NoSuchType within 5s"),
            "script s.txt step 1 (line 1): unknown component type 'NoSuchType'");
  EXPECT_EQ(frames_.size(), 1u);
}

TEST_F(ScriptRunnerTest, AssertOnAProbePassesAndFailsWithStepAndLine) {
  engine::Probes::Register("screen", [](std::string_view) -> std::optional<std::string> { return "Menu"; });
  std::string failure = Play(
      "# the menu is up\n"
      "assert screen is Menu\n"
      "wait 2 frames\n"
      "assert screen is Game\n"
      "tap /Door\n");
  EXPECT_EQ(failure, "script s.txt step 3 (line 4): assert screen is Game failed: screen is \"Menu\"");
  EXPECT_EQ(frames_.size(), 3u);  // the failure ends the session in the frame it happens
  // A failed script does not count as finished.
  EXPECT_FALSE(finished_);
  for (const FrameInput& f : frames_) EXPECT_FALSE(f.down);  // the tap after the failure never ran
}

TEST_F(ScriptRunnerTest, ProbesTakeTheirArgumentAndMayAnswerNothing) {
  // The word after 'record' arrives as key; an answer without a value is what a script calls none.
  engine::Probes::Register("record", [](std::string_view key) -> std::optional<std::string> {
    if (key == "Preferences") return R"({"Sounds":true})";
    return std::nullopt;
  });
  engine::Probes::Register("dialog", [](std::string_view) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(Play("assert record Preferences is '{\"Sounds\":true}'\n"
                 "assert record Progress.Level001 is none\n"
                 "assert dialog is none"),
            "");
  // A missing record is not an empty one: '{}' fails against none, and none is printed without
  // quotes.
  EXPECT_EQ(Play("assert record Progress.Level001 is '{}'"),
            "script s.txt step 1 (line 1): assert record Progress.Level001 is '{}' failed: record Progress.Level001 "
            "is none");
}

// Registers no probe, so it depends on the fixture having cleared those of earlier tests.
TEST_F(ScriptRunnerTest, AMissingProbeSaysWhatTheBuildLacks) {
  EXPECT_EQ(Play("assert screen is Menu"),
            "script s.txt step 1 (line 1): no 'screen' probe: this build has no screens controller");
  EXPECT_EQ(Play("\nwait until dialog is Rate"),
            "script s.txt step 1 (line 2): no 'dialog' probe: this build has no dialogs controller");
}

TEST_F(ScriptRunnerTest, WaitUntilTimesOutWithWhatItSaw) {
  engine::Probes::Register("screen", [](std::string_view) -> std::optional<std::string> { return "Menu"; });
  EXPECT_EQ(Play("wait until screen is Game within 0.5s"),
            "script s.txt step 1 (line 1): timed out after 0.5 s waiting until screen is Game (screen is \"Menu\")");
  // 0.5 s of 0.02 s frames after the first frame (whose step is zero).
  EXPECT_EQ(frames_.size(), 26u);
}

TEST_F(ScriptRunnerTest, WaitUntilGoesOnInTheFrameTheConditionHolds) {
  engine_.AddHook(engine::FramePhase::Update, [this] {
    // Runs in Update, after the runner has checked the condition for frame 10.
    if (engine_.Clock().frameCount == 10) door_->SetActive(false);
  });
  EXPECT_EQ(Play("wait until inactive /Door within 1s\ntap 10 10"), "");
  // Ten frames of waiting, then the press in frame 11 and the release in frame 12.
  ASSERT_EQ(frames_.size(), 12u);
  EXPECT_TRUE(frames_[10].down);  // frame 11: the first to see the door gone, and the tap with it
}

TEST_F(ScriptRunnerTest, TimeLimitIsUnscaledButWaitsAreScaled) {
  // Each frame now counts 0.01 s of game time but still 0.02 s of unscaled time.
  engine_.Clock().timeScale = 0.5f;
  EXPECT_EQ(Play("wait 0.5s\ntap 10 10"), "");
  // 0.5 s of scaled time at 0.01 s per frame: the tap starts on frame 51.
  ASSERT_EQ(frames_.size(), 52u);
  EXPECT_TRUE(frames_[50].down);

  frames_.clear();
  // Game time stands still, so a limit measured in it would not run out; the unscaled one does.
  engine_.Clock().timeScale = 0;
  EXPECT_EQ(Play("wait until missing /Door within 0.2s"),
            "script s.txt step 1 (line 1): timed out after 0.2 s waiting until missing /Door (/Door exists)");
}

TEST_F(ScriptRunnerTest, WaitFramesCountsFrames) {
  EXPECT_EQ(Play("wait 3 frames\nback"), "");
  // The wait fills indices 0 to 2, and the back key goes down at 3 and up at 4.
  ASSERT_EQ(frames_.size(), 5u);
  EXPECT_TRUE(frames_[3].backDown);
}

TEST_F(ScriptRunnerTest, TargetsThatCannotBeTappedFail) {
  struct Case {
    const char* script;
    const char* failure;
  };
  // An inactive target is refused although it exists. Both points lie one pixel past an edge, and
  // a drag's end is checked like its start.
  const Case cases[] = {
      {"tap /Nope", "cannot tap: no object /Nope"},
      {"tap /Hidden/Lamp", "cannot tap: /Hidden/Lamp is inactive"},
      {"tap 541 10", "cannot tap: point (541, 10) is outside the 540x960 screen"},
      {"drag /Door to 10 -1", "cannot drag: point (10, -1) is outside the 540x960 screen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.script), std::string("script s.txt step 1 (line 1): ") + c.failure);
  }
  // Ten units right of the centre is 270 + 10 * 96 = 1230, beyond the width of 540.
  door_->SetPosition({10, 0});
  EXPECT_EQ(Play("tap /Door"),
            "script s.txt step 1 (line 1): cannot tap: /Door is off the 540x960 screen, at (1230, 480)");
  // Comes last, as the check above needs the camera to place the door.
  engine_.GetScene().Find("/Camera")->SetActive(false);
  EXPECT_EQ(Play("tap /Door"),
            "script s.txt step 1 (line 1): cannot tap: nothing places /Door on screen (no main camera)");
}

TEST_F(ScriptRunnerTest, ScreenshotIsTakenAfterTheFrameIsDrawn) {
  std::vector<std::pair<std::string, int64_t>> shots;
  ScriptRunnerSettings settings;
  // An empty answer means success; other text is the reason that ends up in the failure message.
  settings.screenshot = [&](const std::filesystem::path& file) -> std::string {
    shots.emplace_back(file.string(), engine_.Clock().frameCount);
    return file == "bad.png" ? "disk full" : "";
  };
  int64_t drawnFrame = 0;
  engine_.AddHook(engine::FramePhase::Draw, [&] { drawnFrame = engine_.Clock().frameCount; });
  // The wait takes frames 1 and 2 and each screenshot a frame of its own, 3 and 4. The second
  // one's failure ends the script before 'back'.
  EXPECT_EQ(Play("wait 2 frames\nscreenshot a.png\nscreenshot bad.png\nback", 1000, settings),
            "script s.txt step 3 (line 3): screenshot bad.png failed: disk full");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0], (std::pair<std::string, int64_t>{"a.png", 3}));
  EXPECT_EQ(shots[1], (std::pair<std::string, int64_t>{"bad.png", 4}));
  EXPECT_EQ(drawnFrame, 4);
  // The default settings have no screenshot function, and the step then fails instead of being
  // skipped.
  EXPECT_EQ(Play("screenshot a.png"), "script s.txt step 1 (line 1): this run cannot take screenshots");
}

TEST_F(ScriptRunnerTest, WithoutQuitWhenDoneTheGameRunsOn) {
  ScriptRunnerSettings settings;
  settings.quitWhenDone = false;
  // The back key takes 2 frames and the other 8 run with the script over; maxFrames is what ends
  // this run.
  EXPECT_EQ(Play("back", 10, settings), "");
  EXPECT_TRUE(finished_);
  EXPECT_EQ(frames_.size(), 10u);
  EXPECT_FALSE(engine_.QuitRequested());
}

TEST_F(ScriptRunnerTest, AbandonFailsTheStepThatWasRunning) {
  ScriptRunner runner(engine_, ParseScriptText("back\nwait 5s", "s.txt"));
  // Ten frames are too few: after 2 for the back key, 5 s would need about 250 more at 0.02 s
  // each.
  engine_.Run(10);
  runner.Abandon("the run ended after 10 frames, before this step finished");
  ASSERT_TRUE(runner.Failed());
  EXPECT_EQ(runner.Failure(), "script s.txt step 2 (line 2): the run ended after 10 frames, before this step finished");
  // A script without steps has nothing left to do, so abandoning it is not a failure.
  // ParseScriptText lets it through, while LoadScript refuses such a file.
  ScriptRunner done(engine_, ParseScriptText("", "empty.txt"));
  done.Abandon("x");
  EXPECT_FALSE(done.Failed());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
