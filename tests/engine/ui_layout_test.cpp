// The rebuild registry's phases and automatic layout.
#include "engine/ui_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_graphic.h"
#include "engine/ui_image.h"
#include "engine/ui_text.h"

namespace engine {
namespace {

// AddComponent is given no arguments for the loggers, so they reach the running test's log through
// this pointer. They use it unchecked, and it is set only between SetUp and TearDown.
std::vector<std::string>* gLog = nullptr;

const char* PhaseName(CanvasUpdate phase) {
  switch (phase) {
    case CanvasUpdate::Prelayout: return "prelayout";
    case CanvasUpdate::Layout: return "layout";
    case CanvasUpdate::PostLayout: return "postlayout";
    case CanvasUpdate::PreRender: return "prerender";
    case CanvasUpdate::LatePreRender: return "late";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// Writes each call it gets from the registry to the log, so that a test can compare the whole
// sequence of phases and elements with one list.
class PhaseLogger : public UiBehaviour, public ICanvasElement {
 public:
  void Rebuild(CanvasUpdate phase) override {
    gLog->push_back(Owner()->Name() + " " + PhaseName(phase));
    // Queues a second element from inside the layout phase. The pointer is cleared afterwards, so
    // this happens once and not again in a later update.
    if (phase == CanvasUpdate::Layout && joiner) {
      CanvasUpdateRegistry::RegisterForLayoutRebuild(joiner);
      joiner = nullptr;
    }
  }
  RectTransform* ElementTransform() const override { return GetRectTransform(); }
  // Comes once per element, after all the layout phases have run for the whole queue.
  void LayoutComplete() override { gLog->push_back(Owner()->Name() + " done"); }
  ICanvasElement* joiner = nullptr;
};

class MeshLogger : public Graphic {
 protected:
  // Logs the moment the mesh is built, then lets the base class build it as usual, which shows
  // where graphics fall relative to layout.
  void OnPopulateMesh(MeshBuilder& mesh) override {
    gLog->push_back(Owner()->Name() + " mesh");
    Graphic::OnPopulateMesh(mesh);
  }
};

// A canvas on a 720 x 1280 screen, whose centre is (360, 640). Expected edges are screen
// coordinates worked out from that centre.
class UiLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    // The log belongs to the fixture, so the pointer is cleared again in TearDown before the
    // fixture goes away.
    gLog = &log_;
    canvasObject_ = scene_.CreateObject("Canvas");
    canvasObject_->AddComponent<Canvas>();
  }
  void TearDown() override { gLog = nullptr; }

  // A null parent means directly under the canvas. The rectangle is centred in its parent, so
  // Place with 300 x 400 covers x 210..510 and y 440..840.
  RectTransform* Place(const std::string& name, SceneObject* parent, Vec2 size) {
    SceneObject* o = scene_.CreateObject(name, parent ? parent : canvasObject_);
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    return rt;
  }
  LayoutElement* Element(RectTransform* parent, const std::string& name, float minHeight, float preferredHeight) {
    // The 10 x 10 start size matches no expected result, so a child left alone by its group is
    // easy to tell from one that was laid out.
    RectTransform* rt = Place(name, parent->Owner(), {10, 10});
    auto* e = rt->Owner()->AddComponent<LayoutElement>();
    e->SetMinHeight(minHeight);
    e->SetPreferredHeight(preferredHeight);
    return e;
  }
  // Top and bottom of a rectangle on screen, then its left and right.
  static ::testing::AssertionResult Edges(const RectTransform* rt, std::vector<float> want) {
    auto c = rt->WorldCorners();
    // Corner 0 is the lower left, 1 the upper left and 2 the upper right. The caller must pass all
    // four wanted values, since the loop below reads four.
    std::vector<float> got{c[1].y, c[0].y, c[0].x, c[2].x};
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::abs(got[i] - want[i]) > 1e-3f) {
        return ::testing::AssertionFailure()
               << rt->Owner()->Name() << " edges are " << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3];
      }
    }
    return ::testing::AssertionSuccess();
  }

  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  SceneObject* canvasObject_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(UiLayout, PhasesRunInOrderOuterRectanglesFirst) {
  RectTransform* outer = Place("Outer", nullptr, {100, 100});
  RectTransform* middle = Place("Middle", outer->Owner(), {100, 100});
  RectTransform* inner = Place("Inner", middle->Owner(), {100, 100});
  // The inner element is added and later registered before the outer one, so an outer-first result
  // can only come from sorting by depth.
  auto* innerLog = inner->Owner()->AddComponent<PhaseLogger>();
  auto* outerLog = outer->Owner()->AddComponent<PhaseLogger>();
  auto* late = middle->Owner()->AddComponent<PhaseLogger>();
  outerLog->joiner = late;  // queued while layout runs: joins the pass under way
  auto* graphic = Place("Graphic", nullptr, {10, 10})->Owner()->AddComponent<MeshLogger>();
  CanvasUpdateRegistry::Instance().Clear();  // forget what adding the components queued
  CanvasUpdateRegistry::RegisterForGraphicRebuild(graphic);
  // The clear above dropped the marks too, so the graphic is queued and its vertices marked again
  // by hand.
  graphic->SetVerticesDirty();
  EXPECT_TRUE(CanvasUpdateRegistry::RegisterForLayoutRebuild(innerLog));
  EXPECT_TRUE(CanvasUpdateRegistry::RegisterForLayoutRebuild(outerLog));
  EXPECT_FALSE(CanvasUpdateRegistry::RegisterForLayoutRebuild(outerLog));  // once per update

  CanvasUpdateRegistry::Instance().PerformUpdate();
  // Middle joins during the layout phase, so it has no prelayout entry. It also stays behind Inner
  // although it is less deep, because the queue was sorted before it joined. The mesh comes after
  // every layout callback.
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Outer prelayout", "Inner prelayout", "Outer layout", "Inner layout",
                                      "Middle layout", "Outer postlayout", "Inner postlayout", "Middle postlayout",
                                      "Outer done", "Inner done", "Middle done", "Graphic mesh"}));
  log_.clear();
  CanvasUpdateRegistry::Instance().PerformUpdate();
  // An update empties the queues, so a second one has nothing to call.
  EXPECT_TRUE(log_.empty());
}

TEST_F(UiLayout, ADestroyedElementIsDropped) {
  RectTransform* rt = Place("Gone", nullptr, {10, 10});
  auto* element = rt->Owner()->AddComponent<PhaseLogger>();
  CanvasUpdateRegistry::RegisterForLayoutRebuild(element);
  scene_.Destroy(rt->Owner());
  // Destroy alone waits for the end of a frame. Flushing removes the object now, while its element
  // is still queued, which is the case under test.
  scene_.FlushDestroys();
  CanvasUpdateRegistry::Instance().PerformUpdate();
  EXPECT_TRUE(log_.empty());
}

TEST_F(UiLayout, AVerticalGroupStacksItsChildrenFromTheTop) {
  RectTransform* group = Place("Group", nullptr, {300, 400});  // screen x 210..510, y 440..840
  auto* layout = group->Owner()->AddComponent<VerticalLayoutGroup>();
  // The order is left, right, top, bottom: the children's area becomes x 220..500 and y 460..820.
  layout->SetPadding({10, 10, 20, 20});
  layout->SetSpacing(5);
  // Otherwise the spare height would be shared out and the children would not keep their preferred
  // heights.
  layout->SetChildForceExpandHeight(false);
  Element(group, "A", 0, 100);
  LayoutElement* b = Element(group, "B", 0, 50);
  Element(group, "C", 30, 70);
  RectTransform* ignored = Place("Ignored", group->Owner(), {10, 10});
  ignored->Owner()->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
  // Neither this child nor the ignored one may take up height or add a gap.
  Place("Hidden", group->Owner(), {10, 10})->Owner()->SetActive(false);
  engine_.Frame();

  auto child = [&](const char* name) { return group->Owner()->Find(name)->GetComponent<RectTransform>(); };
  // From the top at 820, A takes 100 down to 720. A gap of 5 puts B at 715..665, and another puts
  // C at 660..590.
  EXPECT_TRUE(Edges(child("A"), {820, 720, 220, 500}));
  EXPECT_TRUE(Edges(child("B"), {715, 665, 220, 500}));
  EXPECT_TRUE(Edges(child("C"), {660, 590, 220, 500}));
  EXPECT_EQ(ignored->Size(), (Vec2{10, 10}));
  // Padding 40, two gaps of 5, and heights 100 + 50 + 70.
  EXPECT_FLOAT_EQ(layout->PreferredHeight(), 270);
  EXPECT_FLOAT_EQ(layout->MinHeight(), 20 + 5 + 5 + 30 + 20);

  // The spare height goes to the flexible child, after the next frame's rebuild.
  b->SetFlexibleHeight(1);
  engine_.Frame();
  // The group has 400 and prefers 270, so B gets the spare 130 on top of its 50: 715 - 180 = 535.
  EXPECT_TRUE(Edges(child("B"), {715, 535, 220, 500}));

  // A negative value means no wish. It has to be taken back first, since a flexible child leaves
  // no spare height for the alignment to place.
  b->SetFlexibleHeight(-1);
  layout->SetChildAlignment(TextAnchor::LowerCenter);
  engine_.Frame();
  // The stack now ends at the bottom padding, so all of it moves down by the spare 130 and A's top
  // goes from 820 to 690.
  EXPECT_TRUE(Edges(child("A"), {690, 590, 220, 500}));
}

TEST_F(UiLayout, AChildThatGoesAwayLeavesNoGap) {
  RectTransform* group = Place("Group", nullptr, {300, 400});  // top edge at y 840
  auto* layout = group->Owner()->AddComponent<VerticalLayoutGroup>();
  layout->SetChildForceExpandHeight(false);
  LayoutElement* a = Element(group, "A", 0, 100);
  Element(group, "B", 0, 50);
  engine_.Frame();
  auto b = [&] { return group->Owner()->Find("B")->GetComponent<RectTransform>(); };
  // A fills 840..740, and with no spacing B starts right below it.
  EXPECT_TRUE(Edges(b(), {740, 690, 210, 510}));
  a->Owner()->SetActive(false);
  engine_.Frame();
  EXPECT_TRUE(Edges(b(), {840, 790, 210, 510}));
  // A comes back so that the second way of leaving, being destroyed, starts from the full stack
  // again.
  a->Owner()->SetActive(true);
  engine_.Frame();
  scene_.Destroy(a->Owner());
  engine_.Frame();  // gone at the end of this frame
  // The destroy takes effect only after the previous frame's layout, so one more frame is needed
  // for B to move up.
  engine_.Frame();
  EXPECT_TRUE(Edges(b(), {840, 790, 210, 510}));
}

TEST_F(UiLayout, TooLittleRoomBlendsFromMinimumToPreferred) {
  RectTransform* group = Place("Group", nullptr, {100, 100});
  auto* layout = group->Owner()->AddComponent<VerticalLayoutGroup>();
  layout->SetChildForceExpandHeight(false);
  Element(group, "A", 20, 100);
  Element(group, "B", 20, 100);
  engine_.Frame();
  // Minimum 40, preferred 200: 100 is 60 / 160 of the way.
  float h = 20 + 80 * (60.0f / 160.0f);
  // Each child gets 20 + 80 * 0.375 = 50, and the two together fill the 100 exactly.
  EXPECT_FLOAT_EQ(group->Owner()->Find("A")->GetComponent<RectTransform>()->Size().y, h);
}

TEST_F(UiLayout, AContentSizeFitterTakesThePreferredSize) {
  RectTransform* group = Place("Group", nullptr, {300, 400});
  auto* layout = group->Owner()->AddComponent<VerticalLayoutGroup>();
  layout->SetPadding({10, 10, 20, 20});
  layout->SetSpacing(5);
  Element(group, "A", 0, 100);
  Element(group, "B", 0, 50);
  auto* fitter = group->Owner()->AddComponent<ContentSizeFitter>();
  fitter->SetVerticalFit(FitMode::PreferredSize);
  LayoutRebuilder::ForceRebuildLayoutImmediate(group);  // no frame needed
  // The height falls from 400 to the 195 the children ask for; the width has no fit set and stays.
  EXPECT_FLOAT_EQ(group->Size().y, 20 + 100 + 5 + 50 + 20);
  EXPECT_FLOAT_EQ(group->Size().x, 300);
  fitter->SetVerticalFit(FitMode::MinSize);
  LayoutRebuilder::ForceRebuildLayoutImmediate(group);
  // The elements have a minimum of 0, so only padding and spacing remain.
  EXPECT_FLOAT_EQ(group->Size().y, 20 + 5 + 20);
}

TEST_F(UiLayout, MarksFindTheOutermostGroup) {
  RectTransform* outer = Place("Outer", nullptr, {300, 300});
  outer->Owner()->AddComponent<VerticalLayoutGroup>();
  RectTransform* inner = Place("Inner", outer->Owner(), {100, 100});
  inner->Owner()->AddComponent<HorizontalLayoutGroup>();
  RectTransform* leaf = Place("Leaf", inner->Owner(), {10, 10});
  RectTransform* loose = Place("Loose", nullptr, {10, 10});
  // The search climbs while the next parent is an enabled group and returns the last one, since a
  // change in a leaf can alter the size of every group around it.
  EXPECT_EQ(LayoutRebuilder::LayoutRootFor(leaf), outer);
  EXPECT_EQ(LayoutRebuilder::LayoutRootFor(inner), outer);
  EXPECT_EQ(LayoutRebuilder::LayoutRootFor(loose), nullptr);  // nothing lays it out
  inner->Owner()->GetComponent<HorizontalLayoutGroup>()->SetEnabled(false);
  // With Inner off, nothing lays out the leaf directly. Outer is still above it but controls only
  // Inner, so the chain ends at once.
  EXPECT_EQ(LayoutRebuilder::LayoutRootFor(leaf), nullptr);
}

TEST_F(UiLayout, TheHighestPriorityValueWins) {
  RectTransform* rt = Place("Icon", nullptr, {10, 10});
  auto* image = rt->Owner()->AddComponent<UiImage>();
  image->SetSprite(std::make_shared<Sprite>(std::make_shared<Image>(64, 48), SpriteSettings{}));
  // With default sprite settings one pixel is one canvas unit.
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 64);
  auto* element = rt->Owner()->AddComponent<LayoutElement>();
  element->SetPreferredWidth(20);  // priority 1 beats the image's 0, even when smaller
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 20);
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(rt), 48);  // no opinion: the image's stands
  element->SetMinWidth(30);                                    // the preferred size is never below the minimum
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 30);
  element->SetEnabled(false);
  // A disabled element has no say, so both its preferred width and its minimum drop out and the
  // image's value returns.
  EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 64);
}

TEST_F(UiLayout, AHorizontalGroupSharesOutTheWidth) {
  RectTransform* row = Place("Row", nullptr, {320, 50});  // screen x 200..520
  auto* layout = row->Owner()->AddComponent<HorizontalLayoutGroup>();
  layout->SetSpacing(10);
  // The layout elements state no sizes, so the entire width is spare and is shared equally.
  for (const char* name : {"A", "B", "C"}) Place(name, row->Owner(), {10, 10})->Owner()->AddComponent<LayoutElement>();
  engine_.Frame();
  auto child = [&](const char* name) { return row->Owner()->Find(name)->GetComponent<RectTransform>(); };
  // 320 less two gaps of 10 leaves 300, so 100 each. The children also take the row's full height
  // of 50 around y 640.
  EXPECT_TRUE(Edges(child("A"), {665, 615, 200, 300}));
  EXPECT_TRUE(Edges(child("B"), {665, 615, 310, 410}));
  EXPECT_TRUE(Edges(child("C"), {665, 615, 420, 520}));
}

TEST_F(UiLayout, WrappedTextIsAsHighAsItsLinesAtTheWidthGiven) {
  if (!UiText::FontAvailable()) GTEST_SKIP() << "no font";
  RectTransform* column = Place("Column", nullptr, {200, 1000});
  auto* layout = column->Owner()->AddComponent<VerticalLayoutGroup>();
  layout->SetChildForceExpandHeight(false);
  RectTransform* label = Place("Label", column->Owner(), {10, 10});
  auto* text = label->Owner()->AddComponent<UiText>();
  text->SetFontSize(20);
  // How many lines this takes depends on the width, so the group must settle widths before it asks
  // for heights.
  text->SetText("a few words that need more than one line in a narrow column");
  engine_.Frame();
  EXPECT_FLOAT_EQ(label->Size().x, 200);
  // Rebuilt at the final width, so that the lines counted below are the ones the layout had to
  // allow for.
  text->RebuildNow();
  // Three lines or more prove that it wrapped, and the check also protects the access to the first
  // line.
  ASSERT_GT(text->Lines().size(), 2u);
  float lineHeight = text->Lines()[0].size.y;
  EXPECT_NEAR(label->Size().y, lineHeight * text->Lines().size(), 1e-3);
}

}  // namespace
}  // namespace engine
