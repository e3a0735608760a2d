// Interface components made from scene data, laid out, and found by scripted sessions.
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/probes.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_layout.h"
#include "engine/ui_scroll.h"
#include "engine/ui_text.h"

namespace engine {
namespace {

// Loads a dialog from scene data into a headless engine and checks that its fields reach the
// components, that layout gives the expected sizes, and that probes can find and read its buttons.
// SetUp registers the interface types, points the assets at the test data, loads the scene and
// runs one frame, in that order, so tests start from a finished layout. Find and Get look objects
// up by path and report a missing one as a failed test.
class UiSceneData : public ::testing::Test {
 protected:
  void SetUp() override {
    CanvasUpdateRegistry::Instance().Clear();
    RegisterUiTypes();
    Assets::SetRoot(NOLVEX_TEST_DATA);
    SceneData::LoadScene(engine_.GetScene(), "scenes/ui/dialog.json");
    engine_.Frame();
  }
  // The asset root and the scene cache outlive the fixture, so both are reset to keep one test's
  // data from reaching the next.
  void TearDown() override {
    Assets::SetRoot({});
    SceneData::ClearCache();
  }
  SceneObject* Find(const char* path) {
    SceneObject* o = engine_.GetScene().Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  // Gives null both for a missing object and for a missing component, but only the missing object
  // is reported, so callers test the result where it matters.
  template <class T>
  T* Get(const char* path) {
    SceneObject* o = Find(path);
    return o ? o->GetComponent<T>() : nullptr;
  }

  // The screen is three quarters of 720 x 1280, so scaled places differ from plain units and a
  // forgotten factor shows.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 540, .screenHeight = 960}};
  UiSystem ui_{engine_};
};

TEST_F(UiSceneData, FieldsAreBoundAndTheCanvasIsScaled) {
  auto* canvas = Get<Canvas>("/Canvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->SortingOrder(), 1);
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.75f);
  EXPECT_EQ(Get<RectTransform>("/Canvas")->Size(), (Vec2{720, 1280}));

  auto* title = Get<UiText>("/Canvas/Dialog/Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Text(), "Settings");
  EXPECT_EQ(title->GetFontStyle(), FontStyle::Bold);
  EXPECT_EQ(title->Alignment(), TextAnchor::MiddleCenter);
  EXPECT_FLOAT_EQ(Get<RectTransform>("/Canvas/Dialog/Title")->Size().x, 560);

  auto* dialog = Get<UiImage>("/Canvas/Dialog");
  EXPECT_EQ(dialog->Type(), UiImageType::Sliced);
  ASSERT_TRUE(dialog->GetSprite());
  EXPECT_FALSE(dialog->GetSprite()->Border().IsZero());
  EXPECT_FLOAT_EQ(Get<CanvasGroup>("/Canvas/Dialog")->Alpha(), 0.9f);

  // A graphic without a rectangle of its own gets the default one.
  auto* icon = Get<RectTransform>("/Canvas/Dialog/Icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Size(), (Vec2{100, 100}));
  // The icon is centred on a 540 x 960 screen, and half of its 100 units is 50 * 0.75 = 37.5
  // pixels.
  EXPECT_EQ(icon->WorldCorners()[0].xy(), (Vec2{270 - 37.5f, 480 - 37.5f}));

  // An origin that does not fit the method, and an amount past 1, are put right at load.
  auto* progress = Get<UiImage>("/Canvas/Dialog/Progress");
  EXPECT_EQ(progress->FillOrigin(), 0);
  EXPECT_FLOAT_EQ(progress->FillAmount(), 1);
  EXPECT_FALSE(progress->RaycastTarget());
}

TEST_F(UiSceneData, TheListIsStackedInsideTheScrollView) {
  auto* list = Get<RectTransform>("/Canvas/Dialog/Scroll/Viewport/List");
  ASSERT_NE(list, nullptr);
  EXPECT_FLOAT_EQ(list->Size().x, 470);
  // Four rows of 120, three gaps of 10 and a padding of 10 at each end make 530.
  EXPECT_FLOAT_EQ(list->Size().y, 10 + 4 * 120 + 3 * 10 + 10);
  EXPECT_FLOAT_EQ(Get<RectTransform>("/Canvas/Dialog/Scroll/Viewport/List/Row3")->Size().x, 450);

  auto* scroll = Get<ScrollRect>("/Canvas/Dialog/Scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->Content(), list);
  EXPECT_EQ(scroll->MovementType(), ScrollMovementType::Clamped);
  EXPECT_FALSE(scroll->Horizontal());
  // 1 is the top of the list and 0 the bottom.
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
  auto* bar = Get<Scrollbar>("/Canvas/Dialog/Scroll/Bar");
  EXPECT_EQ(scroll->VerticalScrollbar(), bar);
  // The handle shows the visible share: 400 units of view over 530 of content.
  EXPECT_NEAR(bar->Size(), 400.0f / 530, 1e-4);
  EXPECT_TRUE(bar->Owner()->ActiveSelf());
  scroll->SetVerticalNormalizedPosition(0);
  engine_.Frame();
  EXPECT_NEAR(bar->Value(), 0, 1e-4);
  // At the bottom the content has moved up by what does not fit, 530 - 400 = 130.
  EXPECT_NEAR(list->AnchoredPosition().y, 130, 1e-3);
}

TEST_F(UiSceneData, ScriptsFindButtonsAndReadTheirLabels) {
  SceneObject* close = Find("/Canvas/Dialog/Close");
  ASSERT_NE(close, nullptr);
  auto point = Probes::ScreenPointOf(*close);
  ASSERT_TRUE(point.has_value());
  // 30 + 45 units above the dialog's bottom edge, 400 below its centre, at three quarters scale.
  EXPECT_NEAR(point->x, 270, 1e-3);
  EXPECT_NEAR(point->y, 480 - (400 - 75) * 0.75f, 1e-3);
  EXPECT_EQ(Probes::TextOf(*close).value_or(""), "Close");
  EXPECT_EQ(Probes::TextOf(*Find("/Canvas/Dialog/Title")).value_or(""), "Settings");
}

TEST_F(UiSceneData, AResizedWindowIsFollowed) {
  // The new size doubles both sides, so the factor goes from 0.75 to 1.5 and the button's distance
  // below the centre grows from 243.75 to 487.5 pixels.
  engine_.SetScreenSize(1080, 1920);
  engine_.Frame();
  EXPECT_FLOAT_EQ(Get<Canvas>("/Canvas")->ScaleFactor(), 1.5f);
  auto point = Probes::ScreenPointOf(*Find("/Canvas/Dialog/Close"));
  ASSERT_TRUE(point.has_value());
  EXPECT_NEAR(point->x, 540, 1e-3);
  EXPECT_NEAR(point->y, 960 - 325 * 1.5f, 1e-3);
}

}  // namespace
}  // namespace engine
