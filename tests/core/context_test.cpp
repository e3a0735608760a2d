// The service registry: keys, failures, instance lookup and the start-up composition.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_scene.h"
#include "startup_keys.h"

namespace BriskoGames::NolvexProject::CoreTests {

// Test-only services, named like the game's so the messages read the same way.
class IAudioController {
 public:
  virtual ~IAudioController() = default;
};
// Derives from both bases: as a component the scene creates and owns it, and the interface
// supplies the key it is registered and resolved under.
class AudioController final : public engine::Component, public IAudioController {};

class ILevelsController {
 public:
  virtual ~ILevelsController() = default;
};
class LevelsController final : public engine::Component, public ILevelsController {};
class ILevelsHelper {
 public:
  virtual ~ILevelsHelper() = default;
};
class LevelsHelper final : public engine::Component, public ILevelsHelper {};

class IPlainService {
 public:
  virtual ~IPlainService() = default;
};
// Not a component, so no scene object keeps it alive; its lifetime depends on whoever holds the
// shared pointer.
class PlainService final : public IPlainService {};

// Resolves Config at its wake-up, with a chosen execution order.
template <int Order>
class ResolvesInAwake final : public engine::Component {
 public:
  // Comes from the template argument, so one class gives a component that wakes before the
  // registry and one that wakes after it.
  static constexpr int kExecutionOrder = Order;
  Config* resolved = nullptr;
  int updates = 0;
  // Resolve throws when the key is missing, so a failed wake-up leaves resolved at null.
  void Awake() override { resolved = Context::Resolve<Config>(); }
  void Update() override { ++updates; }
};

namespace {

// Turns a thrown message into a value that can be compared. The fallback text makes a call that
// wrongly succeeds fail the comparison readably. Exceptions not derived from std::exception pass
// through.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// Keys are the namespace-qualified type name; this one completes the expected "Can't resolve
// object: " messages below.
const std::string kConfigKey = "BriskoGames.NolvexProject.Config";
const std::string kTasksKey = "BriskoGames.NolvexProject.ITasksController";

TEST(Context, StartUpRegistersInTableOrderThenAppliesTheFrameSettings) {
  CoreScene s;
  EXPECT_EQ(s.context->RegisteredKeys(), Testing::StartUpKeys());
  EXPECT_EQ(Context::Resolve<Config>(), s.config);
  // The cast compares addresses as the interface sees them; with several bases that address can
  // differ from the component's own.
  EXPECT_EQ(Context::Resolve<ITasksController>(), static_cast<ITasksController*>(s.tasks));
  EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
  EXPECT_EQ(engine::Application::VSyncCount(), 1);
  EXPECT_EQ(s.engine.SleepTimeout(), engine::Application::kNeverSleep);
}

// The setters go through one resolved pointer and the checks resolve again, so the new values are
// seen only if both calls reach the same object.
TEST(Context, ConfigHoldsItsDefaultsAndTakesNewValues) {
  CoreScene s;
  Config* config = Context::Resolve<Config>();
  EXPECT_EQ(config->FewCrystalsReward(), 3);
  EXPECT_EQ(config->RateFirstLevel(), 15);
  EXPECT_EQ(config->RateFrequency(), 15);
  config->SetFewCrystalsReward(5);
  config->SetRateFirstLevel(20);
  config->SetRateFrequency(10);
  EXPECT_EQ(Context::Resolve<Config>()->FewCrystalsReward(), 5);
  EXPECT_EQ(Context::Resolve<Config>()->RateFirstLevel(), 20);
  EXPECT_EQ(Context::Resolve<Config>()->RateFrequency(), 10);
}

TEST(Context, MisuseThrowsItsMessageAndLeavesTheRegistryAsItWas) {
  CoreScene s;
  // Two components of one type, so that after the refused second Set the test can tell which of
  // them is stored.
  auto* audio = s.engine.GetScene().CreateObject("Audio")->AddComponent<AudioController>();
  auto* other = s.engine.GetScene().CreateObject("Audio2")->AddComponent<AudioController>();
  // The components already exist in the scene, yet the key is unknown: Resolve reads registrations
  // and does not look for a matching component.
  EXPECT_EQ(MessageOf([] { Context::Resolve<IAudioController>(); }),
            "Can't resolve object: BriskoGames.NolvexProject.CoreTests.IAudioController");
  EXPECT_EQ(MessageOf([] { Context::Remove<IAudioController>(); }), "Dependency not exist");
  Context::Set<IAudioController>(audio);
  EXPECT_EQ(MessageOf([&] { Context::Set<IAudioController>(other); }), "Dependency already exist");
  EXPECT_EQ(Context::Resolve<IAudioController>(), audio);  // the first registration stays
  // One more than the start-up keys: the refused Set added nothing.
  EXPECT_EQ(s.context->RegisteredKeys().size(), Testing::StartUpKeys().size() + 1);
  Context::Remove<IAudioController>();
  EXPECT_EQ(MessageOf([] { Context::Resolve<IAudioController>(); }),
            "Can't resolve object: BriskoGames.NolvexProject.CoreTests.IAudioController");
  // After the removal the list equals the start-up list again, order included.
  EXPECT_EQ(s.context->RegisteredKeys(), Testing::StartUpKeys());
  EXPECT_THROW(Context::Resolve<IAudioController>(), std::runtime_error);
}

// The key is the type named in the call, not the type of the stored object. A service registered
// under its interface is therefore not found under its concrete class, even though the object is
// of that class.
TEST(Context, ServiceIsFoundOnlyByTheTypeItWasRegisteredUnder) {
  CoreScene s;
  auto* audio = s.engine.GetScene().CreateObject("Audio")->AddComponent<AudioController>();
  Context::Set<IAudioController>(audio);
  EXPECT_EQ(Context::Resolve<IAudioController>(), audio);
  EXPECT_EQ(MessageOf([] { Context::Resolve<AudioController>(); }),
            "Can't resolve object: BriskoGames.NolvexProject.CoreTests.AudioController");
  // The start-up table registers the scheduler as ITasksController, so asking for the concrete
  // class fails in the same way.
  EXPECT_EQ(MessageOf([] { Context::Resolve<TasksController>(); }),
            "Can't resolve object: BriskoGames.NolvexProject.TasksController");
}

TEST(Context, OneObjectServesTwoKeysThroughTwoComponents) {
  CoreScene s;
  engine::SceneObject* container = s.engine.GetScene().CreateObject("LevelContainer");
  container->AddComponent<LevelsController>();
  container->AddComponent<LevelsHelper>();
  // GetComponent is asked for the interface, so the lookup picks the component implementing it,
  // whatever else sits on the object.
  Context::Set<ILevelsController>(s.engine.GetScene().Find("/LevelContainer")->GetComponent<ILevelsController>());
  Context::Set<ILevelsHelper>(s.engine.GetScene().Find("/LevelContainer")->GetComponent<ILevelsHelper>());
  // The interfaces do not derive from Component, so getting back to the concrete class takes a
  // dynamic_cast. This works because their virtual destructors make them polymorphic.
  auto* levels = dynamic_cast<LevelsController*>(Context::Resolve<ILevelsController>());
  auto* helper = dynamic_cast<LevelsHelper*>(Context::Resolve<ILevelsHelper>());
  ASSERT_NE(levels, nullptr);
  ASSERT_NE(helper, nullptr);
  EXPECT_NE(static_cast<engine::Component*>(levels), static_cast<engine::Component*>(helper));
  EXPECT_EQ(levels->Owner(), container);
  EXPECT_EQ(helper->Owner(), container);
}

// A null entry differs from a missing one: Resolve returns null instead of throwing, and the key
// stays taken, so a second Set is refused.
TEST(Context, EmptyEntryResolvesToNullButStillCountsAsRegistered) {
  CoreScene s;
  Context::Set<IAudioController>(static_cast<IAudioController*>(nullptr));
  EXPECT_EQ(Context::Resolve<IAudioController>(), nullptr);
  EXPECT_EQ(MessageOf([] { Context::Set<IAudioController>(static_cast<IAudioController*>(nullptr)); }),
            "Dependency already exist");
}

TEST(Context, PlainObjectsLiveAsLongAsTheRegistry) {
  // A weak pointer observes the service without keeping it alive. It is declared outside the block
  // so that it can still be asked once the scene is gone.
  std::weak_ptr<PlainService> watch;
  {
    CoreScene s;
    auto service = std::make_shared<PlainService>();
    watch = service;
    // Moved in, so the test keeps no owning reference; from here on only what the registry holds
    // keeps the service alive.
    Context::Set<IPlainService>(std::move(service));
    EXPECT_EQ(Context::Resolve<IPlainService>(), watch.lock().get());
    s.RunThrough(3);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

// Covers the lookup with a live registry, with none, and with a new one after the old was
// destroyed. It uses a bare engine because the registry object itself has to be destroyed.
TEST(Context, InstanceSearchesAgainWhenTheStoredOneWasDestroyed) {
  LogCapture quiet;
  engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  engine::Scene& scene = e.GetScene();
  Context* first = scene.CreateObject("First")->AddComponent<Context>();
  EXPECT_EQ(Context::Instance(), first);
  engine::Destroy(scene.Find("/First"));
  // A frame runs before the checks so that the destruction has been carried out by then.
  e.Frame();
  EXPECT_EQ(Context::Instance(), nullptr);
  // Without a registry, Resolve gives the same message as for an unknown key, while the calls
  // below throw std::logic_error. Callers that catch only std::runtime_error will not catch those.
  EXPECT_EQ(MessageOf([] { Context::Resolve<Config>(); }), "Can't resolve object: " + kConfigKey);
  EXPECT_THROW(Context::PrivacyPolicyVersion(), std::logic_error);
  EXPECT_THROW(Context::Set<Config>(static_cast<Config*>(nullptr)), std::logic_error);
  Context* second = scene.CreateObject("Second")->AddComponent<Context>();
  EXPECT_EQ(Context::Instance(), second);
}

// Both cases must end alike: one logged error, a null entry under the scheduler's key, and the
// remaining start-up steps done. Only the message tells a missing object from a missing component.
TEST(Context, StartUpObjectMissingOrWithoutItsComponentIsLoggedAndRegistersAnEmptyEntry) {
  struct Case {
    const char* what;
    bool tasksObject;
    const char* message;
  } cases[] = {
      {"no object", false, "Context: no object \"/Tasks\" for BriskoGames.NolvexProject.ITasksController"},
      {"no component", true,
       "Context: object \"/Tasks\" has no BriskoGames.NolvexProject.TasksController for "
       "BriskoGames.NolvexProject.ITasksController"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created before the scene is built, because the error is logged during the wake-up that
    // construction ends with.
    LogCapture log;
    engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
    engine::Scene& scene = e.GetScene();
    scene.BeginConstruction();
    Config* config = scene.CreateObject("RemoteSettings")->AddComponent<Config>();
    if (c.tasksObject) scene.CreateObject("Tasks");
    scene.CreateObject("Context")->AddComponent<Context>();
    scene.EndConstruction();
    EXPECT_EQ(log.Count(engine::LogLevel::Error, c.message), 1);
    // Null rather than an exception shows that the key was registered with an empty entry.
    EXPECT_EQ(Context::Resolve<ITasksController>(), nullptr);
    // The rest of the start-up still ran.
    EXPECT_EQ(Context::Resolve<Config>(), config);
    EXPECT_EQ(engine::Application::TargetFrameRate(), 30);
    EXPECT_EQ(Context::Instance()->RegisteredKeys(), Testing::StartUpKeys());
  }
}

TEST(Context, WakesBeforeComponentsCreatedEarlierButNotBeforeALowerExecutionOrder) {
  using Normal = ResolvesInAwake<0>;
  using Early = ResolvesInAwake<Context::kExecutionOrder - 1>;
  LogCapture log;
  engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  engine::Scene& scene = e.GetScene();
  scene.BeginConstruction();
  // Created before the Context object, so creation order alone would wake it too early; it finds
  // Config only because the registry's lower execution order goes first.
  auto* normal = scene.CreateObject("Normal")->AddComponent<Normal>();
  auto* early = scene.CreateObject("Early")->AddComponent<Early>();
  Config* config = scene.CreateObject("RemoteSettings")->AddComponent<Config>();
  scene.CreateObject("Tasks")->AddComponent<TasksController>();
  scene.CreateObject("Context")->AddComponent<Context>();
  scene.EndConstruction();

  EXPECT_EQ(normal->resolved, config);
  // Its order is one below the registry's, so it wakes while nothing is registered and its Resolve
  // throws.
  EXPECT_EQ(early->resolved, nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "Can't resolve object: " + kConfigKey), 1);
  // The failure ended that wake-up only; the next frames run for everyone.
  e.Frame();
  e.Frame();
  // Two frames give two updates, also for the component whose wake-up failed.
  EXPECT_EQ(early->updates, 2);
  EXPECT_EQ(normal->updates, 2);
  EXPECT_EQ(Context::Resolve<Config>(), config);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
