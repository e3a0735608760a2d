// The transition cover, loaded from a small template and driven through real frames.
#include "ui/hover_gates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core_scene.h"
#include "core/register_types.h"
#include "core/tasks_controller.h"
#include "engine/assets.h"
#include "engine/ease.h"
#include "engine/event_system.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"

namespace BriskoGames::NolvexProject {
namespace {

// Length of one frame in seconds, handed to the scene's engine. The expected opacities below are
// counted in whole steps of it, so changing it moves the sampled points of the curve.
constexpr float kStep = 0.05f;  // ten frames to a fade
constexpr float kFade = 0.5f;

// The eased opacity of a fade in after this much of it has played.
float FadeInAt(float seconds) {
  // Progress is held at 1, so a frame sampled after the end of the fade is compared with the
  // curve's end. For example 0.25 s gives a progress of 0.5, and 0.6 s gives 1 rather than 1.2.
  return engine::EaseValue(engine::Tweens::DefaultEase(), std::min(seconds / kFade, 1.0f));
}

// A cover task with the engine times at which it was asked for and ended. RunUntilDone hands its
// address to the task's completion callback, so it must stay in place until the task is done.
struct Watched {
  TaskPtr task;
  bool done = false;
  float startedAt = 0;
  float doneAt = -1;
};

struct GatesScene {
  GatesScene() : core(kStep) {
    // The path is relative to the asset root, which the fixture's SetUp has set by the time a test
    // builds this scene.
    engine::SceneData::LoadScene(core.engine.GetScene(), "scenes/gates/gates.json");
    cover = core.engine.GetScene().Find("/UI/HoverGates");
    gates = cover->GetComponent<HoverGatesController>();
    group = cover->GetComponent<engine::CanvasGroup>();
    button = core.engine.GetScene().Find("/UI/Button");
    // One frame lets the controller start, which hides the cover. The tests take this hidden state
    // as their starting point.
    core.engine.Frame();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // The task is made while the argument is evaluated and no frame runs in between, so startedAt is
  // the time of the Close or Open call itself.
  Watched Watch(TaskPtr task) {
    Watched w;
    w.task = task;
    w.startedAt = engine::Time::TimeSinceStart();
    return w;
  }
  // Runs frames, calling sample after each, until every watched task completed.
  void RunUntilDone(std::vector<Watched*> watched, const std::function<void()>& sample = {}) {
    for (Watched* w : watched) {
      w->task->OnComplete([w] {
        w->done = true;
        w->doneAt = engine::Time::TimeSinceStart();
      });
    }
    // The check comes before the frame, so no frame runs after the last task has ended and the
    // last sample belongs to the frame that ended it. The limit is 100 * 0.05 = 5 seconds, ten
    // times a fade.
    for (int frame = 0; frame < 100; ++frame) {
      bool all = true;
      for (Watched* w : watched) all = all && w->done;
      if (all) return;
      core.engine.Frame();
      if (sample) sample();
    }
    ADD_FAILURE() << "a cover task did not end in 100 frames";
  }
  // The object the pointer would take at the middle of the screen.
  engine::SceneObject* TopHit() {
    std::vector<engine::RaycastResult> hits;
    events.RaycastAll({270, 480}, hits);
    // The hits come front first. An empty list gives null, which differs from both the cover and
    // the button.
    return hits.empty() ? nullptr : hits.front().Object();
  }

  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  // These two are built on core's engine, so they must stay declared after core.
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  engine::SceneObject* cover = nullptr;
  engine::SceneObject* button = nullptr;
  HoverGatesController* gates = nullptr;
  engine::CanvasGroup* group = nullptr;
};

class HoverGatesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterGatesTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_TEST_DATA); }
  // The asset root and the template cache are global, so both are put back for whatever suite runs
  // next in the process.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
  }
};

TEST_F(HoverGatesTest, TheCoverIsHiddenAfterStartAndLetsTouchesThrough) {
  GatesScene s;
  ASSERT_NE(s.gates, nullptr);
  EXPECT_FALSE(s.cover->ActiveSelf());
  EXPECT_EQ(s.TopHit(), s.button);
}

TEST_F(HoverGatesTest, CloseFadesTheCoverInOverHalfASecondAndBlocksTouches) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  // The global context is what lets the task live through the end of a level, as
  // CoverTasksSurviveALevelChange shows.
  EXPECT_EQ(close.task->Context(), TaskContext::Global);
  std::vector<float> alphas;
  std::vector<bool> blocked, active;
  // The three lists grow together, so one index means the same frame in each of them.
  s.RunUntilDone({&close}, [&] {
    alphas.push_back(s.group->Alpha());
    blocked.push_back(s.TopHit() == s.cover);
    active.push_back(s.cover->ActiveSelf());
  });
  ASSERT_FALSE(alphas.empty());
  EXPECT_TRUE(s.cover->ActiveSelf());
  EXPECT_FLOAT_EQ(s.group->Alpha(), 1);
  EXPECT_GE(close.doneAt - close.startedAt, kFade - 1e-4f);
  // Up to three frames are allowed for the steps around the fade: 0.5 + 3 * 0.05 = 0.65 seconds at
  // most.
  EXPECT_LE(close.doneAt - close.startedAt, kFade + 3 * kStep + 1e-4f);
  // The first step (which shows the cover) runs after that frame's tweens, so the fade plays
  // from the next frame on, along the eased curve; the cover takes the pointer once it is seen.
  const std::size_t first = std::find(active.begin(), active.end(), true) - active.begin();
  // If the cover had never been shown, first would be the length of the list, and this check would
  // fail too.
  ASSERT_LE(first, 2u);
  for (std::size_t i = first; i < alphas.size(); ++i) {
    // On the frame that shows the cover nothing of the fade has played, so the offset is 0. Two
    // frames later it is 0.1 s, a fifth of the way.
    EXPECT_NEAR(alphas[i], FadeInAt((i - first) * kStep), 1e-4f) << "frame " << i;
    if (i > first) {
      EXPECT_TRUE(blocked[i]) << "frame " << i;
    }
  }
  EXPECT_GT(alphas[alphas.size() / 2], 0.f);
  EXPECT_LT(alphas[alphas.size() / 2], 1.f);
}

TEST_F(HoverGatesTest, OpenFadesTheCoverOutThenHidesItAndFreesTouches) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  s.RunUntilDone({&close});
  Watched open = s.Watch(s.gates->Open());
  std::vector<float> alphas;
  std::vector<bool> active;
  s.RunUntilDone({&open}, [&] {
    alphas.push_back(s.group->Alpha());
    active.push_back(s.cover->ActiveSelf());
  });
  ASSERT_GE(alphas.size(), 2u);
  EXPECT_EQ(open.task->Context(), TaskContext::Global);
  EXPECT_GE(open.doneAt - open.startedAt, kFade - 1e-4f);
  // Until the fade starts the cover sits at full opacity; it stays up until the fade has ended.
  const std::size_t first = std::find_if(alphas.begin(), alphas.end(), [](float a) { return a < 1; }) - alphas.begin();
  // A fade that never began would leave first at the length of the list and fail here, before the
  // indexing below.
  ASSERT_LE(first, 3u);
  for (std::size_t i = first; i < alphas.size(); ++i) {
    // The first opacity under 1 has already played one step, hence the + 1: it is compared with 1
    // - FadeInAt(0.05), not with full opacity.
    EXPECT_NEAR(alphas[i], 1 - FadeInAt((i - first + 1) * kStep), 1e-4f) << "frame " << i;
    // Hiding may fall in the same frame as the end of the fade, so the cover has to be active just
    // while something of it can be seen.
    if (alphas[i] > 1e-4f) {
      EXPECT_TRUE(active[i]) << "frame " << i;
    }
  }
  EXPECT_GT(alphas[first + 4], 0.f);
  EXPECT_LT(alphas[first + 4], 1.f);
  EXPECT_FALSE(s.cover->ActiveSelf());
  EXPECT_FLOAT_EQ(s.group->Alpha(), 0);
  EXPECT_EQ(s.TopHit(), s.button);
}

TEST_F(HoverGatesTest, OpenDuringACloseFinishesTheCloseAndFadesOutFromFull) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  // The run below watches the open task alone, so the close needs its own callback to record that
  // it ended.
  close.task->OnComplete([&] { close.done = true; });
  // Four frames are at most 0.2 s of the half second, which leaves the close part way when the
  // open comes.
  s.Frames(4);
  ASSERT_LT(s.group->Alpha(), 1.f);
  ASSERT_FALSE(close.done);
  Watched open = s.Watch(s.gates->Open());
  std::vector<float> alphas;
  s.RunUntilDone({&open}, [&] { alphas.push_back(s.group->Alpha()); });
  EXPECT_TRUE(close.done);
  // The close fade jumped to full and the open fade starts there, not at the mid-fade opacity.
  const std::size_t full = std::find(alphas.begin(), alphas.end(), 1.0f) - alphas.begin();
  ASSERT_LE(full, 2u);
  ASSERT_LT(full + 1, alphas.size());
  // One frame after full opacity exactly one step of the fade out has played. A fade begun from
  // the mid-way opacity would be lower here.
  EXPECT_NEAR(alphas[full + 1], 1 - FadeInAt(kStep), 1e-4f);
  EXPECT_GE(open.doneAt - open.startedAt, kFade - 1e-4f);
  EXPECT_FALSE(s.cover->ActiveSelf());
}

TEST_F(HoverGatesTest, TheCloseTaskEndsAtItsStepAfterAnOpenFinishesItsFade) {
  GatesScene s;
  // The callbacks store the number of the frame being run, and -1 means not yet. The counter stays
  // 0 for the first three frames, so a close that ended too early would store 0, skip the loop
  // below and fail the check on openBegan.
  int frame = 0, closedAt = -1, openBegan = -1;
  s.gates->Close()->OnComplete([&] { closedAt = frame; });
  s.Frames(3);
  s.gates->Open()->OnBegin([&] { openBegan = frame; });
  for (frame = 1; frame <= 5 && closedAt < 0; ++frame) s.core.engine.Frame();
  ASSERT_GT(openBegan, 0);
  // Its next step at the latest: in the open's first pass, or the one after.
  EXPECT_GE(closedAt, openBegan);
  EXPECT_LE(closedAt, openBegan + 1);
}

TEST_F(HoverGatesTest, ACloseDuringAnOpenKeepsTheCoverUpWhenTheOpenEnds) {
  GatesScene s;
  Watched first = s.Watch(s.gates->Close());
  s.RunUntilDone({&first});
  Watched open = s.Watch(s.gates->Open());
  s.Frames(4);
  Watched close = s.Watch(s.gates->Close());
  // Both tasks are waited for: the interrupted open must come to an end as well, and the cover is
  // examined after its last step has had its chance to hide it.
  s.RunUntilDone({&open, &close});
  EXPECT_TRUE(s.cover->ActiveSelf()) << "the interrupted open must not hide the new cover";
  EXPECT_FLOAT_EQ(s.group->Alpha(), 1);
  EXPECT_EQ(s.TopHit(), s.cover);
}

TEST_F(HoverGatesTest, CloseWhenFullyShownJumpsToClearAndFadesInAgain) {
  GatesScene s;
  Watched first = s.Watch(s.gates->Close());
  s.RunUntilDone({&first});
  ASSERT_FLOAT_EQ(s.group->Alpha(), 1);
  Watched again = s.Watch(s.gates->Close());
  std::vector<float> alphas;
  s.RunUntilDone({&again}, [&] { alphas.push_back(s.group->Alpha()); });
  // The search is for exactly 0, since the restart sets the opacity instead of fading down to it.
  const std::size_t clear = std::find(alphas.begin(), alphas.end(), 0.0f) - alphas.begin();
  ASSERT_LE(clear, 2u);
  ASSERT_LT(clear + 1, alphas.size());
  EXPECT_NEAR(alphas[clear + 1], FadeInAt(kStep), 1e-4f);
  EXPECT_FLOAT_EQ(s.group->Alpha(), 1);
  EXPECT_GE(again.doneAt - again.startedAt, kFade - 1e-4f);
  EXPECT_TRUE(s.cover->ActiveSelf());
}

TEST_F(HoverGatesTest, UnlockAfterACompletedOpenChangesNothing) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  s.RunUntilDone({&close});
  Watched open = s.Watch(s.gates->Open());
  s.RunUntilDone({&open});
  s.gates->Unlock();
  // Two more frames give a late effect of the call time to show.
  s.Frames(2);
  EXPECT_FALSE(s.cover->ActiveSelf());
  EXPECT_FLOAT_EQ(s.group->Alpha(), 0);
  EXPECT_EQ(s.TopHit(), s.button);
}

TEST_F(HoverGatesTest, UnlockMidCloseRemovesTheCoverAtOnceAndEndsTheClose) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  s.Frames(4);
  ASSERT_TRUE(s.cover->ActiveSelf());
  s.gates->Unlock();
  // These three checks run before another frame, so Unlock itself has to hide the cover, clear it
  // and stop the tween. A tween left running would raise the opacity again.
  EXPECT_FALSE(s.cover->ActiveSelf());
  EXPECT_FLOAT_EQ(s.group->Alpha(), 0);
  EXPECT_FALSE(engine::Tweens::IsTweening(s.group));
  s.RunUntilDone({&close});
  EXPECT_TRUE(close.done);
  EXPECT_EQ(s.TopHit(), s.button);
}

TEST_F(HoverGatesTest, CoverTasksSurviveALevelChange) {
  GatesScene s;
  Watched close = s.Watch(s.gates->Close());
  s.Frames(2);
  // The level's tasks are killed while the fade is part way. The close is a global task, so it
  // still runs to full opacity.
  Context::Resolve<ITasksController>()->KillTasksByContext(TaskContext::Level);
  s.RunUntilDone({&close});
  EXPECT_TRUE(close.done);
  EXPECT_FLOAT_EQ(s.group->Alpha(), 1);
}

TEST_F(HoverGatesTest, ACoverWithoutItsCanvasGroupSaysSo) {
  GatesScene s;
  // The object gets the controller but no canvas group, and no frame runs, so the error can come
  // from nowhere but the Unlock call.
  auto* bare = s.core.engine.GetScene().CreateObject("Bare")->AddComponent<HoverGatesController>();
  try {
    bare->Unlock();
    ADD_FAILURE() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "HoverGatesController on Bare has no canvas group");
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
