// The interface shell's navigation: the screen switcher, the dialog stack and the back-key layer
// stack, loaded from small templates and driven through real frames and injected input.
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
#include "core/custom_event.h"
#include "core/register_types.h"
#include "engine/ads_sdk.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/dialogs_controller.h"
#include "ui/interface_controller.h"
#include "ui/screens_controller.h"
#include "ui/shell_types.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::FindOrThrow;
using Testing::GetOrThrow;

// Checks how the screen switcher, the dialog stack and the back-key layers work together over many
// frames. Shell loads a scene from a template and registers its layer stack before the components
// wake. Each dialog shown puts the dialog controller on that stack once more, and a released back
// key goes to whatever is on top. Tests make a request, read what must change at once, then call
// Settle() and read what the finished transition changed. The evidence is the objects' active
// flags, the sounds played, the layer list and one transition log shared by the process, which
// each new Shell clears.
constexpr float kStep = 0.05f;
// The number of frames a recorded transition waits. The settle time is derived from it, 3 + 4 = 7
// frames, so a longer transition does not cut Settle() short.
constexpr int kTransitionSteps = 3;
constexpr int kSettleFrames = kTransitionSteps + 4;  // a transition with its scheduling slack

// What the recording transitions did, in order: "Pause show", "Pause shown", "Pause hide", ...
std::vector<std::string>& Transitions() {
  // One list for all views and tests of the process. It must be cleared before use, and two shells
  // alive together would write into the same log.
  static std::vector<std::string> events;
  return events;
}
int Count(const std::string& what) {
  // Compares whole entries, so "Pause hide" counts starts and leaves out the "Pause hidden" that
  // marks the end.
  return static_cast<int>(std::count(Transitions().begin(), Transitions().end(), what));
}

// A transition of a few steps that records its start and its end; a hide deactivates at the end.
class RecordingAction final : public ViewAction {
 public:
  explicit RecordingAction(bool hide) : _hide(hide) {}

  TaskPtr CreateTask(View* view) const override {
    // Recorded when the task is created, not when it first runs. Tests can therefore see which
    // transitions a request began, and in what order, before any frame is stepped.
    Transitions().push_back(view->Owner()->Name() + (_hide ? " hide" : " show"));
    // The task outlives this call, so it keeps a handle instead of the raw pointer: the view may
    // be destroyed while the transition waits.
    return AsyncTask::Create(Run(engine::Handle<View>(view), _hide));
  }
  // Leaves no entry in the log, which lets a test tell an instant hide from a played one. An
  // instant show has nothing to do here.
  void ExecuteInstantly(View* view) const override {
    if (_hide) view->Actor()->Hide();
  }

 private:
  static engine::Routine Run(engine::Handle<View> view, bool hide) {
    for (int i = 0; i < kTransitionSteps; ++i) co_yield nullptr;
    // Looked up after the waiting is over. If the view is gone by then, the routine ends without
    // an entry, so a missing "shown" or "hidden" means that the transition did not finish.
    View* v = view.Get();
    if (!v) co_return;
    // Deactivated before the entry is written, so an object whose "hidden" is in the log has
    // already been told to hide.
    if (hide) v->Actor()->Hide();
    Transitions().push_back(v->Owner()->Name() + (hide ? " hidden" : " shown"));
  }

  bool _hide;
};

// Set up in the constructor: a view that has never been active must still have its transitions.
class RecordingView final : public View {
 public:
  RecordingView() {
    _showAction = std::make_shared<RecordingAction>(false);
    _hideAction = std::make_shared<RecordingAction>(true);
  }
};

using Testing::FakeLayer;
using Testing::Replace;

// Written with designated initializers at the call sites, which have to follow the order of these
// fields. The default size is the one at which the canvas scale is 1. With audio off, no fake
// sound service is put into the registry.
struct ShellOptions {
  std::string path = "ui/shell.json";
  int width = 720;
  int height = 1280;
  bool audio = true;
};

struct Shell {
  explicit Shell(ShellOptions options = {}) : core(kStep) {
    // Comes first, because loading the scene may already start transitions that belong to this
    // shell's log.
    Transitions().clear();
    core.engine.SetScreenSize(options.width, options.height);
    if (options.audio) Replace<IAudioController>(&audio);
    engine::Scene& scene = core.engine.GetScene();
    // The dialog stack resolves the layer stack at wake-up, so it is registered before then, as
    // the registry's start-up does in the game.
    scene.BeginConstruction();
    // Between BeginConstruction and EndConstruction the components exist but have not woken. That
    // is the window in which the layer stack can be found in the scene and still be registered in
    // time.
    engine::SceneData::LoadScene(scene, options.path);
    layers = GetOrThrow<InterfaceController>(scene, "/UI");
    Replace<IInterfaceController>(layers);
    scene.EndConstruction();
    screens = GetOrThrow<ScreensController>(scene, "/UI/Screens");
    dialogs = GetOrThrow<DialogsController>(scene, "/UI/Dialogs");
    canvas = GetOrThrow<engine::Canvas>(scene, "/UI");
    Frames(3);  // Start, and the first screen's show task
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  void Settle() { Frames(kSettleFrames); }
  // One frame in which the back key goes down and up, as the window's event pump reports it.
  void BackKey() { pointer.BackKey(); }
  bool Active(const std::string& path) { return FindOrThrow(core.engine.GetScene(), path)->ActiveSelf(); }
  // Shows a dialog and lets its transition end.
  void Open(const std::string& name) {
    dialogs->ShowDialog(name, false);
    Settle();
  }
  // The same pointer n times over: the dialog controller registers itself once for each dialog,
  // not once in total. The cast yields the interface pointer that the layer stack stores.
  std::vector<IInterfacePopup*> DialogLayers(std::size_t n) const {
    return std::vector<IInterfacePopup*>(n, static_cast<IInterfacePopup*>(dialogs));
  }

  Testing::RecordingSounds audio;  // outlives the registry that points at it
  // Stands before core so that messages logged while the scene is built or destroyed are caught
  // too.
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  Testing::PointerDriver pointer{core.engine};
  InterfaceController* layers = nullptr;
  ScreensController* screens = nullptr;
  DialogsController* dialogs = nullptr;
  engine::Canvas* canvas = nullptr;
};

// Returns the message as text, with a fixed phrase for "no exception", so one table column can
// cover failing and harmless requests. Exceptions other than runtime_error pass through and fail
// the test.
std::string ThrownBy(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

class ShellTest : public ::testing::Test {
 protected:
  // RecordingView is registered here under its own name, so the test templates can use it like any
  // other component and its transitions end up in the log.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterShellTypes();
    engine::TypeRegistry::Component<RecordingView>("RecordingView");
  }
  // Points at the small test templates and not at the game's assets. The caches are cleared after
  // each test, since other suites use a different root.
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_TEST_DATA); }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// ---- screens ----

TEST_F(ShellTest, StartShowsTheLastScreenFlaggedInitialElseTheFirst) {
  // The name is what the switcher is asked for and the object is what the scene calls it. They
  // differ in the last case, where an entry has an object but no name.
  struct Entry {
    std::string name, object;
    bool initial;
  };
  struct Case {
    const char* label;
    std::vector<Entry> entries;
    std::string shown;
  };
  // The last flagged entry decides. If that entry has no name, the first screen is shown and an
  // earlier flag is not considered: in the last case Game is flagged as well, yet Menu comes up.
  const std::vector<Case> cases = {
      {"none flagged", {{"Menu", "Menu", false}, {"Game", "Game", false}}, "Menu"},
      {"first flagged", {{"Menu", "Menu", true}, {"Game", "Game", false}}, "Menu"},
      {"second flagged", {{"Menu", "Menu", false}, {"Game", "Game", true}}, "Game"},
      {"both flagged", {{"Menu", "Menu", true}, {"Game", "Game", true}}, "Game"},
      {"last flagged has no name", {{"Menu", "Menu", false}, {"Game", "Game", true}, {"", "Blank", true}}, "Menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CoreTests::LogCapture log;
    CoreTests::CoreScene core(kStep);
    // Puts the scene together as text for each case. None of the screen objects is marked
    // inactive, so the controller has to take down every one that is not chosen.
    std::string list, children;
    for (const Entry& e : c.entries) {
      list += std::string(list.empty() ? "" : ", ") + R"({ "name": ")" + e.name + R"(", "initial": )" +
              (e.initial ? "true" : "false") + R"(, "screen": "/Screens/)" + e.object + R"(" })";
      children += std::string(children.empty() ? "" : ", ") + R"({ "name": ")" + e.object +
                  R"(", "components": [ { "type": "Actor" } ] })";
    }
    const std::string text = R"({ "objects": [ { "name": "Screens", "components": [ { "type": "ScreensController", )"
                             R"("_screens": [ )" +
                             list + R"( ] } ], "children": [ )" + children + " ] } ] }";
    engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("ui/screens.json", text),
                                   core.engine.GetScene().Root());
    // Start and the task that shows the first screen need a few frames to run.
    for (int i = 0; i < 3; ++i) core.engine.Frame();
    for (const Entry& e : c.entries) {
      EXPECT_EQ(core.engine.GetScene().Find("/Screens/" + e.object)->ActiveSelf(), e.object == c.shown) << e.object;
    }
  }
}

TEST_F(ShellTest, SwitchHidesTheCurrentScreenAtOnceAndShowsTheNewOneInAGlobalTask) {
  Shell s;
  ASSERT_TRUE(s.Active("/UI/Screens/Menu"));
  ASSERT_FALSE(s.Active("/UI/Screens/Game"));
  TaskPtr task = s.screens->Switch("Game");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Context(), TaskContext::Global);
  // The old screen goes inside the call, before any frame. The new one is brought up by the
  // returned task, which Switch has already set going.
  EXPECT_FALSE(s.Active("/UI/Screens/Menu"));
  bool done = false;
  // Attaching the callback after the call is early enough, because no frame has run in between and
  // the task cannot have finished.
  task->OnComplete([&] { done = true; });
  s.Frames(3);
  EXPECT_TRUE(done);
  EXPECT_TRUE(s.Active("/UI/Screens/Game"));
  EXPECT_FALSE(s.Active("/UI/Screens/Menu"));
}

TEST_F(ShellTest, SwitchToTheCurrentScreenKeepsItUpAndShowsItAgain) {
  Shell s;
  // Asking for the current screen must not take it down first, or it would be missing until the
  // task has run.
  TaskPtr task = s.screens->Switch("Menu");
  EXPECT_TRUE(s.Active("/UI/Screens/Menu"));
  // Taken down behind the switcher's back: the returned task is what brings it back.
  FindOrThrow(s.core.engine.GetScene(), "/UI/Screens/Menu")->SetActive(false);
  s.Frames(3);
  EXPECT_TRUE(s.Active("/UI/Screens/Menu"));
  EXPECT_FALSE(s.Active("/UI/Screens/Game"));
}

TEST_F(ShellTest, SwitchToAnUnknownScreenThrowsAndKeepsTheCurrentOne) {
  Shell s;
  // The name is looked up before anything is hidden. Otherwise a misspelt name would leave the
  // player with no screen at all.
  EXPECT_EQ(ThrownBy([&] { s.screens->Switch("Shop"); }), "Screen not found");
  EXPECT_EQ(ThrownBy([&] { s.screens->Switch("menu"); }), "Screen not found");  // exact names only
  s.Frames(2);
  EXPECT_TRUE(s.Active("/UI/Screens/Menu"));
  // Menu is still the current screen: the next switch takes it down.
  s.screens->Switch("Game");
  EXPECT_FALSE(s.Active("/UI/Screens/Menu"));
}

// ---- dialogs ----

TEST_F(ShellTest, StartHidesEveryDialogAndLeavesTheStackIdle) {
  Shell s;
  // These are object names, such as "DailyBonus", whereas the controller is asked for "Daily
  // Bonus". Hover is the backdrop behind the dialogs.
  for (const char* name : {"Settings", "Pause", "Shop", "DailyBonus", "PrivacyPolicy", "LevelComplete", "Hover"}) {
    EXPECT_FALSE(s.Active(std::string("/UI/Dialogs/") + name)) << name;
  }
  EXPECT_TRUE(Transitions().empty()) << "hidden at once, without their hide transitions";
  EXPECT_FALSE(s.dialogs->Busy());
  // The two flags differ. Busy covers a running transition or a waiting request, while
  // AnyDialogVisible stays on after the show has ended.
  EXPECT_FALSE(s.dialogs->AnyDialogVisible());
  EXPECT_TRUE(s.layers->Popups().empty());
  EXPECT_EQ(DialogsController::Default(), s.dialogs);
}

TEST_F(ShellTest, ShowDialogShowsTheBackdropAndTheDialogAndRegistersALayer) {
  Shell s;
  TaskPtr task = s.dialogs->ShowDialog("Settings", false);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Context(), TaskContext::Global);
  EXPECT_TRUE(s.dialogs->Busy());
  EXPECT_TRUE(s.dialogs->AnyDialogVisible());
  EXPECT_TRUE(s.Active("/UI/Dialogs/Settings"));
  EXPECT_TRUE(s.Active("/UI/Dialogs/Hover"));
  // Read before the first frame: both transitions begin inside ShowDialog, the backdrop's ahead of
  // the dialog's.
  EXPECT_EQ(Transitions(), (std::vector<std::string>{"Hover show", "Settings show"}));
  EXPECT_EQ(s.audio.plays, (std::vector<std::string>{"DialogShow"}));
  // The layer is added with the request and not at the end of the transition, so the back key
  // already has a target while the dialog is still coming in.
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(1));
  EXPECT_TRUE(s.dialogs->DialogOpened("Settings"));
  s.Settle();
  EXPECT_EQ(Count("Settings shown"), 1);
  EXPECT_FALSE(s.dialogs->Busy()) << "cleared when the show transition completes";
  EXPECT_TRUE(s.dialogs->AnyDialogVisible());
}

TEST_F(ShellTest, ADialogOverAnotherSharesTheBackdropAndStacksASecondLayer) {
  Shell s;
  s.Open("Settings");
  s.dialogs->ShowDialog("Pause", false);
  s.Settle();
  EXPECT_EQ(Count("Hover show"), 1) << "the backdrop is not started again";
  EXPECT_TRUE(s.Active("/UI/Dialogs/Settings"));
  EXPECT_TRUE(s.Active("/UI/Dialogs/Pause"));
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  EXPECT_FALSE(s.dialogs->DialogOpened("Settings")) << "a dialog lower in the stack does not count";
  // Two entries, although there is one backdrop: each back press has to find one layer for one
  // dialog.
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(2));
  EXPECT_EQ(s.audio.plays, (std::vector<std::string>{"DialogShow", "DialogShow"}));
}

// A dialog shown over one that lies later among the siblings is moved in front of it, so the
// one the back key and the touches take is also the one drawn on top.
TEST_F(ShellTest, TheDialogShownLastIsDrawnInFront) {
  Shell s;
  engine::SceneObject* settings = FindOrThrow(s.core.engine.GetScene(), "/UI/Dialogs/Settings");
  engine::SceneObject* pause = FindOrThrow(s.core.engine.GetScene(), "/UI/Dialogs/Pause");
  // The test depends on Settings lying before Pause in the template. Showing Pause first and
  // Settings second then needs a real move, which the later comparison can detect.
  ASSERT_LT(settings->SiblingIndex(), pause->SiblingIndex());
  s.Open("Pause");
  s.Open("Settings");
  EXPECT_GT(settings->SiblingIndex(), pause->SiblingIndex());
  EXPECT_TRUE(s.dialogs->DialogOpened("Settings"));
  // Shown alone, a dialog keeps its place.
  s.dialogs->CloseDialog("Settings");
  s.dialogs->CloseDialog("Pause");
  s.Settle();
  // Read after both have closed, because moving Settings to the front has shifted its siblings.
  // What matters is that showing Pause alone does not change this number again.
  const int pauseAt = pause->SiblingIndex();
  s.Open("Pause");
  EXPECT_EQ(pause->SiblingIndex(), pauseAt);
}

TEST_F(ShellTest, CloseDialogClosesTheNamedDialogOrNothing) {
  Shell s;
  s.Open("Settings");
  s.Open("Pause");
  // A dialog that is not shown: nothing closes, nothing is announced.
  EXPECT_EQ(s.dialogs->CloseDialog("Shop"), nullptr);
  EXPECT_FALSE(s.dialogs->Busy());
  EXPECT_EQ(Count("Pause hide"), 0);
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(2));
  EXPECT_EQ(s.audio.plays.back(), "DialogShow");

  // Settings and Pause are both up here. The checks that follow come before any frame, so they
  // describe what the call does by itself.
  TaskPtr task = s.dialogs->CloseDialog("Pause");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Context(), TaskContext::Global);
  EXPECT_TRUE(s.dialogs->Busy());
  EXPECT_EQ(Count("Pause hide"), 1);
  EXPECT_EQ(Count("Settings hide"), 0);
  EXPECT_EQ(Count("Hover hide"), 0) << "a dialog is still up";
  // The layer leaves when the close begins, so a second back press during the transition goes to
  // Settings and not to the dialog on its way out.
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(1));
  EXPECT_EQ(s.audio.plays.back(), "DialogHide");
  // Already hiding: a second close of it does nothing.
  EXPECT_EQ(s.dialogs->CloseDialog("Pause"), nullptr);
  EXPECT_EQ(Count("Pause hide"), 1);
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Pause"));
  EXPECT_TRUE(s.Active("/UI/Dialogs/Settings"));
  // Settings needs no new show: it never left the stack and becomes the top as soon as Pause is
  // taken off.
  EXPECT_TRUE(s.dialogs->DialogOpened("Settings"));
  EXPECT_FALSE(s.dialogs->Busy());
  // Cleared by any completed close, also with a dialog still stacked.
  EXPECT_FALSE(s.dialogs->AnyDialogVisible());
}

TEST_F(ShellTest, ADialogBehindAnotherClosesByItsNameAndTheOneInFrontStays) {
  Shell s;
  s.Open("Settings");
  s.Open("Pause");
  ASSERT_NE(s.dialogs->CloseDialog("Settings"), nullptr);
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Settings"));
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  // The backdrop depends on whether a dialog is left, not on which one was closed. Closing the
  // lower dialog therefore keeps it up for Pause.
  EXPECT_TRUE(s.Active("/UI/Dialogs/Hover"));
  ASSERT_NE(s.dialogs->CloseDialog("Pause"), nullptr);
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Hover"));
  EXPECT_TRUE(s.layers->Popups().empty());
}

TEST_F(ShellTest, ClosingTheLastDialogHidesTheBackdropAndLeavesTheLayerStack) {
  Shell s;
  s.Open("Settings");
  s.dialogs->CloseDialog("Settings");
  // Starts in the same call that takes the last dialog off the stack, so backdrop and dialog fade
  // together instead of one after the other.
  EXPECT_EQ(Count("Hover hide"), 1);
  EXPECT_TRUE(s.layers->Popups().empty());
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Settings"));
  EXPECT_FALSE(s.Active("/UI/Dialogs/Hover"));
  EXPECT_FALSE(s.dialogs->DialogOpened("Settings"));
  EXPECT_FALSE(s.dialogs->Busy());
  EXPECT_FALSE(s.dialogs->AnyDialogVisible());
}

TEST_F(ShellTest, AWaitingRequestIsQueuedOnceAndShownWhenTheVisibleDialogCloses) {
  Shell s;
  s.Open("Settings");
  ASSERT_FALSE(s.dialogs->Busy());
  // With true, a request made while a dialog is visible is put in the queue. No transition starts
  // yet, so there is no task to return and the result is null.
  EXPECT_EQ(s.dialogs->ShowDialog("Daily Bonus", true), nullptr);
  EXPECT_EQ(s.dialogs->ShowDialog("Daily Bonus", true), nullptr);
  EXPECT_TRUE(s.dialogs->Busy()) << "a queued request keeps the stack busy";
  s.Settle();
  EXPECT_TRUE(s.dialogs->Busy());
  EXPECT_FALSE(s.Active("/UI/Dialogs/DailyBonus"));
  // A queued dialog has no layer yet. If it had one, a back press would reach a dialog nobody can
  // see.
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(1));

  s.dialogs->CloseDialog("Settings");
  s.Settle();
  // DialogOpened compares the object's name, "DailyBonus", while ShowDialog and CloseDialog take
  // the dialog's own name, "Daily Bonus". Mixing them up here would fail the check or throw.
  EXPECT_TRUE(s.dialogs->DialogOpened("DailyBonus"));
  EXPECT_TRUE(s.Active("/UI/Dialogs/DailyBonus"));
  EXPECT_EQ(Count("DailyBonus show"), 1);
  EXPECT_EQ(Count("Hover show"), 2) << "shown onto an empty stack, behind a new backdrop";

  // Queued once: closing it brings nothing back.
  s.dialogs->CloseDialog("Daily Bonus");
  s.Settle();
  EXPECT_EQ(Count("DailyBonus show"), 1);
  EXPECT_FALSE(s.Active("/UI/Dialogs/DailyBonus"));
  EXPECT_FALSE(s.Active("/UI/Dialogs/Hover"));
  EXPECT_TRUE(s.layers->Popups().empty());
  EXPECT_FALSE(s.dialogs->Busy());
}

TEST_F(ShellTest, AQueuedDialogIsShownOnlyOnceWhateverTheClosesThatRunIt) {
  // Both cases start with two dialogs up and one queued, and differ in how many closes complete.
  // That number must not decide how often the queued dialog appears.
  struct Case {
    const char* label;
    std::function<void(Shell&)> close;      // with Settings and Pause up and Daily Bonus queued
    std::vector<std::string> visibleAfter;  // object names, bottom first, once the queue was run
  };
  const std::vector<Case> cases = {
      // The queued dialog lands on Settings, which is still up.
      {"the upper dialog closes", [](Shell& s) { s.dialogs->CloseDialog("Pause"); }, {"Settings", "DailyBonus"}},
      // Both closes complete; only the first may show it.
      {"both close in one frame",
       [](Shell& s) {
         // Two closes begun without a frame between them also complete close together, and each
         // completion looks at the queue. The first must take the request out before the second
         // gets there.
         s.dialogs->CloseDialog("Pause");
         s.dialogs->CloseDialog("Settings");
       },
       {"DailyBonus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Shell s;
    s.Open("Settings");
    s.Open("Pause");
    ASSERT_EQ(s.dialogs->ShowDialog("Daily Bonus", true), nullptr);
    c.close(s);
    s.Settle();
    EXPECT_EQ(Count("DailyBonus show"), 1);
    EXPECT_TRUE(s.dialogs->DialogOpened("DailyBonus"));
    // The size of the expected list doubles as the expected number of layers: 2 if DailyBonus
    // lands on Settings, 1 if it stands alone.
    EXPECT_EQ(s.layers->Popups(), s.DialogLayers(c.visibleAfter.size()));
    for (const std::string& name : c.visibleAfter) EXPECT_TRUE(s.Active("/UI/Dialogs/" + name)) << name;

    // Closing everything that is left shows it no more.
    for (std::size_t i = 0; i < c.visibleAfter.size(); ++i) {
      // Closes from the top by way of the layer interface, the same call a back press makes, and
      // lets each transition end before the next one begins.
      s.dialogs->HidePopup();
      s.Settle();
    }
    EXPECT_EQ(Count("DailyBonus show"), 1);
    EXPECT_FALSE(s.Active("/UI/Dialogs/DailyBonus"));
    EXPECT_TRUE(s.layers->Popups().empty());
    EXPECT_FALSE(s.dialogs->Busy());
  }
}

TEST_F(ShellTest, ARequestThatFailsOrFindsNothingLeavesTheFlagsAsTheyWere) {
  struct Case {
    const char* label;
    std::function<void(Shell&)> before;
    std::function<void(Shell&)> request;
    const char* message;
  };
  const auto unknown = [](Shell& s) { s.dialogs->ShowDialog("Nope", false); };
  // An unknown name must throw at once even as a waiting request. If it were queued, the failure
  // would surface later, in the middle of another dialog's close.
  const auto unknownWaiting = [](Shell& s) { s.dialogs->ShowDialog("Nope", true); };
  const auto closeNone = [](Shell& s) { s.dialogs->CloseDialog("Settings"); };
  const auto closeUnknown = [](Shell& s) { s.dialogs->CloseDialog("Nope"); };
  const auto idle = [](Shell&) {};
  const auto settled = [](Shell& s) { s.Open("Settings"); };                        // busy off, visible on
  // Not settled on purpose: the show is still running when the failing request arrives.
  const auto showing = [](Shell& s) { s.dialogs->ShowDialog("Settings", false); };  // both on
  const auto closed = [](Shell& s) {
    s.Open("Settings");
    s.dialogs->CloseDialog("Settings");
    s.Settle();
  };
  const auto closing = [](Shell& s) {  // busy on, visible on, no dialog left in the stack
    s.Open("Settings");
    s.dialogs->CloseDialog("Settings");
  };
  // Each row pairs a state of the two flags with a request that must not touch them. Settled means
  // busy off and visible on, showing means both on, closing means both on with an empty stack.
  const std::vector<Case> cases = {
      {"unknown dialog, idle", idle, unknown, "Dialog not found"},
      {"unknown dialog, waiting, idle", idle, unknownWaiting, "Dialog not found"},
      {"unknown dialog over a settled one", settled, unknown, "Dialog not found"},
      {"unknown dialog while one is showing", showing, unknown, "Dialog not found"},
      {"unknown dialog closed, idle", idle, closeUnknown, "Dialog not found"},
      {"unknown dialog closed over a settled one", settled, closeUnknown, "Dialog not found"},
      // Closing a dialog that is not up is no failure: it changes nothing.
      {"close with none shown yet", idle, closeNone, "(nothing thrown)"},
      {"close after the last closed", closed, closeNone, "(nothing thrown)"},
      {"close while the last is closing", closing, closeNone, "(nothing thrown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Shell s;
    c.before(s);
    // Flags and layers are copied after the preparation and before the request, so the comparison
    // sees nothing but the request's own effect.
    const bool busy = s.dialogs->Busy(), visible = s.dialogs->AnyDialogVisible();
    const auto layers = s.layers->Popups();
    EXPECT_EQ(ThrownBy([&] { c.request(s); }), c.message);
    EXPECT_EQ(s.dialogs->Busy(), busy);
    EXPECT_EQ(s.dialogs->AnyDialogVisible(), visible);
    EXPECT_EQ(s.layers->Popups(), layers);
    // Nothing is stuck: the stack goes on to idle.
    s.Settle();
    // Ends because each pass takes one layer off. A HidePopup that left its layer in place would
    // keep the test here for good.
    while (!s.layers->Popups().empty()) {
      s.dialogs->HidePopup();
      s.Settle();
    }
    EXPECT_FALSE(s.dialogs->Busy());
    EXPECT_FALSE(s.dialogs->AnyDialogVisible());
  }
}

TEST_F(ShellTest, DialogsWorkWithoutASoundService) {
  // Nothing answers for the sound interface in this shell, so both the show and the hide have to
  // cope with finding no service.
  Shell s(ShellOptions{.audio = false});
  s.Open("Pause");
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  s.dialogs->CloseDialog("Pause");
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Pause"));
  EXPECT_FALSE(s.dialogs->Busy());
}

TEST_F(ShellTest, TheDefaultDialogStackIsTheLastOneCreated) {
  Shell s;
  ASSERT_EQ(DialogsController::Default(), s.dialogs);
  // Adding the component is enough to make it the default: no frame is needed, and the earlier
  // controller is not asked.
  auto* other = s.core.engine.GetScene().CreateObject("OtherDialogs")->AddComponent<DialogsController>();
  EXPECT_EQ(DialogsController::Default(), other);
  engine::Destroy(other->Owner());
  // Destruction takes effect during the next frame and not inside Destroy, so one has to pass
  // before the default is read.
  s.Frames(1);
  // The default does not fall back to the first controller, though that one is still alive. Code
  // that uses it has to expect null.
  EXPECT_EQ(DialogsController::Default(), nullptr);
}

// ---- layers and the back key ----

TEST_F(ShellTest, RemovePopupPopsOnlyTheTopLayer) {
  Shell s;
  FakeLayer a({InterfaceTriggerType::Escape}), b({InterfaceTriggerType::Escape});
  s.layers->RegisterPopup(&a);
  s.layers->RegisterPopup(&b);
  s.layers->RegisterPopup(&b);  // no check for duplicates
  // Asking for a layer that is not on top changes nothing, even though it is in the stack. The
  // next call removes one of the two equal entries at the top and leaves the other.
  s.layers->RemovePopup(&a);
  EXPECT_EQ(s.layers->Popups(), (std::vector<IInterfacePopup*>{&a, &b, &b}));
  s.layers->RemovePopup(&b);
  EXPECT_EQ(s.layers->Popups(), (std::vector<IInterfacePopup*>{&a, &b}));
}

TEST_F(ShellTest, HidePopupAsksOnlyTheTopLayerAndOnlyForATriggerItTakes) {
  using T = InterfaceTriggerType;
  struct Case {
    const char* label;
    std::vector<T> lower, upper;
    T trigger;
    int lowerHides, upperHides;
  };
  // The third row matters most: the lower layer would take a tap, but the upper one refuses it and
  // the trigger is not handed down. A popup thus shields whatever is beneath it.
  const std::vector<Case> cases = {
      {"escape to a layer that takes it", {T::Escape}, {T::Escape}, T::Escape, 0, 1},
      {"tap to a character", {T::Escape}, {T::Escape, T::Tap}, T::Tap, 0, 1},
      {"tap to a popup", {T::Escape, T::Tap}, {T::Escape}, T::Tap, 0, 0},
      {"escape to a tap-only layer", {T::Escape}, {T::Tap}, T::Escape, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Shell s;
    FakeLayer lower(c.lower), upper(c.upper);
    s.layers->RegisterPopup(&lower);
    s.layers->RegisterPopup(&upper);
    s.layers->HidePopup(c.trigger);
    EXPECT_EQ(lower.hides, c.lowerHides);
    EXPECT_EQ(upper.hides, c.upperHides);
  }
}

TEST_F(ShellTest, TheBackKeyClosesTheFrontDialogUnlessItMustBeAnswered) {
  struct Case {
    const char* name;
    bool closes;
  };
  // The first two dialogs must be answered with their own buttons. For them the press has to leave
  // no trace: still open, layer in place, no hide begun.
  for (const Case& c : {Case{"PrivacyPolicy", false}, Case{"LevelComplete", false}, Case{"Pause", true}}) {
    SCOPED_TRACE(c.name);
    Shell s;
    s.Open(c.name);
    s.BackKey();
    s.Settle();
    EXPECT_EQ(s.dialogs->DialogOpened(c.name), !c.closes);
    EXPECT_EQ(s.Active(std::string("/UI/Dialogs/") + c.name), !c.closes);
    EXPECT_EQ(s.layers->Popups().size(), c.closes ? 0u : 1u);
    EXPECT_EQ(Count(std::string(c.name) + " hide"), c.closes ? 1 : 0);
  }
}

TEST_F(ShellTest, OnlyAReleasedBackKeyReachesTheLayers) {
  Shell s;
  s.Open("Pause");
  // Held down without a release, then frames with no key at all.
  s.core.engine.AddHook(engine::FramePhase::Input, [&] { s.core.engine.Input().KeyChange(engine::Key::Escape, true); });
  // The hook presses the key anew in each frame and never releases it. Seven frames of that must
  // not close the dialog, so the layers react to the release and not to the press.
  s.Settle();
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  // Backspace is the back key too.
  s.core.engine.AddHook(engine::FramePhase::Input, [&] {
    engine::InputState& in = s.core.engine.Input();
    // The test has stepped 3 + 7 + 7 = 17 frames so far, which leaves frame 30 still to come. Both
    // changes are made in that one frame, so a quick tap has to count as a release even if no
    // frame sees the key held.
    if (engine::Time::FrameCount() == 30) {
      in.KeyChange(engine::Key::Backspace, true);
      in.KeyChange(engine::Key::Backspace, false);
    }
  });
  while (s.core.FrameCount() < 30) s.core.engine.Frame();
  s.Settle();
  EXPECT_FALSE(s.dialogs->DialogOpened("Pause"));
}

TEST_F(ShellTest, TheBackKeyLeavesAFullScreenAdWithoutItsRewardAndNoDialogUnderIt) {
  Shell s;
  s.Open("Pause");
  engine::AdsSdk ads(s.core.engine);
  engine::RewardedVideoAd& video = *ads.RewardedVideo();
  // Counted rather than flagged, so a callback that fires twice is noticed.
  int rewards = 0, closes = 0;
  video.SetOnRewarded([&](const engine::Reward&) { ++rewards; });
  video.SetOnClosed([&] { ++closes; });
  video.LoadAd({}, "unit/video");
  // Loading takes engine time. The limit of 600 frames at 0.05 s allows 30 s, after which the
  // assertion fails instead of the loop running on.
  for (int i = 0; i < 600 && !video.IsLoaded(); ++i) s.Frames(1);
  ASSERT_TRUE(video.IsLoaded());
  video.Show();
  s.Frames(1);
  ASSERT_TRUE(ads.FullScreenAdShowing());
  s.BackKey();
  s.Settle();
  EXPECT_FALSE(ads.FullScreenAdShowing());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(rewards, 0);
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause")) << "the key was the ad's";
  // With the ad gone, the same key goes to the dialog again, so the first press was used up and
  // did not stay pending.
  s.BackKey();
  s.Settle();
  EXPECT_FALSE(s.dialogs->DialogOpened("Pause"));
}

TEST_F(ShellTest, ATapNeverClosesADialog) {
  Shell s;
  s.Open("Pause");
  FakeLayer character({InterfaceTriggerType::Escape, InterfaceTriggerType::Tap});
  // A fake layer stays on the stack when it is hidden unless it takes itself off, so the removal
  // is wired up here.
  character.onHide = [&] { s.layers->RemovePopup(&character); };
  s.layers->RegisterPopup(&character);
  s.layers->HidePopup(InterfaceTriggerType::Tap);
  EXPECT_EQ(character.hides, 1);
  // The character has left, so this tap meets the dialog's layer, which does not take taps. The
  // one above shows that the trigger does work for a layer that accepts it.
  s.layers->HidePopup(InterfaceTriggerType::Tap);
  s.Settle();
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(1));
}

TEST_F(ShellTest, ADialogLayerLeftUnderAnotherStepsOffAtTheNextBackPress) {
  Shell s;
  s.Open("Settings");
  FakeLayer popup({InterfaceTriggerType::Escape});
  // Like the character layer above, this popup must remove itself, or the dialog's leftover layer
  // would never come to the top.
  popup.onHide = [&] { s.layers->RemovePopup(&popup); };
  s.layers->RegisterPopup(&popup);
  // Closed from its own button while the popup is on top: the stack's layer stays under it.
  s.dialogs->CloseDialog("Settings");
  s.Settle();
  // Closing asked the layer stack to remove the dialog controller, but removal works on the top
  // entry and the popup was there. The leftover entry now stands for no dialog at all.
  ASSERT_EQ(s.layers->Popups(), (std::vector<IInterfacePopup*>{s.dialogs, &popup}));

  s.BackKey();
  EXPECT_EQ(popup.hides, 1);
  EXPECT_EQ(s.layers->Popups(), s.DialogLayers(1));
  // This press reaches the leftover entry. There is no dialog to close, so the controller takes
  // itself off the stack and starts no transition.
  s.BackKey();
  EXPECT_TRUE(s.layers->Popups().empty());
  // The stack is empty by now, and a further press has to pass without an error or a change of the
  // flags.
  s.BackKey();
  s.Settle();
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "All dialogs are hidden."), 0);
  EXPECT_FALSE(s.dialogs->Busy());
  EXPECT_FALSE(s.dialogs->AnyDialogVisible());
  // And the stack works as before.
  s.Open("Pause");
  s.BackKey();
  s.Settle();
  EXPECT_FALSE(s.dialogs->DialogOpened("Pause"));
}

TEST_F(ShellTest, ALayerThatFailsOnTheBackKeyIsLoggedAndTheFramesGoOn) {
  Shell s;
  FakeLayer broken({InterfaceTriggerType::Escape});
  broken.onHide = [] { throw std::runtime_error("layer jammed"); };
  // Left unsettled, so the layer fails while a show is in progress. The last check then proves
  // that the exception did not stop that transition.
  s.dialogs->ShowDialog("Settings", false);
  s.layers->RegisterPopup(&broken);
  s.BackKey();
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "exception in InterfaceController back key: layer jammed"), 1);
  s.BackKey();
  // The layer threw before anything could remove it, so it is still on top and gets the next press
  // as well.
  EXPECT_EQ(broken.hides, 2) << "the next press still reaches the top layer";
  // The search text is a part of the message and the count adds up over the whole test: one entry
  // for each of the two presses.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "layer jammed"), 2);
  s.Settle();
  EXPECT_FALSE(s.dialogs->Busy()) << "the show that was running went on";
}

// ---- canvas scale ----

TEST_F(ShellTest, TheCanvasFitsTheReferenceWidthOrHeightByAspect) {
  struct Case {
    int width, height;
    float scale;
  };
  // In every row the scale is the smaller of width / 720 and height / 1280. For 1200 x 1600 the
  // ratios are 1.67 and 1.25, which gives 1.25. For 600 x 1600 they are 0.83 and 1.25, which gives
  // 0.83. The whole reference area thus stays on the screen.
  const std::vector<Case> cases = {
      {720, 1280, 1.0f},             // exactly 9:16, where both rules agree
      {540, 960, 0.75f},             // exactly 9:16, smaller
      {1080, 1920, 1.5f},            // exactly 9:16, larger
      {600, 1600, 600 / 720.0f},     // narrower: by width
      {800, 1280, 1.0f},             // wider: by height (the width would give 1.11)
      {1200, 1600, 1.25f},           // wider: by height
      {1920, 1080, 1080 / 1280.0f},  // landscape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Shell s(ShellOptions{.width = c.width, .height = c.height});
    EXPECT_FLOAT_EQ(s.canvas->ScaleFactor(), c.scale);
    // The calculation and the live canvas are checked against the same number, so neither can
    // drift away from the other.
    EXPECT_FLOAT_EQ(InterfaceController::ScaleFor(c.width, c.height), c.scale);
  }
}

TEST_F(ShellTest, TheCanvasScaleFollowsAResizedWindow) {
  Shell s;
  ASSERT_FLOAT_EQ(s.canvas->ScaleFactor(), 1.0f);
  s.core.engine.SetScreenSize(1200, 1600);
  // The new size is picked up while a frame runs, so the scale is not expected to change before
  // it.
  s.Frames(1);
  EXPECT_FLOAT_EQ(s.canvas->ScaleFactor(), 1.25f);
  s.core.engine.SetScreenSize(540, 1200);
  s.Frames(1);
  // Now the width is the limit: 540 / 720 = 0.75 against 1200 / 1280 = 0.94. The resize before it
  // was limited by height, so both directions are covered.
  EXPECT_FLOAT_EQ(s.canvas->ScaleFactor(), 0.75f);
}

// ---- scene data ----

TEST_F(ShellTest, SceneButtonsOpenAndCloseDialogsAndSwitchScreens) {
  Shell s(ShellOptions{.path = "ui/buttons.json"});
  const engine::Scene& scene = s.core.engine.GetScene();
  EXPECT_TRUE(s.Active("/UI/Screens/Game"));
  EXPECT_FALSE(s.Active("/UI/Screens/Menu"));
  EXPECT_FALSE(s.Active("/UI/Dialogs/Pause"));

  // Fires the event the way a scene button would. Which dialog opens is decided by the bindings in
  // the template, so this also tests that the methods can be called by name.
  GetOrThrow<CustomEvent>(scene, "/Buttons/Pause")->InvokeEvent();
  EXPECT_TRUE(s.dialogs->Busy());
  s.Settle();
  EXPECT_TRUE(s.dialogs->DialogOpened("Pause"));
  EXPECT_TRUE(s.Active("/UI/Dialogs/Hover"));
  // Whatever path the show transition takes, the dialog has to come to rest at height 0.
  EXPECT_FLOAT_EQ(FindOrThrow(scene, "/UI/Dialogs/Pause")->LocalPosition().y, 0.0f);
  EXPECT_FALSE(s.dialogs->Busy());

  GetOrThrow<CustomEvent>(scene, "/Buttons/Resume")->InvokeEvent();
  s.Settle();
  EXPECT_FALSE(s.Active("/UI/Dialogs/Pause"));
  EXPECT_FALSE(s.Active("/UI/Dialogs/Hover"));
  EXPECT_FALSE(s.dialogs->AnyDialogVisible());

  GetOrThrow<CustomEvent>(scene, "/Buttons/Menu")->InvokeEvent();
  s.Frames(3);
  EXPECT_TRUE(s.Active("/UI/Screens/Menu"));
  EXPECT_FALSE(s.Active("/UI/Screens/Game"));
  // Covers the whole test: no error mentioning an exception was logged by any of the three
  // buttons.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "exception"), 0);
}

TEST_F(ShellTest, TheShellComponentsAreKnownByName) {
  for (const char* name : {"ScreensController", "DialogsController", "InterfaceController", "UIController"}) {
    // Scene data finds components by these names, so renaming a registration would break the
    // templates that use it.
    EXPECT_NE(engine::TypeRegistry::FindComponentType(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
