// The hint service on a small room built from text: a level object with things to mark, a popup
// that can solve itself and one that can't, and recorders for the services it talks to.
#include "level_framework/hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/events.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/assets.h"
#include "engine/particles.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/popup.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Seconds of clock time per frame, so fifty frames make one second. RunSeconds divides by it and
// the spin test multiplies by it.
constexpr float kStep = 0.02f;
// FakeLevels hands this path out as the loaded level's, and BuildPath puts it in for {LevelPath}.
// It must match the object names in SceneText, or stage lookups and the constructor's own lookups
// miss.
constexpr const char* kLevelPath = "/LevelContainer/Level001";

using Testing::Replace;

// A board that solves itself; the test sees when, and what the balance label said then.
class SelfSolver final : public engine::Component, public IHint {
 public:
  // The count goes up before the callback, so a callback that reads solved already sees this call
  // included.
  void ShowHint() override {
    ++solved;
    if (onHint) onHint();
  }
  // Once done is set the board offers no hint, and GetHint then passes over the open popup and
  // turns to the scenario's stages.
  bool HintShows() const override { return !done; }
  int solved = 0;
  bool done = false;  // solved already
  // Runs inside ShowHint, which lets a test record state at the very moment the hint is given
  // rather than after GetHint has returned.
  std::function<void()> onHint;
};

// Shows and closes at once; the tasks complete in the scheduler's next pass.
class FakePopups final : public IPopupsController {
 public:
  Popup* ActivePopup() override { return active; }
  bool ShowingPopup() override { return active != nullptr; }
  // The popup counts as active from the call on, while the returned task completes later. The log
  // keeps the two moments apart: "show X" at the call, "shown X" at completion.
  TaskPtr ShowPopup(Popup* popup) override {
    calls.push_back("show " + popup->Owner()->Name());
    active = popup;
    return Finish("shown " + popup->Owner()->Name());
  }
  TaskPtr ClosePopup() override {
    calls.push_back("close " + (active ? active->Owner()->Name() : std::string("none")));
    // The name is copied before active is cleared, because the completion entry is written later,
    // when the popup can no longer be reached through active.
    std::string name = active ? active->Owner()->Name() : "none";
    active = nullptr;
    return Finish("closed " + name);
  }
  void Reset() override {}
  void TriggerShowHint() override {}

  Popup* active = nullptr;
  // Calls and completions share one list, so its order shows whether a second call was made before
  // the first one's task had finished.
  std::vector<std::string> calls;

 private:
  TaskPtr Finish(std::string what) {
    // The handler captures this, so the fake has to outlive any task still pending. HintsScene
    // sees to that by declaring popups before core.
    return AsyncTask::Create(Testing::Silence())
        ->OnComplete([this, what] { calls.push_back(what); })
        ->Execute(TaskContext::Global);
  }
};

class FakeInventory final : public IInventoryController {
 public:
  void Refresh() override {}
  void RegisterEntityReceiver(EntityReceiver*) override {}
  void RemoveEntityReceiver(EntityReceiver*) override {}
  void RemoveEntity(Entity*) override {}
  bool PickupEntity(Entity*) override { return true; }
  void Reset() override {}
  void Show() override {}
  void Hide() override {}
  bool HasItem(const std::string& name) override { return Find(name) != nullptr; }
  // An item that isn't held gives {0, 0}, which is also a valid position. HasItem is what tells
  // the two apart.
  engine::Vec2 ItemPosition(const std::string& name) override {
    const Held* item = Find(name);
    return item ? item->position : engine::Vec2{};
  }

  struct Held {
    std::string objectName;
    engine::Vec2 position;
  };
  // Filled directly by the tests. Order matters when several names share a prefix, since Find
  // returns the first match.
  std::vector<Held> held;

 private:
  const Held* Find(const std::string& name) const {
    for (const Held& item : held) {
      // A prefix is enough: the stage's "Key" finds both "Key_Brass" and "KeyBrass". Case counts,
      // and the reverse doesn't hold: asking for "Key_Brass" won't find a plain "Key".
      if (item.objectName.starts_with(name)) return &item;
    }
    return nullptr;
  }
};

// It neither starts by itself nor loops, so IsPlaying is true only after something has called for
// it. That lets the tests tell which of Add, Remove and Reload the service played.
constexpr std::string_view kEffect =
    R"({"type": "ParticleSystem", "playOnAwake": false, "looping": false, "duration": 0.5,
        "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "count": 3}]}})";

// The positions here return as expected values in the tests. Lock sits at (0.5, -1) under parents
// that give no position, so its world position is the same. SceneHighlights stands at z 5 on
// purpose: a highlight placed by local instead of world position would show up with the wrong z.
std::string SceneText() {
  const std::string effect(kEffect);
  return R"({"objects": [
    {"name": "LevelContainer", "children": [
      {"name": "Level001", "children": [
        {"name": "Box", "position": [3, 1]},
        {"name": "Gear", "position": [-2, 0.5]},
        {"name": "Clock", "position": [4, 2]},
        {"name": "Shelf"},
        {"name": "BoxPopup", "components": [{"type": "Popup"}],
         "children": [{"name": "Lock", "position": [0.5, -1]}]},
        {"name": "BoardPopup", "components": [{"type": "SelfSolver"}, {"type": "Popup"}]}]}]},
    {"name": "SceneHighlights", "position": [0, 0, 5]},
    {"name": "Hints",
     "components": [
       {"type": "HintsController", "_highlighPrefab": "hints/ui_highlight.json",
        "_sceneHighlightPrefab": "hints/highlight.json", "_sceneTransform": "/SceneHighlights",
        "_balanceLabel": "/Hints/Balance", "_buttonImage": "/Hints/Button", "_addCrystalsEffect": "/Hints/Add",
        "_removeCrystalsEffect": "/Hints/Remove", "_reloadEffect": "/Hints/Reload"}],
     "children": [
       {"name": "Button", "components": [{"type": "RectTransform"}, {"type": "UiImage"}]},
       {"name": "Balance", "components": [{"type": "RectTransform"}, {"type": "UiText"}]},
       {"name": "Add", "components": [)" +
         effect + R"(]},
       {"name": "Remove", "components": [)" +
         effect + R"(]},
       {"name": "Reload", "components": [)" +
         effect + R"(]}]}]})";
}

// What the test names a stage list by: inline scenario text.
std::shared_ptr<HintsScenario> Scenario(const std::string& stages) {
  // Stages are passed as comma-separated JSON objects, and an empty string gives a scenario with
  // no stages.
  return HintsScenario::Parse("tests/inline.json", R"({"stages": [)" + stages + "]}");
}

const std::string kTapBox = R"({"type": "TapHintStage", "name": "OpenBox", "path": "{LevelPath}/Box"})";
// Needs two things at hint time: an inventory item whose name starts with "Key", and BoxPopup
// open, which the service opens itself if necessary.
const std::string kUseKey =
    R"({"type": "UseHintStage", "name": "UseKey", "path": "{LevelPath}/BoxPopup/Lock", "itemName": "Key",
        "requiredPopupPath": "{LevelPath}/BoxPopup"})";
const std::string kReadNote = R"({"type": "PopupHintStage", "name": "ReadNote", "itemName": "Note"})";
// BoardPopup carries a SelfSolver, so this stage finds an IHint to trigger. The Shelf stage below
// names an object without one and can't show anything.
const std::string kSolveBoard =
    R"({"type": "TriggerHintStage", "name": "SolveBoard", "path": "{LevelPath}/BoardPopup"})";
const std::string kSolveShelf = R"({"type": "TriggerHintStage", "name": "SolveShelf", "path": "{LevelPath}/Shelf"})";
// Takes two scene highlights, and so two camera moves: Gear first, then Clock.
const std::string kPutGear =
    R"({"type": "MoveHintStage", "name": "PutGear", "pathFrom": "{LevelPath}/Gear", "pathTo": "{LevelPath}/Clock"})";

struct HintsScene {
  // The order matters. The balance and level path are set and the fakes installed before the scene
  // is built and its first frame runs, because the service's start already shows the balance: 3
  // becomes the label "3".
  HintsScene() : core(kStep) {
    preferences.balance = 3;
    levels.currentPath = kLevelPath;
    Replace<IPreferencesController>(&preferences);
    Replace<IPopupsController>(&popups);
    Replace<IInventoryController>(&inventory);
    Replace<IDialogsController>(&dialogs);
    Replace<ISceneCameraController>(&camera);
    Replace<ILevelsController>(&levels);
    Replace<IAudioController>(&sounds);
    // The registry must know each component type named in the text by now, which SetUpTestSuite
    // takes care of.
    auto data = engine::SceneData::ParseTemplate("tests/hints_scene.json", SceneText());
    engine::SceneData::Build(*data, core.engine.GetScene().Root());
    hints = Get<HintsController>("/Hints");
    Replace<IHintsController>(hints);
    boxPopup = Get<Popup>(std::string(kLevelPath) + "/BoxPopup");
    boardPopup = Get<Popup>(std::string(kLevelPath) + "/BoardPopup");
    solver = Get<SelfSolver>(std::string(kLevelPath) + "/BoardPopup");
    hints->OnHintUsed.Add([this] { ++hintsUsed; });
    core.engine.Frame();  // the service starts
  }

  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  engine::ParticleSystem* Effect(const std::string& name) { return Get<engine::ParticleSystem>("/Hints/" + name); }
  std::string Label() { return Get<engine::UiText>("/Hints/Balance")->Text(); }
  engine::UiImage* Button() { return Get<engine::UiImage>("/Hints/Button"); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Rounds rather than truncates, since float division can land just under a whole number: 0.1 /
  // 0.02 must give 5 frames, not 4.
  void RunSeconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kStep))); }
  // Real time, which keeps running at time scale 0. The cooldown is measured against it.
  double Now() { return core.engine.Clock().realtimeSinceStartup; }
  // Past the cooldown that the service's start began.
  void Ready() {
    // The extra tenth of a second is five frames of margin past the end of the cooldown. A failed
    // ASSERT below leaves just this helper, and the calling test goes on.
    RunSeconds(HintsController::TIME_TO_RELOAD + 0.1f);
    ASSERT_TRUE(hints->HintReady());
  }
  // The service receives a raw pointer, so the scene keeps the scenario alive. Setting up also
  // clears the completion marks, so CompleteStage has to come after this call.
  void Setup(const std::string& stages) {
    scenario = Scenario(stages);
    hints->SetupScenario(scenario.get());
  }
  // Free highlights stay in the scene as inactive children, so the active flag is what tells a
  // showing one from a waiting one.
  std::vector<engine::SceneObject*> ActiveSceneHighlights() {
    std::vector<engine::SceneObject*> out;
    engine::SceneObject* parent = core.engine.GetScene().Find("/SceneHighlights");
    for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
      if (parent->Child(i)->ActiveSelf()) out.push_back(parent->Child(i));
    }
    return out;
  }
  // Highlights showing under the service (the UI ones).
  std::vector<engine::SceneObject*> ActiveUiHighlights() {
    std::vector<engine::SceneObject*> out;
    engine::SceneObject* parent = hints->Owner();
    for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
      engine::SceneObject* child = parent->Child(i);
      // The service's object also has Button, Balance and the three effects as children. Checking
      // for ParticlesHighlight keeps them out of the result.
      if (child->GetComponent<ParticlesHighlight>() && child->ActiveSelf()) out.push_back(child);
    }
    return out;
  }

  // Declared first so that it is constructed before core and catches what core logs while
  // starting.
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  Testing::FakePreferences preferences;
  FakePopups popups;
  FakeInventory inventory;
  Testing::RecordingDialogs dialogs;
  Testing::RecordingCamera camera;
  Testing::FakeLevels levels;
  Testing::RecordingSounds sounds;
  std::shared_ptr<HintsScenario> scenario;
  int hintsUsed = 0;
  // Members are destroyed in reverse order, so core goes before the fakes above it and they are
  // still there while it shuts down.
  CoreTests::CoreScene core;
  // This pointer and the three below refer to components inside core's scene; nothing here owns
  // them.
  HintsController* hints = nullptr;
  Popup* boxPopup = nullptr;
  Popup* boardPopup = nullptr;
  SelfSolver* solver = nullptr;
};

class HintsTest : public ::testing::Test {
 protected:
  // Scene text refers to components by name, so registration comes before any scene is parsed.
  // Popup and SelfSolver are registered under the exact names that SceneText uses.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterHintTypes();
    engine::TypeRegistry::Component<Popup>("Popup");
    engine::TypeRegistry::Component<SelfSolver>("SelfSolver");
  }
  void SetUp() override {
    // The highlight templates named in SceneText are looked up under this root. The caches are
    // cleared before and after each test because the last test uses another root, and a template
    // cached from one must not serve the other.
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// Compares each axis on its own, with a tolerance for float error from adding up parent positions.
bool Near(engine::Vec2 a, engine::Vec2 b) {
  return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
}

TEST_F(HintsTest, StartMakesThreeHighlightsOfEachKindShowsTheBalanceAndCoolsDown) {
  HintsScene s;
  EXPECT_EQ(s.hints->FreeHighlights(), 3u);
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 3u);
  engine::SceneObject* parent = s.core.engine.GetScene().Find("/SceneHighlights");
  // The pool is filled at start with inactive objects, so a hint later takes a highlight from it
  // rather than creating one.
  ASSERT_EQ(parent->ChildCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(parent->Child(i)->ActiveSelf());
    EXPECT_EQ(parent->Child(i)->LocalPosition().x, 0);
    EXPECT_EQ(parent->Child(i)->LocalPosition().z, 0);
  }
  EXPECT_EQ(s.ActiveUiHighlights().size(), 0u);
  EXPECT_EQ(s.Label(), "3");
  EXPECT_FALSE(s.hints->HintReady());
  // Cooling down shows in two ways: the button turns grey, and it stops taking clicks because it
  // is no longer a raycast target.
  EXPECT_EQ(s.Button()->GetColor(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_FALSE(s.Button()->RaycastTarget());
  EXPECT_EQ(HintsController::Default(), s.hints);
}

// Real time runs on while the game is paused or slowed.
TEST_F(HintsTest, TheCooldownLastsFiveSecondsOfRealTimeAtAnyTimeScale) {
  // At scale 0 scaled time stands still, so a cooldown counted in scaled time would never end in
  // the second round.
  for (float scale : {1.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    HintsScene s;
    s.core.engine.Clock().timeScale = scale;
    // The loop stops within a frame after 4.95 s, still short of the five seconds. The five frames
    // that follow bring it to about 5.05 s, just past the end.
    const double start = s.Now();
    while (s.Now() - start < HintsController::TIME_TO_RELOAD - 0.05) s.Frames(1);
    EXPECT_FALSE(s.hints->HintReady());
    EXPECT_FALSE(s.Effect("Reload")->IsPlaying());
    s.RunSeconds(0.1f);
    EXPECT_TRUE(s.hints->HintReady());
    // Checked within a tenth of a second of the cooldown's end, well inside the effect's
    // half-second duration.
    EXPECT_TRUE(s.Effect("Reload")->IsPlaying());
    EXPECT_EQ(s.Button()->GetColor(), engine::Color::White());
    EXPECT_TRUE(s.Button()->RaycastTarget());
  }
}

TEST_F(HintsTest, APaidHintStartsTheCooldownAgain) {
  HintsScene s;
  s.Ready();
  s.Setup(kTapBox);
  s.hints->GetHint();
  EXPECT_FALSE(s.hints->HintReady());
  EXPECT_FALSE(s.Button()->RaycastTarget());
  s.hints->GetHint();  // cooling down: nothing
  // A single entry: the first press took the balance from 3 to 2, and the second press never
  // reached the balance.
  EXPECT_EQ(s.preferences.balanceSets, std::vector<int>{2});
  // Brings the time since the paid press to 4.9 s, and the next step to 5.1 s. If the second press
  // had restarted anything, or the cooldown ran from another moment, one of the two checks would
  // fail.
  s.RunSeconds(HintsController::TIME_TO_RELOAD - 0.1f);
  EXPECT_FALSE(s.hints->HintReady());
  s.RunSeconds(0.2f);
  EXPECT_TRUE(s.hints->HintReady());
}

// What one press of the hint button does, in the order the service asks.
struct HintCase {
  const char* name;
  std::string stages;
  int balance;
  // When false the scene keeps the cooldown that its start began, so the press comes too early.
  bool ready;
  const char* openPopup;  // "", "BoxPopup" (no IHint) or "BoardPopup" (with one)
  std::vector<std::string> held;
  // Names of stages marked as completed before the press.
  std::vector<std::string> completed;
  // Expected:
  bool charged;
  // Whether the press opens the shop dialog instead of giving a hint.
  bool shop;
  int solved;                             // IHint.ShowHint calls
  std::vector<engine::Vec2> cameraMoves;  // scene highlights asked for
  std::vector<std::string> popupCalls;
  bool boardSolved = false;  // the open board is solved already
};

// The cases pin the order of checks: cooldown, empty balance, an open popup with an IHint that
// still has something to show, then the first stage not completed. That stage is final: if its
// item is missing, later stages are not tried, as the use stage followed by the tap stage shows.
// Payment, sound, OnHintUsed and the new cooldown come together or not at all.
TEST_F(HintsTest, GetHintFollowsItsOrderAndChargesOnlyForWhatItShows) {
  const engine::Vec2 box{3, 1}, lock{0.5f, -1}, gear{-2, 0.5f}, clock{4, 2};
  const std::vector<HintCase> cases = {
      {"cooling down, even with an empty balance", kTapBox, 0, false, "", {}, {}, false, false, 0, {}, {}},
      {"cooling down", kTapBox, 3, false, "BoardPopup", {}, {}, false, false, 0, {}, {}},
      {"empty balance opens the shop", kTapBox, 0, true, "BoardPopup", {}, {}, false, true, 0, {}, {}},
      {"a popup with an IHint solves itself, scenario untouched",
       kTapBox,
       3,
       true,
       "BoardPopup",
       {},
       {},
       true,
       false,
       1,
       {},
       {}},
      {"a solved board's popup: the stage shows instead and closes it",
       kTapBox,
       3,
       true,
       "BoardPopup",
       {},
       {},
       true,
       false,
       0,
       {box},
       {"close BoardPopup", "closed BoardPopup"},
       true},
      {"a solved board's popup and nothing else to show: nothing is spent",
       kTapBox,
       3,
       true,
       "BoardPopup",
       {},
       {"OpenBox"},
       false,
       false,
       0,
       {},
       {},
       true},
      {"a popup without IHint: the stage shows and closes it",
       kTapBox,
       3,
       true,
       "BoxPopup",
       {},
       {},
       true,
       false,
       0,
       {box},
       {"close BoxPopup", "closed BoxPopup"}},
      {"the first open stage",
       kTapBox + "," + kPutGear,
       3,
       true,
       "",
       {},
       {"OpenBox"},
       true,
       false,
       0,
       {gear, clock},
       {}},
      {"every stage done: nothing", kTapBox, 3, true, "", {}, {"OpenBox"}, false, false, 0, {}, {}},
      {"no scenario stages: nothing", "", 3, true, "", {}, {}, false, false, 0, {}, {}},
      {"use stage with its item held",
       kUseKey,
       3,
       true,
       "",
       {"Key_Brass"},
       {},
       true,
       false,
       0,
       {lock},
       {"show BoxPopup", "shown BoxPopup"}},
      {"use stage without its item: nothing",
       kUseKey + "," + kTapBox,
       3,
       true,
       "",
       {"Note"},
       {},
       false,
       false,
       0,
       {},
       {}},
      {"popup stage without its item: nothing", kReadNote, 3, true, "", {"Key"}, {}, false, false, 0, {}, {}},
      {"trigger stage with an IHint", kSolveBoard, 3, true, "", {}, {}, true, false, 1, {}, {}},
      {"trigger stage without an IHint: nothing", kSolveShelf, 3, true, "", {}, {}, false, false, 0, {}, {}},
      {"the last crystal", kTapBox, 1, true, "", {}, {}, true, false, 0, {box}, {}},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case, since a paid hint leaves behind a cooldown, used highlights and
    // recorded calls.
    HintsScene s;
    if (c.ready) s.Ready();
    s.Setup(c.stages);
    for (const auto& name : c.completed) s.hints->CompleteStage(name);
    // Written straight to the field, not through SetCrystalsBalance, so balanceSets holds nothing
    // but what the press itself writes. It comes after Ready and Setup, which don't need the
    // case's balance.
    s.preferences.balance = c.balance;
    for (const auto& item : c.held) s.inventory.held.push_back({item, {100, 60}});
    // Assigned directly instead of through ShowPopup, so the call log starts empty and lists just
    // the service's own requests.
    if (std::string_view(c.openPopup) == "BoxPopup") s.popups.active = s.boxPopup;
    if (std::string_view(c.openPopup) == "BoardPopup") s.popups.active = s.boardPopup;
    s.solver->done = c.boardSolved;

    s.hints->GetHint();
    s.Frames(3);  // popup tasks complete, highlights start

    // Without a charge the balance isn't written at all, not even with its old value. With the
    // last crystal the one entry is 0.
    EXPECT_EQ(s.preferences.balanceSets, c.charged ? std::vector<int>{c.balance - 1} : std::vector<int>{});
    EXPECT_EQ(s.dialogs.shown, c.shop ? std::vector<std::string>{"Shop"} : std::vector<std::string>{});
    EXPECT_EQ(s.solver->solved, c.solved);
    // An ASSERT, because the loop below indexes moves by the expected count and would run past the
    // end if there were fewer.
    ASSERT_EQ(s.camera.moves.size(), c.cameraMoves.size());
    for (std::size_t i = 0; i < c.cameraMoves.size(); ++i) EXPECT_TRUE(Near(s.camera.moves[i], c.cameraMoves[i])) << i;
    EXPECT_EQ(s.popups.calls, c.popupCalls);
    EXPECT_EQ(s.sounds.plays, c.charged ? std::vector<std::string>{"HintMagic"} : std::vector<std::string>{});
    EXPECT_EQ(s.hintsUsed, c.charged ? 1 : 0);
    // Only a paid hint starts a cooldown.
    EXPECT_EQ(s.hints->HintReady(), c.ready && !c.charged);
    // GetHint never marks a stage.
    for (std::size_t i = 0; i < s.hints->Stages().size(); ++i) {
      const bool wasCompleted =
          std::find(c.completed.begin(), c.completed.end(), s.hints->Stages()[i]->Name()) != c.completed.end();
      EXPECT_EQ(s.hints->StageCompleted(i), wasCompleted) << i;
    }
  }
}

// The use stage passes through PreparePopup: it asks for BoxPopup, waits for its task, and then
// marks Lock in the scene and the held item in the inventory.
TEST_F(HintsTest, UseStageMarksTheObjectThenTheItemOnceItsPopupHasOpened) {
  HintsScene s;
  s.Ready();
  s.Setup(kUseKey);
  s.inventory.held.push_back({"KeyBrass", {120, 80}});
  s.hints->GetHint();
  EXPECT_TRUE(s.camera.moves.empty());  // the popup's show has not completed yet
  s.Frames(2);
  ASSERT_EQ(s.camera.moves.size(), 1u);
  ASSERT_EQ(s.ActiveUiHighlights().size(), 1u);
  EXPECT_EQ(s.ActiveUiHighlights()[0]->GetComponent<engine::RectTransform>()->AnchoredPosition(),
            (engine::Vec2{120, 80}));
  // One highlight is gone from each pool of three, as the stage marks one scene object and one
  // inventory item.
  EXPECT_EQ(s.hints->FreeHighlights(), 2u);
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 2u);
}

// The new balance has to be on display when the board solves itself. The callback reads the label
// inside ShowHint: 3 less 1 is already "2".
TEST_F(HintsTest, TheBalanceDisplayIsUpdatedBeforeTheHintShows) {
  HintsScene s;
  s.Ready();
  s.popups.active = s.boardPopup;
  std::string labelAtHint;
  s.solver->onHint = [&] { labelAtHint = s.Label(); };
  s.hints->GetHint();
  EXPECT_EQ(labelAtHint, "2");
  EXPECT_TRUE(s.Effect("Remove")->IsPlaying());
  EXPECT_FALSE(s.Effect("Add")->IsPlaying());
  EXPECT_EQ(s.sounds.plays, std::vector<std::string>{"HintMagic"});  // a fall plays no "GetCrystals"
}

TEST_F(HintsTest, BalanceChangesPlayTheirEffectAndShowTheNewBalance) {
  struct Case {
    int from, to;
    bool rise;
  };
  // An unchanged balance counts as a rise, as 3 -> 3 shows. In 0 -> 1 the label still reads 3 when
  // the change comes, so a comparison with the displayed number would wrongly call it a fall; the
  // previous balance is what counts.
  for (const Case& c : {Case{3, 2, false}, Case{3, 3, true}, Case{3, 8, true}, Case{0, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    HintsScene s;
    s.preferences.balance = c.from;
    s.preferences.SetCrystalsBalance(c.to);
    // No frame runs after the change, so effect, sound and label must all be done by the time
    // SetCrystalsBalance returns.
    EXPECT_EQ(s.Effect("Add")->IsPlaying(), c.rise);
    EXPECT_EQ(s.Effect("Remove")->IsPlaying(), !c.rise);
    EXPECT_EQ(s.sounds.plays, c.rise ? std::vector<std::string>{"GetCrystals"} : std::vector<std::string>{});
    EXPECT_EQ(s.Label(), std::to_string(c.to));
  }
}

// The scene is still in its first cooldown and the balance is 3, yet the shop opens: this click
// depends on neither and costs nothing.
TEST_F(HintsTest, TheBalanceDisplayOpensTheShop) {
  HintsScene s;
  s.hints->OnBalanceClick();
  EXPECT_EQ(s.dialogs.shown, std::vector<std::string>{"Shop"});
  EXPECT_TRUE(s.preferences.balanceSets.empty());
}

TEST_F(HintsTest, ScenesCanBindTheButtonAndTheBalanceDisplay) {
  auto type = engine::TypeRegistry::FindComponentType("HintsController");
  ASSERT_NE(type, nullptr);
  // Bindings find methods by these strings, so renaming one in the registration breaks scenes
  // without a compile error.
  for (const char* name : {"GetHint", "OnBalanceClick", "CompleteStage", "ResetStage"}) {
    EXPECT_NE(type->FindMethod(name), nullptr) << name;
  }
  HintsScene s;
  s.Ready();
  s.Setup(kTapBox);
  // Calls through the registry as a scene binding would, and the charge from 3 to 2 proves that
  // the real GetHint ran.
  type->FindMethod("GetHint")->invoke(*s.hints, nullptr);
  EXPECT_EQ(s.preferences.balanceSets, std::vector<int>{2});
}

TEST_F(HintsTest, StagesOfOneNameAreCompletedAndReopenedFirstFirst) {
  HintsScene s;
  s.Ready();
  // Two stages share a name and differ in path, so the camera position at the end tells which one
  // was shown.
  const std::string first = R"({"type": "TapHintStage", "name": "Open", "path": "{LevelPath}/Box"})";
  const std::string second = R"({"type": "TapHintStage", "name": "Open", "path": "{LevelPath}/Clock"})";
  s.Setup(first + "," + second + "," + kPutGear);
  auto marks = [&] {
    return std::vector<bool>{s.hints->StageCompleted(0), s.hints->StageCompleted(1), s.hints->StageCompleted(2)};
  };
  s.hints->CompleteStage("Nothing");
  s.hints->CompleteStage("open");  // names are case-sensitive
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
  // Each call marks one stage, the first of that name still open. ResetStage likewise reopens the
  // first of that name that is marked.
  s.hints->CompleteStage("Open");
  EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));
  s.hints->CompleteStage("Open");
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
  s.hints->CompleteStage("Open");  // none left open: nothing
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, false}));
  s.hints->ResetStage("Open");
  EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));
  s.hints->ResetStage("PutGear");  // not marked: nothing
  EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));

  // The reopened first stage is the one a hint shows.
  s.hints->GetHint();
  ASSERT_EQ(s.camera.moves.size(), 1u);
  // Box at (3, 1), not Clock at (4, 2) or Gear: reopening puts the stage back in its old place in
  // the order, not at the end.
  EXPECT_TRUE(Near(s.camera.moves[0], {3, 1}));
}

TEST_F(HintsTest, AStageCompletedBeforeAnyHintIsNeverShown) {
  HintsScene s;
  s.Ready();
  s.Setup(kTapBox + "," + kPutGear);
  s.hints->CompleteStage("OpenBox");
  s.hints->GetHint();
  // Two moves because the next open stage is PutGear, which marks both its ends, beginning with
  // Gear at (-2, 0.5).
  ASSERT_EQ(s.camera.moves.size(), 2u);
  EXPECT_TRUE(Near(s.camera.moves[0], {-2, 0.5f}));
}

TEST_F(HintsTest, SetupScenarioReplacesTheStagesAndClearsEveryMark) {
  HintsScene s;
  s.Setup(kTapBox + "," + kPutGear);
  s.hints->CompleteStage("OpenBox");
  s.hints->CompleteStage("PutGear");
  // A local scenario, so the first one is still held by the scene while the service switches over.
  auto next = Scenario(kPutGear);
  s.hints->SetupScenario(next.get());
  ASSERT_EQ(s.hints->Stages().size(), 1u);
  // Compares addresses: the service works with the scenario's own stage objects, not copies.
  EXPECT_EQ(s.hints->Stages()[0].get(), next->Stages()[0].get());
  EXPECT_FALSE(s.hints->StageCompleted(0));
  // Index 1 was marked under the old list and is now past the end of the one-stage list. It must
  // read as not completed rather than fail.
  EXPECT_FALSE(s.hints->StageCompleted(1));
  // A null scenario is allowed and leaves the service without stages.
  s.hints->SetupScenario(nullptr);
  EXPECT_TRUE(s.hints->Stages().empty());
}

struct PrepareCase {
  const char* name;
  const char* required;   // popup path, "" for none
  const char* openPopup;  // "", "BoxPopup" or "BoardPopup"
  bool atOnce;            // onComplete inside the call
  std::vector<std::string> callsAtOnce;
  std::vector<std::string> callsAfter;  // once the tasks have completed
  // Empty when onComplete already runs inside the call, as there is no task to wait for then.
  const char* completesAfter;           // the popup task onComplete waits for
  const char* activeAfter;
};

TEST_F(HintsTest, PreparePopupOpensTheRequiredPopupOrClosesTheOpenOne) {
  // The cases keep pointers from c_str(), so this string must stay alive and unchanged for the
  // whole test.
  const std::string box = "{LevelPath}/BoxPopup";
  const std::vector<PrepareCase> cases = {
      {"nothing required, nothing open", "", "", true, {}, {}, "", ""},
      {"nothing required, a popup open",
       "",
       "BoardPopup",
       false,
       {"close BoardPopup"},
       {"close BoardPopup", "closed BoardPopup"},
       "closed BoardPopup",
       ""},
      {"the required popup is the open one", box.c_str(), "BoxPopup", true, {}, {}, "", "BoxPopup"},
      // The close is not waited for: the scheduler happens to finish the newer show first.
      {"another popup open",
       box.c_str(),
       "BoardPopup",
       false,
       {"close BoardPopup", "show BoxPopup"},
       {"close BoardPopup", "show BoxPopup", "shown BoxPopup", "closed BoardPopup"},
       "shown BoxPopup",
       "BoxPopup"},
      {"none open",
       box.c_str(),
       "",
       false,
       {"show BoxPopup"},
       {"show BoxPopup", "shown BoxPopup"},
       "shown BoxPopup",
       "BoxPopup"},
  };
  for (const PrepareCase& c : cases) {
    SCOPED_TRACE(c.name);
    HintsScene s;
    if (std::string_view(c.openPopup) == "BoxPopup") s.popups.active = s.boxPopup;
    if (std::string_view(c.openPopup) == "BoardPopup") s.popups.active = s.boardPopup;
    int completed = 0;
    std::vector<std::string> callsAtCompletion;
    // The log is copied at completion, so its last entry names the task that finished just before.
    // FakePopups attaches its logging handler before handing out the task, which puts its entry in
    // first.
    s.hints->PreparePopup(c.required, [&] {
      ++completed;
      callsAtCompletion = s.popups.calls;
    });
    EXPECT_EQ(completed, c.atOnce ? 1 : 0);
    EXPECT_EQ(s.popups.calls, c.callsAtOnce);
    s.Frames(3);
    // Still exactly one after the frames, in both kinds of case: a callback that ran at once is
    // not repeated when tasks complete.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(s.popups.calls, c.callsAfter);
    if (!c.atOnce) {
      // Calling back() on an empty vector is undefined, so this check has to stop the test first.
      ASSERT_FALSE(callsAtCompletion.empty());
      EXPECT_EQ(callsAtCompletion.back(), c.completesAfter);
    }
    Popup* active = s.popups.active;
    EXPECT_EQ(active ? active->Owner()->Name() : "", c.activeAfter);
  }
}

TEST_F(HintsTest, BuildPathPutsInTheLoadedLevelsPath) {
  HintsScene s;
  EXPECT_EQ(s.hints->BuildPath("{LevelPath}/Box"), "/LevelContainer/Level001/Box");
  // Every occurrence is replaced as plain text. The level path begins with a slash, so the second
  // one leaves a double slash that isn't tidied up.
  EXPECT_EQ(s.hints->BuildPath("{LevelPath}/A/{LevelPath}"), "/LevelContainer/Level001/A//LevelContainer/Level001");
  EXPECT_EQ(s.hints->BuildPath("/UI/Screens"), "/UI/Screens");
  EXPECT_EQ(s.hints->BuildPath(""), "");
  // Exactly one level must be loaded. The path used here has no placeholder, so the throw shows
  // that the count is checked even when the level path isn't needed.
  for (int loaded : {0, 2}) {
    s.levels.loadedLevels = loaded;
    try {
      s.hints->BuildPath("/UI/Screens");
      ADD_FAILURE() << loaded << " levels";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid count of loaded levels");
    }
  }
}

TEST_F(HintsTest, ASceneHighlightWaitsForTheCameraAndShowsOnTheObject) {
  HintsScene s;
  // With hold set the camera records the move but doesn't report its arrival until Release.
  s.camera.hold = true;
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Clock");
  ASSERT_EQ(s.camera.moves.size(), 1u);
  EXPECT_TRUE(Near(s.camera.moves[0], {4, 2}));
  // The highlight leaves the pool on the camera's arrival, not on the request, so all three are
  // still free here.
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 3u);
  EXPECT_TRUE(s.ActiveSceneHighlights().empty());
  s.camera.Release();
  ASSERT_EQ(s.ActiveSceneHighlights().size(), 1u);
  const engine::Vec3 at = s.ActiveSceneHighlights()[0]->Position();
  EXPECT_TRUE(Near({at.x, at.y}, {4, 2}));
  // The parent stands at z 5, so world z 0 means the highlight is placed by its world position.
  EXPECT_FLOAT_EQ(at.z, 0);
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 2u);
}

TEST_F(HintsTest, WithoutAFreeSceneHighlightTheCameraStaysPut) {
  HintsScene s;
  // No frames run between the calls, so none of the three highlights can finish and come back to
  // the pool.
  for (int i = 0; i < 3; ++i) s.hints->HighlightSceneObject("/LevelContainer/Level001/Box");
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 0u);
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Box");
  // The fourth request ends before the camera is asked, so the view doesn't travel to a place
  // where nothing would appear.
  EXPECT_EQ(s.camera.moves.size(), 3u);
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Nowhere");  // nothing either
  EXPECT_EQ(s.camera.moves.size(), 3u);
}

TEST_F(HintsTest, AMissingObjectIsReportedAndNothingMoves) {
  HintsScene s;
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Nowhere");
  EXPECT_TRUE(s.camera.moves.empty());
  // The error names the path that wasn't found, and it is logged once.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "/LevelContainer/Level001/Nowhere"), 1);
}

TEST_F(HintsTest, AnInventoryHighlightShowsOnlyOverAHeldItem) {
  HintsScene s;
  s.inventory.held.push_back({"Note_Old", {-200, 75}});
  s.hints->HighlightInventoryItem("Key");
  EXPECT_TRUE(s.ActiveUiHighlights().empty());
  // Finds "Note_Old" by its prefix. The item's position goes to the highlight's anchored position
  // unchanged.
  s.hints->HighlightInventoryItem("Note");
  ASSERT_EQ(s.ActiveUiHighlights().size(), 1u);
  EXPECT_EQ(s.ActiveUiHighlights()[0]->GetComponent<engine::RectTransform>()->AnchoredPosition(),
            (engine::Vec2{-200, 75}));
  EXPECT_EQ(s.hints->FreeHighlights(), 2u);
}

// The test template's sparks live half a second each.
TEST_F(HintsTest, AHighlightSpinsEmitsForTwoSecondsAndReturnsOnceItsSparksAreGone) {
  HintsScene s;
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Box");
  ASSERT_EQ(s.ActiveSceneHighlights().size(), 1u);
  engine::SceneObject* highlight = s.ActiveSceneHighlights()[0];
  auto* system = highlight->GetComponent<engine::ParticleSystem>();
  EXPECT_TRUE(system->IsPlaying());

  // The turn is measured over a single frame after ten have passed, so the angle at which the spin
  // began doesn't matter.
  s.Frames(10);
  const float turned = highlight->LocalEulerAngles().z;
  s.Frames(1);
  EXPECT_NEAR(highlight->LocalEulerAngles().z - turned, ParticlesHighlight::kSpinSpeed * kStep, 1e-3f);

  s.RunSeconds(1.7f);  // about 1.9 s since the show
  EXPECT_TRUE(system->IsPlaying());
  // About 2.1 s since the show: emission stopped at 2 s, and sparks born just before that live
  // until about 2.5 s.
  s.RunSeconds(0.2f);
  EXPECT_FALSE(system->IsPlaying());  // emission over, the last sparks still alive
  EXPECT_GT(system->ParticleCount(), 0);
  EXPECT_TRUE(highlight->ActiveSelf());
  // A highlight whose sparks are still alive isn't free yet; reusing it now would move them to the
  // new place.
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 2u);

  // About 2.7 s in all, past the 2.5 s at which the last sparks die.
  s.RunSeconds(0.6f);
  EXPECT_FALSE(highlight->ActiveSelf());
  EXPECT_EQ(s.hints->FreeSceneHighlights(), 3u);
  // It goes to the back of the queue: the next show takes another one.
  s.hints->HighlightSceneObject("/LevelContainer/Level001/Box");
  ASSERT_EQ(s.ActiveSceneHighlights().size(), 1u);
  EXPECT_NE(s.ActiveSceneHighlights()[0], highlight);
}

TEST_F(HintsTest, TheGamesHighlightTemplatesSparkleAndComeBack) {
  // Switches from the test templates to the game's own. SetUp has just cleared the caches and
  // nothing has been loaded since, so both templates come from this root.
  engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  CoreTests::LogCapture log;
  CoreTests::CoreScene core(kStep);
  struct Template {
    const char* path;
    bool ui;  // placed by its anchored position
  };
  for (const Template& t :
       {Template{"ui/hints/scene_highlight.json", false}, Template{"ui/hints/ui_highlight.json", true}}) {
    SCOPED_TRACE(t.path);
    engine::SceneObject* object = engine::SceneData::Instantiate(*engine::SceneData::LoadTemplate(t.path), nullptr);
    auto* highlight = object->GetComponent<ParticlesHighlight>();
    ASSERT_NE(highlight, nullptr);
    ASSERT_NE(object->GetComponent<engine::ParticleSystem>(), nullptr);
    // The templates are stored inactive, so a fresh highlight is invisible until Show.
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_EQ(object->GetComponent<engine::RectTransform>() != nullptr, t.ui);
    int done = 0;
    // The same point is read in two ways: as an anchored position when the object has a
    // RectTransform, otherwise as a world position with z 0.
    highlight->Show({1, 2}, [&] { ++done; });
    if (t.ui) {
      EXPECT_EQ(object->GetComponent<engine::RectTransform>()->AnchoredPosition(), (engine::Vec2{1, 2}));
    } else {
      EXPECT_EQ(object->Position(), (engine::Vec3{1, 2, 0}));
    }
    // Two seconds in, sparks must be visible. The next loop allows up to three more seconds for
    // them to die and stops as soon as the callback has run.
    for (int i = 0; i < 100; ++i) core.engine.Frame();
    EXPECT_GT(object->GetComponent<engine::ParticleSystem>()->ParticleCount(), 0);
    for (int i = 0; i < 150 && done == 0; ++i) core.engine.Frame();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(object->ActiveSelf());
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
