/*
 * Tests the 2D physics components and their world: point queries, bodies, casts, contacts,
 * lifetime and loading from scene data. Queries are mostly made straight after a setter, with no
 * frame between, because the world has to catch up with changed transforms and shapes on demand.
 * Motion and contacts need Frames, where the engine's first frame passes no time and later ones
 * advance one fixed step each. Contact callbacks reach ContactLog components, which append to one
 * log shared by the fixture, so a test can compare the order of events across objects.
 */
#include "engine/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// Seconds per fixed step. Fifty steps make one second, which the motion tests rely on for round
// expected values.
constexpr float kStep = 0.02f;

// Writes every contact it hears as "<own object> <kind> <other object>".
struct ContactLog : Component, IContactListener2D {
  // Not owned. While it is null nothing is written, so Listen must set it before the first
  // contact.
  std::vector<std::string>* log = nullptr;
  // Optional hooks that let a test change the world from inside a callback. They run after the
  // event is logged, so the entry is there whatever the hook does.
  std::function<void(Collider2D*)> onTriggerEnter;
  std::function<void(const Collision2D&)> onCollisionEnter;
  // Copies of enter and exit records together, in order of arrival, so they can be examined after
  // the frames have run.
  std::vector<Collision2D> collisions;

  // The other collider may be null: when a partner has been destroyed, the exit is written as
  // "Mover trigger-exit null".
  void Note(const char* kind, const Collider2D* other) {
    if (log) log->push_back(Owner()->Name() + " " + kind + " " + (other ? other->Owner()->Name() : "null"));
  }
  void OnTriggerEnter2D(Collider2D* other) override {
    Note("trigger-enter", other);
    if (onTriggerEnter) onTriggerEnter(other);
  }
  void OnTriggerExit2D(Collider2D* other) override { Note("trigger-exit", other); }
  void OnCollisionEnter2D(const Collision2D& c) override {
    Note("collision-enter", c.other);
    collisions.push_back(c);
    if (onCollisionEnter) onCollisionEnter(c);
  }
  void OnCollisionExit2D(const Collision2D& c) override {
    Note("collision-exit", c.other);
    collisions.push_back(c);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // The position is local, so under a parent it is not the world position. A null parent places
  // the object directly under the scene root.
  SceneObject* Make(const std::string& name, Vec3 position = {}, SceneObject* parent = nullptr) {
    SceneObject* o = scene_.CreateObject(name, parent);
    o->SetLocalPosition(position);
    return o;
  }
  // Places the object before adding the component, so a collider or body starts out where the test
  // wants it.
  template <class C>
  C* With(const std::string& name, Vec3 position = {}, SceneObject* parent = nullptr) {
    return Make(name, position, parent)->AddComponent<C>();
  }
  // Returns the listener so that a test can attach hooks or read its stored collisions.
  ContactLog* Listen(SceneObject* o) {
    auto* l = o->AddComponent<ContactLog>();
    l->log = &log_;
    return l;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame();
  }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = kStep}};
  // Declared after engine_, which it is built from, and so destroyed before it. The tests that
  // need an engine without a world create their own instead of using this fixture.
  PhysicsWorld2D world_{engine_};
  Scene& scene_ = engine_.GetScene();
  std::vector<std::string> log_;
};

// ---- point overlap ----

struct OverlapCase {
  const char* name;
  // Returns the collider under test. Its object sits at the top of the scene or one level below,
  // which the cleanup in the loop depends on.
  std::function<Collider2D*(PhysicsTest&, Scene&)> build;
  // World points, each with whether the collider must contain it.
  std::vector<std::pair<Vec2, bool>> points;
};

TEST_F(PhysicsTest, PointOverlapFollowsShapeAndTransform) {
  const std::vector<Vec2> kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // concave, notch top right
  std::vector<OverlapCase> cases = {
      {"box rotated a quarter turn",
       [](PhysicsTest&, Scene& s) {
         SceneObject* o = s.CreateObject("Box");
         o->SetLocalPosition({3, 0, 0});
         o->SetLocalEulerAngles({0, 0, 90});
         auto* b = o->AddComponent<BoxCollider2D>();
         // After the quarter turn the box is 1 wide and 2 high around (3, 0): x from 2.5 to 3.5, y
         // from -1 to 1. Without the rotation (3.6, 0) would be inside and (3, 0.95) outside.
         b->SetSize({2, 1});
         return b;
       },
       {{{3, 0.95f}, true}, {{3.45f, 0}, true}, {{3.6f, 0}, false}, {{3, 1.1f}, false}}},
      {"box with offset under a turned, scaled parent",
       [](PhysicsTest&, Scene& s) {
         SceneObject* parent = s.CreateObject("Parent");
         parent->SetLocalEulerAngles({0, 0, 90});
         // Scale applies before rotation: local (1, 0) becomes (2, 0), then (0, 2). The unit box
         // grows to 2 by 2, so with its offset it covers x from -1 to 1 and y from 2 to 4.
         parent->SetLocalScale({2, 2, 1});
         SceneObject* o = s.CreateObject("Box", parent);
         o->SetLocalPosition({1, 0, 0});  // world (0, 2)
         auto* b = o->AddComponent<BoxCollider2D>();
         b->SetOffset({0.5f, 0});  // world (0, 3)
         return b;
       },
       {{{0, 3}, true}, {{0.9f, 3.9f}, true}, {{0, 1.9f}, false}, {{1.1f, 3}, false}}},
      {"circle takes the larger of a non-uniform scale",
       [](PhysicsTest&, Scene& s) {
         SceneObject* o = s.CreateObject("Circle");
         // The radius becomes 0.5 * 3 = 1.5 in every direction. (0, 1.45) is therefore inside
         // although y is not scaled, while (1.1, 1.1) is about 1.56 away and outside.
         o->SetLocalScale({3, 1, 1});
         return o->AddComponent<CircleCollider2D>();  // radius 0.5
       },
       {{{1.45f, 0}, true}, {{0, 1.45f}, true}, {{1.1f, 1.1f}, false}}},
      {"concave polygon keeps its notch",
       [kL](PhysicsTest&, Scene& s) {
         auto* p = s.CreateObject("L")->AddComponent<PolygonCollider2D>();
         // The notch is the square from 1 to 2 on both axes, so (1.5, 1.5) must miss while its
         // neighbours in the two arms hit.
         p->SetPoints(kL);
         return p;
       },
       {{{0.5f, 1.5f}, true}, {{1.5f, 0.5f}, true}, {{1.5f, 1.5f}, false}, {{2.1f, 0.5f}, false}}},
      {"clockwise polygon mirrored by a negative scale",
       [kL](PhysicsTest&, Scene& s) {
         SceneObject* o = s.CreateObject("Mirror");
         o->SetLocalScale({-1, 1, 1});
         auto* p = o->AddComponent<PolygonCollider2D>();
         // kL runs counter-clockwise, so the reversed list is clockwise, and the negative x scale
         // flips the winding once more. The shape ends up between x = -2 and 0, which is why (0.5,
         // 0.5) misses.
         p->SetPoints({kL.rbegin(), kL.rend()});
         return p;
       },
       {{{-0.5f, 1.5f}, true}, {{-1.5f, 0.5f}, true}, {{-1.5f, 1.5f}, false}, {{0.5f, 0.5f}, false}}},
      {"a half turn about y mirrors a box off centre",
       [](PhysicsTest&, Scene& s) {
         SceneObject* o = s.CreateObject("Flipped");
         o->SetLocalEulerAngles({0, 180, 0});
         auto* b = o->AddComponent<BoxCollider2D>();
         // The half turn sends x to -x, so the box centre moves from 2 to -2.
         b->SetOffset({2, 0});
         return b;
       },
       {{{-2, 0}, true}, {{2, 0}, false}}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Collider2D* collider = c.build(*this, scene_);
    for (auto [point, inside] : c.points) {
      SCOPED_TRACE(testing::Message() << "point " << point.x << ", " << point.y);
      // Every point is asked twice, of the collider itself and of the world, and both answers must
      // agree.
      EXPECT_EQ(collider->OverlapPoint(point), inside);
      EXPECT_EQ(world_.OverlapPoint(point) == collider, inside);
    }
    // Removes the topmost object of the case, so a parent made by the builder goes together with
    // its child.
    scene_.Destroy(collider->Owner()->Parent() == scene_.Root() ? collider->Owner() : collider->Owner()->Parent());
    // Carries out the removal now. Otherwise the old shape could still answer the world query for
    // the next case.
    scene_.FlushDestroys();
  }
}

TEST_F(PhysicsTest, DisabledOrInactiveColliderIsNotHit) {
  auto* box = With<BoxCollider2D>("Box");
  ASSERT_TRUE(world_.OverlapPoint({0, 0}));
  box->SetEnabled(false);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), nullptr);
  // The collider's own test has to fail as well, not just the world's search.
  EXPECT_FALSE(box->OverlapPoint({0, 0}));
  EXPECT_TRUE(world_.RaycastAll({-5, 0}, {1, 0}).empty());
  box->SetEnabled(true);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), box);
  // Switching the object off has to act like disabling the component, and switching it back on
  // must restore the same collider.
  box->Owner()->SetActive(false);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), nullptr);
  box->Owner()->SetActive(true);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), box);
}

TEST_F(PhysicsTest, SizeRadiusAndMovesTakeEffectAtTheNextQuery) {
  auto* box = With<BoxCollider2D>("Box");
  auto* circle = With<CircleCollider2D>("Circle", {10, 0});
  EXPECT_FALSE(box->OverlapPoint({2, 2}));
  // Half the size is 2.5, so (2, 2) is inside. At the default size of 1 the box ends at 0.5.
  box->SetSize({5, 5});  // a held object's enlarged collider
  EXPECT_TRUE(box->OverlapPoint({2, 2}));
  box->SetSize({1, 1});
  EXPECT_FALSE(box->OverlapPoint({2, 2}));

  EXPECT_FALSE(circle->OverlapPoint({12, 0}));
  // The circle around x = 10 now reaches from 5 to 15 and takes in 12. Before, it ended at 10.5.
  circle->SetRadius(5);
  EXPECT_EQ(world_.OverlapPoint({12, 0}), circle);
  circle->Owner()->SetPosition({-20, 0, 0});  // no frame in between
  EXPECT_EQ(world_.OverlapPoint({12, 0}), nullptr);
  EXPECT_EQ(world_.OverlapPoint({-17, 0}), circle);
  // Radius 5 scaled by 0.1 is 0.5, so the circle covers x from -20.5 to -19.5: -17 drops out and
  // -19.6 stays in.
  circle->Owner()->SetLocalScale({0.1f, 0.1f, 1});
  EXPECT_EQ(world_.OverlapPoint({-17, 0}), nullptr);
  EXPECT_EQ(world_.OverlapPoint({-19.6f, 0}), circle);
}

TEST_F(PhysicsTest, CollidersFollowAReparentedOrMovedAncestor) {
  SceneObject* a = Make("A", {0, 0});
  SceneObject* b = Make("B", {10, 0});
  auto* box = With<BoxCollider2D>("Box", {}, a);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), box);
  // The false keeps the local values, so the box jumps from A's place to B's instead of staying
  // where it was in the world.
  box->Owner()->SetParent(b, false);
  EXPECT_EQ(world_.OverlapPoint({0, 0}), nullptr);
  EXPECT_EQ(world_.OverlapPoint({10, 0}), box);
  b->SetLocalEulerAngles({0, 0, 90});
  // Under B's quarter turn a local step along x becomes a world step along y, giving (10, 1) and
  // not (11, 0).
  box->Owner()->SetLocalPosition({1, 0, 0});
  EXPECT_EQ(world_.OverlapPoint({10, 1}), box);
  EXPECT_EQ(world_.OverlapPoint({11, 0}), nullptr);
  // Only an ancestor changes: the child's own values stay as they were.
  b->SetLocalPosition({20, 0, 0});
  EXPECT_EQ(world_.OverlapPoint({20, 1}), box);
  EXPECT_EQ(world_.OverlapPoint({10, 1}), nullptr);
  // The scale stretches the child's local offset as well as its size: the centre moves to (20, 3)
  // and the box covers y from 1.5 to 4.5.
  b->SetLocalScale({3, 3, 1});
  EXPECT_EQ(world_.OverlapPoint({20, 4.4f}), box);
}

TEST_F(PhysicsTest, OverlapPointAllAndLayerMasks) {
  auto* a = With<BoxCollider2D>("A");
  auto* b = With<CircleCollider2D>("B");
  b->SetIsTrigger(true);  // triggers are hit too
  auto* c = With<BoxCollider2D>("C");
  c->Owner()->SetLayer(5);
  // The three overlap at one point and are listed in the order they were created.
  EXPECT_EQ(world_.OverlapPointAll({0, 0}), (std::vector<Collider2D*>{a, b, c}));
  EXPECT_EQ(world_.OverlapPointAll({0, 0}, 1u << 5), (std::vector<Collider2D*>{c}));
  EXPECT_EQ(world_.OverlapPointAll({0, 0}, ~(1u << 5)), (std::vector<Collider2D*>{a, b}));
  // Nothing is on layer 3, so the single-result query gives null.
  EXPECT_EQ(world_.OverlapPoint({0, 0}, 1u << 3), nullptr);
}

// ---- bodies ----

TEST_F(PhysicsTest, BodyFallsUnderGravityAndWritesItsObjectBack) {
  // The ball is local to this parent, so it starts at world (1, 2) and its fall is measured from y
  // = 2.
  SceneObject* parent = Make("Parent", {1, 2, 0});
  auto* body = With<Rigidbody2D>("Ball", {0, 0, 3}, parent);
  body->Owner()->AddComponent<CircleCollider2D>();
  auto* still = With<Rigidbody2D>("Still", {5, 0});
  still->SetGravityScale(0);
  Frames(1);  // the first frame has no time
  const int n = 50;
  Frames(n);
  // Box2D integrates velocity first: v_k = k g dt, so y_n = g dt^2 n (n + 1) / 2.
  const float g = world_.Gravity().y;
  // With n = 50 the factor is 0.0004 * 1275 = 0.51, so the ball drops 0.51 times the gravity value
  // in one second.
  const float expected = 2 + g * kStep * kStep * n * (n + 1) / 2;
  EXPECT_NEAR(body->Position().y, expected, 1e-3f);
  EXPECT_NEAR(body->Owner()->Position().y, expected, 1e-3f);
  EXPECT_FLOAT_EQ(body->Owner()->Position().x, 1);
  EXPECT_FLOAT_EQ(body->Owner()->LocalPosition().z, 3);  // z is the scene's, not the simulation's
  EXPECT_NEAR(body->Velocity().y, g * kStep * n, 1e-3f);
  // Exact comparison is intended: without gravity nothing may disturb the body at all.
  EXPECT_EQ(still->Position().y, 0);
  EXPECT_EQ(still->Owner()->Position().y, 0);
}

TEST_F(PhysicsTest, VelocityAndAngularVelocityMoveKinematicBodies) {
  auto* bar = With<Rigidbody2D>("Bar");
  bar->SetBodyType(BodyType2D::Kinematic);
  bar->SetVelocity({1, 0});
  // Degrees per second. The 50 timed steps below make one second, hence one unit of travel and a
  // 90 degree turn.
  bar->SetAngularVelocity(90);
  Frames(1 + 50);
  EXPECT_NEAR(bar->Owner()->Position().x, 1, 1e-4f);
  EXPECT_NEAR(bar->Owner()->LocalEulerAngles().z, 90, 1e-3f);
  EXPECT_NEAR(bar->Rotation(), 90, 1e-3f);
  EXPECT_EQ(bar->Velocity(), (Vec2{1, 0}));
  EXPECT_FLOAT_EQ(bar->AngularVelocity(), 90);
}

TEST_F(PhysicsTest, MovePositionIsAppliedByTheStepAndKeepsVelocity) {
  auto* kin = With<Rigidbody2D>("Kinematic");
  kin->SetBodyType(BodyType2D::Kinematic);
  kin->Owner()->AddComponent<BoxCollider2D>();
  // Uses up the frame that passes no time, so that the next frame holds the one step that applies
  // the move.
  Frames(1);
  kin->MovePosition({0.5f, -0.25f});
  kin->MoveRotation(30);
  EXPECT_EQ(kin->Position(), (Vec2{0, 0}));  // still where the last step left it
  Frames(1);
  EXPECT_EQ(kin->Position(), (Vec2{0.5f, -0.25f}));
  EXPECT_NEAR(kin->Rotation(), 30, 1e-4f);
  EXPECT_NEAR(kin->Owner()->Position().x, 0.5f, 1e-6f);
  EXPECT_NEAR(kin->Owner()->LocalEulerAngles().z, 30, 1e-4f);
  // The move covers its distance in one step but must not leave that speed behind on the body.
  EXPECT_EQ(kin->Velocity(), (Vec2{0, 0}));
  EXPECT_EQ(world_.OverlapPoint({0.95f, -0.25f}), kin->Owner()->GetComponent<Collider2D>());
  Frames(3);  // no further motion without a move
  EXPECT_EQ(kin->Position(), (Vec2{0.5f, -0.25f}));
}

TEST_F(PhysicsTest, MovePositionOfADynamicBodyIsStoppedByAWall) {
  auto* pin = With<Rigidbody2D>("Pin");
  pin->SetGravityScale(0);
  pin->Owner()->AddComponent<CircleCollider2D>()->SetRadius(0.25f);
  auto* wall = With<BoxCollider2D>("Wall", {1, 0});  // left face at x = 0.9
  wall->SetSize({0.2f, 4});
  Frames(1);
  // Thirty moves of 0.1 would carry the pin 3 units, well past the wall, if nothing held it.
  for (int i = 0; i < 30; ++i) {
    Vec2 p = pin->Position();
    // The target is taken from the present position, so a blocked pin keeps pushing 0.1 into the
    // wall instead of building up an ever farther target.
    pin->MovePosition({p.x + 0.1f, p.y});
    Frames(1);
  }
  // The pin's centre can come no closer than its radius to the wall face, 0.9 - 0.25 = 0.65, with
  // 0.02 allowed for solver slack. The lower bound that follows shows it did travel towards the
  // wall.
  EXPECT_LT(pin->Position().x, 0.9f - 0.25f + 0.02f);
  EXPECT_GT(pin->Position().x, 0.5f);
  EXPECT_NEAR(pin->Velocity().x, 0, 1e-4f);  // the move leaves no momentum
}

TEST_F(PhysicsTest, TeleportingABodyObjectMovesTheBody) {
  auto* body = With<Rigidbody2D>("Body");
  body->SetGravityScale(0);
  body->Owner()->AddComponent<BoxCollider2D>();
  Frames(2);
  body->Owner()->SetPosition({4, 4, 0});
  // Touching the body right after the teleport must not bring back its old position.
  body->SetVelocity({0, 0});
  EXPECT_EQ(world_.OverlapPoint({4, 4}), body->Owner()->GetComponent<Collider2D>());
  EXPECT_EQ(body->Position(), (Vec2{4, 4}));
  // Further steps must not write the old simulated position back over the teleport.
  Frames(2);
  EXPECT_EQ(body->Owner()->Position().xy(), (Vec2{4, 4}));
}

TEST_F(PhysicsTest, MassAndCentreOfMass) {
  auto* body = With<Rigidbody2D>("Body");
  auto* box = body->Owner()->AddComponent<BoxCollider2D>();
  box->SetSize({2, 1});
  box->SetOffset({1, 0});
  // Mass follows area: 2 * 1 gives 2, and the later resize to 4 by 1 gives 4.
  EXPECT_NEAR(body->Mass(), 2, 1e-4f);
  EXPECT_NEAR(body->CenterOfMass().x, 1, 1e-5f);
  body->Owner()->SetPosition({0, 3, 0});
  // The object was moved along y alone, so the world x is still the collider offset of 1.
  EXPECT_NEAR(body->WorldCenterOfMass().x, 1, 1e-5f);
  // Replaces the centre computed from the shape. The mass must stay as it was.
  body->SetCenterOfMass({0, 0});
  EXPECT_EQ(body->CenterOfMass(), (Vec2{0, 0}));
  EXPECT_NEAR(body->Mass(), 2, 1e-4f);
  box->SetSize({4, 1});  // a rebuilt shape keeps the chosen centre
  EXPECT_EQ(body->CenterOfMass(), (Vec2{0, 0}));
  EXPECT_NEAR(body->Mass(), 4, 1e-4f);
  // Turning about the chosen centre leaves the origin in place.
  body->SetGravityScale(0);
  body->SetAngularVelocity(180);
  // Ten steps at 180 degrees per second turn the body by 36 degrees. About the shape's own centre
  // at (1, 0) that would shift the origin by roughly 0.62.
  Frames(1 + 10);
  EXPECT_NEAR(body->Position().x, 0, 1e-4f);
  EXPECT_NEAR(body->Position().y, 3, 1e-4f);
}

TEST_F(PhysicsTest, CollidersJoinABodyAddedLaterAndLeaveItWhenItGoes) {
  auto* box = With<BoxCollider2D>("Box");
  SceneObject* child = Make("Child", {2, 0}, box->Owner());
  auto* childBox = child->AddComponent<BoxCollider2D>();
  EXPECT_EQ(box->AttachedRigidbody(), nullptr);
  // Takes in the collider on its own object and the one on the child, so two static bodies become
  // one body with two fixtures.
  auto* body = box->Owner()->AddComponent<Rigidbody2D>();
  EXPECT_EQ(box->AttachedRigidbody(), body);
  EXPECT_EQ(childBox->AttachedRigidbody(), body);
  EXPECT_EQ(world_.BodyCount(), 1u);
  EXPECT_EQ(world_.FixtureCount(), 2u);
  EXPECT_EQ(world_.OverlapPoint({2, 0}), childBox);
  // A disabled body counts as gone: each collider falls back to a body of its own and stays where
  // it was in the world.
  body->SetEnabled(false);
  EXPECT_EQ(childBox->AttachedRigidbody(), nullptr);
  EXPECT_EQ(world_.BodyCount(), 2u);
  EXPECT_EQ(world_.OverlapPoint({2, 0}), childBox);
}

// ---- casts and touches ----

TEST_F(PhysicsTest, RaycastFromAColliderExcludesItself) {
  auto* head = With<CircleCollider2D>("Head");
  head->SetOffset({0, 1});                                      // casts start at the offset point
  auto* obstacle = With<BoxCollider2D>("Obstacle", {0, 2.5f});  // bottom face at 2
  ContactFilter2D filter = ContactFilter2D::NoFilter();
  // The cast starts at (0, 1) and the obstacle's face is 1 away, so 0.95 falls short and 1.05
  // reaches it. The head surrounds the start point and must not be reported.
  EXPECT_TRUE(head->Raycast({0, 1}, 0.5f + 0.45f, filter).empty());
  auto hits = head->Raycast({0, 1}, 0.5f + 0.55f, filter);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, obstacle);
  EXPECT_NEAR(hits[0].distance, 1, 1e-4f);
  EXPECT_NEAR(hits[0].point.y, 2, 1e-4f);
  EXPECT_NEAR(hits[0].normal.y, -1, 1e-4f);
  // The world's own cast from inside the head does see it, at distance 0.
  auto all = world_.RaycastAll({0, 1}, {0, 1}, 2);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider, head);
  EXPECT_EQ(all[0].distance, 0);
  EXPECT_EQ(all[1].collider, obstacle);
  // Filters: triggers and layers.
  obstacle->SetIsTrigger(true);
  EXPECT_EQ(head->Raycast({0, 1}, 2, filter).size(), 1u);
  // The obstacle is a trigger by now, so a filter without triggers drops the one collider that was
  // hit.
  EXPECT_TRUE(head->Raycast({0, 1}, 2, {.useTriggers = false}).empty());
  obstacle->Owner()->SetLayer(4);
  EXPECT_TRUE(head->Raycast({0, 1}, 2, {.layerMask = ~(1u << 4)}).empty());
  // A disabled collider casts nothing, even though the filter would accept the obstacle.
  head->SetEnabled(false);
  EXPECT_TRUE(head->Raycast({0, 1}, 2, filter).empty());
}

TEST_F(PhysicsTest, WorldRaycastSortsByDistanceAndIgnoresDegenerateRays) {
  // Created in the order far, near, mid, so a result in creation order would fail the checks
  // below.
  auto* far = With<BoxCollider2D>("Far", {6, 0});
  auto* near = With<CircleCollider2D>("Near", {2, 0});
  auto* mid = With<PolygonCollider2D>("Mid", {4, 0});
  auto hits = world_.RaycastAll({0, 0}, {2, 0});  // the direction need not be a unit vector
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider, near);
  EXPECT_EQ(hits[1].collider, mid);
  EXPECT_EQ(hits[2].collider, far);
  // Distances are in world units, not multiples of the direction: the circle's edge is at 2 - 0.5
  // = 1.5 and the far box's face at 6 - 0.5 = 5.5.
  EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
  EXPECT_NEAR(hits[2].distance, 5.5f, 1e-4f);
  // A length of 4 ends before the far box at 5.5, which leaves two hits.
  EXPECT_EQ(world_.RaycastAll({0, 0}, {1, 0}, 4).size(), 2u);
  EXPECT_EQ(world_.Raycast({0, 0}, {1, 0}).collider, near);
  // A miss gives a hit that tests as false.
  EXPECT_FALSE(world_.Raycast({0, 0}, {0, 1}));
  // A ray with no direction, or with zero length as below, has to yield an empty list.
  EXPECT_TRUE(world_.RaycastAll({0, 0}, {0, 0}).empty());
  EXPECT_TRUE(world_.RaycastAll({0, 0}, {1, 0}, 0).empty());
}

TEST_F(PhysicsTest, TouchingAnyWithAndWithoutTriggers) {
  auto* head = With<CircleCollider2D>("Head");
  auto* zone = With<BoxCollider2D>("Zone", {0, 0.9f});  // its bottom at 0.4 overlaps the head
  zone->SetIsTrigger(true);
  EXPECT_TRUE(head->IsTouchingAny(ContactFilter2D::NoFilter()));
  EXPECT_FALSE(head->IsTouchingAny({.useTriggers = false}));
  zone->Owner()->SetPosition({0, 1, 0});  // bottom at 0.5, exactly on the top of the head
  EXPECT_TRUE(head->IsTouchingAny());
  // The zone's bottom is now at 0.6, a gap of 0.1 above the head's top at 0.5.
  zone->Owner()->SetPosition({0, 1.1f, 0});
  EXPECT_FALSE(head->IsTouchingAny());

  // Colliders of one body do not count; others do, whatever their kind.
  auto* body = head->Owner()->AddComponent<Rigidbody2D>();
  body->SetBodyType(BodyType2D::Kinematic);
  // Overlaps the head, but hangs below it in the hierarchy and so belongs to the same body.
  With<BoxCollider2D>("Part", {0.5f, 0}, head->Owner());
  EXPECT_FALSE(head->IsTouchingAny());
  EXPECT_FALSE(body->IsTouchingAny());
  // Its right face at -0.5 just meets the head's left edge. A static wall counts for a kinematic
  // body here, although the solver does not make such a pair collide.
  With<BoxCollider2D>("Wall", {-1, 0});
  EXPECT_TRUE(head->IsTouchingAny());
  EXPECT_TRUE(body->IsTouchingAny());
}

// ---- contacts ----

class ContactTest : public PhysicsTest {
 public:
  // A kinematic mover (or a static one) with a unit box, listened to.
  Rigidbody2D* Mover(BodyType2D type, Vec2 at, Vec2 velocity) {
    auto* body = With<Rigidbody2D>("Mover", at);
    body->SetBodyType(type);
    body->SetVelocity(velocity);
    body->Owner()->AddComponent<BoxCollider2D>();
    Listen(body->Owner());
    return body;
  }
  // A unit trigger at x = 2, listened to.
  BoxCollider2D* Zone() {
    // Covers x from 1.5 to 2.5, so a unit mover meets it once its centre passes x = 1.
    auto* z = With<BoxCollider2D>("Zone", {2, 0});
    z->SetIsTrigger(true);
    Listen(z->Owner());
    return z;
  }
  using PhysicsTest::Listen;
  using PhysicsTest::With;
};

struct ContactCase {
  const char* name;
  // Fills the scene for one case. It calls the fixture from outside, which is why the helpers it
  // needs are public.
  std::function<void(ContactTest&)> build;
  int frames;
  // The complete log in order. An empty list means that no event at all may arrive.
  std::vector<std::string> expected;
};

TEST_F(ContactTest, EnterAndExitAreDeliveredAfterTheStep) {
  // Exits come before enters, collisions before triggers, pairs in the order their colliders
  // joined the world, the earlier one's side first.
  std::vector<ContactCase> table = {
      // At 5 units per second the mover overlaps the zone from x = 1 (0.2 s) to x = 3 (0.6 s).
      {"a kinematic body crosses a trigger",
       [](ContactTest& t) {
         // The 40 frames hold 39 timed steps, or 0.78 s, enough for the exit at 0.6 s to be seen.
         t.Mover(BodyType2D::Kinematic, {0, 0}, {5, 0});
         t.Zone();
       },
       40,
       {"Mover trigger-enter Zone", "Zone trigger-enter Mover", "Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"fixed scenery never triggers",
       [](ContactTest& t) {
         // Lies exactly on the zone, but neither has a moving body, so the overlap is silent.
         t.Listen(t.With<BoxCollider2D>("Wall", {2, 0})->Owner());
         t.Zone();
       },
       5,
       {}},
      {"a static body is fixed scenery too",
       [](ContactTest& t) {
         // The velocity has no effect on a static body, and the overlap with the zone still makes
         // no event.
         t.Mover(BodyType2D::Static, {2, 0}, {5, 0});
         t.Zone();
       },
       5,
       {}},
      {"a dynamic box lands on the ground and stays",
       [](ContactTest& t) {
         // Its top is at -0.5 and the box starts with its bottom at -0.4, so the fall is 0.1.
         // Ground was created first, which puts its side first in the log.
         auto* ground = t.With<BoxCollider2D>("Ground", {0, -1});
         ground->SetSize({10, 1});
         t.Listen(ground->Owner());
         auto* box = t.With<Rigidbody2D>("Box", {0, 0.1f});
         box->Owner()->AddComponent<BoxCollider2D>();
         t.Listen(box->Owner());
       },
       40,
       {"Ground collision-enter Box", "Box collision-enter Ground"}},
      {"a trigger disabled by its own enter callback exits at the next step",
       [](ContactTest& t) {
         t.Mover(BodyType2D::Kinematic, {2, 0}, {});
         BoxCollider2D* z = t.Zone();
         // Both sides still hear the exit with a real partner, because the collider is disabled
         // but not destroyed.
         z->Owner()->GetComponent<ContactLog>()->onTriggerEnter = [z](Collider2D*) { z->SetEnabled(false); };
       },
       5,
       {"Mover trigger-enter Zone", "Zone trigger-enter Mover", "Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"a destroyed trigger's partner hears an exit from nobody",
       [](ContactTest& t) {
         t.Mover(BodyType2D::Kinematic, {2, 0}, {});
         BoxCollider2D* z = t.Zone();
         // The zone's listener goes with its object, so the mover's side alone is told, with a
         // null partner.
         z->Owner()->GetComponent<ContactLog>()->onTriggerEnter = [z](Collider2D*) { Destroy(z->Owner()); };
       },
       5,
       {"Mover trigger-enter Zone", "Zone trigger-enter Mover", "Mover trigger-exit null"}},
      {"resizing colliders in contact starts no new pair",
       [](ContactTest& t) {
         Rigidbody2D* mover = t.Mover(BodyType2D::Kinematic, {2, 0}, {});
         BoxCollider2D* z = t.Zone();
         // Both changes rebuild shapes that are in contact at that moment. The pair must survive,
         // without a further exit and enter.
         z->Owner()->GetComponent<ContactLog>()->onTriggerEnter = [z, mover](Collider2D*) {
           z->SetSize({5, 5});  // as a held object's collider is enlarged
           mover->Owner()->GetComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
         };
         // Set far below, since the enlarged zone reaches down to y = -2.5 and must not meet these
         // two.
         auto* ground = t.With<BoxCollider2D>("Ground", {0, -11});
         ground->SetSize({10, 1});
         // The bottom at -10.9 is already inside the ground, whose top is at -10.5, so both kinds
         // of contact start in the same step and the collision is logged first.
         auto* box = t.With<Rigidbody2D>("Box", {0, -10.4f});
         auto* boxCollider = box->Owner()->AddComponent<BoxCollider2D>();
         t.Listen(box->Owner())->onCollisionEnter = [boxCollider](const Collision2D&) { boxCollider->SetSize({2, 1}); };
       },
       20,
       {"Box collision-enter Ground", "Mover trigger-enter Zone", "Zone trigger-enter Mover"}},
      {"colliders of one body never touch each other",
       [](ContactTest& t) {
         Rigidbody2D* body = t.Mover(BodyType2D::Kinematic, {0, 0}, {});
         // Overlaps the mover's box, but as a child it shares the mover's body.
         auto* inner = t.With<BoxCollider2D>("Inner", {0.2f, 0}, body->Owner());
         inner->SetIsTrigger(true);
         t.Listen(inner->Owner());
       },
       5,
       {}},
  };
  for (const ContactCase& c : table) {
    SCOPED_TRACE(c.name);
    // Also drops whatever the cleanup of the case before has logged.
    log_.clear();
    c.build(*this);
    Frames(c.frames);
    EXPECT_EQ(log_, c.expected);
    // Counts down, so taking out a child cannot shift those still to be visited.
    for (std::size_t i = scene_.Root()->ChildCount(); i-- > 0;) scene_.Destroy(scene_.Root()->Child(i));
    scene_.FlushDestroys();
    // Steps the emptied world once, so that contacts of the destroyed objects are settled before
    // the next case is built.
    Frames(1);
  }
}

TEST_F(PhysicsTest, CollisionRecordAndWorldChangesInsideACallback) {
  auto* ground = With<BoxCollider2D>("Ground", {0, -1});
  ground->SetSize({10, 1});
  auto* body = With<Rigidbody2D>("Box", {0, 1});
  auto* box = body->Owner()->AddComponent<BoxCollider2D>();
  ContactLog* l = Listen(body->Owner());
  // Stays at -1 if the callback never runs, which the later check for a frame above 1 would catch.
  int64_t frame = -1;
  bool inFixed = false;
  l->onCollisionEnter = [&](const Collision2D&) {
    frame = engine_.Clock().frameCount;
    inFixed = engine_.Clock().inFixedStep;
    // Box2D asserts on changes inside its step; these prove the step is over.
    body->SetBodyType(BodyType2D::Static);
    body->Owner()->AddComponent<CircleCollider2D>()->SetRadius(0.1f);
    // A query from inside the callback must already work with the changed body.
    EXPECT_TRUE(box->OverlapPoint(body->Owner()->Position().xy()));
  };
  Frames(60);
  // One enter and one exit. More would mean that the added circle or the change of type had
  // started new contacts.
  ASSERT_EQ(l->collisions.size(), 2u);
  const Collision2D& c = l->collisions[0];
  EXPECT_EQ(c.collider, box);
  EXPECT_EQ(c.other, ground);
  EXPECT_EQ(c.body, body);
  // The ground has no Rigidbody2D, so there is a collider to report but no body.
  EXPECT_EQ(c.otherBody, nullptr);
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-4f);  // away from the ground
  EXPECT_NEAR(c.contacts[0].point.y, -0.5f, 0.05f);
  // The other side's velocity minus the box's own, so a falling box sees the ground come up with a
  // positive y.
  EXPECT_GT(c.relativeVelocity.y, 2);  // the ground, at rest, as seen from the falling box
  EXPECT_GT(frame, 1);
  EXPECT_TRUE(inFixed);
  EXPECT_EQ(body->BodyType(), BodyType2D::Static);
  // The exit record carries no contact points, as the shapes no longer collide.
  EXPECT_TRUE(l->collisions[1].contacts.empty());
  // Becoming static ended the solid contact (static pairs do not collide).
  EXPECT_EQ(log_, (std::vector<std::string>{"Box collision-enter Ground", "Box collision-exit Ground"}));
}

// ---- lifetime ----

TEST_F(PhysicsTest, DestroyedObjectsLeaveNothingBehind) {
  SceneObject* root = Make("Level");
  auto* body = With<Rigidbody2D>("Body", {}, root);
  body->Owner()->AddComponent<BoxCollider2D>();
  With<CircleCollider2D>("Child", {1, 0}, body->Owner());
  With<PolygonCollider2D>("Loose", {5, 0}, root);
  Frames(3);
  EXPECT_EQ(world_.ColliderCount(), 3u);
  // Body and Child share one body, while Loose has its own. The three colliders still make three
  // fixtures.
  EXPECT_EQ(world_.BodyCount(), 2u);
  EXPECT_EQ(world_.FixtureCount(), 3u);
  // Destroying the root has to take its whole subtree along. The frame after it carries out the
  // removal.
  Destroy(root);
  Frames(1);
  // Brings the world up to date before the counts are read.
  world_.SyncTransforms();
  EXPECT_EQ(world_.ColliderCount(), 0u);
  EXPECT_EQ(world_.BodyCount(), 0u);
  EXPECT_EQ(world_.FixtureCount(), 0u);
  EXPECT_EQ(world_.OverlapPoint({5, 0}), nullptr);
  // New objects, possibly at the same addresses, start clean.
  auto* again = With<BoxCollider2D>("Again", {5, 0});
  EXPECT_EQ(world_.OverlapPoint({5, 0}), again);
}

TEST(PhysicsWorldTest, WorldTakesInExistingCollidersAndLetsGoOfThem) {
  // No world is made yet, so the components must be able to exist and hold their settings on their
  // own.
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = kStep});
  auto* box = engine.GetScene().CreateObject("Box")->AddComponent<BoxCollider2D>();
  auto* body = box->Owner()->AddComponent<Rigidbody2D>();
  EXPECT_FALSE(box->OverlapPoint({0, 0}));  // no world yet
  auto world = std::make_unique<PhysicsWorld2D>(engine);
  EXPECT_EQ(PhysicsWorld2D::Of(engine.GetScene()), world.get());
  // An engine takes a single world. The failed second one must leave the first in working order,
  // as the next query shows.
  EXPECT_THROW(PhysicsWorld2D second(engine), std::logic_error);
  EXPECT_TRUE(box->OverlapPoint({0, 0}));
  body->SetVelocity({1, 2});
  // Destroys the world before the objects it served, so the components have to fall back to their
  // own stored state.
  world.reset();
  EXPECT_EQ(PhysicsWorld2D::Of(engine.GetScene()), nullptr);
  EXPECT_FALSE(box->OverlapPoint({0, 0}));
  EXPECT_EQ(body->Velocity(), (Vec2{1, 2}));  // kept on the component
  // Destroying the collider and body now must not reach for the world that is gone.
  Destroy(box->Owner());
  engine.Frame();
}

// ---- scene data ----

TEST(PhysicsSceneDataTest, CollidersAndBodiesLoadFromATemplate) {
  // Must come before the template is instantiated, so that type names such as Rigidbody2D can be
  // turned into components.
  RegisterPhysicsTypes();
  Assets::SetRoot(NOLVEX_TEST_DATA);
  // Templates are cached across tests, so an earlier one could be handed out in place of the file.
  SceneData::ClearCache();
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = kStep});
  PhysicsWorld2D world(engine);
  SceneObject* room = SceneData::Instantiate(*SceneData::LoadTemplate("scenes/physics/colliders.json"), nullptr);
  auto* box = room->Find("Box")->GetComponent<BoxCollider2D>();
  auto* circle = room->Find("Circle")->GetComponent<CircleCollider2D>();
  auto* poly = room->Find("Ramp")->GetComponent<PolygonCollider2D>();
  auto* body = room->Find("Crate")->GetComponent<Rigidbody2D>();
  // Stops here if an object lacks its component, since the lines below use these pointers
  // directly.
  ASSERT_TRUE(box && circle && poly && body);
  EXPECT_EQ(box->Size(), (Vec2{2, 1}));
  EXPECT_EQ(box->Offset(), (Vec2{0.5f, 0}));
  EXPECT_TRUE(circle->IsTrigger());
  EXPECT_FLOAT_EQ(circle->Radius(), 0.75f);
  EXPECT_EQ(poly->Points().size(), 3u);
  EXPECT_EQ(body->BodyType(), BodyType2D::Kinematic);
  EXPECT_FLOAT_EQ(body->GravityScale(), 0);
  EXPECT_EQ(body->Velocity(), (Vec2{1, 0}));
  // Placed where the template puts them (the room sits at x = 10).
  EXPECT_EQ(world.OverlapPoint({11.4f, 0}), box);  // the offset box spans x 9.5 to 11.5
  EXPECT_EQ(world.OverlapPoint({11.6f, 0}), nullptr);
  EXPECT_EQ(world.OverlapPoint({10, 3.7f}), circle);
  EXPECT_EQ(world.OverlapPoint({10 - 3 + 0.2f, 0.2f}), poly);
  EXPECT_EQ(room->Find("Crate")->GetComponent<Collider2D>()->AttachedRigidbody(), body);

  // An unknown bodyType has to be rejected when the template is parsed, not replaced by a default.
  EXPECT_THROW(SceneData::ParseTemplate("scenes/physics/bad.json", R"({"objects": [{"name": "X",
      "components": [{"type": "Rigidbody2D", "bodyType": "Floating"}]}]})"),
               SceneDataError);
  // The root and the cache outlive this test, so both are put back for whichever test runs next.
  Assets::SetRoot({});
  SceneData::ClearCache();
}

}  // namespace
}  // namespace engine
