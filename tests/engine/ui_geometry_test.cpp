// The image and scroll view geometry every interface image and scroll view computes with: the
// cases where the two copies it replaced disagreed, each settled one way here.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_image_geometry.h"
#include "engine/ui_scroll.h"

namespace engine {
namespace {

// A 20 x 20 sprite that is all border, in a 100 x 100 rectangle centred on its pivot.
ImageFrame AllBorderFrame() {
  ImageFrame f;
  f.rect = f.layoutRect = {-50, -50, 100, 100};
  f.pivot = {0.5f, 0.5f};
  f.spriteRect = {0, 0, 20, 20};
  f.textureSize = {20, 20};
  f.outerUv = {0, 0, 1, 1};
  f.innerUv = {0.5f, 0.5f, 0.5f, 0.5f};
  f.border = {10, 10, 10, 10};
  return f;
}

TEST(ImageGeometry, HitsBetweenTheBordersOfAnAllBorderSpriteLandOnTheBordersEdge) {
  const ImageFrame frame = AllBorderFrame();
  // The centre has no tile to repeat: both types put the point on the border's inner edge, not
  // at its distance in canvas units taken for sprite pixels.
  for (UiImageType type : {UiImageType::Sliced, UiImageType::Tiled}) {
    Vec2 uv = ImageHitUv(frame, type, {0, 0});
    EXPECT_FLOAT_EQ(uv.x, 0.5f) << int(type);
    EXPECT_FLOAT_EQ(uv.y, 0.5f) << int(type);
  }
  Vec2 corner = ImageHitUv(frame, UiImageType::Tiled, {-45, -45});
  EXPECT_FLOAT_EQ(corner.x, 0.25f) << "5 units into the left border are 5 of its pixels";
}

class UnreadableImages : public ::testing::Test {
 protected:
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
};

TEST_F(UnreadableImages, AHitThresholdOnAnImageWithoutPixelsLetsThePointerHitWithoutReadingThem) {
  CanvasUpdateRegistry::Instance().Clear();
  SceneObject* canvas = scene_.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  SceneObject* o = scene_.CreateObject("Image", canvas);
  o->AddComponent<RectTransform>()->SetSizeDelta({100, 50});
  auto* image = o->AddComponent<UiImage>();
  auto broken = std::make_shared<Image>(4, 4);
  broken->pixels.clear();  // says 4 x 4, holds nothing
  auto sprite = std::make_shared<Sprite>(broken, SpriteSettings{});
  image->SetSprite(sprite);
  image->SetAlphaHitTestMinimumThreshold(0.5f);
  EXPECT_FALSE(SpriteData::Readable(*sprite));
  EXPECT_EQ(SpriteData::SampleAlpha(*sprite, {0.5f, 0.5f}), 0);
  EXPECT_TRUE(image->IsRaycastLocationValid({360, 640}, nullptr));
}

TEST(ScrollGeometry, TheToleranceDecidesWhetherATinyOvershootIsCorrected) {
  const UiBounds view{{0, 0}, {100, 100}};
  struct Case {
    float shift;  // the content's left edge right of the view's by this much
    float tolerance;
    float offset;
  };
  const Case cases[] = {
      {0.0005f, 0.001f, 0}, {0.0005f, 0, -0.0005f}, {0.002f, 0.001f, -0.002f}, {0, 0, 0}, {-0.0005f, 0, 0},
  };
  for (const Case& c : cases) {
    const UiBounds content{{50 + c.shift, 0}, {200, 100}};
    Vec2 offset = ScrollOffset(view, content, {}, true, true, c.tolerance);
    EXPECT_NEAR(offset.x, c.offset, 1e-5f) << c.shift << " with " << c.tolerance;
    EXPECT_EQ(offset.y, 0);
  }
  EXPECT_EQ(ScrollOffset(view, {{50.5f, 0}, {200, 100}}, {}, false, true, 0).x, 0) << "an axis that does not scroll";
}

TEST(ScrollGeometry, ContentAllButAsLargeAsTheViewIsAtAnEndNotFarBeyondIt) {
  const UiBounds view{{0, 0}, {100, 100}};
  const UiBounds content{{0.5f, 0}, {100.00001f, 100}};
  EXPECT_EQ(NormalizedScrollPosition(view, content, 0), 0.0f);
  EXPECT_EQ(NormalizedScrollPosition(view, {{-0.5f, 0}, {100.00001f, 100}}, 0), 1.0f);
  EXPECT_FLOAT_EQ(NormalizedScrollPosition(view, {{-25, 0}, {150, 100}}, 0), 1.0f);
  EXPECT_FLOAT_EQ(NormalizedScrollPosition(view, {{0, 0}, {150, 100}}, 0), 0.5f);
}

}  // namespace
}  // namespace engine
