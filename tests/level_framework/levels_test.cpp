// The level list, its progress records, the loads and the start sequence, on a small scene built
// from text: the registry, the scheduler, the level container with the real LevelsController and
// LevelsHelper, the portal, and every other service as a recorder writing into one shared log,
// so that the order across services shows. The frame step 1/32 s is exact in binary, so waits
// come out in whole frames.
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ads_controller.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/events.h"
#include "core/gates.h"
#include "core/inventory.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/tasks_controller.h"
#include "core/tutorial.h"
#include "engine/ads_sdk.h"
#include "engine/analytics.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "engine/storage.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "level_framework/frame_log.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/levels_helper.h"
#include "level_framework/portal_controller.h"
#include "level_framework/touch_handlers.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::Replace;

constexpr float kStep = 1.0f / 32;
constexpr int kFramesPerSecond = 32;
const std::string kRoom = "levels/Levels/list_room.json";
const std::string kComic = "levels/Comics/list_comic.json";

// ---- one log for every service ----

using Testing::Entry;
using Testing::Log;
using Testing::Say;

// A level script that tells when it wakes and is activated.
class ListProbeLevel final : public LevelController {
 public:
  void Awake() override {
    // The base wake-up has to run, because this override replaces it; the entry is written after
    // it.
    LevelController::Awake();
    Say("level awake " + Owner()->Name());
  }
  void Activate() override {
    // Copies the timer flag while Activate is running, since the flag has changed by the time
    // ActivateLevel returns. This is how a test sees which of the two comes first.
    timerDuringActivate = LevelTimerActivated();
    Say("level activate " + Owner()->Name());
  }
  void SetTime(float seconds) { _levelTime = seconds; }

  // Starts as true, so the check for false also fails if Activate was never called.
  bool timerDuringActivate = true;
};

// Fades of 0.5 s, as the real cover's.
class FakeGates final : public IGatesController {
 public:
  // Two entries come from one call: "gates Close" at once and "gates closed" when the fade ends,
  // so tests can tell the request from its completion. The fade runs in the Global context, which
  // keeps it out of reach when the start sequence kills the Level tasks.
  TaskPtr Close() override {
    Say("gates Close");
    return AsyncTask::Create(Fade("gates closed"))->Execute(TaskContext::Global);
  }
  TaskPtr Open() override {
    Say("gates Open");
    return AsyncTask::Create(Fade("gates opened"))->Execute(TaskContext::Global);
  }
  void Unlock() override { Say("gates Unlock"); }

 private:
  // The text is taken by value because the routine goes on after the call has returned; a
  // reference to the caller's temporary would be dead by the time the wait is over.
  static engine::Routine Fade(std::string done) {
    co_yield WaitTask(0.5f);
    Say(std::move(done));
  }
};

class FakeScreens final : public IScreensController {
 public:
  TaskPtr Switch(const std::string& name) override {
    Say("screens Switch " + name);
    return AsyncTask::Create(Testing::Silence())->Execute(TaskContext::Global);
  }
};

class FakePortal final : public IPortalController {
 public:
  void Show() override { Say("portal Show"); }
  void Activate() override { Say("portal Activate"); }
  void Reset() override { Say("portal Reset"); }
};

// Records just the three calls that the start sequence is expected to make. The other methods give
// plain answers and leave no entry.
class FakeInventory final : public IInventoryController {
 public:
  void Refresh() override {}
  void RegisterEntityReceiver(EntityReceiver*) override {}
  void RemoveEntityReceiver(EntityReceiver*) override {}
  void RemoveEntity(Entity*) override {}
  bool PickupEntity(Entity*) override { return true; }
  void Reset() override { Say("inventory Reset"); }
  void Show() override { Say("inventory Show"); }
  void Hide() override { Say("inventory Hide"); }
  bool HasItem(const std::string&) override { return false; }
  engine::Vec2 ItemPosition(const std::string&) override { return {}; }
};

class FakeCharacters final : public ICharactersController {
 public:
  void Talk(const std::string&, const std::string&, Action) override {}
  void Reset() override { Say("characters Reset"); }
};

class FakeTutorial final : public ITutorialController {
 public:
  bool Active() override { return false; }
  void Reset() override { Say("tutorial Reset"); }
  void RegisterRecord(TutorialRecord*) override {}
  void ShowRecord(const std::string&) override {}
  void ShowRecord(const std::string&, Action callback) override {
    // Runs the callback inside the call, so a caller that goes on from it is not held up. An empty
    // callback is allowed.
    if (callback) callback();
  }
  void CloseRecord() override {}
};

class FakePopups final : public IPopupsController {
 public:
  Popup* ActivePopup() override { return nullptr; }
  bool ShowingPopup() override { return false; }
  TaskPtr ShowPopup(Popup*) override { return nullptr; }
  TaskPtr ClosePopup() override { return nullptr; }
  void Reset() override { Say("popups Reset"); }
  void TriggerShowHint() override {}
};

// Answers what the test sets; a rewarded video stays on screen until the test closes it.
class FakeAds final : public IAdsController {
 public:
  bool RewardedVideoReady() const override { return rewardedReady; }
  bool InterstitialReady() const override { return false; }
  void ShowBanner() override { Say("ads ShowBanner"); }
  void HideBanner() override { Say("ads HideBanner"); }
  void ShowRewardedVideo(Action onComplete, Action onClosed) override {
    Say("ads ShowRewardedVideo");
    // Notes whether the caller passed a completion action, as the skip is expected to pass none.
    // The closing action is kept and not called, so the video stays open for as long as the test
    // wants.
    completionGiven = static_cast<bool>(onComplete);
    closeVideo = std::move(onClosed);
  }
  void ShowInterstitial(Action onComplete) override {
    Say("ads ShowInterstitial");
    // Completes within the call, so any delay measured around an interstitial comes from the start
    // sequence and not from this ad.
    if (onComplete) onComplete();
  }
  bool PerformInterstitial() override {
    Say("ads PerformInterstitial");
    return interstitialDue;
  }

  bool rewardedReady = false;
  bool interstitialDue = false;
  bool completionGiven = false;
  Action closeVideo;
};

class FakeDiary final : public IDiaryDialogController {
 public:
  bool HasUnreadRecords() override {
    // A failure goes before the answer: with fails set, unread does not matter. The exception
    // tests that the start sequence survives a service that throws.
    if (fails) throw std::runtime_error("the diary is broken");
    return unread;
  }
  void ReadRecord(int) override {}

  bool unread = true;
  bool fails = false;
};

// The real scheduler, telling when the Level tasks are killed.
class TracingTasks final : public ITasksController {
 public:
  // Forwards to the scene's own scheduler, so tasks really run. The registry hands out this
  // object, and real has to be set before it is put there, because no method checks the pointer.
  void AddTask(const TaskPtr& task) override { real->AddTask(task); }
  void CompleteTask(const TaskPtr& task) override { real->CompleteTask(task); }
  void KillTask(const TaskPtr& task) override { real->KillTask(task); }
  void ProcessTasks() override { real->ProcessTasks(); }
  void KillTasksByContext(TaskContext context) override {
    // Any context other than Level is written as Global.
    Say(context == TaskContext::Level ? "tasks KillTasksByContext Level" : "tasks KillTasksByContext Global");
    real->KillTasksByContext(context);
  }
  TasksController* real = nullptr;
};

// The real level list, telling when a level is loaded and activated.
class TracingLevels final : public ILevelsController {
 public:
  int Progress() override { return real->Progress(); }
  int CompletedLevelsCount() override { return real->CompletedLevelsCount(); }
  int TotalLevelsCount() const override { return real->TotalLevelsCount(); }
  int NextLevelId() const override { return real->NextLevelId(); }
  int ContinueLevelId() override { return real->ContinueLevelId(); }
  int CurrentLevelId() const override { return real->CurrentLevelId(); }
  std::string CurrentLevelPath() const override { return real->CurrentLevelPath(); }
  LevelType CurrentLevelType() const override { return real->CurrentLevelType(); }
  int64_t LevelPlayTime() const override { return real->LevelPlayTime(); }
  // Calls are noted only when they come through the registry, as those of the helper do. Tests
  // that use the scene's levels pointer go straight to the real controller and leave no "levels"
  // entry.
  TaskPtr LoadLevel(int id) override {
    Say("levels LoadLevel " + std::to_string(id));
    return real->LoadLevel(id);
  }
  TaskPtr UnloadLevel() override { return real->UnloadLevel(); }
  TaskPtr ReloadLevel() override { return real->ReloadLevel(); }
  void ActivateLevel() override {
    Say("levels ActivateLevel");
    real->ActivateLevel();
  }
  void OpenNextLevel() override { real->OpenNextLevel(); }
  void ResolveCurrentLevel() override { real->ResolveCurrentLevel(); }
  void ChangeLevelState(int levelId, LevelState state) override { real->ChangeLevelState(levelId, state); }
  LevelState GetLevelState(int levelId) override { return real->GetLevelState(levelId); }
  LevelType GetLevelType(int id) const override { return real->GetLevelType(id); }
  int GetNameLevelId(int id) const override { return real->GetNameLevelId(id); }
  bool LevelExist(int id) const override { return real->LevelExist(id); }
  LevelsController* real = nullptr;
};

// Records in memory, with every save noted by key.
class MemoryData final : public IDataProcessor {
 public:
  std::map<std::string, std::string> records;
  std::vector<std::string> saves;

 protected:
  void SaveRecord(std::string_view key, const IData& data) override {
    // Noted on each call, even for a key saved before, so the size of the list counts writes and
    // not records.
    saves.emplace_back(key);
    records[std::string(key)] = ToJson(data);
  }
  bool LoadRecord(std::string_view key, IData& data) override {
    auto it = records.find(std::string(key));
    return it != records.end() && FromJson(it->second, data).ok;
  }
};

struct SceneOptions {
  std::vector<std::string> levels;
  bool devEnvironment = false;
  bool devBuild = false;
  bool realData = false;    // the stored records of the engine's store instead of MemoryData
  bool realAds = false;     // the ad adapter over the SDK stand-in instead of FakeAds
  bool realPortal = false;  // the scene's PortalController instead of FakePortal
};

// Fifteen levels: the intro comic, then rooms, with a comic at 7.
std::vector<std::string> DefaultLevels() {
  std::vector<std::string> levels(15, kRoom);
  // Fifteen entries make index 15 the first one past the list, and leave rooms at 11 to 14 for the
  // tests of the interstitial rule, which begins at 11. The comic at 7 gives the start sequence a
  // comic other than the intro.
  levels[0] = kComic;
  levels[7] = kComic;
  return levels;
}

std::string SceneText(const std::vector<std::string>& levels) {
  std::string list;
  // Builds the inside of a JSON array: the first path opens with a quote, each later one with a
  // comma before it, so two paths a and b become "a", "b". Paths go in unescaped, so they must
  // hold no quotes or backslashes.
  for (const std::string& path : levels) list += (list.empty() ? "\"" : ", \"") + path + "\"";
  return R"({ "objects": [
    { "name": "Context", "components": [ { "type": "Context" } ] },
    { "name": "RemoteSettings", "components": [ { "type": "Config" } ] },
    { "name": "Tasks", "components": [ { "type": "TasksController" } ] },
    { "name": "LevelContainer",
      "components": [ { "type": "LevelsController", "_levelsContainer": "/LevelContainer", "_levels": [ )" +
         list + R"( ] },
                      { "type": "LevelsHelper" } ] },
    { "name": "Portal",
      "components": [ { "type": "BoxCollider2D", "size": [2, 4] }, { "type": "Actor" }, { "type": "TapHandler" },
                      { "type": "PortalController" } ] } ] })";
}

class LevelsScene {
 public:
  // The initializers follow the order of the members: physics takes the engine, so the engine has
  // to be built first.
  explicit LevelsScene(SceneOptions options = {.levels = DefaultLevels()})
      : engine(engine::EngineOptions{.headless = true,
                                     .fixedDeltaTime = kStep,
                                     .devEnvironment = options.devEnvironment,
                                     .devBuild = options.devBuild}),
        physics(engine) {
    // The log and the list of sent analytics events both outlast a scene. Without the two clears a
    // test would also see what the one before it left.
    Log().clear();
    engine::Analytics::Clear();
    auto scene = engine::SceneData::ParseTemplate("levels_scene.json", SceneText(options.levels));
    engine::SceneData::Build(*scene, engine.GetScene().Root());
    // These components belong to the built scene. The tracing wrappers get their real targets
    // here, before the registry hands the wrappers out and before the first frame can call them.
    levels = Testing::GetOrThrow<LevelsController>(engine.GetScene(), "/LevelContainer");
    helper = Testing::GetOrThrow<LevelsHelper>(engine.GetScene(), "/LevelContainer");
    portal = Testing::GetOrThrow<PortalController>(engine.GetScene(), "/Portal");
    tracingTasks.real = Testing::GetOrThrow<TasksController>(engine.GetScene(), "/Tasks");
    tracingLevels.real = levels;
    dialogs.note = [](const std::string& name) { Say("dialogs ShowDialog " + name); };
    camera.note = [](const std::string& call) { Say("camera " + call); };

    Replace<ITasksController>(&tracingTasks);
    // With realData no replacement is made, so records go through the processor that the context
    // already has and end up in the engine's store.
    if (!options.realData) Replace<IDataProcessor>(&data);
    Replace<IPreferencesController>(&preferences);
    Replace<IGatesController>(&gates);
    Replace<ILevelsController>(&tracingLevels);
    Replace<ILevelsHelper>(helper);
    Replace<IScreensController>(&screens);
    // The scene holds a PortalController either way; the option only decides which portal the
    // registry answers with.
    if (options.realPortal) {
      Replace<IPortalController>(portal);
    } else {
      Replace<IPortalController>(&fakePortal);
    }
    Replace<IInventoryController>(&inventory);
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<ICharactersController>(&characters);
    Replace<IDialogsController>(&dialogs);
    Replace<ITutorialController>(&tutorial);
    Replace<IPopupsController>(&popups);
    if (options.realAds) {
      sdk = std::make_unique<engine::AdsSdk>(engine);
      // The adapter works on a bare pointer to the SDK object, and the registry gets a bare
      // pointer to the adapter, so both are kept as members for the life of the scene.
      adapter = std::make_shared<AdNetworkController>(AdsSettings{"banner-unit", "interstitial-unit", "video-unit", {}},
                                                      sdk.get());
      Replace<IAdsController>(adapter.get());
    } else {
      Replace<IAdsController>(&ads);
    }
    Replace<IDiaryDialogController>(&diary);
    Replace<IHintsController>(&hints);
    // Each any_cast names an exact type and throws if the event carries another, so these handlers
    // also check the payloads: LevelReady must send an int and DiaryStateUpdate a bool.
    IEventsController* events = Context::Resolve<IEventsController>();
    events->RegisterHandler(Events::LevelReady, [](const std::any& id) {
      Say("event LevelReady " + std::to_string(std::any_cast<int>(id)));
    });
    events->RegisterHandler(Events::DiaryStateUpdate, [](const std::any& unread) {
      Say(std::string("event DiaryStateUpdate ") + (std::any_cast<bool>(unread) ? "true" : "false"));
    });
    engine.Frame();  // every start step has run
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 20 * kFramesPerSecond) {
    for (int i = 0; i < limit && !done(); ++i) engine.Frame();
    return done();
  }
  // Plays the level and runs until its start sequence is over.
  void Play(int id, bool previousSkipped = false) {
    // RunUntil looks at Starting() before the first frame, so PlayLevel has to have set it by the
    // time it returns; otherwise the wait would end without running anything. The start is over
    // only after the level is activated, not when it is loaded.
    helper->PlayLevel(id, previousSkipped);
    EXPECT_TRUE(RunUntil([this] { return !helper->Starting(); })) << "level " << id << " never started";
  }
  // Loads the level directly and runs until the load task has completed.
  void Load(int id) {
    bool done = false;
    // Goes to the real controller and past the helper: no cover, no resets, no ads, no activation
    // and no "levels LoadLevel" entry. Tests use it when they need a level in place without the
    // start sequence.
    levels->LoadLevel(id)->OnComplete([&done] { done = true; });
    EXPECT_TRUE(RunUntil([&done] { return done; })) << "level " << id << " never loaded";
  }
  // Null when no level is loaded, or when the loaded one has another script.
  ListProbeLevel* Level() const { return dynamic_cast<ListProbeLevel*>(levels->LoadedLevel()); }

  // Everything said, from the given entry on.
  std::vector<std::string> Said(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < Log().size(); ++i) out.push_back(Log()[i].what);
    return out;
  }
  // The starting index lets a test with several starts in one log measure each start alone;
  // otherwise the first "gates closed" would be found each time. Returns -1 if nothing matches
  // from there on.
  int64_t FrameOf(const std::string& what, std::size_t from = 0) const {
    for (std::size_t i = from; i < Log().size(); ++i) {
      if (Log()[i].what == what) return Log()[i].frame;
    }
    return -1;
  }
  int Count(const std::string& what) const {
    int n = 0;
    // Compares whole texts, not parts: "levels LoadLevel 1" does not count an entry for level 11.
    for (const Entry& e : Log()) n += e.what == what;
    return n;
  }

  // Destroyed after the engine: the registry and the scene's tasks point at them to the end.
  CoreTests::LogCapture log;
  MemoryData data;
  Testing::FakePreferences preferences;
  FakeGates gates;
  TracingTasks tracingTasks;
  TracingLevels tracingLevels;
  FakeScreens screens;
  FakePortal fakePortal;
  FakeInventory inventory;
  Testing::RecordingSounds sounds;
  Testing::RecordingCamera camera;
  FakeCharacters characters;
  Testing::RecordingDialogs dialogs;
  FakeTutorial tutorial;
  FakePopups popups;
  FakeAds ads;
  FakeDiary diary;
  Testing::RecordingHints hints;

  engine::Engine engine;
  engine::PhysicsWorld2D physics;
  // Declared after the engine, with the adapter last, so destruction runs the other way: the
  // adapter goes before the SDK object it points to, and that before the engine it was built on.
  std::unique_ptr<engine::AdsSdk> sdk;
  std::shared_ptr<AdNetworkController> adapter;
  LevelsController* levels = nullptr;
  LevelsHelper* helper = nullptr;
  PortalController* portal = nullptr;
};

class LevelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    // The portal in the scene text has a BoxCollider2D, so this suite needs the physics types as
    // well, and like the others they must be known before a scene is parsed.
    engine::RegisterPhysicsTypes();
    RegisterLevelTypes();
    engine::TypeRegistry::Component<ListProbeLevel>("ListProbeLevel");
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_TEST_DATA); }
  void TearDown() override { engine::Assets::SetRoot({}); }
};

// ---- records ----

TEST_F(LevelsTest, ALevelRecordIsItsIdAndStateAsJsonUnderAThreeDigitKey) {
  // The state is stored as its number, so the order and values of LevelState are part of the saved
  // format: OPENED is 1 and RESOLVED is 2. Renumbering the enum would change the meaning of
  // records already saved.
  LevelData data;
  data.id = 17;
  data.state = static_cast<int32_t>(LevelState::RESOLVED);
  EXPECT_EQ(ToJson(data), R"({"id":17,"state":2})");
  EXPECT_EQ(LevelsController::LevelDataKey(17), "Progress.Level017");
  EXPECT_EQ(LevelsController::LevelDataKey(100), "Progress.Level100");
  EXPECT_EQ(LevelsController::LevelDataKey(0), "Progress.Level000");
  // The padding counts digits and leaves out the sign, so -1 gives "-001"; a field width of three
  // that included the sign would give "-01".
  EXPECT_EQ(LevelsController::LevelDataKey(-1), "Progress.Level-001");
}

TEST_F(LevelsTest, DefaultsTakeTheIdFromAThirtyTwoBitIntegerAndOpenOnlyIndexZero) {
  struct Case {
    const char* name;
    DataArgs args;
    int32_t id;
    LevelState state;
  };
  // The id is accepted only if the argument holds exactly an int32_t. Anything else counts as no
  // argument and gives id 0, and with it OPENED, so a caller passing a 64-bit 5 would get an open
  // level 0 instead of a closed level 5.
  const std::vector<Case> cases = {
      {"no arguments", {}, 0, LevelState::OPENED},
      {"index 0", {std::any(int32_t{0})}, 0, LevelState::OPENED},
      {"index 5", {std::any(int32_t{5})}, 5, LevelState::CLOSED},
      {"a 64-bit integer is not taken", {std::any(int64_t{5})}, 0, LevelState::OPENED},
      {"a text is not taken", {std::any(std::string("5"))}, 0, LevelState::OPENED},
  };
  for (const Case& c : cases) {
    LevelData data;
    data.SetupDefaults(c.args);
    EXPECT_EQ(data.id, c.id) << c.name;
    EXPECT_EQ(data.state, static_cast<int32_t>(c.state)) << c.name;
  }
}

TEST_F(LevelsTest, StateChangesGoToTheStoreUnderTheLevelsKey) {
  // The list needs 101 entries so that index 100 exists, since a change outside the list is
  // refused. Index 100 also fills the three digits of the key without padding.
  LevelsScene s({.levels = std::vector<std::string>(101, kRoom), .realData = true});
  s.levels->ChangeLevelState(17, LevelState::RESOLVED);
  s.levels->ChangeLevelState(100, LevelState::OPENED);
  EXPECT_EQ(s.engine.Store().Get("Progress.Level017"), R"({"id":17,"state":2})");
  EXPECT_EQ(s.engine.Store().Get("Progress.Level100"), R"({"id":100,"state":1})");
  EXPECT_EQ(s.levels->GetLevelState(17), LevelState::RESOLVED);
  EXPECT_EQ(s.levels->GetLevelState(16), LevelState::CLOSED);
}

TEST_F(LevelsTest, WithNoRecordsOnlyTheFirstLevelIsOpenAndNothingIsDone) {
  LevelsScene s;
  EXPECT_EQ(s.levels->ContinueLevelId(), 0);
  EXPECT_EQ(s.levels->Progress(), 0);
  EXPECT_EQ(s.levels->CompletedLevelsCount(), 0);
  EXPECT_EQ(s.levels->GetLevelState(0), LevelState::OPENED);
  EXPECT_EQ(s.levels->GetLevelState(1), LevelState::CLOSED);
  // The defaults are worked out on reading and not stored, so asking for the progress of a new
  // player leaves the records untouched.
  EXPECT_TRUE(s.data.saves.empty()) << "reading writes nothing";
}

TEST_F(LevelsTest, AStateOnlyRisesAndAChangeThatIsNoRiseSavesNothing) {
  LevelsScene s;
  s.levels->ChangeLevelState(2, LevelState::RESOLVED);
  ASSERT_EQ(s.data.saves, std::vector<std::string>{"Progress.Level002"});
  EXPECT_EQ(s.data.records["Progress.Level002"], R"({"id":2,"state":2})");

  // States are ordered CLOSED, OPENED, RESOLVED, and a change counts only if it moves up. Lowering
  // level 2 to OPENED, repeating RESOLVED and opening the already open level 0 all leave the
  // single save from above.
  s.levels->ChangeLevelState(2, LevelState::OPENED);
  s.levels->ChangeLevelState(2, LevelState::RESOLVED);
  s.levels->ChangeLevelState(0, LevelState::OPENED);  // already open by default
  EXPECT_EQ(s.data.saves.size(), 1u);
  EXPECT_EQ(s.levels->GetLevelState(2), LevelState::RESOLVED);
}

TEST_F(LevelsTest, ContinueIsTheHighestOpenLevelPassingOverResolvedOnes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, LevelState>> records;
    int expected;
  };
  // The gap case opens 2 before 1 and still expects 2, so the index decides and not the latest
  // write. In the last case levels 2 and 3 are closed and the rest resolved: with no open level
  // the answer is -1.
  const std::vector<Case> cases = {
      {"first level done, next open", {{0, LevelState::RESOLVED}, {1, LevelState::OPENED}}, 1},
      {"a skip left a gap", {{0, LevelState::RESOLVED}, {2, LevelState::OPENED}, {1, LevelState::OPENED}}, 2},
      {"everything open is done", {{0, LevelState::RESOLVED}, {1, LevelState::RESOLVED}}, -1},
  };
  for (const Case& c : cases) {
    LevelsScene s({.levels = std::vector<std::string>(4, kRoom)});
    for (const auto& [id, state] : c.records) s.levels->ChangeLevelState(id, state);
    EXPECT_EQ(s.levels->ContinueLevelId(), c.expected) << c.name;
  }
}

TEST_F(LevelsTest, ProgressIsTheResolvedShareInPercentRoundedHalfToEven) {
  struct Case {
    int total;
    int resolved;
    int percent;
  };
  // With eight levels the halves come out exactly: 1 of 8 is 12.5 and goes down to 12, 3 of 8 is
  // 37.5 and goes up to 38, 5 of 8 is 62.5 and goes down to 62. Rounding halves up would give 13
  // and 63.
  const std::vector<Case> cases = {{8, 1, 12}, {8, 3, 38}, {8, 5, 62}, {3, 1, 33},
                                   {3, 2, 67}, {2, 1, 50}, {8, 0, 0},  {8, 8, 100}};
  for (const Case& c : cases) {
    LevelsScene s({.levels = std::vector<std::string>(static_cast<std::size_t>(c.total), kRoom)});
    for (int id = 0; id < c.resolved; ++id) s.levels->ChangeLevelState(id, LevelState::RESOLVED);
    EXPECT_EQ(s.levels->CompletedLevelsCount(), c.resolved);
    EXPECT_EQ(s.levels->Progress(), c.percent) << c.resolved << " of " << c.total;
  }
}

TEST_F(LevelsTest, InADevelopmentBuildOrEnvironmentEveryLevelReadsOpen) {
  struct Case {
    const char* name;
    bool devEnvironment;
    bool devBuild;
  };
  for (const Case& c : {Case{"development environment", true, false}, Case{"development build", false, true}}) {
    LevelsScene s({.levels = DefaultLevels(), .devEnvironment = c.devEnvironment, .devBuild = c.devBuild});
    // The stored RESOLVED is hidden too: level 3 reads as OPENED. Nothing then counts as
    // completed, so progress stays at 0, and the highest open level is the last one, 14.
    s.levels->ChangeLevelState(3, LevelState::RESOLVED);
    EXPECT_EQ(s.levels->GetLevelState(3), LevelState::OPENED) << c.name;
    EXPECT_EQ(s.levels->GetLevelState(14), LevelState::OPENED) << c.name;
    EXPECT_EQ(s.levels->ContinueLevelId(), 14) << c.name;
    EXPECT_EQ(s.levels->CompletedLevelsCount(), 0) << c.name;
    EXPECT_EQ(s.levels->Progress(), 0) << c.name;
  }
}

// ---- the list ----

TEST_F(LevelsTest, TypesAndShownNumbersFollowTheRoomsInTheList) {
  // Comics at 0 and 3: a comic shows the number of the room after it.
  LevelsScene s({.levels = {kComic, kRoom, kRoom, kComic, kRoom}});
  const LevelType types[] = {LevelType::Comics, LevelType::Level, LevelType::Level, LevelType::Comics,
                             LevelType::Level};
  // The number shown is the count of rooms before the index, plus one. Index 3 is a comic with two
  // rooms before it and shows 3; the room at index 4 also has two before it and shows 3 as well.
  const int names[] = {1, 1, 2, 3, 3};
  for (int id = 0; id < 5; ++id) {
    EXPECT_EQ(s.levels->GetLevelType(id), types[id]) << id;
    EXPECT_EQ(s.levels->GetNameLevelId(id), names[id]) << id;
    EXPECT_TRUE(s.levels->LevelExist(id)) << id;
  }
  EXPECT_EQ(s.levels->TotalLevelsCount(), 5);
  for (int outside : {-1, 5}) {
    EXPECT_FALSE(s.levels->LevelExist(outside));
    EXPECT_THROW(s.levels->GetLevelType(outside), std::out_of_range) << outside;
    EXPECT_THROW(s.levels->LoadLevel(outside), std::out_of_range) << outside;
  }
  // The name lookup allows one index more than the type lookup: index 5 has three rooms before it
  // and gives 4, while GetLevelType(5) throws. Index 6 throws in both.
  EXPECT_THROW(s.levels->GetNameLevelId(-1), std::out_of_range);
  // Past the list, where finishing the last level leads: the next room, still to come.
  EXPECT_EQ(s.levels->GetNameLevelId(5), 4);
  EXPECT_THROW(s.levels->GetNameLevelId(6), std::out_of_range);
}

TEST_F(LevelsTest, TheNextLevelOfTheLastIsOnePastTheList) {
  LevelsScene s({.levels = {kComic, kRoom, kRoom}});
  // With nothing loaded the next level is 1, although CurrentLevelId gives -1 in that case. So the
  // next id is not simply the current id plus one.
  EXPECT_EQ(s.levels->NextLevelId(), 1);
  s.Load(2);
  EXPECT_EQ(s.levels->CurrentLevelId(), 2);
  // No clamping to the list: 3 is one past the end, and PlayLevel answers such an id with the
  // last-level dialog.
  EXPECT_EQ(s.levels->NextLevelId(), 3);
}

TEST_F(LevelsTest, StartSetsThePlayFrameRate) {
  LevelsScene s;
  EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
}

// ---- loads ----

TEST_F(LevelsTest, ALoadedRoomStandsAboveTheBarAndAComicAtTheOrigin) {
  struct Case {
    int id;
    const char* name;
    engine::Vec3 position;
    LevelType type;
  };
  // The height depends on the type: a room is lifted by kRoomHeight and a comic is left at zero.
  // The object under the container carries the name of its template's root, which is also the last
  // part of the current path.
  for (const Case& c : {Case{1, "Room", {0, LevelsController::kRoomHeight, 0}, LevelType::Level},
                        Case{0, "Comic", {0, 0, 0}, LevelType::Comics}}) {
    LevelsScene s;
    s.Load(c.id);
    engine::SceneObject* container = Testing::FindOrThrow(s.engine.GetScene(), "/LevelContainer");
    ASSERT_EQ(container->ChildCount(), 1u) << c.name;
    EXPECT_EQ(container->Child(0)->Name(), c.name);
    EXPECT_EQ(container->Child(0)->LocalPosition(), c.position) << c.name;
    EXPECT_EQ(s.levels->CurrentLevelId(), c.id);
    EXPECT_EQ(s.levels->CurrentLevelPath(), std::string("/LevelContainer/") + c.name);
    EXPECT_EQ(s.levels->CurrentLevelType(), c.type) << c.name;
    ASSERT_NE(s.Level(), nullptr);
    EXPECT_EQ(s.Level()->Owner(), container->Child(0));
  }
}

TEST_F(LevelsTest, ALoadLogsItsTimeInSeconds) {
  LevelsScene s;
  s.Load(1);
  const std::string prefix = "Load Level Time(seconds): ";
  int found = 0;
  for (const auto& e : s.log.entries) {
    // Searching backwards from position 0 can match only at the start, so this skips entries that
    // do not begin with the prefix.
    if (e.text.rfind(prefix, 0) != 0) continue;
    ++found;
    const std::string number = e.text.substr(prefix.size());
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    // The conversion must stop at the end of the text, so a unit or other words after the number
    // would fail here.
    EXPECT_EQ(*end, '\0') << e.text;
    EXPECT_GE(seconds, 0) << e.text;
    EXPECT_LT(seconds, 10) << e.text;
  }
  EXPECT_EQ(found, 1);
}

TEST_F(LevelsTest, ThePathOfTheCurrentLevelNeedsExactlyOneLoadedLevel) {
  LevelsScene s;
  EXPECT_EQ(s.levels->CurrentLevelId(), -1);
  try {
    (void)s.levels->CurrentLevelPath();
    FAIL() << "no level is loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid count of loaded levels");
  }
  // A second child under the container, as if two levels were there.
  s.Load(1);
  // The count of children under the container decides, so even an object without a level script
  // makes the current level unknown. Two children give -1 and the same exception as none, although
  // the real level is still there.
  s.engine.GetScene().CreateObject("Stray", Testing::FindOrThrow(s.engine.GetScene(), "/LevelContainer"));
  EXPECT_EQ(s.levels->CurrentLevelId(), -1);
  EXPECT_THROW((void)s.levels->CurrentLevelPath(), std::runtime_error);
}

TEST_F(LevelsTest, DuringALoadTheCurrentLevelIsNoneBetweenTheOldLevelsEndAndTheNewOnesArrival) {
  LevelsScene s;
  s.Load(1);
  // The handle turns false once the object is destroyed, so the loop below can ask about the old
  // level without touching a dead object.
  engine::Handle<engine::SceneObject> old(s.Level()->Owner());
  bool done = false;
  s.levels->LoadLevel(2)->OnComplete([&done] { done = true; });
  struct Seen {
    bool oldThere;
    bool newThere;
    int current;
  };
  std::vector<Seen> seen;
  engine::SceneObject* container = Testing::FindOrThrow(s.engine.GetScene(), "/LevelContainer");
  while (!done && seen.size() < 100) {
    s.engine.Frame();
    bool newThere = false;
    // Once the old level is gone the handle gives null, and each child then counts as new.
    for (std::size_t i = 0; i < container->ChildCount(); ++i) newThere |= container->Child(i) != old.Get();
    seen.push_back({static_cast<bool>(old), newThere, s.levels->CurrentLevelId()});
  }
  ASSERT_TRUE(done);
  int gapFrames = 0;
  for (const Seen& f : seen) {
    if (!f.oldThere && !f.newThere) {
      ++gapFrames;
      EXPECT_EQ(f.current, -1);
    } else {
      // The id moves to 2 as soon as the load is requested: it is 2 even in frames where the old
      // level still stands under the container. Code that reads the id then gets the coming level,
      // not the one on screen.
      EXPECT_EQ(f.current, 2) << "one level is there";
    }
  }
  EXPECT_GE(gapFrames, 1) << "the old level goes a frame before the new one comes";
  EXPECT_EQ(s.levels->CurrentLevelId(), 2);
}

TEST_F(LevelsTest, UnloadRemovesTheLevelAtTheEndOfTheFrame) {
  LevelsScene s;
  s.Load(1);
  bool done = false;
  s.levels->UnloadLevel()->OnComplete([&done] { done = true; });
  ASSERT_TRUE(s.RunUntil([&done] { return done; }));
  EXPECT_EQ(Testing::FindOrThrow(s.engine.GetScene(), "/LevelContainer")->ChildCount(), 0u);
  EXPECT_EQ(s.levels->CurrentLevelId(), -1);
  EXPECT_EQ(s.levels->LoadedLevel(), nullptr);
}

TEST_F(LevelsTest, ATemplateWithoutALevelScriptFailsItsLoadAndLeavesNothingBehind) {
  LevelsScene s({.levels = {kComic, "levels/Levels/broken.json"}});
  bool done = false;
  s.levels->LoadLevel(1)->OnComplete([&done] { done = true; });
  // A fixed number of frames, because waiting for completion would only run into the limit. The
  // script is missed after the template has been built, so the load has to remove that object
  // again: the container must end up empty.
  s.Frames(20);
  EXPECT_FALSE(done) << "the failed load task is killed, not completed";
  EXPECT_EQ(Testing::FindOrThrow(s.engine.GetScene(), "/LevelContainer")->ChildCount(), 0u);
  EXPECT_GE(s.log.Count(engine::LogLevel::Error, "has no LevelController"), 1);
}

TEST_F(LevelsTest, ActivationRunsTheLevelsActivateThenStartsItsTimer) {
  LevelsScene s;
  s.Load(1);
  // Loading alone leaves the timer off; time counts from the activation, so the fade of the cover
  // is not part of the play time.
  ASSERT_FALSE(s.Level()->LevelTimerActivated());
  s.levels->ActivateLevel();
  EXPECT_FALSE(s.Level()->timerDuringActivate);
  EXPECT_TRUE(s.Level()->LevelTimerActivated());
  EXPECT_EQ(s.Count("level activate Room"), 1);
}

TEST_F(LevelsTest, ThePlayTimeOfTheLevelIsInWholeSecondsHalfToEven) {
  LevelsScene s;
  s.Load(1);
  // The time is rounded for the reader only. Halves go to the even second, so 2.5 gives 2 and 3.5
  // gives 4, the same rule by which the door sequence adds play time.
  for (auto [seconds, whole] : {std::pair{2.5f, 2}, {3.5f, 4}, {0.5f, 0}, {2.4f, 2}, {2.6f, 3}}) {
    s.Level()->SetTime(seconds);
    EXPECT_EQ(s.levels->LevelPlayTime(), whole) << seconds;
  }
}

// ---- resolving ----

TEST_F(LevelsTest, ResolvingTellsTheListenersFirstSoTheyStillReadTheOldState) {
  LevelsScene s;
  s.Load(3);
  s.levels->ChangeLevelState(3, LevelState::OPENED);
  std::vector<LevelState> heard;
  // The listener runs inside ResolveCurrentLevel, before the new state is written, and so still
  // reads OPENED. A listener that needs to know whether this is the first completion depends on
  // that order. OpenNextLevel tells no one, so there is one entry.
  s.levels->OnLevelResolved.Add([&] { heard.push_back(s.levels->GetLevelState(3)); });
  const int removed = s.levels->OnLevelResolved.Add([&] { ADD_FAILURE() << "removed listeners are not told"; });
  s.levels->OnLevelResolved.Remove(removed);
  EXPECT_EQ(s.levels->OnLevelResolved.Count(), 2u) << "the do-nothing listener and one";

  s.levels->ResolveCurrentLevel();
  s.levels->OpenNextLevel();
  EXPECT_EQ(heard, std::vector<LevelState>{LevelState::OPENED});
  EXPECT_EQ(s.levels->GetLevelState(3), LevelState::RESOLVED);
  EXPECT_EQ(s.levels->GetLevelState(4), LevelState::OPENED);
}

TEST_F(LevelsTest, NoIndexOutsideTheListIsEverWritten) {
  // With no level loaded the current index is -1: nothing may write "Progress.Level-001", nor
  // open index 0 as "the next one".
  struct Case {
    const char* name;
    std::function<void(LevelsController&)> call;
  };
  const std::vector<Case> cases = {
      {"resolve with no level", [](LevelsController& l) { l.ResolveCurrentLevel(); }},
      {"open the next with no level", [](LevelsController& l) { l.OpenNextLevel(); }},
      {"change -1", [](LevelsController& l) { l.ChangeLevelState(-1, LevelState::RESOLVED); }},
      {"change one past the list", [](LevelsController& l) { l.ChangeLevelState(15, LevelState::OPENED); }},
  };
  for (const Case& c : cases) {
    LevelsScene s;
    int told = 0;
    s.levels->OnLevelResolved.Add([&told] { ++told; });
    c.call(*s.levels);
    EXPECT_TRUE(s.data.saves.empty()) << c.name;
    EXPECT_EQ(told, 0) << c.name;
    // Each refused call leaves exactly one warning and does nothing else, not even telling the
    // listeners. The default list has fifteen levels, so 15 is the first index past it.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "LevelsController"), 1) << c.name;
  }
}

TEST_F(LevelsTest, FinishingTheLastLevelOpensTheOneAfterItForTheRoomsToCome) {
  std::map<std::string, std::string> records;
  {
    // The inner block destroys the first scene before the second is built, as both use the same
    // registry and log. The copied records are all that passes from one to the other.
    LevelsScene s({.levels = {kComic, kRoom}});
    s.Load(1);
    s.levels->ResolveCurrentLevel();
    // Opening the next level may write one index past the list, here 2 in a list of two, though a
    // direct ChangeLevelState there is refused. This record later opens the added room without any
    // conversion.
    s.levels->OpenNextLevel();
    EXPECT_EQ(s.data.saves, (std::vector<std::string>{"Progress.Level001", "Progress.Level002"}));
    EXPECT_EQ(s.data.records["Progress.Level002"], R"({"id":2,"state":1})");
    // The continue level is past the list: the menu names it, and playing it says more is coming.
    EXPECT_EQ(s.levels->ContinueLevelId(), 2);
    s.helper->PlayLevel(s.levels->ContinueLevelId(), false);
    s.Frames(5);
    EXPECT_EQ(s.Count("dialogs ShowDialog LastLevel"), 1);
    records = s.data.records;
  }
  // The next version brings more rooms: the one after the finished room is open and continued.
  LevelsScene s({.levels = {kComic, kRoom, kRoom, kRoom}});
  s.data.records = records;
  EXPECT_EQ(s.levels->GetLevelState(2), LevelState::OPENED);
  EXPECT_EQ(s.levels->ContinueLevelId(), 2);
}

TEST_F(LevelsTest, DevelopmentRunsContinueAtTheLastLevelOfTheList) {
  LevelsScene s({.levels = {kComic, kRoom}, .devEnvironment = true});
  // The record one past the list is open, but a development run ignores it and stays at the last
  // real level, so continuing starts a room and not the last-level dialog.
  s.data.records["Progress.Level002"] = R"({"id":2,"state":1})";
  EXPECT_EQ(s.levels->ContinueLevelId(), 1);
}

TEST_F(LevelsTest, NothingReachesALevelThatWasUnloaded) {
  LevelsScene s;
  s.Load(0);  // a comic, so a stale read of its type would show
  s.Level()->SetTime(7);
  bool done = false;
  s.levels->UnloadLevel()->OnComplete([&done] { done = true; });
  ASSERT_TRUE(s.RunUntil([&done] { return done; }));

  EXPECT_EQ(s.levels->LoadedLevel(), nullptr);
  // With no level there the type falls back to Level and the time to 0. The level unloaded was a
  // comic with 7 seconds, so a kept pointer or cached value would show up in one of the two
  // checks.
  EXPECT_EQ(s.levels->CurrentLevelType(), LevelType::Level);
  EXPECT_EQ(s.levels->LevelPlayTime(), 0);
  s.levels->ActivateLevel();
  EXPECT_EQ(s.Count("level activate Comic"), 0);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "no level is loaded to activate"), 1);
}

// ---- the start sequence ----

TEST_F(LevelsTest, ALevelStartsInTheFixedOrder) {
  LevelsScene s;
  s.Play(2);
  // The resets and the kill of the Level tasks lie between "gates closed" and the load, so nothing
  // of the old level is still running when the new one wakes. LevelReady goes out before the cover
  // opens, while activation waits until it is open and unlocked.
  const std::vector<std::string> expected = {
      "ads HideBanner",
      "gates Close",
      "gates closed",
      "popups Reset",
      "inventory Reset",
      "characters Reset",
      "portal Reset",
      "tutorial Reset",
      "tasks KillTasksByContext Level",
      "levels LoadLevel 2",
      "level awake Room",
      "inventory Show",
      "camera Reset",
      "screens Switch Game",
      "event LevelReady 2",
      "gates Open",
      "event DiaryStateUpdate true",
      "gates opened",
      "gates Unlock",
      "levels ActivateLevel",
      "level activate Room",
      "ads ShowBanner",
  };
  EXPECT_EQ(s.Said(), expected);
  EXPECT_EQ(engine::Analytics::Sent(),
            std::vector<std::string>{R"({"service":"standard","event":"level_start","level":2})"});
  EXPECT_TRUE(s.Level()->LevelTimerActivated());
  // The cover's fades are what take the time: the load starts as soon as the cover is closed.
  EXPECT_EQ(s.FrameOf("levels LoadLevel 2") - s.FrameOf("gates closed"), 1);
}

TEST_F(LevelsTest, AComicHidesTheInventory) {
  LevelsScene s;
  s.Play(7);
  EXPECT_EQ(s.Count("inventory Hide"), 1);
  EXPECT_EQ(s.Count("inventory Show"), 0);
  EXPECT_EQ(s.levels->CurrentLevelType(), LevelType::Comics);
}

TEST_F(LevelsTest, TheLevelAfterTheLastShowsTheLastLevelDialogAndNothingElse) {
  LevelsScene s;
  s.helper->PlayLevel(s.levels->TotalLevelsCount(), false);
  // Forty frames are longer than the sixteen of a fade, so a start sequence that had begun anyway
  // would show in the log.
  s.Frames(40);
  EXPECT_EQ(s.Said(), std::vector<std::string>{"dialogs ShowDialog LastLevel"});
  EXPECT_FALSE(s.helper->Starting());
  EXPECT_TRUE(engine::Analytics::Sent().empty());
}

TEST_F(LevelsTest, TheRatingDialogOpensOnTheDueLevelUntilThePlayerHasRated) {
  struct Case {
    const char* name;
    bool rated;
    int rateLevel;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"due", false, 3, true}, {"rated already", true, 3, false}, {"another level is due", false, 4, false}};
  for (const Case& c : cases) {
    LevelsScene s;
    s.preferences.userRated = c.rated;
    s.preferences.rateNotificationLevel = c.rateLevel;
    s.Play(3);
    EXPECT_EQ(s.Count("dialogs ShowDialog Rate"), c.shown ? 1 : 0) << c.name;
    EXPECT_EQ(s.preferences.rateRequests, c.shown ? 1 : 0) << c.name;
    if (c.shown) {
      const std::vector<std::string> said = s.Said();
      // Turns an entry into its position in the log, so order can be compared even when several
      // things happen in the same frame. A text that is missing gives the length of the list.
      auto at = [&said](const std::string& what) { return std::find(said.begin(), said.end(), what) - said.begin(); };
      EXPECT_LT(at("gates Unlock"), at("dialogs ShowDialog Rate"));
      EXPECT_LT(at("dialogs ShowDialog Rate"), at("levels ActivateLevel"));
    }
  }
}

TEST_F(LevelsTest, AFailingDiaryIsLoggedAndTheLevelStillStarts) {
  LevelsScene s;
  s.diary.fails = true;
  s.Play(2);
  EXPECT_EQ(s.Count("levels ActivateLevel"), 1);
  EXPECT_EQ(s.Count("ads ShowBanner"), 1);
  // One logged error is the whole effect: activation and banner, which come after the diary step,
  // still happen.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "the diary is broken"), 1);
}

TEST_F(LevelsTest, ASecondStartWhileOneIsUnderWayIsIgnored) {
  LevelsScene s;
  s.helper->PlayLevel(2, false);
  s.Frames(20);  // the cover is closing
  s.helper->PlayLevel(3, false);
  // The id past the list gets the same warning as level 3 and no dialog, so the check for a start
  // under way comes before the check for the end of the list.
  s.helper->PlayLevel(s.levels->TotalLevelsCount(), false);
  ASSERT_TRUE(s.RunUntil([&s] { return !s.helper->Starting(); }));
  // More frames after the end, in case an ignored request had been queued and not dropped.
  s.Frames(40);
  EXPECT_EQ(s.Count("gates Close"), 1);
  EXPECT_EQ(s.Count("levels LoadLevel 2"), 1);
  EXPECT_EQ(s.Count("levels LoadLevel 3"), 0);
  EXPECT_EQ(s.Count("dialogs ShowDialog LastLevel"), 0);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "ignored while level 2 is starting"), 2);
  EXPECT_EQ(s.levels->CurrentLevelId(), 2);

  // Once it is over, the next start goes ahead.
  s.Play(3);
  EXPECT_EQ(s.levels->CurrentLevelId(), 3);
}

TEST_F(LevelsTest, EarlyLevelsNeverAskForAnInterstitial) {
  LevelsScene s;
  // Due all the time, so only the level index can hold the ad back. Level 10 is the last one that
  // does not even ask, and the tests below start at 11.
  s.ads.interstitialDue = true;
  for (int id : {1, 5, 10}) s.Play(id);
  EXPECT_EQ(s.Count("ads PerformInterstitial"), 0);
  EXPECT_EQ(s.Count("ads ShowInterstitial"), 0);
}

TEST_F(LevelsTest, ADueInterstitialDelaysTheLoadByTwoSecondsWithTheCoverClosed) {
  LevelsScene s;
  s.ads.interstitialDue = true;
  s.Play(11);
  const int64_t closed = s.FrameOf("gates closed");
  // The cover's completion is handled in the pass after its last step.
  EXPECT_EQ(s.FrameOf("ads ShowInterstitial") - closed, 1 + kFramesPerSecond);
  // The waiting is one second before the ad and one after it. With the frame for the cover's
  // completion the ad comes 33 frames after "gates closed" and the load 65.
  EXPECT_EQ(s.FrameOf("levels LoadLevel 11") - closed, 1 + 2 * kFramesPerSecond);
  const std::vector<std::string> said = s.Said();
  auto at = [&said](const std::string& what) { return std::find(said.begin(), said.end(), what) - said.begin(); };
  EXPECT_LT(at("ads PerformInterstitial"), at("ads ShowInterstitial"));
  EXPECT_LT(at("levels LoadLevel 11"), at("gates Open")) << "the cover stays closed while the routine waits";
}

TEST_F(LevelsTest, ASkippedLevelWithAReadyVideoLoadsWhenTheVideoCloses) {
  LevelsScene s;
  s.ads.rewardedReady = true;
  s.ads.interstitialDue = true;
  s.helper->PlayLevel(12, true);
  ASSERT_TRUE(s.RunUntil([&s] { return static_cast<bool>(s.ads.closeVideo); }));
  EXPECT_LT(s.FrameOf("gates closed"), s.FrameOf("ads ShowRewardedVideo"));
  // No completion action is passed, so the load depends on the video being closed and not on its
  // being watched to the end.
  EXPECT_FALSE(s.ads.completionGiven);
  // A hundred frames are more than the 65 an interstitial start needs, so a load that went ahead
  // by that path would be seen.
  s.Frames(100);
  EXPECT_EQ(s.Count("levels LoadLevel 12"), 0) << "the load waits for the video";

  s.ads.closeVideo();
  ASSERT_TRUE(s.RunUntil([&s] { return !s.helper->Starting(); }));
  EXPECT_EQ(s.Count("levels LoadLevel 12"), 1);
  EXPECT_EQ(s.Count("ads PerformInterstitial"), 0) << "the video stands in for the interstitial";
}

TEST_F(LevelsTest, ASkipWithoutAReadyVideoFollowsTheInterstitialRule) {
  LevelsScene s;
  s.helper->PlayLevel(12, true);
  ASSERT_TRUE(s.RunUntil([&s] { return !s.helper->Starting(); }));
  EXPECT_EQ(s.Count("ads ShowRewardedVideo"), 0);
  EXPECT_EQ(s.Count("ads PerformInterstitial"), 1);
  // The request was made once and answered with no, as interstitialDue is false by default, so the
  // load follows one frame after the cover has closed, without the two seconds.
  EXPECT_EQ(s.FrameOf("levels LoadLevel 12") - s.FrameOf("gates closed"), 1);
}

// With the real ad adapter over the SDK stand-in: its counter decides.
TEST_F(LevelsTest, FromIndexElevenTheThirdChanceAndEveryOneUntilAnAdIsShownDelaysTheLoad) {
  struct Case {
    const char* name;
    bool fill;
    std::vector<bool> delayed;  // of the starts of levels 11, 12, 13, 14 after five early ones
  };
  // When an ad is shown on 13, the third chance, the count starts again and 14 is a first chance,
  // so it loads at once. When none can be shown the count is not reset, so 14 is delayed as well,
  // though no ad appears in either wait.
  const std::vector<Case> cases = {
      {"an interstitial is shown at the third chance", true, {false, false, true, false}},
      {"none loads, so every chance from the third on delays", false, {false, false, true, true}},
  };
  for (const Case& c : cases) {
    LevelsScene s({.levels = DefaultLevels(), .realAds = true});
    engine::AdsSdk& sdk = *s.sdk;
    AdNetworkController* adapter = s.adapter.get();
    // Set before the frames in which the ads load, so that the first requests already get the
    // chosen outcome.
    sdk.SetFill(c.fill);
    s.Frames(2 * kFramesPerSecond);  // the ads load

    for (int id : {1, 2, 3, 4, 10}) s.Play(id);
    EXPECT_EQ(adapter->InterstitialCounter(), 0) << c.name << ": early levels count no chance";
    for (std::size_t i = 0; i < c.delayed.size(); ++i) {
      const int id = 11 + static_cast<int>(i);
      // Remembers the length of the log before the start, so the two frame lookups below skip the
      // entries of earlier starts.
      const std::size_t from = Log().size();
      s.Play(id);
      // A shown interstitial stays up until it is dismissed, so it is closed before the next
      // start; the two frames give the adapter time to handle that.
      if (sdk.FullScreenAdShowing()) {
        EXPECT_TRUE(sdk.Dismiss());
        s.Frames(2);
      }
      const int64_t wait = s.FrameOf("levels LoadLevel " + std::to_string(id), from) - s.FrameOf("gates closed", from);
      EXPECT_EQ(wait, c.delayed[i] ? 1 + 2 * kFramesPerSecond : 1) << c.name << ", level " << id;
    }
  }
}

TEST_F(LevelsTest, TheLoadDoesNotWaitForTheInterstitialToClose) {
  LevelsScene s({.levels = DefaultLevels(), .realAds = true});
  engine::AdsSdk& sdk = *s.sdk;
  s.Frames(2 * kFramesPerSecond);  // the ads load
  // Levels 11 and 12 use up the first two chances, so the start of 13 is the one that shows the
  // ad. The counter is already back at 0 while the ad is still up: showing resets it, not closing.
  s.Play(11);
  s.Play(12);
  s.helper->PlayLevel(13, false);
  ASSERT_TRUE(s.RunUntil([&s] { return s.Count("levels LoadLevel 13") == 1; }));
  EXPECT_TRUE(sdk.FullScreenAdShowing());
  EXPECT_EQ(sdk.FullScreenAdKind(), engine::AdKind::Interstitial);
  EXPECT_EQ(s.adapter->InterstitialCounter(), 0) << "a shown interstitial starts the count again";
  sdk.Dismiss();
  EXPECT_TRUE(s.RunUntil([&s] { return !s.helper->Starting(); }));
}

// ---- the portal ----

TEST_F(LevelsTest, ThePortalHidesAtStartShowsUntouchableAndPlaysTheNextLevelWhenPressed) {
  LevelsScene s({.levels = DefaultLevels(), .realPortal = true});
  engine::SceneObject* object = Testing::FindOrThrow(s.engine.GetScene(), "/Portal");
  auto* actor = object->GetComponent<Actor>();
  EXPECT_FALSE(object->ActiveSelf()) << "hidden from the start";

  s.portal->Show();
  EXPECT_TRUE(object->ActiveSelf());
  s.portal->Reset();
  EXPECT_FALSE(object->ActiveSelf());
  EXPECT_FALSE(actor->Touchable());
  s.portal->Show();
  // Showing and enabling are separate steps: Show leaves the touch flag as Reset set it, and only
  // Activate turns it on. A portal that has just appeared therefore cannot be pressed by accident.
  EXPECT_FALSE(actor->Touchable()) << "shown, still untouchable";
  s.portal->Activate();
  EXPECT_TRUE(actor->Touchable());

  // Loading directly runs no resets, so the portal stays visible and touchable, and its next level
  // becomes 5.
  s.Load(4);
  auto* handler = object->GetComponent<TapHandler>();
  // Calls the handler's press method itself, so no pointer position or hit test is involved. The
  // press travels through the portal to the helper, whose start sequence resets the portal and
  // hides it.
  static_cast<engine::IPointerDownHandler*>(handler)->OnPointerDown(engine::PointerEventData{});
  ASSERT_TRUE(s.RunUntil([&s] { return !s.helper->Starting(); }));
  EXPECT_EQ(s.Count("levels LoadLevel 5"), 1);
  EXPECT_EQ(s.levels->CurrentLevelId(), 5);
  EXPECT_FALSE(object->ActiveSelf()) << "the load's reset hid it again";
}

// ---- scene data ----

TEST_F(LevelsTest, LevelScriptsTakeTheSharedFieldsAndOperations) {
  auto type = engine::TypeRegistry::FindComponentType("ListProbeLevel");
  ASSERT_NE(type, nullptr);
  // The probe was registered by its type alone, so these fields and methods have to come from its
  // base. Scene data finds them by these texts, underscores included, and renaming one would break
  // the templates that use it.
  for (const char* field : {"_type", "_tutorialRecords", "_doorActor", "_doorOpenedPosition", "_hintsScenario"}) {
    EXPECT_NE(type->FindField(field), nullptr) << field;
  }
  EXPECT_NE(type->FindMethod("StartTimeRecord"), nullptr);
  EXPECT_NE(type->FindMethod("StopTimeRecord"), nullptr);
  // Templates write enum values by name, so the names of the enumerators have to resolve as well
  // as the fields.
  EXPECT_EQ(engine::TypeRegistry::EnumValue<LevelType>("Comics"), LevelType::Comics);
  EXPECT_EQ(engine::TypeRegistry::EnumValue<LevelState>("RESOLVED"), LevelState::RESOLVED);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
