// Comic levels on small comics built from text, with every service they call as a recorder
// writing into one log (so the order across services shows), and the real intro comic loaded
// under a camera like the main scene's, tapped through by a finger and drawn headless. Set
// NOLVEX_SHOTS to a folder to keep the intro's pictures. The frame step 1/32 s is exact in binary.
#include "level_framework/comics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ads_controller.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/gates.h"
#include "core/levels.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/tasks_controller.h"
#include "core/translations.h"
#include "core/tutorial.h"
#include "engine/analytics.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/touch_handlers.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Color;
using Testing::Replace;

// Exact in binary, so a sum of frame steps carries no rounding error: 0.125 s is exactly 4 frames
// and 0.5 s exactly 16.
constexpr float kStep = 1.0f / 32;
// Must stay the inverse of kStep. Tests turn seconds into frame counts with it, so changing one
// alone would shift every wait and limit.
constexpr int kFramesPerSecond = 32;
// The id TracedLevels reports until its unload task has run. The expected "level_quit 7" spells
// this number out, so the two change together.
constexpr int kCurrentLevel = 7;

// ---- one log for every service ----

std::vector<std::pair<int64_t, std::string>>& Log() {
  // One log for the whole process, so entries would leak from one test into the next if
  // ComicWorld's constructor did not clear it.
  static std::vector<std::pair<int64_t, std::string>> log;
  return log;
}

void Say(std::string what) {
  // Stamping each entry with the frame count lets a test check the time between two calls as well
  // as their order.
  Log().emplace_back(engine::Time::FrameCount(), std::move(what));
}

// Drops the frame numbers, so a test can compare the whole sequence with a plain list of strings.
std::vector<std::string> Said() {
  std::vector<std::string> out;
  for (const auto& [frame, what] : Log()) out.push_back(what);
  return out;
}

// Gives the frame of the earliest match, or -1 when the entry was never written. For an entry that
// occurs more than once, clear the log first, or an old occurrence answers.
int64_t FrameOf(const std::string& what) {
  for (const auto& [frame, entry] : Log()) {
    if (entry == what) return frame;
  }
  return -1;
}

// The text is taken by value so that it lives in the coroutine while it waits; a reference could
// outlive the caller's string.
engine::Routine SayLater(float seconds, std::string what) {
  co_yield WaitTask(seconds);
  Say(std::move(what));
}

// Writes through the pointer when the task runs, not when it is created, so the pointed-to id must
// outlive the task. The co_return is what makes this a coroutine.
engine::Routine Forget(int* id) {
  *id = -1;
  co_return;
}

// The comic is still loaded until the unload task runs.
class TracedLevels final : public ILevelsController {
 public:
  int Progress() override { return 0; }
  int CompletedLevelsCount() override { return 0; }
  int TotalLevelsCount() const override { return 20; }
  // Gives 8 while the comic is loaded, so a "PlayLevel 5" or "PlayLevel 1" in the log cannot have
  // come from here.
  int NextLevelId() const override { return currentId + 1; }
  int ContinueLevelId() override { return currentId; }
  int CurrentLevelId() const override { return currentId; }
  std::string CurrentLevelPath() const override { return "/LevelContainer/Comic"; }
  LevelType CurrentLevelType() const override { return LevelType::Comics; }
  int64_t LevelPlayTime() const override { return 0; }
  TaskPtr LoadLevel(int) override { return nullptr; }
  // The call goes on the log at once, while the id is reset by the returned task. A Level task is
  // open to KillTasksByContext(Level), so that kill has to come before this call, as the menu
  // test's expected order has it.
  TaskPtr UnloadLevel() override {
    Say("levels UnloadLevel");
    return AsyncTask::Create(Forget(&currentId))->Execute(TaskContext::Level);
  }
  TaskPtr ReloadLevel() override { return nullptr; }
  void ActivateLevel() override {}
  void OpenNextLevel() override { Say("levels OpenNextLevel"); }
  void ResolveCurrentLevel() override { Say("levels ResolveCurrentLevel"); }
  void ChangeLevelState(int, LevelState) override {}
  LevelState GetLevelState(int) override { return LevelState::OPENED; }
  LevelType GetLevelType(int) const override { return LevelType::Comics; }
  int GetNameLevelId(int id) const override { return id; }
  // Ids run from 0 to 19, in step with TotalLevelsCount; the -1 left after an unload does not
  // exist.
  bool LevelExist(int id) const override { return id >= 0 && id < 20; }

  int currentId = kCurrentLevel;
};

class TracedHelper final : public ILevelsHelper {
 public:
  void PlayLevel(int levelId, bool previousSkipped) override {
    // The suffix appears only for a skipped level, so an expected "helper PlayLevel 5" also checks
    // that the flag was false.
    Say("helper PlayLevel " + std::to_string(levelId) + (previousSkipped ? " skipped" : ""));
  }
};

// Half-second fades, as the real cover's.
class TracedGates final : public IGatesController {
 public:
  TaskPtr Close() override {
    Say("gates Close");
    // Two entries per fade: "gates Close" at the call and "gates closed" when the wait is over, so
    // the log shows whether a caller waited. The Global context keeps the fade out of reach of a
    // kill of Level tasks.
    return AsyncTask::Create(SayLater(0.5f, "gates closed"))->Execute(TaskContext::Global);
  }
  TaskPtr Open() override {
    Say("gates Open");
    return AsyncTask::Create(SayLater(0.5f, "gates opened"))->Execute(TaskContext::Global);
  }
  void Unlock() override { Say("gates Unlock"); }
};

class TracedScreens final : public IScreensController {
 public:
  TaskPtr Switch(const std::string& name) override {
    Say("screens Switch " + name);
    return AsyncTask::Create(Testing::Silence())->Execute(TaskContext::Global);
  }
};

class TracedCharacters final : public ICharactersController {
 public:
  void Talk(const std::string&, const std::string&, Action) override {}
  void Reset() override { Say("characters Reset"); }
};

class TracedAds final : public IAdsController {
 public:
  bool RewardedVideoReady() const override { return false; }
  bool InterstitialReady() const override { return false; }
  void ShowBanner() override { Say("ads ShowBanner"); }
  void HideBanner() override { Say("ads HideBanner"); }
  void ShowRewardedVideo(Action, Action) override {}
  // Calls back within the same call and writes no entry, so a flow that goes through an ad
  // continues at once. An empty callback is skipped.
  void ShowInterstitial(Action onComplete) override {
    if (onComplete) onComplete();
  }
  bool PerformInterstitial() override { return false; }
};

// The real scheduler, with its context kills on the log.
class TracedTasks final : public ITasksController {
 public:
  // Keeps a reference only, so the wrapped scheduler has to exist first and stay alive while this
  // one is used.
  explicit TracedTasks(ITasksController& inner) : _inner(inner) {}
  void AddTask(const TaskPtr& task) override { _inner.AddTask(task); }
  void CompleteTask(const TaskPtr& task) override { _inner.CompleteTask(task); }
  void KillTask(const TaskPtr& task) override { _inner.KillTask(task); }
  void ProcessTasks() override { _inner.ProcessTasks(); }
  // Logged before it is passed on, so the entry stands ahead of whatever the kill itself causes.
  // The other calls are forwarded without an entry to keep the expected lists short.
  void KillTasksByContext(TaskContext context) override {
    Say(std::string("tasks KillTasksByContext ") + (context == TaskContext::Level ? "Level" : "Global"));
    _inner.KillTasksByContext(context);
  }

 private:
  ITasksController& _inner;
};

// Every sound lasts a tenth of a second; the log hears it start.
class TracedSounds final : public IAudioController {
 public:
  // The name is copied into strings because the task goes on after the call, when the viewed
  // characters may be gone. As a Level task, a sound killed with its context never logs its
  // "done".
  TaskPtr Play(std::string_view name) override {
    Say("sound " + std::string(name));
    return AsyncTask::Create(SayLater(0.1f, "sound " + std::string(name) + " done"))->Execute(TaskContext::Level);
  }
  // Stopping does nothing here, so a sound that was stopped still logs its end after a tenth of a
  // second.
  void Stop(std::string_view) override {}
  void Stop(std::string_view, bool) override {}
  void ReleaseTask(const TaskPtr&) override {}
};

// Keeps no record, so calls to the portal never show up in an expected list.
class FakePortal final : public IPortalController {
 public:
  void Show() override {}
  void Activate() override {}
  void Reset() override {}
};

// Standard and SDK events, "level_quit 7" / "progression Fail Level_7".
std::vector<std::string> AnalyticsSent() {
  // Each sent text is parsed as JSON and cut down to the fields the tests compare. The level and
  // the status are added only when present, so an event with neither gives its bare name.
  std::vector<std::string> out;
  for (const std::string& text : engine::Analytics::Sent()) {
    const auto e = nlohmann::json::parse(text);
    std::string entry = e.value("event", "");
    if (e.contains("level")) entry += " " + std::to_string(e["level"].get<int>());
    // An event with a status must also carry a name that is a string; without one the conversion
    // throws and the test fails.
    if (e.contains("status")) entry += " " + e["status"].get<std::string>() + " " + e["name"].get<std::string>();
    out.push_back(entry);
  }
  return out;
}

bool Near(Color a, Color b) {
  // The tolerance holds for each channel by itself: 0.25 matches 0.26 but not 0.28. One channel
  // too far off is enough for a mismatch, alpha included.
  auto close = [](float x, float y) { return std::abs(x - y) < 0.02f; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + ")";
}

// Passes the source text of both arguments along with their values, so a failure names the
// expression, such as s.Art(1, 1)->GetColor(), and prints both colours.
#define EXPECT_COLOR(actual, expected) EXPECT_PRED_FORMAT2(ColorsNear, actual, expected)

::testing::AssertionResult ColorsNear(const char* a, const char* b, Color x, Color y) {
  if (Near(x, y)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is " << Describe(x) << ", expected " << b << " " << Describe(y);
}

// The same numbers as _deactivatedColor in ComicText, and kGold the same as its
// _activatedTextColor; change them in both places.
const Color kGrey{0.25f, 0.25f, 0.25f, 1};
const Color kGold{1, 0.8f, 0, 1};

// A comic of pages with the given numbers of panels; each panel has one picture and one text.
std::string ComicText(const std::vector<int>& pages, int nextLevelId) {
  std::string scenes, children;
  // Names count from 1 while the loop counts from 0: {2, 1} gives Page1 with Panel1 and Panel2,
  // then Page2 with Panel1.
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::string page = "Page" + std::to_string(p + 1);
    std::string frames, panels;
    // A page of 0 panels skips this loop and gets empty "_frames" and "children" lists, which is
    // still valid JSON; the empty page test depends on it.
    for (int f = 1; f <= pages[p]; ++f) {
      // References in the data are paths from the comic's root, such as "Page1/Panel2/Art",
      // whereas the objects themselves carry only the last part as their name.
      const std::string panel = page + "/Panel" + std::to_string(f);
      frames += std::string(f > 1 ? ", " : "") + "\"" + panel + "\"";
      panels += std::string(f > 1 ? ", " : "") + R"({"name": "Panel)" + std::to_string(f) +
                R"(", "components": [{"type": "ComicsFrame", "_deactivatedColor": [0.25, 0.25, 0.25, 1],
                     "_activatedTextColor": [1, 0.8, 0, 1], "_sprites": [")" +
                panel + R"(/Art"], "_textMeshes": [")" + panel + R"(/Words"]}],
                 "children": [{"name": "Art", "components": [{"type": "SpriteRenderer"}]},
                              {"name": "Words", "components": [{"type": "TextRenderer", "text": "Hm",
                               "color": [0, 0, 0, 0]}]}]})";
    }
    scenes += std::string(p > 0 ? ", " : "") + "\"" + page + "\"";
    // Each page starts with a comma because TapArea always stands before it in the children list.
    // Only the first page begins active; the others wait for the comic to show them.
    children += R"(, {"name": ")" + page + R"(", "active": )" + (p == 0 ? "true" : "false") +
                R"(, "position": [0, 0.5], "components": [{"type": "ComicsScene", "_frames": [)" + frames +
                R"(], "_showAction": "comics/page_in.json", "_hideAction": "comics/page_out.json"}],
                 "children": [)" +
                panels + "]}";
  }
  return R"({"objects": [{"name": "Comic", "components": [{"type": "ComicsController", "_type": "Comics",
             "_scenes": [)" +
         scenes + R"(], "_tapHandler": "TapArea", "_nextLevelId": )" + std::to_string(nextLevelId) +
         R"(}], "children": [{"name": "TapArea", "components": [{"type": "TapHandler"}]})" + children + "]}]}";
}

// The registry, the scheduler and every service a comic asks for, as recorders.
struct ComicWorld {
  // The body runs after core is built, so the recorders take their places once the registry's
  // start-up is done, and the log is cleared of anything written until then. A comic must be
  // loaded only after this, when its services and its container are there.
  ComicWorld() : core(kStep), tasks(*core.tasks) {
    Log().clear();
    Replace<ILevelsController>(&levels);
    Replace<ILevelsHelper>(&helper);
    Replace<IGatesController>(&gates);
    Replace<IScreensController>(&screens);
    Replace<ICharactersController>(&characters);
    Replace<IAdsController>(&ads);
    Replace<ITasksController>(&tasks);
    Replace<IAudioController>(&sounds);
    Replace<IPortalController>(&portal);
    Replace<ISceneCameraController>(&camera);
    Replace<ITranslationsController>(&translations);
    // The name has to match the paths used elsewhere: TracedLevels reports "/LevelContainer/Comic"
    // and GeneralComic looks for the tap area below it.
    container = core.engine.GetScene().CreateObject("LevelContainer");
  }

  engine::SceneObject* Load(const std::string& text) {
    auto data = engine::SceneData::ParseTemplate("tests/comic.json", text);
    return engine::SceneData::Instantiate(*data, container);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // The condition is checked before each frame, so one that already holds runs no frame. The limit
  // counts frames, 640 by default. The condition is asked once more for the result, so it must not
  // change anything.
  bool RunUntil(const std::function<bool()>& condition, int limit = 20 * kFramesPerSecond) {
    for (int i = 0; i < limit && !condition(); ++i) core.engine.Frame();
    return condition();
  }
  int64_t Frame() { return core.FrameCount(); }

  // Members are built from top to bottom and destroyed in reverse. The recorders and the log
  // capture stand before core so that they are there during its start-up and outlast its scene;
  // tasks must follow core because it wraps core's scheduler.
  TracedLevels levels;
  TracedHelper helper;
  TracedGates gates;
  TracedScreens screens;
  TracedCharacters characters;
  TracedAds ads;
  TracedSounds sounds;
  FakePortal portal;
  Testing::RecordingCamera camera;
  Testing::FakeTranslations translations;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  TracedTasks tasks;
  engine::SceneObject* container = nullptr;
};

// A general comic, activated, with its first frame run.
struct GeneralComic : ComicWorld {
  // Runs one frame but leaves Activate to the test, so no panel has begun to show and no sound has
  // played when this returns.
  explicit GeneralComic(const std::vector<int>& pages, int nextLevelId = 5) {
    root = Load(ComicText(pages, nextLevelId));
    comic = root->GetComponent<ComicsController>();
    // Fails here with an exception if the tap area is not where the paths say, rather than later
    // through a null pointer.
    tap = Testing::GetOrThrow<TapHandler>(core.engine.GetScene(), "/LevelContainer/Comic/TapArea");
    core.engine.Frame();
  }

  // Pages and panels count from 1, like the names in ComicText, while CurrentSceneIndex counts
  // from 0: Page(2) is index 1.
  engine::SceneObject* Page(int page) { return root->Find("Page" + std::to_string(page)); }
  engine::SpriteRenderer* Art(int page, int panel) {
    return Page(page)->Find("Panel" + std::to_string(panel) + "/Art")->GetComponent<engine::SpriteRenderer>();
  }
  engine::TextRenderer* Words(int page, int panel) {
    return Page(page)->Find("Panel" + std::to_string(panel) + "/Words")->GetComponent<engine::TextRenderer>();
  }
  // A click, then frames until the comic takes taps again (or it never does).
  void Step() {
    tap->CmdClick();
    // Gives up after 64 frames and drops the result, so Step itself never fails. Where a page
    // change may take longer, the tests wait again with a condition of their own.
    RunUntil([this] { return !comic->Locked(); }, 2 * kFramesPerSecond);
  }

  engine::SceneObject* root = nullptr;
  ComicsController* comic = nullptr;
  TapHandler* tap = nullptr;
};

class ComicsTest : public ::testing::Test {
 protected:
  // Scenes name their components by type in JSON, so the types must be registered before the first
  // load. IntroComicTest inherits this, so it runs once more for that suite.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterPhysicsTypes();
    RegisterComicsTypes();
  }
  void SetUp() override {
    // The root and the caches are shared by the whole process, and the suites here use two
    // different roots. Emptying the caches keeps a file read under one root from answering under
    // the other.
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
    engine::Analytics::Clear();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
    engine::Analytics::Clear();
  }
};

// ---- the general comic ----

TEST_F(ComicsTest, APageFitsTheVisibleWidthAndHidesItsPanelsWhenShown) {
  for (float width : {7.2f, 9.6f, 12.0f}) {
    SCOPED_TRACE(width);
    ComicWorld world;
    // Set before the load, since the first page is active from the start and fits itself to the
    // width without waiting for Activate.
    world.camera.visibleWidth = width;
    engine::SceneObject* root = world.Load(ComicText({2, 1}, 5));
    world.Frames(1);
    const float scale = width / ComicsScene::kPageWidth;
    EXPECT_FLOAT_EQ(root->Find("Page1")->LocalScale().x, scale);
    EXPECT_FLOAT_EQ(root->Find("Page1")->LocalScale().y, scale);
    for (const char* panel : {"Page1/Panel1/Art", "Page1/Panel2/Art"}) {
      EXPECT_COLOR(root->Find(panel)->GetComponent<engine::SpriteRenderer>()->GetColor(), ComicsFrame::kUnshown);
    }
    // A page not shown yet is left alone until it is.
    EXPECT_FLOAT_EQ(root->Find("Page2")->LocalScale().x, 1);
    EXPECT_COLOR(root->Find("Page2/Panel1/Art")->GetComponent<engine::SpriteRenderer>()->GetColor(), Color::White());
  }
}

TEST_F(ComicsTest, ActivationShowsTheFirstPanelAndEachTapAfterItsColourChangeTheNext) {
  GeneralComic s({3, 1});
  s.comic->Activate();
  // Checked before any frame runs: Activate itself locks the comic and starts the first sound.
  EXPECT_TRUE(s.comic->Locked());
  EXPECT_EQ(Said(), std::vector<std::string>{"sound Click"});
  s.RunUntil([&] { return !s.comic->Locked(); });
  EXPECT_COLOR(s.Art(1, 1)->GetColor(), Color::White());
  EXPECT_COLOR(s.Words(1, 1)->GetColor(), kGold);
  EXPECT_COLOR(s.Art(1, 2)->GetColor(), ComicsFrame::kUnshown);
  // The second sound follows the first one's end.
  EXPECT_EQ(Said(), (std::vector<std::string>{"sound Click", "sound Click done", "sound ComicsNextFrame",
                                              "sound ComicsNextFrame done"}));
  // Not strictly greater, because the second sound may start in the very frame in which the first
  // one ends.
  EXPECT_GE(FrameOf("sound ComicsNextFrame"), FrameOf("sound Click done"));

  s.Step();
  EXPECT_COLOR(s.Art(1, 1)->GetColor(), kGrey);
  EXPECT_COLOR(s.Words(1, 1)->GetColor(), kGrey);
  EXPECT_COLOR(s.Art(1, 2)->GetColor(), Color::White());
  EXPECT_COLOR(s.Words(1, 2)->GetColor(), kGold);
  EXPECT_COLOR(s.Art(1, 3)->GetColor(), ComicsFrame::kUnshown);
  s.Step();
  EXPECT_COLOR(s.Art(1, 2)->GetColor(), kGrey);
  EXPECT_COLOR(s.Art(1, 3)->GetColor(), Color::White());
  // Showing the last panel does not turn the page; that takes one more tap.
  EXPECT_TRUE(s.Page(1)->ActiveSelf());
  EXPECT_FALSE(s.Page(2)->ActiveSelf());
}

TEST_F(ComicsTest, TapsDuringAPanelsColourChangeAreIgnored) {
  struct Case {
    float tapAfter;  // seconds after the panel began to show
    bool steps;
  };
  // As frames these are 0, 4, 9 and 16. The colour change takes 0.3 s, or 9.6 frames, so the tap
  // after 9 frames still falls inside it and the one after 16 is clear of it.
  const std::vector<Case> cases = {{0, false}, {0.125f, false}, {0.28125f, false}, {0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tapAfter);
    GeneralComic s({3});
    s.comic->Activate();
    s.Frames(static_cast<int>(c.tapAfter * kFramesPerSecond));
    s.tap->CmdClick();
    // A full second is enough for a second panel to change colour, so an accepted tap would be
    // seen below.
    s.Frames(kFramesPerSecond);
    // Compared exactly and not with the tolerance, so that even a slight change of the second
    // panel counts as a step.
    EXPECT_EQ(s.Art(1, 2)->GetColor() == ComicsFrame::kUnshown, !c.steps);
    // The tap that was ignored is not kept for later either.
    EXPECT_COLOR(s.Art(1, 3)->GetColor(), ComicsFrame::kUnshown);
  }
}

TEST_F(ComicsTest, ThePanelsColourChangeLastsItsDurationAndEndsOnTheFrameAfter) {
  GeneralComic s({2});
  ComicsFrame* panel = s.Page(1)->Find("Panel2")->GetComponent<ComicsFrame>();
  const int64_t start = s.Frame();
  // Activated directly rather than through the comic, so that the sounds and the lock add nothing
  // to the frames counted.
  TaskPtr task = panel->Activate();
  bool done = false;
  task->OnComplete([&] { done = true; });
  ASSERT_TRUE(s.RunUntil([&] { return done; }));
  // The first pass spends the task's zero delay, ten steps of 1/32 s reach 0.3 s, the eleventh
  // ends the task and its completion runs on the pass after that.
  EXPECT_EQ(s.Frame() - start, 13);
  EXPECT_COLOR(s.Art(1, 2)->GetColor(), Color::White());
  EXPECT_COLOR(s.Words(1, 2)->GetColor(), kGold);
}

TEST_F(ComicsTest, TheLastPanelOfAPageLeadsToTheNextPageAndItsFirstPanel) {
  GeneralComic s({3, 2});
  s.comic->Activate();
  s.RunUntil([&] { return !s.comic->Locked(); });
  s.Step();
  s.Step();
  // Removes the clicks of the first page, so that any "sound Click" found below belongs to the
  // change of page or to what follows it.
  Log().clear();

  s.tap->CmdClick();
  // The next page waits right of the screen, shown and scaled; the first one starts to leave.
  EXPECT_TRUE(s.Page(2)->ActiveSelf());
  EXPECT_FLOAT_EQ(s.Page(2)->Position().x, 9.7f);
  EXPECT_FLOAT_EQ(s.Page(2)->LocalScale().x, 0.75f);
  EXPECT_COLOR(s.Art(2, 1)->GetColor(), ComicsFrame::kUnshown);
  // The index moves on with the tap, not when the new page has arrived. Waiting for a page
  // therefore needs the index and Locked together, as the tests below do.
  EXPECT_EQ(s.comic->CurrentSceneIndex(), 1);
  s.Frames(4);
  s.tap->CmdClick();  // ignored: the page is changing
  // Shows that neither the ignored tap nor the tap that turned the page has played a click so far.
  EXPECT_EQ(FrameOf("sound Click"), -1);

  ASSERT_TRUE(s.RunUntil([&] { return !s.comic->Locked(); }));
  EXPECT_COLOR(s.Art(1, 3)->GetColor(), kGrey);
  EXPECT_FALSE(s.Page(1)->ActiveSelf());
  EXPECT_FLOAT_EQ(s.Page(2)->LocalPosition().x, 0);
  EXPECT_COLOR(s.Art(2, 1)->GetColor(), Color::White());
  EXPECT_COLOR(s.Art(2, 2)->GetColor(), ComicsFrame::kUnshown);
  // The new page's first panel came without a tap, with its sounds.
  EXPECT_NE(FrameOf("sound Click"), -1);
  s.Step();
  EXPECT_COLOR(s.Art(2, 2)->GetColor(), Color::White());
}

TEST_F(ComicsTest, AnEmptyPageEndsAtOnceAndANextPageFollows) {
  GeneralComic s({1, 0, 1});
  s.comic->Activate();
  s.RunUntil([&] { return !s.comic->Locked(); });
  s.Step();  // page 1 leaves, the empty page 2 comes
  // The index alone would be true while page 3 is still on its way in. No tap is made here, so the
  // empty page has to pass on by itself.
  s.RunUntil([&] { return s.comic->CurrentSceneIndex() == 2 && !s.comic->Locked(); });
  EXPECT_EQ(s.comic->CurrentSceneIndex(), 2);
  EXPECT_FALSE(s.Page(2)->ActiveSelf());
  EXPECT_COLOR(s.Art(3, 1)->GetColor(), Color::White());
}

TEST_F(ComicsTest, AComicWithoutPagesFailsOnItsFirstStep) {
  GeneralComic s({});
  // Loading and the first frame pass with an empty page list; the exception comes straight out of
  // Activate, not out of a task.
  EXPECT_THROW(s.comic->Activate(), std::out_of_range);
}

TEST_F(ComicsTest, AfterTheLastPanelOneMoreTapWritesProgressAndPlaysTheNextLevel) {
  GeneralComic s({1, 1}, 5);
  s.comic->Activate();
  s.RunUntil([&] { return !s.comic->Locked(); });
  s.Step();
  s.RunUntil([&] { return s.comic->CurrentSceneIndex() == 1 && !s.comic->Locked(); });
  Log().clear();

  s.tap->CmdClick();
  // Checked with no frame in between, so the tap itself does all three. Progress is written before
  // the next level is asked for.
  EXPECT_EQ(Said(),
            (std::vector<std::string>{"levels ResolveCurrentLevel", "levels OpenNextLevel", "helper PlayLevel 5"}));
  EXPECT_TRUE(s.comic->Locked());
  for (int i = 0; i < 3; ++i) {
    s.Frames(kFramesPerSecond);
    s.tap->CmdClick();
  }
  // The three taps, a second apart, added nothing: the comic stays locked once it has handed over.
  EXPECT_EQ(Said().size(), 3u);
  EXPECT_TRUE(AnalyticsSent().empty());
}

TEST_F(ComicsTest, ANegativeNextIndexReturnsToTheMenuAndSendsALevelQuit) {
  GeneralComic s({1}, -1);
  s.comic->Activate();
  s.RunUntil([&] { return !s.comic->Locked(); });
  Log().clear();

  s.tap->CmdClick();
  // Long enough for the whole way back: the cover closes for half a second, waits for half a
  // second and opens for half a second.
  s.Frames(3 * kFramesPerSecond);
  s.tap->CmdClick();  // locked for good
  s.Frames(kFramesPerSecond);
  // The order matters: the level is unloaded and the screen switched while the cover is closed,
  // and the Level tasks are killed before the unload, which is a Level task itself.
  EXPECT_EQ(Said(), (std::vector<std::string>{
                        "levels ResolveCurrentLevel", "levels OpenNextLevel", "ads HideBanner", "gates Close",
                        "gates closed", "characters Reset", "tasks KillTasksByContext Level", "levels UnloadLevel",
                        "screens Switch Menu", "gates Open", "gates opened", "ads ShowBanner", "gates Unlock"}));
  // The cover begins to open half a second after it was asked to, and takes half a second.
  EXPECT_EQ(FrameOf("gates opened") - FrameOf("gates Open"), kFramesPerSecond + 2);
  // The quit names the comic, still loaded when it is sent; no failure goes with it.
  EXPECT_EQ(AnalyticsSent(), std::vector<std::string>{"level_quit 7"});
  // Shows that the unload task really ran after the kill, since only Forget sets -1.
  EXPECT_EQ(s.levels.currentId, -1);
}

// ---- the intro comic's script ----

std::string IntroText(const std::string& controller) {
  // The animator is given as ".", the object itself, which carries the Animator beside the
  // controller. Only the animation file differs between the tests that use this.
  return R"({"objects": [{"name": "Intro", "components": [
             {"type": "Comics001Controller", "_type": "Comics", "_animator": ".", "_scene01TapHandler": "TapArea"},
             {"type": "Animator", "controller": ")" +
         controller + R"("}],
           "children": [{"name": "TapArea", "components": [{"type": "TapHandler"}]}]}]})";
}

TEST_F(ComicsTest, TheIntroSetsScene02OnTheFirstTapAndScene03OnEveryLaterOne) {
  ComicWorld world;
  engine::SceneObject* root = world.Load(IntroText("comics/triggers.json"));
  world.Frames(1);
  auto* intro = root->GetComponent<Comics001Controller>();
  auto* animator = root->GetComponent<engine::Animator>();
  auto* tap = root->Find("TapArea")->GetComponent<TapHandler>();
  const std::vector<std::string> triggers = {"Scene01", "Scene02", "Scene03"};
  // Returns the triggers set since the last call and resets them all. No frame runs between the
  // taps, so without the reset the earlier triggers would show up again in each later list.
  auto set = [&] {
    std::vector<std::string> out;
    for (const auto& name : triggers) {
      if (animator->IsTriggerSet(name)) out.push_back(name);
      animator->ResetTrigger(name);
    }
    return out;
  };

  intro->Activate();
  EXPECT_EQ(set(), std::vector<std::string>{"Scene01"});
  const std::vector<std::string> expected = {"Scene02", "Scene03", "Scene03", "Scene03"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    tap->CmdClick();
    EXPECT_EQ(set(), std::vector<std::string>{expected[i]});
  }
  // Tapping alone neither plays a sound nor ends the comic, however often it is repeated.
  EXPECT_TRUE(Said().empty());
}

TEST_F(ComicsTest, TheIntrosAnimationEventCompletesItAndPlaysTheFirstRoom) {
  ComicWorld world;
  engine::SceneObject* root = world.Load(IntroText("comics/complete_event.json"));
  world.Frames(1);
  root->GetComponent<Comics001Controller>()->Activate();
  world.Frames(kFramesPerSecond);
  // No tap was made, so the event in the clip is enough to end the comic. IntroText gives no next
  // level, so the 1 comes from the controller.
  EXPECT_EQ(Said(),
            (std::vector<std::string>{"levels ResolveCurrentLevel", "levels OpenNextLevel", "helper PlayLevel 1"}));
}

// ---- the real intro comic ----

std::map<std::string, std::string> Captions(const std::string& language) {
  // Read from the test data folder directly and not through Assets, whose root points to the real
  // assets in the intro tests. The last two parse arguments let errors throw and let the file hold
  // comments; a language that is not in it throws as well.
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / "comics" / "captions.json");
  const auto all = nlohmann::json::parse(in, nullptr, true, true);
  return all.at(language).get<std::map<std::string, std::string>>();
}

// The comic under the level container, the scene camera of the main scene over it, a finger.
struct IntroComic : ComicWorld {
  explicit IntroComic(const std::string& language) {
    // The texts must be in place before the comic is instantiated, as its labels take them when
    // they wake.
    translations.texts = Captions(language);
    translations.prefix = "missing ";
    // Half the height is 6.4, so the view is 12.8 units high, and 540 x 960 pixels make it 12.8 *
    // 540 / 960 = 7.2 wide. The raycaster lets a finger's tap reach the tap area.
    const std::string cameras = R"({"objects": [{"name": "SceneCamera", "tag": "MainCamera", "position": [0, 0, -50],
        "components": [{"type": "Camera", "orthographicSize": 6.4, "backgroundColor": "#15171d"},
                       {"type": "PhysicsRaycaster2D"}]}]})";
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/cameras.json", cameras),
                             core.engine.GetScene().Root());
    // Loaded by a path relative to the asset root, so this needs the root set in
    // IntroComicTest::SetUp.
    root = engine::SceneData::Instantiate(*engine::SceneData::LoadTemplate("Comics/Comics001.json"), container);
    intro = root->GetComponent<Comics001Controller>();
    animator = root->GetComponent<engine::Animator>();
    core.engine.Frame();
  }

  // The middle of the 540 x 960 screen. Unlike CmdClick, this goes the whole way of a real finger,
  // through the event system and the raycast.
  void Tap() { pointer.Tap({270, 480}); }
  bool Waiting() { return root->Find("Pages/TapMark")->ActiveSelf(); }
  std::string State() { return animator->CurrentStateName(); }
  // Draws the scene as it stands without running a frame, so taking a picture does not move the
  // animation on.
  engine::Image Draw(const std::string& name) {
    renderer->DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / ("comics001_" + name + ".png"));
    }
    return renderer->ReadPixels();
  }

  // Member initialisers run before the constructor's body, so physics, events and the renderer are
  // ready when the comic is loaded.
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  engine::SceneObject* root = nullptr;
  Comics001Controller* intro = nullptr;
  engine::Animator* animator = nullptr;
};

// Mean brightness (0..255) of a screen rectangle given in pixels from the top-left corner.
double Brightness(const engine::Image& image, int x0, int y0, int x1, int y1) {
  // The right and bottom edges are left out, so (0, 0, 540, 960) covers the whole picture. The
  // rectangle must not be empty, or this divides by zero. A pixel counts as the plain mean of its
  // channels: (30, 60, 90) gives 60.
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const engine::Rgba8 p = image.At(x, y);
      sum += (p.r + p.g + p.b) / 3.0;
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

class IntroComicTest : public ComicsTest {
 protected:
  void SetUp() override {
    ComicsTest::SetUp();
    // Has to come after the base SetUp, which sets the root to the test data and empties the
    // caches.
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  }
};

TEST_F(IntroComicTest, TheIntroLoadsAsAComicAndIsTappedThroughToTheFirstRoom) {
  for (const std::string language : {"English", "Russian"}) {
    SCOPED_TRACE(language);
    IntroComic s(language);
    EXPECT_EQ(s.intro->LevelType(), LevelType::Comics);
    // The page is drawn for 9.6 units across and fits the 7.2 that a 9:16 screen shows.
    EXPECT_FLOAT_EQ(s.root->Find("Pages")->LocalScale().x, 0.75f);
    EXPECT_LT(Brightness(s.Draw(language + "_0_before"), 0, 0, 540, 960), 25) << "dark until activated";

    s.intro->Activate();
    s.Frames(kFramesPerSecond);
    EXPECT_EQ(s.State(), "Scene01");
    s.Draw(language + "_1_waking");
    s.Tap();  // kept until the page has played
    EXPECT_EQ(s.State(), "Scene01");
    ASSERT_TRUE(s.RunUntil([&] { return s.animator->NormalizedTime() > 0.97f; }));
    // A later state could satisfy the wait above with its own time, so this makes sure the first
    // page is the one about to be drawn.
    ASSERT_EQ(s.State(), "Scene01");
    EXPECT_GT(Brightness(s.Draw(language + "_1_page"), 100, 560, 440, 700), 40) << "the hall panel is lit";
    // No second tap is made: the one kept from the first second turns the page when it has played.
    ASSERT_TRUE(s.RunUntil([&] { return s.State() == "Scene02"; }));
    s.Frames(4);
    // The first page was fully shown before it turned.
    EXPECT_FLOAT_EQ(s.root->Find("Pages/Page1/Panel1/Question")->GetComponent<engine::SpriteRenderer>()->GetColor().a,
                    1);

    ASSERT_TRUE(s.RunUntil([&] { return s.Waiting(); }));
    const engine::Image page2 = s.Draw(language + "_2_note");
    EXPECT_GT(Brightness(page2, 100, 150, 440, 400), 40) << "the candle panel is lit";
    s.Tap();
    // The state is part of the condition because the mark by itself could still be the one of the
    // page just tapped.
    ASSERT_TRUE(s.RunUntil([&] { return s.State() == "Scene03" && s.Waiting(); }));
    s.Draw(language + "_3_door");
    s.Tap();
    ASSERT_TRUE(s.RunUntil([&] { return s.State() == "Outro"; }));
    // Whole-number division: 32 / 5 gives 6 frames, a little under a fifth of a second into the
    // last clip.
    s.Frames(kFramesPerSecond / 5);
    s.Draw(language + "_4_power");
    EXPECT_TRUE(Said().empty()) << "nothing ends before the last clip does";
    ASSERT_TRUE(s.RunUntil([&] { return !Said().empty(); }));
    EXPECT_LT(Brightness(s.Draw(language + "_5_end"), 0, 0, 540, 960), 25) << "dark at the end";
    s.Frames(2 * kFramesPerSecond);
    // A tap after the end must not start the next level again; the list below still holds one of
    // each call.
    s.Tap();
    s.Frames(kFramesPerSecond);
    EXPECT_EQ(Said(),
              (std::vector<std::string>{"levels ResolveCurrentLevel", "levels OpenNextLevel", "helper PlayLevel 1"}));
  }
}

// A panel not shown yet leaves the dark page showing: no sprite is ever darker than it is opaque
// (a black picture reads as a missing one), from the start to the dark end.
TEST_F(IntroComicTest, NoPanelIsEverDrawnAsABlackBox) {
  IntroComic s("English");
  // True takes in the inactive objects too, so the sprites of pages not yet shown are in the list
  // from the start.
  const auto sprites = s.root->Find("Pages")->GetComponentsInChildren<engine::SpriteRenderer>(true);
  int frames = 0;
  auto check = [&] {
    ++frames;
    for (engine::SpriteRenderer* sprite : sprites) {
      if (!sprite->Owner()->ActiveInHierarchy()) continue;
      const engine::Color c = sprite->GetColor();
      // Compares the opacity with the brightest channel: (0, 0, 0, 1) gives 1 and fails, while (0,
      // 0, 0, 0) and (0.5, 0.5, 0.5, 0.5) both give 0 and pass. A failed ASSERT leaves only this
      // lambda, so the test goes on with the next frame.
      ASSERT_LT(c.a - std::max({c.r, c.g, c.b}), 0.25f)
          << sprite->Owner()->Path() << " at frame " << frames << ": " << c.r << "," << c.g << "," << c.b << "," << c.a;
    }
  };
  check();
  s.intro->Activate();
  // Each name is the state that the tap in this round must lead to, so the rounds start on
  // Scene01, Scene02 and Scene03.
  for (const char* page : {"Scene02", "Scene03", "Outro"}) {
    SCOPED_TRACE(page);
    // Written out instead of RunUntil so that each single frame is checked; the limit is 192
    // frames.
    for (int i = 0; i < 6 * kFramesPerSecond && !s.Waiting() && Said().empty(); ++i) {
      s.Frames(1);
      check();
    }
    s.Tap();
    for (int i = 0; i < 6 * kFramesPerSecond && s.State() != page; ++i) {
      s.Frames(1);
      check();
    }
    ASSERT_EQ(s.State(), page);
  }
  for (int i = 0; i < 4 * kFramesPerSecond && Said().empty(); ++i) {
    s.Frames(1);
    check();
  }
  EXPECT_FALSE(Said().empty()) << "the intro ran to its end";
}

// The cue to tap comes as soon as the page has something to read, not after it has played: a
// tap is kept until the page ends anyway.
TEST_F(IntroComicTest, TheTapMarkShowsOnceThePagesFirstCaptionIsIn) {
  IntroComic s("English");
  s.intro->Activate();
  ASSERT_TRUE(s.RunUntil([&] { return s.Waiting(); }, 2 * kFramesPerSecond));
  // Still on the first page, so the mark came up before that page gave way to the next.
  EXPECT_EQ(s.State(), "Scene01");
  EXPECT_GT(s.root->Find("Pages/Page1/Panel1/Caption")->GetComponent<engine::SpriteRenderer>()->GetColor().a, 0.9f);
}

TEST_F(IntroComicTest, EveryCaptionHasItsTextAndFitsItsBox) {
  for (const std::string language : {"English", "Russian"}) {
    SCOPED_TRACE(language);
    IntroComic s(language);
    // Every page shown, so that every label has woken.
    for (const char* page : {"Pages/Page2", "Pages/Page3"}) s.root->Find(page)->SetActive(true);
    const auto margins = s.root->GetComponentsInChildren<ComicsTextMargin>(true);
    // Keeps the loop below from passing on an empty or shortened list. A caption added to the
    // comic changes this number.
    ASSERT_EQ(margins.size(), 5u);
    for (ComicsTextMargin* margin : margins) {
      engine::SceneObject* text = margin->Owner();
      SCOPED_TRACE(text->Path());
      auto* label = text->GetComponent<engine::TextRenderer>();
      const std::string& key = text->GetComponent<MultilangLabel>()->translationKey;
      // Asked before the lookup with [], which would quietly add an empty text for a missing key.
      ASSERT_TRUE(s.translations.texts.count(key)) << key;
      EXPECT_EQ(label->Text(), s.translations.texts[key]);
      // Measured as it is drawn: one line is fontSize units high.
      const engine::TextImage image = s.renderer->Text(label->Text(), label->Bold(), label->FontSize() * 100);
      ASSERT_GT(image.lineHeight, 0);
      const float unitsPerPixel = label->FontSize() / image.lineHeight;
      const engine::Vec2 size{image.width * unitsPerPixel, image.height * unitsPerPixel};
      // A caption fills its box less a margin; the note's words stay on the paper (7 x 3.6 units).
      engine::Vec2 room{7.0f, 3.6f};
      if (text->Parent()->Name() == "Caption") {
        // The margin is for both sides together: a box of 7 x 1 leaves 6.7 x 0.9 for the text.
        room = text->Parent()->GetComponent<engine::SpriteRenderer>()->Size() - engine::Vec2{0.3f, 0.1f};
      }
      EXPECT_LE(size.x, room.x) << label->Text();
      EXPECT_LE(size.y, room.y) << label->Text();
    }
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
