/*
 * Checks when loads requested through Resources::LoadAsync finish, counted in calls to
 * Engine::Frame. A request stays pending until a later frame runs the completions, which then fire
 * the callbacks. The tests make requests before a frame, inside Update, inside a completion
 * callback and from a hook in the Resources phase, and also cover failed loads and an engine
 * destroyed with a load pending.
 */
#include "engine/resources.h"

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// The asset root and the scene cache outlive a single test, so both are reset on each side. A
// template cached by one test therefore cannot satisfy a load in the next.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Assets::SetRoot(NOLVEX_TEST_DATA);
    SceneData::ClearCache();
  }
  void TearDown() override {
    Assets::SetRoot({});
    SceneData::ClearCache();
  }
};

// Asks for a level from its first Update, as a level loader would.
struct Requester : Component {
  std::shared_ptr<LoadOperation> load;
  int64_t requestFrame = -1;
  void Update() override {
    // Without this guard every Update would replace the pending operation with a new request, and
    // the test would lose the one it is timing.
    if (load) return;
    requestFrame = Engine::Get().Clock().frameCount;
    load = Resources::LoadAsync("scenes/async/level.json");
  }
};

TEST_F(ResourcesTest, DoneOnTheNextFrameWithTheCallback) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  auto load = Resources::LoadAsync("scenes/async/level.json");
  int calls = 0;
  int64_t doneFrame = -1;
  // The callback runs inside e.Frame(), so capturing locals by reference works here. The frame
  // counter has already advanced by then, hence doneFrame is 1 after the first Frame.
  load->OnCompleted([&](const LoadOperation& op) {
    ++calls;
    doneFrame = e.Clock().frameCount;
    SceneData::Instantiate(*op.GetTemplate(), e.GetScene().Root());
  });
  EXPECT_FALSE(load->IsDone());
  EXPECT_EQ(load->GetTemplate(), nullptr);
  e.Frame();
  ASSERT_TRUE(load->Succeeded());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(doneFrame, 1);
  EXPECT_EQ(load->GetTemplate()->RootName(0), "Level");
  EXPECT_NE(e.GetScene().Find("/Level/Room"), nullptr);
  e.Frame();
  EXPECT_EQ(calls, 1);  // once only

  int late = 0;
  load->OnCompleted([&](const LoadOperation&) { ++late; });  // already done: at once
  EXPECT_EQ(late, 1);
}

TEST_F(ResourcesTest, RequestInAFrameIsNotDoneInThatFrame) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  auto* r = e.GetScene().CreateObject("Loader")->AddComponent<Requester>();
  e.Frame();
  ASSERT_TRUE(r->load);
  EXPECT_EQ(r->requestFrame, 1);
  EXPECT_FALSE(r->load->IsDone());
  e.Frame();
  EXPECT_TRUE(r->load->Succeeded());

  // A request made while completions run waits for the following frame as well.
  std::shared_ptr<LoadOperation> chained;
  auto first = Resources::LoadAsync("scenes/async/level.json");
  first->OnCompleted([&](const LoadOperation&) { chained = Resources::LoadAsync("scenes/async/level.json"); });
  e.Frame();
  ASSERT_TRUE(chained);
  EXPECT_FALSE(chained->IsDone());
  e.Frame();
  EXPECT_TRUE(chained->IsDone());
}

TEST_F(ResourcesTest, RequestFromAnEarlierHookOfTheSamePhaseWaits) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  std::shared_ptr<LoadOperation> load;
  bool doneInRequestFrame = false;
  // Frame 1: this hook issues the request, then the completion hook runs in the same phase and
  // must leave it pending. Frame 2 completes it.
  e.AddHook(FramePhase::Resources, [&] {
    if (!load) load = Resources::LoadAsync("scenes/async/level.json");
  });
  Resources::Install(e);  // after the hook above, so it runs later in the same phase
  e.AddHook(FramePhase::Update, [&] {
    // Sampled in Update of frame 1, after the Resources phase, because a check made after Frame
    // returns could not tell when in the frame the load finished.
    if (load && e.Clock().frameCount == 1) doneInRequestFrame = load->IsDone();
  });
  e.Frame();
  EXPECT_FALSE(doneInRequestFrame);
  e.Frame();
  EXPECT_TRUE(load->IsDone());
}

TEST_F(ResourcesTest, FailedLoadIsDoneWithTheErrorAndLogged) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  std::vector<std::string> errors;
  // The sink still receives entries while echo is off, so the two expected errors can be counted,
  // one per failed load.
  int sink = Log::AddSink([&](const LogEntry& entry) {
    if (entry.level == LogLevel::Error) errors.push_back(entry.text);
  });
  Log::SetEcho(false);
  auto broken = Resources::LoadAsync("scenes/async/broken.json");
  auto missing = Resources::LoadAsync("scenes/async/missing.json");
  bool called = false;
  broken->OnCompleted([&](const LoadOperation& op) { called = !op.Succeeded(); });
  e.Frame();
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  EXPECT_TRUE(called);
  for (const auto& op : {broken, missing}) {
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Succeeded());
    EXPECT_EQ(op->GetTemplate(), nullptr);
    // The message has to name the requested path, so that a failure can be traced to its asset.
    EXPECT_NE(op->Error().find(op->Path()), std::string::npos) << op->Error();
  }
  EXPECT_NE(broken->Error().find("line 1"), std::string::npos) << broken->Error();
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ResourcesTest, EachEngineGetsItsOwnHook) {
  // Declared outside the inner scope so the operation outlives the engine it was requested under.
  std::shared_ptr<LoadOperation> orphan;
  {
    Engine first(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
    orphan = Resources::LoadAsync("scenes/async/level.json");
  }
  Engine second(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  auto load = Resources::LoadAsync("scenes/async/level.json");
  second.Frame();
  EXPECT_TRUE(load->IsDone());
  EXPECT_FALSE(orphan->IsDone());  // its engine is gone; nothing runs it
}

}  // namespace
}  // namespace engine
