/*
 * Plays sequences on a headless engine with a fixed step and compares positions, scales and
 * callback order with values worked out by hand. Tweens made by the Tweens functions are handed to
 * a Sequence, which from then on decides when they start and end; Frame() moves everything on by
 * one step. Tests that check the order of callbacks use Note and RunCounted, which share frame_
 * and trace_, while others use Run or call Frame() directly. Loops, nesting, jumps, killing,
 * destroyed targets and refused children are covered on small timelines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/tween.h"

namespace engine {
namespace {

constexpr float kStep = 0.125f;

class SequenceTest : public ::testing::Test {
 protected:
  SequenceTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = kStep}) {
    engine_.Frame();  // the first frame has no time
    a_ = engine_.GetScene().CreateObject("A");
    b_ = engine_.GetScene().CreateObject("B");
  }

  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine_.Frame();
  }

  // Runs frames and notes, in order, what each callback saw and on which frame.
  std::function<void()> Note(std::string what) {
    // frame_ is read when the callback runs, not when it is made, so the note carries the frame of
    // the call. Frames played with Run are not counted.
    return [this, what] { trace_.push_back(what + "@" + std::to_string(frame_)); };
  }
  void RunCounted(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++frame_;
      engine_.Frame();
    }
  }

  Engine engine_;
  SceneObject* a_;
  SceneObject* b_;
  std::vector<std::string> trace_;
  int frame_ = 0;
};

TEST_F(SequenceTest, AppendJoinInsertAndIntervalsPlaceTweensOnTheTimeline) {
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).SetEase(Ease::Linear))         // 0 .. 0.5
      .Join(Tweens::LocalMoveY(a_, 1, 0.25f).SetEase(Ease::Linear))       // 0 .. 0.25
      .Append(Tweens::LocalMoveX(a_, 2, 0.5f).SetEase(Ease::Linear))      // 0.5 .. 1
      .Insert(0.25f, Tweens::ScaleX(b_, 2, 0.25f).SetEase(Ease::Linear))  // 0.25 .. 0.5
      .AppendInterval(0.25f)
      .AppendCallback(Note("end"));
  s.OnComplete(Note("complete"));
  // Only the appended parts count here: 0.5 + 0.5 + 0.25 = 1.25 s, since the joined and inserted
  // tweens end inside them. That is ten frames, the tenth of which brings both callbacks.
  EXPECT_FLOAT_EQ(s.Duration(), 1.25f);

  struct Expect {
    float x, y, scale;
  };
  // One row for each of the first nine frames. Frame 3 is at 0.375 s: x is at 0.75, y has ended at
  // 0.25 s, and the scale is halfway from 1 to 2.
  const Expect at[] = {{0.25f, 0.5f, 1}, {0.5f, 1, 1},  {0.75f, 1, 1.5f}, {1, 1, 2}, {1.25f, 1, 2},
                       {1.5f, 1, 2},     {1.75f, 1, 2}, {2, 1, 2},        {2, 1, 2}};
  for (const Expect& e : at) {
    RunCounted(1);
    EXPECT_NEAR(a_->LocalPosition().x, e.x, 1e-5) << frame_;
    EXPECT_NEAR(a_->LocalPosition().y, e.y, 1e-5) << frame_;
    EXPECT_NEAR(b_->LocalScale().x, e.scale, 1e-5) << frame_;
    EXPECT_TRUE(s.IsActive());
  }
  RunCounted(1);
  EXPECT_EQ(trace_, (std::vector<std::string>{"end@10", "complete@10"}));
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, GotoPutsEveryChildWhereTheTimelineHasIt) {
  int calls = 0;
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).SetEase(Ease::Linear))
      .AppendCallback([&] { ++calls; })
      .Append(Tweens::LocalMoveX(a_, 3, 0.5f).SetEase(Ease::Linear))
      .Join(Tweens::ScaleX(b_, 2, 0.25f).SetEase(Ease::Linear));
  // The second move runs from 1 to 3 over 0.5..1, so 0.75 puts x at 2; the scale ends at that very
  // moment. The jump passes the callback at 0.5 without running it.
  s.Goto(0.75f);
  EXPECT_NEAR(a_->LocalPosition().x, 2, 1e-5);
  EXPECT_EQ(b_->LocalScale().x, 2);
  s.Goto(0.25f);  // back: the later tweens return to their start first
  EXPECT_NEAR(a_->LocalPosition().x, 0.5f, 1e-5);
  EXPECT_EQ(b_->LocalScale().x, 1);
  EXPECT_NEAR(s.Elapsed(), 0.25f, 1e-6);
  EXPECT_EQ(calls, 0);
  Run(2);  // on from 0.25 to 0.5: the callback's time comes
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(a_->LocalPosition().x, 1, 1e-5);
}

TEST_F(SequenceTest, ALaterTweenReadsItsStartWhenItsTurnComes) {
  // A head turns to 30, then on to 90 while it falls.
  Sequence s = Tweens::NewSequence();
  // The second turn must start from 30, not from the 0 at which it was made: one frame is half of
  // its 0.25 s, which gives 30 + 60 / 2 = 60. Read too early, the start would give 45.
  s.Append(Tweens::LocalRotate(a_, {0, 0, 30}, 0.5f).SetEase(Ease::Linear))
      .Append(Tweens::LocalRotate(a_, {0, 0, 90}, 0.25f).SetEase(Ease::Linear))
      .Join(Tweens::LocalMoveY(a_, -2, 0.5f).SetEase(Ease::Linear));
  Run(4);
  EXPECT_NEAR(a_->LocalEulerAngles().z, 30, 1e-4);
  EXPECT_EQ(a_->LocalPosition().y, 0);
  Run(1);
  EXPECT_NEAR(a_->LocalEulerAngles().z, 60, 1e-4);
  EXPECT_NEAR(a_->LocalPosition().y, -0.5f, 1e-5);
  Run(3);
  EXPECT_NEAR(a_->LocalEulerAngles().z, 90, 1e-4);
  EXPECT_EQ(a_->LocalPosition().y, -2);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, CallbacksAndTweenEventsRunInTimelineOrder) {
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).OnStart(Note("t1 start")).OnComplete(Note("t1 done")))
      .InsertCallback(0.3f, Note("a"))
      .AppendCallback(Note("b"))
      .Append(Tweens::LocalMoveX(b_, 1, 0.25f).OnStart(Note("t2 start")).OnComplete(Note("t2 done")))
      .PrependInterval(0.25f);  // everything 0.25 s later: a at 0.55, t1 0.25..0.75, t2 0.75..1
  s.OnStart(Note("start")).OnComplete(Note("complete"));
  EXPECT_FLOAT_EQ(s.Duration(), 1);
  RunCounted(8);
  // Frame 5 is at 0.625 s, the first one past 0.55. Frame 6 is at 0.75 s, where three events fall
  // together and keep their order on the timeline: the end of t1, the callback, then the start of
  // t2.
  EXPECT_EQ(trace_, (std::vector<std::string>{"start@1", "t1 start@2", "a@5", "t1 done@6", "b@6", "t2 start@6",
                                              "t2 done@8", "complete@8"}));
}

TEST_F(SequenceTest, CompleteRunsWhatIsLeftInOrder) {
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).OnComplete(Note("t1 done")))
      .AppendCallback(Note("b"))
      .Append(Tweens::LocalMoveX(b_, 3, 0.5f).OnStart(Note("t2 start")).OnComplete(Note("t2 done")));
  s.OnComplete(Note("complete")).OnKill(Note("killed"));
  RunCounted(1);
  // Everything left runs inside this call, so all notes carry frame 1, the only frame played. The
  // second move has not started yet and still gets its start event before its end.
  s.Complete();
  EXPECT_EQ(trace_,
            (std::vector<std::string>{"t1 done@1", "b@1", "t2 start@1", "t2 done@1", "complete@1", "killed@1"}));
  EXPECT_EQ(a_->LocalPosition().x, 1);
  EXPECT_EQ(b_->LocalPosition().x, 3);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, EndlessRestartReplaysFromTheStartOfTheSequence) {
  // An amulet swinging to 10 and to -10, loop after loop.
  int loops = 0;
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalRotate(a_, {0, 0, 10}, 0.5f).SetEase(Ease::Linear))
      .Append(Tweens::LocalRotate(a_, {0, 0, -10}, 0.5f).SetEase(Ease::Linear));
  s.SetLoops(-1).OnStepComplete([&] { ++loops; });
  // The fourth value is 0 and not -10: the eighth frame ends the loop at 1 s and already shows the
  // start of the next.
  const float z[] = {5, 10, 0, 0, 5, 10, 0};  // every two frames; each loop begins again from 0
  for (float expected : z) {
    Run(2);
    EXPECT_NEAR(a_->LocalEulerAngles().z, expected, 1e-4);
  }
  EXPECT_EQ(loops, 1);
  Run(100);
  EXPECT_EQ(loops, 14);
  EXPECT_TRUE(s.IsPlaying());
}

TEST_F(SequenceTest, YoyoPlaysTheTimelineBackward) {
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).SetEase(Ease::Linear))
      .Append(Tweens::LocalMoveY(a_, 1, 0.5f).SetEase(Ease::Linear));
  s.SetLoops(2, LoopType::Yoyo);
  struct Expect {
    int frames;
    float x, y;
  };
  // Going back, the last tween is undone first: y falls from 1 to 0 over frames 9 to 12, and only
  // then x over frames 13 to 16.
  for (Expect e :
       {Expect{4, 1, 0}, Expect{4, 1, 1}, Expect{2, 1, 0.5f}, Expect{2, 1, 0}, Expect{2, 0.5f, 0}, Expect{2, 0, 0}}) {
    Run(e.frames);
    EXPECT_NEAR(a_->LocalPosition().x, e.x, 1e-5);
    EXPECT_NEAR(a_->LocalPosition().y, e.y, 1e-5);
  }
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, NestedSequencesKeepTheirOwnLoops) {
  Sequence inner = Tweens::NewSequence();
  inner.Append(Tweens::LocalMoveX(a_, 1, 0.25f).SetEase(Ease::Linear));
  inner.SetLoops(2, LoopType::Yoyo);  // out and back: 0.5 s
  Sequence outer = Tweens::NewSequence();
  outer.Append(inner).Append(Tweens::LocalMoveY(a_, 1, 0.25f).SetEase(Ease::Linear));
  outer.SetLoops(2);
  EXPECT_FLOAT_EQ(outer.Duration(), 0.75f);
  EXPECT_TRUE(inner.IsNested());
  struct Expect {
    float x, y;
  };
  // A loop of the outer sequence is six frames: two out, two back, two for y. After the sixth, y
  // is 0 because the next loop has begun; after the twelfth it stays at 1 because none follows.
  const Expect at[] = {{0.5f, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 0},  // loop 1 ends, y starts over
                       {0.5f, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}};
  for (const Expect& e : at) {
    Run(1);
    EXPECT_NEAR(a_->LocalPosition().x, e.x, 1e-5);
    EXPECT_NEAR(a_->LocalPosition().y, e.y, 1e-5);
  }
  EXPECT_FALSE(outer.IsActive());
  EXPECT_FALSE(inner.IsActive());
}

TEST_F(SequenceTest, TimingInsideASequenceBelongsToIt) {
  Tween t = Tweens::LocalMoveX(a_, 1, 0.5f).SetDelay(0.25f);
  Sequence s = Tweens::NewSequence();
  s.Append(t);
  EXPECT_FLOAT_EQ(s.Duration(), 0.75f);  // the delay is part of the tween's length
  // Once inside, the tween no longer takes loops or a kill of its own; three loops would otherwise
  // lengthen the sequence.
  t.SetLoops(3);
  t.Kill();
  EXPECT_TRUE(t.IsActive());
  EXPECT_FLOAT_EQ(s.Duration(), 0.75f);
}

TEST_F(SequenceTest, KillByTargetEndsTheWholeSequenceHoldingIt) {
  int kills = 0;
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f).SetEase(Ease::Linear))
      .Append(Tweens::LocalMoveX(b_, 1, 0.5f).SetEase(Ease::Linear));
  s.OnKill([&] { ++kills; });
  Run(1);
  EXPECT_TRUE(Tweens::IsTweening(b_));
  // The tween on b_ has not begun, yet it is found, and ending it takes the whole sequence along.
  // a_ stays where one frame brought it, 0.125 / 0.5 = 0.25.
  EXPECT_EQ(Tweens::Kill(b_), 1);
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(kills, 1);
  Run(4);
  EXPECT_NEAR(a_->LocalPosition().x, 0.25f, 1e-6);
  EXPECT_EQ(b_->LocalPosition().x, 0);
  EXPECT_EQ(TweenLayer::Current().ActiveCount(), 0u);
}

TEST_F(SequenceTest, ADestroyedTargetInsideASequenceIsSkipped) {
  bool done = false;
  Sequence s = Tweens::NewSequence();
  s.Append(Tweens::LocalMoveX(a_, 1, 0.5f)).Join(Tweens::LocalMoveX(b_, 1, 0.5f).SetEase(Ease::Linear));
  s.OnComplete([&] { done = true; });
  Run(1);
  engine_.GetScene().Destroy(a_);  // gone at the end of the next frame, halfway through
  Run(2);
  EXPECT_NEAR(b_->LocalPosition().x, 0.75f, 1e-6);
  EXPECT_TRUE(s.IsActive());
  Run(1);
  EXPECT_TRUE(done);
  EXPECT_EQ(b_->LocalPosition().x, 1);
}

TEST_F(SequenceTest, ASequenceOfOnlyACallbackCompletesAtOnce) {
  Sequence s = Tweens::NewSequence();
  s.AppendCallback(Note("call"));
  s.OnComplete(Note("complete"));
  engine_.Clock().timeScale = 0;  // even without time
  RunCounted(1);
  EXPECT_EQ(trace_, (std::vector<std::string>{"call@1", "complete@1"}));
}

TEST_F(SequenceTest, OnlyFreshTweensJoinAndAStartedSequenceStaysAsItIs) {
  Log::SetEcho(false);
  Tween old = Tweens::LocalMoveX(a_, 1, 0.5f);
  Run(1);
  Sequence s = Tweens::NewSequence();
  // One frame has already moved this tween, so it is refused, and so is the sequence itself below.
  // The sequence stays empty until the fresh tween comes.
  s.Append(old);
  EXPECT_FLOAT_EQ(s.Duration(), 0);
  EXPECT_FALSE(old.IsNested());
  s.Append(s);
  s.Append(Tweens::LocalMoveY(a_, 1, 0.5f));
  Run(1);
  // The sequence has now played a frame, so this tween and the interval after it are turned away
  // and the length stays 0.5.
  s.Append(Tweens::LocalMoveY(b_, 1, 0.5f));
  s.AppendInterval(3);
  EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
  Log::SetEcho(true);
}

TEST(SequenceEnd, TheLastChildLandsExactlyOnItsEndValueWithAnInexactStep) {
  // 1/30 s frames sum the timeline in floats that fall a hair short of its end.
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  engine.Frame();
  SceneObject* camera = engine.GetScene().CreateObject("Camera");
  bool completed = false;
  Sequence s = Tweens::NewSequence();
  s.AppendInterval(0.6f)
      .Append(Tweens::MoveX(camera, -1.2f, 0.3f).SetEase(Ease::Linear))
      .Append(Tweens::MoveX(camera, 1.2f, 0.6f).SetEase(Ease::Linear))
      .Append(Tweens::MoveX(camera, 0, 0.3f).SetEase(Ease::Linear));
  s.OnComplete([&] { completed = true; });
  // 1.8 s are about 54 frames; the limit of 120 keeps a sequence that never completes from hanging
  // the test.
  for (int i = 0; i < 120 && !completed; ++i) engine.Frame();
  ASSERT_TRUE(completed);
  EXPECT_EQ(camera->Position().x, 0.0f);
}

}  // namespace
}  // namespace engine
