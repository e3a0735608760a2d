// Rectangles, canvases, scalers and canvas groups.
#include "engine/ui_rect_transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"

namespace engine {
namespace {

// Checks where rectangles land for given anchors, pivots and sizes, how the canvas scale follows
// the screen, how canvas groups combine and which change messages components hear. SetUp makes one
// root canvas, and Add hangs rectangles on it or on one another. Without a scaler one canvas unit
// is one pixel, so expected figures can be read as places on a 720 x 1280 screen. Geometry is
// mostly asked for straight after a change, with no frame between; a new screen size and the
// change messages are checked after a frame.
class UiRects : public ::testing::Test {
 protected:
  // The rectangle is fetched and not added, because adding a canvas already gives its object one.
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    canvasObject_ = scene_.CreateObject("Canvas");
    canvas_ = canvasObject_->AddComponent<Canvas>();
    root_ = canvasObject_->GetComponent<RectTransform>();
  }

  // A null parent means the root canvas. The size is a difference from the anchored span, so it
  // equals the real size only where both anchors coincide on that axis.
  RectTransform* Add(const std::string& name, SceneObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                     Vec2 position, Vec2 size) {
    SceneObject* o = scene_.CreateObject(name, parent ? parent : canvasObject_);
    auto* rt = o->AddComponent<RectTransform>();
    rt->Set(anchorMin, anchorMax, pivot, position, size);
    return rt;
  }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  SceneObject* canvasObject_ = nullptr;
  Canvas* canvas_ = nullptr;
  RectTransform* root_ = nullptr;
};

void ExpectRect(Rect got, Rect want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

TEST_F(UiRects, RootCanvasCoversTheScreenInPixels) {
  // A rectangle is given relative to its pivot. The root's pivot is in its middle, hence the
  // corner at -360, -640 while the object itself stands at 360, 640.
  ExpectRect(root_->GetRect(), {-360, -640, 720, 1280});
  EXPECT_EQ(canvasObject_->Position(), (Vec3{360, 640, 0}));
  auto c = root_->WorldCorners();
  EXPECT_EQ(c[0], (Vec3{0, 0, 0}));
  EXPECT_EQ(c[2], (Vec3{720, 1280, 0}));
}

TEST_F(UiRects, AnchorsPivotAndSizeMakeTheRectangle) {
  // The size is the parent's size times the anchor span, plus the size field. For the bottom bar
  // the width is 720 - 100 = 620 and the height 0 + 80, so with its pivot at the bottom middle the
  // rectangle starts at -310, 0. The pivot lies 40 above the canvas's bottom edge, locally at -640
  // + 40 = -600, which puts the corner on screen at 360 - 310 = 50 and 640 - 600 = 40.
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, position, size;
    Rect rect;
    Vec2 local;        // the object's local position in the canvas
    Vec2 worldCorner;  // bottom-left corner on screen
  };
  const Case cases[] = {
      {"centred",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {10, 20},
       {100, 50},
       {-50, -25, 100, 50},
       {10, 20},
       {320, 635}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-20, -40},
       {-350, -620, 700, 1240},
       {0, 0},
       {10, 20}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {15, -30}, {200, 100}, {0, -100, 200, 100}, {-345, 610}, {15, 1150}},
      {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-100, 80}, {-310, 0, 620, 80}, {0, -600}, {50, 40}},
      {"bottom-right pivot", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {40, 60}, {-40, 0, 40, 60}, {355, -635}, {675, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectTransform* rt = Add(c.what, nullptr, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
    ExpectRect(rt->GetRect(), c.rect);
    EXPECT_FLOAT_EQ(rt->Owner()->LocalPosition().x, c.local.x);
    EXPECT_FLOAT_EQ(rt->Owner()->LocalPosition().y, c.local.y);
    // Corners run from bottom-left through top-left to top-right, so 0 and 2 are opposite and
    // their difference gives the size.
    auto corners = rt->WorldCorners();
    EXPECT_FLOAT_EQ(corners[0].x, c.worldCorner.x);
    EXPECT_FLOAT_EQ(corners[0].y, c.worldCorner.y);
    EXPECT_FLOAT_EQ(corners[2].x - corners[0].x, c.rect.width);
  }
}

TEST_F(UiRects, OffsetsAndEdgeInsetsKeepTheOtherFields) {
  RectTransform* rt = Add("R", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Each offset moves one corner and leaves the other where it is. The size becomes 720 - 10 - 30
  // = 680 by 1280 - 20 - 40 = 1220, and the centred pivot shifts by (10 - 30) / 2 = -10 across and
  // (20 - 40) / 2 = -10 up.
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  ExpectRect(rt->GetRect(), {-340, -610, 680, 1220});
  EXPECT_EQ(rt->OffsetMin(), (Vec2{10, 20}));
  EXPECT_EQ(rt->OffsetMax(), (Vec2{-30, -40}));
  EXPECT_EQ(rt->AnchoredPosition(), (Vec2{-10, -10}));

  // An inset from the top pins both vertical anchors to the parent's top edge and leaves the
  // horizontal ones stretched.
  rt->SetInsetAndSizeFromParentEdge(RectEdge::Top, 100, 50);
  EXPECT_EQ(rt->AnchorMin().y, 1);
  EXPECT_EQ(rt->AnchorMax().y, 1);
  auto c = rt->WorldCorners();
  EXPECT_FLOAT_EQ(c[1].y, 1280 - 100);  // top edge 100 below the parent's top
  EXPECT_FLOAT_EQ(c[0].y, 1280 - 150);

  rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 300);
  EXPECT_FLOAT_EQ(rt->Size().x, 300);
  // The anchors still span the full 720, so a width of 300 has to be stored as a difference of
  // -420.
  EXPECT_FLOAT_EQ(rt->SizeDelta().x, 300 - 720);
}

TEST_F(UiRects, MovingTheObjectMovesTheAnchoredPosition) {
  // With centred anchors and a centred parent pivot the anchored position equals the local
  // position, so each move can be compared directly.
  RectTransform* rt = Add("R", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {50, 50});
  rt->Owner()->SetLocalPosition({40, -20, 3});
  EXPECT_EQ(rt->AnchoredPosition(), (Vec2{40, -20}));
  rt->Owner()->SetPosition({100, 200, 3});  // world = screen pixels
  EXPECT_EQ(rt->AnchoredPosition(), (Vec2{100 - 360, 200 - 640}));
  // z stays the object's own.
  rt->SetAnchoredPosition({0, 0});
  EXPECT_EQ(rt->Owner()->LocalPosition(), (Vec3{0, 0, 3}));
}

TEST_F(UiRects, ResizingAParentMovesAndResizesItsChildren) {
  RectTransform* panel = Add("Panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
  RectTransform* fill = Add("Fill", panel->Owner(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20});
  RectTransform* corner = Add("Corner", panel->Owner(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 30});
  // Fill is stretched with a margin of 20 in all, giving 580 x 80. Corner hangs on the top-right,
  // which is 300, 50 from the panel's centred pivot.
  panel->SetSizeDelta({600, 100});
  EXPECT_EQ(fill->Size(), (Vec2{580, 80}));
  EXPECT_EQ(corner->Owner()->LocalPosition().xy(), (Vec2{300, 50}));
  panel->SetPivot({0, 0});  // the panel's rectangle moves up-right of its anchor point
  // With its pivot at the bottom-left the panel runs from 0, 0 to 600, 100, and the children's
  // local positions are measured from that new origin.
  EXPECT_EQ(corner->Owner()->LocalPosition().xy(), (Vec2{600, 100}));
}

TEST_F(UiRects, ReparentingIsPickedUpByTheNextQuery) {
  RectTransform* a = Add("A", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  RectTransform* child = Add("Child", nullptr, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10});
  // The child's anchors and zero position now count against A, which covers 0 to 100 on screen. No
  // frame is run, so the query itself must notice the new parent.
  child->Owner()->SetParent(a->Owner(), false);
  auto c = child->WorldCorners();
  EXPECT_FLOAT_EQ(c[2].x, 100);  // the top-right corner of A, not of the canvas
  EXPECT_FLOAT_EQ(c[2].y, 100);
}

// Sizes are kept between changes: each change that can alter a size down the chain is seen by
// the next query of a grandchild, against the size worked out from scratch.
TEST_F(UiRects, AKeptSizeFollowsEveryChangeUpItsChain) {
  // Inner takes half of Middle's width and all of its height, and Middle is Outer less 20. The
  // first query therefore gives (400 - 20) / 2 = 190 by 300 - 20 = 280.
  RectTransform* outer = Add("Outer", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
  RectTransform* other = Add("Other", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
  SceneObject* otherObject = other->Owner();
  RectTransform* middle = Add("Middle", outer->Owner(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20});
  RectTransform* inner = Add("Inner", middle->Owner(), {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  struct Case {
    const char* change;
    std::function<void()> apply;
    Vec2 size;
  };
  // The steps add up on the same rectangles, so each expected size depends on those before it and
  // the order must stay.
  const Case cases[] = {
      {"first query", [] {}, {190, 280}},
      {"outer size",
       [&] {
         outer->SetSizeDelta({600, 100});
       },
       {290, 80}},
      {"middle anchors",
       [&] {
         middle->SetAnchorMax({0.5f, 1});
       },
       {140, 80}},
      {"middle offsets",
       [&] {
         // Middle's lower offset is still 10, so its size field becomes 0 - 10 = -10 by 10 - 10 =
         // 0. That makes it 300 - 10 = 290 wide and 100 high, and Inner 145 x 100.
         middle->SetOffsetMax({0, 10});
       },
       {145, 100}},
      {"middle size along an axis", [&] { middle->SetSizeWithCurrentAnchors(RectAxis::Vertical, 50); }, {145, 50}},
      {"outer edge inset", [&] { outer->SetInsetAndSizeFromParentEdge(RectEdge::Left, 0, 200); }, {45, 50}},
      {"middle under another parent", [&] { middle->Owner()->SetParent(otherObject, false); }, {20, 0}},
      {"the new parent's rectangle destroyed",
       [&] {
         // A parent without a rectangle counts as size zero, so only Middle's own differences
         // remain: -10 by -50, and half of that width for Inner. Negative sizes are passed on and
         // not cut off at zero.
         scene_.Destroy(other);
         // Destroying is put off until a flush, so this makes the rectangle go before the size is
         // asked for.
         scene_.FlushDestroys();
       },
       {-5, -50}},
      {"a rectangle given to the parent again",
       [&] {
         // Middle is now 40 * 0.5 - 10 = 10 wide and 40 - 50 = -10 high, and Inner takes half of
         // that width.
         otherObject->AddComponent<RectTransform>()->Set({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {40, 40});
       },
       {5, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply();
    EXPECT_EQ(inner->Size(), c.size);
    // The first query may work the size out afresh; the second checks that the value kept from it
    // is the same.
    EXPECT_EQ(inner->Size(), c.size) << "asked again";
  }
}

TEST_F(UiRects, ScreenPointsComeInToLocalPoints) {
  RectTransform* rt = Add("R", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {50, 40});
  // Doubling the scale makes the rectangle cover 100 to 200 by 200 to 280 on screen. A screen
  // point is measured from the corner and halved: (120 - 100) / 2 = 10 and (230 - 200) / 2 = 15.
  rt->Owner()->SetLocalScale({2, 2, 1});
  Vec2 local;
  ASSERT_TRUE(rt->ScreenPointToLocalPoint({120, 230}, local));
  EXPECT_FLOAT_EQ(local.x, 10);
  EXPECT_FLOAT_EQ(local.y, 15);
  EXPECT_TRUE(rt->ContainsScreenPoint({199, 279}));
  EXPECT_FALSE(rt->ContainsScreenPoint({201, 230}));
  EXPECT_FALSE(rt->ContainsScreenPoint({99, 230}));
}

// The game's rule: height / 1280 when the screen is wider than 720 x 1280, else width / 720.
float GameRule(int w, int h) {
  // The cast avoids integer division, which would turn every portrait ratio into 0. At exactly
  // 0.5625 both branches give the same factor, so the seam is smooth.
  return static_cast<float>(w) / h > 0.5625f ? h / 1280.0f : w / 720.0f;
}

TEST_F(UiRects, TheScalerFollowsTheScreenSize) {
  auto* scaler = canvasObject_->AddComponent<CanvasScaler>();
  scaler->SetScaleRule(GameRule);
  RectTransform* bar = Add("Bar", nullptr, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 100});
  struct Case {
    int w, h;
    float factor;
  };
  // Screens on both sides of the rule: 1080 x 2400 is narrower, so width decides, 1080 / 720 =
  // 1.5; 1536 x 2048 is wider, so height decides, 2048 / 1280 = 1.6.
  const Case cases[] = {{720, 1280, 1},     {1080, 1920, 1.5f}, {1080, 2400, 1.5f},
                        {1536, 2048, 1.6f}, {540, 960, 0.75f},  {720, 1000, 1000 / 1280.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    engine_.SetScreenSize(c.w, c.h);
    engine_.Frame();
    EXPECT_FLOAT_EQ(canvas_->ScaleFactor(), c.factor);
    // The canvas's size in units is the screen divided by the factor: 1080 x 2400 at 1.5 gives 720
    // x 1600.
    EXPECT_FLOAT_EQ(root_->Size().x, c.w / c.factor);
    EXPECT_FLOAT_EQ(root_->Size().y, c.h / c.factor);
    auto corners = bar->WorldCorners();  // the bar spans the screen's bottom, 100 units high
    EXPECT_NEAR(corners[0].x, 0, 1e-3);
    EXPECT_NEAR(corners[2].x, c.w, 1e-3);
    EXPECT_NEAR(corners[2].y, 100 * c.factor, 1e-3);
  }
  // The same figures come from a reference resolution matched by expanding.
  scaler->SetScaleRule({});
  scaler->SetScaleMode(CanvasScaleMode::ScaleWithScreenSize);
  scaler->SetReferenceResolution({720, 1280});
  scaler->SetMatchMode(ScreenMatchMode::Expand);
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(scaler->FactorFor(c.w, c.h), c.factor) << c.w << "x" << c.h;
  }
  scaler->SetMatchMode(ScreenMatchMode::MatchWidthOrHeight);
  scaler->SetMatchWidthOrHeight(0.5f);
  // The ratios are 2 and 1. Halfway is taken between their logarithms, giving the square root of 2
  // and not the plain mean of 1.5.
  EXPECT_FLOAT_EQ(scaler->FactorFor(1440, 1280), std::sqrt(2.0f));  // twice as wide, as high
  // A constant factor set by code.
  scaler->SetScaleMode(CanvasScaleMode::ConstantPixelSize);
  scaler->SetScaleFactor(2);
  // The factor takes effect at once, without a frame, and is also written to the canvas object's
  // scale.
  EXPECT_FLOAT_EQ(canvas_->ScaleFactor(), 2);
  EXPECT_EQ(canvasObject_->LocalScale().x, 2);
}

TEST_F(UiRects, ARuleThatThrowsKeepsTheLastFactor) {
  auto* scaler = canvasObject_->AddComponent<CanvasScaler>();
  scaler->SetScaleRule([](int w, int) { return w / 360.0f; });
  EXPECT_FLOAT_EQ(canvas_->ScaleFactor(), 2);
  Log::SetEcho(false);
  // The rule is run as soon as it is set, so it throws inside this call. The scaler catches that
  // and leaves the factor at 720 / 360 = 2; the echo is off meanwhile to keep the expected log
  // entry out of the test output.
  scaler->SetScaleRule([](int, int) -> float { throw std::runtime_error("no screen"); });
  Log::SetEcho(true);
  EXPECT_FLOAT_EQ(canvas_->ScaleFactor(), 2);
}

TEST_F(UiRects, CanvasGroupsMultiplyAndBlockDownTheirSubtree) {
  SceneObject* outer = scene_.CreateObject("Outer", canvasObject_);
  SceneObject* inner = scene_.CreateObject("Inner", outer);
  SceneObject* leaf = scene_.CreateObject("Leaf", inner);
  auto* g1 = outer->AddComponent<CanvasGroup>();
  auto* g2 = inner->AddComponent<CanvasGroup>();
  g1->SetAlpha(0.5f);
  g2->SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(leaf), 0.25f);
  // The walk up from the leaf stops at this group, so only its own 0.5 counts.
  g2->SetIgnoreParentGroups(true);
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(leaf), 0.5f);
  g2->SetIgnoreParentGroups(false);
  // A disabled group is skipped and the walk goes on to its parents, so the 0.5 is now the outer
  // group's.
  g2->SetEnabled(false);
  EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(leaf), 0.5f);
  g2->SetEnabled(true);
  g2->SetAlpha(7);  // kept in 0..1
  EXPECT_FLOAT_EQ(g2->Alpha(), 1);

  EXPECT_TRUE(CanvasGroup::BlocksRaycastsAt(leaf));
  g1->SetBlocksRaycasts(false);
  EXPECT_FALSE(CanvasGroup::BlocksRaycastsAt(leaf));
  g2->SetIgnoreParentGroups(true);
  EXPECT_TRUE(CanvasGroup::BlocksRaycastsAt(leaf));
  g1->SetInteractable(false);
  // A group also governs the object it sits on. The leaf stays interactable because the inner
  // group still ignores its parents.
  EXPECT_FALSE(CanvasGroup::InteractableAt(outer));
  EXPECT_TRUE(CanvasGroup::InteractableAt(leaf));
}

TEST_F(UiRects, ChangesAreToldToTheComponentsOfTheRectangle) {
  // Counts each kind of message. The counters are not reset between steps, so a message too many
  // anywhere shows up in a later check.
  struct Listener : UiBehaviour {
    int dimensions = 0, parents = 0, children = 0;
    void OnRectTransformDimensionsChange() override { ++dimensions; }
    void OnTransformParentChanged() override { ++parents; }
    void OnTransformChildrenChanged() override { ++children; }
  };
  RectTransform* panel = Add("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* heard = panel->Owner()->AddComponent<Listener>();
  RectTransform* other = Add("Other", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10});
  engine_.Frame();
  panel->SetAnchoredPosition({5, 5});
  EXPECT_EQ(heard->dimensions, 0);  // moved, not resized
  // Only the width changes, from 720 to 800, and the panel follows because its anchors span the
  // canvas. The message is looked for after the next frame.
  engine_.SetScreenSize(800, 1280);
  engine_.Frame();
  EXPECT_EQ(heard->dimensions, 1);  // stretched with the canvas
  scene_.CreateObject("Child", panel->Owner())->AddComponent<RectTransform>();
  engine_.Frame();
  EXPECT_EQ(heard->children, 1);
  panel->Owner()->SetParent(other->Owner());
  engine_.Frame();
  EXPECT_EQ(heard->parents, 1);
}

}  // namespace
}  // namespace engine
