// The pause, skip, level-complete and last-level dialogs, built from the game's own templates
// with the game's menu, a bare game screen and the transition cover, shown through the real
// dialog stack and pressed through the event system. Rooms, the level start, ads and characters
// are fakes that note what they are asked; the translations are the real service. Set
// NOLVEX_SHOTS to a folder to keep the pictures of the layouts.
#include "ui/flow_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ads_controller.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/gates.h"
#include "core/interface.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/tasks_controller.h"
#include "core/translations.h"
#include "core/tutorial.h"
#include "engine/analytics.h"
#include "engine/assets.h"
#include "engine/ease.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/localization.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "interface_test_support.h"
#include "level_framework/analytics_events.h"
#include "level_framework/levels_controller.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/dialogs_controller.h"
#include "ui/hover_gates.h"
#include "ui/interface_controller.h"
#include "ui/screen_controllers.h"
#include "ui/screens_controller.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::SystemLanguage;
using Testing::Replace;

// Length of a frame, handed to the core scene, so that frame counts turn into seconds: 20 settle
// frames are about 0.67 s against the 0.45 s of a press and a transition, and 90 menu frames are 3
// s.
constexpr float kStep = 1.0f / 30;
// A press's growth (0.15 s) and a dialog's transition (0.3 s), with slack.
constexpr int kSettleFrames = 20;
// The return to the menu: the dialog's close, the cover's close, the wait and the cover's open.
constexpr int kMenuFrames = 90;

// A full path, because the asset root is set to the game's own assets while this scene lies in the
// test data.
const std::string kScene = std::string(NOLVEX_TEST_DATA) + "/flow/flow_scene.json";

using Note = std::function<void(const std::string&)>;

// Rooms 0 to count - 1; the next room is the one after the current.
class FlowLevels final : public ILevelsController {
 public:
  int Progress() override { return 0; }
  int CompletedLevelsCount() override { return 0; }
  int TotalLevelsCount() const override { return count; }
  int NextLevelId() const override { return currentId + 1; }
  int ContinueLevelId() override { return currentId; }
  int CurrentLevelId() const override { return currentId; }
  std::string CurrentLevelPath() const override { return "Levels/Level" + std::to_string(currentId); }
  LevelType CurrentLevelType() const override { return LevelType::Level; }
  int64_t LevelPlayTime() const override { return levelTime; }
  TaskPtr LoadLevel(int) override { return nullptr; }
  // The null task means there is nothing to wait for; the way back to the menu is expected to go
  // on to "show banner" after it.
  TaskPtr UnloadLevel() override {
    note("unload level");
    return nullptr;
  }
  TaskPtr ReloadLevel() override { return nullptr; }
  void ActivateLevel() override {}
  // Leaves currentId alone, so with room 5 the next room is still 6 afterwards, which is the "play
  // 6" that follows in the traces.
  void OpenNextLevel() override { note("open next level"); }
  void ResolveCurrentLevel() override {}
  void ChangeLevelState(int levelId, LevelState state) override { states[levelId] = state; }
  // A room whose state was never changed reads as OPENED. The lookup uses find, so asking does not
  // add an entry.
  LevelState GetLevelState(int levelId) override {
    auto it = states.find(levelId);
    return it == states.end() ? LevelState::OPENED : it->second;
  }
  LevelType GetLevelType(int) const override { return LevelType::Level; }
  int GetNameLevelId(int id) const override { return id; }
  // With the default count, rooms 0 to 99 exist and 100 does not.
  bool LevelExist(int id) const override { return id >= 0 && id < count; }

  int count = 100;
  int currentId = 5;
  int64_t levelTime = 0;
  std::map<int, LevelState> states;
  Note note;
};

// Notes the rooms asked for; like the level start, an id with no room opens "LastLevel".
class FlowLevelsHelper final : public ILevelsHelper {
 public:
  // The request is noted before the existence check, so a missing room leaves both a "play" entry
  // and the "LastLevel" dialog. Without levels set, no dialog is shown.
  void PlayLevel(int levelId, bool previousSkipped) override {
    note("play " + std::to_string(levelId) + (previousSkipped ? " skipped" : ""));
    if (levels && !levels->LevelExist(levelId)) Context::Resolve<IDialogsController>()->ShowDialog("LastLevel", false);
  }
  const ILevelsController* levels = nullptr;
  Note note;
};

class FlowAds final : public IAdsController {
 public:
  bool RewardedVideoReady() const override { return ready; }
  bool InterstitialReady() const override { return false; }
  void ShowBanner() override { note("show banner"); }
  void HideBanner() override { note("hide banner"); }
  // Both callbacks are dropped, so a flow waiting for either of them would stop here.
  void ShowRewardedVideo(Action, Action) override { note("video"); }
  // Completes at once and without a note, so an interstitial on the way does not show in a trace.
  void ShowInterstitial(Action onComplete) override {
    if (onComplete) onComplete();
  }
  bool PerformInterstitial() override { return false; }

  bool ready = false;
  Note note;
};

class FlowCharacters final : public ICharactersController {
 public:
  void Talk(const std::string&, const std::string&, Action) override {}
  void Reset() override { note("reset characters"); }
  Note note;
};

// The real scheduler, with its context kills noted.
class NotingTasks final : public ITasksController {
 public:
  // Keeps a reference, so the wrapped scheduler has to outlive this object.
  explicit NotingTasks(ITasksController& tasks) : _tasks(tasks) {}
  void AddTask(const TaskPtr& task) override { _tasks.AddTask(task); }
  void CompleteTask(const TaskPtr& task) override { _tasks.CompleteTask(task); }
  void KillTask(const TaskPtr& task) override { _tasks.KillTask(task); }
  void ProcessTasks() override { _tasks.ProcessTasks(); }
  void KillTasksByContext(TaskContext context) override {
    // Noted before the call is passed on, so the trace holds the state at the moment of the
    // request, before any task is gone.
    note(context == TaskContext::Level ? "kill Level tasks" : "kill Global tasks");
    _tasks.KillTasksByContext(context);
  }
  Note note;

 private:
  ITasksController& _tasks;
};

// Never finishes by itself: the counter grows by one on each step until the task is killed. The
// coroutine holds the bare pointer, so the int has to live for as long as the task is stepped.
engine::Routine CountSteps(int* steps) {
  for (;;) {
    ++*steps;
    co_yield nullptr;
  }
}

// One complete interface per test: the fakes are registered first, then the scene is loaded with
// its wake-ups held back, then the scene's own controllers are registered, and last the scene
// wakes up and runs a few frames. The fakes write to one trace, which therefore gives the order of
// calls across services.
struct FlowScene {
  FlowScene() : core(kStep), tasks(*core.tasks) {
    core.engine.SetScreenSize(540, 960);
    engine::Localization::Reset();
    engine::Analytics::Clear();
    // The context is read at each note, so a test can set it late, after opening a dialog. An
    // empty answer leaves the entry bare: "play 5" rather than "play 5 (dialog still up)".
    Note note = [this](const std::string& entry) {
      const std::string state = context ? context() : "";
      trace.push_back(state.empty() ? entry : entry + " " + state);
    };
    levels.note = helper.note = ads.note = characters.note = tasks.note = note;
    helper.levels = &levels;
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    // Fixes the language the expected texts are written in, before the scene's texts are loaded.
    translations->ChangeLanguage(SystemLanguage::English);
    // Code that resolves the scheduler from here on gets the noting wrapper, which passes the work
    // on to the core scene's own.
    Replace<ITasksController>(&tasks);
    Replace<ILevelsController>(&levels);
    Replace<ILevelsHelper>(&helper);
    Replace<IAdsController>(&ads);
    Replace<ICharactersController>(&characters);
    Replace<IPreferencesController>(&preferences);
    // Services on the scene's objects are in place before the first wake-up, as the registry's
    // start-up puts them in the game.
    scene.BeginConstruction();
    engine::SceneData::LoadScene(scene, kScene);
    // These controllers come into being with the scene, so they are registered after the load but
    // still before EndConstruction lets the objects wake and look for them.
    Replace<IInterfaceController>(Get<InterfaceController>("/UI"));
    dialogs = Get<DialogsController>("/UI/Dialogs");
    Replace<IDialogsController>(dialogs);
    screens = Get<ScreensController>("/UI/Screens");
    Replace<IScreensController>(screens);
    gates = Get<HoverGatesController>("/UI/HoverGates");
    Replace<IGatesController>(gates);
    scene.EndConstruction();
    Frames(3);
  }
  // Localization and analytics are process-wide, so both are emptied here as well as in the
  // constructor; no language or sent event carries over to another scene or suite.
  ~FlowScene() {
    engine::Localization::Reset();
    engine::Analytics::Clear();
  }

  // A wrong path throws here, so callers use the result without a null check.
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  bool Active(const std::string& path) { return Find(path)->ActiveInHierarchy(); }
  std::string Text(const std::string& path) { return Get<engine::UiText>(path)->Text(); }
  float Alpha(const std::string& path) { return Get<engine::UiText>(path)->GetColor().a; }
  // The cover is read as its group's alpha: 0 is open and 1 hides the screen.
  float CoverAlpha() { return Get<engine::CanvasGroup>("/UI/HoverGates")->Alpha(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  void Settle(int frames = kSettleFrames) { Frames(frames); }
  // Returns after the opening transition, so the dialog's buttons can be pressed right away.
  void Open(const std::string& name) {
    dialogs->ShowDialog(name, false);
    Settle();
  }
  // Taps the screen at the centre of the rectangle instead of calling the handler, so the button's
  // wiring in the template is tested too.
  void Press(const std::string& path) { pointer.Tap(Testing::CentreOf(*Get<engine::RectTransform>(path))); }
  std::vector<std::string> Sent(const std::string& event) {
    std::vector<std::string> out;
    for (const std::string& e : engine::Analytics::Sent()) {
      // Matches the serialized text, including the closing quote, so an event whose name merely
      // starts the same is left out. It relies on there being no space after the colon.
      if (e.find("\"event\":\"" + event + "\"") != std::string::npos) out.push_back(e);
    }
    return out;
  }

  FlowLevels levels;  // the fakes outlive the registry that points at them
  FlowLevelsHelper helper;
  FlowAds ads;
  FlowCharacters characters;
  Testing::FakePreferences preferences;
  std::vector<std::string> trace;
  std::function<std::string()> context;  // appended to every note when set
  CoreTests::LogCapture log;
  // Stands before the scheduler wrapper, interface system, event system and pointer driver, whose
  // initialisers use it; they are destroyed before it.
  CoreTests::CoreScene core;
  NotingTasks tasks;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // These four point at components owned by the scene and are not deleted here.
  TranslationsController* translations = nullptr;
  DialogsController* dialogs = nullptr;
  ScreensController* screens = nullptr;
  HoverGatesController* gates = nullptr;
};

class FlowDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Testing::RegisterInterfaceTemplateTypes();
    engine::RegisterParticleTypes();
    RegisterGatesTypes();
    RegisterFlowTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  // The caches are emptied along with the root, so nothing loaded from the game's assets is handed
  // to a later test with another root.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// ---- registration ----

TEST_F(FlowDialogsTest, TheFlowDialogsAreKnownWithTheirFieldsAndHandlers) {
  // Each entry gives the type's name, its fields and its handlers. Scene templates refer to these
  // by text, so renaming one in the code has to be matched there.
  const std::vector<Testing::RegisteredType> cases = {
      {"PauseDialogController", {}, {"OnClose", "OnRestart", "OnSkip", "OnMenu"}},
      {"SkipLevelDialogController", {}, {"OnClose", "OnSkip"}},
      {"LevelCompleteDialogController",
       {"_levelTimeLabel", "_totalTimeLabel", "_factLabel", "_particleSystem", "_maxFacts"},
       {"OnClose", "OnContinue"}},
      {"LastLevelDialogController", {}, {"OnClose"}},
  };
  for (const auto& c : cases) Testing::ExpectRegistered(c);
}

// ---- every button: its own dialog closes first ----

TEST_F(FlowDialogsTest, EveryButtonClosesItsDialogAndDoesTheRestOnlyOnceTheDialogIsGone) {
  struct Case {
    std::string dialog;
    std::string button;
    std::vector<std::string> trace;
  };
  // The current room is 5, so a restart plays 5 and going on plays 6. "skipped" is expected from
  // the skip dialog alone, and an empty trace means that the button does nothing but close.
  const std::vector<Case> cases = {
      {"Pause", "Panel/ResumeButton", {}},
      {"Pause", "Panel/RestartButton", {"play 5"}},
      {"Pause", "Panel/SkipButton", {"open next level", "play 6"}},
      {"Pause",
       "Panel/MenuButton",
       {"hide banner", "reset characters", "kill Level tasks", "unload level", "show banner"}},
      {"Skip", "Panel/SkipButton", {"open next level", "play 6 skipped"}},
      {"Skip", "Panel/CloseButton", {}},
      {"LevelComplete", "Panel/ContinueButton", {"play 6"}},
      {"LevelComplete", "CloseButton", {}},
      {"LastLevel", "Panel/CloseButton", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog + " " + c.button);
    FlowScene s;
    const std::string path = "/UI/Dialogs/" + c.dialog;
    // Checks the order without counting frames: a service called while the dialog is still active
    // gets "(dialog still up)" added to its note, and the trace no longer matches.
    s.context = [&s, path] { return s.Active(path) ? "(dialog still up)" : ""; };
    s.Open(c.dialog);
    ASSERT_TRUE(s.dialogs->DialogOpened(c.dialog));
    s.Press(path + "/" + c.button);
    // Six frames are 0.2 s: longer than the press's growth, but too short for the closing
    // transition after it. The stack must already count the dialog as closed while its object may
    // still be visible.
    s.Frames(6);  // the press has run its calls
    EXPECT_FALSE(s.dialogs->DialogOpened(c.dialog)) << "closed first";
    // Long enough for the slowest case, the return to the menu, and used for the others as well.
    s.Settle(kMenuFrames);
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_FALSE(s.Active(path));
    EXPECT_EQ(s.dialogs->TopDialogName(), "");
    EXPECT_FALSE(s.dialogs->Busy());
  }
}

// ---- pause: skip ----

TEST_F(FlowDialogsTest, SkipFromPauseOffersTheVideoWhenOneIsReadyAndOtherwiseSkipsAtOnce) {
  struct Case {
    bool videoReady;
    std::vector<std::string> trace;
    std::string topDialog;
    std::size_t skipEvents;
  };
  // With a video ready, Pause hands over to the skip dialog and asks nothing of the level
  // services; without one it skips by itself and sends the event.
  for (const Case& c : {Case{true, {}, "Skip", 0}, Case{false, {"open next level", "play 6"}, "", 1}}) {
    SCOPED_TRACE(c.videoReady ? "a video is ready" : "no video");
    FlowScene s;
    s.ads.ready = c.videoReady;
    s.Open("Pause");
    s.Press("/UI/Dialogs/Pause/Panel/SkipButton");
    s.Settle();
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_EQ(s.dialogs->TopDialogName(), c.topDialog);
    const auto skips = s.Sent("level_skip");
    // An assertion, since the entry is indexed below.
    ASSERT_EQ(skips.size(), c.skipEvents);
    if (!skips.empty()) {
      // The event names the room being skipped, 5, not room 6 that follows.
      EXPECT_NE(skips[0].find("\"level\":5"), std::string::npos) << skips[0];
    }
  }
}

// The level start still learns of the skip through the "skipped" flag. What is missing is the
// level_skip event, which Pause sends when it skips without a video.
TEST_F(FlowDialogsTest, TheSkipDialogsVideoSkipSendsNoSkipEvent) {
  FlowScene s;
  s.Open("Skip");
  s.Press("/UI/Dialogs/Skip/Panel/SkipButton");
  s.Settle();
  EXPECT_EQ(s.trace, (std::vector<std::string>{"open next level", "play 6 skipped"}));
  EXPECT_TRUE(s.Sent("level_skip").empty());
}

// ---- pause: back to the menu ----

TEST_F(FlowDialogsTest, TheMenuComesBehindTheClosedCoverAndShowsHalfASecondBeforeTheCoverFades) {
  FlowScene s;
  // The analytics reads the game's level list itself: room 0 is loaded there, open and unsolved.
  engine::Scene& scene = s.core.engine.GetScene();
  engine::SceneObject* container = scene.CreateObject("LevelContainer");
  container->AddComponent<LevelsController>();
  scene.CreateObject("Room", container);
  auto* analytics = scene.CreateObject("Analytics")->AddComponent<AnalyticsEventsController>();
  ASSERT_EQ(AnalyticsEventsController::Default(), analytics);
  int levelSteps = 0, globalSteps = 0;
  // One endless counter per context shows afterwards which of them was killed. Both are running
  // before the dialog opens.
  AsyncTask::Create(CountSteps(&levelSteps))->Execute(TaskContext::Level);
  AsyncTask::Create(CountSteps(&globalSteps))->Execute(TaskContext::Global);
  s.Open("Pause");
  // Emptied after the dialog is up, so what is counted below comes from pressing the menu button.
  engine::Analytics::Clear();
  // Adds the cover's alpha and the current screen to each note, as in "(cover 1.00, Game)", so the
  // trace shows how far the transition had come at each call.
  s.context = [&s] {
    char cover[32];
    std::snprintf(cover, sizeof cover, "%.2f", s.CoverAlpha());
    return std::string("(cover ") + cover + ", " + s.screens->CurrentScreenName() + ")";
  };
  s.Press("/UI/Dialogs/Pause/Panel/MenuButton");
  // Frame by frame: when the menu shows under the cover and when the cover starts to fade.
  int64_t menuShown = -1, fadeStarted = -1;
  // Both marks keep the first frame that fits, with -1 for not seen yet. The fade is looked for
  // once the menu has been shown, so the cover's earlier closing, when its alpha is also below 1,
  // is not taken for it.
  for (int i = 0; i < kMenuFrames; ++i) {
    s.Frames(1);
    const int64_t frame = s.core.FrameCount();
    if (menuShown < 0 && s.Active("/UI/Screens/Menu")) {
      menuShown = frame;
      EXPECT_FALSE(s.Active("/UI/Screens/Game"));
      EXPECT_FLOAT_EQ(s.CoverAlpha(), 1) << "the menu comes under the closed cover";
    }
    if (menuShown >= 0 && fadeStarted < 0 && s.CoverAlpha() < 1) fadeStarted = frame;
  }
  // The banner goes before the cover starts to close. Characters, tasks and room are cleared away
  // while the cover hides the game screen, and the banner returns once the cover is fully open
  // over the menu.
  EXPECT_EQ(s.trace, (std::vector<std::string>{"hide banner (cover 0.00, Game)", "reset characters (cover 1.00, Game)",
                                               "kill Level tasks (cover 1.00, Game)", "unload level (cover 1.00, Game)",
                                               "show banner (cover 0.00, Menu)"}));
  ASSERT_GE(menuShown, 0);
  ASSERT_GE(fadeStarted, 0);
  const float wait = static_cast<float>(fadeStarted - menuShown) * kStep;
  // The wait may not be shorter than the delay. The three frames of slack above it allow for
  // sampling once per frame; with half a second, 15 to 18 frames pass.
  EXPECT_GE(wait, PauseDialogController::kMenuRevealDelay);
  EXPECT_LE(wait, PauseDialogController::kMenuRevealDelay + 3 * kStep);
  EXPECT_FALSE(s.Active("/UI/HoverGates")) << "unlocked once open";
  EXPECT_EQ(s.screens->CurrentScreenName(), "Menu");
  // The room's tasks are gone, the game's own go on.
  const int levelStepsAfter = levelSteps, globalStepsAfter = globalSteps;
  // A living task is stepped once per frame, so three frames add exactly three to the global
  // counter and nothing to the level's.
  s.Frames(3);
  EXPECT_EQ(levelSteps, levelStepsAfter);
  EXPECT_EQ(globalSteps, globalStepsAfter + 3);
  // The quit of room 5, and its failure since it was not solved.
  const auto quits = s.Sent("level_quit");
  ASSERT_EQ(quits.size(), 1u);
  // The quit takes its room from the fake levels, which say 5, while the failure counted below
  // names room 0 from the container built above.
  EXPECT_NE(quits[0].find("\"level\":5"), std::string::npos) << quits[0];
  int failures = 0;
  for (const std::string& e : engine::Analytics::Sent()) {
    // The search needs both fields next to each other and in this order.
    if (e.find("\"status\":\"Fail\",\"name\":\"Level_0\"") != std::string::npos) ++failures;
  }
  EXPECT_EQ(failures, 1) << "the analytics was told the room was left unsolved";
}

// ---- level complete: texts ----

TEST_F(FlowDialogsTest, TheLevelCompleteTimesAreHoursMinutesAndSecondsOf64BitSeconds) {
  struct Case {
    int64_t levelTime;
    int64_t playTime;
    std::string levelText;
    std::string totalText;
  };
  // Hours are neither padded nor wrapped at a day: 3725 is 3600 + 2 * 60 + 5, so 1:02:05. The last
  // row lies beyond 32 bits: 10'000'000'000 is 2777777 hours and 2800 seconds over, which is
  // 46:40.
  const std::vector<Case> cases = {
      {3725, 7384, "Room time: 1:02:05", "Total time: 2:03:04"},
      {59, 60, "Room time: 0:00:59", "Total time: 0:01:00"},
      {10'000'000'000, 3'600'000'000'000, "Room time: 2777777:46:40", "Total time: 1000000000:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelText);
    FlowScene s;
    // Set before opening, because the texts are filled when the dialog is shown.
    s.levels.levelTime = c.levelTime;
    s.preferences.playTime = c.playTime;
    s.Open("LevelComplete");
    EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/LevelTime"), c.levelText);
    EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/TotalTime"), c.totalText);
  }
}

// Three shows in one scene: the first, one with a new time, room and language, and one with room
// -1, which must leave the texts of the second.
TEST_F(FlowDialogsTest, TheTextsFollowEveryShowAndStayAsTheyWereForANegativeRoom) {
  FlowScene s;
  s.levels.levelTime = 61;
  s.Open("LevelComplete");
  EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/LevelTime"), "Room time: 0:01:01") << "the first show too";
  s.dialogs->CloseDialog("LevelComplete");
  s.Settle();
  s.levels.levelTime = 62;
  s.levels.currentId = 8;
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  s.Open("LevelComplete");
  EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/LevelTime"), "Время в комнате: 0:01:02");
  // Room 8 shows the fact numbered 7, in the language chosen before the show.
  EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/Fact"), engine::Localization::Translate("Fact.07"));
  s.dialogs->CloseDialog("LevelComplete");
  s.Settle();
  s.levels.levelTime = 63;
  s.levels.currentId = -1;
  s.Open("LevelComplete");
  // A rewritten text would end in 0:01:03; the 62 seconds of the show before are still there.
  EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/LevelTime"), "Время в комнате: 0:01:02");
  EXPECT_FLOAT_EQ(s.Alpha("/UI/Dialogs/LevelComplete/Panel/LevelTime"), 1) << "no fade either";
}

TEST_F(FlowDialogsTest, TheFactTakesTheRoomsInTurnFromFactZero) {
  struct Case {
    int levelId;
    int maxFacts;
    std::string key;
  };
  // The number is the room less one, wrapped by the count: 11 of 10 gives 10, which wraps to 0.
  // Room 0 gives -1, which has to wrap to the last fact, although % in C++ would leave it
  // negative. A count of 0 acts like 1, so nothing is divided by zero.
  const std::vector<Case> cases = {
      {1, 10, "Fact.00"},    {11, 10, "Fact.00"}, {10, 10, "Fact.09"},  {0, 10, "Fact.09"},
      {5, 10, "Fact.04"},    {8, 100, "Fact.07"}, {13, 100, "Fact.12"}, {100, 100, "Fact.99"},
      {101, 100, "Fact.00"}, {7, 1, "Fact.00"},   {3, 0, "Fact.00"},  // no facts set: the one there is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levelId) + " of " + std::to_string(c.maxFacts));
    EXPECT_EQ(LevelCompleteDialogController::FactKey(c.levelId, c.maxFacts), c.key);
  }
}

TEST_F(FlowDialogsTest, TheDialogCountsEveryFactOfTheTranslations) {
  FlowScene s;
  auto type = engine::TypeRegistry::FindComponentType("LevelCompleteDialogController");
  auto* dialog = s.Get<LevelCompleteDialogController>("/UI/Dialogs/LevelComplete");
  // Reads the field from the loaded dialog through the type registry, so this is the number the
  // scene's dialog really works with. The cast relies on the field being an int.
  const int maxFacts = *static_cast<int*>(type->FindField("_maxFacts")->address(type->Self(*dialog)));
  // Counts up from 0 and stops at the first missing key, so the facts have to be numbered without
  // gaps.
  int facts = 0;
  while (engine::Localization::HasTranslation(TranslationKeys::Fact(facts))) ++facts;
  EXPECT_EQ(maxFacts, facts);
  EXPECT_EQ(maxFacts, 100);
  s.levels.currentId = 0;  // the intro comic: the last fact
  s.Open("LevelComplete");
  EXPECT_EQ(s.Text("/UI/Dialogs/LevelComplete/Panel/Fact"), engine::Localization::Translate("Fact.99"));
}

TEST_F(FlowDialogsTest, TheTimesBounceInOneAfterTheOtherOnEveryShow) {
  FlowScene s;
  // The object is switched on and off directly, without the dialog stack, so no opening transition
  // shifts the times measured below.
  engine::SceneObject* dialog = s.Find("/UI/Dialogs/LevelComplete");
  // The second round shows that the fades start again from zero instead of staying at the end of
  // the first.
  for (int show = 0; show < 2; ++show) {
    SCOPED_TRACE(show == 0 ? "first show" : "second show");
    // Between frames: the fades first move in the next frame, as do those of the first show,
    // which its start (early in that frame) begins.
    dialog->SetActive(true);
    // Sixty frames are 2 s, and both alphas are compared with the curve after each of them.
    for (int frame = 1; frame <= 60; ++frame) {
      s.Frames(1);
      const float t = static_cast<float>(frame) * kStep;
      // The clamp keeps the expected alpha at 0 until the delay is over and at 1 once the fade has
      // run its length.
      auto expected = [t](float delay) {
        return engine::EaseValue(engine::Ease::OutBounce,
                                 std::clamp((t - delay) / LevelCompleteDialogController::kFadeDuration, 0.0f, 1.0f));
      };
      SCOPED_TRACE("t = " + std::to_string(t));
      EXPECT_NEAR(s.Alpha("/UI/Dialogs/LevelComplete/Panel/LevelTime"),
                  expected(LevelCompleteDialogController::kLevelTimeDelay), 0.02);
      EXPECT_NEAR(s.Alpha("/UI/Dialogs/LevelComplete/Panel/TotalTime"),
                  expected(LevelCompleteDialogController::kTotalTimeDelay), 0.02);
    }
    dialog->SetActive(false);
    // Lets a frame pass while the dialog is hidden, before it is shown again.
    s.Frames(1);
  }
}

// ---- level complete: confetti ----

TEST_F(FlowDialogsTest, TheConfettiBoxFitsTheDialogOnceAfterEveryShow) {
  FlowScene s;
  auto* confetti = s.Get<engine::ParticleSystem>("/UI/Dialogs/LevelComplete/Panel/ConfettiArea/Confetti");
  auto* rect = s.Get<engine::RectTransform>("/UI/Dialogs/LevelComplete");
  auto expectScale = [confetti](engine::Vec3 want) {
    EXPECT_NEAR(confetti->ShapeScale().x, want.x, 1e-4);
    EXPECT_NEAR(confetti->ShapeScale().y, want.y, 1e-4);
    EXPECT_NEAR(confetti->ShapeScale().z, want.z, 1e-4);
  };
  // A marker value that no fitting would give, so a later change shows that the box was set.
  confetti->SetShapeScale({1, 1, 1});
  s.Open("LevelComplete");
  // Each side is the rectangle less 30, divided by 100: 640 gives 6.1 and 1000 gives 9.7. The
  // depth stays at 0.1.
  expectScale({6.1f, 9.7f, 0.1f});  // 640 x 1000, 30 units inside
  confetti->SetShapeScale({1, 1, 1});
  s.Frames(3);
  expectScale({1, 1, 1});  // once per show
  s.dialogs->CloseDialog("LevelComplete");
  s.Settle();
  // Resized while closed, so the next show has to measure again: 530 gives 5 and 830 gives 8.
  rect->SetSizeDelta({530, 830});
  s.Open("LevelComplete");
  expectScale({5, 8, 0.1f});
}

// ---- the last room ----

TEST_F(FlowDialogsTest, ContinueAfterTheLastRoomAsksForARoomThatDoesNotExistAndTheLastLevelNoteShows) {
  FlowScene s;
  // The next room is then 100, which does not exist among 0 to 99, so the fake level start opens
  // the note.
  s.levels.currentId = 99;  // the last of the hundred
  s.Open("LevelComplete");
  s.Press("/UI/Dialogs/LevelComplete/Panel/ContinueButton");
  // Two settles, because one dialog closes before the other opens.
  s.Settle(2 * kSettleFrames);
  EXPECT_EQ(s.trace, std::vector<std::string>{"play 100"});
  EXPECT_EQ(s.dialogs->TopDialogName(), "LastLevel");
  s.Press("/UI/Dialogs/LastLevel/Panel/CloseButton");
  s.Settle();
  EXPECT_EQ(s.dialogs->TopDialogName(), "");
  EXPECT_FALSE(s.Active("/UI/Dialogs/LastLevel"));
}

// The back key must not close this dialog; it stays on top of the stack.
TEST_F(FlowDialogsTest, TheBackKeyLeavesTheLevelCompleteDialogUp) {
  FlowScene s;
  s.Open("LevelComplete");
  s.pointer.BackKey();
  s.Settle();
  EXPECT_EQ(s.dialogs->TopDialogName(), "LevelComplete");
}

// ---- layouts ----

// Texts that code fills.
bool FilledByCode(const std::string& path) {
  // Matches whole names at the end of a path, since each suffix starts with a slash. One list
  // serves the menu and all four dialogs.
  return path.ends_with("/LevelTime") || path.ends_with("/TotalTime") || path.ends_with("/Fact") ||
         path.ends_with("/ContinueButton/Label") || path.ends_with("/ProgressText");
}

void ExpectReadableTexts(FlowScene& s, const std::string& root) {
  Testing::ExpectReadableTexts(*s.Find(root), FilledByCode);
}

TEST_F(FlowDialogsTest, TheMenuAndEveryFlowDialogShowTranslatedTextsThatFitTheirRectangles) {
  FlowScene s;
  s.levels.currentId = 63;  // the longest English fact
  s.levels.levelTime = 3725;
  s.preferences.playTime = 123456;
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  s.ui.Attach(*renderer);
  // The frame is drawn in every run, while the picture is saved when the variable is set, under a
  // name such as "flow_" plus dialog and language.
  auto draw = [&](const std::string& name) {
    renderer->DrawFrame(s.core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / ("flow_" + name + ".png"));
    }
  };
  for (SystemLanguage language : {SystemLanguage::English, SystemLanguage::Russian}) {
    s.translations->ChangeLanguage(language);
    const std::string languageName(engine::LanguageName(language));
    // The Russian table's longest fact.
    if (language == SystemLanguage::Russian) s.levels.currentId = 59;
    for (const std::string name : {"Pause", "Skip", "LevelComplete", "LastLevel"}) {
      SCOPED_TRACE(name + " in " + languageName);
      s.Open(name);
      // Together with the 20 frames in Open this makes 60, or 2 s, the same span the fade test
      // follows. Checked earlier, the times could still be partly transparent.
      s.Settle(kSettleFrames + 20);  // the times have bounced in
      ASSERT_TRUE(s.dialogs->DialogOpened(name));
      draw(name + "_" + languageName);
      ExpectReadableTexts(s, "/UI/Dialogs/" + name);
      // Closed and settled before the next one opens, so each picture shows a single dialog.
      s.dialogs->CloseDialog(name);
      s.Settle();
    }
    SCOPED_TRACE("Menu in " + languageName);
    s.screens->Switch("Menu");
    s.Settle();
    draw("Menu_" + languageName);
    ExpectReadableTexts(s, "/UI/Screens/Menu");
    // Back to the game screen, so the dialogs of the next language are drawn over the same
    // background.
    s.screens->Switch("Game");
    s.Settle();
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
