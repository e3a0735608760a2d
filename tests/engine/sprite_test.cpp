/*
 * Checks sprites from the pixels up: shapes are rasterized, PNG and JSON files become sprites with
 * their settings, and the asset cache shares, preloads and unloads them. The cache tests use one
 * process-wide root and cache, so each registers the loader, sets the root and clears the cache
 * before its first load, then clears and resets at its end. Sprites made on other threads are
 * compared with a direct Sprite::LoadFile, which goes past the cache.
 */
#include "engine/sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/assets.h"

namespace engine {
namespace {

const std::filesystem::path kSprites = std::filesystem::path(NOLVEX_TEST_DATA) / "sprites";

// Pixel of an image by sprite coordinates (y up from the bottom row).
Rgba8 PixelUp(const Image& image, int x, int yUp) {
  // Images store the top row first, so in a picture 10 high, yUp 0 is row 9.
  return image.At(x, image.height - 1 - yUp);
}

// Sets no kind, outline or radius, so the shape relies on the defaults being a plain rectangle.
Shape MakeRect(Rect r, Color fill) {
  Shape s;
  s.rect = r;
  s.fill = fill;
  return s;
}

TEST(Shapes, CoverageInsideOutsideAndOnEdges) {
  // The edge is at 2 + 6.5 = 8.5, so column 8 is half covered and column 9 not at all.
  Shape rect = MakeRect({2, 2, 6.5f, 6}, {1, 0, 0, 1});  // right edge halfway through column 8
  Shape circle;
  circle.kind = Shape::Kind::Ellipse;
  circle.rect = {10, 0, 10, 10};  // radius 5 around (15, 5)
  circle.fill = {0, 0, 1, 1};
  Image image = RasterizeShapes(20, 10, {rect, circle});

  // Alpha is given as a range because edge pixels depend on how coverage is sampled. Half of 255
  // is 127.5, so the rectangle's edge may be 120 to 136. The rim pixel's centre (18.5, 8.5) is
  // 4.95 from the circle's centre, almost on the radius of 5, and gets a wider range.
  struct Case {
    int x, y;
    int alphaMin, alphaMax;
    const char* what;
  };
  const Case cases[] = {
      {4, 4, 255, 255, "rect inside"},
      {0, 0, 0, 0, "rect outside"},
      {8, 4, 120, 136, "rect edge through the pixel's middle"},
      {9, 4, 0, 0, "just past the rect"},
      {15, 5, 255, 255, "circle centre"},
      {10, 0, 0, 0, "circle's box corner"},
      {18, 8, 60, 200, "circle rim"},
      {13, 2, 255, 255, "inside the circle"},
  };
  for (const Case& c : cases) {
    int a = PixelUp(image, c.x, c.y).a;
    EXPECT_GE(a, c.alphaMin) << c.what;
    EXPECT_LE(a, c.alphaMax) << c.what;
  }
  // Partly covered pixels keep the full colour; only alpha carries coverage.
  EXPECT_EQ(PixelUp(image, 8, 4).r, 255);
  // With colour multiplied by alpha this would be well below 255, and edges would darken when
  // blended again.
  EXPECT_EQ(PixelUp(image, 18, 8).b, 255);
}

TEST(Shapes, OutlineLayersAndPolygons) {
  Shape framed = MakeRect({0, 0, 20, 20}, {0, 1, 0, 1});
  framed.outline = {0, 0, 0, 1};
  // Pixel 1 from the left falls in the band of 3 and pixel 5 is past it, which the first two
  // checks rely on.
  framed.outlineWidth = 3;
  Shape rounded;
  rounded.kind = Shape::Kind::RoundedRect;
  rounded.rect = {20, 0, 20, 20};
  // The corner's arc is centred on (28, 8). The corner pixel's centre (20.5, 0.5) is 10.6 away,
  // more than 8, so it is cut.
  rounded.radius = 8;
  rounded.fill = {1, 1, 0, 1};
  Shape triangle;
  triangle.kind = Shape::Kind::Polygon;
  // The slope runs where x + (y - 20) is 20. For (3, 23) the sum is 6, inside; for (16, 36) it is
  // 32, outside.
  triangle.points = {{0, 20}, {20, 20}, {0, 40}};
  triangle.fill = {1, 0, 1, 1};
  Shape over = MakeRect({10, 10, 4, 4}, {0, 0, 1, 0.5f});  // half-transparent blue over the green
  // Later shapes are drawn over earlier ones, so the blue has to follow the green frame to blend
  // with it.
  Image image = RasterizeShapes(40, 40, {framed, rounded, triangle, over});

  EXPECT_EQ(PixelUp(image, 1, 10), (Rgba8{0, 0, 0, 255})) << "outline band";
  EXPECT_EQ(PixelUp(image, 5, 5), (Rgba8{0, 255, 0, 255})) << "fill inside the band";
  Rgba8 mixed = PixelUp(image, 11, 11);
  // Half blue over full green leaves 127.5 of each, and the result stays opaque because the green
  // beneath was.
  EXPECT_NEAR(mixed.g, 128, 2);
  EXPECT_NEAR(mixed.b, 128, 2);
  EXPECT_EQ(mixed.a, 255);
  EXPECT_EQ(PixelUp(image, 20, 0).a, 0) << "rounded corner is cut";
  EXPECT_EQ(PixelUp(image, 30, 10), (Rgba8{255, 255, 0, 255}));
  EXPECT_EQ(PixelUp(image, 3, 23), (Rgba8{255, 0, 255, 255})) << "inside the triangle";
  EXPECT_EQ(PixelUp(image, 16, 36).a, 0) << "beyond the triangle's slope";
}

TEST(Sprite, PngLoadsWithDefaults) {
  auto sprite = Sprite::LoadFile(kSprites / "quad.png");
  EXPECT_EQ(sprite->PixelSize().x, 4);
  EXPECT_EQ(sprite->PixelSize().y, 2);
  EXPECT_FLOAT_EQ(sprite->PixelsPerUnit(), 100);
  EXPECT_EQ(sprite->Pivot(), (Vec2{0.5f, 0.5f}));
  // 4 pixels at 100 a unit. The bounds then start half a size left of and below the pivot, as it
  // is in the middle.
  EXPECT_FLOAT_EQ(sprite->Size().x, 0.04f);
  EXPECT_EQ(sprite->LocalBounds(), (Rect{-0.02f, -0.01f, 0.04f, 0.02f}));
  const Image& image = *sprite->GetImage();
  EXPECT_EQ(image.At(0, 0), (Rgba8{255, 0, 0, 255}));  // stored top row first
  EXPECT_EQ(image.At(3, 0), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(image.At(0, 1), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(image.At(3, 1).a, 0);
}

TEST(Sprite, JsonSettingsAndTextureRect) {
  auto left = Sprite::LoadFile(kSprites / "quad_left.json");
  EXPECT_EQ(left->TextureRect(), (Rect{0, 1, 2, 1}));
  // Only the rectangle's 2 columns count, not the image's 4, so the scale here is one pixel a
  // unit.
  EXPECT_FLOAT_EQ(left->Size().x, 2);
  // The rect is counted from the bottom, so y = 1 is the image's top row, the red one.
  Vec2 uv = left->Uv({0.5f, 0.5f});
  // The point is half a pixel into the rectangle, not its middle: (0 + 0.5) / 4 = 0.125. Up from
  // the bottom it is (1 + 0.5) / 2 = 0.75, and v counts from the top, which gives 0.25.
  EXPECT_FLOAT_EQ(uv.x, 0.125f);
  EXPECT_FLOAT_EQ(uv.y, 0.25f);

  auto sliced = Sprite::LoadFile(kSprites / "quad_sliced.json");
  EXPECT_EQ(sliced->Border(), (SpriteBorder{1, 0, 1, 0}));
  EXPECT_EQ(sliced->Pivot(), (Vec2{0, 0}));
  EXPECT_FLOAT_EQ(sliced->PixelsPerUnit(), 2);

  auto lamp = Sprite::LoadFile(kSprites / "lamp.json");
  EXPECT_EQ(lamp->PixelSize(), (Vec2{64, 96}));
  EXPECT_EQ(lamp->Pivot(), (Vec2{0.5f, 0}));
  const Image& image = *lamp->GetImage();
  EXPECT_EQ(PixelUp(image, 31, 2), (Rgba8{0x5a, 0x46, 0x32, 255})) << "stem";
  // The cap and the shade both cover this point, so the red shows that the recipe's shapes keep
  // their order.
  EXPECT_NEAR(PixelUp(image, 32, 88).r, 230, 1) << "red cap drawn over the shade";
  EXPECT_EQ(PixelUp(image, 2, 2).a, 0);
}

TEST(Sprite, BadFilesFailNamingTheFile) {
  struct Case {
    const char* file;
    const char* fault;
  };
  // Each fault is only a part of the message, so wording around it may change. The file asked for
  // must be named too: for missing_image.json the text has to hold both that name and the picture
  // it points to.
  const Case cases[] = {
      {"bad_type.json", "shape 1: unknown type 'circel'"},
      {"bad_syntax.json", "not valid JSON"},
      {"bad_key.json", "unknown key 'outlinewidth'"},
      {"missing_image.json", "nowhere.png"},
      {"bad_rect.json", "outside"},
      {"broken.png", "cannot read"},
      {"no_such_sprite.json", "cannot open"},
      {"no_such_sprite.png", "no such file"},
      {"quad.bmp", "a sprite is a .png or .json file"},
  };
  for (const Case& c : cases) {
    try {
      Sprite::LoadFile(kSprites / c.file);
      // Reached only if nothing was thrown. An exception of another type than runtime_error is not
      // caught below and fails the test as well.
      ADD_FAILURE() << c.file << " loaded";
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(c.file), std::string::npos) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

TEST(Sprite, AssetLoaderPicksByEndingAndShares) {
  RegisterSpriteLoader();
  Assets::SetRoot(kSprites);
  Assets::ClearCache();
  auto png = Assets::Load<Sprite>("quad.png");
  auto json = Assets::Load<Sprite>("lamp.json");
  EXPECT_EQ(png->PixelSize(), (Vec2{4, 2}));
  EXPECT_EQ(json->PixelSize(), (Vec2{64, 96}));
  // The name is the path as asked for, without the root.
  EXPECT_EQ(json->Name(), "lamp.json");
  // Compares pointers: the second load must give the same object, not an equal one.
  EXPECT_EQ(Assets::Load<Sprite>("lamp.json"), json);
  EXPECT_THROW(Assets::Load<Sprite>("bad_type.json"), std::runtime_error);
  Assets::ClearCache();
  Assets::SetRoot({});
}

TEST(Sprite, PreloadingDecodesOnWorkersWhatTheLoaderWouldAndLeavesFailuresToIt) {
  RegisterSpriteLoader();
  Assets::SetRoot(kSprites);
  Assets::ClearCache();
  // Loaded before the preload and kept, so the pointer check can tell whether the preload replaced
  // it.
  auto earlier = Assets::Load<Sprite>("quad.png");
  // The two broken files must not make this call throw, nor stop the good ones beside them from
  // being stored.
  PreloadSprites({"quad.png", "lamp.json", "quad_left.json", "bad_type.json", "missing_image.json"});
  EXPECT_EQ(Assets::Load<Sprite>("quad.png"), earlier) << "a loaded sprite is kept";
  for (const char* path : {"lamp.json", "quad_left.json"}) {
    EXPECT_TRUE(Assets::IsLoaded<Sprite>(path)) << path;
  }
  const auto preloaded = Assets::Load<Sprite>("lamp.json");
  // Goes past the cache, so the comparison is with a separately decoded picture and not with the
  // preloaded one itself.
  const auto direct = Sprite::LoadFile(kSprites / "lamp.json", "lamp.json");
  EXPECT_EQ(preloaded->PixelSize(), direct->PixelSize());
  EXPECT_EQ(preloaded->GetImage()->pixels, direct->GetImage()->pixels) << "the same picture as a load on this thread";
  // A failure leaves no entry behind, so the next load reads the file again and throws the error
  // where the caller can handle it.
  EXPECT_FALSE(Assets::IsLoaded<Sprite>("bad_type.json"));
  EXPECT_THROW(Assets::Load<Sprite>("bad_type.json"), std::runtime_error) << "its real load reports it";
  Assets::ClearCache();
  Assets::SetRoot({});
}

TEST(Sprite, APrefetchDecodesAheadAndStoresOnlyWhenCommitted) {
  RegisterSpriteLoader();
  Assets::SetRoot(kSprites);
  Assets::ClearCache();
  { SpritePrefetch dropped({"lamp.json"}); }
  // The prefetch was destroyed at once, and whatever it had decoded went with it.
  EXPECT_FALSE(Assets::IsLoaded<Sprite>("lamp.json")) << "dropped without a commit";
  SpritePrefetch prefetch({"lamp.json", "quad.png", "bad_type.json"});
  // The broken file is passed over here without an exception, and the other two are stored.
  prefetch.Commit();
  EXPECT_TRUE(Assets::IsLoaded<Sprite>("lamp.json"));
  EXPECT_TRUE(Assets::IsLoaded<Sprite>("quad.png"));
  EXPECT_FALSE(Assets::IsLoaded<Sprite>("bad_type.json"));
  EXPECT_EQ(Assets::Load<Sprite>("lamp.json")->GetImage()->pixels,
            Sprite::LoadFile(kSprites / "lamp.json", "lamp.json")->GetImage()->pixels);
  prefetch.Commit();  // a second commit changes nothing
  Assets::ClearCache();
  Assets::SetRoot({});
}

// What the cache may drop: only assets nothing else holds, an asset that only an unused one held
// in the next round, and a dropped asset loads afresh.
TEST(Sprite, UnloadingUnusedAssetsKeepsWhatIsHeldAndDropsTheRest) {
  RegisterSpriteLoader();
  Assets::SetRoot(kSprites);
  Assets::ClearCache();
  // A second kind of asset that owns a sprite, to make a chain inside the cache.
  struct Holder {
    std::shared_ptr<Sprite> sprite;
  };
  // The loader itself calls Assets::Load, so loading one Holder adds two assets: the Holder and
  // its sprite under the same path.
  Assets::RegisterLoader<Holder>(
      [](const std::string& path) { return std::make_shared<Holder>(Holder{Assets::Load<Sprite>(path)}); });
  auto held = Assets::Load<Sprite>("quad.png");
  Assets::Load<Sprite>("lamp.json");
  Assets::Load<Holder>("quad_left.json");  // holds its sprite, and nothing holds it
  const std::size_t heldBytes = held->GetImage()->pixels.size();
  // The two sprites loaded directly, the Holder and the sprite it holds.
  EXPECT_EQ(Assets::LoadedCount(), 4u);
  EXPECT_GT(Assets::LoadedPictureBytes(), heldBytes);

  // One call drops the whole chain: the lamp and the Holder at first, then the sprite that only
  // the Holder kept. A single round would have given 2.
  EXPECT_EQ(Assets::UnloadUnused(), 3u);
  EXPECT_TRUE(Assets::IsLoaded<Sprite>("quad.png"));
  for (const char* path : {"lamp.json", "quad_left.json"}) EXPECT_FALSE(Assets::IsLoaded<Sprite>(path)) << path;
  EXPECT_FALSE(Assets::IsLoaded<Holder>("quad_left.json"));
  // What is left is one picture of 4 x 2 pixels at 4 bytes each, 32 bytes.
  EXPECT_EQ(Assets::LoadedPictureBytes(), heldBytes);
  EXPECT_EQ(Assets::Load<Sprite>("quad.png"), held);
  EXPECT_EQ(Assets::UnloadUnused(), 0u) << "a second pass finds nothing more";

  // This was the last reference outside the cache, so the same call that found nothing a moment
  // ago now drops the sprite.
  held.reset();
  EXPECT_EQ(Assets::UnloadUnused(), 1u);
  EXPECT_EQ(Assets::LoadedCount(), 0u);
  EXPECT_EQ(Assets::LoadedPictureBytes(), 0u);
  EXPECT_EQ(Assets::Load<Sprite>("lamp.json")->PixelSize(), (Vec2{64, 96})) << "read again after the unload";
  Assets::ClearCache();
  Assets::SetRoot({});
}

// The look-ahead at the next level keeps the sprites it found loaded through an unload in between
// (the level they came with goes first), and lets them go once committed.
TEST(Sprite, APrefetchHoldsTheSpritesAlreadyLoadedUntilItsCommit) {
  RegisterSpriteLoader();
  Assets::SetRoot(kSprites);
  Assets::ClearCache();
  // A plain pointer on purpose: a shared one would hold the sprite itself, and the unload below
  // would prove nothing about the prefetch.
  const Sprite* shared = Assets::Load<Sprite>("quad.png").get();
  SpritePrefetch prefetch({"quad.png", "lamp.json"});
  // At this point only the prefetch holds quad.png besides the cache.
  Assets::UnloadUnused();
  ASSERT_TRUE(Assets::IsLoaded<Sprite>("quad.png"));
  EXPECT_EQ(Assets::Load<Sprite>("quad.png").get(), shared);
  prefetch.Commit();
  EXPECT_TRUE(Assets::IsLoaded<Sprite>("lamp.json"));
  // The prefetch object is still alive here, so the count of 2 shows that Commit released its
  // references and not its destructor.
  EXPECT_EQ(Assets::UnloadUnused(), 2u) << "nothing holds them after the commit";
  Assets::ClearCache();
  Assets::SetRoot({});
}

TEST(Sprite, SettingsAreChecked) {
  auto image = std::make_shared<const Image>(4, 4);
  // 2 + 4 = 6 reaches past the image's 4 columns.
  EXPECT_THROW(Sprite(image, SpriteSettings{.rect = {2, 2, 4, 1}}), std::invalid_argument);
  EXPECT_THROW(Sprite(image, SpriteSettings{.pixelsPerUnit = 0}), std::invalid_argument);
  // The side borders take 3 + 2 = 5 of 4 columns. Below, 2 + 2 = 4 is accepted, so borders may
  // meet and leave no middle.
  EXPECT_THROW(Sprite(image, SpriteSettings{.border = {3, 0, 2, 0}}), std::invalid_argument);
  EXPECT_NO_THROW(Sprite(image, SpriteSettings{.border = {2, 0, 2, 0}}));
}

}  // namespace
}  // namespace engine
