/*
 * Runs scripted mouse input through a headless engine and checks which scene objects hear which
 * pointer events, in what order and with what data. Recording components write their callbacks
 * through gHeard into the fixture's heard_ list, and the tests compare the folded list with the
 * expected one. Press, MoveTo and Release take one engine frame each: a hook injects the input,
 * then the event system delivers the events. heard_ keeps growing from frame to frame, so tests
 * clear it before checking a new step.
 */
#include "engine/event_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ads_sdk.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system_settings.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// What the recorders heard: "<object> <event>" and the data it came with.
struct Heard {
  std::string what;
  PointerEventData data;
};
// Points at the running fixture's heard_ from SetUp to TearDown and is null otherwise. The
// recorders go through this global because they hold no link to the fixture.
std::vector<Heard>* gHeard = nullptr;

class Recorder : public Component {
 protected:
  void Note(const char* event, const PointerEventData& data) {
    if (gHeard) gHeard->push_back({Owner()->Name() + " " + event, data});
  }
};

class TestPresses : public Recorder, public IPointerDownHandler, public IPointerUpHandler {
 public:
  void OnPointerDown(const PointerEventData& d) override { Note("down", d); }
  void OnPointerUp(const PointerEventData& d) override { Note("up", d); }
};

class TestClicks : public Recorder, public IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData& d) override { Note("click", d); }
};

class TestDrags : public Recorder,
                  public IInitializePotentialDragHandler,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
 public:
  void OnInitializePotentialDrag(const PointerEventData& d) override { Note("init", d); }
  void OnBeginDrag(const PointerEventData& d) override { Note("begin", d); }
  void OnDrag(const PointerEventData& d) override { Note("drag", d); }
  void OnEndDrag(const PointerEventData& d) override { Note("end", d); }
};

class TestHovers : public Recorder, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  void OnPointerEnter(const PointerEventData& d) override { Note("enter", d); }
  void OnPointerExit(const PointerEventData& d) override { Note("exit", d); }
};

class TestScrolls : public Recorder, public IScrollHandler {
 public:
  void OnScroll(const PointerEventData& d) override { Note("scroll", d); }
};

class TestThrows : public Recorder, public IPointerDownHandler {
 public:
  void OnPointerDown(const PointerEventData& d) override {
    // Noted before the throw; after it the line would not run, and the test could not see that the
    // handler was reached.
    Note("throws", d);
    throw std::runtime_error("handler broke");
  }
};

// Reports one object under every point, as an interface layer over the room would.
class OverlayRaycaster : public IPointerRaycaster {
 public:
  OverlayRaycaster(SceneObject* object, int priority) : object_(object), priority_(priority) {}
  int RaycastPriority() const override { return priority_; }
  void Raycast(Vec2 screenPoint, std::vector<RaycastResult>& out) override {
    // The world point is the fixed (1, 2, 3) wherever the screen point lies, so a test can
    // recognise this hit by its WorldPosition.
    out.push_back({object_, {1, 2, 3}, screenPoint, 0, 0, 0});
  }

 private:
  SceneObject* object_;
  int priority_;
};

// World units to screen pixels for the fixture's camera: 64 pixels per unit, centred.
Vec2 At(float x, float y) {
  // At(0, 0) is (270, 480), and At(-2, 4) is (270 - 128, 480 + 256) = (142, 736). Screen y grows
  // upwards, as it does in the world.
  return {270 + 64 * x, 480 + 64 * y};
}

// Consecutive repeats folded: "Fallback drag*4".
std::vector<std::string> Folded(const std::vector<Heard>& heard) {
  std::vector<std::string> out;
  // Length of the current stretch of equal entries. For down, drag, drag, up the result is "down",
  // "drag*2", "up"; repeats with another event between them stay apart, which keeps the order
  // visible.
  int run = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    ++run;
    if (i + 1 < heard.size() && heard[i + 1].what == heard[i].what) continue;
    out.push_back(run > 1 ? heard[i].what + "*" + std::to_string(run) : heard[i].what);
    run = 0;
  }
  return out;
}

class PointerRouting : public ::testing::Test {
 protected:
  // googletest calls this once before the suite's first test, so the component names are
  // registered before any SetUp loads the scene.
  static void SetUpTestSuite() {
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    TypeRegistry::Component<TestPresses>("TestPresses");
    TypeRegistry::Component<TestClicks>("TestClicks");
    TypeRegistry::Component<TestDrags>("TestDrags");
    TypeRegistry::Component<TestHovers>("TestHovers");
    TypeRegistry::Component<TestScrolls>("TestScrolls");
    TypeRegistry::Component<TestThrows>("TestThrows");
  }

  // Runs after the members below are constructed, so the engine and event system exist. The list
  // is attached before the first frame, so a stray event there would show up in the tests.
  void SetUp() override {
    Assets::SetRoot(NOLVEX_TEST_DATA);
    SceneData::ClearCache();
    EventSystemSettings::SetDragThreshold(10);
    SceneData::LoadScene(scene(), "scenes/touch/routing.json");
    gHeard = &heard_;
    Frame();
  }
  void TearDown() override {
    // heard_ is the last member and is destroyed first. With the pointer still set, an event sent
    // while the other members shut down would be written to a dead vector.
    gHeard = nullptr;
    EventSystemSettings::Reset();
    Assets::SetRoot({});
    SceneData::ClearCache();
  }

  Scene& scene() { return engine_.GetScene(); }
  SceneObject* Find(const char* path) { return scene().Find(path); }
  void UseFallback() { events_.SetFallbackObject(Find("/Fallback")); }

  // One frame, with input injected in its input phase.
  void Frame(std::function<void(InputState&)> inject = {}) {
    // Only stored here; the hook below calls it while the frame runs. The default, an empty
    // function, gives a frame without new input.
    inject_ = std::move(inject);
    engine_.Frame();
    inject_ = nullptr;
  }
  void Press(Vec2 p, int button = 0) {
    Frame([p, button](InputState& in) {
      in.MouseMove(p);
      in.MouseButton(button, true, p);
    });
  }
  void MoveTo(Vec2 p) {
    Frame([p](InputState& in) { in.MouseMove(p); });
  }
  void Release(Vec2 p, int button = 0) {
    Frame([p, button](InputState& in) { in.MouseButton(button, false, p); });
  }
  void Tap(Vec2 p, int button = 0) {
    Press(p, button);
    Release(p, button);
  }
  // Pressed at a, moved to b in equal steps, released at b.
  void Drag(Vec2 a, Vec2 b, int steps = 4) {
    Press(a);
    // Four steps put the pointer at a quarter, half, three quarters and the whole way. The last
    // factor is 1, so the release comes where the pointer already is.
    for (int i = 1; i <= steps; ++i) MoveTo(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps)));
    Release(b);
  }
  std::vector<std::string> Heard() const { return Folded(heard_); }
  // Finds the first match. The pointer leads into heard_ and may dangle once a later frame adds an
  // entry or the list is cleared, so read through it before going on.
  const engine::Heard* HeardOf(const std::string& what) const {
    for (const auto& h : heard_) {
      if (h.what == what) return &h;
    }
    return nullptr;
  }

  // Declared first because the members below are built on it and have to be destroyed before it.
  // The fixed step keeps frame times independent of the clock.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60}};
  PhysicsWorld2D physics_{engine_};
  // Made before the injecting hook below, and still run after it.
  EventSystem events_{engine_};
  std::function<void(InputState&)> inject_;
  int hook_ = engine_.AddHook(FramePhase::Input, [this] {
    if (inject_) inject_(engine_.Input());
  });
  std::vector<engine::Heard> heard_;
};

// Compares the whole sequence of each case, so a missing, extra or misplaced event fails it. An
// event may go to the object hit, to a parent such as Panel above Knob, or to the fallback.
TEST_F(PointerRouting, PressDragReleaseAndClickGoWhereTheRulesSay) {
  struct Case {
    const char* what;
    bool fallback;
    Vec2 from, to;
    bool drag;
    std::vector<std::string> expected;
  };
  // A drag makes four moves, so its repeat count tells when it began. From At(0, 4) to At(2, 0)
  // one move is (32, -64), about 71.6 pixels, which passes the threshold of 10 at once and gives
  // drag*4; the short drag begins one move later and gives drag*3. Where Button or Knob is pressed
  // but another object takes the drag, the pressed one gets its up as the drag begins, and no
  // click follows.
  const Case cases[] = {
      // The fallback may still take this press's drags, so it hears of it.
      {"tap a button",
       true,
       At(-2, 4),
       At(-2, 4),
       false,
       {"Button down", "Fallback init", "Button up", "Button click"}},
      {"tap what takes presses, drags and clicks",
       true,
       At(0, 4),
       At(0, 4),
       false,
       {"Tapper down", "Tapper init", "Tapper up", "Tapper click"}},
      // 6.4 pixels a step: the drag begins at the second step, 12.8 pixels out.
      {"drag it a little and release on it",
       true,
       At(0, 4),
       At(0.4f, 4),
       true,
       {"Tapper down", "Tapper init", "Tapper begin", "Tapper drag*3", "Tapper up", "Tapper click", "Tapper end"}},
      {"drag it off onto nothing that clicks",
       true,
       At(0, 4),
       At(2, 0),
       true,
       {"Tapper down", "Tapper init", "Tapper begin", "Tapper drag*4", "Tapper up", "Fallback click", "Tapper end"}},
      {"tap what takes presses and drags but no clicks",
       true,
       At(2, 4),
       At(2, 4),
       false,
       {"Item down", "Item init", "Item up", "Fallback click"}},
      {"drag a button: the fallback pans, the button lets go",
       true,
       At(-2, 4),
       At(2, 0),
       true,
       {"Button down", "Fallback init", "Fallback begin", "Button up", "Fallback drag*4", "Fallback end"}},
      {"tap an object without handlers", true, At(2, 0), At(2, 0), false, {"Fallback init", "Fallback click"}},
      {"tap empty space", true, At(3.5f, 6), At(3.5f, 6), false, {"Fallback init", "Fallback click"}},
      {"drag an object without handlers",
       true,
       At(2, 0),
       At(2, 2),
       true,
       {"Fallback init", "Fallback begin", "Fallback drag*4", "Fallback end"}},
      {"tap a child without handlers: its parent takes it",
       true,
       At(-2, -1.5f),
       At(-2, -1.5f),
       false,
       {"Panel init", "Panel click"}},
      {"tap a child that takes presses under a parent that clicks",
       true,
       At(-2, 0),
       At(-2, 0),
       false,
       {"Knob down", "Panel init", "Knob up"}},
      {"drag that child: the parent drags",
       true,
       At(-2, 0),
       At(-2, -1.5f),
       true,
       {"Knob down", "Panel init", "Panel begin", "Knob up", "Panel drag*4", "Panel end"}},
      {"tap through a disabled collider",
       true,
       At(0, -3),
       At(0, -3),
       false,
       {"Under down", "Fallback init", "Under up", "Under click"}},
      {"tap an enabled collider in front of a button",
       true,
       At(2, -3),
       At(2, -3),
       false,
       {"Fallback init", "Fallback click"}},
      {"press a button and release over another", false, At(-2, 4), At(0, 4), true, {"Button down", "Button up"}},
      {"press nothing and release over a button", false, At(3.5f, 6), At(-2, 4), true, {}},
      {"tap empty space without a fallback", false, At(3.5f, 6), At(3.5f, 6), false, {}},
  };
  for (const Case& c : cases) {
    events_.SetFallbackObject(c.fallback ? Find("/Fallback") : nullptr);
    heard_.clear();
    if (c.drag) {
      Drag(c.from, c.to);
    } else {
      Tap(c.from);
    }
    EXPECT_EQ(Heard(), c.expected) << c.what;
    Frame();
  }
}

TEST_F(PointerRouting, DragBeginsWhenThePointerIsTheThresholdAway) {
  struct Case {
    int threshold;
    std::vector<Vec2> moves;  // pixels from the press
    int beginsAt;             // index of the move that begins the drag; -1 for none
  };
  // Reaching the threshold is enough: 10 pixels begins the drag at index 2, before 11, and (24, 7)
  // is exactly 25 away. The distance counts straight from the press, not along the path: (0, 9.9)
  // and then (-9.9, 0) covers about 24 pixels but stays 9.9 from the press at both stops, so no
  // drag begins.
  const Case cases[] = {
      {10, {{3, 0}, {9, 0}, {10, 0}, {11, 0}}, 2},
      {10, {{6, 7}, {6, 8}}, 1},  // 9.2 pixels, then exactly 10
      {10, {{0, 9.9f}, {-9.9f, 0}}, -1},
      {25, {{10, 0}, {20, 0}, {24, 7}}, 2},
      {0, {{1, 0}}, 0},
  };
  const Vec2 press = At(0, 4);
  for (const Case& c : cases) {
    EventSystemSettings::SetDragThreshold(c.threshold);
    heard_.clear();
    Press(press);
    int began = -1;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      MoveTo(press + c.moves[i]);
      if (began < 0 && HeardOf("Tapper begin")) {
        began = static_cast<int>(i);
        // The first drag comes in the same frame as the begin.
        EXPECT_TRUE(HeardOf("Tapper drag")) << c.threshold;
      }
    }
    Release(press + c.moves.back());
    EXPECT_EQ(began, c.beginsAt) << "threshold " << c.threshold;
    // Still over the pressed object, so the click follows, drag or not.
    EXPECT_TRUE(HeardOf("Tapper click")) << c.threshold;
  }
}

TEST_F(PointerRouting, EventsCarryThePointerAndTheWorldPointOfTheHit) {
  const Vec2 press = At(-0.25f, 4.25f);
  Press(press);
  // Delivered in the frame of the injected press: the system runs after the injecting hook.
  const engine::Heard* down = HeardOf("Tapper down");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->data.pointerId, PointerEventData::kMouseLeft);
  EXPECT_EQ(down->data.button, PointerButton::Left);
  EXPECT_EQ(down->data.position, press);
  EXPECT_EQ(down->data.pressPosition, press);
  EXPECT_EQ(down->data.WorldPosition(), (Vec3{-0.25f, 4.25f, 0}));
  EXPECT_EQ(down->data.CurrentObject(), Find("/Tapper"));

  // This move is about 17.9 pixels and begins the drag; the next adds (4, 0). The pointer is then
  // at world x -0.25 + 20/64 = 0.0625 and y 4.25 - 8/64 = 4.125.
  MoveTo(press + Vec2{16, -8});
  MoveTo(press + Vec2{20, -8});
  ASSERT_EQ(heard_.back().what, "Tapper drag");
  // A reference into heard_, so the release below, which adds entries, has to come after its last
  // use.
  const PointerEventData& drag = heard_.back().data;
  EXPECT_EQ(drag.delta, (Vec2{4, 0}));  // since the frame before
  EXPECT_EQ(drag.pressPosition, press);
  EXPECT_EQ(drag.WorldPosition(), (Vec3{0.0625f, 4.125f, 0}));
  EXPECT_TRUE(drag.dragging);
  Release(press + Vec2{20, -8});

  // An enabled collider is hit again, and the point lies at its object's z.
  Find("/Shield")->GetComponent<Collider2D>()->SetEnabled(true);
  heard_.clear();
  Tap(At(0.5f, -3));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Shield down", "Shield up", "Shield click"}));
  EXPECT_EQ(heard_.front().data.WorldPosition(), (Vec3{0.5f, -3, -1}));
}

// Thrower has a second down handler besides the throwing one. The expected list shows that this
// handler, the up and the click still arrive, and that the next tap on Button works as usual.
TEST_F(PointerRouting, AThrowingHandlerEndsOnlyItself) {
  std::vector<std::string> errors;
  // Keeps errors only. The lambda refers to the local vector, so the sink has to be removed before
  // the test ends.
  int sink = Log::AddSink([&errors](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  Log::SetEcho(false);
  Tap(At(-2, -3));
  Tap(At(-2, 4));
  Log::SetEcho(true);
  Log::RemoveSink(sink);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Thrower throws", "Thrower down", "Thrower up", "Thrower click",
                                               "Button down", "Button up", "Button click"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("handler broke"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Thrower"), std::string::npos) << errors[0];
}

// Enter and exit are expected in the same order, Spot before Hoverable, not reversed on the way
// out.
TEST_F(PointerRouting, HoverEntersAndExitsTheChainUnderTheMouse) {
  MoveTo(At(-2, -6));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Spot enter", "Hoverable enter"}));
  heard_.clear();
  MoveTo(At(-2.2f, -6.1f));  // still over it
  EXPECT_TRUE(heard_.empty());
  MoveTo(At(3.5f, 6));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Spot exit", "Hoverable exit"}));

  // The left button follows the finger rules while down: lifting it ends the hover, and the
  // mouse takes it up again on the next frame.
  MoveTo(At(-2, -6));
  heard_.clear();
  Press(At(-2, -6));
  EXPECT_TRUE(heard_.empty());
  Release(At(-2, -6));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Spot exit", "Hoverable exit"}));
  heard_.clear();
  Frame();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Spot enter", "Hoverable enter"}));
}

// At(-2, 0) lies on Knob, which does not take the scroll, so it goes up to its parent Panel.
// At(-2, 4) lies on Button, where nobody takes it and nothing is heard.
TEST_F(PointerRouting, TheWheelScrollsTheNearestScrollHandlerUp) {
  MoveTo(At(-2, 0));
  Frame([](InputState& in) { in.Wheel({0, 2}); });
  ASSERT_EQ(Heard(), (std::vector<std::string>{"Panel scroll"}));
  EXPECT_EQ(heard_[0].data.scrollDelta, (Vec2{0, 2}));
  heard_.clear();
  MoveTo(At(-2, 4));
  Frame([](InputState& in) { in.Wheel({0, 1}); });
  EXPECT_TRUE(heard_.empty());
}

TEST_F(PointerRouting, EachMouseButtonHasItsOwnPointer) {
  UseFallback();
  Tap(At(-2, 4), 1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Fallback init", "Button up", "Button click"}));
  EXPECT_EQ(heard_[0].data.pointerId, PointerEventData::kMouseRight);
  EXPECT_EQ(heard_[0].data.button, PointerButton::Right);
  heard_.clear();
  Tap(At(2, 0), 2);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Fallback init", "Fallback click"}));
  EXPECT_EQ(heard_[0].data.pointerId, PointerEventData::kMouseMiddle);
}

TEST_F(PointerRouting, APressAndReleaseWithinOneFrameStillClicks) {
  Frame([](InputState& in) {
    in.MouseMove(At(-2, 4));
    in.MouseButton(0, true, At(-2, 4));
    in.MouseButton(0, false, At(-2, 4));
  });
  // Only the down so far; the up and the click follow in the next frame, although no further input
  // is injected.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down"}));
  Frame();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Button up", "Button click"}));
  heard_.clear();
  Tap(At(-2, 4));  // and the pointer is free for the next press
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Button up", "Button click"}));
}

// Brackets the camera's raycaster: at priority 10 the overlay wins over Button at the same point,
// at -1 it loses, although it reports a hit both times.
TEST_F(PointerRouting, RaycastersAnswerByPriorityAndCanBeSwitchedOff) {
  SceneObject* overlay = scene().CreateObject("Overlay");
  overlay->AddComponent<TestPresses>();
  overlay->AddComponent<TestClicks>();
  // The event system is given plain pointers to these locals and outlives the test body, so each
  // has to be removed again before the body ends.
  OverlayRaycaster above(overlay, 10), below(overlay, -1);

  events_.AddRaycaster(&above);
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Overlay down", "Overlay up", "Overlay click"}));
  EXPECT_EQ(heard_[0].data.WorldPosition(), (Vec3{1, 2, 3}));
  events_.RemoveRaycaster(&above);

  heard_.clear();
  events_.AddRaycaster(&below);
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Button up", "Button click"}));
  events_.RemoveRaycaster(&below);

  // The camera's raycaster switched off: nothing of the room is hit.
  Find("/Camera")->GetComponent<PhysicsRaycaster2D>()->SetEnabled(false);
  heard_.clear();
  // With the fallback set something is still heard. An empty list could not tell a room that is
  // not hit from a system that has stopped.
  UseFallback();
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Fallback init", "Fallback click"}));
}

// Counts the asks and reports nothing.
class CountingRaycaster : public IPointerRaycaster {
 public:
  int RaycastPriority() const override { return 10; }
  // Adds no result, so the room's own hits still decide what is hovered and pressed.
  void Raycast(Vec2, std::vector<RaycastResult>&) override { ++asked; }
  int asked = 0;
};

// The raycasters are asked only when a pointer moves, presses, releases or scrolls: a mouse or a
// finger held still keeps what it saw, and the hover stays with it.
TEST_F(PointerRouting, APointerHeldStillIsNotRaycastAgain) {
  CountingRaycaster counting;
  events_.AddRaycaster(&counting);
  MoveTo(At(-2, -6));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Spot enter", "Hoverable enter"}));
  struct Case {
    const char* what;
    std::function<void(InputState&)> input;
    int asks;
  };
  // The rows are one running story and cannot be reordered: the left button goes down in the
  // fourth and up in the seventh, the right one down in the ninth and up in the eleventh. A row
  // with input expects a single ask, also while a button is held.
  const Case cases[] = {
      {"a still mouse", {}, 0},
      {"moved", [](InputState& in) { in.MouseMove(At(-2.1f, -6)); }, 1},
      {"still again", {}, 0},
      {"pressed where it is", [](InputState& in) { in.MouseButton(0, true, At(-2.1f, -6)); }, 1},
      {"the finger held still", {}, 0},
      {"the finger moved", [](InputState& in) { in.MouseMove(At(-2, -6)); }, 1},
      {"released where it is", [](InputState& in) { in.MouseButton(0, false, At(-2, -6)); }, 1},
      {"the wheel turned",
       [](InputState& in) {
         in.Wheel({0, 1});
       },
       1},
      {"a right button pressed", [](InputState& in) { in.MouseButton(1, true, At(-2, -6)); }, 1},
      {"still with it down", {}, 0},
      {"the right button released", [](InputState& in) { in.MouseButton(1, false, At(-2, -6)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counting.asked = 0;
    Frame(c.input);
    EXPECT_EQ(counting.asked, c.asks);
  }
  heard_.clear();
  Frame();
  EXPECT_TRUE(heard_.empty()) << "the hover stays as it was";
  events_.RemoveRaycaster(&counting);
}

// The tap made without focus must not be kept and delivered later: once focus is back, the list
// holds one down, one up and one click.
TEST_F(PointerRouting, NothingIsProcessedWithoutFocus) {
  engine_.NotifyFocus(false);
  Tap(At(-2, 4));
  EXPECT_TRUE(heard_.empty());
  engine_.NotifyFocus(true);
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Button up", "Button click"}));
}

TEST_F(PointerRouting, AFullScreenAdTakesEveryTouchWhileItShows) {
  AdsSdk ads(engine_);
  InterstitialAd ad(ads, "unit/interstitial");
  ad.LoadAd();
  // Loading takes frames, so it gets up to 600 of them, ten seconds at 1/60. If the ad does not
  // load, the check after the loop fails instead of the test hanging.
  for (int i = 0; i < 600 && !ad.IsLoaded(); ++i) Frame();
  ASSERT_TRUE(ad.IsLoaded());
  ad.Show();
  Frame();
  ASSERT_TRUE(ads.FullScreenAdShowing());
  Tap(At(-2, 4));
  EXPECT_TRUE(heard_.empty()) << "the tap belongs to the ad";
  ASSERT_TRUE(ads.Dismiss());
  for (int i = 0; i < 5 && ads.FullScreenAdShowing(); ++i) Frame();
  ASSERT_FALSE(ads.FullScreenAdShowing());
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Button up", "Button click"}));
}

TEST_F(PointerRouting, ABannerTakesTheTouchesOnItsStrip) {
  AdsSdk ads(engine_);
  BannerView banner(ads, "unit/banner", AdSize::SmartBanner, AdPosition::Top);
  banner.LoadAd();
  for (int i = 0; i < 600 && !banner.IsLoaded(); ++i) Frame();
  ASSERT_EQ(ads.BannersOnScreen(), 1);
  // The button moved up under the strip (the top 90 pixels of the 960).
  Find("/Button")->SetPosition({-2, 6.8f, 0});
  UseFallback();
  // On the screen this is (142, 915.2), above the strip's lower edge at 960 - 90 = 870, so the
  // button lies under the banner.
  const Vec2 onBanner = At(-2, 6.8f);
  ASSERT_TRUE(banner.ScreenRect().Contains(onBanner));
  Tap(onBanner);
  EXPECT_TRUE(heard_.empty()) << "a tap on the banner is the banner's";
  // The drag ends over the room, far below the strip, but its press was on the banner, and that
  // decides the whole gesture.
  Drag(onBanner, At(-2, 2));
  EXPECT_TRUE(heard_.empty()) << "nor does a drag from it pan the room";
  Press(onBanner);  // held over frames, then let go
  MoveTo(onBanner);
  Release(onBanner);
  EXPECT_TRUE(heard_.empty());
  // Just below the strip, and with the banner hidden, the button is hit again.
  Find("/Button")->SetPosition({-2, 4, 0});
  Tap(At(-2, 4));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Fallback init", "Button up", "Button click"}));
  heard_.clear();
  Find("/Button")->SetPosition({-2, 6.8f, 0});
  banner.Hide();
  Tap(onBanner);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Button down", "Fallback init", "Button up", "Button click"}));
}

// A plain TEST with its own engine, because the fixture already makes an EventSystem and a second
// one on the same engine throws. The inner scope ends the system before its engine, so Current and
// a further frame can be checked once it is gone.
TEST(EventSystemTest, OnePerEngineFoundThroughItsEngine) {
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60});
  EXPECT_EQ(EventSystem::Of(engine), nullptr);
  {
    EventSystem events(engine);
    EXPECT_EQ(EventSystem::Of(engine), &events);
    EXPECT_EQ(EventSystem::Current(), &events);
    EXPECT_THROW(EventSystem second(engine), std::logic_error);
    engine.Frame();
  }
  EXPECT_EQ(EventSystem::Current(), nullptr);
  engine.Frame();  // its hooks went with it
}

}  // namespace
}  // namespace engine
