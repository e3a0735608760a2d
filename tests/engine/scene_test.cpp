/*
 * Tests the object tree, the component callbacks and the world transforms of a scene in a headless
 * engine. Recorder components append "label.Callback" to the fixture's vector through a global
 * pointer, so a whole order of calls is compared at once. Outside a construction block, waking and
 * switching on or off take effect at once, while Start, updates and destruction wait for the
 * engine's Frame.
 */
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// Records every lifecycle callback as "name.Callback".
std::vector<std::string>* gCalls = nullptr;
std::string gNextLabel = "?";  // Awake runs inside AddComponent, so the label is set beforehand

struct Recorder : Component {
  std::string label = gNextLabel;
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* what) const {
    if (gCalls) gCalls->push_back(label + "." + what);
  }
};

// A lower order goes first, whatever the order of creation.
struct Early : Recorder {
  static constexpr int kExecutionOrder = -100;
};

struct Quiet : Component {};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f}) { gCalls = &calls_; }
  // Runs before the members are destroyed, so callbacks from the teardown of engine_ find a null
  // pointer and are dropped by Note.
  ~SceneTest() override { gCalls = nullptr; }

  template <class T = Recorder>
  T* Add(SceneObject* o, const std::string& label) {
    gNextLabel = label;
    T* r = o->AddComponent<T>();
    // Reset so that the label does not carry over to components a test adds directly.
    gNextLabel = "?";
    return r;
  }
  Scene& scene() { return engine_.GetScene(); }

  // Declared before engine_, so it is built first and destroyed last.
  std::vector<std::string> calls_;
  Engine engine_;
};

TEST_F(SceneTest, PathsFindObjectsBothWays) {
  SceneObject* ui = scene().CreateObject("UI");
  SceneObject* screens = scene().CreateObject("Screens", ui);
  SceneObject* game = scene().CreateObject("Game", screens);
  EXPECT_EQ(game->Path(), "/UI/Screens/Game");
  EXPECT_EQ(scene().Find("/UI/Screens/Game"), game);
  // The leading slash is optional for a scene. Find on an object starts below that object.
  EXPECT_EQ(scene().Find("UI/Screens"), screens);
  EXPECT_EQ(ui->Find("Screens/Game"), game);
  EXPECT_EQ(scene().Find("/UI/Nope"), nullptr);
  EXPECT_EQ(scene().Find("/"), scene().Root());
}

TEST_F(SceneTest, ConstructionWakesInExecutionOrderAfterEverythingExists) {
  scene().BeginConstruction();
  SceneObject* a = scene().CreateObject("A");
  // Added first and higher in the tree, yet it wakes second, because the execution order decides.
  // Each component gets Awake and OnEnable as a pair before the next one wakes.
  Add(a, "late");
  SceneObject* b = scene().CreateObject("B", a);
  Add<Early>(b, "early");
  EXPECT_TRUE(calls_.empty());
  scene().EndConstruction();
  EXPECT_EQ(calls_, (std::vector<std::string>{"early.Awake", "early.OnEnable", "late.Awake", "late.OnEnable"}));
}

TEST_F(SceneTest, ObjectDestroyedDuringConstructionNeverWakes) {
  scene().BeginConstruction();
  SceneObject* a = scene().CreateObject("A");
  SceneObject* b = scene().CreateObject("B", a);
  Add(b, "b");
  // Destroying the parent takes the child along. A component that never woke gets no OnDestroy
  // either.
  Destroy(a);
  scene().EndConstruction();
  engine_.Frame();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SceneTest, StartRunsOnceBeforeFirstUpdate) {
  SceneObject* a = scene().CreateObject("A");
  Add(a, "a");
  // Awake and OnEnable already came from Add. This frame runs Start, Update and LateUpdate; the
  // next one leaves out Start.
  engine_.Frame();
  engine_.Frame();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                                              "a.Update", "a.LateUpdate"}));
}

TEST_F(SceneTest, InactiveObjectWakesOnFirstActivation) {
  SceneObject* parent = scene().CreateObject("P");
  parent->SetActive(false);
  SceneObject* child = scene().CreateObject("C", parent);
  // The child is active itself but its parent is not, so neither adding the component nor running
  // a frame wakes it.
  Add(child, "c");
  EXPECT_TRUE(calls_.empty());
  engine_.Frame();
  EXPECT_TRUE(calls_.empty());
  parent->SetActive(true);
  EXPECT_EQ(calls_, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  calls_.clear();
  // Awake happens once. Later switches give only OnDisable and OnEnable, without waiting for a
  // frame.
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(calls_, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));
}

TEST_F(SceneTest, DisablingComponentStopsUpdatesButNotAwake) {
  SceneObject* a = scene().CreateObject("A");
  Recorder* r = Add(a, "a");
  engine_.Frame();
  calls_.clear();
  // OnDisable comes at once and the next frame skips the component. After it is enabled again,
  // updates go on without a second Start.
  r->SetEnabled(false);
  engine_.Frame();
  r->SetEnabled(true);
  engine_.Frame();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate"}));
}

TEST_F(SceneTest, DestroyIsDeferredAndChildrenGoFirst) {
  SceneObject* p = scene().CreateObject("P");
  Add(p, "p");
  SceneObject* c1 = scene().CreateObject("C1", p);
  Add(c1, "c1");
  SceneObject* c2 = scene().CreateObject("C2", p);
  Add(c2, "c2");
  engine_.Frame();
  calls_.clear();
  // A handle reads as empty once its object is gone, so it can still be asked after the destroy,
  // unlike the raw pointer.
  Handle<SceneObject> child(c1);
  Destroy(p);
  EXPECT_EQ(scene().Find("/P"), nullptr);  // gone from lookups at once
  EXPECT_TRUE(child);                      // but alive until the end of the frame
  EXPECT_TRUE(calls_.empty());
  engine_.Frame();
  // Still updated in its last frame, then torn down children first, last child first.
  std::vector<std::string> expected{"p.Update",      "c1.Update",     "c2.Update",    "p.LateUpdate",
                                    "c1.LateUpdate", "c2.LateUpdate", "c2.OnDisable", "c2.OnDestroy",
                                    "c1.OnDisable",  "c1.OnDestroy",  "p.OnDisable",  "p.OnDestroy"};
  EXPECT_EQ(calls_, expected);
  EXPECT_FALSE(child);
}

TEST_F(SceneTest, ExceptionInCallbackEndsOnlyThatCallback) {
  struct Thrower : Component {
    int updates = 0;
    void Update() override {
      ++updates;
      throw std::runtime_error("boom");
    }
  };
  std::vector<std::string> errors;
  // The sink captures a local vector by reference, so it must be removed before the function
  // returns. That is done ahead of the ASSERT, which can leave early.
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  Log::SetEcho(false);
  SceneObject* a = scene().CreateObject("A");
  auto* t = a->AddComponent<Thrower>();
  Add(a, "after");
  engine_.Frame();
  engine_.Frame();
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  // The throwing component stays enabled: the second frame calls it again and logs a second error.
  EXPECT_EQ(t->updates, 2);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Update of Thrower on /A"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "after.Update"), 2);
}

TEST_F(SceneTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Component {
    bool done = false;
    void Update() override {
      if (done) return;
      done = true;
      gNextLabel = "spawned";
      // Awake and OnEnable run inside this call, in the middle of the update pass. Start is held
      // for the next frame, and the new component gets no Update or LateUpdate before it.
      Owner()->AddComponent<Recorder>();
      gNextLabel = "?";
    }
  };
  SceneObject* a = scene().CreateObject("A");
  a->AddComponent<Spawner>();
  engine_.Frame();
  EXPECT_EQ(calls_, (std::vector<std::string>{"spawned.Awake", "spawned.OnEnable"}))
      << "no late update before its Start";
  calls_.clear();
  engine_.Frame();
  EXPECT_EQ(calls_.front(), "spawned.Start");
}

TEST_F(SceneTest, ReparentKeepsWorldTransform) {
  SceneObject* a = scene().CreateObject("A");
  a->SetLocalPosition({2, 3, 0});
  a->SetLocalEulerAngles({0, 0, 90});
  a->SetLocalScale({2, 2, 1});
  SceneObject* b = scene().CreateObject("B");
  b->SetLocalPosition({1, 1, 0});
  b->SetParent(a);
  Vec3 p = b->Position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  // Turning (-1,-2) by -90 gives (-2,1), and halving that gives (-1,0.5).
  EXPECT_NEAR(b->LocalPosition().x, -1.0f, 1e-5);  // (1,1) - (2,3) = (-1,-2), rotated by -90 and halved
  EXPECT_NEAR(b->LocalPosition().y, 0.5f, 1e-5);
  EXPECT_NEAR(b->Rotation(), 0, 1e-4);
  // A world scale of 1 under a parent scaled by 2 needs a local scale of 0.5.
  EXPECT_NEAR(b->LocalScale().x, 0.5f, 1e-5);
  // b is a child of a by now, so this would close a loop in the tree.
  EXPECT_THROW(a->SetParent(b), std::logic_error);
}

TEST_F(SceneTest, WorldTransformComposesRotationAndScale) {
  SceneObject* a = scene().CreateObject("A");
  a->SetLocalPosition({1, 0, 1});
  a->SetLocalEulerAngles({0, 0, 90});
  SceneObject* b = scene().CreateObject("B", a);
  b->SetLocalPosition({1, 0, 2});
  // The parent turns (1,0) by 90 degrees into (0,1), and adding its own (1,0) gives (1,1). Depth
  // is only added: 1 + 2 = 3.
  Vec3 p = b->Position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  EXPECT_NEAR(p.z, 3, 1e-5);
  EXPECT_NEAR(b->Up().x, -1, 1e-5);
  b->SetPosition({5, 5, 0});
  EXPECT_NEAR(b->Position().x, 5, 1e-4);
  EXPECT_NEAR(b->Position().y, 5, 1e-4);
  b->SetRotation(30);
  EXPECT_NEAR(b->Rotation(), 30, 1e-4);
  // The world angle of 30 less the parent's 90 gives -60, which is not wrapped to 300.
  EXPECT_NEAR(b->LocalEulerAngles().z, -60, 1e-4);
}

// One negative scale axis reverses the sense of turning, so subtracting the parent's angle is not
// enough to find the local one. The cases mirror neither object, the child, the parent, and both
// on different axes.
TEST_F(SceneTest, SetRotationLandsOnTheAngleForMirroredObjects) {
  struct Case {
    Vec3 parentScale, childScale;
  };
  for (Case c : {Case{{1, 1, 1}, {1, 1, 1}}, Case{{1, 1, 1}, {-1, 1, 1}}, Case{{-1, 1, 1}, {1, 1, 1}},
                 Case{{-1, 1, 1}, {1, -1, 1}}}) {
    SceneObject* p = scene().CreateObject("P");
    p->SetLocalScale(c.parentScale);
    p->SetLocalEulerAngles({0, 0, 20});
    SceneObject* o = scene().CreateObject("O", p);
    o->SetLocalScale(c.childScale);
    o->SetLocalEulerAngles({0, 0, 10});
    float before = o->Rotation();
    // Writing back the angle just read must change nothing.
    o->SetRotation(before);
    EXPECT_NEAR(o->Rotation(), before, 1e-3) << c.parentScale.x << " " << c.childScale.x;
    o->SetRotation(75);
    EXPECT_NEAR(o->Rotation(), 75, 1e-3) << c.parentScale.x << " " << c.childScale.x;
    Destroy(p);
  }
}

TEST_F(SceneTest, GetComponentByBaseClassAndInChildren) {
  SceneObject* a = scene().CreateObject("A");
  SceneObject* b = scene().CreateObject("B", a);
  b->AddComponent<Quiet>();
  auto* e = Add<Early>(b, "e");
  EXPECT_EQ(b->GetComponent<Recorder>(), e);
  EXPECT_EQ(a->GetComponentInChildren<Early>(), e);
  EXPECT_EQ(b->GetComponents<Component>().size(), 2u);
  // Searches through children and through the whole scene skip inactive objects; passing true
  // takes them in.
  b->SetActive(false);
  EXPECT_EQ(a->GetComponentInChildren<Early>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Early>(true), e);
  EXPECT_EQ(scene().FindObjectOfType<Early>(), nullptr);
}

// Lookups by type go through a table by class once a class has been asked about: every kind of
// match (own class, base, an interface at an offset, none) answers the same on the first and
// later asks, on any object of the class, and a component queued for destroy is passed over.
struct Probed {
  virtual ~Probed() = default;
  int mark = 7;
};
// No component here derives from it, so each ask has to give null, also after the first.
struct Unasked {
  virtual ~Unasked() = default;
};
// As the first base it takes up the start of a Probe, which moves Component and Probed to other
// addresses.
struct Padding {
  virtual ~Padding() = default;
  double filler[3] = {};
};
struct Probe final : Padding, Component, Probed {};
struct OtherProbe final : Component, Probed {};

TEST_F(SceneTest, ComponentLookupFindsEachKindOfMatchOnEveryAsk) {
  SceneObject* a = scene().CreateObject("A");
  SceneObject* b = scene().CreateObject("B");
  auto* early = Add<Early>(a, "e");
  Probe* probe = a->AddComponent<Probe>();
  Probe* second = b->AddComponent<Probe>();
  OtherProbe* other = b->AddComponent<OtherProbe>();
  EXPECT_EQ(probe->ClassId(), second->ClassId());
  EXPECT_NE(probe->ClassId(), other->ClassId());
  // Repeated because the first ask can fill the table and later ones read from it.
  for (int ask = 0; ask < 3; ++ask) {
    SCOPED_TRACE("ask " + std::to_string(ask));
    EXPECT_EQ(a->GetComponent<Recorder>(), early) << "a base class";
    EXPECT_EQ(a->GetComponent<Early>(), early) << "the own class";
    EXPECT_EQ(a->GetComponent<Probed>(), static_cast<Probed*>(probe)) << "an interface past another base";
    // Reading mark shows that the pointer was moved to the Probed part; a wrong offset would read
    // other memory.
    EXPECT_EQ(a->GetComponent<Probed>()->mark, 7);
    EXPECT_EQ(a->GetComponent<Padding>(), static_cast<Padding*>(probe));
    EXPECT_EQ(a->GetComponent<Unasked>(), nullptr) << "no match";
    EXPECT_EQ(a->GetComponent<OtherProbe>(), nullptr);
    EXPECT_EQ(b->GetComponent<Probed>(), static_cast<Probed*>(second)) << "another object of the class";
    EXPECT_EQ(b->GetComponents<Probed>(), (std::vector<Probed*>{second, other}));
    EXPECT_EQ(b->GetComponent<Recorder>(), nullptr);
  }
  // No frame runs before the lookup, so the component is only marked and the search has to pass
  // over it.
  scene().Destroy(second);
  EXPECT_EQ(b->GetComponent<Probed>(), static_cast<Probed*>(other)) << "the one queued for destroy is passed over";
}

TEST_F(SceneTest, SceneTeardownRunsDestroyCallbacks) {
  {
    // A second engine beside the fixture's, destroyed at the end of the block. gCalls is still set
    // then, so its teardown callbacks are logged.
    Engine local(EngineOptions{.headless = true});
    SceneObject* a = local.GetScene().CreateObject("A");
    gNextLabel = "x";
    a->AddComponent<Recorder>();
    gNextLabel = "?";
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"x.Awake", "x.OnEnable", "x.OnDisable", "x.OnDestroy"}));
}

}  // namespace
}  // namespace engine
