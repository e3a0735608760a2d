// The popup service on a small scene built from text: popups whose transitions the test holds or
// lets run, the dim panel, the help and hint buttons, and every service the popups talk to as a
// recorder writing into one shared log, so that the order across services shows.
#include "core/popups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/register_types.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/call_list.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Drives the real popups controller and its popups through showing, closing, replacing and
// resetting, and checks which calls other services get and when. A test builds a PopupScene, takes
// a mark in the log, makes a request, and compares what was logged since. Entries logged before
// any frame runs are the request's immediate effects; the staged transitions write theirs from
// coroutines that advance as frames run. The log outlives a scene, so it has to be emptied before
// the next scene is built, and a mark taken before that no longer fits.
constexpr float kStep = 0.02f;

// Everything that happened, in order, and the transitions held back until a test lets them go
// ("show Box", "hide Panel").
struct Stage {
  std::vector<std::string> log;
  std::set<std::string> held;
};

// A function-local static gives the actions, handlers and recorders the same stage without passing
// it through objects that are built from scene text. It lasts for the whole process, so what one
// case leaves in it reaches the next unless it is reset.
Stage& TheStage() {
  static Stage stage;
  return stage;
}

void Note(std::string what) {
  TheStage().log.push_back(std::move(what));
}

// Stands in for a real transition and names itself by kind and object, so a kind of "show" on Box
// gives "show Box". That same string is the key a test puts into held, so the two spellings must
// match exactly.
class StagedAction final : public ViewAction {
 public:
  explicit StagedAction(std::string kind) : _kind(std::move(kind)) {}

  TaskPtr CreateTask(View* view) const override { return AsyncTask::Create(Run(_kind + " " + view->Owner()->Name())); }
  // The suffix tells a jump to the end state from a played transition: a hide that is played logs
  // "hide Panel" and then "hide Panel done", one that is skipped logs "hide Panel at once" alone.
  void ExecuteInstantly(View* view) const override { Note(_kind + " " + view->Owner()->Name() + " at once"); }

 private:
  // Static and taking the name by value, so the coroutine frame owns its string and refers neither
  // to the action nor to a temporary after CreateTask returns.
  static engine::Routine Run(std::string name) {
    Note(name);
    while (TheStage().held.count(name)) co_yield nullptr;
    // Reached in the same resume as the first entry when the name isn't held. While it is held,
    // the routine yields and looks again each time it is resumed, so erasing the name lets the
    // transition finish without any signal.
    Note(name + " done");
  }
  std::string _kind;
};

class StagedView final : public View {
 public:
  // Fills in the two actions that scene data would otherwise have to supply, so a popup or panel
  // with this view can both come and go.
  StagedView() {
    _showAction = std::make_shared<StagedAction>("show");
    _hideAction = std::make_shared<StagedAction>("hide");
  }
};

// Comes in and can never leave.
class ShowOnlyView final : public View {
 public:
  // The hide action stays unset, which is what makes a close or a replacement of OneWay raise in
  // the tests below.
  ShowOnlyView() { _showAction = std::make_shared<StagedAction>("show"); }
};

// A puzzle that solves itself when a hint is bought.
class PuzzleHint final : public engine::Component, public IHint {
 public:
  void ShowHint() override { Note("hint " + Owner()->Name()); }
};

// A scene button: its call list runs on a press.
class CallButton final : public engine::Component {
 public:
  void Press() { _events.Invoke(); }
  // Public because the type registry binds the field by member pointer and fills it from the
  // "_events" lists in the scene text.
  engine::CallList _events;
};

class RecordingInformation final : public IInformationDialogController {
 public:
  void SetInfo(const std::string& templatePath) override { Note("info " + templatePath); }
};

using Testing::LayerStack;
using Testing::Replace;

// Lock starts inactive, as popups of a loaded level do; Broken has no transitions at all and
// OneWay no way out.
constexpr std::string_view kPopups = R"({"objects": [
  {"name": "Popups",
   "components": [{"type": "PopupsController", "_panel": "Panel", "_infoButtonActor": "Info",
                   "_hintButtonActor": "Hint"}],
   "children": [
     {"name": "Panel", "components": [{"type": "PopupStagedView"}]},
     {"name": "Info", "components": [{"type": "Actor"}]},
     {"name": "Hint", "components": [{"type": "Actor"}]},
     {"name": "Box", "components": [
        {"type": "PopupStagedView"},
        {"type": "Popup", "_infoPrefab": "popups/box_help.json", "_nameTranslationKey": "PopupBox"},
        {"type": "PopupPuzzleHint"}]},
     {"name": "Lock", "active": false, "components": [
        {"type": "PopupStagedView"}, {"type": "Popup", "_infoPrefab": "popups/lock_help.json"}]},
     {"name": "Broken", "components": [{"type": "View"}, {"type": "Popup"}]},
     {"name": "OneWay", "components": [{"type": "PopupShowOnlyView"}, {"type": "Popup"}]},
     {"name": "Buttons", "children": [
       {"name": "OpenBox", "components": [{"type": "PopupCallButton",
          "_events": [{"target": "Box", "component": "Popup", "call": "ShowPopupAsync"}]}]},
       {"name": "CloseBox", "components": [{"type": "PopupCallButton",
          "_events": [{"target": "Box", "component": "Popup", "call": "HidePopupAsync"}]}]},
       {"name": "Close", "components": [{"type": "PopupCallButton",
          "_events": [{"target": ".", "component": "PopupsController", "call": "OnClosePopup"}]}]},
       {"name": "Help", "components": [{"type": "PopupCallButton",
          "_events": [{"target": ".", "component": "PopupsController", "call": "ShowHelp"}]}]},
       {"name": "HintButton", "components": [{"type": "PopupCallButton",
          "_events": [{"target": ".", "component": "PopupsController", "call": "ShowHint"}]}]},
       {"name": "Trigger", "components": [{"type": "PopupCallButton",
          "_events": [{"target": ".", "component": "PopupsController", "call": "TriggerShowHint"}]}]}]}]}]})";

// Owns the recorders, the engine scene and the service registrations of one test case. The popup
// pointers lead into the scene and are not owned, so they are good only as long as this object
// lives.
struct PopupScene {
  // With firstFrame false the test may set the screen up before the popups start.
  explicit PopupScene(bool firstFrame = true) : core(kStep) {
    sounds.note = [](const std::string& name) { Note("sound " + name); };
    camera.note = [](const std::string& call) { Note("camera " + call); };
    dialogs.note = [](const std::string& request) { Note("dialog " + request); };
    hints.note = [](const std::string& stage) { Note("stage " + stage); };
    // The recorders go in before the scene is instantiated, so whatever the popups look up while
    // being built or started is already the recorder. Each new scene registers its own again,
    // which also undoes an entry that a test has emptied.
    Replace<IInterfaceController>(&layers);
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<IDialogsController>(&dialogs);
    Replace<IInformationDialogController>(&information);
    Replace<IHintsController>(&hints);
    auto data = engine::SceneData::ParseTemplate("tests/popups.json", kPopups);
    controller = engine::SceneData::Instantiate(*data, nullptr)->GetComponent<PopupsController>();
    // The controller can be registered only now, since instantiating the text is what creates it.
    // The popups' own async calls are tested through this entry and the scene buttons.
    Replace<IPopupsController>(controller);
    box = PopupAt("Box");
    // Lock is inactive at this point, so the lookup has to reach inactive objects as well.
    lock = PopupAt("Lock");
    broken = PopupAt("Broken");
    oneWay = PopupAt("OneWay");
    if (firstFrame) Frames(1);
  }

  Popup* PopupAt(const std::string& name) {
    return Testing::GetOrThrow<Popup>(core.engine.GetScene(), "/Popups/" + name);
  }
  engine::SceneObject* Object(const std::string& path) {
    return Testing::FindOrThrow(core.engine.GetScene(), "/Popups/" + path);
  }
  void Press(const std::string& button) {
    Testing::GetOrThrow<CallButton>(core.engine.GetScene(), "/Popups/Buttons/" + button)->Press();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // The condition is tested before each frame, so one that already holds costs no frame. The
  // default limit of 60 frames at 0.02 s gives a transition 1.2 s; the result is the condition's
  // state at the end, not whether the limit was reached.
  bool RunUntil(const std::function<bool()>& condition, int limit = 60) {
    for (int i = 0; i < limit && !condition(); ++i) core.engine.Frame();
    return condition();
  }
  // Shown and out of its transition.
  static bool Settled(const Popup* popup) { return popup->Visible() && !popup->Locked(); }
  // Returns with the popup fully shown, so a later mark starts after all entries of the opening.
  // The fatal assertion leaves this helper alone, not the calling test, and requires the void
  // return type.
  void Open(Popup* popup) {
    controller->ShowPopup(popup);
    ASSERT_TRUE(RunUntil([popup] { return Settled(popup); }));
  }
  // The log from a mark on.
  static std::vector<std::string> Since(std::size_t mark) {
    // The mark must come from the current log: between resets the log only grows, so such a mark
    // is at most its size and the range is valid, empty when nothing was added.
    const auto& entries = TheStage().log;
    return {entries.begin() + static_cast<std::ptrdiff_t>(mark), entries.end()};
  }
  static std::size_t Mark() { return TheStage().log.size(); }
  // Where an entry first appears after the mark; the log's size when it doesn't.
  static std::size_t IndexOf(const std::string& entry, std::size_t mark = 0) {
    // The result is an index into the whole log, not an offset from the mark, so results with
    // different marks can be compared. A missing entry gives the size and so counts as later than
    // any that is present.
    const auto& entries = TheStage().log;
    auto it = std::find(entries.begin() + static_cast<std::ptrdiff_t>(mark), entries.end(), entry);
    return static_cast<std::size_t>(it - entries.begin());
  }
  std::vector<IInterfacePopup*> Layers(std::size_t count) const {
    // The layer stack holds the controller itself, once per registration, and not the single
    // popups. Two popups shown one over the other therefore give the same pointer twice.
    return std::vector<IInterfacePopup*>(count, controller);
  }

  // Members are destroyed in reverse order, so the engine scene in core goes before the recorders
  // its objects may point to. Moving core above them would turn that round.
  LayerStack layers;
  Testing::RecordingSounds sounds;
  Testing::RecordingCamera camera;
  Testing::RecordingDialogs dialogs;
  RecordingInformation information;
  Testing::RecordingHints hints;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  PopupsController* controller = nullptr;
  Popup* box = nullptr;
  Popup* lock = nullptr;
  Popup* broken = nullptr;
  Popup* oneWay = nullptr;
};

class PopupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterViewTypes();
    RegisterPopupTypes();
    // These strings are the type names used in kPopups, and every scene is built from that text,
    // so registration has to be done before the first test. It runs once for the suite.
    engine::TypeRegistry::Component<StagedView>("PopupStagedView").Base<View>();
    engine::TypeRegistry::Component<ShowOnlyView>("PopupShowOnlyView").Base<View>();
    engine::TypeRegistry::Component<PuzzleHint>("PopupPuzzleHint");
    engine::TypeRegistry::Component<CallButton>("PopupCallButton").Field("_events", &CallButton::_events);
  }
  // Runs once per test, not per table row, so the tests that loop over cases empty the stage
  // themselves before each new scene.
  void SetUp() override { TheStage() = Stage{}; }
};

TEST_F(PopupsTest, TheFirstPopupDimsAndLocksTheCameraShowsThePanelAndHidesTheButtons) {
  PopupScene s;
  const std::size_t mark = s.Mark();
  TaskPtr task = s.controller->ShowPopup(s.box);
  // The exact list shows that no transition has begun yet: "show Panel" and "show Box" appear only
  // once frames run.
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"camera FadeOut", "camera LockInput", "sound PopupShow"}));
  EXPECT_EQ(s.controller->ActivePopup(), s.box);
  EXPECT_TRUE(s.controller->ShowingPopup());
  EXPECT_EQ(s.layers.layers, s.Layers(1));
  EXPECT_TRUE(s.box->Locked());
  EXPECT_FALSE(s.box->Visible());
  EXPECT_FALSE(s.Object("Info")->ActiveSelf());
  EXPECT_FALSE(s.Object("Hint")->ActiveSelf());

  bool done = false;
  task->OnComplete([&] { done = true; });
  ASSERT_TRUE(s.RunUntil([&] { return done; }));
  EXPECT_TRUE(s.Settled(s.box));
  const auto after = s.Since(mark);
  // The panel and the popup move on their own, so each end is looked for without fixing which
  // comes first.
  for (const char* entry : {"show Panel done", "show Box done"}) {
    EXPECT_NE(std::find(after.begin(), after.end(), entry), after.end()) << entry;
  }
  // Counts the entries that start with "camera". Two means the fade and the lock from the request
  // itself, with no further camera call while the transition ran.
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& e) { return e.rfind("camera", 0) == 0; }),
            2);
}

TEST_F(PopupsTest, TheLastCloseBrightensAndUnlocksTheCameraHidesThePanelAndLeavesTheLayerStack) {
  PopupScene s;
  s.Open(s.box);
  const std::size_t mark = s.Mark();
  TaskPtr task = s.controller->ClosePopup();
  // Camera and sound react to the request and don't wait for the hiding to end, and the controller
  // has already let go of the popup although it is still on screen.
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"camera FadeIn", "camera UnlockInput", "sound PopupHide"}));
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
  EXPECT_FALSE(s.controller->ShowingPopup());
  EXPECT_TRUE(s.layers.layers.empty());
  EXPECT_TRUE(s.box->Locked());
  EXPECT_TRUE(s.box->Visible());  // still hiding

  bool done = false;
  task->OnComplete([&] { done = true; });
  ASSERT_TRUE(s.RunUntil([&] { return done; }));
  EXPECT_FALSE(s.box->Locked());
  EXPECT_FALSE(s.box->Visible());
  const auto after = s.Since(mark);
  for (const char* entry : {"hide Panel done", "hide Box done"}) {
    EXPECT_NE(std::find(after.begin(), after.end(), entry), after.end()) << entry;
  }
}

// Each row stops the service midway by holding one transition. In the replacement row the hold is
// on Box's hiding, so Lock is already the active popup though its own showing has not begun.
TEST_F(PopupsTest, TheBackKeyDuringATransitionDoesNothingAndAfterItClosesThePopup) {
  struct Case {
    std::string name;
    std::string held;
    // Starts the transition; returns the popup that is open during it.
    std::function<Popup*(PopupScene&)> start;
  };
  const std::vector<Case> cases = {
      {"first show", "show Box",
       [](PopupScene& s) {
         s.controller->ShowPopup(s.box);
         return s.box;
       }},
      {"replacement", "hide Box",
       [](PopupScene& s) {
         s.Open(s.box);
         s.controller->ShowPopup(s.lock);
         return s.lock;
       }},
      {"close", "hide Box",
       [](PopupScene& s) -> Popup* {
         s.Open(s.box);
         s.controller->ClosePopup();
         return nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the stage also drops the holds, and the new hold goes in only after the scene has
    // run its first frame.
    TheStage() = Stage{};
    PopupScene s;
    TheStage().held.insert(c.held);
    Popup* open = c.start(s);
    // Gives the routines time to start and reach the hold, so the entries of their start lie
    // before the mark.
    s.Frames(3);
    const std::size_t mark = s.Mark();
    // Three routes to the same close: through the layer stack as the back key does, directly on
    // the controller, and through a scene button's call list.
    s.layers.HidePopup(InterfaceTriggerType::Escape);
    s.controller->HidePopup();
    s.Press("Close");
    EXPECT_TRUE(s.Since(mark).empty());
    EXPECT_EQ(s.controller->ActivePopup(), open);

    TheStage().held.clear();
    // Long enough for what is left, which in the replacement row is the end of Box's hiding and
    // then the whole showing of Lock.
    s.Frames(20);
    s.layers.HidePopup(InterfaceTriggerType::Escape);
    EXPECT_EQ(s.controller->ActivePopup(), nullptr);
    const auto after = s.Since(mark);
    // The hide sounds of the replacement and close rows were logged before the mark, so what is
    // counted here comes from the last back key: one when a popup was open, none after the close.
    EXPECT_EQ(std::count(after.begin(), after.end(), "sound PopupHide"), open ? 1 : 0);
  }
}

TEST_F(PopupsTest, OnlyTheBackKeyClosesAPopupNeverATap) {
  struct Case {
    InterfaceTriggerType trigger;
    bool closes;
  };
  for (const Case& c : {Case{InterfaceTriggerType::Escape, true}, Case{InterfaceTriggerType::Tap, false}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    TheStage() = Stage{};
    PopupScene s;
    EXPECT_EQ(s.controller->SupportTriggerType(c.trigger), c.closes);
    s.Open(s.box);
    s.layers.HidePopup(c.trigger);
    EXPECT_EQ(s.controller->ActivePopup(), c.closes ? nullptr : s.box);
    // No frame runs between the key and this check, so a close leaves its sound as the newest
    // entry. After a tap the newest entry is still from the opening.
    EXPECT_EQ(TheStage().log.back() == "sound PopupHide", c.closes);
  }
}

TEST_F(PopupsTest, AReplacementPlaysBothSoundsInOneFrameAndShowsTheNewPopupOnceTheOldHasGone) {
  PopupScene s;
  s.Open(s.box);
  s.box->OnClose([] { Note("box closed"); });
  s.lock->OnShow([] { Note("lock shown"); });
  const std::size_t mark = s.Mark();
  // The sound recorder keeps the frame number of each play, so remembering the count here lets the
  // two new plays be compared below.
  const std::size_t plays = s.sounds.frames.size();

  TaskPtr task = s.controller->ShowPopup(s.lock);
  task->OnComplete([] { Note("task done"); });
  // The new popup's sound comes before the old one's, and neither camera call appears, since a
  // popup stays open throughout.
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"sound PopupShow", "sound PopupHide"}));
  ASSERT_EQ(s.sounds.frames.size(), plays + 2);
  EXPECT_EQ(s.sounds.frames[plays], s.sounds.frames[plays + 1]);
  EXPECT_EQ(s.controller->ActivePopup(), s.lock);
  EXPECT_TRUE(s.lock->Owner()->ActiveSelf());  // activated at once, though it had never been
  EXPECT_TRUE(s.lock->Locked());
  EXPECT_TRUE(s.box->Locked());
  // A replacement adds a registration without taking the old one away.
  EXPECT_EQ(s.layers.layers, s.Layers(2));

  // The completion callback has to be the last thing logged, after both transitions and both
  // handlers; an entry following it would keep this from becoming true.
  ASSERT_TRUE(s.RunUntil([] { return TheStage().log.back() == "task done"; }));
  // Camera and panel stay as they are.
  EXPECT_EQ(s.Since(mark),
            (std::vector<std::string>{"sound PopupShow", "sound PopupHide", "hide Box", "hide Box done", "box closed",
                                      "show Lock", "show Lock done", "lock shown", "task done"}));
  EXPECT_TRUE(s.Settled(s.lock));
  EXPECT_FALSE(s.box->Visible());
}

TEST_F(PopupsTest, TheShowHandlerRunsBeforeVisibleAndTheCloseHandlersWhileStillLocked) {
  PopupScene s;
  std::vector<std::string> seen;
  auto state = [&](const std::string& who) {
    // The inner lambda outlives the call that makes it, so it copies the label; the list and the
    // scene are test locals and are held by reference.
    return [&seen, &s, who] {
      seen.push_back(who + (s.box->Locked() ? " locked" : " free") + (s.box->Visible() ? " visible" : " hidden"));
    };
  };
  // Set twice to show that a popup keeps one show handler, the newest, while close handlers add up
  // and run in the order they were added. The label "replaced" must never turn up.
  s.box->OnShow(state("replaced"));
  s.box->OnShow(state("show"));
  s.box->OnClose(state("close 1"));
  s.box->OnClose(state("close 2"));
  // The second round shows that the handlers stay after they have run: three entries per round,
  // six in all.
  for (int round = 0; round < 2; ++round) {
    s.Open(s.box);
    s.controller->ClosePopup();
    ASSERT_TRUE(s.RunUntil([&] { return !s.box->Locked(); }));
  }
  const std::vector<std::string> once = {"show free hidden", "close 1 locked visible", "close 2 locked visible"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(seen, twice);

  // A missing show handler is accepted.
  s.box->OnShow(nullptr);
  s.Open(s.box);
  // Still six entries: the null handler adds nothing, and without a close the two close handlers
  // don't run either.
  EXPECT_EQ(seen.size(), twice.size());
}

// Differs from the controller's direct replacement: here the camera brightens and dims again and
// the layer stack ends with one registration rather than two.
TEST_F(PopupsTest, ShowPopupAsyncClosesTheOpenPopupCompletelyBeforeOpeningItselfAsTheFirst) {
  PopupScene s;
  s.Open(s.box);
  const std::size_t mark = s.Mark();
  s.lock->ShowPopupAsync();
  // The object is made active at the request, long before its turn to show comes.
  EXPECT_TRUE(s.lock->Owner()->ActiveSelf());
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"camera FadeIn", "camera UnlockInput", "sound PopupHide"}));
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);

  ASSERT_TRUE(s.RunUntil([&] { return s.Settled(s.lock); }));
  EXPECT_EQ(s.controller->ActivePopup(), s.lock);
  const std::size_t fadeOut = s.IndexOf("camera FadeOut", mark);
  EXPECT_LT(s.IndexOf("hide Box done", mark), fadeOut);
  EXPECT_LT(s.IndexOf("hide Panel", mark), fadeOut);
  // The three opening calls must stand side by side, as for any first popup: if the fade is entry
  // 12, the lock is 13 and the sound 14.
  EXPECT_EQ(s.IndexOf("camera LockInput", mark), fadeOut + 1);
  EXPECT_EQ(s.IndexOf("sound PopupShow", mark), fadeOut + 2);
  EXPECT_LT(fadeOut, s.IndexOf("show Panel", mark));
  EXPECT_EQ(s.layers.layers, s.Layers(1));

  // The active popup asks again, and one that is not open asks to close: nothing happens.
  const std::size_t again = s.Mark();
  s.lock->ShowPopupAsync();
  s.box->HidePopupAsync();
  s.Frames(10);
  EXPECT_TRUE(s.Since(again).empty());
  EXPECT_EQ(s.controller->ActivePopup(), s.lock);

  // Unlike the opening, this close acts inside the call, so the log can be compared without
  // running a frame.
  s.lock->HidePopupAsync();
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
  EXPECT_EQ(s.Since(again), (std::vector<std::string>{"camera FadeIn", "camera UnlockInput", "sound PopupHide"}));
}

TEST_F(PopupsTest, ShowPopupAsyncWithNoPopupOpenOpensAsTheFirst) {
  PopupScene s;
  s.lock->ShowPopupAsync();
  ASSERT_TRUE(s.RunUntil([&] { return s.Settled(s.lock); }));
  const auto log = s.Since(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "camera FadeOut"), 1);
  // A fade in would mean that a close had been run with nothing open.
  EXPECT_EQ(std::count(log.begin(), log.end(), "camera FadeIn"), 0);
  EXPECT_EQ(s.layers.layers, s.Layers(1));
}

TEST_F(PopupsTest, TheHintStageIsCompletedOnEveryShowBeforeItsSound) {
  PopupScene s;
  s.box->SetHintStage(std::make_shared<Testing::NamedStage>("OpenBox"));
  // Counts over the whole log instead of from a mark, so the expected numbers add up: one after
  // the first show, two after the replacement, three after the reopening.
  auto stages = [] {
    const auto& log = TheStage().log;
    return std::count(log.begin(), log.end(), "stage OpenBox");
  };
  std::size_t mark = s.Mark();
  s.controller->ShowPopup(s.box);
  EXPECT_EQ(s.Since(mark),
            (std::vector<std::string>{"camera FadeOut", "camera LockInput", "stage OpenBox", "sound PopupShow"}));
  s.Frames(10);
  s.controller->ShowPopup(s.box);  // already open: nothing
  EXPECT_EQ(stages(), 1);
  s.controller->ShowPopup(s.lock);  // a popup without a stage
  EXPECT_EQ(stages(), 1);
  s.Frames(10);
  mark = s.Mark();
  s.controller->ShowPopup(s.box);  // a replacement marks it at once
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"stage OpenBox", "sound PopupShow", "sound PopupHide"}));
  s.Frames(10);
  s.controller->ClosePopup();
  s.Frames(10);
  s.controller->ShowPopup(s.box);
  EXPECT_EQ(stages(), 3);

  // With the hints service's entry empty the popup still shows.
  s.controller->ClosePopup();
  s.Frames(10);
  // The count staying at three while the popup still opens shows that an empty entry skips the
  // completion and nothing else.
  Replace<IHintsController>(nullptr);
  s.Open(s.box);
  EXPECT_EQ(stages(), 3);
}

TEST_F(PopupsTest, RequestsWithNothingToDoReturnATaskThatCompletesByItself) {
  struct Case {
    std::string name;
    bool openFirst;
    std::function<TaskPtr(PopupScene&)> request;
  };
  const std::vector<Case> cases = {
      {"show the open popup", true, [](PopupScene& s) { return s.controller->ShowPopup(s.box); }},
      {"close with none open", false, [](PopupScene& s) { return s.controller->ClosePopup(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheStage() = Stage{};
    PopupScene s;
    if (c.openFirst) s.Open(s.box);
    Popup* open = s.controller->ActivePopup();
    const auto layers = s.layers.layers;
    const std::size_t mark = s.Mark();
    TaskPtr task = c.request(s);
    ASSERT_NE(task, nullptr);
    bool done = false;
    task->OnComplete([&] { done = true; });
    // The callback is attached after the request returned, and the task must still finish within
    // five frames although no transition drives it.
    EXPECT_TRUE(s.RunUntil([&] { return done; }, 5));
    EXPECT_TRUE(s.Since(mark).empty());
    EXPECT_EQ(s.controller->ActivePopup(), open);
    EXPECT_EQ(s.layers.layers, layers);
  }
}

// Uses a request for the popup that is already open, which does nothing else, to show that hiding
// the buttons comes before that early way out.
TEST_F(PopupsTest, ShowPopupAlwaysHidesTheHelpAndHintButtons) {
  PopupScene s;
  s.Open(s.box);
  s.Object("Info")->SetActive(true);  // scene data showed them
  s.Object("Hint")->SetActive(true);
  s.controller->ShowPopup(s.box);
  EXPECT_FALSE(s.Object("Info")->ActiveSelf());
  EXPECT_FALSE(s.Object("Hint")->ActiveSelf());
}

TEST_F(PopupsTest, APopupWhoseViewCannotMoveRaisesAndLeavesTheServiceAsItWas) {
  struct Case {
    std::string name;
    // A pointer to member, because the table is built before any scene exists; s.*c.open turns it
    // into that scene's popup.
    Popup* PopupScene::*open;  // opened first, or null
    std::function<void(PopupScene&)> request;
  };
  const std::vector<Case> cases = {
      {"show without a show action", nullptr, [](PopupScene& s) { s.controller->ShowPopup(s.broken); }},
      {"close without a hide action", &PopupScene::oneWay, [](PopupScene& s) { s.controller->ClosePopup(); }},
      {"replace one without a hide action", &PopupScene::oneWay, [](PopupScene& s) { s.controller->ShowPopup(s.box); }},
      {"the popup's own show", nullptr, [](PopupScene& s) { s.broken->Show(); }},
      {"the popup's own hide", nullptr, [](PopupScene& s) { s.oneWay->Hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheStage() = Stage{};
    PopupScene s;
    // Gives Box a stage so that the replacement row would log "stage OpenBox" if anything were
    // marked before the missing hide action is noticed.
    s.box->SetHintStage(std::make_shared<Testing::NamedStage>("OpenBox"));
    Popup* open = c.open ? s.*c.open : nullptr;
    if (open) s.Open(open);
    const auto layers = s.layers.layers;
    const std::size_t mark = s.Mark();
    try {
      c.request(s);
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Please provide transition controller");
    }
    // The empty log, the same active popup, the same layers and no lock left behind together mean
    // that both views are checked before any state changes.
    EXPECT_TRUE(s.Since(mark).empty());
    EXPECT_EQ(s.controller->ActivePopup(), open);
    EXPECT_EQ(s.layers.layers, layers);
    for (Popup* p : {s.box, s.broken, s.oneWay}) EXPECT_FALSE(p->Locked()) << p->Owner()->Name();
  }
}

TEST_F(PopupsTest, ResetForgetsTheOpenPopupAndHidesThePanelAtOnce) {
  PopupScene s;
  s.Open(s.box);
  std::size_t mark = s.Mark();
  s.controller->Reset();
  // The camera and the layer stack are the level load's business.
  EXPECT_EQ(s.Since(mark), std::vector<std::string>{"hide Panel at once"});
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
  EXPECT_FALSE(s.controller->ShowingPopup());
  EXPECT_EQ(s.layers.layers, s.Layers(1));

  mark = s.Mark();
  s.layers.HidePopup(InterfaceTriggerType::Escape);
  EXPECT_TRUE(s.Since(mark).empty());

  // The camera entries are the proof: had the controller still counted Box as open, this would be
  // a replacement with two sounds and no camera call.
  s.controller->ShowPopup(s.lock);  // the next one is a first popup again
  EXPECT_EQ(s.Since(mark), (std::vector<std::string>{"camera FadeOut", "camera LockInput", "sound PopupShow"}));
}

TEST_F(PopupsTest, AfterAReplacementAndACloseTheNextBackKeyFindsNothingToClose) {
  PopupScene s;
  s.Open(s.box);
  s.Open(s.lock);
  EXPECT_EQ(s.layers.layers, s.Layers(2));
  s.layers.HidePopup(InterfaceTriggerType::Escape);
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
  EXPECT_EQ(TheStage().log.back(), "sound PopupHide");
  ASSERT_TRUE(s.RunUntil([&] { return !s.lock->Locked(); }));
  // Opening twice registered the controller twice and the single close removed one, so 2 becomes
  // 1.
  EXPECT_EQ(s.layers.layers, s.Layers(1));  // one registration stays behind

  const std::size_t mark = s.Mark();
  // This key press goes to the leftover registration, and the controller must take it quietly with
  // no popup to close.
  s.layers.HidePopup(InterfaceTriggerType::Escape);
  s.Frames(5);
  EXPECT_TRUE(s.Since(mark).empty());
  EXPECT_FALSE(s.controller->ShowingPopup());
}

TEST_F(PopupsTest, OnANarrowScreenAPopupShrinksAsTheSceneCameraWidens) {
  struct Case {
    int width;
    int height;
    float orthoSize;
    engine::Vec3 expected;
  };
  // Not 1, so that an untouched scale can be told from one set to 6.4 / 6.4 = 1. In the first row
  // the result of about 0.889 also shows that the authored 2 is replaced, not multiplied.
  const engine::Vec3 authored{2, 2, 1};
  const std::vector<Case> cases = {
      {500, 1000, 7.2f, {6.4f / 7.2f, 6.4f / 7.2f, 1}},  // aspect 0.5
      {750, 1000, 6.4f, authored},                       // aspect 0.75
      {540, 960, 6.4f, authored},                        // exactly 9:16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TheStage() = Stage{};
    // The first frame is put off until the screen size, the tagged camera and the camera service's
    // size are in place, since the popup fits its scale as it starts.
    PopupScene s(/*firstFrame=*/false);
    s.core.engine.SetScreenSize(c.width, c.height);
    engine::SceneObject* main = s.core.engine.GetScene().CreateObject("MainCamera");
    main->SetTag("MainCamera");
    main->AddComponent<engine::Camera>();
    // The size is given to the recording camera service; the engine camera created above keeps its
    // own.
    s.camera.orthoSize = c.orthoSize;
    s.box->Owner()->SetLocalScale(authored);
    s.Frames(1);
    const engine::Vec3 scale = s.box->Owner()->LocalScale();
    EXPECT_FLOAT_EQ(scale.x, c.expected.x);
    EXPECT_FLOAT_EQ(scale.y, c.expected.y);
    EXPECT_FLOAT_EQ(scale.z, c.expected.z);
  }
}

TEST_F(PopupsTest, TheSceneButtonsOpenCloseAskForHelpAndHints) {
  PopupScene s;
  EXPECT_EQ(s.box->InfoPrefab(), "popups/box_help.json");
  EXPECT_EQ(s.box->NameTranslationKey(), "PopupBox");
  EXPECT_NE(s.box->Hint(), nullptr);

  s.Press("OpenBox");
  ASSERT_TRUE(s.RunUntil([&] { return s.Settled(s.box); }));
  std::size_t mark = s.Mark();
  s.Press("Help");
  s.Press("HintButton");
  s.Press("Trigger");
  // Help gives two entries, the popup's info template and then the dialog, so the dialog opens
  // with its content already set. The hint button asks for a dialog, while the trigger calls Box's
  // own hint.
  EXPECT_EQ(s.Since(mark),
            (std::vector<std::string>{"info popups/box_help.json", "dialog Information", "dialog Hint", "hint Box"}));
  s.Press("Close");
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
  // The popup must be out of its hiding before the button is pressed again, as requests during a
  // transition are a separate matter.
  ASSERT_TRUE(s.RunUntil([&] { return !s.box->Locked(); }));

  s.Press("OpenBox");
  ASSERT_TRUE(s.RunUntil([&] { return s.Settled(s.box); }));
  s.Press("CloseBox");
  EXPECT_EQ(s.controller->ActivePopup(), nullptr);
}

TEST_F(PopupsTest, HelpAndTheHintsTriggerWithoutAnOpenPopupOrItsHintOnlyWarn) {
  struct Case {
    std::string name;
    Popup* PopupScene::*open;  // opened first, or null
    std::string button;
  };
  const std::vector<Case> cases = {
      {"help with none open", nullptr, "Help"},
      {"trigger with none open", nullptr, "Trigger"},
      {"trigger on a popup without a hint", &PopupScene::lock, "Trigger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheStage() = Stage{};
    PopupScene s;
    if (c.open) s.Open(s.*c.open);
    const std::size_t mark = s.Mark();
    // Taken as a baseline, so warnings logged while the scene was being set up don't count against
    // the case.
    const int warnings = s.log.Count(engine::LogLevel::Warning, "PopupsController");
    s.Press(c.button);
    EXPECT_TRUE(s.Since(mark).empty());
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "PopupsController"), warnings + 1);
  }

  // The hint dialog itself needs no popup.
  PopupScene s;
  const std::size_t mark = s.Mark();
  s.Press("HintButton");
  EXPECT_EQ(s.Since(mark), std::vector<std::string>{"dialog Hint"});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
