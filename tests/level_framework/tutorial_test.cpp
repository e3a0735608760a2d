// Tutorial records on small scenes built from text: a tutorial service with its hover and
// container, a level with its record panels, and services that record what they are asked.
#include "level_framework/tutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/scene_camera.h"
#include "core/translations.h"
#include "engine/call_list.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/characters.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Drives a tutorial controller through whole show and close rounds, one 0.02 s frame at a time.
// Each test makes a TutorialScene, which registers recording services, builds the templates, hands
// three records to the controller and runs one frame. Results are then read from the scene's call
// list, the layer stack, the sounds, the captured log and the stage's log of view transitions. The
// component types must be registered before a template is built, since templates name them by
// string. The stage is shared and renewed once per test, so scenes made in one test's loop write
// to the same stage.
constexpr float kStep = 0.02f;

using Testing::LayerStack;
using Testing::RecordingSounds;
using Testing::Replace;
using Testing::Stage;
using Testing::StagedAction;
using Testing::StagedView;
using Testing::TheStage;

// Staged actions go into the inherited action fields, so the hover's transitions leave entries
// such as "show Hover done" in the stage's log and its hide can be held open through holdHides.
class StagedImageView final : public ImageView {
 public:
  StagedImageView() {
    _showAction = std::make_shared<StagedAction>("show");
    _hideAction = std::make_shared<StagedAction>("hide");
  }
};

// A close button: scene data decides what its press calls.
class TestButton final : public engine::Component {
 public:
  // Bound to scene data under this same name in SetUpTestSuite; the level template fills it with a
  // call of Close on Intro's record.
  engine::CallList onClick;
};

// The container sits at x 100 so that a position kept in the level's space differs from one taken
// over as local. Leftover is no record, and the reset test still expects the container to end up
// with no children.
constexpr std::string_view kTutorials = R"({"objects": [
  {"name": "Tutorials",
   "components": [{"type": "TutorialController", "_hoverView": "Hover", "_containerTransform": "Container"}],
   "children": [
     {"name": "Hover", "active": false, "components": [{"type": "StagedImageView"}]},
     {"name": "Container", "components": [{"type": "RectTransform", "anchoredPosition": [100, 0]}],
      "children": [{"name": "Leftover"}]}]}]})";

// Twin repeats Door's uid: the first registered record of a uid is the one shown.
constexpr std::string_view kLevel = R"({"objects": [
  {"name": "Level", "children": [
    {"name": "Intro", "active": false, "position": [5, 6],
     "components": [{"type": "TutorialRecord", "_uid": "Level001Tutorial",
                     "_messageTranslationKey": "Level001Tutorial", "_textMesh": "Intro/Text"}],
     "children": [
       {"name": "Text", "components": [{"type": "UiText"}]},
       {"name": "CloseButton", "components": [
         {"type": "TestButton", "onClick": [{"target": "Intro", "component": "TutorialRecord", "call": "Close"}]}]}]},
    {"name": "Door", "active": false,
     "components": [{"type": "TutorialRecord", "_uid": "Level001TutorialDoor",
                     "_messageTranslationKey": "Level001TutorialDoor"}]},
    {"name": "Twin", "active": false,
     "components": [{"type": "TutorialRecord", "_uid": "Level001TutorialDoor"}]}]}]})";

// The character's name in the controller's list matches the name of the child object, which
// carries both the staged view and the Character.
constexpr std::string_view kSpeech = R"({"objects": [
  {"name": "Characters", "components": [{"type": "CharactersController", "_characters": ["Zemenes"]}],
   "children": [{"name": "Zemenes", "components": [{"type": "StagedView"}, {"type": "Character"}]}]}]})";

// With no parent given, the template's object lands at the top of the running scene, which is why
// lookups begin with "/Tutorials" or "/Level". An engine scene must therefore exist before this is
// called.
engine::SceneObject* Build(std::string_view text) {
  return engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("tests/tutorial.json", text), nullptr);
}

struct TutorialScene {
  // The services go into the registry before any template is built, so components find the
  // recorders from their first moment. The camera's note captures this object, so a scene must
  // stay where it was constructed and not be copied.
  explicit TutorialScene(bool withSound = true) : core(kStep) {
    camera.note = [this](const std::string& call) { calls.push_back(call); };
    Replace<IPreferencesController>(&preferences);
    Replace<ITranslationsController>(&translations);
    Replace<IInterfaceController>(&layers);
    Replace<ISceneCameraController>(&camera);
    Replace<IDialogsController>(&dialogs);
    // Leaving this out keeps the recorder unregistered, for the test that runs without sound.
    if (withSound) Replace<IAudioController>(&sounds);
    tutorial = Build(kTutorials)->GetComponent<TutorialController>();
    // The controller is a component of the scene just built, so the registry entry is valid only
    // as long as that scene object lives.
    Replace<ITutorialController>(tutorial);
    level = Build(kLevel);
    // The records have to be looked up before they are registered: registration moves them under
    // the container, after which the paths below /Level no longer exist.
    intro = Record("/Level/Intro");
    door = Record("/Level/Door");
    twin = Record("/Level/Twin");
    // As the level's controller does when the level wakes.
    for (TutorialRecord* record : {intro, door, twin}) tutorial->RegisterRecord(record);
    core.engine.Frame();
  }

  TutorialRecord* Record(const std::string& path) {
    return Testing::GetOrThrow<TutorialRecord>(core.engine.GetScene(), path);
  }
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Runs frames until the condition holds; false after the limit.
  bool RunUntil(const std::function<bool()>& condition, int limit = 50) {
    // The condition is tested before each frame, so one that already holds costs no frame. The
    // default limit of 50 frames is one second of game time.
    for (int i = 0; i < limit && !condition(); ++i) core.engine.Frame();
    // Asked once more after the loop, so a condition that came true in the last allowed frame
    // still counts.
    return condition();
  }
  // Writes into the same list as the camera, which lets one comparison check the order of camera
  // calls and callbacks. The returned action points at this scene and must not be run after it is
  // gone.
  Action Note(std::string what) {
    return [this, what] { calls.push_back(what); };
  }
  bool Shown(TutorialRecord* record) const { return record->Owner()->ActiveSelf(); }
  // Compares whole entries, so "hide Hover" is not satisfied by "hide Hover done"; the tests rely
  // on telling the start of a transition from its end.
  bool Logged(const std::string& entry) const {
    const auto& entries = TheStage().log;
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  }

  // Before the scene: the registry points at them until the end.
  std::vector<std::string> calls;  // the camera's and the callbacks', in order
  LayerStack layers;
  Testing::RecordingCamera camera;
  Testing::FakePreferences preferences;
  Testing::FakeTranslations translations;
  Testing::RecordingDialogs dialogs;
  RecordingSounds sounds;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  TutorialController* tutorial = nullptr;
  engine::SceneObject* level = nullptr;
  // Borrowed pointers: the scene owns the records, and a reset destroys them. A test that looks at
  // a record after a reset needs a handle taken beforehand.
  TutorialRecord* intro = nullptr;
  TutorialRecord* door = nullptr;
  TutorialRecord* twin = nullptr;
};

// Registration is done once for the suite, while the stage is replaced before every test, so
// neither log entries nor a held hide carry over to the next.
class TutorialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterTutorialTypes();
    // The string has to equal the "type" in the templates, and the declared base is what makes the
    // staged view usable where an ImageView is expected.
    engine::TypeRegistry::Component<StagedImageView>("StagedImageView").Base<ImageView>();
    engine::TypeRegistry::Component<StagedView>("StagedView").Base<View>();
    engine::TypeRegistry::Component<TestButton>("TestButton").Field("onClick", &TestButton::onClick);
  }
  void SetUp() override { TheStage() = Stage{}; }
};

// What the camera hears from a show alone. A full round has four entries: these two, then
// "UnlockInput" and the callback's own text.
const std::vector<std::string> kShowCalls = {"LockInput", "CenterCameraPosition"};

// ---- registration and reset ----

TEST_F(TutorialTest, RegisteredRecordsWaitUnderTheContainerSwitchedOffInListOrder) {
  TutorialScene s;
  engine::SceneObject* container = s.Find("/Tutorials/Container");
  ASSERT_EQ(s.tutorial->Records().size(), 3u);
  const std::vector<TutorialRecord*> expected = {s.intro, s.door, s.twin};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.tutorial->Records()[i].Get(), expected[i]) << i;
    EXPECT_EQ(expected[i]->Owner()->Parent(), container) << i;
    EXPECT_FALSE(s.Shown(expected[i])) << i;
  }
  EXPECT_EQ(s.level->ChildCount(), 0u);
  // Placed in the container's space.
  EXPECT_EQ(container->Position().x, 100);
  // The template's position is taken over as local. Had the world position been kept, x would read
  // 5 - 100 = -95 under the container.
  EXPECT_EQ(s.intro->Owner()->LocalPosition(), engine::Vec3(5, 6, 0));
  EXPECT_TRUE(s.layers.layers.empty());

  // A null record is skipped with one warning, and the list keeps its three entries.
  s.tutorial->RegisterRecord(nullptr);
  EXPECT_EQ(s.tutorial->Records().size(), 3u);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "listed no record"), 1);
}

// The record list is empty as soon as Reset returns, while the children are counted one frame
// later, so this test does not fix the moment of their destruction.
TEST_F(TutorialTest, ResetDestroysEverythingUnderTheContainerAndForgetsTheRecords) {
  TutorialScene s;
  // The raw pointer in the scene would dangle once the record is destroyed; the handle can still
  // be asked.
  engine::Handle<TutorialRecord> intro(s.intro);
  s.tutorial->Reset();
  EXPECT_TRUE(s.tutorial->Records().empty());
  s.Frames(1);
  EXPECT_EQ(s.Find("/Tutorials/Container")->ChildCount(), 0u);
  EXPECT_TRUE(intro.IsStale());

  int runs = 0;
  // With the records forgotten this uid matches nothing, so the callback runs inside the call and
  // no layer is added.
  s.tutorial->ShowRecord("Level001Tutorial", [&runs] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(s.layers.layers.empty());
}

// ---- showing ----

TEST_F(TutorialTest, ShowRecordLocksAndCentresTheCameraThenShowsTheHoverAndTheRecordOnTop) {
  TutorialScene s;
  s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
  // Checked before any frame has run: the lock, the centring, the sound and the layer all happen
  // inside ShowRecord.
  EXPECT_EQ(s.calls, kShowCalls);
  EXPECT_TRUE(s.Find("/Tutorials/Container/Intro")->ActiveSelf());
  EXPECT_EQ(s.tutorial->ActiveRecord(), s.intro);
  EXPECT_TRUE(s.Find("/Tutorials/Hover")->ActiveSelf());
  EXPECT_EQ(s.sounds.plays, std::vector<std::string>{"DialogShow"});
  ASSERT_EQ(s.layers.layers.size(), 1u);
  // The layer stack holds the controller itself, not the record. The cast yields the interface
  // pointer that the stack stores, so the two addresses can be compared.
  EXPECT_EQ(s.layers.layers.back(), static_cast<IInterfacePopup*>(s.tutorial));

  EXPECT_TRUE(s.RunUntil([&] { return s.Logged("show Hover done"); }));
  EXPECT_EQ(s.calls, kShowCalls);  // the callback waits for the close
  EXPECT_FALSE(s.Shown(s.door));
  EXPECT_FALSE(s.Shown(s.twin));
}

TEST_F(TutorialTest, AShownRecordReadsTheTranslationOfItsMessageKey) {
  TutorialScene s;
  auto* text = s.Find("/Tutorials/Container/Intro/Text")->GetComponent<engine::UiText>();
  EXPECT_EQ(text->Text(), "");  // a panel never shown has not started
  s.tutorial->ShowRecord("Level001Tutorial");
  s.Frames(1);
  EXPECT_EQ(text->Text(), "text of Level001Tutorial");

  s.tutorial->CloseRecord();
  s.tutorial->ShowRecord("Level001TutorialDoor");  // no text to fill
  s.Frames(1);
  EXPECT_TRUE(s.Shown(s.door));
}

// Covers both outcomes of the text lookup at show time, with no frame run in between, so the text
// can't come from a later start-up step.
TEST_F(TutorialTest, ARecordHasItsTextInTheFrameItFirstShowsOrDoesNotShow) {
  TutorialScene s;
  auto* text = s.Find("/Tutorials/Container/Intro/Text")->GetComponent<engine::UiText>();
  s.tutorial->ShowRecord("Level001Tutorial");
  EXPECT_EQ(text->Text(), "text of Level001Tutorial") << "before the frame that draws it";
  s.tutorial->CloseRecord();

  // The same record showed fine a moment ago, so this also proves that the translation is looked
  // up again on each show. An empty one leaves the record hidden, logs a warning and runs the
  // callback at once.
  s.translations.texts["Level001Tutorial"] = "";
  int runs = 0;
  s.tutorial->ShowRecord("Level001Tutorial", [&runs] { ++runs; });
  EXPECT_FALSE(s.Shown(s.intro));
  EXPECT_EQ(s.tutorial->ActiveRecord(), nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "has no text"), 1);
}

TEST_F(TutorialTest, ARecordNeverCoversADialog) {
  // Checks both sides of the settle time with a margin for rounding. If it were 0.5 s, frames
  // would be 25: the door must still be hidden after 23 frames and the caller expects it shown
  // after 26.
  auto waitOut = [](TutorialScene& s) {
    const int frames = static_cast<int>(TutorialController::kDialogSettleSeconds / kStep);
    s.Frames(frames - 2);
    EXPECT_FALSE(s.Shown(s.door)) << "shown before the dialogs have settled";
    s.Frames(3);
  };
  {
    SCOPED_TRACE("asked for while a dialog shows");
    TutorialScene s;
    s.dialogs.visible = true;
    s.tutorial->ShowRecord("Level001TutorialDoor", s.Note("callback"));
    // Sixty frames are 1.2 s. The record stays in waiting all that time, since a visible dialog
    // holds it back however long it lasts.
    s.Frames(60);
    EXPECT_FALSE(s.Shown(s.door));
    EXPECT_FALSE(s.Find("/Tutorials/Hover")->ActiveSelf());
    EXPECT_TRUE(s.layers.layers.empty());
    EXPECT_EQ(s.tutorial->WaitingRecord(), s.door);
    s.dialogs.visible = false;
    waitOut(s);
    EXPECT_TRUE(s.Shown(s.door));
    EXPECT_EQ(s.tutorial->ActiveRecord(), s.door);
    EXPECT_EQ(s.layers.layers.size(), 1u);
    s.tutorial->CloseRecord();
    // The emptiness test comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(s.RunUntil([&] { return !s.calls.empty() && s.calls.back() == "callback"; }));
  }
  {
    SCOPED_TRACE("a dialog opens over a shown record");
    TutorialScene s;
    s.tutorial->ShowRecord("Level001TutorialDoor");
    s.Frames(2);
    s.dialogs.visible = true;
    // One frame is enough for the controller to notice the dialog and take the record, the hover
    // and the layer away together.
    s.Frames(1);
    EXPECT_FALSE(s.Shown(s.door));
    EXPECT_FALSE(s.Find("/Tutorials/Hover")->ActiveSelf());
    EXPECT_TRUE(s.layers.layers.empty()) << "the back key closes the dialog, not a hidden record";
    s.dialogs.visible = false;
    // The record comes back by itself after the settle time, without a second ShowRecord.
    waitOut(s);
    EXPECT_TRUE(s.Shown(s.door));
    EXPECT_TRUE(s.Find("/Tutorials/Hover")->ActiveSelf());
  }
  {
    SCOPED_TRACE("the room leaves before the dialogs settle");
    TutorialScene s;
    s.dialogs.visible = true;
    int runs = 0;
    s.tutorial->ShowRecord("Level001TutorialDoor", [&runs] { ++runs; });
    s.dialogs.visible = false;
    // Two frames are only 0.04 s, so the record is still waiting when the reset comes.
    s.Frames(2);
    s.tutorial->Reset();
    s.Frames(60);
    EXPECT_EQ(s.tutorial->WaitingRecord(), nullptr);
    EXPECT_EQ(s.tutorial->ActiveRecord(), nullptr);
    EXPECT_TRUE(s.layers.layers.empty());
    EXPECT_TRUE(s.sounds.plays.empty());
    // A reset drops the callback of a waiting record instead of running it, unlike a show that
    // finds no record, which runs it at once.
    EXPECT_EQ(runs, 0);
  }
}

TEST_F(TutorialTest, ShowRecordTakesTheFirstRecordOfExactlyThatUidOrRunsTheCallbackAtOnce) {
  struct Case {
    std::string uid;
    std::string shown;  // empty: none
  };
  // The last three differ from a real uid by case, by a trailing space or by being empty, and none
  // may match. The second is carried by both Door and Twin, and Door was registered first.
  const std::vector<Case> cases = {{"Level001Tutorial", "Intro"},
                                   {"Level001TutorialDoor", "Door"},
                                   {"level001tutorial", ""},
                                   {"Level001Tutorial ", ""},
                                   {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE("uid \"" + c.uid + "\"");
    TutorialScene s;
    int runs = 0;
    s.tutorial->ShowRecord(c.uid, [&runs] { ++runs; });
    for (TutorialRecord* record : {s.intro, s.door, s.twin}) {
      // Compares each record with the expected name, so it also catches a second record showing.
      // With an empty name no record may be shown, as all three objects have names.
      EXPECT_EQ(s.Shown(record), record->Owner()->Name() == c.shown) << record->Owner()->Name();
    }
    if (!c.shown.empty()) {
      EXPECT_EQ(runs, 0);
      EXPECT_EQ(s.layers.layers.size(), 1u);
      continue;
    }
    // Nothing shown and no layer, so the back key can't reach a close of nothing.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(s.layers.layers.empty());
    EXPECT_TRUE(s.calls.empty());
    EXPECT_TRUE(s.sounds.plays.empty());
    EXPECT_FALSE(s.Find("/Tutorials/Hover")->ActiveSelf());
    EXPECT_EQ(s.tutorial->ActiveRecord(), nullptr);
    // A press of the back key on an empty stack must not run the callback a second time or start a
    // hover transition.
    s.layers.HidePopup(InterfaceTriggerType::Escape);
    s.Frames(3);
    EXPECT_EQ(runs, 1);
    // The stage is not renewed between cases, so this also needs the two showing cases to have
    // left no entry; they run no frame after their show.
    EXPECT_TRUE(TheStage().log.empty());
  }
}

// The preference is read at the time of asking: Active changes in the same scene as soon as the
// value does.
TEST_F(TutorialTest, WithTheTutorialSwitchedOffTheCallbackRunsInsideTheCallAndNothingShows) {
  TutorialScene s;
  EXPECT_TRUE(s.tutorial->Active());
  s.preferences.tutorialEnabled = false;
  EXPECT_FALSE(s.tutorial->Active());

  int runs = 0;
  s.tutorial->ShowRecord("Level001Tutorial", [&runs] { ++runs; });
  EXPECT_EQ(runs, 1);
  // The callback is optional, also on the path that skips the tutorial; the count below stays at
  // one.
  s.tutorial->ShowRecord("Level001Tutorial");
  s.Frames(3);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(s.Shown(s.intro));
  EXPECT_EQ(s.tutorial->ActiveRecord(), nullptr);
  EXPECT_FALSE(s.Find("/Tutorials/Hover")->ActiveSelf());
  EXPECT_TRUE(s.layers.layers.empty());
  EXPECT_TRUE(s.calls.empty());
  EXPECT_TRUE(s.sounds.plays.empty());
  EXPECT_TRUE(TheStage().log.empty());
}

// ---- closing ----

TEST_F(TutorialTest, CloseRecordHidesItAtOnceAndUnlocksTheCameraOnlyOnceTheHoverHasHidden) {
  TutorialScene s;
  // Holding the hide keeps the hover between "hide Hover" and "hide Hover done", a state that
  // would otherwise pass too quickly to look at.
  TheStage().holdHides = true;
  s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
  s.Frames(3);
  s.tutorial->CloseRecord();
  EXPECT_FALSE(s.Shown(s.intro));
  EXPECT_EQ(s.tutorial->ActiveRecord(), nullptr);
  EXPECT_EQ(s.sounds.plays, (std::vector<std::string>{"DialogShow", "DialogHide"}));
  EXPECT_TRUE(s.layers.layers.empty());

  s.Frames(10);
  EXPECT_TRUE(s.Logged("hide Hover"));
  EXPECT_FALSE(s.Logged("hide Hover done"));
  // Still only the two calls of the show: the camera stays locked and the callback waits while the
  // hover is hiding.
  EXPECT_EQ(s.calls, kShowCalls);

  TheStage().holdHides = false;
  ASSERT_TRUE(s.RunUntil([&] { return s.calls.size() == 4; }));
  EXPECT_EQ(s.calls, (std::vector<std::string>{"LockInput", "CenterCameraPosition", "UnlockInput", "callback"}));
  // Extra frames show that neither the unlock nor the callback comes twice.
  s.Frames(5);
  EXPECT_EQ(s.calls.size(), 4u);
}

// A late or repeated close must be harmless: no second sound, unlock or callback, only another
// request to take the layer off.
TEST_F(TutorialTest, ACloseWithNoShownRecordOnlyTakesTheTutorialsLayerOff) {
  TutorialScene s;
  s.layers.RegisterPopup(s.tutorial);  // as if left behind
  s.tutorial->CloseRecord();
  EXPECT_TRUE(s.layers.layers.empty());
  EXPECT_EQ(s.layers.removes, 1);

  s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
  s.tutorial->CloseRecord();
  ASSERT_TRUE(s.RunUntil([&] { return s.calls.size() == 4; }));
  s.tutorial->CloseRecord();  // a room's timer after the player's close
  s.Frames(5);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"LockInput", "CenterCameraPosition", "UnlockInput", "callback"}));
  EXPECT_EQ(s.sounds.plays, (std::vector<std::string>{"DialogShow", "DialogHide"}));
  // One removal for each CloseRecord in this test: the layer left behind, the player's close and
  // the late one.
  EXPECT_EQ(s.layers.removes, 3);
}

TEST_F(TutorialTest, OnlyTheBackKeyClosesARecord) {
  struct Case {
    InterfaceTriggerType trigger;
    bool closes;
  };
  for (const Case& c : {Case{InterfaceTriggerType::Tap, false}, Case{InterfaceTriggerType::Escape, true}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    TutorialScene s;
    s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
    s.layers.HidePopup(c.trigger);
    EXPECT_EQ(s.Shown(s.intro), !c.closes);
    EXPECT_EQ(s.layers.layers.size(), c.closes ? 0u : 1u);
    s.Frames(10);
    // Two entries mean the record is still up, with the camera locked and centred. Four mean the
    // unlock and the callback followed the close.
    EXPECT_EQ(s.calls.size(), c.closes ? 4u : 2u);
  }
}

// The button's call list names its target as Intro in the level's template and must still reach it
// after the record has moved under the container.
TEST_F(TutorialTest, TheRecordsCloseButtonClosesIt) {
  TutorialScene s;
  s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
  s.Frames(1);
  const std::size_t logged = s.log.entries.size();
  s.Find("/Tutorials/Container/Intro/CloseButton")->GetComponent<TestButton>()->onClick.Invoke();
  EXPECT_FALSE(s.Shown(s.intro));
  EXPECT_TRUE(s.layers.layers.empty());
  EXPECT_TRUE(s.RunUntil([&] { return s.calls.size() == 4; }));
  EXPECT_EQ(s.log.entries.size(), logged);  // a failing call would have been logged
}

TEST_F(TutorialTest, WithoutTheSoundServiceARecordStillShowsAndCloses) {
  TutorialScene s(/*withSound=*/false);
  s.tutorial->ShowRecord("Level001Tutorial", s.Note("callback"));
  EXPECT_TRUE(s.Shown(s.intro));
  s.layers.HidePopup(InterfaceTriggerType::Escape);
  EXPECT_TRUE(s.RunUntil([&] { return s.calls.size() == 4; }));
  EXPECT_TRUE(s.sounds.plays.empty());
}

// ---- with a talking character on top ----

TEST_F(TutorialTest, ATapClosesOnlyABubbleOverARecordTheBackKeyClosesBothTopFirst) {
  struct Case {
    InterfaceTriggerType trigger;
    bool recordCloses;
  };
  for (const Case& c : {Case{InterfaceTriggerType::Tap, false}, Case{InterfaceTriggerType::Escape, true}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    TutorialScene s;
    auto* speech = Build(kSpeech)->GetComponent<CharactersController>();
    s.Frames(1);
    // The record is shown before the character talks, so the bubble's layer lies on top and takes
    // the first press.
    s.tutorial->ShowRecord("Level001Tutorial", s.Note("record closed"));
    speech->Talk("Zemenes", "Look!", s.Note("bubble closed"));

    s.layers.HidePopup(c.trigger);
    EXPECT_TRUE(s.Shown(s.intro));
    // The list already holds the camera's calls from the show, so back() has an entry to read from
    // the first check on.
    ASSERT_TRUE(s.RunUntil([&] { return s.calls.back() == "bubble closed"; }));
    ASSERT_EQ(s.layers.layers.size(), 1u);

    // The second press reaches the record, now the only layer: a tap leaves it open and the back
    // key closes it.
    s.layers.HidePopup(c.trigger);
    EXPECT_EQ(s.Shown(s.intro), !c.recordCloses);
    s.Frames(10);
    EXPECT_EQ(s.calls.back(), c.recordCloses ? "record closed" : "bubble closed");
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
