// The game's scroll view: its edges, rubber band, spring, coasting, wheel and scrollbars, the
// places where it deliberately does less than the standard one, frames without time and views
// without size, and the level list dialog scrolled by a finger through the game's input module.
// Set NOLVEX_SHOTS to a folder to keep the pictures of the scrolled list.
#include "ui/lightweight_scroll_rect.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/levels.h"
#include "core/register_types.h"
#include "core/translations.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_image.h"
#include "engine/ui_layout.h"
#include "engine/ui_scroll.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/dialogs_controller.h"
#include "ui/fallback_input_module.h"
#include "ui/hint_dialogs.h"
#include "ui/interface_controller.h"
#include "ui/lightweight_image.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::PointerEventData;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vec2;
using Movement = LightweightScrollRect::MovementType;
using Visibility = LightweightScrollRect::ScrollbarVisibility;

// Every expected number in the frame-by-frame tests is worked out for this step; 500 x 0.135 ^
// 0.02 = 480.37 is one of them. Changing it means recalculating positions, speeds and frame counts
// throughout.
constexpr float kStep = 0.02f;

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// A division by zero (or 0 / 0) stops the test with a floating-point signal while this lives,
// even where the result would happen to come out finite.
class TrapDivisionByZero {
 public:
  // Flags left by earlier arithmetic are cleared before the traps are unmasked, so that only
  // operations from here on can raise the signal. Invalid operations are trapped as well as
  // divisions, because 0 / 0 counts as invalid and not as division by zero.
  TrapDivisionByZero() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
  }
  // Masks the two exceptions again at the end of the scope, so later tests in the same process run
  // without traps. Copying is deleted because a copy's destructor would switch the traps off while
  // the original still lives.
  ~TrapDivisionByZero() { fedisableexcept(FE_DIVBYZERO | FE_INVALID); }
  TrapDivisionByZero(const TrapDivisionByZero&) = delete;
  TrapDivisionByZero& operator=(const TrapDivisionByZero&) = delete;
};

// Counts the layout passes that reach the scroll view's object.
class LayoutSpy : public engine::UiBehaviour, public engine::ILayoutGroup {
 public:
  // Only the horizontal half counts. A layout pass calls both halves, so counting both would give
  // two for one pass.
  void SetLayoutHorizontal() override { ++passes; }
  void SetLayoutVertical() override {}
  int passes = 0;
};

// Stands for the scene camera: takes the drags that nothing under the finger takes.
class DragCounter : public engine::Component, public engine::IBeginDragHandler, public engine::IDragHandler {
 public:
  void OnBeginDrag(const PointerEventData&) override { ++drags; }
  void OnDrag(const PointerEventData&) override { ++drags; }
  int drags = 0;
};

// What a scene list on the scroll view would call.
class Heard : public engine::Component {
 public:
  void Note() { ++calls; }
  int calls = 0;
};

class ScrollTypes : public ::testing::Test {
 protected:
  // The two local components are registered under names of their own, because the scenes written
  // as JSON below refer to them by these strings. Note is registered as a method so that a
  // listener in scene data can be bound to it.
  static void SetUpTestSuite() {
    engine::RegisterUiTypes();
    RegisterLightweightScrollTypes();
    engine::TypeRegistry::Component<Heard>("LightweightScrollHeard").Method("Note", &Heard::Note);
    engine::TypeRegistry::Component<DragCounter>("LightweightScrollDragCounter");
  }
};

// A 500 x 500 view at the screen's centre (x 110..610, y 390..890) over content 1500 high hanging
// from the view's top, scrolling vertically.
class Scroll : public ScrollTypes {
 protected:
  void SetUp() override {
    // The registry is one instance for the whole process, so rebuilds queued by an earlier test
    // are dropped before this scene is built.
    engine::CanvasUpdateRegistry::Instance().Clear();
    SceneObject* canvas = scene_.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    view_ = scene_.CreateObject("Scroll", canvas);
    view_->AddComponent<RectTransform>()->SetSizeDelta({500, 500});
    content_ = scene_.CreateObject("Content", view_)->AddComponent<RectTransform>();
    // Anchors and pivot sit at the top middle, so the anchored y is simply how far the list has
    // been scrolled down: 0 shows the top, 1500 - 500 = 1000 shows the bottom, and values outside
    // 0..1000 are past an edge.
    content_->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {500, 1500});
    scroll_ = view_->AddComponent<LightweightScrollRect>();
    scroll_->content(content_);
    scroll_->horizontal(false);
    engine_.Frame();  // the first frame has no time step
  }

  // The button is left at its default, which the scroll view accepts as a drag; the test of the
  // other buttons sets it by hand.
  PointerEventData Pointer(Vec2 at) {
    PointerEventData d;
    d.position = d.pressPosition = at;
    return d;
  }
  // Press at a and drag straight to b, without frames between.
  void DragTo(Vec2 a, Vec2 b) {
    // The initialising event stops any speed and the begin event records where pointer and content
    // started, so OnDrag can place the content from the distance b - a. No frame runs between, so
    // the drag itself leaves the speed at 0. The drag stays open until Release is called.
    PointerEventData d = Pointer(a);
    scroll_->OnInitializePotentialDrag(d);
    scroll_->OnBeginDrag(d);
    d.position = b;
    scroll_->OnDrag(d);
  }
  // The event's position is (0, 0), far from the drag, and makes no difference: ending a drag
  // leaves the content where the last OnDrag put it.
  void Release() { scroll_->OnEndDrag(Pointer({})); }
  void Wheel(Vec2 delta) {
    PointerEventData d = Pointer({360, 640});
    d.scrollDelta = delta;
    scroll_->OnScroll(d);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame();
  }
  float Y() const { return content_->AnchoredPosition().y; }
  // One late pass with this frame time, as the frame loop would run it.
  void LatePass(float dt) {
    // Setting the clock by hand allows a step of exactly 0 at a chosen moment. Neither layout nor
    // the input system runs here, so scrollbars are not brought up to date by it.
    engine_.Clock().unscaledDeltaTime = dt;
    scroll_->LateUpdate();
  }
  // A vertical scrollbar of 20 on the view's right edge, handle filling its sliding area.
  engine::Scrollbar* AddVerticalBar(RectTransform** handleOut = nullptr) {
    // The bar stretches with the view's height, 500 by default. It is only built here; a test has
    // to hand it to the scroll view with verticalScrollbar before the two affect each other. The
    // optional handle lets a test read the anchors that the scrollbar drives.
    SceneObject* bar = scene_.CreateObject("Bar", view_);
    bar->AddComponent<RectTransform>()->Set({1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {20, 0});
    SceneObject* area = scene_.CreateObject("Sliding Area", bar);
    area->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* handle = scene_.CreateObject("Handle", area)->AddComponent<RectTransform>();
    handle->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* scrollbar = bar->AddComponent<engine::Scrollbar>();
    scrollbar->SetHandleRect(handle);
    scrollbar->SetDirection(engine::ScrollbarDirection::BottomToTop);
    if (handleOut) *handleOut = handle;
    return scrollbar;
  }

  // The engine is declared first because the UI system and the scene reference are taken from it,
  // and because members are destroyed in reverse order, so the UI system goes before its engine.
  // The raw pointers below refer to objects made through the scene and are not deleted by the
  // fixture.
  engine::Engine engine_{
      engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep, .screenWidth = 720, .screenHeight = 1280}};
  engine::UiSystem ui_{engine_};
  engine::Scene& scene_ = engine_.GetScene();
  SceneObject* view_ = nullptr;
  RectTransform* content_ = nullptr;
  LightweightScrollRect* scroll_ = nullptr;
};

// ---- registration and defaults ----

TEST_F(ScrollTypes, SceneDataKnowsTheScrollViewWithItsFieldsAndOperations) {
  // Scene data finds fields, operations and enumerators by these exact strings, so renaming one in
  // the registration breaks the data that uses it. The second list also fixes the argument type of
  // the two setters as float, which a listener passing a value depends on.
  Testing::ExpectRegistered({"LightweightScrollRect",
                             {"m_Content", "m_Horizontal", "m_Vertical", "m_MovementType", "m_Elasticity", "m_Inertia",
                              "m_DecelerationRate", "m_ScrollSensitivity", "m_Viewport", "m_HorizontalScrollbar",
                              "m_VerticalScrollbar", "m_HorizontalScrollbarVisibility", "m_VerticalScrollbarVisibility",
                              "m_HorizontalScrollbarSpacing", "m_VerticalScrollbarSpacing", "m_OnValueChanged"},
                             {"StopMovement", "SetHorizontalNormalizedPosition", "SetVerticalNormalizedPosition"}},
                            {{"SetHorizontalNormalizedPosition", &engine::ValueTypeOf<float>()},
                             {"SetVerticalNormalizedPosition", &engine::ValueTypeOf<float>()}});
  EXPECT_EQ(engine::TypeRegistry::EnumName(Movement::Clamped), "Clamped");
  EXPECT_EQ(engine::TypeRegistry::EnumName(Visibility::AutoHideAndExpandViewport), "AutoHideAndExpandViewport");
}

// The defaults are read from a newly added component, not from the fixture's, whose horizontal
// scrolling is already switched off. They matter because scene data that leaves a field out gets
// these values.
TEST_F(Scroll, DefaultsAndNoOpinionOnLayout) {
  auto* fresh = scene_.CreateObject("Fresh")->AddComponent<LightweightScrollRect>();
  EXPECT_EQ(fresh->content(), nullptr);
  EXPECT_TRUE(fresh->horizontal());
  EXPECT_TRUE(fresh->vertical());
  EXPECT_EQ(fresh->movementType(), Movement::Elastic);
  EXPECT_FLOAT_EQ(fresh->elasticity(), 0.1f);
  EXPECT_TRUE(fresh->inertia());
  EXPECT_FLOAT_EQ(fresh->decelerationRate(), 0.135f);
  EXPECT_FLOAT_EQ(fresh->scrollSensitivity(), 1);
  EXPECT_EQ(fresh->viewport(), nullptr);
  EXPECT_EQ(fresh->viewRect(), fresh->GetRectTransform()) << "its own rectangle is the view";
  EXPECT_EQ(fresh->horizontalScrollbarVisibility(), Visibility::Permanent);
  EXPECT_EQ(fresh->verticalScrollbarVisibility(), Visibility::Permanent);
  EXPECT_FLOAT_EQ(fresh->horizontalScrollbarSpacing(), 0);
  EXPECT_TRUE(fresh->onValueChanged().Empty());
  // Layout groups leave its size alone.
  const engine::ILayoutElement& element = *scroll_;
  for (float value : {element.MinWidth(), element.PreferredWidth(), element.FlexibleWidth(), element.MinHeight(),
                      element.PreferredHeight(), element.FlexibleHeight()}) {
    // A negative value means that the component has no opinion. The layout query below therefore
    // skips it and comes out as 0, not -1.
    EXPECT_EQ(value, -1);
  }
  EXPECT_EQ(element.LayoutPriority(), -1);
  EXPECT_EQ(engine::LayoutUtility::GetPreferredHeight(view_->GetComponent<RectTransform>()), 0);
}

// ---- the rubber band ----

TEST(LightweightScrollMath, TheRubberBandNeverReachesTheViewsSize) {
  // The expected values follow (1 - 1 / (|over| x 0.55 / viewSize + 1)) x viewSize with the sign
  // of over. For 100 over 500 that is 100 x 0.55 / 500 = 0.11, hence the 1.11. A view size of zero
  // or less has to return 0 before any division.
  struct Case {
    float over, viewSize, stretch;
  };
  const Case cases[] = {
      {100, 500, 49.5495f},    // (1 - 1 / 1.11) x 500
      {-100, 500, -49.5495f},  // the same the other way
      {250, 1000, 120.8791f},  // (1 - 1 / 1.1375) x 1000
      {0, 500, 0},
      {100, 0, 0},    // no view: nothing to stretch into
      {100, -50, 0},  // a view turned inside out likewise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.over) + " over " + std::to_string(c.viewSize));
    float stretch = LightweightScrollRect::RubberDelta(c.over, c.viewSize);
    EXPECT_TRUE(std::isfinite(stretch));
    EXPECT_NEAR(stretch, c.stretch, 1e-3);
  }
  // However far the pull, the fraction stays below 1: 1e6 x 0.55 / 500 = 1100, and (1 - 1 / 1101)
  // x 500 is about 499.55.
  EXPECT_LT(LightweightScrollRect::RubberDelta(1e6f, 500), 500);
}

TEST_F(Scroll, ElasticContentPulledPastTheTopShowsTheRubberBandAndSpringsBack) {
  DragTo({360, 640}, {360, 540});  // the top of the content 100 below the view's top
  EXPECT_NEAR(Y(), -49.5495f, 1e-3);
  EXPECT_TRUE(scroll_->Dragging());
  Release();
  EXPECT_FALSE(scroll_->Dragging());
  // The critically damped spring of 0.1 s, frame by frame.
  engine_.Frame();
  // With a smoothing time of 0.1 the spring's rate is 2 / 0.1 = 20 and a step covers 20 x 0.02 =
  // 0.4, which gives a decay factor of about 0.6703. Starting at rest, the next position is
  // (-49.5495 - 0.4 x 49.5495) x 0.6703 = -46.499.
  EXPECT_NEAR(Y(), -46.4992f, 1e-2);
  EXPECT_NEAR(scroll_->velocity().y, 265.71f, 0.1);
  engine_.Frame();
  EXPECT_NEAR(Y(), -40.0745f, 1e-2);
  Frames(50);
  EXPECT_NEAR(Y(), 0, 1e-2);
  // The exact comparison holds because a speed below one unit per second is set to 0; a spring
  // left to itself would only approach it.
  EXPECT_EQ(scroll_->velocity().y, 0);
}

// A wheel step past the edge lands at the full -50, without the rubber band that a drag gets. From
// there the first frame gives (-50 - 20) x 0.6703 = -46.922, the same spring as after a drag. A
// smoothing time lengthened for wheel scrolling would make all three steps smaller.
TEST_F(Scroll, TheSpringAfterAWheelScrollUsesTheElasticityAsItIs) {
  // The wheel leaves no state behind: the return is as quick as after a drag.
  scroll_->scrollSensitivity(50);
  Wheel({0, 1});
  ASSERT_FLOAT_EQ(Y(), -50);
  const float expected[][2] = {{-46.9219f, 268.125f}, {-40.4388f, 359.456f}, {-33.1303f, 361.422f}};
  for (const auto& step : expected) {
    engine_.Frame();
    EXPECT_NEAR(Y(), step[0], 1e-2);
    EXPECT_NEAR(scroll_->velocity().y, step[1], 0.1);
  }
}

TEST_F(Scroll, EdgesAreComparedWithoutATolerance) {
  struct Case {
    float y, offset;
  };
  // The standard view lets 0.001 pass; this one corrects the least difference.
  const Case cases[] = {{-0.0005f, 0.0005f}, {1000.0005f, -0.0005f}, {0, 0}, {1000, 0}, {500, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    content_->SetAnchoredPosition({0, c.y});
    // CalculateOffset works from the stored bounds, so they are refreshed after the content is
    // moved by hand. The offset is the correction that brings the content back: positive above the
    // top edge, negative below the bottom one.
    scroll_->UpdateBounds();
    EXPECT_NEAR(scroll_->CalculateOffset({}).y, c.offset, 1e-4);
    // The tolerance above would accept a tiny leftover offset. This check demands exactly 0 inside
    // the range, edges included, and anything but 0 outside it.
    EXPECT_EQ(scroll_->CalculateOffset({}).y != 0, c.offset != 0);
  }
}

// ---- clamped and unrestricted ----

TEST_F(Scroll, ClampedContentNeverLeavesTheEdges) {
  // Clamping applies to each way of moving the content. The first drag would put it at -100 and is
  // held at 0; the second asks for 2900 - 640 = 2260 and is held at 1000.
  scroll_->movementType(Movement::Clamped);
  DragTo({360, 640}, {360, 540});
  EXPECT_FLOAT_EQ(Y(), 0);
  Release();
  DragTo({360, 640}, {360, 2900});  // far past the bottom
  EXPECT_FLOAT_EQ(Y(), 1000);
  Release();
  // A flick towards the edge stops at it, every frame.
  scroll_->velocity({0, 5000});
  for (int i = 0; i < 5; ++i) {
    engine_.Frame();
    EXPECT_FLOAT_EQ(Y(), 1000);
  }
  // The wheel: up shows what is above, down what is below, never past an edge.
  scroll_->scrollSensitivity(20);
  Wheel({0, 1});
  EXPECT_FLOAT_EQ(Y(), 980);
  scroll_->verticalNormalizedPosition(1);
  Wheel({0, 1});
  EXPECT_FLOAT_EQ(Y(), 0);
  Wheel({0, -1});
  EXPECT_FLOAT_EQ(Y(), 20);
}

TEST_F(Scroll, UnrestrictedContentCoastsFreelyAndNeverSpringsBack) {
  scroll_->movementType(Movement::Unrestricted);
  DragTo({360, 640}, {360, 540});
  EXPECT_FLOAT_EQ(Y(), -100) << "no rubber band";
  Release();
  scroll_->velocity({0, -200});  // on past the top
  engine_.Frame();
  // One frame slows the speed from 200 to 192.15 and then moves by 192.15 x 0.02 = 3.84, to about
  // -103.84. A spring would have moved the content the other way.
  EXPECT_LT(Y(), -103);
  // The speed drops below one unit per second after roughly 133 frames, so 400 leave ample room.
  // By then the content has coasted nearly 98 units, to about -197, and the 20 further frames show
  // that nothing pulls it back to 0.
  Frames(400);
  EXPECT_EQ(scroll_->velocity().y, 0);
  const float stopped = Y();
  EXPECT_LT(stopped, -150);
  Frames(20);
  EXPECT_FLOAT_EQ(Y(), stopped);
}

// For scrolling, content of 300 in a view of 500 counts as 500 high, grown away from its pivot.
// With the pivot at the top both edges coincide at y = 0, so there is a single resting place.
// Growing it around the middle would make the list settle lower down.
TEST_F(Scroll, ContentSmallerThanTheViewRestsAtItsPivotsSide) {
  content_->SetSizeDelta({500, 300});
  scroll_->UpdateBounds();
  EXPECT_FLOAT_EQ(scroll_->ContentBounds().size.y, 500) << "grown to the view";
  EXPECT_FLOAT_EQ(scroll_->ContentBounds().Max().y, scroll_->ViewBounds().Max().y) << "from its top pivot";
  EXPECT_FALSE(scroll_->vScrollingNeeded());
  for (Movement type : {Movement::Elastic, Movement::Clamped}) {
    SCOPED_TRACE(static_cast<int>(type));
    scroll_->movementType(type);
    DragTo({360, 640}, {360, 740});
    // Any pull is past an edge here, so elastic content shows the stretch for 100 over 500, about
    // 49.55, while clamped content does not move at all.
    const float held = type == Movement::Clamped ? 0 : LightweightScrollRect::RubberDelta(100, 500);
    EXPECT_NEAR(Y(), held, 1e-3);
    Release();
    Frames(60);
    EXPECT_NEAR(Y(), 0, 1e-2) << "back at the top";
  }
}

TEST_F(Scroll, AnAxisThatDoesNotScrollNeverMoves) {
  scroll_->verticalNormalizedPosition(0.5f);
  // The finger moves 100 sideways and 60 up, but only the vertical part arrives: 500 + 60 = 560.
  DragTo({360, 640}, {460, 700});
  EXPECT_FLOAT_EQ(content_->AnchoredPosition().x, 0);
  EXPECT_FLOAT_EQ(Y(), 560);
  scroll_->velocity({300, 0});
  Frames(5);
  EXPECT_FLOAT_EQ(content_->AnchoredPosition().x, 0);
}

TEST_F(Scroll, ADragIsAppliedEvenWithoutABeginDrag) {
  scroll_->verticalNormalizedPosition(0.5f);
  DragTo({360, 640}, {360, 700});
  Release();
  ASSERT_FLOAT_EQ(Y(), 560);
  // A drag event on its own goes on from the last drag's start.
  PointerEventData d = Pointer({360, 740});
  // The start points outlive the end of the drag: the pointer began at 640 with the content at
  // 500, so a pointer at 740 gives 500 + 100 = 600. The event moves the content but does not set
  // the dragging state, which only OnBeginDrag does.
  scroll_->OnDrag(d);
  EXPECT_FLOAT_EQ(Y(), 600);
  EXPECT_FALSE(scroll_->Dragging());
}

TEST_F(Scroll, OnlyThePrimaryButtonDrags) {
  scroll_->verticalNormalizedPosition(0.5f);
  PointerEventData d = Pointer({360, 640});
  d.button = engine::PointerButton::Right;
  // The speed is set before the press so that the last check means something. A press with the
  // primary button would reset it to 0; this one must leave it at 100.
  scroll_->velocity({0, 100});
  scroll_->OnInitializePotentialDrag(d);
  scroll_->OnBeginDrag(d);
  d.position = {360, 700};
  scroll_->OnDrag(d);
  EXPECT_FLOAT_EQ(Y(), 500);
  EXPECT_FALSE(scroll_->Dragging());
  EXPECT_FLOAT_EQ(scroll_->velocity().y, 100);
}

// ---- coasting ----

TEST_F(Scroll, AFlickDecaysToItsRatePerSecondAndStopsBelowOneUnitPerSecond) {
  scroll_->verticalNormalizedPosition(0.5f);
  ASSERT_FLOAT_EQ(Y(), 500);
  scroll_->velocity({0, 500});
  engine_.Frame();
  EXPECT_NEAR(scroll_->velocity().y, 480.37f, 0.01);  // 500 x 0.135 ^ 0.02
  // The speed decays first and the content then moves by the new speed: 500 + 480.37 x 0.02 =
  // 509.607. Moving before the decay would give 510.
  EXPECT_NEAR(Y(), 509.607f, 1e-2);
  Frames(49);
  EXPECT_NEAR(scroll_->velocity().y, 67.5f, 0.01) << "13.5 % left after a second";
  EXPECT_NEAR(Y(), 711.686f, 0.05);
  int frames = 50;
  // The limit of 1000 keeps the test from hanging if the speed never reached 0.
  while (scroll_->velocity().y != 0 && frames < 1000) {
    engine_.Frame();
    ++frames;
  }
  // After n frames the speed is 500 x 0.135 ^ (0.02 x n). At 155 frames that is still about 1.007,
  // at 156 it is about 0.968, which is under the limit of one unit per second and becomes 0.
  EXPECT_EQ(frames, 156);
  EXPECT_NEAR(Y(), 744.23f, 0.05);
  engine_.Frame();
  EXPECT_NEAR(Y(), 744.23f, 0.05);
}

TEST_F(Scroll, WithoutInertiaTheContentStopsAtTheRelease) {
  // Without inertia the late pass resets a speed set from outside before it moves anything, so the
  // content does not travel even one frame's distance.
  scroll_->inertia(false);
  scroll_->verticalNormalizedPosition(0.5f);
  scroll_->velocity({0, 500});
  engine_.Frame();
  EXPECT_FLOAT_EQ(Y(), 500);
  EXPECT_EQ(scroll_->velocity().y, 0);
}

TEST_F(Scroll, TheFlingFollowsTheFingersSpeedOverItsLastFrames) {
  scroll_->verticalNormalizedPosition(0.5f);
  // The late pass measures speed as the distance from the position it stored the frame before.
  // Without this frame the jump from 0 to 500 would count as 500 / 0.02 = 25000 units per second.
  engine_.Frame();  // the jump is not a movement of the finger
  PointerEventData d = Pointer({360, 640});
  scroll_->OnInitializePotentialDrag(d);
  scroll_->OnBeginDrag(d);
  engine_.Frame();
  // 500 units per second upwards; each frame blends a fifth of the way towards it.
  for (int i = 1; i <= 10; ++i) {
    d.position = {360, 640 + 10.0f * i};
    scroll_->OnDrag(d);
    engine_.Frame();
  }
  // The weight of a fifth is the step times ten, 0.02 x 10. After ten frames the share of the old
  // speed, which was 0, is 0.8 ^ 10 = 0.107, so the speed reaches 89.3 % of the finger's.
  EXPECT_NEAR(scroll_->velocity().y, 500 * (1 - std::pow(0.8f, 10.0f)), 0.05);  // 446.31
  Release();
  float before = Y();
  engine_.Frame();
  // The first coasting frame moves by 446.31 x 0.96074 x 0.02 = 8.58 units.
  EXPECT_GT(Y(), before + 8) << "goes on moving after the release";
  // A new press stops it.
  scroll_->OnInitializePotentialDrag(Pointer({360, 640}));
  EXPECT_EQ(scroll_->velocity().y, 0);
}

// ---- frames without time and views without size ----

TEST_F(Scroll, AFrameWithoutTimeLeavesEverythingFinite) {
  struct Case {
    const char* name;
    bool dragging;
    float y;  // where the content is
    Vec2 velocity;
    float nextY, nextSpeed;  // after a frame of 0.02 s that follows
  };
  // The later speeds follow from the usual step of 0.02. A held finger measures 0, so 120 x 0.8 =
  // 96. Coasting gives 300 x 0.96074 = 288.22, which moves 5.764. The spring starts from -40 at
  // speed 200: (-40 + (200 - 20 x 40) x 0.02) x 0.6703 = -34.856.
  const Case cases[] = {
      {"dragging, the finger moved", true, 560, {0, 120}, 560, 96},  // the finger held still since
      {"coasting", false, 500, {0, 300}, 505.764f, 288.223f},
      {"springing back", false, -40, {0, 200}, -34.856f, 294.938f},
  };
  TrapDivisionByZero traps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll_->verticalNormalizedPosition(0.5f);
    if (c.dragging) {
      DragTo({360, 640}, {360, 640});
      LatePass(kStep);  // the previous position is the press's
      // The content stood at 500 when pressed, so the finger has to travel c.y - 500 = 60 to bring
      // it to 560.
      PointerEventData d = Pointer({360, 640 + c.y - 500});
      scroll_->OnDrag(d);
    } else {
      Release();
      content_->SetAnchoredPosition({0, c.y});
    }
    // Set last, because the press in DragTo resets the speed to 0.
    scroll_->velocity(c.velocity);
    LatePass(0);
    EXPECT_TRUE(Finite(scroll_->velocity()));
    EXPECT_TRUE(Finite(content_->AnchoredPosition()));
    EXPECT_FLOAT_EQ(Y(), c.y) << "no time, no movement";
    EXPECT_FLOAT_EQ(scroll_->velocity().y, c.velocity.y) << "the last speed stands";
    // The next real frame goes on from there.
    LatePass(kStep);
    EXPECT_NEAR(Y(), c.nextY, 1e-2);
    EXPECT_NEAR(scroll_->velocity().y, c.nextSpeed, 1e-2);
    Release();
  }
}

// A second engine is needed because SetUp has already used up the first frame of the fixture's
// own.
TEST_F(Scroll, TheFirstFrameOfADragWithoutTimeKeepsTheFlingFinite) {
  // A whole frame through the loop whose time step is zero, mid-drag.
  engine::Engine second{
      engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep, .screenWidth = 720, .screenHeight = 1280}};
  engine::UiSystem secondUi{second};
  engine::Scene& other = second.GetScene();
  SceneObject* canvas = other.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  SceneObject* view = other.CreateObject("Scroll", canvas);
  view->AddComponent<RectTransform>()->SetSizeDelta({500, 500});
  auto* content = other.CreateObject("Content", view)->AddComponent<RectTransform>();
  content->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {500, 1500});
  auto* scroll = view->AddComponent<LightweightScrollRect>();
  scroll->content(content);
  PointerEventData d = Pointer({360, 640});
  scroll->OnBeginDrag(d);
  d.position = {360, 700};
  scroll->OnDrag(d);
  // The content has moved 60 units with no time to divide by. Computed blindly, that is an
  // infinite speed blended in with a weight of 0, which gives a value that is not a number and
  // would then spread into the position.
  second.Frame();  // an engine's first frame has no time step
  ASSERT_EQ(second.Clock().unscaledDeltaTime, 0);
  EXPECT_TRUE(Finite(scroll->velocity()));
  EXPECT_EQ(scroll->velocity().y, 0);
  second.Frame();
  EXPECT_TRUE(Finite(scroll->velocity()));
}

// A size of zero reaches several divisions: the rubber band divides by the view's size, the
// normalised position by the hidden length, and the scrollbar's size by the content's height. With
// neither view nor content the last one would be 0 / 0. The bar stretches with the view, so it has
// no height either.
TEST_F(Scroll, AViewWithoutSizeNeverDividesByZero) {
  struct Case {
    const char* name;
    Vec2 viewSize, contentSize;
  };
  const Case cases[] = {
      {"no height", {500, 0}, {500, 1500}},
      {"no width or height", {0, 0}, {500, 1500}},
      {"nothing at all", {0, 0}, {0, 0}},
  };
  engine::Scrollbar* bar = AddVerticalBar();
  scroll_->verticalScrollbar(bar);
  TrapDivisionByZero traps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->GetComponent<RectTransform>()->SetSizeDelta(c.viewSize);
    content_->SetSizeDelta(c.contentSize);
    content_->SetAnchoredPosition({});
    scroll_->horizontal(true);
    engine_.Frame();
    DragTo({360, 640}, {300, 540});  // past the top: the stretch has no room
    EXPECT_TRUE(Finite(content_->AnchoredPosition()));
    EXPECT_FLOAT_EQ(Y(), 0);
    Release();
    scroll_->velocity({40, 90});
    Frames(3);
    EXPECT_TRUE(Finite(content_->AnchoredPosition()));
    EXPECT_TRUE(Finite(scroll_->velocity()));
    Vec2 normalized = scroll_->normalizedPosition();
    EXPECT_TRUE(Finite(normalized));
    scroll_->normalizedPosition({0.5f, 0.5f});
    EXPECT_TRUE(Finite(content_->AnchoredPosition()));
    // A scrollbar is written only during a rebuild, so one is queued here. Without it the
    // following frame would leave the bar's old numbers in place and the two checks would prove
    // nothing.
    scroll_->SetDirtyCaching();
    engine_.Frame();  // the scrollbar's size and value
    EXPECT_TRUE(std::isfinite(bar->Size()));
    EXPECT_TRUE(std::isfinite(bar->Value()));
  }
}

// ---- the wheel ----

TEST_F(Scroll, TheWheelScrollsBySensitivityAlongTheAxesThatScroll) {
  // The wheel's y is reversed first, so up gives a negative move. When a single axis scrolls, the
  // larger of the two components drives it: for (-1, 0.5) on a vertical list that is -1, and -1 x
  // 20 = -20. With both axes on, each takes its own component.
  struct Case {
    bool horizontal, vertical;
    Vec2 wheel, moved;
  };
  const Case cases[] = {
      {false, true, {0, 1}, {0, -20}},                                       // up: what is above comes into view
      {false, true, {0, -1}, {0, 20}},     {false, true, {1, 0}, {0, 20}},   // a sideways wheel scrolls a vertical list
      {false, true, {-1, 0.5f}, {0, -20}}, {true, false, {0, 1}, {-20, 0}},  // and a vertical wheel a horizontal list
      {true, false, {1, -0.5f}, {20, 0}},  {true, true, {1, 1}, {20, -20}},
  };
  content_->SetSizeDelta({1500, 1500});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wheel.x) + ", " + std::to_string(c.wheel.y));
    scroll_->horizontal(true);
    scroll_->vertical(true);
    // The content starts in the middle with both axes on, 500 units from every edge, so a step of
    // 20 meets no edge. The start is read after centring, and only the wheel's own move is
    // compared.
    scroll_->normalizedPosition({0.5f, 0.5f});
    const Vec2 start = content_->AnchoredPosition();
    scroll_->horizontal(c.horizontal);
    scroll_->vertical(c.vertical);
    scroll_->scrollSensitivity(20);
    Wheel(c.wheel);
    Vec2 moved = content_->AnchoredPosition() - start;
    EXPECT_FLOAT_EQ(moved.x, c.moved.x);
    EXPECT_FLOAT_EQ(moved.y, c.moved.y);
  }
}

// Switching the component off and on clears the mark that its layout has been rebuilt. A wheel
// event arriving before the next frame has to run the queued rebuild itself, so that it scrolls
// with current bounds. With the default sensitivity of 1 the content then moves by 1.
TEST_F(Scroll, TheWheelRunsAPendingRebuildBeforeTheFirstLayoutOfAnEnable) {
  scroll_->SetEnabled(false);
  scroll_->SetEnabled(true);
  ASSERT_FALSE(scroll_->HasRebuiltLayout());
  Wheel({0, -1});
  EXPECT_TRUE(scroll_->HasRebuiltLayout());
  EXPECT_FLOAT_EQ(Y(), 1);
}

// ---- normalised position ----

TEST_F(Scroll, TheNormalisedPositionRunsFromBottomToTop) {
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 1);  // the content's top at the view's top
  scroll_->verticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(Y(), 1000);
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 0);
  scroll_->normalizedPosition({0, 0.25f});
  // The hidden length is 1500 - 500 = 1000 and the value counts from the bottom, so 0.25 stands
  // for (1 - 0.25) x 1000 = 750.
  EXPECT_FLOAT_EQ(Y(), 750);
  scroll_->velocity({0, 300});
  // The request would move the content by 0.000005 x 1000 = 0.005 units. A move this small is
  // dropped entirely, so the speed survives too, unlike in the call that follows.
  scroll_->SetVerticalNormalizedPosition(0.250005f);  // 0.01 units or less: nothing changes
  EXPECT_FLOAT_EQ(Y(), 750);
  EXPECT_FLOAT_EQ(scroll_->velocity().y, 300);
  scroll_->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(Y(), 500);
  EXPECT_FLOAT_EQ(scroll_->velocity().y, 0) << "the moved axis stops";
  // Small content: 1 when the view's bottom is above the content's, else 0.
  content_->SetSizeDelta({500, 300});
  content_->SetAnchoredPosition({});
  // The content counts as 500 high, hanging from its top. At y = 0 the two bottoms are level,
  // which is not above, so the answer is 0. At y = -10 the content's bottom lies at 380 and the
  // view's at 390, so the answer is 1.
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 0);
  content_->SetAnchoredPosition({0, -10});
  EXPECT_FLOAT_EQ(scroll_->verticalNormalizedPosition(), 1);
}

// ---- scrollbars ----

TEST_F(Scroll, ScrollbarsTakeTheirSizeAndValueOnlyInThePostLayoutRebuild) {
  RectTransform* handle = nullptr;
  engine::Scrollbar* bar = AddVerticalBar(&handle);
  scroll_->verticalScrollbar(bar);
  engine_.Frame();
  EXPECT_NEAR(bar->Size(), 1.0f / 3, 1e-5);
  EXPECT_FLOAT_EQ(bar->Value(), 1);
  // The handle takes a third of the way, and a value of 1 puts it at the top end, so its lower
  // anchor is at 1 x (1 - 1 / 3) = 2 / 3.
  EXPECT_NEAR(handle->AnchorMin().y, 2.0f / 3, 1e-5);

  // The content scrolls; the scrollbar holds still.
  DragTo({360, 640}, {360, 890});
  Release();
  scroll_->velocity({0, 400});
  Frames(10);
  ASSERT_GT(Y(), 250);
  EXPECT_FLOAT_EQ(bar->Value(), 1);
  EXPECT_NEAR(bar->Size(), 1.0f / 3, 1e-5);
  // A change that rebuilds the scroll view brings it up to date.
  scroll_->StopMovement();
  // The visibility was Permanent already. Setting the same value still queues a rebuild, which is
  // what this step relies on.
  scroll_->verticalScrollbarVisibility(Visibility::Permanent);
  engine_.Frame();
  EXPECT_NEAR(bar->Value(), 1 - Y() / 1000, 1e-4);

  // Moving the scrollbar still moves the content.
  bar->SetValue(0);
  EXPECT_FLOAT_EQ(Y(), 1000);
  PointerEventData d;
  // The handle is 500 / 3 = 166.7 high, so at the bottom its centre is 83.3 above 390; x = 600 is
  // the middle of the bar. Its free way is 500 - 166.7 = 333.3, and moving half of that changes
  // the value by 0.5.
  d.pressPosition = d.position = {600, 390 + 500.0f / 6};  // the handle's centre, at the bottom
  bar->OnBeginDrag(d);
  d.position.y += 500.0f / 3;  // half of the handle's free way
  bar->OnDrag(d);
  EXPECT_NEAR(bar->Value(), 0.5f, 1e-4);
  EXPECT_NEAR(Y(), 500, 0.05);
}

TEST_F(Scroll, TheSizeOfAScrollbarIsTheShareOfTheContentInView) {
  struct Case {
    float contentHeight, y, size;
  };
  // The size is the view's height over the content's, at most 1. Content of 200 counts as grown to
  // the view and also gives 1. The last case is pulled 100 past the top and still gives a third;
  // taking the overshoot off the visible part would give 400 / 1500 = 0.267.
  const Case cases[] = {
      {1500, 0, 1.0f / 3}, {1000, 0, 0.5f}, {500, 0, 1}, {200, 0, 1}, {1500, -100, 1.0f / 3},
  };
  engine::Scrollbar* bar = AddVerticalBar();
  scroll_->verticalScrollbar(bar);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentHeight);
    content_->SetSizeDelta({500, c.contentHeight});
    content_->SetAnchoredPosition({0, c.y});
    scroll_->StopMovement();
    scroll_->SetDirtyCaching();
    engine_.Frame();
    EXPECT_NEAR(bar->Size(), c.size, 1e-5);
  }
}

TEST_F(Scroll, AutoHiddenScrollbarsAreNeverHidden) {
  engine::Scrollbar* bar = AddVerticalBar();
  scroll_->verticalScrollbar(bar);
  for (Visibility visibility : {Visibility::AutoHide, Visibility::AutoHideAndExpandViewport}) {
    // The visibility modes decide about the room given to the view, not about showing the bar, so
    // its object stays active even with content of 200 in a view of 500.
    scroll_->verticalScrollbarVisibility(visibility);
    content_->SetSizeDelta({500, 200});  // nothing to scroll
    Frames(3);
    EXPECT_TRUE(bar->Owner()->ActiveSelf());
  }
}

TEST_F(Scroll, AnExpandingScrollbarGivesItsRoomToTheViewInTheLayoutPass) {
  // The view is a child of the scroll view, as are both scrollbars.
  SceneObject* viewport = scene_.CreateObject("Viewport", view_);
  auto* viewportRect = viewport->AddComponent<RectTransform>();
  viewportRect->Set({0, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0});
  content_->Owner()->SetParent(viewport, false);
  content_->Set({0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1500});
  engine::Scrollbar* vBar = AddVerticalBar();
  SceneObject* hObject = scene_.CreateObject("HBar", view_);
  auto* hRect = hObject->AddComponent<RectTransform>();
  // These anchors and the offset of 7 are deliberately not what the layout produces, so the checks
  // below can only pass if the layout pass has rewritten them.
  hRect->Set({0.2f, 0}, {0.8f, 0}, {0.5f, 0}, {7, 0}, {0, 20});
  auto* hBar = hObject->AddComponent<engine::Scrollbar>();
  scroll_->viewport(viewportRect);
  scroll_->verticalScrollbar(vBar);
  scroll_->horizontalScrollbar(hBar);
  scroll_->verticalScrollbarSpacing(5);
  scroll_->verticalScrollbarVisibility(Visibility::AutoHideAndExpandViewport);
  scroll_->horizontalScrollbarVisibility(Visibility::AutoHideAndExpandViewport);
  engine_.Frame();
  // The viewport is stretched between its parent's edges, so a size delta of -(20 + 5) leaves it
  // 475 of 500 wide. The horizontal scrollbar gets the same -25, so that it ends where the
  // vertical one's share begins.
  EXPECT_EQ(viewportRect->SizeDelta().x, -25) << "the vertical scrollbar's width and spacing";
  EXPECT_EQ(viewportRect->SizeDelta().y, 0) << "nothing to scroll sideways";
  // The horizontal scrollbar runs the view's width, less the vertical one.
  EXPECT_EQ(hRect->AnchorMin().x, 0);
  EXPECT_EQ(hRect->AnchorMax().x, 1);
  EXPECT_EQ(hRect->AnchoredPosition().x, 0);
  EXPECT_EQ(hRect->SizeDelta().x, -25);
  EXPECT_FALSE(scroll_->Tracker().Entries().empty());

  // Once nothing needs scrolling the view takes the room back; the scrollbar stays shown.
  content_->SetSizeDelta({0, 300});
  // Queues a layout pass. The room for the scrollbars is worked out only there, so the viewport
  // keeps its reduced width until one has run.
  scroll_->SetDirty();
  engine_.Frame();
  EXPECT_EQ(viewportRect->SizeDelta().x, 0);
  EXPECT_EQ(hRect->SizeDelta().x, 0);
  EXPECT_TRUE(vBar->Owner()->ActiveSelf());
}

TEST_F(Scroll, ChangingAScrollbarMovesTheListenerAcross) {
  engine::Scrollbar* first = AddVerticalBar();
  engine::Scrollbar* second = AddVerticalBar();
  scroll_->verticalScrollbar(first);
  scroll_->verticalScrollbar(first);  // set again: still one listener
  // Setting a scrollbar removes the listener from the old one before adding it to the new. This
  // also covers the case where both are the same bar: a second listener would handle each change
  // twice and remain after a single removal.
  EXPECT_EQ(first->OnValueChanged().ListenerCount(), 1u);
  scroll_->verticalScrollbar(second);
  EXPECT_EQ(first->OnValueChanged().ListenerCount(), 0u);
  EXPECT_EQ(second->OnValueChanged().ListenerCount(), 1u);
  // The rebuild gives the new scrollbar the value 1 for content at its top, so setting it to 0
  // below is a real change.
  engine_.Frame();
  EXPECT_FLOAT_EQ(second->Value(), 1);
  first->SetValue(0.5f);
  EXPECT_FLOAT_EQ(Y(), 0) << "the old scrollbar no longer scrolls";
  second->SetValue(0);
  EXPECT_FLOAT_EQ(Y(), 1000);
  scroll_->SetEnabled(false);
  EXPECT_EQ(second->OnValueChanged().ListenerCount(), 0u);
  scroll_->SetEnabled(true);
  EXPECT_EQ(second->OnValueChanged().ListenerCount(), 1u);
}

// ---- lifecycle ----

TEST_F(Scroll, EnablingRebuildsTheScrollViewWithoutALayoutPass) {
  auto* spy = view_->AddComponent<LayoutSpy>();
  // Lets the passes caused by building the scene and adding the spy finish, so that the later
  // counts are measured from a settled number.
  Frames(2);
  const int before = spy->passes;
  scroll_->SetEnabled(false);
  EXPECT_FALSE(scroll_->HasRebuiltLayout());
  engine_.Frame();
  EXPECT_EQ(spy->passes, before + 1) << "disabling lays the object out again";
  scroll_->SetEnabled(true);
  // Enabling queues the scroll view itself for a rebuild, which restores its bounds and
  // scrollbars. It does not mark the object's layout as changed, so the layout groups on the same
  // object are not run.
  EXPECT_TRUE(engine::CanvasUpdateRegistry::LayoutQueued(scroll_));
  engine_.Frame();
  EXPECT_TRUE(scroll_->HasRebuiltLayout());
  EXPECT_EQ(spy->passes, before + 1) << "enabling does not";
  // A size change of its own rectangle does.
  view_->GetComponent<RectTransform>()->SetSizeDelta({500, 400});
  engine_.Frame();
  EXPECT_EQ(spy->passes, before + 2);
}

// Disabling resets the speed and releases the rectangles driven by the layout, but the dragging
// state lasts until OnEndDrag arrives. Code that reads Dragging must therefore expect true on a
// disabled view.
TEST_F(Scroll, DisablingStopsTheContentButKeepsTheDrag) {
  DragTo({360, 640}, {360, 700});
  scroll_->velocity({0, 300});
  scroll_->SetEnabled(false);
  EXPECT_EQ(scroll_->velocity().y, 0);
  EXPECT_TRUE(scroll_->Dragging());
  EXPECT_TRUE(scroll_->Tracker().Entries().empty());
}

TEST_F(Scroll, WithoutContentEveryCallbackIsIgnored) {
  scroll_->verticalNormalizedPosition(0.5f);
  // Without content the component reports itself as inactive, and drag, wheel, position setter and
  // late pass all return early. The fixture's content_ still points to the detached rectangle,
  // which is how the test sees that it stays at 500.
  scroll_->content(nullptr);
  EXPECT_FALSE(scroll_->IsActive());
  DragTo({360, 640}, {360, 540});
  EXPECT_FALSE(scroll_->Dragging());
  Wheel({0, 3});
  scroll_->velocity({0, 300});
  scroll_->verticalNormalizedPosition(0);
  engine_.Frame();
  EXPECT_FLOAT_EQ(Y(), 500);
  EXPECT_FLOAT_EQ(scroll_->velocity().y, 300) << "the late pass does nothing";
}

TEST_F(Scroll, TheValueChangedListIsNeverCalled) {
  auto data = engine::SceneData::ParseTemplate("tests/lightweight_scroll.json", R"({ "objects": [
    { "name": "ListCanvas", "components": [ { "type": "Canvas" } ], "children": [
      { "name": "List",
        "components": [
          { "type": "RectTransform", "sizeDelta": [500, 500] },
          { "type": "LightweightScrollHeard" },
          { "type": "LightweightScrollRect", "m_Content": "List/Content", "m_Horizontal": false,
            "m_MovementType": "Elastic", "m_Elasticity": 0.2, "m_DecelerationRate": 0.5, "m_ScrollSensitivity": 30,
            "m_OnValueChanged": [ { "target": "List", "component": "LightweightScrollHeard", "call": "Note" } ] }
        ],
        "children": [
          { "name": "Content",
            "components": [ { "type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                              "pivot": [0.5, 1], "sizeDelta": [500, 1500] } ] }
        ] }
    ] } ] })");
  // Puts the fixture's own scroll view out of action, leaving the list built from data as the one
  // that runs.
  view_->SetActive(false);
  engine::SceneData::Build(*data, scene_.Root());
  SceneObject* list = scene_.Find("/ListCanvas/List");
  ASSERT_NE(list, nullptr);
  auto* scroll = list->GetComponent<LightweightScrollRect>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->elasticity(), 0.2f);
  EXPECT_FLOAT_EQ(scroll->decelerationRate(), 0.5f);
  EXPECT_FLOAT_EQ(scroll->scrollSensitivity(), 30);
  EXPECT_FALSE(scroll->horizontal());
  // The listener from the data has been read and is held. Without this check, a count of 0 at the
  // end could just as well mean that nothing had been bound.
  ASSERT_EQ(scroll->onValueChanged().Size(), 1u);
  engine_.Frame();
  // From here the list is moved in each way the component offers: drag, coasting after the
  // release, wheel, a set position and a rebuild. A call to the list from one of these paths would
  // show up in the count.
  PointerEventData d = Pointer({360, 640});
  scroll->OnBeginDrag(d);
  d.position = {360, 800};
  scroll->OnDrag(d);
  engine_.Frame();
  scroll->OnEndDrag(d);
  Frames(10);
  d.scrollDelta = {0, -2};
  scroll->OnScroll(d);
  scroll->verticalNormalizedPosition(0.3f);
  scroll->SetDirtyCaching();
  Frames(3);
  EXPECT_GT(scroll->content()->AnchoredPosition().y, 100) << "it did scroll";
  EXPECT_EQ(list->GetComponent<Heard>()->calls, 0);
}

// ---- the level list, scrolled by a finger ----

const char* kLevelsScene = R"({ "objects": [
  { "name": "UI",
    "components": [
      { "type": "Canvas" },
      { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
        "screenMatchMode": "Expand" },
      { "type": "GraphicRaycaster" },
      { "type": "InterfaceController" }
    ],
    "children": [
      { "name": "Background",
        "components": [
          { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
          { "type": "UiImage", "sprite": "sprites/ui/white.json", "color": "#1d2029" }
        ] },
      { "name": "Dialogs",
        "components": [
          { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
          { "type": "DialogsController", "_hoverView": "/UI/Dialogs/Hover",
            "_dialogs": [ { "name": "Levels", "view": "/UI/Dialogs/Levels" } ] }
        ],
        "children": [
          { "name": "Hover",
            "components": [
              { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
              { "type": "UiImage", "sprite": "sprites/ui/white.json", "color": "#05060a00", "raycastTarget": false },
              { "type": "ImageView", "_showAction": "view_actions/dim_in.json",
                "_hideAction": "view_actions/fade_out.json" }
            ] },
          { "template": "ui/levels_dialog.json" }
        ] }
    ] },
  { "name": "Events", "components": [ { "type": "FallbackInputModule", "_fallbackObject": "/Fallback" } ] },
  { "name": "Fallback", "components": [ { "type": "LightweightScrollDragCounter" } ] }
] })";

class LevelsHelper final : public ILevelsHelper {
 public:
  // Records the level's number without starting anything, so a test can tell a tap that plays from
  // a drag that must not.
  void PlayLevel(int levelId, bool) override { played.push_back(levelId); }
  std::vector<int> played;
};

struct LevelsScene {
  LevelsScene() {
    // Five levels make a list shorter than its well. The tests therefore see the stretch from the
    // first unit of a pull, without having to scroll to an edge.
    levels.count = 5;
    levels.nameOffset = 1;
    levels.states = {{0, LevelState::RESOLVED}, {1, LevelState::OPENED}};
    core.engine.SetScreenSize(720, 1280);
    // The localisation state is static and shared by the whole process, so it is reset before the
    // language is chosen and again in the destructor.
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Testing::Replace<ITranslationsController>(translations);
    translations->ChangeLanguage(engine::SystemLanguage::English);
    // The fakes are in place before the scene is built, so components that look up these services
    // find them. The interface and dialogs controllers exist only once the data has been built;
    // they are registered before EndConstruction completes the construction.
    Testing::Replace<ILevelsController>(&levels);
    Testing::Replace<ILevelsHelper>(&helper);
    scene.BeginConstruction();
    auto data = engine::SceneData::ParseTemplate("tests/lightweight_levels.json", kLevelsScene);
    engine::SceneData::Build(*data, scene.Root());
    Testing::Replace<IInterfaceController>(Testing::GetOrThrow<InterfaceController>(scene, "/UI"));
    dialogs = Testing::GetOrThrow<DialogsController>(scene, "/UI/Dialogs");
    Testing::Replace<IDialogsController>(dialogs);
    scene.EndConstruction();
    Frames(3);
  }
  ~LevelsScene() { engine::Localization::Reset(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  Vec2 CentreOf(const std::string& path) { return Testing::CentreOf(*Find(path)->GetComponent<RectTransform>()); }
  void Shot(engine::Renderer& renderer, const std::string& name) {
    // The frame is drawn even when no folder is set, so rendering the scrolled list is exercised
    // in each run; only saving the picture depends on the variable.
    renderer.DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer.SaveScreenshot(std::filesystem::path(dir) / ("levels_scroll_" + name + ".png"));
    }
  }

  Testing::FakeLevels levels;  // the fakes outlive the registry that points at them
  LevelsHelper helper;
  CoreTests::LogCapture log;
  // The UI system, event system and pointer driver below are all constructed from this engine, so
  // it has to stay declared before them. Its step is 1 / 60, not kStep, so the numbers of the
  // spring tests above do not carry over frame by frame.
  CoreTests::CoreScene core{1.0f / 60};
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  TranslationsController* translations = nullptr;
  DialogsController* dialogs = nullptr;
};

class LevelsList : public ScrollTypes {
 protected:
  static void SetUpTestSuite() {
    // This function hides the one of the same name in the base class, and the test framework would
    // not run that one for this suite, so it is called explicitly.
    ScrollTypes::SetUpTestSuite();
    RegisterCoreTypes();
    RegisterTranslationTypes();
    RegisterViewTypes();
    RegisterTouchTypes();
    RegisterShellTypes();
    RegisterWidgetTypes();
    RegisterDialogTypes();
    RegisterFallbackInputTypes();
    ::BriskoGames::UI::RegisterLightweightImageTypes();  // the level buttons' labels
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
    // A press becomes a drag only after 10 pixels. The first moves in these tests, 40 and 30, are
    // chosen to pass that limit at once.
    engine::EventSystemSettings::SetDragThreshold(10);
  }
  void TearDown() override {
    // The threshold, the asset root and both caches are static and would carry over into other
    // suites. The scene is a local variable of each test and is already gone when this runs.
    engine::EventSystemSettings::Reset();
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

const std::string kList = "/UI/Dialogs/Levels/Panel/Scroll";

TEST_F(LevelsList, TheLevelListScrollsWithTheGamesScrollView) {
  LevelsScene s;
  SceneObject* list = s.Find(kList);
  // The dialog's data has to name the game's component and not the engine's. Should the template
  // be switched back, this check fails first and explains the failures after it.
  EXPECT_EQ(list->GetComponent<engine::ScrollRect>(), nullptr);
  auto* scroll = list->GetComponent<LightweightScrollRect>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->content(), s.Find(kList + "/Content")->GetComponent<RectTransform>());
  EXPECT_FALSE(scroll->horizontal());
  EXPECT_TRUE(scroll->vertical());
  EXPECT_EQ(scroll->movementType(), Movement::Elastic);
}

TEST_F(LevelsList, AFingerPullsTheListWithTheRubberBandAndItSpringsBack) {
  LevelsScene s;
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(720, 1280);
  s.ui.Attach(*renderer);
  s.dialogs->ShowDialog("Levels", false);
  s.Frames(30);
  ASSERT_TRUE(s.dialogs->DialogOpened("Levels"));
  auto* content = s.Find(kList + "/Content")->GetComponent<RectTransform>();
  auto* scroll = s.Find(kList)->GetComponent<LightweightScrollRect>();
  ASSERT_FLOAT_EQ(content->AnchoredPosition().y, 0);
  s.Shot(*renderer, "rest");

  // Pressed in the well under the last row, past the drag threshold, then 200 up and held.
  const Vec2 press = s.CentreOf(kList) - Vec2{0, 200};
  s.pointer.Press(press);
  s.pointer.MoveTo(press + Vec2{0, 40});  // the drag starts here
  EXPECT_TRUE(scroll->Dragging());
  // The drag counts from where the threshold was passed, not from the press, so the content does
  // not jump by those first 40 pixels.
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
  // The last stop is 240 above the press, which is 200 above the start of the drag. The well is
  // 700 high, so 200 x 0.55 / 700 = 0.1571; counted from the press, the stretch would be about
  // 111, not 95.
  for (int i = 1; i <= 4; ++i) s.pointer.MoveTo(press + Vec2{0, 40 + 50.0f * i});
  // The list is shorter than its well: it all shows the stretch, (1 - 1 / 1.1571) x 700.
  EXPECT_NEAR(content->AnchoredPosition().y, 95.0617f, 0.01);
  s.Shot(*renderer, "pulled");
  s.pointer.Release();
  EXPECT_FALSE(scroll->Dragging());
  s.Frames(120);
  EXPECT_NEAR(content->AnchoredPosition().y, 0, 0.01);
  EXPECT_EQ(scroll->velocity().y, 0);
  // The fallback receives drags that no interface element takes. A count of 0 shows that the list
  // consumed the whole gesture and that none of it reached the object standing for the camera.
  EXPECT_EQ(s.Find("/Fallback")->GetComponent<DragCounter>()->drags, 0) << "the list took the drags";
  EXPECT_TRUE(s.dialogs->DialogOpened("Levels"));
}

TEST_F(LevelsList, ADragThatStartsOnALevelScrollsAndPlaysNothing) {
  LevelsScene s;
  s.dialogs->ShowDialog("Levels", false);
  s.Frames(30);
  auto* content = s.Find(kList + "/Content")->GetComponent<RectTransform>();
  const Vec2 level = s.CentreOf(kList + "/Content/Level001");
  s.pointer.Press(level);
  // The press lands on a level button, but the first move of 30 passes the threshold, so the
  // gesture turns into a drag of the list around the button and the release is not a click. The
  // remaining 90 pixels pull the top of the list down.
  for (int i = 1; i <= 4; ++i) s.pointer.MoveTo(level - Vec2{0, 30.0f * i});
  EXPECT_LT(content->AnchoredPosition().y, -10) << "pulled down past the top";
  s.pointer.Release();
  s.Frames(120);
  EXPECT_TRUE(s.helper.played.empty());
  EXPECT_TRUE(s.dialogs->DialogOpened("Levels"));
  EXPECT_NEAR(content->AnchoredPosition().y, 0, 0.01);
  // A tap on the same level still plays it.
  s.pointer.Tap(s.CentreOf(kList + "/Content/Level001"));
  // Gives the game time to react to the tap. The comparison with a list of exactly one entry also
  // shows that the earlier drag left no delayed start behind.
  s.Frames(60);
  EXPECT_EQ(s.helper.played, std::vector<int>{1});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
