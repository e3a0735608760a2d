// The lock's opening and the power lines' fill, on real objects loaded from small templates, with
// the real sound service behind a recorder. The frame step 1/32 s is exact in binary, so fill
// lengths add up without rounding and frame counts can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/register_types.h"
#include "core/tasks_controller.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/particles.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/time.h"
#include "engine/window.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"

namespace BriskoGames::NolvexProject {
namespace {

// At the default speed of 5 a frame adds 5/32 = 0.15625 to a line, and at speed 4 it adds exactly
// 1/8. The expected frame counts further down (26, 26 and 13 frames of growth, 8 frames from sound
// to first growth) are derived from this step, so a different value means working them out again.
constexpr float kStep = 1.0f / 32;

// Passes every call to the real service and notes which sounds were asked for, and when.
class RecordingAudio final : public IAudioController {
 public:
  // The real service is called first, so the task kept in the record is the very one the caller
  // gets. Tests can therefore follow the sound's fading and release through Last(). The frame
  // noted here is compared with PropScene::Frame(), so both counters have to agree.
  TaskPtr Play(std::string_view name) override {
    TaskPtr task = real->Play(name);
    plays.push_back({engine::Time::FrameCount(), std::string(name), task});
    return task;
  }
  // Stops and releases are passed on without a record. Tests see their effect on the sound task
  // itself, through Fading() and Source().
  void Stop(std::string_view name) override { real->Stop(name); }
  void Stop(std::string_view name, bool fadeout) override { real->Stop(name, fadeout); }
  void ReleaseTask(const TaskPtr& task) override { real->ReleaseTask(task); }

  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& p : plays) n += p.name == name;
    return n;
  }
  // Frame numbers in the order of the calls, one entry per Play. Comparing the result with a
  // one-element list checks the frame and that the sound was asked for once.
  std::vector<int64_t> Frames(const std::string& name) const {
    std::vector<int64_t> out;
    for (const auto& p : plays) {
      if (p.name == name) out.push_back(p.frame);
    }
    return out;
  }
  // Searches from the newest entry back. The result is null when the sound was never asked for,
  // and also when its task is not a PlaySoundTask, so callers assert on it before they use it.
  std::shared_ptr<PlaySoundTask> Last(const std::string& name) const {
    for (auto it = plays.rbegin(); it != plays.rend(); ++it) {
      if (it->name == name) return std::dynamic_pointer_cast<PlaySoundTask>(it->task);
    }
    return nullptr;
  }

  struct Played {
    int64_t frame;
    std::string name;
    TaskPtr task;
  };
  // Not owned. PropScene fills it before the recorder is registered, because the calls above use
  // it without a null check.
  AudioController* real = nullptr;
  std::vector<Played> plays;
};

struct PropScene {
  // The sound system is built from core.engine, so core has to be declared before it in the member
  // list. In the same way it is destroyed before core.
  PropScene() : core(kStep), audioSystem(core.engine, engine::AudioOutput::Silent) {
    auto* root = engine::SceneData::Instantiate(*engine::SceneData::LoadTemplate("scenes/views/audio.json"), nullptr);
    // The order matters from here on. The real controller is found first, then the recorder takes
    // its place in the registry, and the scene with the lock and the lines is loaded last, so that
    // its objects can find nothing but the recorder.
    audio.real = root->GetComponent<AudioController>();
    Context::Remove<IAudioController>();
    Context::Set<IAudioController>(&audio);
    engine::SceneData::LoadScene(core.engine.GetScene(), "scenes/views/lock_power.json");
    core.engine.Frame();  // every start step has run
  }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  // The fill is the y size of the segment's renderer. The x size is its width, which filling must
  // leave alone.
  float Filled(const std::string& path) { return Get<PowerPartView>(path)->Renderer()->Size().y; }
  int64_t Frame() { return core.FrameCount(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Executes the task with a completion flag; the caller runs the frames.
  void Execute(const TaskPtr& task, bool& done) {
    // The callback keeps a reference to the flag, so the flag has to live as long as the task can
    // still complete. It is cleared first, so a test may use one flag for several tasks.
    done = false;
    task->OnComplete([&done] { done = true; })->Execute();
  }
  // Returns the number of frames run until the completion callback was seen. The default limit of
  // 400 frames is 12.5 s, well above the 2.2 s or so of a whole line. On a timeout the expectation
  // fails and the limit is returned, so the test goes on to its other checks.
  int RunToCompletion(const TaskPtr& task, int limit = 400) {
    bool done = false;
    Execute(task, done);
    int frames = 0;
    while (!done && frames < limit) {
      core.engine.Frame();
      ++frames;
    }
    EXPECT_TRUE(done) << "the task did not complete in " << limit << " frames";
    return frames;
  }

  RecordingAudio audio;  // before the scene: the registry points at it until the end
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::AudioSystem audioSystem;
};

class LockPowerTest : public ::testing::Test {
 protected:
  // The types have to be registered before the first template is loaded. The other fixture does
  // the same for itself, so either suite can run alone under a filter, and both registrations run
  // twice in one process when both suites run.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterViewTypes();
  }
  // Asset paths are relative to this root. It is set for each test and cleared afterwards, because
  // the other fixture points it at the game's own assets.
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_TEST_DATA); }
  void TearDown() override { engine::Assets::SetRoot({}); }
};

// Tests compare the returned pointer with the sprite on the view, not the contents. This relies on
// Load giving the same object for the same path as long as it is in use.
std::shared_ptr<engine::Sprite> LockFrame(int i) {
  return engine::Assets::Load<engine::Sprite>("scenes/views/sprites/lock_" + std::to_string(i) + ".json");
}

// ---- the lock ----

TEST_F(LockPowerTest, OpenMakesATaskThatDoesNothingUntilExecuted) {
  PropScene s;
  auto* lock = s.Get<Lock>("Lock");
  auto task = lock->Open();
  // 20 frames are 0.625 s, twice the 0.3 s shake, so an opening that started by itself would have
  // shown its dust, its sound and its frames by now.
  s.Frames(20);
  EXPECT_EQ(s.audio.Count("LockBigOpen"), 0);
  EXPECT_FALSE(s.Get<engine::ParticleSystem>("Lock/Dust")->IsPlaying());
  EXPECT_EQ(s.Get<SpriteView>("Lock")->Sprite(), LockFrame(0));
  EXPECT_EQ(s.Find("Lock")->LocalPosition(), engine::Vec3(1, 2, 0));
}

TEST_F(LockPowerTest, OpeningPlaysDustSoundAndAShakeThenOneFramePerFrame) {
  PropScene s;
  engine::SceneObject* object = s.Find("Lock");
  auto* view = s.Get<SpriteView>("Lock");
  auto* dust = s.Get<engine::ParticleSystem>("Lock/Dust");
  view->SetSprite(nullptr);  // so that the first frame shows as a change

  bool done = false;
  s.Execute(s.Get<Lock>("Lock")->Open(), done);
  // Collects each change of sprite with its frame number. The view was emptied above because it
  // starts out with frame 0, which would otherwise be noted in the first pass, while the shake is
  // still running.
  std::vector<std::pair<int64_t, std::shared_ptr<engine::Sprite>>> shown;
  float widest = 0;
  int64_t started = -1, completed = -1;
  for (int i = 0; i < 60 && completed < 0; ++i) {
    s.Frames(1);
    // The dust marks the start of the opening, and the sound and the length of the shake are
    // measured from this frame.
    if (started < 0 && dust->IsPlaying()) started = s.Frame();
    const engine::Vec3 p = object->LocalPosition();
    // The shake moves the lock along x only, about its resting place at (1, 2, 0). The largest
    // distance from x = 1 is kept and checked against the limits after the loop.
    EXPECT_FLOAT_EQ(p.y, 2);
    widest = std::max(widest, std::fabs(p.x - 1));
    if (view->Sprite() && (shown.empty() || shown.back().second != view->Sprite())) {
      shown.emplace_back(s.Frame(), view->Sprite());
      EXPECT_EQ(p, engine::Vec3(1, 2, 0)) << "the frames start once the shake is over";
    }
    if (done) completed = s.Frame();
  }
  ASSERT_GE(completed, 0);
  ASSERT_GE(started, 0) << "the dust plays";
  EXPECT_EQ(s.audio.Frames("LockBigOpen"), (std::vector<int64_t>{started})) << "with the dust, once";
  EXPECT_GT(widest, 0.02f);
  EXPECT_LE(widest, 0.07f + 1e-5f);

  ASSERT_EQ(shown.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[i].second, LockFrame(i));
    EXPECT_EQ(shown[i].first, shown[0].first + i) << "one frame per frame";
  }
  // The shake lasts 0.3 s (about ten frames) before the first frame shows.
  EXPECT_GE(shown[0].first - started, 10);
  // 0.3 s is 9.6 frames, so the wait ends on the tenth at the earliest. The two frames above that
  // leave room for the steps between the shake and the first sprite.
  EXPECT_LE(shown[0].first - started, 12);
  EXPECT_GT(completed, shown[2].first);
  EXPECT_LE(completed, shown[2].first + 2);
  EXPECT_EQ(object->LocalPosition(), engine::Vec3(1, 2, 0));
}

TEST_F(LockPowerTest, ASecondOpeningShakesAndClicksAgainButShowsNoFrames) {
  PropScene s;
  auto* lock = s.Get<Lock>("Lock");
  auto* dust = s.Get<engine::ParticleSystem>("Lock/Dust");
  s.RunToCompletion(lock->Open());
  // Without this the dust of the first opening could still be playing, and the check after the
  // second one would prove nothing.
  dust->Stop(true);
  ASSERT_FALSE(dust->IsPlaying());

  const int frames = s.RunToCompletion(lock->Open());
  EXPECT_EQ(s.audio.Count("LockBigOpen"), 2);
  EXPECT_TRUE(dust->IsPlaying());
  EXPECT_EQ(s.Get<SpriteView>("Lock")->Sprite(), LockFrame(2));
  // The shake takes 10 frames (0.3 s is 9.6), and the bound leaves four more for starting and
  // finishing the task.
  EXPECT_LE(frames, 14) << "the shake alone";
}

// A room's own instruction that opens the lock on the way and goes on once it is open.
engine::Routine OpenThenMark(engine::Handle<Lock> lock, std::vector<std::string>* marks) {
  // The body runs when the routine is advanced, not when it is made, so this mark also shows that
  // the task has begun. The list is passed as a pointer and has to outlive the routine.
  marks->push_back("before");
  // Yielding the inner routine hands the following frames to it. The line after this one is
  // reached when the whole opening is over.
  co_yield lock.Get()->OpenInstruction();
  marks->push_back("after");
}

TEST_F(LockPowerTest, TheOpeningRunsAsANestedStepOfARoomsOwnInstruction) {
  PropScene s;
  auto* lock = s.Get<Lock>("Lock");
  auto* view = s.Get<SpriteView>("Lock");
  {
    // The routine is held for two frames and then destroyed at the end of the block without being
    // given to a task. No sound may come from that, since making an instruction must have no
    // effect of its own.
    engine::Routine unused = lock->OpenInstruction();
    s.Frames(2);
  }
  EXPECT_EQ(s.audio.Count("LockBigOpen"), 0) << "made but never advanced";

  std::vector<std::string> marks;
  std::vector<std::string> atLastFrame;
  bool done = false;
  s.Execute(AsyncTask::Create(OpenThenMark(lock, &marks)), done);
  for (int i = 0; i < 60 && !done; ++i) {
    s.Frames(1);
    // Copies the marks once, in the first frame that shows the last sprite. If the outer routine
    // did not wait for the inner one, "after" would already be among them.
    if (atLastFrame.empty() && view->Sprite() == LockFrame(2)) atLastFrame = marks;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(s.audio.Count("LockBigOpen"), 1);
  EXPECT_TRUE(s.Get<engine::ParticleSystem>("Lock/Dust")->IsPlaying());
  EXPECT_EQ(atLastFrame, (std::vector<std::string>{"before"})) << "the room's step waits for the whole opening";
  EXPECT_EQ(marks, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(s.Find("Lock")->LocalPosition(), engine::Vec3(1, 2, 0));
}

// ---- power lines ----

TEST_F(LockPowerTest, ALineStartsEmptyWithItsLengthsSummed) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  // The three segments are 4, 4 and 2 long, and progress is the filled length divided by this sum
  // of 10.
  EXPECT_FLOAT_EQ(line->TotalLength(), 10);
  EXPECT_FLOAT_EQ(line->Progress(), 0);
  EXPECT_FLOAT_EQ(line->Speed(), 5);
  for (const char* part : {"Line/P0", "Line/P1", "Line/P2"}) {
    EXPECT_FLOAT_EQ(s.Filled(part), 0) << part;
    EXPECT_FLOAT_EQ(s.Get<PowerPartView>(part)->Renderer()->Size().x, 0.5f) << part;
  }
  EXPECT_FLOAT_EQ(s.Get<PowerPartView>("Line/P2")->Length(), 2);
}

TEST_F(LockPowerTest, ALineOfTenAtTheDefaultSpeedFillsInAboutTwoSecondsAfterTheStartWait) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  const int frames = s.RunToCompletion(line->Play());
  const float seconds = frames * kStep;
  // 10 units at 5 a second take 2 s, and the wait before the fill adds 0.2 s. The lower bound is
  // 70.4 frames, and the six frames above it cover the lost overflow and the steps between the
  // phases.
  EXPECT_GE(seconds, 2.2f);
  EXPECT_LE(seconds, 2.2f + 6 * kStep);
  EXPECT_FLOAT_EQ(line->Progress(), 1);
  EXPECT_FLOAT_EQ(line->CurrentLength(), 10);
  EXPECT_FLOAT_EQ(s.Filled("Line/P0"), 4);
  EXPECT_FLOAT_EQ(s.Filled("Line/P1"), 4);
  EXPECT_FLOAT_EQ(s.Filled("Line/P2"), 2);
}

TEST_F(LockPowerTest, SegmentsGrowOneAfterAnotherAndTheOverflowOfAFrameIsLost) {
  PropScene s;
  const std::vector<std::string> parts = {"Line/P0", "Line/P1", "Line/P2"};
  const std::vector<float> lengths = {4, 4, 2};
  bool done = false;
  s.Execute(s.Get<PowerView>("Line")->Play(), done);
  // The lengths seen in the previous frame, and the number of frames in which each segment grew.
  std::vector<float> last(3, 0);
  std::vector<int> growing(3, 0);
  for (int i = 0; i < 200 && !done; ++i) {
    s.Frames(1);
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const float filled = s.Filled(parts[k]);
      EXPECT_GE(filled, last[k]) << parts[k];
      // Whenever a segment has grown, those before it must be full and those after it empty. This
      // catches two segments filling at once as well as a wrong order.
      if (filled > last[k]) {
        ++growing[k];
        for (std::size_t j = 0; j < k; ++j) EXPECT_FLOAT_EQ(s.Filled(parts[j]), lengths[j]) << "in order";
        for (std::size_t j = k + 1; j < parts.size(); ++j) EXPECT_FLOAT_EQ(s.Filled(parts[j]), 0) << "in order";
      }
      last[k] = filled;
    }
  }
  ASSERT_TRUE(done);
  // 5/32 a frame: 4 takes 25.6 frames, so the 26th overflows and its surplus is dropped.
  EXPECT_EQ(growing, (std::vector<int>{26, 26, 13}));
  // Without any loss 10 / (5/32) would be 64 frames, and here it is 65. Two segments end at 26 *
  // 5/32 = 4.0625 and lose 0.0625 each, the last ends at 13 * 5/32 = 2.03125 and loses 0.03125.
  // Together that is exactly one frame's worth.
  EXPECT_GT(26 + 26 + 13, 10 / (5 * kStep)) << "longer than length / speed";
}

TEST_F(LockPowerTest, AnExactlyFullSegmentMovesOnAFrameLaterAndADelayPausesAThirdOfIt) {
  PropScene s;
  auto* line = s.Get<PowerView>("Delayed");
  line->SetSpeed(4);  // 1/8 a frame: the first segment of length 1 is full after exactly 8 frames
  bool done = false;
  s.Execute(line->Play(), done);
  int64_t firstFull = -1, secondStarts = -1;
  float progressAtFull = -1;
  for (int i = 0; i < 200 && !done; ++i) {
    s.Frames(1);
    // The exact comparison works because eighths add up to 1 without rounding. The line notices
    // the end of a segment by the excess that comes back, and in this frame there is none, so it
    // tries the full segment once more in the next.
    if (firstFull < 0 && s.Filled("Delayed/P0") == 1) {
      firstFull = s.Frame();
      progressAtFull = line->Progress();
    } else if (firstFull >= 0 && s.Frame() == firstFull + 1) {
      EXPECT_FLOAT_EQ(line->Progress(), progressAtFull) << "the complete overflow adds nothing";
      EXPECT_FLOAT_EQ(s.Filled("Delayed/P1"), 0);
    }
    if (secondStarts < 0 && s.Filled("Delayed/P1") > 0) secondStarts = s.Frame();
  }
  ASSERT_TRUE(done);
  ASSERT_GE(firstFull, 0);
  // The line is 2.5 long in all, so the full first segment of length 1 is a progress of 0.4.
  EXPECT_FLOAT_EQ(progressAtFull, 1 / 2.5f);
  // Without a delay the second segment grows two frames after the first is full; 0.9 pauses 0.3 s.
  const float pause = (secondStarts - firstFull - 2) * kStep;
  // A third of the delay of 0.9 is 0.3 s, or 9.6 frames. The pause is therefore 10 frames at
  // least, and the upper bound allows up to 12.
  EXPECT_GE(pause, 0.3f);
  EXPECT_LE(pause, 0.3f + 3 * kStep);
}

TEST_F(LockPowerTest, EffectsFireOnceAtTheirProgressUntilTheNextReset) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  auto* middle = s.Get<engine::ParticleSystem>("Line/Middle");
  // The second round runs after a Reset, so each count must equal the round: once per fill, and
  // again once the reset has cleared the flags.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    bool done = false;
    s.Execute(line->Play(), done);
    int64_t firstGrowth = -1, middleFired = -1, full = -1;
    float before = 0;
    for (int i = 0; i < 200 && !done; ++i) {
      s.Frames(1);
      if (firstGrowth < 0 && s.Filled("Line/P0") > 0) firstGrowth = s.Frame();
      if (middleFired < 0 && middle->IsPlaying()) {
        middleFired = s.Frame();
        // The effect belongs to the frame in which progress crosses its mark: at or above 0.5 now,
        // and still below it in the frame before.
        EXPECT_GE(line->Progress(), 0.5f);
        EXPECT_LT(before, 0.5f);
      }
      if (full < 0 && line->Progress() == 1) full = s.Frame();
      before = line->Progress();
    }
    ASSERT_TRUE(done);
    // Some frames beyond completion, so that an effect fired late or twice would be counted too.
    s.Frames(20);
    EXPECT_EQ(s.audio.Count("Spark"), round);
    EXPECT_EQ(s.audio.Count("Finish"), round);
    EXPECT_EQ(s.audio.Frames("Spark").back(), firstGrowth) << "progress 0 fires on the first fill frame";
    EXPECT_EQ(s.audio.Frames("Finish").back(), full);
    EXPECT_GE(middleFired, 0);
    for (const auto& effect : line->Effects()) EXPECT_TRUE(effect.executed);

    // Clears the flags of the effects along with the progress and the drawn lengths. Without that
    // the next round would fire nothing.
    line->Reset();
    for (const auto& effect : line->Effects()) EXPECT_FALSE(effect.executed);
    EXPECT_FLOAT_EQ(line->Progress(), 0);
    EXPECT_FLOAT_EQ(s.Filled("Line/P0"), 0);
    // The test finds the moment of firing by IsPlaying(), so the particles have to be still before
    // the next round begins.
    middle->Stop(true);
  }
}

TEST_F(LockPowerTest, TheLoopSoundPlaysWhileFillingAndFadesOutAtTheEnd) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  bool done = false;
  s.Execute(line->Play(), done);
  while (s.audio.Count("EnergyLoop") == 0 && s.Frame() < 10) s.Frames(1);
  // The loop sound is asked for at the start of the 0.2 s wait, which makes this frame the zero
  // point for measuring the wait.
  const int64_t started = s.Frame();
  auto loop = s.audio.Last("EnergyLoop");
  ASSERT_TRUE(loop);
  ASSERT_NE(loop->Source(), nullptr);
  s.Frames(1);
  EXPECT_TRUE(loop->Source()->IsPlaying());
  int64_t firstGrowth = -1;
  while (!done) {
    s.Frames(1);
    if (firstGrowth < 0 && s.Filled("Line/P0") > 0) firstGrowth = s.Frame();
  }
  // Seven frames of 1/32 s make the 0.2 s wait, and the fill goes on in the step after.
  EXPECT_EQ(firstGrowth - started, 8) << "0.2 s pass before the fill starts";
  // The fill completes without waiting for the sound, so the fade is still running at this point.
  EXPECT_TRUE(loop->Fading()) << "stopped with its fade-out";
  // 12 frames are 0.375 s, enough for the fade to end. After that the task no longer has a source.
  s.Frames(12);
  EXPECT_EQ(loop->Source(), nullptr) << "faded out and released";
}

TEST_F(LockPowerTest, AResetStopsTheLoopAtOnceAndCutsTheRunningFill) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  bool done = false;
  int updates = 0;
  TaskPtr fill = line->Play()->OnUpdate([&updates] { ++updates; });
  s.Execute(fill, done);
  // 20 frames are 0.625 s. About 0.2 s of it is the wait, and the rest fills the first segment
  // past 1 but not to its end, so the reset below meets a fill in progress.
  s.Frames(20);
  auto loop = s.audio.Last("EnergyLoop");
  ASSERT_TRUE(loop);
  // Taken before the reset, because a task that has finished with its sound gives up its source
  // and could no longer be asked for it.
  engine::AudioSource* source = loop->Source();
  ASSERT_NE(source, nullptr);
  ASSERT_GT(s.Filled("Line/P0"), 1);
  line->Reset();
  EXPECT_FALSE(loop->Fading());
  EXPECT_FALSE(source->IsPlaying()) << "no fade";
  EXPECT_FLOAT_EQ(s.Filled("Line/P0"), 0);
  const int updatesAtReset = updates;
  // 6.25 s, far longer than a whole fill takes. A fill that restarted or merely paused would show
  // in the lengths, in the update count or as a second loop sound.
  s.Frames(200);
  EXPECT_FLOAT_EQ(s.Filled("Line/P0"), 0) << "the cut fill does not start over";
  EXPECT_FLOAT_EQ(line->Progress(), 0);
  EXPECT_FALSE(done) << "a cut line never reports the power as arrived";
  EXPECT_EQ(updates, updatesAtReset);
  EXPECT_EQ(s.audio.Count("EnergyLoop"), 1);
  EXPECT_FALSE(s.Get<engine::ParticleSystem>("Line/Middle")->IsPlaying());

  // Power given again fills from empty and arrives; the cut task stays quiet until the level goes.
  s.RunToCompletion(line->Play());
  EXPECT_FLOAT_EQ(line->Progress(), 1);
  EXPECT_FALSE(done);
  // The cut fill is still held by the task controller. Ending the level's tasks removes it, and
  // being killed does not count as completing, so its flag stays false.
  s.core.tasks->KillTasksByContext(TaskContext::Level);
  s.Frames(1);
  EXPECT_TRUE(s.core.tasks->Tasks().empty());
  EXPECT_FALSE(done);
}

// What counts is whether the fill's own steps have begun when Reset is called. A task that is
// still in its start delay, or not yet executed, begins afterwards and fills the line as usual.
TEST_F(LockPowerTest, AResetCutsOnlyFillsThatHaveBegun) {
  struct Case {
    const char* name;
    float delay;   // of the fill task, executed before the reset
    bool execute;  // false: made before the reset, executed after it
    bool arrives;
  };
  const Case cases[] = {
      {"running", 0, true, false},
      {"still in its start delay", 1, true, true},
      {"made but not executed", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropScene s;
    auto* line = s.Get<PowerView>("Line");
    bool done = false;
    TaskPtr fill = line->Play()->SetDelay(c.delay)->OnComplete([&done] { done = true; });
    if (c.execute) fill->Execute();
    // After 3 frames, about 0.09 s, the undelayed fill is still in its 0.2 s wait, so "running"
    // does not need any energy in the line. The delay of 1 s is 32 frames and has hardly started.
    s.Frames(3);
    line->Reset();
    if (!c.execute) fill->Execute();
    // 6.25 s cover the longest case, a delay of 1 s followed by a fill of about 2.2 s.
    s.Frames(200);
    EXPECT_EQ(done, c.arrives);
    EXPECT_FLOAT_EQ(line->Progress(), c.arrives ? 1 : 0);
  }
}

TEST_F(LockPowerTest, ALineWithoutSegmentsWaitsStopsItsSoundAndCompletes) {
  PropScene s;
  auto* line = s.Get<PowerView>("Empty");
  const int frames = s.RunToCompletion(line->Play());
  EXPECT_GE(frames * kStep, 0.2f);
  EXPECT_LE(frames * kStep, 0.2f + 5 * kStep);
  // The total length is zero here, and progress must still be a plain 0 and not the result of a
  // division by it. The task completes all the same, after the 0.2 s wait.
  EXPECT_FLOAT_EQ(line->Progress(), 0);
  auto loop = s.audio.Last("EnergyLoop");
  ASSERT_TRUE(loop);
  EXPECT_TRUE(loop->Fading());
}

TEST_F(LockPowerTest, APartialPlayStopsAtItsShareAndALaterPlayGoesOnFromThere) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  s.RunToCompletion(line->Play(0.32f));
  // The target is 0.32 * 10 = 3.2, which lies between two steps: 20 frames give 3.125 and 21 would
  // give 3.28125. The last step is therefore cut to end on the target. The middle effect at 0.5
  // stays silent.
  EXPECT_NEAR(line->Progress(), 0.32f, 1e-5f);
  EXPECT_NEAR(s.Filled("Line/P0"), 3.2f, 1e-5f);
  EXPECT_FLOAT_EQ(s.Filled("Line/P1"), 0);
  EXPECT_FALSE(s.Get<engine::ParticleSystem>("Line/Middle")->IsPlaying());
  auto first = s.audio.Last("EnergyLoop");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Fading());

  s.RunToCompletion(line->Play(1));
  EXPECT_FLOAT_EQ(line->Progress(), 1);
  EXPECT_TRUE(s.Get<engine::ParticleSystem>("Line/Middle")->IsPlaying());
  // The second play goes on from 3.2 without a reset, so the effect at progress 0 has already been
  // used and does not fire again.
  EXPECT_EQ(s.audio.Count("Spark"), 1);
}

TEST_F(LockPowerTest, PlayAsyncFillsInTheLevelContext) {
  PropScene s;
  auto* line = s.Get<PowerView>("Line");
  line->PlayAsync();
  s.Frames(20);
  ASSERT_EQ(s.core.tasks->Tasks().size(), 2u);  // the fill and its loop sound
  // Both tasks must belong to the level, so that killing the level's tasks ends the fill together
  // with its sound.
  for (const auto& task : s.core.tasks->Tasks()) EXPECT_EQ(task->Context(), TaskContext::Level);
  EXPECT_GT(line->Progress(), 0);
}

TEST_F(LockPowerTest, ALineThatIsNotResetAtStartKeepsItsDrawnLengths) {
  PropScene s;
  EXPECT_FLOAT_EQ(s.Filled("Kept/P0"), 2);
  s.Get<PowerView>("Kept")->Reset();
  EXPECT_FLOAT_EQ(s.Filled("Kept/P0"), 0);
}

TEST_F(LockPowerTest, AddLengthKeepsTheSegmentWithinItsLengthAndReturnsTheExcess) {
  PropScene s;
  auto* part = s.Get<PowerPartView>("Kept/P0");
  // The segment is drawn with a length of 2 in the scene, so it is emptied before the cases begin.
  part->Reset();
  struct Case {
    float add, excess, filled;
  };
  // The cases run on one segment of length 2 and build on each other: 1.5 fits, 0.5 fills it
  // exactly with no excess, and the next 0.25 comes back whole. Adding 0 to a full segment returns
  // 0, so their order must be kept.
  const Case cases[] = {{1.5f, 0, 1.5f}, {0.5f, 0, 2}, {0.25f, 0.25f, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    EXPECT_FLOAT_EQ(part->AddLength(c.add), c.excess);
    EXPECT_FLOAT_EQ(part->Renderer()->Size().y, c.filled);
    EXPECT_FLOAT_EQ(part->Renderer()->Size().x, 0.5f);
  }
}

TEST_F(LockPowerTest, InvertTurnsEverySegmentAboutItsFarEndAndTwiceRestoresTheLayout) {
  PropScene s;
  auto* line = s.Get<PowerView>("Elbow");
  engine::SceneObject* up = s.Find("Elbow/Up");
  engine::SceneObject* right = s.Find("Elbow/Right");
  engine::SceneObject* spark = s.Find("Elbow/Spark");
  // Turning an object leaves small rounding errors, so positions and directions are compared with
  // a tolerance.
  auto near = [](engine::Vec2 a, engine::Vec2 b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
  };

  line->Invert();
  EXPECT_TRUE(line->inverted);
  // The first segment ran up from (-3, -4) by 2 and the second ran right from (-3, -2) by 3. Each
  // now starts where it used to end, at (-3, -2) and (0, -2), and points the other way.
  EXPECT_TRUE(near(up->Position().xy(), {-3, -2}));
  EXPECT_TRUE(near(right->Position().xy(), {0, -2}));
  EXPECT_TRUE(near(up->Up(), {0, -1})) << "turned half round";
  EXPECT_TRUE(near(right->Up(), {-1, 0}));
  // The segments add up to (3, 2), so the spark goes from (0, -2) back to (-3, -4), the end of the
  // inverted line.
  EXPECT_TRUE(near(spark->Position().xy(), {-3, -4})) << "moved back by the sum of the segments";
  ASSERT_EQ(line->Parts().size(), 2u);
  // The list is reversed as well. Filling follows this order, so without that the energy would
  // start in the middle of the line.
  EXPECT_EQ(line->Parts()[0].Get(), right->GetComponent<PowerPartView>());

  // Filling now starts at the far end of what was the last segment.
  s.RunToCompletion(line->Play());
  EXPECT_FLOAT_EQ(line->Progress(), 1);

  line->Invert();
  EXPECT_FALSE(line->inverted);
  EXPECT_TRUE(near(up->Position().xy(), {-3, -4}));
  EXPECT_TRUE(near(right->Position().xy(), {-3, -2}));
  EXPECT_TRUE(near(up->Up(), {0, 1}));
  EXPECT_TRUE(near(right->Up(), {1, 0}));
  EXPECT_TRUE(near(spark->Position().xy(), {0, -2}));
  EXPECT_EQ(line->Parts()[0].Get(), up->GetComponent<PowerPartView>());
}

// ---- the game's ready-made assets ----

class GamePropsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterViewTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  void TearDown() override { engine::Assets::SetRoot({}); }
};

TEST_F(GamePropsTest, EveryViewActionOfTheGameLoads) {
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(NOLVEX_ASSET_DIR) / "view_actions")) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_NO_THROW(ViewAction::LoadFile("view_actions/" + entry.path().filename().string()));
    ++count;
  }
  // An empty folder would pass the loop without a single check, so a minimum number of files is
  // required.
  EXPECT_GE(count, 4);
}

// ---- lines laid out from a route ----

bool Near(engine::Vec2 a, engine::Vec2 b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}

// The game's line, included the way a room includes it, with the route given in the room's units.
struct RouteScene {
  explicit RouteScene(const std::string& line) : core(kStep) {
    // The room is raised by 1.4 so that its units differ from world units. A route wrongly taken
    // as world positions would then miss by that amount. No sound service is set up here.
    auto data = engine::SceneData::ParseTemplate("route_test.json", R"({"objects": [
        {"name": "Room", "position": [0, 1.4], "children": [)" + line + "]}]}");
    engine::SceneData::Build(*data, core.engine.GetScene().Root());
    core.engine.Frame();
  }
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  PowerView* Line() { return Testing::GetOrThrow<PowerView>(core.engine.GetScene(), "Room/Line"); }

  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
};

// The points are pasted into the JSON as they are, which lets the bad-route test pass lists that
// are too short or repeat a point.
std::string LineWithRoute(const std::string& points) {
  return R"({"template": "props/power_line.json", "name": "Line", "overrides": {"": {"components": {
      "PowerRoute": {"_points": )" +
         points + "}}}}}";
}

TEST_F(GamePropsTest, ARouteBuildsOneSegmentPerLegWithItsCableAndAJointAtEveryBend) {
  RouteScene s(LineWithRoute("[[-2.5, 1.5], [-2.5, 2], [-0.7, 2], [-0.7, -1.9]]"));
  PowerView* line = s.Line();
  struct Leg {
    engine::Vec2 from, direction;
    float length;
  };
  // Four points make three legs. The last one, for example, goes from y = 2 down to y = -1.9 and
  // is 3.9 long.
  const Leg legs[] = {{{-2.5f, 1.5f}, {0, 1}, 0.5f}, {{-2.5f, 2}, {1, 0}, 1.8f}, {{-0.7f, 2}, {0, -1}, 3.9f}};
  ASSERT_EQ(line->Parts().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    PowerPartView* part = line->Parts()[i].Get();
    ASSERT_NE(part, nullptr);
    engine::SceneObject* object = part->Owner();
    EXPECT_EQ(object->Path(), "/Room/Line/Part" + std::to_string(i));
    // Positions are read in world units, so the room's offset of 1.4 is added to the route's
    // point.
    EXPECT_TRUE(Near(object->Position().xy(), legs[i].from + engine::Vec2{0, 1.4f})) << "starts on its point";
    EXPECT_TRUE(Near(object->Up(), legs[i].direction)) << "turned along its leg";
    EXPECT_NEAR(part->Length(), legs[i].length, 1e-5f);
    EXPECT_FLOAT_EQ(part->Renderer()->Size().x, 0.25f);
    EXPECT_FLOAT_EQ(part->FilledLength(), 0) << "empty until played";
    auto* cable = s.Find("Room/Line/Part" + std::to_string(i) + "/Cable")->GetComponent<engine::SpriteRenderer>();
    ASSERT_NE(cable, nullptr);
    EXPECT_NEAR(cable->Size().y, legs[i].length, 1e-5f) << "the cable is as long as the leg";
    EXPECT_FLOAT_EQ(cable->Size().x, 0.36f);
    EXPECT_LT(cable->SortingOrder(), part->Renderer()->SortingOrder()) << "the energy draws over its cable";
  }
  EXPECT_NEAR(line->TotalLength(), 0.5f + 1.8f + 3.9f, 1e-5f);
  // Joints carry the index of their route point. With four points the inner ones are 1 and 2, and
  // each is the start of the leg with the same index.
  for (int bend = 1; bend <= 2; ++bend) {
    SCOPED_TRACE(bend);
    engine::SceneObject* joint = s.Find("Room/Line/Joint" + std::to_string(bend));
    EXPECT_TRUE(Near(joint->Position().xy(), legs[bend].from + engine::Vec2{0, 1.4f}));
  }
  EXPECT_EQ(s.core.engine.GetScene().Find("/Room/Line/Joint3"), nullptr) << "no joint at the ends";
  EXPECT_EQ(s.core.engine.GetScene().Find("/Room/Line/Joint0"), nullptr);
  // The last point (-0.7, -1.9) raised by the room's 1.4 is (-0.7, -0.5).
  EXPECT_TRUE(Near(s.Find("Room/Line/Sparks")->Position().xy(), {-0.7f, -0.5f})) << "the sparks sit on the last point";
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "Power"), 0);
}

TEST_F(GamePropsTest, ARouteLineFillsFromItsFirstPointToItsLast) {
  RouteScene s(LineWithRoute("[[0, 0], [0, 2], [2, 2]]"));
  PowerView* line = s.Line();
  bool done = false;
  line->Play()->OnComplete([&done] { done = true; })->Execute();
  for (int i = 0; i < 400 && !done; ++i) {
    s.core.engine.Frame();
    const float first = line->Parts()[0]->FilledLength();
    // As soon as anything is in the second leg the first must hold its full length of 2, which
    // shows that the order of the segments follows the order of the points.
    if (line->Parts()[1]->FilledLength() > 0) {
      EXPECT_FLOAT_EQ(first, 2) << "the first leg is full first";
    }
  }
  ASSERT_TRUE(done);
  EXPECT_FLOAT_EQ(line->Progress(), 1);
  EXPECT_FLOAT_EQ(line->Parts()[1]->FilledLength(), 2);
  EXPECT_TRUE(s.Find("Room/Line/Sparks")->GetComponent<engine::ParticleSystem>()->IsPlaying())
      << "the template's own effect fires at the end";
}

// A route is checked as the room loads, before anything wakes: the error names the line.
TEST_F(GamePropsTest, ABadRouteFailsTheLoadNamingTheLineAndItsPoints) {
  struct Case {
    std::string line;
    const char* detail;
  };
  // Deliberately left open: each case that uses it adds its components and closes the list and the
  // object.
  const std::string bare = R"({"name": "Line", "components": [)";
  const Case cases[] = {
      {LineWithRoute("[]"), ""},
      {LineWithRoute("[[1, 2]]"), "two points or more, got 1"},
      {LineWithRoute("[[0, 0], [0, 1], [0, 1]]"), "point 2 is the point before it"},
      {bare + R"({"type": "PowerView"}, {"type": "PowerRoute"}]})", ""},
      {bare + R"({"type": "PowerRoute", "_points": [[0, 0], [0, 1]]}]})", "needs a PowerView beside it"},
      // Parts listed by hand besides the route would be a second, stale layout.
      {R"({"template": "props/power_line.json", "name": "Line", "overrides": {"": {
           "components": {"PowerView": {"_parts": ["Line/Extra"]}},
           "children": [{"name": "Extra", "components": [{"type": "SpriteRenderer"}, {"type": "PowerPartView"}]}]}}})",
       "lists parts of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CoreTests::LogCapture log;
    // Each case gets an engine of its own, so nothing left from one bad load can affect the next.
    CoreTests::CoreScene core(kStep);
    try {
      auto data = engine::SceneData::ParseTemplate("bad_route.json",
                                                   R"({"objects": [{"name": "Room", "children": [)" + c.line + "]}]}");
      engine::SceneData::Build(*data, core.engine.GetScene().Root());
      // Reached only when the load did not throw, which would mean that the bad route was
      // accepted.
      ADD_FAILURE() << "loaded";
    } catch (const engine::SceneDataError& e) {
      EXPECT_EQ(e.File(), "bad_route.json");
      EXPECT_EQ(e.ObjectPath(), "Room/Line");
      // The field names the route's points even when the fault is a missing PowerView or a second
      // list of parts, so the error leads to the route in each case.
      EXPECT_NE(e.Field().find("_points"), std::string::npos) << e.Field();
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.Detail();
    }
    // A failed load must also take back the objects it had already made, the room included.
    EXPECT_EQ(core.engine.GetScene().Find("/Room"), nullptr) << "nothing of the load is left";
  }
}

engine::Rgba8 PixelAt(const engine::Image& image, engine::Vec2 world, float pixelsPerUnit) {
  // The camera looks at the origin; rows are stored from the top.
  const int x = static_cast<int>(image.width / 2 + world.x * pixelsPerUnit);
  // World y grows upwards and rows grow downwards, hence the minus. At 96 pixels per unit, y = -2
  // is 192 rows below the middle of the image.
  const int row = static_cast<int>(image.height / 2 - world.y * pixelsPerUnit);
  return image.At(x, row);
}

// The props as a room includes them. Set NOLVEX_PROPS_SHOT to a file name to keep a picture.
TEST_F(GamePropsTest, TheLockAndThePowerLinePropsOpenAndFillOnScreen) {
  CoreTests::LogCapture log;
  CoreTests::CoreScene core(kStep);
  engine::Window window(core.engine);
  auto data = engine::SceneData::ParseTemplate("props_test.json", R"({"objects": [
      {"name": "Camera", "position": [0, 0, -10], "tag": "MainCamera",
       "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#202028"}]},
      {"template": "props/power_line.json", "name": "Line", "position": [-1.5, -3]},
      {"template": "props/lock.json", "name": "Lock", "position": [-1, 3]}]})");
  engine::SceneData::Build(*data, core.engine.GetScene().Root());
  core.engine.Frame();
  engine::Scene& scene = core.engine.GetScene();
  auto* line = scene.Find("Line")->GetComponent<PowerView>();
  auto* lock = scene.Find("Lock")->GetComponent<Lock>();
  ASSERT_TRUE(line && lock);
  // The view is 10 units high, twice the orthographicSize of 5, shown on 960 rows. That gives 96
  // pixels per unit, and it has to follow any change of the camera's size or the image's height.
  const float ppu = 960 / 10.0f;
  // The line starts at (-1.5, -3), so this point is one unit up along its first segment.
  const engine::Vec2 onFirstSegment{-1.5f, -2};

  // Taken after one frame but before anything is played, as the picture of the unlit line to
  // compare with.
  const engine::Image empty = window.Capture();
  bool filled = false, opened = false;
  line->Play()->OnComplete([&filled] { filled = true; })->Execute();
  lock->Open()->OnComplete([&opened] { opened = true; })->Execute();
  const char* file = std::getenv("NOLVEX_PROPS_SHOT");
  for (int i = 0; i < 400 && !(filled && opened); ++i) {
    core.engine.Frame();
    // The extra picture shows the state after 41 frames, about 1.3 s in, while the props are still
    // moving. It is written only when a file name was given.
    if (file && i == 40) window.Capture().SavePng(std::string(file) + ".mid.png");
  }
  ASSERT_TRUE(filled && opened);
  const engine::Image full = window.Capture();
  if (file) full.SavePng(file);

  const engine::Rgba8 before = PixelAt(empty, onFirstSegment, ppu);
  const engine::Rgba8 after = PixelAt(full, onFirstSegment, ppu);
  EXPECT_NE(before, after) << "the segment is drawn filled";
  EXPECT_GT(after.b, 150) << "energy is bright blue";
  EXPECT_GT(after.g, 150);
  // The first point is where the lock was placed, the second is a spot away from both props that
  // stands for the background.
  EXPECT_NE(PixelAt(full, {-1, 3}, ppu), PixelAt(full, {2.5f, 4}, ppu)) << "the lock is drawn";
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
