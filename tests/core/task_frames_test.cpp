// Which pass runs which step: the scheduler's frame rules, driven through real engine frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core_scene.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

using Events = std::vector<std::string>;

// Looks the scheduler up on each call, so no reference is carried from one CoreScene to the next.
// It needs a live scene, because the lookup fails when no registry is set up.
ITasksController& Scheduler() {
  return *Context::Resolve<ITasksController>();
}

// An instruction-side wait that reports each advance.
class TracedWait final : public engine::Enumerator {
 public:
  TracedWait(Trace* trace, float delay) : _trace(trace), _wait(delay) {}
  bool MoveNext() override {
    // The inner wait is advanced exactly once per call and its result is recorded afterwards, so
    // one trace entry stands for one advance. A second MoveNext here would count the frame's time
    // twice.
    const bool more = _wait.MoveNext();
    _trace->Add(more ? "wait continues" : "wait ends");
    return more;
  }
  const engine::Yielded& Current() const override { return _wait.Current(); }

 private:
  // Not owned. The trace lives in the CoreScene, which has to outlast every advance of this wait.
  Trace* _trace;
  WaitTask _wait;
};

// ---- A tap executes A; A starts a sound-like task S, waits, ends; A's completion starts B ----

enum class KillInHandler { None, BeforeB, AfterB };

// Has no end of its own, so S is still listed when A completes in frame 15. That is what shows
// whether a kill made in A's completion handler reaches a listed task.
engine::Routine SoundInstruction(Trace* t) {
  for (;;) {
    t->Add("S yields");
    co_yield nullptr;
  }
}

// Each stretch between two yields is one step. a1 runs in frame 10 and a2 in frame 11; the wait
// then takes the steps of frames 12 and 13, so a3 comes in frame 14 and the completion in frame
// 15.
engine::Routine InstructionA(Trace* t) {
  t->Add("a1");
  // Executed from inside A's step, S goes on the waiting stack and is listed by the next pass. "S
  // executed" is therefore recorded one frame before "S begin".
  TracedTask::Make(t, "S", SoundInstruction(t))->OnBegin([t] { t->Add("S begin"); })->Execute();
  t->Add("S executed");
  co_yield nullptr;
  t->Add("a2");
  co_yield TracedWait(t, 0.05f);
  t->Add("a3");
}

engine::Routine InstructionB(Trace* t) {
  t->Add("b1 ends");
  co_return;
}

void ExecuteB(Trace* t) {
  auto b = AsyncTask::Create(InstructionB(t));
  // Unlike the tasks made by TracedTask::Make, a plain AsyncTask has to be entered by its address
  // here, before the pass, or the probe's list could not show it as "B".
  t->names[b.get()] = "B";
  b->OnBegin([t] { t->Add("B begin"); })->OnComplete([t] { t->Add("B complete"); })->Execute();
  t->Add("B executed");
}

// Only marks the tasks that are listed at this moment. Their own kill records appear later, in
// step two of a pass, so "kill Level" comes before "S kill" in the trace.
void KillLevel(Trace* t) {
  Scheduler().KillTasksByContext(TaskContext::Level);
  t->Add("kill Level");
}

void ArrangeExample(CoreScene& s, KillInHandler kill) {
  Trace* t = &s.trace;
  // Component updates run before the scheduler's pass of the same frame. A is therefore listed and
  // takes its first step in frame 10, although "A executed" is recorded first.
  s.driver->At(10, [t, kill] {
    auto a = AsyncTask::Create(InstructionA(t));
    t->names[a.get()] = "A";
    a->OnBegin([t] { t->Add("A begin"); })
        ->OnUpdate([t] { t->Add("A update"); })
        ->OnComplete([t, kill] {
          t->Add("A complete");
          // Both kill positions lie in step one of the pass, while B is either not executed yet or
          // still on the waiting stack. Only the order of the trace entries differs between the
          // two cases; S is killed and B survives in both.
          if (kill == KillInHandler::BeforeB) KillLevel(t);
          ExecuteB(t);
          if (kill == KillInHandler::AfterB) KillLevel(t);
        })
        ->Execute();
    t->Add("A executed");
  });
}

// The list is given in ascending position, while steps walk it from the end. A list of A, S
// therefore means that S steps before A, as in frame 11.
struct PassRow {
  int64_t frame;
  Events events;  // everything recorded in that frame, in order
  Events list;    // the scheduler's list after the pass
};

// Checks only the frames that have a row. Both comparisons are non-fatal, so one wrong frame does
// not hide the state of the later ones.
void ExpectPasses(CoreScene& s, const std::vector<PassRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE("frame " + std::to_string(row.frame));
    EXPECT_EQ(s.trace.At(row.frame), row.events);
    EXPECT_EQ(s.probe->lists[row.frame], row.list);
  }
}

TEST(TaskFrames, WorkedExamplePassByPass) {
  CoreScene s;
  // In frame 15 the completion handler executes B in step one, and the same pass lists it. As the
  // newest task B steps ahead of S, ends at once, and completes in frame 16.
  ArrangeExample(s, KillInHandler::None);
  s.RunThrough(17);
  ExpectPasses(s, {
                      {9, {}, {}},
                      // A's Act inside Execute only ticked its timer; S waits on the stack.
                      {10, {"A executed", "A begin", "A update", "a1", "S executed"}, {"A"}},
                      {11, {"S begin", "S yields", "A update", "a2"}, {"A", "S"}},
                      {12, {"S yields", "A update", "wait continues"}, {"A", "S"}},
                      {13, {"S yields", "A update", "wait ends"}, {"A", "S"}},
                      {14, {"S yields", "A update", "a3"}, {"A", "S"}},
                      {15, {"A complete", "B executed", "B begin", "b1 ends", "S yields"}, {"S", "B"}},
                      {16, {"B complete", "S yields"}, {"S"}},
                      {17, {"S yields"}, {"S"}},
                  });
}

TEST(TaskFrames, WorkedExampleWithKillInCompletionHandler) {
  // The kill reaches S in the same pass; B, still waiting to be listed, survives either way.
  struct Case {
    KillInHandler kill;
    Events frame15;
  } cases[] = {
      {KillInHandler::BeforeB, {"A complete", "kill Level", "B executed", "S kill", "B begin", "b1 ends"}},
      {KillInHandler::AfterB, {"A complete", "B executed", "kill Level", "S kill", "B begin", "b1 ends"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kill));
    CoreScene s;
    ArrangeExample(s, c.kill);
    // Runs two frames past the kill, which shows that S stays gone and that B still completes
    // normally in frame 16.
    s.RunThrough(17);
    ExpectPasses(s, {
                        {14, {"S yields", "A update", "a3"}, {"A", "S"}},
                        {15, c.frame15, {"B"}},
                        {16, {"B complete"}, {}},
                        {17, {}, {}},
                    });
    // A killed task gets the kill call alone; its completion is not run on the way out.
    EXPECT_TRUE(s.trace.FramesOf("S complete").empty());
  }
}

// ---- R1 to R3: when the first real step comes ----

engine::Routine CallInFrame(int64_t frame, std::function<void()> fn) {
  while (engine::Time::FrameCount() < frame) co_yield nullptr;
  // The function is a by-value parameter, so the coroutine holds its own copy. It is called in
  // frame 5, long after the update of frame 3 that started the routine has returned.
  fn();
}

// Runs the call inside a step of the pass, when the waiting stack has already been emptied into
// the list. Whatever the call executes has to wait for the next pass, hence the offset of 1.
engine::Routine CallAtFirstStep(std::function<void()> fn) {
  fn();
  co_yield nullptr;
}

engine::Routine EndAtOnce() {
  co_return;
}

TEST(TaskFrames, FirstStepDependsOnWhereTheTaskIsExecuted) {
  using Arrange = std::function<void(CoreScene&, std::function<void()>)>;
  struct Case {
    const char* where;
    Arrange arrange;
    int64_t offset;  // frames from the Execute call to the first step
  } cases[] = {
      {"input handler",
       [](CoreScene& s, std::function<void()> exec) {
         // The hook fires in every frame, so the frame test is what keeps the case to a single
         // Execute.
         s.engine.AddHook(engine::FramePhase::Input, [&s, exec] {
           if (s.FrameCount() == 5) exec();
         });
       },
       0},
      {"component update", [](CoreScene& s, std::function<void()> exec) { s.driver->At(5, exec); }, 0},
      {"engine routine",
       [](CoreScene& s, std::function<void()> exec) {
         // Started two frames early, so that the call comes from a resumed routine and not from
         // the update that starts it.
         s.driver->At(3, [&s, exec] { s.driver->StartRoutine(CallInFrame(5, exec)); });
       },
       0},
      {"another task's step",
       [](CoreScene& s, std::function<void()> exec) {
         s.driver->At(5, [exec] { AsyncTask::Create(CallAtFirstStep(exec))->Execute(); });
       },
       1},
      {"completion handler",
       [](CoreScene& s, std::function<void()> exec) {
         // One frame earlier than the other cases: the outer task ends in the pass of frame 4, and
         // its completion handler runs in step one of frame 5.
         s.driver->At(4, [exec] { AsyncTask::Create(EndAtOnce())->OnComplete(exec)->Execute(); });
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    CoreScene s;
    Trace* t = &s.trace;
    c.arrange(s, [t] {
      AsyncTask::Create(Steps(t, "P", 1))->Execute();
      t->Add("P executed");
    });
    s.RunThrough(8);
    // Fatal on purpose, since the offsets below are counted from frame 5 and mean nothing if the
    // Execute call happened in another frame.
    ASSERT_EQ(t->FramesOf("P executed"), std::vector<int64_t>{5});
    EXPECT_EQ(t->FirstFrameOf("P 0"), 5 + c.offset);
    EXPECT_EQ(t->FirstFrameOf("P end"), 6 + c.offset);
  }
}

// ---- R4, R6: plain yields and completion ----

TEST(TaskFrames, KYieldsTakeKPlusOneConsecutivePassesAndCompleteOnePassLater) {
  // With k = 3 the task records X 0, X 1 and X 2 in frames 5, 6 and 7, ends in frame 8 and
  // completes in frame 9. With k = 0 it ends in frame 5 and completes in frame 6.
  for (int k : {0, 1, 3}) {
    SCOPED_TRACE(k);
    CoreScene s;
    Trace* t = &s.trace;
    s.driver->At(5,
                 [t, k] { AsyncTask::Create(Steps(t, "X", k))->OnComplete([t] { t->Add("X complete"); })->Execute(); });
    s.RunThrough(12);
    for (int i = 0; i < k; ++i) EXPECT_EQ(t->FramesOf("X " + std::to_string(i)), std::vector<int64_t>{5 + i});
    EXPECT_EQ(t->FramesOf("X end"), std::vector<int64_t>{5 + k});
    EXPECT_EQ(t->FramesOf("X complete"), std::vector<int64_t>{6 + k});
  }
}

TEST(TaskFrames, CompletionHandlersRunBeforeAnyStepOfTheirPass) {
  CoreScene s;
  Trace* t = &s.trace;
  // Y is one batch older than X, so X steps first in frame 5. Y's step in frame 6 then shows that
  // X's completion comes before the walk over the list.
  s.driver->At(4, [t] { TracedTask::Make(t, "Y", Forever(t, "Y"))->Execute(); });
  s.driver->At(5, [t] { AsyncTask::Create(Steps(t, "X", 0))->OnComplete([t] { t->Add("X complete"); })->Execute(); });
  s.RunThrough(6);
  EXPECT_EQ(t->At(5), (Events{"X end", "Y"}));
  EXPECT_EQ(t->At(6), (Events{"X complete", "Y"}));
}

TEST(TaskFrames, TaskThatFinishesInsideExecuteCompletesBeforeExecuteReturns) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<AsyncTask> x;
  s.driver->At(5, [t, &x] {
    x = AsyncTask::Create(Steps(t, "X", 0));
    // A delay below zero is already past, so the step inside Execute is a real one.
    x->SetDelay(-1)->OnComplete([t] { t->Add("X complete"); })->Execute();
    t->Add("returned");
  });
  s.RunThrough(6);
  // The end is noticed inside Execute itself, so the task completes there and is not left for a
  // pass. Frame 6 stays empty for that reason, and the handler runs while the caller is still in
  // its update.
  EXPECT_EQ(t->At(5), (Events{"X end", "X complete", "returned"}));
  EXPECT_TRUE(t->At(6).empty());
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

// ---- R5: nesting ----

engine::Routine Parent(Trace* t, int m) {
  t->Add("parent starts");
  // The yielded instruction is taken up by the next step, not by this one. For m = 2 the parent
  // starts in frame 5, the nested steps run in frames 6 and 7, "n end" comes in frame 8 and the
  // parent resumes in frame 9.
  co_yield Steps(t, "n", m);
  t->Add("parent resumes");
}

TEST(TaskFrames, NestedInstructionRunsToItsEndAndTheParentResumesOnePassLater) {
  for (int m : {0, 1, 2}) {
    SCOPED_TRACE(m);
    CoreScene s;
    Trace* t = &s.trace;
    s.driver->At(5, [t, m] { AsyncTask::Create(Parent(t, m))->OnUpdate([t] { t->Add("update"); })->Execute(); });
    s.RunThrough(12);
    EXPECT_EQ(t->FramesOf("parent starts"), std::vector<int64_t>{5});
    for (int i = 0; i < m; ++i) EXPECT_EQ(t->FramesOf("n " + std::to_string(i)), std::vector<int64_t>{6 + i});
    // The pass in which the nested one ends does nothing else.
    EXPECT_EQ(t->At(6 + m), (Events{"update", "n end"}));
    EXPECT_EQ(t->FramesOf("parent resumes"), std::vector<int64_t>{5 + m + 2});
  }
}

engine::Routine Grandchild(Trace* t) {
  t->Add("grandchild");
  co_return;
}
engine::Routine Child(Trace* t) {
  t->Add("child starts");
  co_yield Grandchild(t);
  t->Add("child resumes");
}
engine::Routine Grandparent(Trace* t) {
  t->Add("grandparent starts");
  co_yield Child(t);
  t->Add("grandparent resumes");
}

TEST(TaskFrames, EachNestingLevelCostsOnePassToEnterAndOneToLeave) {
  CoreScene s;
  Trace* t = &s.trace;
  // The steps go down in frames 5, 6 and 7 and come back up in frames 8 and 9. Each end uses up
  // its pass before the level above resumes, and the completion follows in frame 10.
  s.driver->At(5, [t] { AsyncTask::Create(Grandparent(t))->OnComplete([t] { t->Add("complete"); })->Execute(); });
  s.RunThrough(11);
  EXPECT_EQ(t->FirstFrameOf("grandparent starts"), 5);
  EXPECT_EQ(t->FirstFrameOf("child starts"), 6);
  EXPECT_EQ(t->FirstFrameOf("grandchild"), 7);
  EXPECT_EQ(t->FirstFrameOf("child resumes"), 8);
  EXPECT_EQ(t->FirstFrameOf("grandparent resumes"), 9);
  EXPECT_EQ(t->FirstFrameOf("complete"), 10);
}

// ---- Yields that are not nested instructions last one step ----

engine::Routine YieldOnce(Trace* t, int kind, TaskPtr other) {
  t->Add("before");
  switch (kind) {
    case 0: co_yield nullptr; break;
    // Tasks do not honour engine waits: this counts as a plain value and is over in the next pass.
    // Ten seconds would reach far beyond the seven frames the test runs.
    case 1: co_yield engine::WaitForSeconds{10}; break;
    case 2: co_yield 42; break;
    case 3: co_yield other; break;
  }
  t->Add("after");
}

TEST(TaskFrames, PlainValuesEngineWaitsAndTasksYieldedLastExactlyOneStep) {
  const char* kinds[] = {"nothing", "engine wait of 10 s", "a number", "another task"};
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kinds[kind]);
    CoreScene s;
    Trace* t = &s.trace;
    s.driver->At(5, [t, kind] {
      // It would record "other" at every step, so any attempt to run the yielded task would show
      // in the trace. It is created for all four kinds but yielded only by the last.
      TaskPtr other = AsyncTask::Create(Forever(t, "other"));
      AsyncTask::Create(YieldOnce(t, kind, other))->Execute();
    });
    s.RunThrough(7);
    EXPECT_EQ(t->FramesOf("before"), std::vector<int64_t>{5});
    EXPECT_EQ(t->FramesOf("after"), std::vector<int64_t>{6});
    EXPECT_TRUE(t->FramesOf("other").empty());  // a yielded task is neither run nor executed
  }
}

// ---- R7, R8: order of steps and completions ----

TEST(TaskFrames, NewestBatchStepsFirstEachBatchInExecutionOrder) {
  CoreScene s;
  Trace* t = &s.trace;
  auto exec = [t](std::string name) { TracedTask::Make(t, name, Forever(t, name))->Execute(); };
  s.driver->At(5, [exec] {
    exec("T1");
    exec("T2");
    exec("T3");
  });
  s.driver->At(6, [exec] {
    exec("T4");
    exec("T5");
  });
  s.driver->At(7, [exec] { exec("T6"); });
  s.RunThrough(7);
  // Emptying the waiting stack from the top lists a batch in reverse: T1, T2, T3 become T3, T2,
  // T1. The walk starts at the end of the list, which restores execution order within the batch
  // and puts the newest batch first.
  EXPECT_EQ(t->At(5), (Events{"T1", "T2", "T3"}));
  EXPECT_EQ(t->At(6), (Events{"T4", "T5", "T1", "T2", "T3"}));
  EXPECT_EQ(t->At(7), (Events{"T6", "T4", "T5", "T1", "T2", "T3"}));
  EXPECT_EQ(s.probe->lists[7], (Events{"T3", "T2", "T1", "T5", "T4", "T6"}));
}

engine::Routine EndInFrame(Trace* t, std::string name, int64_t frame) {
  while (engine::Time::FrameCount() < frame) co_yield nullptr;
  t->Add(name + " end");
}

TEST(TaskFrames, TasksFinishingInOnePassCompleteInAscendingListPosition) {
  // Earlier batches first; within a batch (one input handler) the later-executed task first.
  CoreScene s;
  Trace* t = &s.trace;
  auto exec = [t](std::string name) {
    AsyncTask::Create(EndInFrame(t, name, 8))->OnComplete([t, name] { t->Add(name + " complete"); })->Execute();
  };
  s.driver->At(5, [exec] {
    exec("T1");
    exec("T2");
  });
  s.driver->At(6, [exec] {
    exec("T3");
    exec("T4");
  });
  s.RunThrough(9);
  // The list is T2, T1, T4, T3. Steps walk it from the end, so the instructions end in the order
  // T3, T4, T1, T2, while the completions of frame 9 go through it from the start.
  EXPECT_EQ(t->At(8), (Events{"T3 end", "T4 end", "T1 end", "T2 end"}));
  EXPECT_EQ(t->At(9), (Events{"T2 complete", "T1 complete", "T4 complete", "T3 complete"}));
}

// ---- R9: kills ----

engine::Routine KillLevelAtFirstStep(Trace* t) {
  KillLevel(t);
  co_yield nullptr;
}

TEST(TaskFrames, KillTakesEffectInStepTwoOfThePassThatFollowsTheMark) {
  struct Case {
    const char* when;
    std::function<void(CoreScene&)> arrange;  // marks the kill
    int64_t killCallFrame;
    int64_t lastStepOfY;
    int64_t killOfY;
  } cases[] = {
      // From a completion handler: step 1, so step 2 of the same pass.
      {"completion handler",
       [](CoreScene& s) {
         Trace* t = &s.trace;
         // The helper task ends in the pass of frame 5, so its handler marks the kill during step
         // one of frame 6.
         s.driver->At(5, [t] { AsyncTask::Create(EndAtOnce())->OnComplete([t] { KillLevel(t); })->Execute(); });
       },
       6, 5, 6},
      // Outside a pass: the same frame's pass.
      {"component update", [](CoreScene& s) { s.driver->At(6, [t = &s.trace] { KillLevel(t); }); }, 6, 5, 6},
      // From a step that comes before Y's in the walk: Y still steps in that pass.
      {"another task's step",
       [](CoreScene& s) { s.driver->At(5, [t = &s.trace] { AsyncTask::Create(KillLevelAtFirstStep(t))->Execute(); }); },
       5, 5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    CoreScene s;
    Trace* t = &s.trace;
    // Both tasks are executed a frame before the earliest kill, so they are already listed when it
    // is marked. They are also older than the killing task of the last case, which therefore steps
    // before Y.
    s.driver->At(4, [t] {
      TracedTask::Make(t, "Y", Forever(t, "Y"))->Execute();
      TracedTask::Make(t, "G", Forever(t, "G"))->Execute(TaskContext::Global);
    });
    c.arrange(s);
    s.RunThrough(9);
    EXPECT_EQ(t->FramesOf("kill Level"), std::vector<int64_t>{c.killCallFrame});
    EXPECT_EQ(t->FramesOf("Y").back(), c.lastStepOfY);
    EXPECT_EQ(t->FramesOf("Y kill"), std::vector<int64_t>{c.killOfY});
    EXPECT_TRUE(t->FramesOf("Y complete").empty());
    // Global tasks are never killed by context.
    EXPECT_TRUE(t->FramesOf("G kill").empty());
    EXPECT_EQ(t->FramesOf("G").back(), 9);
  }
}

TEST(TaskFrames, KillByContextDoesNotReachTasksWaitingToBeListed) {
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(5, [t] {
    // Executing before the kill is the point: W is on the waiting stack when the level is marked.
    // Its step in frame 6 shows that the mark is not kept for tasks listed later.
    TracedTask::Make(t, "W", Forever(t, "W"))->Execute();
    KillLevel(t);
  });
  s.RunThrough(6);
  EXPECT_EQ(t->FramesOf("W"), (std::vector<int64_t>{5, 6}));
  EXPECT_TRUE(t->FramesOf("W kill").empty());
}

TEST(TaskFrames, FinishedTaskMarkedForKillGetsCompleteThenKill) {
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(
      5, [t] { TracedTask::Make(t, "X", Steps(t, "X", 0))->OnComplete([t] { t->Add("X handler"); })->Execute(); });
  // X ended in the pass of frame 5 and is due to complete in frame 6. This update falls in
  // between, so the task carries both marks into that pass, where completions are step one and
  // kills step two.
  s.driver->At(6, [t] { KillLevel(t); });
  s.RunThrough(7);
  EXPECT_EQ(t->At(5), (Events{"X end"}));
  EXPECT_EQ(t->At(6), (Events{"kill Level", "X complete", "X handler", "X kill"}));
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

// ---- R10: delay ----

TEST(TaskFrames, FirstRealStepIsTheActAtWhichTheAccumulatedTimeExceedsTheDelay) {
  // The time must exceed the delay, not just reach it. At 1/32 s a delay of 0.5 is met exactly by
  // 16 ticks, so a 17th is needed and Act 18 is the first real step. A delay of 0 still costs one
  // tick.
  struct Case {
    float step;
    float delay;
    int act;  // counting the Act inside Execute as the first
  } cases[] = {
      {1.0f / 32, 0, 2},     {1.0f / 32, 0.01f, 2}, {1.0f / 32, 0.05f, 3},  {1.0f / 32, 0.5f, 18},
      {1.0f / 30, 0.05f, 3}, {1.0f / 30, 0.25f, 9}, {1.0f / 30, 1.01f, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " delay " + std::to_string(c.delay));
    // Cross-checks the table where the delay is no exact multiple of the step. For 1.01 s at 1/30
    // s the quotient is 30.3: 31 ticks exceed the delay, and the Act after them is number 32,
    // which is 30 + 2.
    if (c.delay > 0 && std::fmod(c.delay, c.step) != 0) {
      EXPECT_EQ(c.act, static_cast<int>(std::floor(c.delay / c.step)) + 2);
    }
    CoreScene s(c.step);
    Trace* t = &s.trace;
    s.driver->At(5, [t, d = c.delay] {
      AsyncTask::Create(Forever(t, "X"))->SetDelay(d)->OnBegin([t] { t->Add("begin"); })->Execute();
    });
    s.RunThrough(5 + c.act);
    // Act n runs in the pass of frame 5 + n - 2.
    EXPECT_EQ(t->FramesOf("begin"), std::vector<int64_t>{5 + c.act - 2});
    EXPECT_EQ(t->FirstFrameOf("X"), 5 + c.act - 2);
  }
}

TEST(TaskFrames, SetDelayRestartsTheWait) {
  // Exact frame time, so the counts do not hang on rounding.
  const float step = 1.0f / 32;
  // Exceeding 1 s takes 33 ticks of 1/32 s. Set before Execute, the first tick falls inside
  // Execute and the other 32 in frames 5 to 36, so the step comes in frame 37. Set afterwards, all
  // 33 fall in frames 5 to 37.
  struct Case {
    const char* when;
    bool afterExecute;
    int64_t firstStep;
  } cases[] = {
      {"before Execute", false, 37},
      {"right after Execute, in the same call chain", true, 38},  // the tick inside Execute is lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    CoreScene s(step);
    Trace* t = &s.trace;
    s.driver->At(5, [t, after = c.afterExecute] {
      auto task = AsyncTask::Create(Forever(t, "X"));
      if (after) {
        task->Execute()->SetDelay(1);
      } else {
        task->SetDelay(1)->Execute();
      }
    });
    s.RunThrough(40);
    EXPECT_EQ(t->FirstFrameOf("X"), c.firstStep);
  }
}

TEST(TaskFrames, SetDelayOnARunningTaskPausesItFromZero) {
  CoreScene s(1.0f / 32);
  Trace* t = &s.trace;
  TaskPtr task;
  s.driver->At(5, [t, &task] { task = AsyncTask::Create(Forever(t, "X"))->Execute(); });
  // The timer had passed the old delay of 0 long ago. Setting a new delay starts it from zero
  // again, so a running task goes back to ticking without losing its place in the list.
  s.driver->At(10, [&task] { task->SetDelay(0.25f); });
  s.RunThrough(20);
  // Steps in 5..9; ticks in 10..18 (the timer passes 0.25 at the ninth); steps again from 19.
  EXPECT_EQ(t->FramesOf("X"), (std::vector<int64_t>{5, 6, 7, 8, 9, 19, 20}));
}

// ---- R11: begin and update ----

TEST(TaskFrames, BeginRunsOnceBeforeTheFirstUpdateAndUpdateRunsAtEveryStepAfterTheDelay) {
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(5, [t] {
    // The handlers are added in another order than they run in: the update handler is added first,
    // yet "begin" comes first in frame 6. The order depends on the kind of handler.
    AsyncTask::Create(Steps(t, "X", 2))
        ->SetDelay(0.05f)  // first step at the third Act: the pass after the executing one
        ->OnUpdate([t] { t->Add("update"); })
        ->OnBegin([t] { t->Add("begin"); })
        ->OnComplete([t] { t->Add("complete"); })
        ->Execute();
  });
  s.RunThrough(10);
  EXPECT_TRUE(t->At(5).empty());
  EXPECT_EQ(t->At(6), (Events{"begin", "update", "X 0"}));
  EXPECT_EQ(t->At(7), (Events{"update", "X 1"}));
  EXPECT_EQ(t->At(8), (Events{"update", "X end"}));
  EXPECT_EQ(t->At(9), (Events{"complete"}));
  EXPECT_TRUE(t->At(10).empty());
}

TEST(TaskFrames, ResetTaskStaysListedDoingNothingUntilItsContextIsKilled) {
  for (TaskContext context : {TaskContext::Level, TaskContext::Global}) {
    SCOPED_TRACE(static_cast<int>(context));
    CoreScene s;
    Trace* t = &s.trace;
    std::shared_ptr<TracedTask> task;
    s.driver->At(5, [t, &task, context] {
      task = TracedTask::Make(t, "X", Forever(t, "X"));
      task->OnComplete([t] { t->Add("handler"); })->Execute(context);
    });
    s.driver->At(7, [t, &task] {
      // Comes before the pass of frame 7, so frame 6 is X's last step. The handlers below are
      // added after the reset because it empties the chains, as the missing "handler" entry shows.
      task->Reset();
      task->OnUpdate([t] { t->Add("update"); });
      task->OnBegin([t] { t->Add("begin again"); });  // the begin flag survives a reset
    });
    s.driver->At(10, [t] { KillLevel(t); });
    s.RunThrough(12);
    EXPECT_EQ(t->FramesOf("X"), (std::vector<int64_t>{5, 6}));
    EXPECT_TRUE(t->FramesOf("begin again").empty());
    EXPECT_TRUE(t->FramesOf("handler").empty());
    EXPECT_TRUE(t->FramesOf("X complete").empty());
    if (context == TaskContext::Level) {
      // The reset also cleared the delay timer, so the pass of frame 7 only ticks it.
      EXPECT_EQ(t->FramesOf("update"), (std::vector<int64_t>{8, 9}));
      EXPECT_EQ(t->FramesOf("X kill"), std::vector<int64_t>{10});
      EXPECT_TRUE(s.tasks->Tasks().empty());
    } else {
      EXPECT_EQ(t->FramesOf("update"), (std::vector<int64_t>{8, 9, 10, 11, 12}));
      EXPECT_TRUE(t->FramesOf("X kill").empty());
      EXPECT_EQ(s.tasks->Tasks().size(), 1u);
    }
  }
}

// Takes a pointer to the test's variable because the task does not exist yet when its instruction
// is created. The variable is filled in before the first step, and the raw pointer keeps the task
// from owning itself through its own instruction.
engine::Routine ResetOwnTask(Trace* t, std::shared_ptr<TracedTask>* self) {
  t->Add("first");
  co_yield nullptr;
  (*self)->Reset();  // cancels from inside its own step
  // Reset does not interrupt the coroutine that called it: the rest of the current step still
  // runs, up to the next yield. The instruction must therefore stay alive until that step returns.
  t->Add("after reset");
  co_yield Steps(t, "nested", 0);  // not taken up: the task has no instruction any more
  t->Add("never");
}

TEST(TaskFrames, InstructionThatResetsItsOwnTaskStopsThere) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<TracedTask> task;
  s.driver->At(5, [t, &task] {
    task = TracedTask::Make(t, "X", ResetOwnTask(t, &task));
    task->Execute();
  });
  s.RunThrough(9);
  EXPECT_EQ(t->FramesOf("first"), std::vector<int64_t>{5});
  EXPECT_EQ(t->FramesOf("after reset"), std::vector<int64_t>{6});
  EXPECT_TRUE(t->FramesOf("never").empty());
  EXPECT_TRUE(t->FramesOf("nested end").empty());
  // The reset does not count as an end, so the task is neither completed nor removed and keeps its
  // place in the list.
  EXPECT_EQ(s.tasks->Tasks().size(), 1u);
}

// ---- Re-executing ----

TEST(TaskFrames, ReExecutingAFinishedTaskCompletesInsideExecute) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<AsyncTask> x;
  s.driver->At(5, [t, &x] {
    x = AsyncTask::Create(Steps(t, "X", 0));
    x->OnComplete([t] { t->Add("complete"); })->Execute();
  });
  s.driver->At(8, [t, &x] {
    // The delay timer is still past the delay from the first run, so the Act inside Execute is a
    // real step this time. It finds the instruction ended and completes the task at once, without
    // a pass.
    x->Execute();
    t->Add("returned");
  });
  s.RunThrough(9);
  EXPECT_EQ(t->FramesOf("X end"), std::vector<int64_t>{5});  // the ended instruction just reports ended
  EXPECT_EQ(t->FramesOf("complete"), (std::vector<int64_t>{6, 8}));
  EXPECT_EQ(t->At(8), (Events{"complete", "returned"}));
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

// ---- WaitTask ----

engine::Routine WaitTwice(Trace* t, std::shared_ptr<WaitTask> wait, bool reset) {
  t->Add("start");
  co_yield wait;
  t->Add("first wait done");
  // The wait is shared with the test's caller and keeps its elapsed time after it ends. Without
  // this call the second yield finds the time already used up.
  if (reset) wait->Reset();
  co_yield wait;
  t->Add("second wait done");
}

TEST(TaskFrames, WaitTaskWaitsScaledTimeAndEndsAtOnceWhenYieldedAgainWithoutReset) {
  // 0.1 s at 1/32 s: the timer reaches 0.125 at its fourth advance.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    CoreScene s(1.0f / 32);
    Trace* t = &s.trace;
    // The wait is yielded in frame 5 and advanced in frames 6 to 9, so the parent resumes in frame
    // 10. With a reset it is advanced again in frames 11 to 14 and the end comes in frame 15.
    // Without one, the advance of frame 11 ends it and the parent resumes in frame 12.
    s.driver->At(5,
                 [t, reset] { AsyncTask::Create(WaitTwice(t, std::make_shared<WaitTask>(0.1f), reset))->Execute(); });
    s.RunThrough(16);
    EXPECT_EQ(t->FramesOf("start"), std::vector<int64_t>{5});
    EXPECT_EQ(t->FramesOf("first wait done"), std::vector<int64_t>{10});
    EXPECT_EQ(t->FramesOf("second wait done"), std::vector<int64_t>{reset ? 15 : 12});
  }
}

TEST(TaskFrames, WaitTaskFollowsTheTimeScale) {
  CoreScene s(1.0f / 32);
  Trace* t = &s.trace;
  s.driver->At(4, [] { engine::Time::SetTimeScale(0.5f); });  // from frame 5 on: 1/64 s per frame
  s.driver->At(5, [t] {
    // No delay left: the step inside Execute already yields the wait.
    AsyncTask::Create(WaitTwice(t, std::make_shared<WaitTask>(0.1f), true))->SetDelay(-1)->Execute();
  });
  s.RunThrough(14);
  // Advances in 5..11; the seventh reaches 7/64 >= 0.1.
  EXPECT_EQ(t->FramesOf("start"), std::vector<int64_t>{5});
  EXPECT_EQ(t->FramesOf("first wait done"), std::vector<int64_t>{12});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
