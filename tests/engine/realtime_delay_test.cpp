#include "engine/realtime_delay.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// 1/32 s is exact in binary, so the real clock of a fixed-step run lands on the due time exactly.
constexpr float kStep = 1.0f / 32;

// Notes the frame of every Update, so a continuation can tell whether this frame's has run.
struct Updater : Component {
  std::vector<int64_t> updates;
  void Update() override { updates.push_back(Time::FrameCount()); }
};

class RealtimeDelayTest : public ::testing::Test {
 protected:
  RealtimeDelayTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = kStep}) {
    object_ = engine_.GetScene().CreateObject("Room");
    updater_ = object_->AddComponent<Updater>();
    engine_.Frame();
  }
  ~RealtimeDelayTest() override { Time::SetTimeScale(1); }
  // Frames until the flag is set, at most limit; the number of frames run.
  int FramesUntil(const bool& flag, int limit = 100) {
    int frames = 0;
    while (!flag && frames < limit) {
      engine_.Frame();
      ++frames;
    }
    return frames;
  }
  Engine engine_;
  SceneObject* object_;
  Updater* updater_;
};

TEST_F(RealtimeDelayTest, TheContinuationRunsOnceOnTheMainThreadAfterTheFramesUpdateWhenTheRealClockIsDue) {
  struct Case {
    double seconds;
    float timeScale;
    int frames;  // of 1/32 s until it has run
  };
  // The time scale changes frame time, not the real clock.
  const Case cases[] = {{0.125, 1, 4}, {0.1, 1, 4}, {0.125, 0, 4}, {0.125, 4, 4}, {0, 1, 1}};
  const std::thread::id main = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at scale " + std::to_string(c.timeScale));
    Time::SetTimeScale(c.timeScale);
    bool ran = false;
    int runs = 0;
    bool updatedFirst = false;
    RealtimeDelay delay = RealtimeDelay::Start(c.seconds, [&] {
      ran = true;
      ++runs;
      EXPECT_EQ(std::this_thread::get_id(), main);
      updatedFirst = !updater_->updates.empty() && updater_->updates.back() == Time::FrameCount();
    });
    EXPECT_TRUE(delay.Pending());
    EXPECT_EQ(FramesUntil(ran), c.frames);
    EXPECT_TRUE(updatedFirst) << "the frame's components have updated";
    EXPECT_FALSE(delay.Pending());
    engine_.Frame();
    engine_.Frame();
    EXPECT_EQ(runs, 1);
    delay.Cancel();  // after it ran: nothing
  }
}

TEST_F(RealtimeDelayTest, ACancelledWaitNeverRunsAndADroppedHandleStillWaits) {
  bool cancelled = false, dropped = false;
  RealtimeDelay delay = RealtimeDelay::Start(0.125, [&] { cancelled = true; });
  {
    RealtimeDelay::Start(0.125, [&] { dropped = true; });
  }
  engine_.Frame();
  delay.Cancel();
  delay.Cancel();
  EXPECT_FALSE(delay.Pending());
  EXPECT_EQ(FramesUntil(dropped), 3);
  for (int i = 0; i < 10; ++i) engine_.Frame();
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(RealtimeDelay().Pending());
  RealtimeDelay().Cancel();
}

// Two waits due in one frame: the phase has begun for both when the first cancels the second.
TEST_F(RealtimeDelayTest, AWaitCancelledByAnotherContinuationOfTheSameFrameDoesNotRun) {
  bool second = false;
  RealtimeDelay later;
  RealtimeDelay first = RealtimeDelay::Start(0.125, [&] { later.Cancel(); });
  later = RealtimeDelay::Start(0.125, [&] { second = true; });
  for (int i = 0; i < 10; ++i) engine_.Frame();
  EXPECT_FALSE(first.Pending());
  EXPECT_FALSE(second);
}

TEST_F(RealtimeDelayTest, AnOwnerDestroyedDuringTheWaitIsNotCalledBack) {
  SceneObject* room = engine_.GetScene().CreateObject("Left");
  Updater* owner = room->AddComponent<Updater>();
  bool objectRan = false, componentRan = false, aliveRan = false;
  RealtimeDelay onObject = RealtimeDelay::Start(
      0.125, [&] { objectRan = true; }, room);
  RealtimeDelay onComponent = RealtimeDelay::Start(
      0.125, [&] { componentRan = true; }, owner);
  RealtimeDelay onAlive = RealtimeDelay::Start(
      0.125, [&] { aliveRan = true; }, updater_);
  engine_.Frame();
  engine::Destroy(room);
  EXPECT_EQ(FramesUntil(aliveRan), 3);
  for (int i = 0; i < 10; ++i) engine_.Frame();
  EXPECT_FALSE(objectRan);
  EXPECT_FALSE(componentRan);
  EXPECT_FALSE(onObject.Pending());
  EXPECT_FALSE(onComponent.Pending());
}

TEST_F(RealtimeDelayTest, AContinuationThatThrowsIsLoggedAndTheOthersStillRun) {
  std::vector<std::string> errors;
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  Log::SetEcho(false);
  bool after = false;
  RealtimeDelay::Start(0.125, [] { throw std::runtime_error("check failed"); });
  RealtimeDelay::Start(0.125, [&] { after = true; });
  // One that starts another from its continuation: the second wait counts from then.
  int chained = 0;
  RealtimeDelay::Start(0.125, [&] { RealtimeDelay::Start(0.125, [&] { ++chained; }); });
  for (int i = 0; i < 4; ++i) engine_.Frame();
  EXPECT_TRUE(after);
  EXPECT_EQ(chained, 0);
  for (int i = 0; i < 4; ++i) engine_.Frame();
  EXPECT_EQ(chained, 1);
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("check failed"), std::string::npos);
}

}  // namespace
}  // namespace engine
