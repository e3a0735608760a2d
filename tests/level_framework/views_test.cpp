// Views, view actions, view groups and toggles, on real objects loaded from a small template.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/custom_event.h"
#include "core/register_types.h"
#include "core/tasks_controller.h"
#include "engine/assets.h"
#include "engine/scene_data.h"
#include "engine/tween.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "level_framework/view_group.h"
#include "scene_lookup.h"

namespace BriskoGames::NolvexProject {
namespace {

// Checks how views show and hide: through tasks that do their work once executed, or instantly.
// Most tests load a scene from the test data, run one frame and then step the engine by hand,
// watching alpha, position and activity. Where order matters, TraceView's actions and TestRecorder
// write into one shared trace that is compared as a whole. The component types have to be
// registered and the asset root set before a scene is loaded.
constexpr float kStep = 0.02f;

// A single list for the process, so entries from views, groups and events land in the order they
// happen. It keeps its content until cleared, which SetUp does before each test and some tests do
// between steps.
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// Records what it is asked to do, and whether the view's object was active at that moment.
class RecordingAction final : public ViewAction {
 public:
  explicit RecordingAction(std::string kind) : _kind(std::move(kind)) {}

  // Leaves two marks: "show A task" when the task is made and "show A runs" when it gets its turn.
  // The distance between them shows what else happened before the task ran.
  TaskPtr CreateTask(View* view) const override {
    const std::string name = _kind + " " + view->Owner()->Name();
    Trace().push_back(name + " task" + Activity(view));
    return AsyncTask::Create(Runs(name));
  }
  void ExecuteInstantly(View* view) const override {
    Trace().push_back(_kind + " " + view->Owner()->Name() + " instantly" + Activity(view));
  }

 private:
  // An active view adds nothing. The expected traces in the tests have no " (inactive)", so a view
  // activated too late makes the comparison fail.
  static std::string Activity(View* view) { return view->Owner()->ActiveInHierarchy() ? "" : " (inactive)"; }
  // The name is taken by value because a coroutine keeps its own copy of such parameters; a
  // reference to the caller's local string would dangle by the time the task runs.
  static engine::Routine Runs(std::string name) {
    Trace().push_back(name + " runs");
    co_return;
  }
  std::string _kind;
};

// The actions are set in the constructor, so these views need no action files in the scene.
class TraceView final : public View {
 public:
  TraceView() {
    _showAction = std::make_shared<RecordingAction>("show");
    _hideAction = std::make_shared<RecordingAction>("hide");
  }
};

// Adds nothing to its base. It exists to be a SpriteView by inheritance without being exactly one,
// which the fades tell apart.
class DerivedSpriteView final : public SpriteView {};

// Lets a call list in scene data write to the trace: the argument "two" becomes the entry "event
// two", placed among the entries of the views.
class TestRecorder final : public engine::Component {
 public:
  void Record(std::string what) { Trace().push_back("event " + what); }
};

struct ViewScene {
  ViewScene() : core(kStep) {
    engine::SceneData::LoadScene(core.engine.GetScene(), "scenes/views/views.json");
    core.engine.Frame();
  }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  // Throws when the object or its component is not there, so a test can use the result without a
  // null check.
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Executes the task and runs frames until its completion handlers ran; returns how many.
  int RunToCompletion(const TaskPtr& task, int limit = 200) {
    bool done = false;
    // The handler is attached before the task is executed, so a completion can't be missed.
    task->OnComplete([&done] { done = true; })->Execute();
    int frames = 0;
    while (!done && frames < limit) {
      core.engine.Frame();
      ++frames;
    }
    // A plain EXPECT, because the fatal ASSERT macros of GoogleTest only work in functions that
    // return void. The frame count is still returned.
    EXPECT_TRUE(done) << "the task did not complete in " << limit << " frames";
    return frames;
  }

  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  // Declared after the log, so the capture is in place when the engine starts and stays until it
  // has been torn down.
  CoreTests::CoreScene core;
};

class ViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterViewTypes();
    engine::TypeRegistry::Component<TraceView>("TraceView").Base<View>();
    engine::TypeRegistry::Component<DerivedSpriteView>("DerivedSpriteView").Base<SpriteView>();
    engine::TypeRegistry::Component<TestRecorder>("TestRecorder").Method("Record", &TestRecorder::Record);
  }
  void SetUp() override {
    // Scene and action paths such as "scenes/views/views.json" are relative to this root, so it is
    // set before a test loads anything.
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    Trace().clear();
  }
  // The root is set through a static call and would outlast the test, so each test gives it back.
  void TearDown() override { engine::Assets::SetRoot({}); }
};

float AlphaOf(engine::SpriteRenderer* renderer) {
  return renderer->GetColor().a;
}

// ---- fades ----

TEST_F(ViewsTest, AHideTaskDoesNothingUntilTheCallerExecutesIt) {
  ViewScene s;
  auto* view = s.Get<SpriteView>("Faded");
  TaskPtr hide = view->Hide();
  // Sixty frames are 1.2 s, more than twice the 0.5 s of the fade, so a task that started by
  // itself would be long finished.
  s.Frames(60);
  EXPECT_FLOAT_EQ(AlphaOf(view->Renderer()), 1);
  EXPECT_TRUE(view->Renderer()->Enabled());
  // A task that was only created isn't in the scheduler's list either.
  EXPECT_TRUE(s.core.tasks->Tasks().empty());

  const int frames = s.RunToCompletion(hide);
  // 0.5 s of fade, plus the step that enables the renderer and the scheduler's own steps.
  EXPECT_GE(frames, 25);
  // The fade alone takes 0.5 / 0.02 = 25 frames, which leaves at most five for the steps around
  // it.
  EXPECT_LE(frames, 30);
}

TEST_F(ViewsTest, AFadeToZeroDisablesTheRendererAndLeavesTheObjectActive) {
  ViewScene s;
  auto* view = s.Get<SpriteView>("Faded");
  engine::SpriteRenderer* renderer = view->Renderer();
  bool done = false;
  view->Hide()->OnComplete([&done] { done = true; })->Execute();
  float last = 1;
  while (!done) {
    s.Frames(1);
    const float alpha = AlphaOf(renderer);
    EXPECT_LE(alpha, last) << "a fade out never brightens";
    // The frame that completes the task is left out, and so are frames at zero alpha, because the
    // renderer may already be switched off in those.
    if (!done && alpha > 0) {
      EXPECT_TRUE(renderer->Enabled()) << "enabled while it still shows";
    }
    last = alpha;
  }
  EXPECT_FLOAT_EQ(AlphaOf(renderer), 0);
  EXPECT_FALSE(renderer->Enabled());
  // A fade switches off the renderer only; unlike a position action of the Hide type, it leaves
  // the object active.
  EXPECT_TRUE(view->Owner()->ActiveSelf());
}

TEST_F(ViewsTest, AFadeBackFromZeroEnablesTheRendererFirstThenFadesFromZero) {
  ViewScene s;
  auto* view = s.Get<SpriteView>("Faded");
  engine::SpriteRenderer* renderer = view->Renderer();
  s.RunToCompletion(view->Hide());
  ASSERT_FALSE(renderer->Enabled());

  bool done = false;
  view->Show()->OnComplete([&done] { done = true; })->Execute();
  std::vector<float> alphas;
  bool enabledAtZero = false;
  for (int i = 0; i < 100 && !done; ++i) {
    s.Frames(1);
    // Looks only at the first frame with an enabled renderer, which is why it stands before the
    // push_back below. An alpha of zero there means that enabling took a step of its own ahead of
    // the fade.
    if (renderer->Enabled() && alphas.empty()) enabledAtZero = AlphaOf(renderer) == 0;
    if (renderer->Enabled()) alphas.push_back(AlphaOf(renderer));
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(enabledAtZero) << "the renderer is enabled before the fade starts";
  for (std::size_t i = 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]);
  EXPECT_FLOAT_EQ(AlphaOf(renderer), 1);
  EXPECT_TRUE(renderer->Enabled());
}

// A dialog's backdrop fades out as the next dialog's fades it in again: the newer fade wins.
TEST_F(ViewsTest, AFadeOutOvertakenByAFadeInLeavesTheRendererEnabled) {
  ViewScene s;
  auto* view = s.Get<SpriteView>("Faded");
  engine::SpriteRenderer* renderer = view->Renderer();
  bool hidden = false, shown = false;
  view->Hide()->OnComplete([&hidden] { hidden = true; })->Execute();
  // Six frames are 0.12 s of a 0.5 s fade, so the sprite is part way out when the show begins.
  s.Frames(6);
  ASSERT_GT(AlphaOf(renderer), 0);
  view->Show()->OnComplete([&shown] { shown = true; })->Execute();
  for (int i = 0; i < 100 && !(hidden && shown); ++i) s.Frames(1);
  ASSERT_TRUE(shown);
  // Another 0.6 s, longer than a whole fade, so that a late switch-off by the older task would
  // show up.
  s.Frames(30);
  EXPECT_TRUE(renderer->Enabled()) << "the fade out ended early and must not switch the renderer off";
  EXPECT_FLOAT_EQ(AlphaOf(renderer), 1);
}

// Only an alpha of zero turns the renderer off. A show that ends at 0.5 counts as visible and must
// leave it on.
TEST_F(ViewsTest, AFadeToAPartialAlphaKeepsTheRendererEnabled) {
  ViewScene s;
  auto* view = s.Get<SpriteView>("Half");
  s.RunToCompletion(view->Show());
  EXPECT_NEAR(AlphaOf(view->Renderer()), 0.5f, 1e-5f);
  EXPECT_TRUE(view->Renderer()->Enabled());
}

TEST_F(ViewsTest, InstantFadesSetTheAlphaAndEnableExactlyAboveZero) {
  struct Case {
    const char* object;
    bool show;
    float alpha;
    bool enabled;
  };
  const Case cases[] = {
      {"Faded", false, 0, false},
      {"Faded", true, 1, true},
      {"Half", true, 0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + (c.show ? " show" : " hide"));
    ViewScene s;
    auto* view = s.Get<SpriteView>(c.object);
    // Starts from the opposite of the expected state, so the check fails if the instant fade never
    // touches the renderer.
    view->Renderer()->SetEnabled(!c.enabled);
    // Deactivated beforehand to show that an instant fade leaves the object's activity alone, in
    // both directions.
    view->Owner()->SetActive(false);
    if (c.show) {
      view->ShowInstantly();
    } else {
      view->HideInstantly();
    }
    EXPECT_FLOAT_EQ(AlphaOf(view->Renderer()), c.alpha);
    EXPECT_EQ(view->Renderer()->Enabled(), c.enabled);
    EXPECT_FALSE(view->Owner()->ActiveSelf()) << "an instant show does not activate";
  }
}

// The type has to match exactly: Derived inherits from SpriteView and is refused just like a plain
// View.
TEST_F(ViewsTest, FadesTakeOnlyExactlyASpriteView) {
  for (const char* name : {"Plain", "Derived"}) {
    SCOPED_TRACE(name);
    ViewScene s;
    auto* view = s.Get<View>(name);
    auto* renderer = s.Get<engine::SpriteRenderer>(name);
    try {
      // The error comes from Hide itself, before there is any task to execute.
      view->Hide();
      ADD_FAILURE() << "expected an error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Only SpriteView and ImageView is supported");
    }
    view->HideInstantly();  // nothing happens, and no error
    EXPECT_FLOAT_EQ(AlphaOf(renderer), 1);
    EXPECT_TRUE(renderer->Enabled());
  }
}

TEST_F(ViewsTest, AViewWithoutActionsRaisesAndShowActivatesNothing) {
  ViewScene s;
  engine::SceneObject* bare = s.Find("Bare");
  auto* view = bare->GetComponent<SpriteView>();
  auto expectRaises = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "expected an error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Please provide transition controller");
    }
  };
  expectRaises([&] { view->Show(); });
  expectRaises([&] { view->Hide(); });
  expectRaises([&] { view->ShowAsync(); });
  expectRaises([&] { view->HideAsync(); });
  expectRaises([&] { view->ShowInstantly(); });
  expectRaises([&] { view->HideInstantly(); });
  // Show raises before it activates anything, so a failed call leaves the object as it was.
  EXPECT_FALSE(bare->ActiveSelf());
}

// ---- interface views ----

struct InterfaceScene {
  // The image and the rect transform are added after loading, once the views already exist, and
  // only then does the first frame run. The views must therefore find these components later than
  // their own creation.
  InterfaceScene() : core(kStep) {
    engine::SceneData::LoadScene(core.engine.GetScene(), "scenes/views/interface.json");
    engine::Scene& scene = core.engine.GetScene();
    image = scene.Find("Image")->AddComponent<engine::UiImage>();
    view = scene.Find("Image")->GetComponent<ImageView>();
    panel = scene.Find("Panel")->AddComponent<engine::RectTransform>();
    core.engine.Frame();
  }
  int RunToCompletion(const TaskPtr& task) {
    bool done = false;
    task->OnComplete([&done] { done = true; })->Execute();
    int frames = 0;
    while (!done && frames < 200) {
      core.engine.Frame();
      ++frames;
    }
    EXPECT_TRUE(done);
    return frames;
  }

  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiImage* image = nullptr;
  ImageView* view = nullptr;
  engine::RectTransform* panel = nullptr;
};

// The interface image follows the same rules as a sprite: the same frame bounds for the fade, and
// disabled at zero both by the task and by the instant hide.
TEST_F(ViewsTest, AnImageViewFadesItsImageAndDisablesItAtZero) {
  InterfaceScene s;
  ASSERT_EQ(s.view->Renderer(), s.image) << "found on first use, though added after the wake-up";
  TaskPtr hide = s.view->Hide();
  s.core.engine.Frame();
  EXPECT_FLOAT_EQ(s.image->GetColor().a, 1) << "not before it is executed";
  const int frames = s.RunToCompletion(hide);
  EXPECT_GE(frames, 25);
  EXPECT_LE(frames, 30);
  EXPECT_FLOAT_EQ(s.image->GetColor().a, 0);
  EXPECT_FALSE(s.image->Enabled());

  s.RunToCompletion(s.view->Show());
  EXPECT_FLOAT_EQ(s.image->GetColor().a, 1);
  EXPECT_TRUE(s.image->Enabled());

  s.view->HideInstantly();
  EXPECT_FLOAT_EQ(s.image->GetColor().a, 0);
  EXPECT_FALSE(s.image->Enabled());
}

TEST_F(ViewsTest, AnInterfaceObjectMovesByItsAnchoredPosition) {
  InterfaceScene s;
  engine::SceneObject* panel = s.panel->Owner();
  s.panel->SetAnchoredPosition({40, -300});
  // Reads x and y back, so only z changes. The value 7 is there to be overwritten if the action
  // ever applied its own z.
  panel->SetLocalPosition({panel->LocalPosition().x, panel->LocalPosition().y, 7});
  s.RunToCompletion(panel->GetComponent<View>()->Show());
  EXPECT_TRUE(panel->ActiveSelf());
  EXPECT_NEAR(s.panel->AnchoredPosition().x, 0, 1e-4f);
  EXPECT_NEAR(s.panel->AnchoredPosition().y, 0, 1e-4f);
  EXPECT_FLOAT_EQ(panel->LocalPosition().z, 7) << "only x and y of the action apply";

  panel->GetComponent<View>()->HideInstantly();
  // The same view hidden instantly: the action's y of -5 becomes the anchored position and the
  // object is deactivated in the same call.
  EXPECT_NEAR(s.panel->AnchoredPosition().y, -5, 1e-4f);
  EXPECT_FALSE(panel->ActiveSelf());
}

// ---- position actions ----

TEST_F(ViewsTest, ShowActivatesAtOnceEvenWhenTheTaskNeverRuns) {
  ViewScene s;
  engine::SceneObject* slider = s.Find("Slider");
  // The task is kept but never executed. Activation belongs to the Show call, the movement to the
  // task, so the slider is active yet still at -5 after 0.8 s.
  TaskPtr show = s.Get<View>("Slider")->Show();
  EXPECT_TRUE(slider->ActiveSelf());
  EXPECT_NE(slider->GetComponent<Actor>(), nullptr) << "the view woke with its Actor";
  s.Frames(40);
  EXPECT_FLOAT_EQ(slider->LocalPosition().y, -5);
}

TEST_F(ViewsTest, APositionShowMovesInAndAHideDeactivatesOnlyWhenItsTweenHasEnded) {
  ViewScene s;
  engine::SceneObject* slider = s.Find("Slider");
  auto* view = s.Get<View>("Slider");
  s.RunToCompletion(view->Show());
  EXPECT_TRUE(slider->ActiveSelf());
  EXPECT_EQ(slider->LocalPosition(), engine::Vec3(0, 0, 0));

  bool done = false;
  view->Hide()->OnComplete([&done] { done = true; })->Execute();
  int framesActiveAfterMoving = 0;
  // The show has just ended at y 0, so this is where the way down starts.
  float last = 0;
  for (int i = 0; i < 60 && !done; ++i) {
    s.Frames(1);
    const float y = slider->LocalPosition().y;
    EXPECT_LE(y, last);
    // Counts only frames strictly between the two ends. Any of them with the object inactive would
    // mean the hide cut off its own movement.
    if (y < 0 && y > -5) {
      EXPECT_TRUE(slider->ActiveSelf()) << "still active while it moves";
      ++framesActiveAfterMoving;
    }
    last = y;
  }
  ASSERT_TRUE(done);
  // Fifteen frames are 0.3 s of travel seen with the object still active, so a hide that jumped to
  // its end would fail here.
  EXPECT_GE(framesActiveAfterMoving, 15);
  EXPECT_FALSE(slider->ActiveSelf());
  EXPECT_EQ(slider->LocalPosition(), engine::Vec3(0, -5, 0));
}

TEST_F(ViewsTest, InstantPositionsSetThePlaceAndOnlyTheHideTypeChangesActivity) {
  ViewScene s;
  engine::SceneObject* slider = s.Find("Slider");
  auto* view = s.Get<View>("Slider");
  slider->SetLocalPosition({3, 3, 0});
  view->ShowInstantly();
  EXPECT_EQ(slider->LocalPosition(), engine::Vec3(0, 0, 0));
  EXPECT_FALSE(slider->ActiveSelf()) << "the Show type does not activate here";

  // Switched on by hand, since the instant show did not do it; otherwise the deactivation by the
  // hide could not be seen.
  slider->SetActive(true);
  view->HideInstantly();
  EXPECT_EQ(slider->LocalPosition(), engine::Vec3(0, -5, 0));
  EXPECT_FALSE(slider->ActiveSelf());

  engine::SceneObject* nudged = s.Find("Nudged");
  auto* nudge = nudged->GetComponent<View>();
  nudge->HideInstantly();
  EXPECT_EQ(nudged->LocalPosition(), engine::Vec3(1, 2, 3));
  EXPECT_TRUE(nudged->ActiveSelf());
  // Moved back to the origin, so that arriving at (1, 2, 3) again proves the task moved it.
  nudged->SetLocalPosition({});
  s.RunToCompletion(nudge->Hide());
  EXPECT_EQ(nudged->LocalPosition(), engine::Vec3(1, 2, 3));
  EXPECT_TRUE(nudged->ActiveSelf()) << "an action without a type never deactivates";
}

// ShowAsync executes the task itself, in the Level context, so ending that context ends the
// transition.
TEST_F(ViewsTest, ShowAsyncRunsInTheLevelContextAndDiesWithIt) {
  ViewScene s;
  engine::SceneObject* slider = s.Find("Slider");
  s.Get<View>("Slider")->ShowAsync();
  EXPECT_TRUE(slider->ActiveSelf());
  s.Frames(5);
  ASSERT_EQ(s.core.tasks->Tasks().size(), 1u);
  EXPECT_EQ(s.core.tasks->Tasks().front()->Context(), TaskContext::Level);
  s.core.tasks->KillTasksByContext(TaskContext::Level);
  // The tween belongs to the object and is stopped separately from the task, so neither can move
  // the slider afterwards.
  engine::Tweens::Kill(slider);
  s.Frames(2);
  // Taken wherever the slider has stopped, two frames after the kill. The test asks only that it
  // stays there for the next 0.6 s.
  const float y = slider->LocalPosition().y;
  s.Frames(30);
  EXPECT_FLOAT_EQ(slider->LocalPosition().y, y);
  EXPECT_TRUE(s.core.tasks->Tasks().empty());
}

// ---- groups and toggles ----

TEST_F(ViewsTest, AGroupActivatesEachViewBeforeItsTaskThenTurnsItsParticles) {
  ViewScene s;
  auto* group = s.Get<ViewGroup>("Group");
  engine::SceneObject* sparks = s.Find("Group/Sparks");
  group->ToggleGroup(true);
  // Compared before any frame: both tasks are made in list order, each view already active, and
  // the particles are on by the time the call returns.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"show A task", "show B task"}));
  EXPECT_TRUE(sparks->ActiveSelf());
  s.Frames(3);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"show A task", "show B task", "show A runs", "show B runs"}));

  Trace().clear();
  group->ToggleGroup(false);
  s.Frames(3);
  // Hiding has the same order, all tasks made first and then run. The entries carry no "
  // (inactive)", so the group did not switch the views off beforehand.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"hide A task", "hide B task", "hide A runs", "hide B runs"}));
  EXPECT_FALSE(sparks->ActiveSelf());
  EXPECT_TRUE(s.Find("Group/A")->ActiveSelf()) << "hiding leaves deactivation to the action";
}

TEST_F(ViewsTest, AGroupShownInstantlyActivatesFirst) {
  ViewScene s;
  auto* group = s.Get<ViewGroup>("Group");
  // The instant form does its work inside the call; the frames run at the end only show that
  // nothing was queued as well.
  group->ToggleGroupInstantly(true);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"show A instantly", "show B instantly"}));
  EXPECT_TRUE(s.Find("Group/Sparks")->ActiveSelf());
  Trace().clear();
  group->ToggleGroupInstantly(false);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"hide A instantly", "hide B instantly"}));
  EXPECT_FALSE(s.Find("Group/Sparks")->ActiveSelf());
  s.Frames(3);
  EXPECT_EQ(Trace().size(), 2u) << "instant transitions make no tasks";
}

TEST_F(ViewsTest, AToggleCyclesThroughViewsGroupsAndEmptyElements) {
  ViewScene s;
  auto* toggle = s.Get<ViewToggle>("Toggle");
  EXPECT_EQ(toggle->curIndex, 0);
  struct Step {
    int index;
    std::vector<std::string> trace;
  };
  // Each Next hides the current element, shows the following one and then fires its event. The
  // "runs" entries come last, as tasks wait for a frame while the event doesn't. The element at
  // index 3 shows nothing and only fires its event, and from there the index wraps to 0. The last
  // step repeats the first, so a full cycle leaves no trace behind.
  const Step steps[] = {
      {1, {"hide One instantly", "show Two task", "event two", "show Two runs"}},
      {2, {"hide Two task", "show Three instantly", "event pair", "hide Two runs"}},
      {3, {"hide Three instantly", "event none"}},
      {0, {"show One instantly", "event one"}},
      {1, {"hide One instantly", "show Two task", "event two", "show Two runs"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.index);
    Trace().clear();
    toggle->Next();
    s.Frames(3);
    EXPECT_EQ(toggle->curIndex, step.index);
    EXPECT_EQ(Trace(), step.trace);
  }
}

// With one element the following index is (0 + 1) % 1 = 0, so the same view is hidden and shown.
// Both tasks are made before either runs, and a second round must give the same trace.
TEST_F(ViewsTest, AToggleOfOneElementHidesAndShowsItAgainOnEveryNext) {
  ViewScene s;
  auto* solo = s.Get<ViewToggle>("Solo");
  for (int i = 0; i < 2; ++i) {
    Trace().clear();
    solo->Next();
    s.Frames(3);
    EXPECT_EQ(solo->curIndex, 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"hide Only task", "show Only task", "event only", "hide Only runs",
                                                 "show Only runs"}));
  }
}

TEST_F(ViewsTest, AnEmptyToggleRaisesAnIndexError) {
  ViewScene s;
  EXPECT_THROW(s.Get<ViewToggle>("Empty")->Next(), std::out_of_range);
}

TEST_F(ViewsTest, SceneCallListsReachTheViewOperations) {
  ViewScene s;
  // One event reaches the slider, the Half sprite, the group and the single-element toggle through
  // the scene's call list.
  s.Get<CustomEvent>("Button")->InvokeEvent();
  EXPECT_TRUE(s.Find("Slider")->ActiveSelf());
  // Zero before any frame has run, so this sprite was hidden instantly rather than by a task.
  EXPECT_FLOAT_EQ(AlphaOf(s.Get<engine::SpriteRenderer>("Half")), 0);
  s.Frames(40);
  EXPECT_EQ(s.Find("Slider")->LocalPosition(), engine::Vec3(0, 0, 0));
  // All tasks are made during the event, in call order, and run afterwards in that same order. The
  // trace needs no clearing, as loading the scene adds nothing to it.
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{"show A task", "show B task", "hide Only task", "show Only task", "event only",
                                      "show A runs", "show B runs", "hide Only runs", "show Only runs"}));
}

// ---- action assets ----

TEST_F(ViewsTest, ActionFilesBindTheirFieldsAndKeepDefaultsForTheRest) {
  // The loader returns the base type. A file that produced another kind of action gives null here
  // and stops the test at the assertion.
  auto fade =
      std::dynamic_pointer_cast<FadeAction>(engine::Assets::Load<ViewAction>("scenes/views/actions/fade_half.json"));
  ASSERT_TRUE(fade);
  EXPECT_FLOAT_EQ(fade->Alpha(), 0.5f);
  EXPECT_FLOAT_EQ(fade->Duration(), 0.2f);

  auto slide = std::dynamic_pointer_cast<PositionAction>(
      engine::Assets::Load<ViewAction>("scenes/views/actions/slide_out.json"));
  ASSERT_TRUE(slide);
  EXPECT_EQ(slide->GetEase(), engine::Ease::InQuad);
  EXPECT_EQ(slide->Position(), engine::Vec3(0, -5, 0));
  EXPECT_FLOAT_EQ(slide->Duration(), 0.4f);
  EXPECT_EQ(slide->GetType(), PositionAction::Type::Hide);

  auto defaults =
      std::dynamic_pointer_cast<PositionAction>(engine::Assets::Load<ViewAction>("scenes/views/actions/defaults.json"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->GetEase(), engine::Ease::Linear);
  EXPECT_FLOAT_EQ(defaults->Duration(), 1);
  // Undefined is the type of an action that sets none; such an action moves its object but never
  // changes its activity.
  EXPECT_EQ(defaults->GetType(), PositionAction::Type::Undefined);
}

// Each message has to contain the file's name and the part at fault, for example "bad_field.json"
// together with "_speed", so that a broken asset can be found from the error alone.
TEST_F(ViewsTest, BadActionFilesNameTheFileAndWhatIsWrong) {
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"bad_type.json", "ScaleAction"}, {"bad_no_type.json", "type"}, {"bad_field.json", "_speed"},
      {"bad_ease.json", "_ease"},       {"bad_value.json", "_alpha"}, {"bad_json.json", "parse"},
      {"missing.json", "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      ViewAction::LoadFile(std::string("scenes/views/actions/") + c.file);
      // Reached only when loading succeeds. An exception of another type isn't caught below and
      // makes GoogleTest fail the test.
      ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.file), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

TEST_F(ViewsTest, ASceneNamingABrokenActionFailsToLoad) {
  CoreTests::LogCapture log;
  // Uses a bare engine instead of ViewScene, because the broken template is the only one this test
  // needs.
  CoreTests::CoreScene core(kStep);
  // Parsing stands outside the expected throw and must succeed: the template itself is well
  // formed, and only the action file it names is broken.
  auto data = engine::SceneData::ParseTemplate("broken.json", R"({"objects": [{"name": "V", "components": [
          {"type": "View", "_showAction": "scenes/views/actions/bad_field.json"}]}]})");
  // The failure has to surface as a SceneDataError from the build, not be reduced to a view
  // without its action.
  EXPECT_THROW(engine::SceneData::Build(*data, core.engine.GetScene().Root()), engine::SceneDataError);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
