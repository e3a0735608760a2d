/*
 * Checks how coroutine routines are stepped by the scene and what stops them. StartRoutine runs a
 * routine up to its first yield at once, and later Engine::Frame calls resume it when its yielded
 * wait is over. Host supplies sample routines that append to a trace, which the tests compare with
 * the number of frames run. The last two tests drive an enumerator by hand, without an engine.
 */
#include "engine/routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

struct Host : Component {
  std::vector<std::string> trace;

  Routine Steps() {
    trace.push_back("a");
    co_yield nullptr;
    trace.push_back("b");
    co_yield 42;  // any value lasts one frame
    trace.push_back("c");
  }
  Routine Waits(float seconds) {
    trace.push_back("before");
    co_yield WaitForSeconds{seconds};
    trace.push_back("after");
  }
  Routine Inner() {
    trace.push_back("inner1");
    co_yield nullptr;
    trace.push_back("inner2");
  }
  Routine Outer() {
    trace.push_back("outer1");
    co_yield Inner();
    trace.push_back("outer2");
    co_yield nullptr;
    trace.push_back("outer3");
  }
  // Ticks once on start and once per frame after that, so n frames leave n + 1 entries while it is
  // running.
  Routine Forever() {
    for (;;) {
      trace.push_back("tick");
      co_yield nullptr;
    }
  }
  Routine Throws() {
    trace.push_back("x");
    co_yield nullptr;
    throw std::runtime_error("routine failed");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  // One frame runs before the test body, so routines start on an object that has already been
  // through a frame.
  RoutineTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = 0.1f}) {
    object_ = engine_.GetScene().CreateObject("Host");
    host_ = object_->AddComponent<Host>();
    engine_.Frame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame();
  }
  Engine engine_;
  SceneObject* object_;
  Host* host_;
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenOncePerFrame) {
  host_->StartRoutine(host_->Steps());
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"a"}));
  Frames(1);
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"a", "b"}));
  Frames(1);
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(engine_.GetScene().LiveRoutineCount(), 0u);
}

TEST_F(RoutineTest, StartedFromUpdateResumesNextFrame) {
  struct Starter : Component {
    Host* host = nullptr;
    bool started = false;
    // Starts the routine in the middle of a frame. The first step runs inside this call, and the
    // scene must not resume it again before the frame ends.
    void Update() override {
      if (started) return;
      started = true;
      host->StartRoutine(host->Steps());
    }
  };
  object_->AddComponent<Starter>()->host = host_;
  Frames(1);
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"a"})) << "no second step in the frame it started";
  Frames(1);
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RoutineTest, WaitForSecondsCountsScaledFrameTime) {
  struct Case {
    float seconds;
    float timeScale;
    int framesUntilDone;  // at 0.1 s a frame
  };
  // A wait ends on the first frame where the scaled time adds up to at least the requested
  // seconds. For 0.25 s, two frames give 0.2 and the third 0.3, so 3; at half scale each frame
  // adds 0.05, so 5. A zero wait still costs one frame.
  for (Case c : {Case{0.25f, 1, 3}, Case{0.3f, 1, 3}, Case{0.25f, 0.5f, 5}, Case{0, 1, 1}}) {
    host_->trace.clear();
    Time::SetTimeScale(c.timeScale);
    host_->StartRoutine(host_->Waits(c.seconds));
    int frames = 0;
    // The trace reaches two entries once "after" is pushed. The cap of 100 turns a routine that
    // never resumes into a failed expectation instead of a hang.
    while (host_->trace.size() < 2 && frames < 100) {
      Frames(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.framesUntilDone) << c.seconds << " s at scale " << c.timeScale;
  }
  // The scale is set through a static call, not on the fixture, so it is put back to normal here.
  Time::SetTimeScale(1);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndFirst) {
  host_->StartRoutine(host_->Outer());
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"outer1", "inner1"}));
  Frames(1);
  // The outer routine resumes in the same frame in which the inner one ends; nesting adds no extra
  // frame.
  EXPECT_EQ(host_->trace, (std::vector<std::string>{"outer1", "inner1", "inner2", "outer2"}));
  Frames(1);
  EXPECT_EQ(host_->trace.back(), "outer3");
}

TEST_F(RoutineTest, StopsWhenObjectDeactivatedAndNotResumedOnReactivation) {
  host_->StartRoutine(host_->Forever());
  Frames(2);
  EXPECT_EQ(host_->trace.size(), 3u);
  object_->SetActive(false);
  // Reactivating must not revive the routine: the count stays at 3, one from the start and two
  // from the frames before deactivation.
  object_->SetActive(true);
  Frames(3);
  EXPECT_EQ(host_->trace.size(), 3u);
}

TEST_F(RoutineTest, DisablingTheComponentDoesNotStopIt) {
  host_->StartRoutine(host_->Forever());
  host_->SetEnabled(false);
  Frames(2);
  EXPECT_EQ(host_->trace.size(), 3u);
}

TEST_F(RoutineTest, StopsWhenObjectDestroyed) {
  // The raw pointers must not be used after Destroy, so the handle is what reports that the host
  // is gone.
  Handle<Host> h(host_);
  host_->StartRoutine(host_->Forever());
  Destroy(object_);
  Frames(3);
  EXPECT_FALSE(h);
  EXPECT_EQ(engine_.GetScene().LiveRoutineCount(), 0u);
}

TEST_F(RoutineTest, NoneStartsOnInactiveObject) {
  Log::SetEcho(false);
  object_->SetActive(false);
  RoutineHandle r = host_->StartRoutine(host_->Steps());
  Log::SetEcho(true);
  // A refused start gives an empty handle and does not run even the first step, so the trace stays
  // empty.
  EXPECT_FALSE(r);
  EXPECT_TRUE(host_->trace.empty());
}

TEST_F(RoutineTest, StopRoutineAndStopAll) {
  RoutineHandle r = host_->StartRoutine(host_->Forever());
  host_->StopRoutine(r);
  Frames(2);
  EXPECT_EQ(host_->trace.size(), 1u);
  host_->StartRoutine(host_->Forever());
  host_->StartRoutine(host_->Forever());
  host_->StopAllRoutines();
  Frames(2);
  // One tick from the stopped routine plus one from the immediate first step of each of the next
  // two. The frames after each stop add none.
  EXPECT_EQ(host_->trace.size(), 3u);
}

TEST_F(RoutineTest, ExceptionEndsOnlyThatRoutine) {
  std::vector<std::string> errors;
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  Log::SetEcho(false);
  host_->StartRoutine(host_->Throws());
  host_->StartRoutine(host_->Forever());
  Frames(3);
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("routine failed"), std::string::npos);
  // One tick on start and three from the frames: the exception thrown in the first of those frames
  // does not disturb the routine beside it.
  EXPECT_EQ(std::count(host_->trace.begin(), host_->trace.end(), "tick"), 4);
}

TEST(RoutineEnumerator, EndedRoutineReportsEndedAgain) {
  // The lambda object is a temporary that is gone before the coroutine resumes, so it must not
  // capture anything.
  auto r = MakeEnumerator([]() -> Routine { co_yield nullptr; }());
  EXPECT_TRUE(r->MoveNext());
  EXPECT_FALSE(r->MoveNext());
  EXPECT_FALSE(r->MoveNext());
  EXPECT_EQ(MakeEnumerator(Routine{}), nullptr);
}

TEST(RoutineEnumerator, YieldKinds) {
  auto r = MakeEnumerator([]() -> Routine {
    co_yield nullptr;
    co_yield WaitForSeconds{1.5f};
    co_yield std::string("text");
    // The enumerator only hands the nested routine over through Current and does not run it. The
    // next MoveNext continues the outer body, which ends there.
    co_yield []() -> Routine { co_return; }();
  }());
  ASSERT_TRUE(r->MoveNext());
  EXPECT_EQ(r->Current().kind, Yielded::Kind::Nothing);
  ASSERT_TRUE(r->MoveNext());
  EXPECT_EQ(r->Current().kind, Yielded::Kind::Seconds);
  EXPECT_FLOAT_EQ(r->Current().seconds, 1.5f);
  ASSERT_TRUE(r->MoveNext());
  EXPECT_EQ(r->Current().kind, Yielded::Kind::Value);
  EXPECT_EQ(std::any_cast<std::string>(r->Current().value), "text");
  ASSERT_TRUE(r->MoveNext());
  EXPECT_EQ(r->Current().kind, Yielded::Kind::Nested);
  EXPECT_NE(r->Current().nested, nullptr);
  EXPECT_FALSE(r->MoveNext());
}

}  // namespace
}  // namespace engine
