#include "level_framework/touch_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/pointer_driver.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;
using engine::Vec3;

std::vector<std::string>* gTrace = nullptr;
void Trace(std::string what) {
  if (gTrace) gTrace->push_back(std::move(what));
}

// Scene lists write into the trace through this.
class TestLog final : public engine::Component {
 public:
  void Write(const std::string& text) { Trace(text); }
};

// The scene camera's part: it pans on drags and takes the clicks nothing else takes.
class TestPan final : public engine::Component, public engine::IDragHandler, public engine::IPointerClickHandler {
 public:
  void OnDrag(const engine::PointerEventData&) override { Trace("pan"); }
  void OnPointerClick(const engine::PointerEventData&) override { Trace("camera click"); }
};

class TestReceiver final : public engine::Component, public IColliderTransitionReceiver2D {
 public:
  void ReceiveTriggerEnter(engine::Collider2D* other) override { Trace("sink enter " + Name(other)); }
  void ReceiveTriggerExit(engine::Collider2D* other) override { Trace("sink exit " + Name(other)); }
  void ReceiveCollisionEnter(const engine::Collision2D&) override { Trace("sink collision enter"); }
  void ReceiveCollisionExit(const engine::Collision2D&) override { Trace("sink collision exit"); }

 private:
  static std::string Name(engine::Collider2D* c) { return c ? c->Owner()->Name() : "none"; }
};

// World units to screen pixels for the fixture's camera: 64 pixels per unit, centred.
Vec2 At(Vec2 world) {
  return {270 + 64 * world.x, 480 + 64 * world.y};
}
Vec2 At(float x, float y) {
  return At(Vec2{x, y});
}

// A template loaded into an engine with physics and pointer events, and a mouse to drive it.
class TouchScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterTouchTypes();
    engine::TypeRegistry::Component<TestLog>("TestLog").Method("Write", &TestLog::Write);
    engine::TypeRegistry::Component<TestPan>("TestPan");
    engine::TypeRegistry::Component<TestReceiver>("TestReceiver");
  }

  void Load(const char* path) {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::SceneData::ClearCache();
    engine::EventSystemSettings::SetDragThreshold(10);
    engine::SceneData::LoadScene(engine_.GetScene(), path);
    gTrace = &trace_;
    Frame();
  }
  void TearDown() override {
    gTrace = nullptr;
    engine::EventSystemSettings::Reset();
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
  }

  engine::SceneObject* Find(const std::string& path) { return engine_.GetScene().Find(path); }
  template <class T>
  T* Get(const std::string& path) {
    engine::SceneObject* o = Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }

  void Frame(std::function<void(engine::InputState&)> inject = {}) { pointer_.Frame(std::move(inject)); }
  void Press(Vec2 p) { pointer_.Press(p); }
  void MoveTo(Vec2 p) { pointer_.MoveTo(p); }
  void Release() { pointer_.Release(); }
  void Tap(Vec2 p) {
    Press(p);
    Release();
  }

  engine::Engine engine_{engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  Testing::PointerDriver pointer_{engine_};
  std::vector<std::string> trace_;
};

class TouchHandlers : public TouchScene {
 protected:
  void SetUp() override {
    Load("scenes/touch/handlers.json");
    events_.SetFallbackObject(Find("/Pan"));
  }
};

// ---- TapHandler ----

TEST_F(TouchHandlers, ATapPressesReleasesClicksThenRunsTheSceneList) {
  auto* tap = Get<TapHandler>("/Button");
  ASSERT_TRUE(tap);
  tap->OnDown([](TapHandler*) { Trace("down"); });
  tap->OnUp([](TapHandler*) { Trace("up"); });
  tap->OnClick([](TapHandler* h) { Trace("click " + h->Owner()->Name()); });
  tap->OnBeginDrag([](TapHandler*) { Trace("begin"); });
  tap->OnDrag([](TapHandler*) { Trace("drag"); });
  tap->OnEndDrag([](TapHandler*) { Trace("end"); });
  Tap(At(-2.25f, 5.125f));
  EXPECT_EQ(trace_, (std::vector<std::string>{"down", "up", "click Button", "list"}));
  EXPECT_EQ(tap->EventPosition(), (Vec3{-2.25f, 5.125f, 0}));
  EXPECT_EQ(tap->Actor(), Get<Actor>("/Button"));

  // A drag begun on it is its own: the camera does not pan, and the click still follows when the
  // finger comes back over it.
  trace_.clear();
  Press(At(-2, 5));
  MoveTo(At(-2, 5) + Vec2{20, 0});
  MoveTo(At(-2, 5) + Vec2{40, 0});  // off the button
  MoveTo(At(-2.25f, 5));
  Release();
  EXPECT_EQ(trace_,
            (std::vector<std::string>{"down", "begin", "drag", "drag", "drag", "up", "click Button", "list", "end"}));
  EXPECT_EQ(tap->EventPosition(), (Vec3{-2.25f, 5, 0}));
}

TEST_F(TouchHandlers, ATapHandlerDraggedOffAndReleasedOverNothingLetsTheCameraTakeTheClick) {
  auto* tap = Get<TapHandler>("/Button");
  tap->OnClick([](TapHandler*) { Trace("click"); });
  tap->OnUp([](TapHandler*) { Trace("up"); });
  tap->OnEndDrag([](TapHandler*) { Trace("end"); });
  Press(At(-2, 5));
  MoveTo(At(0, 6.5f));
  Release();
  EXPECT_EQ(trace_, (std::vector<std::string>{"up", "camera click", "end"}));
}

TEST_F(TouchHandlers, CmdClickRunsTheClickCallbackAlone) {
  auto* tap = Get<TapHandler>("/Button");
  Tap(At(-1.75f, 5));
  trace_.clear();
  tap->OnClick([](TapHandler*) { Trace("click"); });
  tap->CmdClick();
  EXPECT_EQ(trace_, (std::vector<std::string>{"click"}));
  EXPECT_EQ(tap->EventPosition(), (Vec3{-1.75f, 5, 0}));
}

TEST_F(TouchHandlers, AnUntouchableObjectGetsNoPointerEvents) {
  auto* tap = Get<TapHandler>("/Button");
  auto* actor = Get<Actor>("/Button");
  tap->OnDown([](TapHandler*) { Trace("down"); });
  ASSERT_TRUE(actor->Touchable());
  actor->SetTouchable(false);
  EXPECT_FALSE(actor->Touchable());
  EXPECT_FALSE(Get<engine::Collider2D>("/Button")->Enabled());
  Tap(At(-2, 5));
  EXPECT_EQ(trace_, (std::vector<std::string>{"camera click"}));
  trace_.clear();
  actor->SetTouchable(true);
  Tap(At(-2, 5));
  EXPECT_EQ(trace_, (std::vector<std::string>{"down", "list"}));
}

// Rooms set the touch of objects that start hidden; the setting must hold once they show.
TEST_F(TouchHandlers, AnActorMadeUntouchableBeforeItsObjectWasEverActiveStaysUntouchable) {
  engine::SceneObject* hidden = engine_.GetScene().CreateObject("Hidden");
  hidden->SetActive(false);
  auto* collider = hidden->AddComponent<engine::BoxCollider2D>();
  auto* actor = hidden->AddComponent<Actor>();
  actor->SetTouchable(false);
  EXPECT_FALSE(actor->Touchable());
  hidden->SetActive(true);
  Frame();
  EXPECT_FALSE(collider->Enabled());
  EXPECT_FALSE(actor->Touchable());
}

TEST_F(TouchHandlers, ReplacingSettersRefuseAMissingCallbackAndKeepTheirOwn) {
  auto* tap = Get<TapHandler>("/Button");
  auto* swipe = Get<SwipeHandler>("/Swiper");
  auto* rotate = Get<RotateHandler>("/Dial");
  tap->OnClick([](TapHandler*) { Trace("kept"); });
  const std::vector<std::function<void()>> setters = {
      [&] { tap->OnClick(nullptr); },
      [&] { tap->OnUp(nullptr); },
      [&] { tap->OnDown(nullptr); },
      [&] { tap->OnBeginDrag(nullptr); },
      [&] { tap->OnEndDrag(nullptr); },
      [&] { tap->OnDrag(nullptr); },
      [&] { swipe->OnSwipe(nullptr); },
      [&] { rotate->OnRotate(nullptr); },
      [&] { rotate->OnRotationComplete(nullptr); },
      [&] { rotate->OnRotationBegin(nullptr); },
      [&] { rotate->OnAngleChanged(nullptr); },
  };
  for (std::size_t i = 0; i < setters.size(); ++i) {
    try {
      setters[i]();
      ADD_FAILURE() << "setter " << i << " took a missing callback";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Handler can't be null") << i;
    }
  }
  tap->CmdClick();
  EXPECT_EQ(trace_, (std::vector<std::string>{"kept"}));
  // Nothing set at all is safe to run.
  Tap(At(-2.5f, 2));  // a swipe handler's object, never given a callback
  Tap(At(0, -2));
}

// ---- DragHandler ----

TEST_F(TouchHandlers, ADraggedObjectFollowsTheFingerHeldAboveItAndStaysWhereItIsLeft) {
  auto* drag = Get<DragHandler>("/Crate");
  ASSERT_TRUE(drag);
  ASSERT_TRUE(drag->Actor()) << "the handler adds the Actor it needs";
  auto* box = Get<engine::BoxCollider2D>("/Crate");
  drag->OnDragBegin([](DragHandler*) { Trace("begin 1"); });
  drag->OnDragBegin([](DragHandler*) { Trace("begin 2"); });
  drag->OnDragBegin(nullptr);  // adds nothing
  drag->OnDrag([](DragHandler* h) { Trace("drag at " + std::to_string(h->Position().y)); });
  drag->OnDragComplete([](DragHandler*) { Trace("complete"); });

  Press(At(2.25f, 5));
  EXPECT_EQ(trace_, (std::vector<std::string>{"begin 1", "begin 2"}));
  EXPECT_EQ(drag->PreviousPosition(), (Vec3{2, 5, 2}));
  EXPECT_EQ(box->Size(), (Vec2{Actor::EXTENDED_COLLIDER_SIZE, Actor::EXTENDED_COLLIDER_SIZE}));
  MoveTo(At(2.25f, 5) + Vec2{5, 0});  // within the drag threshold: nothing moves
  EXPECT_EQ(drag->Position(), (Vec3{2, 5, 2}));

  // Far beyond the crate's own square: the enlarged collider keeps it under the finger.
  MoveTo(At(0.5f, 4));
  EXPECT_EQ(drag->Position(), (Vec3{0.5f, 4 + DragHandler::DISTANCE_FROM_FINGER, 2}));
  MoveTo(At(0, 3));
  EXPECT_EQ(drag->Position(), (Vec3{0, 3.5f, 2}));
  Release();
  // A drag handler takes no clicks: the camera gets the click, after the release.
  ASSERT_GE(trace_.size(), 2u);
  EXPECT_EQ(trace_[trace_.size() - 2], "complete");
  EXPECT_EQ(trace_.back(), "camera click");
  EXPECT_EQ(box->Size(), (Vec2{1, 1}));
  EXPECT_EQ(drag->Position(), (Vec3{0, 3.5f, 2}));
  EXPECT_EQ(drag->PreviousPosition(), (Vec3{2, 5, 2}));
  // The drags were the crate's: the camera never panned.
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "pan"), 0);
}

// ---- SwipeHandler ----

TEST_F(TouchHandlers, SwipeDirectionsIncludingTheExactDiagonals) {
  struct Case {
    Vec2 travel;  // world units
    QuattuorDirection expected;
  };
  const Case cases[] = {
      {{1, 0}, QuattuorDirection::Right},          {{0, 1}, QuattuorDirection::Top},
      {{-1, 0}, QuattuorDirection::Left},          {{0, -1}, QuattuorDirection::Bottom},
      {{1, 1}, QuattuorDirection::Right},          {{-1, 1}, QuattuorDirection::Left},
      {{-1, -1}, QuattuorDirection::Left},         {{1, -1}, QuattuorDirection::Right},
      {{1.2f, 0.8f}, QuattuorDirection::Right},    {{0.8f, 1.2f}, QuattuorDirection::Top},
      {{-0.8f, -1.2f}, QuattuorDirection::Bottom},
  };
  auto* swipe = Get<SwipeHandler>("/Swiper");
  std::vector<QuattuorDirection> seen;
  swipe->OnSwipe([&seen](QuattuorDirection d) { seen.push_back(d); });
  for (const Case& c : cases) {
    seen.clear();
    Press(At(-2, 2));
    MoveTo(At(Vec2{-2, 2} + c.travel));
    Release();
    ASSERT_EQ(seen.size(), 1u) << c.travel.x << ", " << c.travel.y;
    EXPECT_EQ(seen[0], c.expected) << c.travel.x << ", " << c.travel.y;
  }
}

TEST_F(TouchHandlers, ASwipeOfExactlyTheDistanceCountsAndEachPressSwipesOnce) {
  auto* swipe = Get<SwipeHandler>("/Swiper");  // distance 1 world unit = 64 pixels
  std::vector<QuattuorDirection> seen;
  swipe->OnSwipe([&seen](QuattuorDirection d) { seen.push_back(d); });
  Press(At(-2, 2));
  MoveTo(At(-2, 2) + Vec2{63, 0});
  EXPECT_TRUE(seen.empty());
  MoveTo(At(-2, 2) + Vec2{64, 0});
  EXPECT_EQ(seen, (std::vector<QuattuorDirection>{QuattuorDirection::Right}));
  MoveTo(At(-2, 2) + Vec2{0, 120});
  Release();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(TouchHandlers, ASwipeInAFilteredDirectionSpendsThePress) {
  auto* swipe = Get<SwipeHandler>("/UpSwiper");  // Top only, distance 0.5
  std::vector<QuattuorDirection> seen;
  swipe->OnSwipe([&seen](QuattuorDirection d) { seen.push_back(d); });
  Press(At(2, 2));
  MoveTo(At(2.5f, 2));  // right: not reported, and the press is spent
  MoveTo(At(2.5f, 3));
  MoveTo(At(2, 3));
  Release();
  EXPECT_TRUE(seen.empty());
  Press(At(2, 2));
  MoveTo(At(2, 2.25f));
  MoveTo(At(2, 2.5f));
  MoveTo(At(2, 2.75f));
  Release();
  EXPECT_EQ(seen, (std::vector<QuattuorDirection>{QuattuorDirection::Top}));
}

// ---- RotateHandler ----

class RotateHandlers : public TouchHandlers {
 protected:
  // The finger at `degrees` around the object's centre, `radius` units out.
  static Vec2 Around(Vec2 centre, float degrees, float radius = 2) {
    float r = degrees * engine::kDeg2Rad;
    return At(centre + Vec2{std::cos(r), std::sin(r)} * radius);
  }
  // Pressed just right of the centre, then taken out to 0 degrees: the drag has begun and the
  // object has not turned.
  void Grab(Vec2 centre) {
    Press(At(centre + Vec2{0.25f, 0}));
    MoveTo(Around(centre, 0));
  }
  // Moves the finger through the angles, giving the object's rotation after each.
  std::vector<float> Turn(RotateHandler* h, const std::vector<float>& angles, Vec2 centre) {
    std::vector<float> out;
    for (float a : angles) {
      MoveTo(Around(centre, a));
      out.push_back(h->GetNormalizedAngle());
    }
    return out;
  }
  static void ExpectAngles(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01f) << "step " << i;
  }
};

TEST_F(RotateHandlers, TheObjectTurnsWithTheFingerAndIgnoresJumpsOfSixtyDegrees) {
  auto* dial = Get<RotateHandler>("/Dial");
  const Vec2 centre{0, -2};
  EXPECT_EQ(dial->Actor(), Get<Actor>("/Dial"));  // taken at the start step
  dial->OnRotationBegin([](RotateHandler*) { Trace("begin"); });
  dial->OnRotate([](RotateHandler*) { Trace("rotate"); });
  Grab(centre);
  EXPECT_EQ(trace_, (std::vector<std::string>{"begin", "rotate"}));
  // 30: turns; 100 and 120: 60 or more from the rotation, ignored; 89: back within 60.
  ExpectAngles(Turn(dial, {30, 100, 120, 89, 60, 20, -30}, centre), {30, 30, 30, 89, 60, 20, 330});
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "rotate"), 6);
  Release();
}

TEST_F(RotateHandlers, ExactlySixtyDegreesIsAlreadyAJump) {
  auto* dial = Get<RotateHandler>("/Dial");
  const Vec2 centre{0, -2};
  Grab(centre);
  // The finger stays on the 0 degree ray, so the target is exactly 0; room code turns the dial.
  Get<Actor>("/Dial")->SetRotation(60);
  MoveTo(Around(centre, 0, 1.5f));
  EXPECT_FLOAT_EQ(dial->GetNormalizedAngle(), 60);
  Get<Actor>("/Dial")->SetRotation(59.5f);
  MoveTo(Around(centre, 0, 2.5f));
  EXPECT_FLOAT_EQ(dial->GetNormalizedAngle(), 0);
  Release();
}

TEST_F(RotateHandlers, OneWayModeLeavesTheObjectStillUntilTheTargetIsOnItsSide) {
  auto* dial = Get<RotateHandler>("/Dial");
  const Vec2 centre{0, -2};
  dial->direction = RotateHandler::Direction::Clockwise;
  Grab(centre);
  // Counterclockwise finger moves leave it still; back past it, clockwise, it turns again.
  ExpectAngles(Turn(dial, {-20, -10, 10, -15, -25, -30}, centre), {340, 340, 340, 340, 335, 330});
  Release();

  dial->direction = RotateHandler::Direction::Counterclockwise;
  Grab(centre);  // the finger keeps the offset it has to the object at the press
  ExpectAngles(Turn(dial, {20, 10, -5, 25}, centre), {350, 350, 350, 355});
  Release();
}

TEST_F(RotateHandlers, LimitsStopTheObjectWhileTheTestsUseTheUnclampedTarget) {
  auto* dial = Get<RotateHandler>("/Dial");
  const Vec2 centre{0, -2};
  dial->limitRotation = true;
  dial->limitMin = -30;
  dial->limitMax = 30;
  Grab(centre);
  // 95 is 65 from the clamped rotation of 30: ignored, as the unclamped target is compared.
  ExpectAngles(Turn(dial, {20, 40, 60, 85, 95, 10, -40}, centre), {20, 30, 30, 30, 30, 10, 330});
  Release();

  // Limits and a one-way mode from scene data: zero at 90, 45 either way, clockwise only.
  auto* valve = Get<RotateHandler>("/Valve");
  const Vec2 at{0, -5.5f};
  ASSERT_EQ(valve->direction, RotateHandler::Direction::Clockwise);
  Grab(at);
  ExpectAngles(Turn(valve, {-30, -60, -70, -50, 20}, at), {60, 45, 45, 45, 45});
  Release();
}

TEST_F(RotateHandlers, APressAndReleaseWithoutADragOnlyCompletes) {
  auto* dial = Get<RotateHandler>("/Dial");
  auto* circle = Get<engine::CircleCollider2D>("/Dial");
  dial->OnRotationBegin([](RotateHandler*) { Trace("begin"); });
  dial->OnRotate([](RotateHandler*) { Trace("rotate"); });
  dial->OnRotationComplete(
      [circle](RotateHandler*) { Trace("complete at radius " + std::to_string(static_cast<int>(circle->Radius()))); });
  Press(At(0.25f, -2));
  EXPECT_FLOAT_EQ(circle->Radius(), Actor::EXTENDED_COLLIDER_SIZE);
  Release();
  // The complete callback runs before the collider shrinks back; the click is the camera's.
  EXPECT_EQ(trace_, (std::vector<std::string>{"complete at radius 5", "camera click"}));
  EXPECT_FLOAT_EQ(circle->Radius(), 0.5f);
  EXPECT_FLOAT_EQ(dial->GetNormalizedAngle(), 0);
}

TEST_F(RotateHandlers, AnyTurnReportsItsSpeedAfterTheFrame) {
  auto* dial = Get<RotateHandler>("/Dial");
  std::vector<float> speeds;
  dial->OnAngleChanged([&speeds](RotateHandler*, float speed) { speeds.push_back(speed); });
  Frame();
  EXPECT_TRUE(speeds.empty());
  // Turned by room code, not by the finger: 6 degrees in a 1/60 s frame is 6 * 60 / 50.
  Get<Actor>("/Dial")->SetRotation(-6);
  Frame();
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_NEAR(speeds[0], 7.2f, 1e-3f);
  Frame();
  EXPECT_EQ(speeds.size(), 1u);
}

// ---- Actor ----

TEST_F(TouchHandlers, ActorsEnlargeCirclesAndBoxesOnlyAndKnowWithoutACollider) {
  auto* box = Get<Actor>("/Shapes/Box");
  auto* ball = Get<Actor>("/Shapes/Ball");
  auto* wedge = Get<Actor>("/Shapes/Wedge");
  auto* ghost = Get<Actor>("/Shapes/Ghost");
  box->ExpandColliderSize();
  ball->ExpandColliderSize();
  wedge->ExpandColliderSize();
  ghost->ExpandColliderSize();
  EXPECT_EQ(Get<engine::BoxCollider2D>("/Shapes/Box")->Size(), (Vec2{5, 5}));
  EXPECT_FLOAT_EQ(Get<engine::CircleCollider2D>("/Shapes/Ball")->Radius(), 5);
  EXPECT_EQ(Get<engine::PolygonCollider2D>("/Shapes/Wedge")->Points().size(), 3u);
  EXPECT_TRUE(ball->OverlapPoint({3.5f + 4.9f, -6}));
  box->ReduceColliderSize();
  ball->ReduceColliderSize();
  wedge->ReduceColliderSize();
  EXPECT_EQ(Get<engine::BoxCollider2D>("/Shapes/Box")->Size(), (Vec2{1, 0.5f}));
  EXPECT_FLOAT_EQ(Get<engine::CircleCollider2D>("/Shapes/Ball")->Radius(), 0.25f);
  EXPECT_TRUE(ball->OverlapPoint({3.6f, -6}));
  EXPECT_FALSE(ball->OverlapPoint({3.8f, -6}));
  // A reduce with no expand before it (a room letting go of what was never pressed) and a second
  // expand (a press that came without a release) keep the collider's own size to go back to.
  box->ReduceColliderSize();
  EXPECT_EQ(Get<engine::BoxCollider2D>("/Shapes/Box")->Size(), (Vec2{1, 0.5f}));
  ball->ExpandColliderSize();
  ball->ExpandColliderSize();
  ball->ReduceColliderSize();
  EXPECT_FLOAT_EQ(Get<engine::CircleCollider2D>("/Shapes/Ball")->Radius(), 0.25f);

  EXPECT_FALSE(ghost->Touchable());
  ghost->SetTouchable(true);
  EXPECT_FALSE(ghost->Touchable());
  EXPECT_FALSE(ghost->OverlapPoint({3.5f, -6}));
  ghost->SetRotation(45);
  EXPECT_EQ(ghost->Transform()->LocalEulerAngles(), (Vec3{10, 20, 45}));
  EXPECT_FLOAT_EQ(ghost->Rotation(), 45);
  ghost->Hide();
  EXPECT_FALSE(ghost->Transform()->ActiveSelf());
  ghost->Show();
  EXPECT_TRUE(ghost->Transform()->ActiveSelf());
}

// ---- ColliderTransition ----

class ColliderTransitions : public TouchScene {
 protected:
  void SetUp() override { Load("scenes/touch/transitions.json"); }
  void MoveProbe(Vec2 p) {
    Find("/Probe")->SetPosition(p);
    Frame();
  }
};

TEST_F(ColliderTransitions, ContactsRunDownTheChainAndEveryLinkFiresItsList) {
  MoveProbe({0, 0});
  EXPECT_EQ(trace_, (std::vector<std::string>{"gate", "relay", "sink enter Probe"}));
  trace_.clear();
  MoveProbe({0, 10});
  EXPECT_EQ(trace_, (std::vector<std::string>{"sink exit Probe"}));
  trace_.clear();
  // A link to something that receives nothing forwards nothing; its own list still fires.
  MoveProbe({5, 0});
  EXPECT_EQ(trace_, (std::vector<std::string>{"dead"}));
}

TEST_F(ColliderTransitions, TheRootIsTheFirstLinkThatIsNoTransition) {
  auto* gate = Get<ColliderTransition>("/Gate");
  auto* dead = Get<ColliderTransition>("/Dead");
  EXPECT_EQ(gate->GetRoot(), Get<TestReceiver>("/Sink"));
  EXPECT_EQ(dead->GetRoot(), Get<TestLog>("/Log"));
  Get<ColliderTransition>("/Relay")->transitionTo = nullptr;
  EXPECT_EQ(gate->GetRoot(), nullptr);
  Get<ColliderTransition>("/Relay")->transitionTo = engine::Handle<engine::Component>(gate);
  EXPECT_EQ(gate->GetRoot(), nullptr);  // a loop has no root

  EXPECT_FALSE(dead->ValidateInput(Get<TestLog>("/Log")));
  dead->ignoreValidate = true;
  EXPECT_TRUE(dead->ValidateInput(Get<TestLog>("/Log")));
  EXPECT_TRUE(dead->ValidateInput(Get<TestReceiver>("/Sink")));
  trace_.clear();
  dead->OnEnter();
  dead->ReceiveTriggerEnter(nullptr);
  EXPECT_EQ(trace_, (std::vector<std::string>{"dead", "dead", "sink enter none"}));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
