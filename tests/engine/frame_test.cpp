/*
 * Builds headless engines with a set frame length and advances them by hand, so phase order, fixed
 * steps, clock values and stopping can be compared with exact frame counts. Each engine's first
 * frame has no elapsed time, which is why the expected totals count one interval fewer than the
 * frames run. Time is read through static calls that reflect the engine under test. The seeded
 * random source is checked at the end without an engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/random.h"

namespace engine {
namespace {

// AddComponent builds the probe without arguments, so the probe reaches the list through this
// pointer. The callbacks don't check it for null: it must point to a live vector during each frame
// the probe takes part in.
std::vector<std::string>* gOrder = nullptr;

struct PhaseProbe : Component {
  void FixedUpdate() override { gOrder->push_back("FixedUpdate"); }
  void Update() override { gOrder->push_back("Update"); }
  void LateUpdate() override { gOrder->push_back("LateUpdate"); }
};

TEST(FrameLoop, PhasesRunInTheDocumentedOrder) {
  std::vector<std::string> order;
  gOrder = &order;
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  e.GetScene().CreateObject("P")->AddComponent<PhaseProbe>();
  e.Frame();  // starts the probe; the first frame has no elapsed time, so no fixed step
  // Drops what the first frame recorded, so the comparison covers the second frame alone.
  order.clear();
  const std::pair<FramePhase, const char*> phases[] = {
      {FramePhase::Resources, "Resources"},  {FramePhase::FixedStep, "FixedStep"},  {FramePhase::Input, "Input"},
      {FramePhase::Update, "UpdateHooks"},   {FramePhase::Routines, "Routines"},    {FramePhase::Tweens, "Tweens"},
      {FramePhase::Animators, "Animators"},  {FramePhase::LateUpdate, "LateHooks"}, {FramePhase::Draw, "Draw"},
      {FramePhase::EndOfFrame, "EndOfFrame"}};
  // Hooks write to the same list as the probe, which shows how the two interleave within a phase.
  for (auto [phase, name] : phases) e.AddHook(phase, [&order, n = name] { order.push_back(n); });
  e.Frame();
  gOrder = nullptr;
  // The FixedStep hook comes before FixedUpdate, but the Update and LateUpdate hooks come after
  // the component callbacks. A 0.02 s frame holds one 0.02 s step, so the fixed pair appears once.
  EXPECT_EQ(order, (std::vector<std::string>{"Resources", "FixedStep", "FixedUpdate", "Input", "Update", "UpdateHooks",
                                             "Routines", "Tweens", "Animators", "LateUpdate", "LateHooks", "Draw",
                                             "EndOfFrame"}));
}

TEST(FrameLoop, FixedStepsFollowScaledTime) {
  struct Case {
    float frameDt, timeScale;
    int frames, expectedSteps;
  };
  // Three cases cover 0.2 s of scaled time, or ten steps of 0.02 s: 10 x 0.02, 4 x 0.05 and 20 x
  // 0.02 x 0.5. Scale 0 gives no steps.
  for (Case c : {Case{0.02f, 1, 11, 10}, Case{0.05f, 1, 5, 10}, Case{0.02f, 0.5f, 21, 10}, Case{0.02f, 0, 10, 0}}) {
    Engine e(EngineOptions{.headless = true, .fixedDeltaTime = c.frameDt});
    // The option set the length of a frame; this field sets the length of a fixed step, so the two
    // can differ.
    e.Clock().fixedDeltaTime = 0.02f;
    int steps = 0;
    e.AddHook(FramePhase::FixedStep, [&] { ++steps; });
    Time::SetTimeScale(c.timeScale);
    for (int i = 0; i < c.frames; ++i) e.Frame();
    // One step of slack, since summed floats may land just short of a step boundary.
    EXPECT_NEAR(steps, c.expectedSteps, 1) << c.frameDt << " x" << c.timeScale;
  }
}

TEST(FrameLoop, FixedDeltaGivesExactClock) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  // 31 frames span 30 intervals of 1/30 s, exactly one second.
  for (int i = 0; i < 31; ++i) e.Frame();
  EXPECT_EQ(Time::FrameCount(), 31);
  EXPECT_NEAR(Time::TimeSinceStart(), 1.0, 1e-5);
  EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.0, 1e-5);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 30);
  Time::SetTimeScale(0.5f);
  e.Frame();
  // The new scale acts on the next frame: 1/30 x 0.5 = 1/60, while the unscaled delta stays 1/30.
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 60);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 1.0f / 30);
}

TEST(FrameLoop, RunStopsAtFrameLimitOrQuit) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.01f});
  e.Run(5);
  EXPECT_EQ(Time::FrameCount(), 5);
  e.AddHook(FramePhase::Update, [&] {
    if (Time::FrameCount() == 8) Application::Quit();
  });
  // Quit during frame 8 lets that frame finish and stops the run long before its limit of 100.
  e.Run(100);
  EXPECT_EQ(Time::FrameCount(), 8);
}

TEST(FrameLoop, NestedEnginesRestoreTheCurrentOne) {
  Engine outer(EngineOptions{.headless = true});
  {
    Engine inner(EngineOptions{.headless = true});
    EXPECT_EQ(Engine::Current(), &inner);
  }
  EXPECT_EQ(Engine::Current(), &outer);
}

TEST(RandomSource, SameSeedSameSequenceAndRangesHold) {
  Random::InitState(7);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(Random::Range(0, 10));
  Random::InitState(7);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::Range(0, 10), first[i]);
  bool sawMin = false, sawMax = false;
  // 2000 draws from three values make missing either end practically impossible. The integer
  // maximum is exclusive, so 5 is the highest result of Range(3, 6).
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(3, 6);
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 6);
    sawMin |= v == 3;
    sawMax |= v == 5;
    float f = Random::Range(-1.0f, 2.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawMin && sawMax);
  // An empty range returns its minimum.
  EXPECT_EQ(Random::Range(4, 4), 4);
}

}  // namespace
}  // namespace engine
