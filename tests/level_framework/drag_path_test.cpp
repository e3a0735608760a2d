// Path dragging on real objects loaded from a template, driven by a mouse through the event
// system, with the task scheduler behind MoveToNode. The frame step 1/32 s is exact in binary,
// and the camera's 64 pixels per unit put every whole and half unit on a whole pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core_scene.h"
#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/touch_handlers.h"
#include "scene_lookup.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;
using engine::Vec3;

constexpr float kStep = 1.0f / 32;

std::vector<std::string>* gTrace = nullptr;
void Trace(std::string what) {
  if (gTrace) gTrace->push_back(std::move(what));
}

class PathPan final : public engine::Component, public engine::IDragHandler {
 public:
  void OnDrag(const engine::PointerEventData&) override { Trace("pan"); }
};

// World units to screen pixels.
Vec2 At(float x, float y) {
  return {270 + 64 * x, 480 + 64 * y};
}

class PathDrag : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterTouchTypes();
    RegisterPathDragTypes();
    engine::TypeRegistry::Component<PathPan>("PathPan");
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::SceneData::ClearCache();
    engine::EventSystemSettings::SetDragThreshold(10);
    gTrace = &trace_;
  }
  void TearDown() override {
    gTrace = nullptr;
    engine::EventSystemSettings::Reset();
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
  }
  void Load(const char* path) {
    engine::SceneData::LoadScene(core_.engine.GetScene(), path);
    Frame();  // every start step has run
  }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core_.engine.GetScene(), path); }
  DragPathHandler* Path(const std::string& path) { return Find(path)->GetComponent<DragPathHandler>(); }
  Vec3 Local(const std::string& path) { return Find(path)->LocalPosition(); }

  void Frame(std::function<void(engine::InputState&)> inject = {}) { pointer_.Frame(std::move(inject)); }
  void Press(Vec2 p) { pointer_.Press(p); }
  void MoveTo(Vec2 p) { pointer_.MoveTo(p); }
  void Release() { pointer_.Release(); }
  // Frames until the task has completed; how many it took.
  int Run(const TaskPtr& task, int limit = 200) {
    bool done = false;
    task->OnComplete([&done] { done = true; })->Execute();
    int frames = 0;
    while (!done && frames < limit) {
      Frame();
      ++frames;
    }
    EXPECT_TRUE(done) << "the move did not end in " << limit << " frames";
    return frames;
  }
  // Records every node change of the handler by name.
  void TraceNodes(DragPathHandler* h) {
    h->OnCurrentNodeChanged([](DragPathHandler* p) { Trace(p->CurrentNode()->name); });
  }
  static void ExpectAt(Vec3 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
  }
  int Count(const std::string& what) const { return static_cast<int>(std::count(trace_.begin(), trace_.end(), what)); }

  std::vector<std::string> trace_;
  CoreTests::LogCapture log_;
  CoreTests::CoreScene core_{kStep};
  engine::PhysicsWorld2D physics_{core_.engine};
  engine::EventSystem events_{core_.engine};
  Testing::PointerDriver pointer_{core_.engine};
};

class PathScene : public PathDrag {
 protected:
  void SetUp() override {
    PathDrag::SetUp();
    Load("scenes/path/paths.json");
    events_.SetFallbackObject(Find("/Pan"));
  }
};

TEST_F(PathScene, StartPutsTheObjectOnTheFirstNodeKeepingItsZ) {
  auto* lever = Path("/LeverBase/Lever");
  ASSERT_TRUE(lever);
  ASSERT_TRUE(lever->CurrentNode());
  EXPECT_EQ(lever->CurrentNode()->name, "middle");
  EXPECT_EQ(lever->DestinationNode(), nullptr);
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{0, 0, -1}));
  EXPECT_FLOAT_EQ(lever->NodeSwitchRadius(), 0.1f);
  EXPECT_EQ(lever->Actor(), Find("/LeverBase/Lever")->GetComponent<Actor>());
  // No Actor in the data: the handler adds the one it needs.
  EXPECT_TRUE(Path("/Slider")->Actor());
  EXPECT_EQ(Local("/Slider"), (Vec3{-2, -5, 2}));
}

// Left, middle and right on a parent at (1, 2): the finger's direction is taken from the node's
// world point, so a finger left of the middle picks the left edge.
TEST_F(PathScene, ALeverSwitchesNodesAsItPassesThemAndSnapsOnRelease) {
  auto* lever = Path("/LeverBase/Lever");
  auto* circle = Find("/LeverBase/Lever")->GetComponent<engine::CircleCollider2D>();
  TraceNodes(lever);
  lever->OnDragBegin([](DragPathHandler*) { Trace("begin"); });
  lever->OnDragUpdate([](DragPathHandler*) { Trace("update"); });
  lever->OnDragComplete(
      [circle](DragPathHandler*) { Trace("complete at radius " + std::to_string(circle->Radius())); });
  // The finger in the lever's parent space.
  auto finger = [](float x, float y = 0) { return At(1 + x, 2 + y); };

  Press(finger(0));
  EXPECT_FLOAT_EQ(circle->Radius(), Actor::EXTENDED_COLLIDER_SIZE);
  MoveTo(finger(0.5f, 0.25f));
  EXPECT_EQ(lever->DestinationNode()->name, "right");
  ExpectAt(Local("/LeverBase/Lever"), {0.5f, 0});  // on the edge, not under the finger
  EXPECT_FLOAT_EQ(Local("/LeverBase/Lever").z, -1);
  MoveTo(finger(0.9375f));
  EXPECT_EQ(lever->CurrentNode()->name, "middle");
  // The lever sits 0.0625 from the right node: the next event makes it current, whichever way
  // the finger goes, and the edge back to the middle is the only one from there.
  MoveTo(finger(0.5f));
  EXPECT_EQ(lever->CurrentNode()->name, "right");
  EXPECT_EQ(lever->DestinationNode()->name, "middle");
  ExpectAt(Local("/LeverBase/Lever"), {0.5f, 0});
  MoveTo(finger(-0.25f));  // past the middle: the edge from the right node ends there
  ExpectAt(Local("/LeverBase/Lever"), {0, 0});
  MoveTo(finger(-0.5f));
  EXPECT_EQ(lever->CurrentNode()->name, "middle");
  EXPECT_EQ(lever->DestinationNode()->name, "left");
  ExpectAt(Local("/LeverBase/Lever"), {-0.5f, 0});
  MoveTo(finger(-0.96875f));
  MoveTo(finger(-1.5f, -0.5f));
  EXPECT_EQ(lever->CurrentNode()->name, "left");
  ExpectAt(Local("/LeverBase/Lever"), {-1, 0});  // clamped to the end of the edge
  EXPECT_EQ(trace_, (std::vector<std::string>{"begin", "update", "update", "right", "update", "update", "middle",
                                              "update", "update", "left", "update"}));

  // The snap fires the change again for the node it is at, starts, then the collider shrinks
  // back and the drag completes.
  trace_.clear();
  MoveTo(finger(-0.75f));
  ExpectAt(Local("/LeverBase/Lever"), {-0.75f, 0});
  trace_.clear();
  Release();
  EXPECT_EQ(trace_, (std::vector<std::string>{"left", "complete at radius 0.250000"}));
  EXPECT_FLOAT_EQ(circle->Radius(), 0.25f);
  // 0.5 s per unit over 0.25 units: a tween of four frames, started by the scheduler's pass.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{-1, 0, -1}));
  EXPECT_EQ(Count("pan"), 0);  // every drag was the lever's
}

TEST_F(PathScene, AtAJunctionTheEdgeNearestTheFingersDirectionWins) {
  struct Case {
    Vec2 finger;  // from the hub
    const char* destination;
    Vec2 placed;
  };
  // The hub's edges are east, north, west in that order. Below the hub, the angles wrap round:
  // a little east of straight down is nearer east than west.
  const Case cases[] = {
      {{1, 0.5f}, "east", {1, -2}},
      {{0.5f, 1}, "north", {0, -1}},
      {{-1, 0.25f}, "west", {-1, -2}},
      {{0.25f, -1}, "east", {0.25f, -2}},
      {{-0.25f, -1}, "west", {-0.25f, -2}},
      {{1, 1}, "east", {1, -2}},  // exactly between east and north: the first listed
  };
  auto* junction = Path("/Junction");
  auto& hub = junction->GetNodeByName("hub");
  for (const Case& c : cases) {
    Press(At(0, -2));
    MoveTo(At(c.finger.x, -2 + c.finger.y));
    ASSERT_TRUE(junction->DestinationNode()) << c.finger.x << ", " << c.finger.y;
    EXPECT_EQ(junction->DestinationNode()->name, c.destination) << c.finger.x << ", " << c.finger.y;
    ExpectAt(Local("/Junction"), c.placed);
    EXPECT_EQ(junction->CurrentNode(), &hub);
    Release();  // no snap for this one: it stays on the edge
    ExpectAt(Local("/Junction"), c.placed);
    Run(junction->MoveToNode(hub, 0));
    ExpectAt(Local("/Junction"), {0, -2});
  }
}

TEST_F(PathScene, ASliderFollowsTheFingersProjectionAndStopsAtBothEnds) {
  auto* slider = Path("/Slider");  // from a (-2, -5) to b (0, -4)
  TraceNodes(slider);
  Press(At(-2, -5));
  MoveTo(At(-1, -4.5f));  // on the segment
  ExpectAt(Local("/Slider"), {-1, -4.5f});
  MoveTo(At(0, -5));  // off to one side: the foot of the perpendicular
  ExpectAt(Local("/Slider"), {-0.4f, -4.2f});
  MoveTo(At(2, -3));  // beyond b
  ExpectAt(Local("/Slider"), {0, -4});
  EXPECT_TRUE(trace_.empty()) << "b was 0.45 away at the start of that event";
  MoveTo(At(-4, -6));  // beyond a: on b now, the edge back to a ends at a
  EXPECT_EQ(trace_, (std::vector<std::string>{"b"}));
  EXPECT_EQ(slider->DestinationNode()->name, "a");
  ExpectAt(Local("/Slider"), {-2, -5});
  EXPECT_FLOAT_EQ(Local("/Slider").z, 2);
  Release();
  EXPECT_EQ(slider->CurrentNode()->name, "b");  // no snap: it stays at a, still calling b current
  ExpectAt(Local("/Slider"), {-2, -5});
}

// The finger's travel is taken into the parent's space: under a half-size, turned parent the
// slider stays under the finger and its nodes are reached where the world shows them.
TEST_F(PathScene, UnderAScaledAndTurnedParentTheObjectStaysUnderTheFinger) {
  engine::SceneObject* slider = Find("/ShrunkRig/ShrunkSlider");
  Press(At(-4, 4));
  MoveTo(At(-4, 5));  // halfway along the world's two units
  ExpectAt(slider->LocalPosition(), {2, 0});
  ExpectAt(slider->Position(), {-4, 5});
  MoveTo(At(-3.5f, 5.5f));  // off to one side: the foot of the perpendicular
  ExpectAt(slider->Position(), {-4, 5.5f});
  MoveTo(At(-4, 6));
  ExpectAt(slider->Position(), {-4, 6});
  MoveTo(At(-4, 7));  // beyond b, which it stood on at the start of this event
  ExpectAt(slider->Position(), {-4, 6});
  EXPECT_EQ(Path("/ShrunkRig/ShrunkSlider")->CurrentNode()->name, "b");
  Release();
}

TEST_F(PathScene, MoveToNodeChangesTheNodeAtOnceAndGlidesWhenExecuted) {
  auto* lever = Path("/LeverBase/Lever");
  TraceNodes(lever);
  DragPathHandler::Node& left = lever->GetNodeByName("left");
  TaskPtr never = lever->MoveToNode(left, 0.5f);
  EXPECT_EQ(trace_, (std::vector<std::string>{"left"}));
  EXPECT_EQ(lever->CurrentNode(), &left);
  EXPECT_FLOAT_EQ(left.position.z, -1);  // the node takes the object's z
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{0, 0, -1})) << "never executed, never moves";

  // Seconds per unit: one unit at 0.5 takes 16 frames of 1/32 s, give or take the scheduler's.
  trace_.clear();
  TaskPtr move = lever->MoveToNode(lever->GetNodeByName("right"), 0.5f);
  EXPECT_EQ(trace_, (std::vector<std::string>{"right"}));
  bool done = false;
  move->OnComplete([&done] { done = true; })->Execute();
  std::vector<float> xs;
  for (int i = 0; i < 40 && !done; ++i) {
    Frame();
    xs.push_back(Local("/LeverBase/Lever").x);
  }
  ASSERT_TRUE(done);
  EXPECT_GE(xs.size(), 16u);
  EXPECT_LE(xs.size(), 19u);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  EXPECT_GT(xs[xs.size() / 2], 0.1f);
  EXPECT_LT(xs[xs.size() / 2], 0.99f);
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{1, 0, -1}));

  // Speed 0 moves at once; a move to the node it is at still reports the change.
  trace_.clear();
  EXPECT_LE(Run(lever->MoveToNode(lever->GetNodeByName("middle"), 0)), 3);
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{0, 0, -1}));
  lever->MoveToNode(lever->GetNodeByName("middle"), 0);
  EXPECT_EQ(trace_, (std::vector<std::string>{"middle", "middle"}));
}

TEST_F(PathScene, UnknownNodesAreErrors) {
  auto* lever = Path("/LeverBase/Lever");
  const std::vector<std::function<void()>> lookups = {
      [&] { lever->GetNodeByName("Middle"); },  // names are case-sensitive
      [&] { lever->GetNodeByName(""); },
      [&] { lever->GetNodeByUID(1766700000104); },
  };
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    try {
      lookups[i]();
      ADD_FAILURE() << "lookup " << i << " found a node";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Node not found") << i;
    }
  }
  EXPECT_EQ(lever->GetNodeByUID(1766700000103).name, "right");
  EXPECT_EQ(lever->CurrentNode()->name, "middle");

  // A link to a uid no node has breaks the drag event, which the event system reports.
  auto* broken = Path("/Broken");
  broken->OnDragUpdate([](DragPathHandler*) { Trace("update"); });
  Press(At(3, -6));
  MoveTo(At(3.5f, -6));
  Release();
  EXPECT_TRUE(trace_.empty());
  EXPECT_EQ(log_.Count(engine::LogLevel::Error, "Node not found"), 1);
  EXPECT_EQ(Local("/Broken"), (Vec3{3, -6, 0}));
}

TEST_F(PathDrag, AHandlerWithoutNodesFailsItsStart) {
  Load("scenes/path/empty.json");
  EXPECT_EQ(log_.Count(engine::LogLevel::Error, "Not enough nodes created. Please add at least one node."), 1);
  EXPECT_EQ(Find("/Empty")->GetComponent<DragPathHandler>()->CurrentNode(), nullptr);
}

TEST_F(PathScene, SettersRefuseAMissingCallbackAndKeepTheirOwn) {
  auto* lever = Path("/LeverBase/Lever");
  lever->OnCurrentNodeChanged([](DragPathHandler*) { Trace("kept"); });
  const std::vector<std::function<void()>> setters = {
      [&] { lever->OnCurrentNodeChanged(nullptr); }, [&] { lever->OnDragBegin(nullptr); },
      [&] { lever->OnDragUpdate(nullptr); },         [&] { lever->OnDragComplete(nullptr); },
      [&] { lever->OnPositionChanged(nullptr); },
  };
  for (std::size_t i = 0; i < setters.size(); ++i) {
    try {
      setters[i]();
      ADD_FAILURE() << "setter " << i << " took a missing callback";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Handler can't be null") << i;
    }
  }
  lever->MoveToNode(lever->GetNodeByName("left"), 0);
  EXPECT_EQ(trace_, (std::vector<std::string>{"kept"}));
}

TEST_F(PathScene, EveryFrameInWhichTheObjectMovedReportsItsSpeed) {
  auto* lever = Path("/LeverBase/Lever");
  std::vector<float> speeds;
  lever->OnPositionChanged([&speeds](DragPathHandler*, float speed) { speeds.push_back(speed); });
  Frame();
  EXPECT_TRUE(speeds.empty());
  Press(At(1, 2));
  EXPECT_TRUE(speeds.empty());
  MoveTo(At(1.5f, 2));  // half a unit in one 1/32 s frame
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_FLOAT_EQ(speeds[0], 16);
  MoveTo(At(1.5f, 2.5f));  // the finger moved, the lever did not
  EXPECT_EQ(speeds.size(), 1u);
  MoveTo(At(1.75f, 2.5f));
  ASSERT_EQ(speeds.size(), 2u);
  EXPECT_FLOAT_EQ(speeds[1], 8);
  // Any cause counts: the snap's glide back to the middle, then room code moving the object.
  Release();
  speeds.clear();
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_GE(speeds.size(), 10u);
  EXPECT_EQ(Local("/LeverBase/Lever"), (Vec3{0, 0, -1}));
  speeds.clear();
  Frame();
  EXPECT_TRUE(speeds.empty());
  Find("/LeverBase/Lever")->SetLocalPosition({0.3f, 0, -0.6f});  // 0.5 units, z included
  Frame();
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_FLOAT_EQ(speeds[0], 0.5f * 32);
  Frame();
  EXPECT_EQ(speeds.size(), 1u);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
