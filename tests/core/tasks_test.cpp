// Tasks and the scheduler outside the frame rules: creation, chaining, handler chains, misuse and
// what a pass does when a task throws.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core_scene.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

using Events = std::vector<std::string>;

// Pins the numeric values of the contexts, so that reordering the enum fails at compile time.
static_assert(static_cast<int>(TaskContext::Global) == 0);
static_assert(static_cast<int>(TaskContext::Level) == 1);

engine::Routine EndAtOnce() {
  co_return;
}

// Turns the expected exception into a string that can be compared. If nothing is thrown, the fixed
// text makes the mismatch readable. Exceptions not derived from std::exception pass through to the
// test.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(AsyncTask, CreateRejectsAnEmptyInstruction) {
  EXPECT_EQ(MessageOf([] { AsyncTask::Create(engine::EnumeratorPtr()); }), "Instruction can't be null");
  // A default-constructed Routine holds no coroutine and is rejected just like a null pointer, so
  // the mistake surfaces at creation and not at the first step.
  EXPECT_EQ(MessageOf([] { AsyncTask::Create(engine::Routine()); }), "Instruction can't be null");
  EXPECT_THROW(AsyncTask::Create(engine::EnumeratorPtr()), std::invalid_argument);
}

TEST(AsyncTask, ConfigurationCallsReturnTheSameTask) {
  // No scene is set up here: configuring a task does not touch the scheduler, which is needed only
  // from Execute on.
  auto task = AsyncTask::Create(EndAtOnce());
  EXPECT_EQ(task->SetDelay(1).get(), task.get());
  EXPECT_EQ(task->OnBegin([] {}).get(), task.get());
  EXPECT_EQ(task->OnUpdate([] {}).get(), task.get());
  EXPECT_EQ(task->OnComplete([] {}).get(), task.get());
  EXPECT_EQ(task->OnComplete([](const TaskPtr&) {}).get(), task.get());
  EXPECT_EQ(task->Context(), TaskContext::Global);  // before the first Execute
}

TEST(AsyncTask, ExecuteStoresTheContextAndDefaultsToLevel) {
  CoreScene s;
  s.RunThrough(1);
  auto a = AsyncTask::Create(EndAtOnce());
  auto b = AsyncTask::Create(EndAtOnce());
  EXPECT_EQ(a->Execute().get(), a.get());
  EXPECT_EQ(b->Execute(TaskContext::Global).get(), b.get());
  EXPECT_EQ(a->Context(), TaskContext::Level);
  EXPECT_EQ(b->Context(), TaskContext::Global);
}

TEST(AsyncTask, CompletionRunsThePlainChainThenTheTaskChainEachInAddOrder) {
  auto task = AsyncTask::Create(EndAtOnce());
  Events events;
  auto twice = [&events] { events.push_back("plain"); };
  task->OnComplete([&events](const TaskPtr& t) { events.push_back(t ? "task 1" : "no task"); });
  task->OnComplete(twice);
  task->OnComplete(twice);  // added twice, runs twice
  // Captures the raw pointer, since a shared one stored in the task's own handler would make the
  // task keep itself alive. The handler also shows that the argument is the completed task itself.
  task->OnComplete([&events, raw = task.get()](TaskPtr t) { events.push_back(t.get() == raw ? "task 2" : "other"); });
  task->OnComplete(Action());  // an empty handler adds nothing
  task->Complete();
  // "task 1" was added first but runs after both plain handlers: the two kinds are kept in
  // separate chains, and the order of adding counts only within a chain.
  EXPECT_EQ(events, (Events{"plain", "plain", "task 1", "task 2"}));
  task->Kill();  // nothing for a plain task
  EXPECT_EQ(events.size(), 4u);
}

TEST(AsyncTask, HandlerAddedWhileItsChainRunsRunsFromTheNextTimeOn) {
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(5, [t] {
    auto task = AsyncTask::Create(Forever(t, "X"));
    task->OnUpdate([t, raw = task.get()] {
      t->Add("update");
      // The frame test adds the handler once, while the update chain is running. The running chain
      // is not extended, so "added" is missing in frame 5 and follows "update" in frame 6.
      if (engine::Time::FrameCount() == 5) raw->OnUpdate([t] { t->Add("added"); });
    });
    task->Execute();
  });
  s.RunThrough(6);
  EXPECT_EQ(t->At(5), (Events{"update", "X"}));
  EXPECT_EQ(t->At(6), (Events{"update", "added", "X"}));
}

TEST(AsyncTask, ResetClearsDelayInstructionAndHandlersButKeepsContext) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<AsyncTask> task;
  s.driver->At(5, [t, &task] {
    task = AsyncTask::Create(Forever(t, "X"));
    task->SetDelay(100)->OnComplete([t] { t->Add("handler"); })->Execute(TaskContext::Global);
    // The task is on the waiting stack at this point. It is still listed by the pass afterwards,
    // which is why one task remains at the end although nothing was recorded.
    task->Reset();
    task->Complete();  // the chains are back to their no-op
  });
  s.RunThrough(7);
  EXPECT_TRUE(t->events.empty());
  EXPECT_EQ(task->Context(), TaskContext::Global);
  EXPECT_EQ(s.tasks->Tasks().size(), 1u);
}

// ---- The scheduler's membership rules ----

TEST(TasksController, ExecutingAListedOrWaitingTaskThrowsAndChangesNothing) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<AsyncTask> task;
  std::vector<std::string> messages;
  s.driver->At(5, [&] {
    task = AsyncTask::Create(Forever(t, "X"));
    task->Execute();
    // The rejected call must not step the task or push it a second time. Either would show as an
    // extra X in one of the frames checked below.
    messages.push_back(MessageOf([&] { task->Execute(); }));  // waiting on the stack
  });
  s.driver->At(7, [&] { messages.push_back(MessageOf([&] { task->Execute(); })); });  // listed
  s.RunThrough(8);
  EXPECT_EQ(messages, (std::vector<std::string>{"Task already in tasks list.", "Task already in tasks list."}));
  EXPECT_EQ(t->FramesOf("X"), (std::vector<int64_t>{5, 6, 7, 8}));  // one step per pass, never doubled
  EXPECT_EQ(s.tasks->Tasks().size(), 1u);
}

TEST(TasksController, ReExecutingFromItsOwnCompletionHandlerThrows) {
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(5, [t] {
    auto task = AsyncTask::Create(EndAtOnce());
    // A completing task stays in the list until its handlers have run, so executing it again from
    // here is refused. The exception is caught inside the handler, and the task still leaves the
    // list in that pass.
    task->OnComplete([t](const TaskPtr& self) { t->Add(MessageOf([&] { self->Execute(); })); })->Execute();
  });
  s.RunThrough(7);
  EXPECT_EQ(t->At(6), (Events{"Task already in tasks list."}));
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

TEST(TasksController, CompleteAndKillIgnoreTasksThatAreNotListed) {
  CoreScene s;
  Trace* t = &s.trace;
  auto idle = TracedTask::Make(t, "idle", Forever(t, "idle"));
  std::shared_ptr<TracedTask> waiting;
  s.driver->At(5, [&] {
    waiting = TracedTask::Make(t, "waiting", Forever(t, "waiting"));
    waiting->Execute();
    s.tasks->CompleteTask(idle);
    s.tasks->KillTask(idle);
    // The call is dropped, not held back until the task is listed. Otherwise the pass of frame 5
    // or 6 would complete or kill it, and it would not step in all three frames.
    s.tasks->CompleteTask(waiting);  // not listed before the pass
    s.tasks->KillTask(waiting);
  });
  s.RunThrough(7);
  EXPECT_TRUE(t->FramesOf("idle complete").empty());
  EXPECT_TRUE(t->FramesOf("waiting complete").empty());
  EXPECT_TRUE(t->FramesOf("waiting kill").empty());
  EXPECT_EQ(t->FramesOf("waiting"), (std::vector<int64_t>{5, 6, 7}));
}

TEST(TasksController, MarkingTwiceCompletesOrKillsOnce) {
  CoreScene s;
  Trace* t = &s.trace;
  std::shared_ptr<TracedTask> a, b;
  s.driver->At(5, [&] {
    a = TracedTask::Make(t, "A", Forever(t, "A"));
    b = TracedTask::Make(t, "B", Forever(t, "B"));
    a->Execute();
    b->Execute();
  });
  s.driver->At(6, [&] {
    // Both tasks run forever, so any completion comes from these marks. A ends up with a
    // completion and a kill mark and gets one call of each in the pass of frame 6; B, marked for
    // kill by both calls, is killed once.
    s.tasks->CompleteTask(a);
    s.tasks->CompleteTask(a);
    s.tasks->KillTask(b);
    s.tasks->KillTasksByContext(TaskContext::Level);  // b again, and a
  });
  s.RunThrough(7);
  EXPECT_EQ(t->FramesOf("A complete"), std::vector<int64_t>{6});
  EXPECT_EQ(t->FramesOf("A kill"), std::vector<int64_t>{6});
  EXPECT_EQ(t->FramesOf("B kill"), std::vector<int64_t>{6});
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

TEST(TasksController, ExecuteWithoutARegistryCannotResolveTheScheduler) {
  // An engine without a CoreScene, so nothing has registered the scheduler that Execute looks up.
  // Creating the task still works.
  engine::Engine bare(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  auto task = AsyncTask::Create(EndAtOnce());
  EXPECT_EQ(MessageOf([&] { task->Execute(); }), "Can't resolve object: BriskoGames.NolvexProject.ITasksController");
}

// ---- Exceptions inside a pass ----

engine::Routine ThrowAtSecondStep(Trace* t) {
  // Records its first step and throws in the next one, which is frame 6 for a task executed in the
  // update of frame 5.
  t->Add("Bad 0");
  co_yield nullptr;
  throw std::runtime_error("bad instruction");
}

TEST(TasksController, StepThatThrowsIsLoggedKillsThatTaskAndThePassGoesOn) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<TracedTask>(Trace*)> make;
  } cases[] = {
      {"instruction", [](Trace* t) { return TracedTask::Make(t, "Bad", ThrowAtSecondStep(t)); }},
      {"update handler",
       [](Trace* t) {
         auto task = TracedTask::Make(t, "Bad", Forever(t, "Bad 0"));
         // Update handlers run before the instruction's step, so throwing here also skips "Bad 0"
         // in frame 6. Both cases therefore leave the same trace from that frame on.
         task->OnUpdate([] {
           if (engine::Time::FrameCount() == 6) throw std::runtime_error("bad instruction");
         });
         return task;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    CoreScene s;
    Trace* t = &s.trace;
    s.driver->At(5, [&c, t] {
      // One batch steps in execution order: Before, Bad, After.
      TracedTask::Make(t, "Before", Forever(t, "Before"))->Execute();
      c.make(t)->OnComplete([t] { t->Add("Bad handler"); })->Execute();
      TracedTask::Make(t, "After", Forever(t, "After"))->Execute();
    });
    s.RunThrough(8);
    // Bad throws between its two neighbours, and After still gets its step. The failure marks the
    // task for a kill, which takes effect in step two of the next pass, so "Bad kill" comes ahead
    // of the steps of frame 7.
    EXPECT_EQ(t->At(6), (Events{"Before", "After"}));
    EXPECT_EQ(t->At(7), (Events{"Bad kill", "Before", "After"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Error, "bad instruction"), 1);
    EXPECT_TRUE(t->FramesOf("Bad handler").empty());
    EXPECT_TRUE(t->FramesOf("Bad complete").empty());
    EXPECT_EQ(s.tasks->Tasks().size(), 2u);
  }
}

TEST(TasksController, CompletionHandlerThatThrowsEndsItsChainOnlyAndTheTaskLeaves) {
  LogCapture log;
  CoreScene s;
  Trace* t = &s.trace;
  s.driver->At(5, [t] {
    // All three are executed in one batch, which gives the list Z, X, Y. X and Y end in frame 5,
    // and their completions go up the list in frame 6, so Y's handler runs right after the one
    // that throws.
    AsyncTask::Create(EndAtOnce())->OnComplete([t] { t->Add("Y handler"); })->Execute();
    TracedTask::Make(t, "X", EndAtOnce())
        ->OnComplete([]() -> void { throw std::runtime_error("bad handler"); })
        ->OnComplete([t] { t->Add("X later handler"); })
        ->Execute();
    TracedTask::Make(t, "Z", Forever(t, "Z"))->Execute();
  });
  s.RunThrough(7);
  // X was executed after Y, so it completes first; Y and the steps still run.
  EXPECT_EQ(t->At(6), (Events{"X complete", "Y handler", "Z"}));
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "bad handler"), 1);
  EXPECT_TRUE(t->FramesOf("X later handler").empty());
  ASSERT_EQ(s.tasks->Tasks().size(), 1u);
  EXPECT_EQ(t->names[s.tasks->Tasks()[0].get()], "Z");
}

TEST(TasksController, ExceptionInsideExecuteOutsideAPassReachesTheCaller) {
  CoreScene s;
  std::string message;
  s.driver->At(5, [&] {
    auto task = AsyncTask::Create(EndAtOnce());
    // The negative delay makes the Act inside Execute a real step, so the begin handler runs in
    // the caller's own call chain. There is no pass around it to log the exception, and the task
    // does not get into the list.
    task->SetDelay(-1)->OnBegin([] { throw std::runtime_error("bad begin"); });
    message = MessageOf([&] { task->Execute(); });
  });
  s.RunThrough(6);
  EXPECT_EQ(message, "bad begin");
  EXPECT_TRUE(s.tasks->Tasks().empty());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
