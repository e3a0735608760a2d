// The scroll view's edges, spring, coasting and wheel, and its scrollbars.
#include "engine/ui_scroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_text.h"

namespace engine {
namespace {

class UiScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    SceneObject* canvas = scene_.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // A 500 x 500 view at the screen's centre (x 110..610, y 390..890) over content 1500 high
    // hanging from the view's top.
    SceneObject* view = scene_.CreateObject("Scroll", canvas);
    view->AddComponent<RectTransform>()->SetSizeDelta({500, 500});
    SceneObject* content = scene_.CreateObject("Content", view);
    content_ = content->AddComponent<RectTransform>();
    content_->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {500, 1500});
    scroll_ = view->AddComponent<ScrollRect>();
    scroll_->SetContent(content_);
    scroll_->SetHorizontal(false);
    engine_.Frame();  // the first frame has no time step
  }

  PointerEventData Pointer(Vec2 at) {
    PointerEventData d;
    d.position = d.pressPosition = at;
    return d;
  }
  // Press at a and drag straight to b, without frames between.
  void DragTo(Vec2 a, Vec2 b) {
    PointerEventData d = Pointer(a);
    scroll_->OnInitializePotentialDrag(d);
    scroll_->OnBeginDrag(d);
    d.position = b;
    scroll_->OnDrag(d);
  }
  void Release() { scroll_->OnEndDrag(Pointer({})); }
  float Y() const { return content_->AnchoredPosition().y; }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  RectTransform* content_ = nullptr;
  ScrollRect* scroll_ = nullptr;
};

TEST(UiScrollMath, RubberBandAndSpring) {
  EXPECT_NEAR(RubberDelta(100, 500), 49.5495f, 1e-3);
  EXPECT_NEAR(RubberDelta(-100, 500), -49.5495f, 1e-3);
  EXPECT_LT(RubberDelta(1e6f, 500), 500);
  float v = 0;
  EXPECT_NEAR(SmoothDamp(-49.5495f, 0, v, 0.1f, 1e9f, 0.02f), -46.4992f, 1e-3);
  EXPECT_NEAR(v, 265.7097f, 1e-2);
  v = 100;
  EXPECT_EQ(SmoothDamp(-0.001f, 0, v, 0.1f, 1e9f, 0.02f), 0);  // never past the target
  EXPECT_EQ(v, 0);
}

TEST_F(UiScroll, ElasticContentStretchesPastAnEdgeAndSpringsBack) {
  DragTo({360, 640}, {360, 540});  // pulls the top of the content 100 below the view's top
  EXPECT_NEAR(Y(), -49.5495f, 1e-3);
  Release();
  engine_.Frame();
  EXPECT_NEAR(Y(), -46.4992f, 1e-2);
  EXPECT_NEAR(scroll_->Velocity().y, 265.71f, 0.1);
  engine_.Frame();
  EXPECT_NEAR(Y(), -40.0745f, 1e-2);
  for (int i = 0; i < 50; ++i) engine_.Frame();
  EXPECT_NEAR(Y(), 0, 1e-2);
  EXPECT_EQ(scroll_->Velocity().y, 0);
}

TEST_F(UiScroll, ClampedContentNeverLeavesTheEdges) {
  scroll_->SetMovementType(ScrollMovementType::Clamped);
  DragTo({360, 640}, {360, 540});
  EXPECT_FLOAT_EQ(Y(), 0);
  Release();
  DragTo({360, 640}, {360, 2900});  // far past the bottom
  EXPECT_FLOAT_EQ(Y(), 1000);
  // A flick towards the edge stops at it.
  Release();
  scroll_->SetVelocity({0, 5000});
  engine_.Frame();
  EXPECT_FLOAT_EQ(Y(), 1000);
  // The wheel: up shows what is above, down what is below, never past an edge.
  PointerEventData wheel = Pointer({360, 640});
  scroll_->SetScrollSensitivity(20);
  wheel.scrollDelta = {0, 1};
  scroll_->OnScroll(wheel);
  EXPECT_FLOAT_EQ(Y(), 980);
  scroll_->SetNormalizedPosition(1, 1);
  scroll_->OnScroll(wheel);
  EXPECT_FLOAT_EQ(Y(), 0);
  wheel.scrollDelta = {0, -1};
  scroll_->OnScroll(wheel);
  EXPECT_FLOAT_EQ(Y(), 20);
}

TEST_F(UiScroll, UnrestrictedContentStaysWhereItIsLeft) {
  scroll_->SetMovementType(ScrollMovementType::Unrestricted);
  scroll_->SetInertia(false);
  DragTo({360, 640}, {360, 540});
  EXPECT_FLOAT_EQ(Y(), -100);
  Release();
  for (int i = 0; i < 20; ++i) engine_.Frame();
  EXPECT_FLOAT_EQ(Y(), -100);
}

TEST_F(UiScroll, AFlickCoastsAndSlowsDown) {
  scroll_->SetNormalizedPosition(0.5f, 1);
  ASSERT_FLOAT_EQ(Y(), 500);
  scroll_->SetVelocity({0, 500});
  engine_.Frame();
  EXPECT_NEAR(scroll_->Velocity().y, 480.37f, 0.01);  // 13.5 % left after a second
  EXPECT_NEAR(Y(), 509.607f, 1e-2);
  int frames = 1;
  while (scroll_->Velocity().y != 0 && frames < 1000) {
    engine_.Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 156);  // below one unit per second: stopped
  EXPECT_NEAR(Y(), 744.23f, 0.05);
}

TEST_F(UiScroll, TheFlingFollowsTheFingersSpeed) {
  scroll_->SetNormalizedPosition(0.5f, 1);
  engine_.Frame();  // the jump is not a movement of the finger
  PointerEventData d = Pointer({360, 640});
  scroll_->OnInitializePotentialDrag(d);
  scroll_->OnBeginDrag(d);
  engine_.Frame();
  for (int i = 1; i <= 10; ++i) {
    d.position = {360, 640 + 10.0f * i};  // 500 units per second upwards
    scroll_->OnDrag(d);
    engine_.Frame();
  }
  EXPECT_NEAR(scroll_->Velocity().y, 446.31f, 0.05);
  Release();
  float before = Y();
  engine_.Frame();
  EXPECT_GT(Y(), before + 8);  // goes on moving after the release
}

TEST_F(UiScroll, AnAxisThatDoesNotScrollNeverMoves) {
  scroll_->SetNormalizedPosition(0.5f, 1);
  DragTo({360, 640}, {460, 700});
  EXPECT_FLOAT_EQ(content_->AnchoredPosition().x, 0);
  EXPECT_FLOAT_EQ(Y(), 560);
}

TEST_F(UiScroll, TheNormalisedPositionRunsFromBottomToTop) {
  EXPECT_FLOAT_EQ(scroll_->VerticalNormalizedPosition(), 1);  // content top at the view's top
  scroll_->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(Y(), 1000);
  EXPECT_FLOAT_EQ(scroll_->VerticalNormalizedPosition(), 0);
  scroll_->SetNormalizedPosition({0, 0.25f});
  EXPECT_FLOAT_EQ(Y(), 750);
  scroll_->SetVelocity({0, 300});
  scroll_->SetVerticalNormalizedPosition(0.2500001f);  // less than 0.01 units: nothing changes
  EXPECT_FLOAT_EQ(scroll_->Velocity().y, 300);
  scroll_->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(scroll_->Velocity().y, 0);
}

TEST_F(UiScroll, SmallContentRestsAtItsPivotsSide) {
  content_->SetSizeDelta({500, 300});
  scroll_->UpdateBounds();
  EXPECT_FLOAT_EQ(scroll_->ContentBounds().size.y, 500);
  EXPECT_FALSE(scroll_->VScrollingNeeded());
  DragTo({360, 640}, {360, 740});
  EXPECT_GT(Y(), 0);
  Release();
  for (int i = 0; i < 60; ++i) engine_.Frame();
  EXPECT_NEAR(Y(), 0, 1e-2);  // back at the top
}

TEST_F(UiScroll, ScrollbarsShowAndSetThePosition) {
  SceneObject* bar = scene_.CreateObject("Bar", scroll_->Owner());
  bar->AddComponent<RectTransform>()->Set({1, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {20, 0});
  SceneObject* area = scene_.CreateObject("Sliding Area", bar);
  area->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  SceneObject* handle = scene_.CreateObject("Handle", area);
  auto* handleRect = handle->AddComponent<RectTransform>();
  handleRect->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* scrollbar = bar->AddComponent<Scrollbar>();
  scrollbar->SetHandleRect(handleRect);
  scrollbar->SetDirection(ScrollbarDirection::BottomToTop);
  scroll_->SetVerticalScrollbar(scrollbar);
  std::vector<Vec2> heard;
  scroll_->OnValueChanged().AddListener([&](Vec2 p) { heard.push_back(p); });
  engine_.Frame();
  EXPECT_NEAR(scrollbar->Size(), 1.0f / 3, 1e-5);
  EXPECT_FLOAT_EQ(scrollbar->Value(), 1);
  EXPECT_NEAR(handleRect->AnchorMin().y, 2.0f / 3, 1e-5);
  EXPECT_FLOAT_EQ(handleRect->AnchorMax().y, 1);

  scrollbar->SetValue(0);  // the scrollbar moves the content
  EXPECT_FLOAT_EQ(Y(), 1000);
  engine_.Frame();
  ASSERT_FALSE(heard.empty());
  EXPECT_FLOAT_EQ(heard.back().y, 0);

  // Dragging the handle to the middle of its way.
  PointerEventData d;
  d.pressPosition = d.position = {600, 390 + 500.0f / 6};  // the handle's centre, at the bottom
  scrollbar->OnBeginDrag(d);
  d.position.y += 500.0f / 3;  // half of the handle's free way
  scrollbar->OnDrag(d);
  EXPECT_NEAR(scrollbar->Value(), 0.5f, 1e-4);
  EXPECT_NEAR(Y(), 500, 0.05);

  // Nothing to scroll: an auto-hidden scrollbar goes away.
  scroll_->SetVerticalScrollbarVisibility(ScrollbarVisibility::AutoHide);
  content_->SetSizeDelta({500, 200});
  engine_.Frame();
  EXPECT_FALSE(bar->ActiveSelf());
}

TEST_F(UiScroll, WithoutContentNothingHappens) {
  scroll_->SetContent(nullptr);
  EXPECT_FALSE(scroll_->IsActive());
  DragTo({360, 640}, {360, 540});
  engine_.Frame();
  EXPECT_FLOAT_EQ(Y(), 0);
}

// Placed before its first frame, as a dialog does when it wakes, a scroll view lays out what sizes
// its content and leaves the texts waiting for their graphics to the frame that draws them.
TEST(UiScrollBeforeTheFirstFrame, PlacingTheContentLaysOutNoText) {
  CanvasUpdateRegistry::Instance().Clear();
  Engine engine{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui{engine};
  Scene& scene = engine.GetScene();
  SceneObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* view = scene.CreateObject("Scroll", canvas);
  view->AddComponent<RectTransform>()->SetSizeDelta({500, 500});
  SceneObject* content = scene.CreateObject("Content", view);
  auto* contentRect = content->AddComponent<RectTransform>();
  contentRect->Set({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {500, 1500});
  SceneObject* label = scene.CreateObject("Label", content);
  label->AddComponent<RectTransform>()->SetSizeDelta({400, 100});
  auto* text = label->AddComponent<UiText>();
  text->SetText("A page of the diary");
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->SetContent(contentRect);
  scroll->SetHorizontal(false);
  ASSERT_TRUE(CanvasUpdateRegistry::GraphicQueued(text));

  scroll->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(contentRect->AnchoredPosition().y, 1000) << "the content's bottom in view";
  EXPECT_TRUE(CanvasUpdateRegistry::GraphicQueued(text)) << "the text was laid out for the scroll";
  engine.Frame();
  EXPECT_FALSE(CanvasUpdateRegistry::GraphicQueued(text)) << "the frame builds it";
  EXPECT_FLOAT_EQ(contentRect->AnchoredPosition().y, 1000);
}

}  // namespace
}  // namespace engine
