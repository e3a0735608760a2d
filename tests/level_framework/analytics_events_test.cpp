// The analytics adapter on a small scene built from text: the registry with the real preferences
// and event bus, the real level list loading a stub level, and the real hint service buying hints
// through a popup that solves itself. What reaches the SDK is read back from the analytics journal.
#include "level_framework/analytics_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "engine/analytics.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/hints.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::Replace;

// A power of two is exact in binary, so adding up steps brings no rounding error.
constexpr float kStep = 1.0f / 32;

// Activation does nothing, so a loaded level stays unresolved until a test resolves it.
class StubLevel final : public LevelController {
 public:
  void Activate() override {}
};

// A board whose hint solves it.
class SolvingBoard final : public engine::Component, public IHint {
 public:
  void ShowHint() override {}
};

class FakePortal final : public IPortalController {
 public:
  void Show() override {}
  void Activate() override {}
  void Reset() override {}
};

// Always showing the board's popup, so that every bought hint is the popup's.
class BoardPopups final : public IPopupsController {
 public:
  // Both answers come from board, so they cannot disagree; while it is null no popup shows.
  Popup* ActivePopup() override { return board; }
  bool ShowingPopup() override { return board != nullptr; }
  TaskPtr ShowPopup(Popup*) override { return nullptr; }
  TaskPtr ClosePopup() override { return nullptr; }
  void Reset() override {}
  void TriggerShowHint() override {}

  // Not owned: the popup belongs to the scene, and AnalyticsScene sets this once the scene is
  // built.
  Popup* board = nullptr;
};

// The three levels share one file, as the tests tell them apart only by id. The nesting gives the
// paths used for lookup, such as /UI/Hints.
constexpr const char* kScene = R"({"objects": [
  {"name": "RemoteSettings", "components": [{"type": "Config"}]},
  {"name": "Tasks", "components": [{"type": "TasksController"}]},
  {"name": "Context", "components": [{"type": "Context"}]},
  {"name": "LevelContainer", "components": [{"type": "LevelsController",
    "_levels": ["comics/analytics_level.json", "comics/analytics_level.json", "comics/analytics_level.json"]}]},
  {"name": "UI", "children": [{"name": "Hints", "components": [{"type": "HintsController"}]}]},
  {"name": "Board", "components": [{"type": "SolvingBoard"}, {"type": "Popup"}]},
  {"name": "Analytics", "components": [{"type": "AnalyticsEventsController"}]}]})";

// Both flags off stands for a release; either one alone is enough to have repeated completions
// reported.
struct Build {
  bool devEnvironment = false;
  bool devBuild = false;
};

// The scene woken as the main scene wakes: the registry first, the adapter with the rest.
struct AnalyticsScene {
  explicit AnalyticsScene(Build build = {})
      : engine(engine::EngineOptions{.headless = true,
                                     .fixedDeltaTime = kStep,
                                     .devEnvironment = build.devEnvironment,
                                     .devBuild = build.devBuild}) {
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/analytics_scene.json", kScene),
                             engine.GetScene().Root());
    levels = Get<LevelsController>("/LevelContainer");
    hints = Get<HintsController>("/UI/Hints");
    popups.board = Get<Popup>("/Board");
    // Replaced before the first frame, so whatever that frame runs already finds these services.
    Replace<ILevelsController>(levels);
    Replace<IPortalController>(&portal);
    Replace<IPopupsController>(&popups);
    preferences = PreferencesController::Default();
    engine.Frame();
    // What start-up reported is dropped, so each test reads only the events that follow.
    engine::Analytics::Clear();
  }

  template <class T>
  T* Get(const std::string& path) {
    // Throws when the lookup fails, so a wrong path stops the test here and not at a later null
    // pointer.
    return Testing::GetOrThrow<T>(engine.GetScene(), path);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  void Load(int levelId) {
    levels->LoadLevel(levelId);
    // Loading may take several frames. The limit of 60 frames is 1.875 seconds of game time, after
    // which the check below fails instead of the loop running on.
    for (int i = 0; i < 60 && levels->CurrentLevelId() != levelId; ++i) engine.Frame();
    ASSERT_EQ(levels->CurrentLevelId(), levelId);
  }
  // Past the hint service's cooldown, then one hint bought.
  void BuyHint() {
    // The cast rounds down, and the extra 0.1 seconds, 3.2 steps, makes up for it. A cooldown of 1
    // second would give 35.2, so 35 frames or about 1.09 seconds.
    Frames(static_cast<int>((HintsController::TIME_TO_RELOAD + 0.1f) / kStep));
    ASSERT_TRUE(hints->HintReady());
    hints->GetHint();
  }

  // Members are destroyed in reverse order. Declared before the engine, the log capture and the
  // fakes exist before the scene and outlive it, so components can still call them while it is
  // torn down.
  CoreTests::LogCapture log;  // the start-up misses services this scene leaves out
  FakePortal portal;
  BoardPopups popups;
  engine::Engine engine;
  // Set by the constructor once the scene is built, and not owned here.
  LevelsController* levels = nullptr;
  HintsController* hints = nullptr;
  PreferencesController* preferences = nullptr;
};

// The SDK's events: "Complete Level_1", "Sink CRY 1 Currency Hint_used_on_level_1".
std::vector<std::string> SdkSent() {
  std::vector<std::string> out;
  for (const std::string& text : engine::Analytics::Sent()) {
    const auto e = nlohmann::json::parse(text);
    // An entry without a service reads as an empty one and is passed over like those of other
    // services.
    if (e.value("service", "") != "sdk") continue;
    if (e["event"] == "progression") {
      out.push_back(e["status"].get<std::string>() + " " + e["name"].get<std::string>());
    } else if (e["event"] == "resource") {
      out.push_back(e["flow"].get<std::string>() + " " + e["currency"].get<std::string>() + " " +
                    std::to_string(e["amount"].get<int>()) + " " + e["item_type"].get<std::string>() + " " +
                    e["item_id"].get<std::string>());
    }
  }
  return out;
}

class AnalyticsEventsTest : public ::testing::Test {
 protected:
  // Scenes name their components by type, so the types have to be registered before any scene is
  // built; once for the suite is enough.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterViewTypes();
    RegisterLevelTypes();
    RegisterPopupTypes();
    RegisterAnalyticsTypes();
    engine::TypeRegistry::Component<StubLevel>("StubLevel");
    engine::TypeRegistry::Component<SolvingBoard>("SolvingBoard");
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    // Both caches are emptied along with the change of root, so nothing loaded under another root
    // is reused.
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
    engine::Analytics::Clear();
  }
};

TEST_F(AnalyticsEventsTest, TheLastOneCreatedIsTheDefault) {
  AnalyticsScene s;
  EXPECT_EQ(AnalyticsEventsController::Default(), s.Get<AnalyticsEventsController>("/Analytics"));
  EXPECT_TRUE(engine::Analytics::SdkInitialized());
}

TEST_F(AnalyticsEventsTest, ACompletionIsReportedTheFirstTimeOnlyExceptInDevelopment) {
  struct Case {
    const char* name;
    Build build;
    std::vector<std::string> sent;  // two completions of level 1, then the game is paused
  };
  const std::vector<Case> cases = {
      {"release", {}, {"Complete Level_1"}},
      {"development build", {.devBuild = true}, {"Complete Level_1", "Complete Level_1", "Fail Level_1"}},
      {"development environment", {.devEnvironment = true}, {"Complete Level_1", "Complete Level_1", "Fail Level_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyticsScene s(c.build);
    s.Load(1);
    // In a release the second completion and the pause add nothing, as the level is already
    // resolved. In development the same calls report the completion again and the pause as a
    // failure.
    s.levels->ResolveCurrentLevel();
    s.levels->ResolveCurrentLevel();
    s.engine.NotifyPause(true);
    EXPECT_EQ(SdkSent(), c.sent);
  }
}

TEST_F(AnalyticsEventsTest, PlayStoppingOnAnUnresolvedLevelIsAFailure) {
  struct Case {
    const char* name;
    int loaded;           // -1: the menu
    bool resolvedBefore;  // the level was completed in an earlier session
    std::function<void(AnalyticsScene&)> stop;
    std::vector<std::string> sent;
  };
  const auto pause = [](AnalyticsScene& s) { s.engine.NotifyPause(true); };
  const auto resume = [](AnalyticsScene& s) { s.engine.NotifyPause(false); };
  const auto quit = [](AnalyticsScene& s) { s.engine.GetScene().BroadcastApplicationQuit(); };
  // Calls the adapter directly, with no dialog in the scene.
  const auto pauseDialog = [](AnalyticsScene&) { AnalyticsEventsController::Default()->HandleLevelFailed(); };
  const std::vector<Case> cases = {
      {"background on the menu", -1, false, pause, {}},
      {"quit on the menu", -1, false, quit, {}},
      {"background in a room", 2, false, pause, {"Fail Level_2"}},
      {"back from the background", 2, false, resume, {}},
      {"quit in a room", 2, false, quit, {"Fail Level_2"}},
      {"the pause dialog's menu", 2, false, pauseDialog, {"Fail Level_2"}},
      {"background in a room completed before", 2, true, pause, {}},
      {"quit in a room completed before", 2, true, quit, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyticsScene s;
    // Changed before loading, so the level is already resolved when play starts.
    if (c.resolvedBefore) s.levels->ChangeLevelState(c.loaded, LevelState::RESOLVED);
    if (c.loaded >= 0) s.Load(c.loaded);
    // Drops anything reported while loading, so only the effect of the stop is compared.
    engine::Analytics::Clear();
    c.stop(s);
    EXPECT_EQ(SdkSent(), c.sent);
    engine::Analytics::Clear();  // the engine's own quit notice at the end is not this case's
  }
}

TEST_F(AnalyticsEventsTest, TwoHintsBoughtWithTwoCrystalsReportBothAndTheEmptyBalanceOnce) {
  AnalyticsScene s;
  s.Load(1);
  s.preferences->SetCrystalsBalance(2);
  engine::Analytics::Clear();
  s.BuyHint();
  EXPECT_EQ(SdkSent(), std::vector<std::string>{"Sink CRY 1 Currency Hint_used_on_level_1"});
  s.BuyHint();
  EXPECT_EQ(s.preferences->CrystalsBalance(), 0);
  // The journal is not cleared between the hints, so the list starts with the first one's event.
  // The second hint takes the balance from 1 to 0, and that is reported before the use of the hint
  // itself.
  EXPECT_EQ(SdkSent(), (std::vector<std::string>{"Sink CRY 1 Currency Hint_used_on_level_1",
                                                 "Sink CRY 1 Currency Out_of_crystals_on_level_1",
                                                 "Sink CRY 1 Currency Hint_used_on_level_1"}));
}

TEST_F(AnalyticsEventsTest, OnTheMenuTheCrystalEventsNameNoLevel) {
  AnalyticsScene s;
  // No level is loaded, so the level id in the events is -1. Starting from 1 makes the later drop
  // to 0 a real change, and invoking the event directly reports a use without spending a crystal.
  s.preferences->SetCrystalsBalance(1);
  s.hints->OnHintUsed.Invoke();
  s.preferences->SetCrystalsBalance(0);
  EXPECT_EQ(SdkSent(), (std::vector<std::string>{"Sink CRY 1 Currency Hint_used_on_level_-1",
                                                 "Sink CRY 1 Currency Out_of_crystals_on_level_-1"}));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
