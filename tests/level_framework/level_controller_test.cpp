// The level base: wake-up, the state machine's frame step, the timer and the door sequence, on a
// room loaded by the real level list from a small template, with the services around it as
// recorders writing into one shared log. The frame step 1/32 s is exact in binary, so half a
// second is 16 frames and times add up without rounding.
#include "level_framework/level_controller.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/register_types.h"
#include "core/tasks_controller.h"
#include "core/tutorial.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "level_framework/frame_log.h"
#include "level_framework/hints.h"
#include "level_framework/levels_controller.h"
#include "level_framework/tutorial.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::Replace;

// A power of two keeps the exact comparisons of times honest: 32 steps add up to exactly 1.0f, so
// the tests can use EXPECT_EQ on floats. A step such as 0.02 would gather rounding error and break
// them.
constexpr float kStep = 1.0f / 32;
constexpr int kFramesPerSecond = 32;
// Indices into the _levels list of kSceneText, where index 0 is a comic. Indices 1 and 2 name the
// same template, so a test can leave one room for another with the same script; 3 names the
// template without a door. A new order of the list means new numbers here.
constexpr int kRoom = 1;
constexpr int kOtherRoom = 2;
constexpr int kDoorless = 3;

using Testing::Entry;
using Testing::Log;
using Testing::Say;

class DoorProbeLevel final : public LevelController {
 public:
  enum class Stage { First, Second };
  friend constexpr auto NamesOf(Stage) { return std::array{"First", "Second"}; }

  void Start() override {
    for (Stage stage : {Stage::First, Stage::Second}) {
      // The handler captures stage by value, because the loop variable is gone by the time a frame
      // calls it. Each stage allows any destination, so Switch can go from First to Second and
      // back.
      AddState(State::Create(stage)->SetHandler(ExecutionOrder::Update, [this, stage] { ++updates[stage]; }));
      AddTransition(Transition::Create()->SetSourceState(stage)->AllowAnyDestination());
    }
  }
  void Activate() override { SwitchState(Stage::First); }

  TaskPtr OpenDoor() { return Open(); }
  void Switch(Stage stage) { SwitchState(stage); }
  void SetTime(float seconds) { _levelTime = seconds; }

  // Filled through operator[] in the handlers, so a stage that was never stepped has no entry, and
  // an empty map means that no handler has run.
  std::map<Stage, int> updates;
};

// Records Show alone. A call to Activate or Reset leaves no entry, so the expected lists of the
// door tests need not mention one.
class FakePortal final : public IPortalController {
 public:
  void Show() override { Say("portal Show"); }
  void Activate() override {}
  void Reset() override {}
};

class FakeTutorial final : public ITutorialController {
 public:
  bool Active() override { return false; }
  void Reset() override {}
  void RegisterRecord(TutorialRecord* record) override { Say("tutorial RegisterRecord " + record->Uid()); }
  void ShowRecord(const std::string&) override {}
  void ShowRecord(const std::string&, Action) override {}
  void CloseRecord() override {}
};

// Keeps the pointer it is given without owning it, so a test can tell that a scenario arrived and
// look up a stage in it. The pointer stays null if the wake-up hands over none.
class ScenarioHints final : public IHintsController {
 public:
  void SetupScenario(const HintsScenario* given) override { scenario = given; }
  void GetHint() override {}
  void CompleteStage(const std::string&) override {}
  void ResetStage(const std::string&) override {}
  void HighlightSceneObject(const std::string&) override {}
  void HighlightInventoryItem(const std::string&) override {}
  void PreparePopup(const std::string&, Action) override {}
  std::string BuildPath(const std::string& path) override { return path; }
  const HintsScenario* scenario = nullptr;
};

// Hands out tasks the test can recognise.
class TaskPopups final : public IPopupsController {
 public:
  Popup* ActivePopup() override { return nullptr; }
  bool ShowingPopup() override { return false; }
  TaskPtr ShowPopup(Popup* popup) override {
    shownPopup = popup;
    return showTask;
  }
  TaskPtr ClosePopup() override { return closeTask; }
  void Reset() override {}
  void TriggerShowHint() override {}
  // Made once per TaskPopups and not executed here. Every call returns the same pointer, so
  // comparing pointers proves that the level passes on the service's own task and does not wrap it
  // in another.
  TaskPtr showTask = AsyncTask::Create(Testing::Silence());
  TaskPtr closeTask = AsyncTask::Create(Testing::Silence());
  Popup* shownPopup = nullptr;
};

// Holds JSON text and not objects, so each load goes through FromJson again. A missing key and a
// text that does not parse both make LoadRecord return false. The saves list keeps each written
// key in order, repeats included, so an empty list proves that nothing was written.
class MemoryData final : public IDataProcessor {
 public:
  std::map<std::string, std::string> records;
  std::vector<std::string> saves;

 protected:
  void SaveRecord(std::string_view key, const IData& data) override {
    saves.emplace_back(key);
    records[std::string(key)] = ToJson(data);
  }
  bool LoadRecord(std::string_view key, IData& data) override {
    auto it = records.find(std::string(key));
    return it != records.end() && FromJson(it->second, data).ok;
  }
};

const char* kSceneText = R"({ "objects": [
  { "name": "Context", "components": [ { "type": "Context" } ] },
  { "name": "RemoteSettings", "components": [ { "type": "Config" } ] },
  { "name": "Tasks", "components": [ { "type": "TasksController" } ] },
  { "name": "LevelContainer",
    "components": [ { "type": "LevelsController", "_levels": [
      "levels/Comics/list_comic.json", "levels/Levels/door_room.json", "levels/Levels/door_room.json",
      "levels/Levels/doorless_room.json" ] } ] } ] })";

class DoorScene {
 public:
  explicit DoorScene(float step = kStep) : engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = step}) {
    // The log outlives a scene, so entries of an earlier test have to go first. The steps after it
    // depend on their order: build the scene, fetch the level list from it, put the recorders into
    // the registry, and only then run a frame, so that services resolved in that frame are the
    // recorders.
    Log().clear();
    auto scene = engine::SceneData::ParseTemplate("door_scene.json", kSceneText);
    engine::SceneData::Build(*scene, engine.GetScene().Root());
    levels = Testing::GetOrThrow<LevelsController>(engine.GetScene(), "/LevelContainer");
    dialogs.note = [](const std::string& name) { Say("dialog " + name); };
    sounds.note = [](const std::string& name) { Say("sound " + name); };
    Replace<IDataProcessor>(&data);
    Replace<IPreferencesController>(&preferences);
    Replace<ILevelsController>(levels);
    Replace<IPortalController>(&portal);
    Replace<IPopupsController>(&popups);
    Replace<ITutorialController>(&tutorial);
    Replace<IHintsController>(&hints);
    Replace<IDialogsController>(&dialogs);
    Replace<IAudioController>(&sounds);
    // Marks the moment the level list announces a resolved level. The door tests take this entry
    // as the progress step and measure the later steps from it.
    levels->OnLevelResolved.Add([] { Say("resolved"); });
    engine.Frame();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  // The condition is tested before each frame, so no frame runs if it already holds, and once more
  // at the end, so one met by the last allowed frame still counts. The limit of 20 * 32 = 640
  // frames turns a sequence that never ends into a failed expectation instead of a hang.
  bool RunUntil(const std::function<bool()>& done, int limit = 20 * kFramesPerSecond) {
    for (int i = 0; i < limit && !done(); ++i) engine.Frame();
    return done();
  }
  DoorProbeLevel* Load(int id) {
    bool done = false;
    levels->LoadLevel(id)->OnComplete([&done] { done = true; });
    EXPECT_TRUE(RunUntil([&done] { return done; }));
    // Null when the loaded level carries another script, or when no level is there.
    return dynamic_cast<DoorProbeLevel*>(levels->LoadedLevel());
  }
  // Opens the door and runs until the sequence has completed.
  void OpenToTheEnd(DoorProbeLevel* level) {
    bool done = false;
    level->OpenDoor()->OnComplete([&done] { done = true; });
    EXPECT_TRUE(RunUntil([&done] { return done; }));
  }
  // Gives the frame of the first matching entry, or -1 if there is none; tests use the -1 to show
  // that a step was never reached.
  int64_t FrameOf(const std::string& what) const {
    for (const Entry& e : Log()) {
      if (e.what == what) return e.frame;
    }
    return -1;
  }
  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (const Entry& e : Log()) out.push_back(e.what);
    return out;
  }
  LevelState StateOf(int id) { return levels->GetLevelState(id); }
  engine::SceneObject* Door() { return Testing::FindOrThrow(engine.GetScene(), "/LevelContainer/Room/Door"); }

  CoreTests::LogCapture log;
  MemoryData data;
  Testing::FakePreferences preferences;
  FakePortal portal;
  TaskPopups popups;
  FakeTutorial tutorial;
  ScenarioHints hints;
  Testing::RecordingDialogs dialogs;
  Testing::RecordingSounds sounds;
  // Declared after the recorders and so destroyed before them, since members go in reverse order:
  // the scene can still reach its services while the engine shuts down.
  engine::Engine engine;
  LevelsController* levels = nullptr;
};

class LevelControllerTest : public ::testing::Test {
 protected:
  // Templates name their components by text, so the types have to be registered before a scene is
  // parsed. Once for the suite is enough; the asset root is set and reset around each test.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterLevelTypes();
    engine::TypeRegistry::Component<DoorProbeLevel>("DoorProbeLevel");
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_TEST_DATA); }
  void TearDown() override { engine::Assets::SetRoot({}); }
};

using Stage = DoorProbeLevel::Stage;

TEST_F(LevelControllerTest, WakeUpRegistersTheRecordsInListOrderAndTheHintScenario) {
  DoorScene s;
  s.Load(kRoom);
  EXPECT_EQ(s.Said(), (std::vector<std::string>{"tutorial RegisterRecord Intro", "tutorial RegisterRecord Door"}));
  ASSERT_NE(s.hints.scenario, nullptr);
  EXPECT_NE(s.hints.scenario->FindStage("OpenDoor"), nullptr);
}

TEST_F(LevelControllerTest, BeforeTheFirstSwitchTheCurrentStateIsTheCatchAllOne) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  EXPECT_FALSE(level->CurrentStateEquals(Stage::First));
  EXPECT_FALSE(level->CurrentStateEquals(Stage::Second));
  EXPECT_TRUE(level->CurrentStateEquals(DefaultStatesController::STATE_ANY));

  level->Activate();
  EXPECT_TRUE(level->CurrentStateEquals(Stage::First));
  // Stage::First has the underlying value 0, so this fails if states are compared by number alone.
  // The type of the enum has to count too.
  EXPECT_FALSE(level->CurrentStateEquals(0)) << "the plain integer is not the room's state";
  EXPECT_FALSE(level->CurrentStateEquals(Stage::Second));
}

TEST_F(LevelControllerTest, TheCurrentStateIsSteppedOncePerFrame) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  s.Frames(5);
  EXPECT_TRUE(level->updates.empty()) << "the catch-all state has no step";
  level->Activate();
  s.Frames(10);
  // The switch happens between two frames, so the next frame already steps Second. First stays at
  // 10, which shows that a state left behind gets no further steps.
  level->Switch(Stage::Second);
  s.Frames(3);
  EXPECT_EQ(level->updates[Stage::First], 10);
  EXPECT_EQ(level->updates[Stage::Second], 3);
}

TEST_F(LevelControllerTest, TheTimerCountsOnlyWhileItsFlagIsSet) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  s.Frames(10);
  EXPECT_EQ(level->LevelPlayTime(), 0);
  s.levels->ActivateLevel();
  s.Frames(kFramesPerSecond);
  EXPECT_EQ(level->LevelPlayTime(), 1.0f);
  level->StopTimeRecord();
  s.Frames(10);
  EXPECT_EQ(level->LevelPlayTime(), 1.0f);
  // Scene call lists reach the same switches.
  auto type = engine::TypeRegistry::FindComponentType("DoorProbeLevel");
  type->FindMethod("StartTimeRecord")->invoke(*level, nullptr);
  s.Frames(kFramesPerSecond / 2);
  EXPECT_EQ(level->LevelPlayTime(), 1.5f);
}

TEST_F(LevelControllerTest, TheLevelTimeStopsAtAnHourAThousandTimesOver) {
  // At 3,600,000 neighbouring floats lie 0.25 apart, so adding 1/32 would round back to the old
  // value and the time would never move. A step of 0.25 is the smallest that still counts there
  // exactly. From 3,599,999.5 one frame gives 3,599,999.75, and eight more would pass the limit by
  // 1.75 without the stop.
  DoorScene s(0.25f);
  DoorProbeLevel* level = s.Load(kRoom);
  level->SetTime(LevelController::kMaxLevelTime - 0.5f);
  level->StartTimeRecord();
  s.Frames(1);
  EXPECT_EQ(level->LevelPlayTime(), LevelController::kMaxLevelTime - 0.25f);
  s.Frames(8);
  EXPECT_EQ(level->LevelPlayTime(), 3600000.0f);
}

TEST_F(LevelControllerTest, TheDoorSequenceWritesProgressThenShowsThePortalOpensTheDoorAndAsksForTheDialog) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  s.levels->ChangeLevelState(kRoom, LevelState::OPENED);
  s.levels->ActivateLevel();
  s.Frames(3 * kFramesPerSecond + kFramesPerSecond / 2);  // 3.5 s of play
  Log().clear();

  bool done = false;
  level->OpenDoor()->OnComplete([&done] { done = true; });
  std::map<int64_t, engine::Vec3> door;
  // The position is read after each frame and stored under that frame's number, so it can be
  // matched with the frames in the log. Frame numbers do not repeat, so the size of the map counts
  // frames and ends the loop after 200.
  while (!done && door.size() < 200) {
    s.engine.Frame();
    door[s.engine.Clock().frameCount] = s.Door()->LocalPosition();
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(s.Said(), (std::vector<std::string>{"resolved", "portal Show", "sound LevelDoorOpen",
                                                "dialog LevelComplete", "sound Applauds"}));
  const int64_t resolved = s.FrameOf("resolved");
  const int64_t portal = s.FrameOf("portal Show");
  const int64_t doorSound = s.FrameOf("sound LevelDoorOpen");
  const int64_t dialog = s.FrameOf("dialog LevelComplete");
  EXPECT_EQ(portal - resolved, 1) << "the portal a frame after the progress";
  EXPECT_EQ(doorSound - portal, 1 + kFramesPerSecond / 2) << "half a second of waiting, then the next step";
  EXPECT_EQ(dialog - doorSound, kFramesPerSecond / 2) << "the door moves for half a second";
  EXPECT_EQ(s.FrameOf("sound Applauds"), dialog);

  // A quadratic ease-in: a quarter of the way at half the time.
  EXPECT_EQ(door[doorSound], (engine::Vec3{1, -1, 0}));
  // Eight of the sixteen frames have passed, so the time share is 0.5 and its square 0.25. The
  // door has 3 - 1 = 2 units to go in x, which gives 1 + 0.25 * 2 = 1.5.
  EXPECT_FLOAT_EQ(door[doorSound + kFramesPerSecond / 4].x, 1.5f);
  EXPECT_EQ(door[dialog], (engine::Vec3{3, -1, 0}));

  EXPECT_FALSE(level->LevelTimerActivated());
  EXPECT_EQ(level->LevelPlayTime(), 3.5f) << "kept for the level-complete dialog";
  // The 3.5 s lie halfway between 3 and 4 and go to the even one, while the level itself keeps the
  // unrounded time.
  EXPECT_EQ(s.preferences.playTime, 4);
  EXPECT_EQ(s.StateOf(kRoom), LevelState::RESOLVED);
  EXPECT_EQ(s.StateOf(kRoom + 1), LevelState::OPENED);
}

TEST_F(LevelControllerTest, ThePlayTimeAddedIsTheLevelTimeInWholeSecondsHalfToEven) {
  for (auto [seconds, added] : {std::pair{2.5f, 2}, {3.5f, 4}, {0.5f, 0}, {1.5f, 2}, {2.4f, 2}, {2.6f, 3}}) {
    // Each pair needs a new scene, because a level has one door task and adds its time once.
    // Starting from 100 tells adding from overwriting: 2.5 s must give 102, where rounding halves
    // up would give 103.
    DoorScene s;
    s.preferences.playTime = 100;
    DoorProbeLevel* level = s.Load(kRoom);
    level->SetTime(seconds);
    s.OpenToTheEnd(level);
    EXPECT_EQ(s.preferences.playTime, 100 + added) << seconds;
  }
}

TEST_F(LevelControllerTest, AStartDelayPostponesOnlyTheFirstStep) {
  struct Run {
    int64_t resolved, portal, doorSound, dialog;
  };
  auto run = [](float delay) {
    DoorScene s;
    DoorProbeLevel* level = s.Load(kRoom);
    Log().clear();
    const int64_t start = s.engine.Clock().frameCount;
    bool done = false;
    // The delay is set on the task that OpenDoor has already returned, so it can work only if no
    // step runs inside that call. One second moves "resolved" by 32 frames, and the gaps between
    // the later steps must stay as they were.
    level->OpenDoor()->SetDelay(delay)->OnComplete([&done] { done = true; });
    EXPECT_TRUE(s.RunUntil([&done] { return done; }));
    return Run{s.FrameOf("resolved") - start, s.FrameOf("portal Show") - start,
               s.FrameOf("sound LevelDoorOpen") - start, s.FrameOf("dialog LevelComplete") - start};
  };
  const Run plain = run(0);
  const Run delayed = run(1);
  EXPECT_EQ(delayed.resolved - plain.resolved, kFramesPerSecond);
  EXPECT_EQ(delayed.portal - delayed.resolved, plain.portal - plain.resolved);
  EXPECT_EQ(delayed.doorSound - delayed.portal, plain.doorSound - plain.portal);
  EXPECT_EQ(delayed.dialog - delayed.doorSound, plain.dialog - plain.doorSound);
}

TEST_F(LevelControllerTest, ASecondOpenReturnsTheRunningDoorAndTheLevelCompletesOnce) {
  DoorScene s;
  s.preferences.playTime = 100;
  DoorProbeLevel* level = s.Load(kRoom);
  level->SetTime(3);
  Log().clear();
  int first = 0, second = 0;
  TaskPtr door = level->OpenDoor()->OnComplete([&first] { ++first; });
  s.Frames(3);
  TaskPtr again = level->OpenDoor()->OnComplete([&second] { ++second; });
  EXPECT_EQ(again, door);
  EXPECT_TRUE(s.RunUntil([&] { return first > 0; }));
  EXPECT_EQ(level->OpenDoor(), door) << "and after it has ended";
  // Another second of frames gives a wrongly restarted sequence time to show up as extra log
  // entries, a second call of a handler or time added twice.
  s.Frames(kFramesPerSecond);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1) << "a handler chained on the second call runs with the one door";
  EXPECT_EQ(s.Said(), (std::vector<std::string>{"resolved", "portal Show", "sound LevelDoorOpen",
                                                "dialog LevelComplete", "sound Applauds"}));
  EXPECT_EQ(s.preferences.playTime, 103);
}

TEST_F(LevelControllerTest, ALevelLeftBeforeItsDoorOpensAddsNoTimeAndStaysUnresolved) {
  DoorScene s;
  s.Load(kRoom);
  s.levels->ChangeLevelState(kRoom, LevelState::OPENED);
  // Drops the save made by the setup line above, so the final check sees just what leaving the
  // room writes. Play time is added by the door sequence and not by the unload, so the two seconds
  // played here are lost.
  s.data.saves.clear();
  s.levels->ActivateLevel();
  s.Frames(2 * kFramesPerSecond);
  s.Load(kOtherRoom);
  EXPECT_EQ(s.preferences.playTime, 0);
  EXPECT_EQ(s.StateOf(kRoom), LevelState::OPENED);
  EXPECT_TRUE(s.data.saves.empty());
}

TEST_F(LevelControllerTest, AReplayAddsItsTimeAgainAndLeavesTheStoredStates) {
  DoorScene s;
  s.levels->ChangeLevelState(kRoom, LevelState::RESOLVED);
  s.levels->ChangeLevelState(kRoom + 1, LevelState::RESOLVED);
  s.data.saves.clear();
  s.preferences.playTime = 30;
  DoorProbeLevel* level = s.Load(kRoom);
  level->SetTime(3);
  s.OpenToTheEnd(level);
  EXPECT_EQ(s.preferences.playTime, 33);
  EXPECT_EQ(s.StateOf(kRoom), LevelState::RESOLVED);
  EXPECT_EQ(s.StateOf(kRoom + 1), LevelState::RESOLVED) << "never lowered to OPENED";
  EXPECT_TRUE(s.data.saves.empty());
}

TEST_F(LevelControllerTest, ARoomWithoutADoorFailsAtTheDoorStep) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kDoorless);
  level->OpenDoor();
  // Runs a fixed time and does not wait for completion, since the failed step ends the sequence.
  // Two seconds are well past the half-second wait before the door step. Progress and portal come
  // earlier, so they have already happened.
  s.Frames(2 * kFramesPerSecond);
  EXPECT_EQ(s.Said(), (std::vector<std::string>{"resolved", "portal Show"}));
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "has no door to open"), 1);
}

TEST_F(LevelControllerTest, ALevelUnloadedDuringItsDoorSequenceEndsItQuietly) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  level->OpenDoor();
  // Stops inside the half-second wait between portal and door, so the unload hits a sequence with
  // steps still to run. Entries logged before it are left out of the check for errors.
  ASSERT_TRUE(s.RunUntil([&s] { return s.FrameOf("portal Show") >= 0; }));
  const std::size_t logged = s.log.entries.size();
  s.levels->UnloadLevel();
  s.Frames(2 * kFramesPerSecond);
  EXPECT_EQ(s.FrameOf("sound LevelDoorOpen"), -1);
  EXPECT_EQ(s.FrameOf("dialog LevelComplete"), -1);
  for (std::size_t i = logged; i < s.log.entries.size(); ++i) {
    EXPECT_NE(s.log.entries[i].level, engine::LogLevel::Error) << s.log.entries[i].text;
  }
}

TEST_F(LevelControllerTest, PopupRequestsReturnThePopupServicesTasks) {
  DoorScene s;
  DoorProbeLevel* level = s.Load(kRoom);
  EXPECT_EQ(level->ShowPopup(nullptr), s.popups.showTask);
  EXPECT_EQ(level->ClosePopup(), s.popups.closeTask);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
