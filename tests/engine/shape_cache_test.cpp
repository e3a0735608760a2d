// Baked pictures of vector recipes: the build's match a fresh rasterization, and a picture is
// served only for exactly its recipe, never when the recipe changed or the entry is damaged.
#include "engine/shape_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/sprite.h"
#include "temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using BriskoGames::NolvexProject::Testing::TempDir;

// The tests below give pictures of this recipe as 64 x 96, the size it rasterizes to; a picture of
// another size is refused.
const fs::path kLamp = fs::path(NOLVEX_TEST_DATA) / "sprites" / "lamp.json";

// The whole file, byte for byte: an entry is looked up by the recipe's exact bytes, so a text-mode
// read that changed line ends could miss it. A file that cannot be opened gives an empty string,
// not an error.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and the
// next read sees all of it.
void Save(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A picture no rasterization makes: served, it can only have come from the folder.
Image Marked(int width, int height) {
  Image image(width, height);
  // The cast wraps at 256: bytes 0, 1 and 2 are 3, 10 and 17, byte 36 is 255 and byte 37 is 6.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

// Loads with no baked folder named, which makes it the reference for the fallback checks. The
// pixels are returned as a copy, since the sprite is gone when the call ends.
std::vector<uint8_t> Fresh(const fs::path& recipe) {
  return Sprite::LoadFile(recipe)->GetImage()->pixels;
}

// Depends on the build having filled the baked folder from the present assets: a recipe edited
// since then has no entry for its new bytes and fails here.
TEST(ShapeCache, TheBuildsPicturesAreAFreshRasterizationOfEveryRecipe) {
  const fs::path baked = NOLVEX_SHAPE_CACHE_DIR;
  int recipes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(NOLVEX_ASSET_DIR)) {
    EXPECT_NE(entry.path().extension(), ".shape") << entry.path() << ": a picture baked into the sources";
    if (entry.path().extension() != ".json") continue;
    const std::string bytes = Bytes(entry.path());
    // The last arguments turn exceptions off and allow comments. A file that does not parse
    // becomes a discarded value, which is no object, so the next line skips it.
    const auto j = nlohmann::json::parse(bytes, nullptr, false, true);
    // What counts as a recipe: an object with a "size" and no "image". Other JSON, and sprites cut
    // from a picture file, have nothing to bake.
    if (!j.is_object() || !j.contains("size") || j.contains("image")) continue;
    ++recipes;
    const auto fresh = Sprite::LoadFile(entry.path());
    const Image& image = *fresh->GetImage();
    // The entry is read directly before the load is tried, because a load falls back to
    // rasterizing and would give the right pixels even with no entry there.
    const auto read = ShapeCache::Read(baked, bytes, image.width, image.height);
    ASSERT_TRUE(read) << entry.path() << " has no baked picture in " << baked;
    EXPECT_EQ(read->pixels, image.pixels) << entry.path();
    EXPECT_EQ(Sprite::LoadFile(entry.path(), {}, baked)->GetImage()->pixels, image.pixels) << entry.path();
  }
  // Without this a wrong or empty asset folder would pass, as the loop would check nothing.
  EXPECT_GT(recipes, 100) << "the walk found the recipes";
}

// The three ways a sprite is loaded all ask the running engine's folder.
TEST(ShapeCache, EveryLoadServesAMatchingPictureWithoutRasterizing) {
  TempDir assets, baked;
  fs::copy_file(kLamp, assets.path / "lamp.json");
  // The size has to be the lamp's own 64 x 96, or the entry would be refused and each load would
  // rasterize.
  const Image marked = Marked(64, 96);
  ShapeCache::Write(baked.path, Bytes(kLamp), marked);
  // The loads below name no baked folder themselves; they can find it only through these options.
  Engine engine{EngineOptions{.headless = true, .assetDir = assets.path, .shapeCacheDir = baked.path}};
  RegisterSpriteLoader();
  // Each way ends in Assets::Load, so the same two checks fit all three. The preload and the
  // prefetch fill the asset cache first, and their last line only picks up what they stored.
  const std::vector<std::pair<const char*, std::function<std::shared_ptr<Sprite>()>>> loads = {
      {"Assets::Load", [] { return Assets::Load<Sprite>("lamp.json"); }},
      {"PreloadSprites",
       [] {
         PreloadSprites({"lamp.json"});
         return Assets::Load<Sprite>("lamp.json");
       }},
      {"SpritePrefetch",
       [] {
         SpritePrefetch prefetch({"lamp.json"});
         prefetch.Commit();
         return Assets::Load<Sprite>("lamp.json");
       }},
  };
  for (const auto& [name, load] : loads) {
    // Drops the sprite of the way before; otherwise the later two would be handed that one and
    // prove nothing.
    Assets::ClearCache();
    const auto sprite = load();
    EXPECT_EQ(sprite->GetImage()->pixels, marked.pixels) << name;
    // The pivot is not in the marked picture. It can come only from the recipe's JSON, which is
    // therefore still read when the pixels are served.
    EXPECT_EQ(sprite->Pivot(), (Vec2{0.5f, 0})) << name << ": the recipe's settings still apply";
  }
  Assets::ClearCache();
}

TEST(ShapeCache, AnEditedRecipeIsRasterizedAfresh) {
  TempDir assets, baked;
  const fs::path recipe = assets.path / "lamp.json";
  const std::string original = Bytes(kLamp);
  std::string edited = original;
  const std::size_t stem = edited.find("#5a4632");
  // Stops here if the lamp's stem colour is no longer in the file, since replace would throw on
  // npos.
  ASSERT_NE(stem, std::string::npos);
  edited.replace(stem, 7, "#32465a");  // the same length: only the bytes tell them apart

  struct Case {
    const char* what;
    std::function<void()> stale;  // leaves a picture of the original recipe in the folder
  };
  const Case cases[] = {
      {"the original's entry", [&] { ShapeCache::Write(baked.path, original, Marked(64, 96)); }},
      {"the original's entry under the edited recipe's name",
       [&] {
         ShapeCache::Write(baked.path, original, Marked(64, 96));
         // The lookup by name now succeeds, so the name alone must not decide: the entry has to be
         // refused for what is in it.
         fs::rename(baked.path / ShapeCache::EntryName(original), baked.path / ShapeCache::EntryName(edited));
       }},
  };
  for (const Case& c : cases) {
    // Also deletes the folder itself, hence the create after it. Each case starts with no entry
    // from the one before.
    fs::remove_all(baked.path);
    fs::create_directories(baked.path);
    c.stale();
    Save(recipe, edited);
    EXPECT_EQ(Sprite::LoadFile(recipe, {}, baked.path)->GetImage()->pixels, Fresh(recipe)) << c.what;
    // Shows that the edited colour reaches the pixels, so a picture of the original recipe could
    // not pass the check above.
    EXPECT_NE(Fresh(recipe), Fresh(kLamp)) << "the edit shows";
  }
}

TEST(ShapeCache, ADamagedOrMissingEntryFallsBackToRasterizing) {
  TempDir assets, baked;
  const fs::path recipe = assets.path / "lamp.json";
  fs::copy_file(kLamp, recipe);
  const std::string bytes = Bytes(recipe);
  const fs::path entry = baked.path / ShapeCache::EntryName(bytes);
  // Rewrites the whole entry through a string, so an edit may change its length as well as its
  // bytes.
  auto change = [&](std::function<void(std::string&)> edit) {
    std::string data = Bytes(entry);
    edit(data);
    Save(entry, data);
  };
  // The edits below rely on this layout of an entry: 32 bytes of header, the recipe's bytes, the
  // pixels, then a checksum at the very end. Bytes 0, 8 and 16 are in the header. A change of the
  // format has to be followed here, or an edit would hit another field than its case names.
  constexpr std::size_t kHeader = 32;

  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // Each case spoils one thing in a good entry, so a check missing from the read shows under its
  // own name. In the pixel case, offset 100 past the recipe is the red byte of pixel 25 of the
  // first row, at four bytes a pixel.
  const Case cases[] = {
      {"no entry", [&] { fs::remove(entry); }},
      {"no folder", [&] { fs::remove_all(baked.path); }},
      {"an empty file", [&] { Save(entry, ""); }},
      {"only the header", [&] { change([&](std::string& d) { d.resize(kHeader); }); }},
      {"one byte short", [&] { change([](std::string& d) { d.pop_back(); }); }},
      {"one byte more", [&] { change([](std::string& d) { d.push_back('x'); }); }},
      {"another kind of file", [&] { change([](std::string& d) { d[0] = 'X'; }); }},
      {"another rasterizer", [&] { change([](std::string& d) { d[8] ^= 1; }); }},
      {"another width", [&] { change([](std::string& d) { d[16] ^= 1; }); }},
      {"a pixel changed", [&] { change([&](std::string& d) { d[kHeader + bytes.size() + 100] ^= 0x10; }); }},
      {"the checksum changed", [&] { change([](std::string& d) { d.back() ^= 1; }); }},
      {"a folder in its place",
       [&] {
         // The file has to go first, as a folder cannot be created over it.
         fs::remove(entry);
         fs::create_directories(entry);
       }},
      {"a picture of another size", [&] { ShapeCache::Write(baked.path, bytes, Marked(32, 32)); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(baked.path);
    fs::create_directories(baked.path);
    ShapeCache::Write(baked.path, bytes, Marked(64, 96));
    // Proves the entry was being served before the damage; otherwise a cache that refuses
    // everything would pass every case.
    ASSERT_EQ(Sprite::LoadFile(recipe, {}, baked.path)->GetImage()->pixels, Marked(64, 96).pixels);
    c.damage();
    // Two separate promises: the read reports nothing instead of a damaged picture, and the load
    // then rasterizes without failing.
    EXPECT_FALSE(ShapeCache::Read(baked.path, bytes, 64, 96)) << c.what;
    EXPECT_EQ(Sprite::LoadFile(recipe, {}, baked.path)->GetImage()->pixels, Fresh(recipe)) << c.what;
  }
}

// The build's tool: a picture for each recipe (not for a sprite of a PNG, nor for other data), old
// pictures gone, a broken recipe
// named and left for the game's load to report.
TEST(ShapeCache, TheToolBakesEachRecipeAndDropsWhatNoRecipeNeeds) {
  TempDir assets, baked;
  const fs::path sprites = fs::path(NOLVEX_TEST_DATA) / "sprites";
  fs::create_directories(assets.path / "deep");
  // One file of each sort: a recipe, a sprite that uses a PNG, the PNG itself, and a recipe with
  // an unknown shape type. They lie one folder down, so the tool has to search below the root.
  for (const char* file : {"lamp.json", "quad_left.json", "quad.png", "bad_type.json"})
    fs::copy_file(sprites / file, assets.path / "deep" / file);
  Save(assets.path / "deep" / "dot.json", R"({"size": [8, 4], "shapes": [{"type": "circle", "fill": "#ff0000"}]})");
  Save(assets.path / "scene.json", R"({"objects": []})");
  // No file in the asset folder has these bytes, so the tool must delete the entry.
  ShapeCache::Write(baked.path, "{\"size\": [2, 2]}", Marked(2, 2));  // a recipe long gone

  // The quotes keep spaces in the paths from splitting an argument. The error stream is joined to
  // the output because popen reads only the latter.
  const std::string command =
      std::string("'") + NOLVEX_BAKE_SHAPES + "' '" + assets.path.string() + "' '" + baked.path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[512];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // Reached after the output is read to its end, so the tool cannot be stuck on a full pipe. Zero
  // means it exited with success although one recipe was broken.
  ASSERT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("bad_type.json"), std::string::npos) << output;

  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(baked.path)) entries.push_back(e.path().filename());
  // A folder is listed in no particular order, so both lists are sorted before they are compared.
  std::sort(entries.begin(), entries.end());
  // Exactly two entries: none for the PNG sprite, the scene or the broken recipe, and the old 2 x
  // 2 one is gone. Names follow from the bytes alone, so the lamp's source file gives the same
  // name as its copy.
  std::vector<fs::path> expected = {ShapeCache::EntryName(Bytes(sprites / "lamp.json")),
                                    ShapeCache::EntryName(Bytes(assets.path / "deep" / "dot.json"))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
  for (const char* file : {"lamp.json", "dot.json"}) {
    const fs::path recipe = assets.path / "deep" / file;
    const auto fresh = Sprite::LoadFile(recipe);
    // The size asked for comes from the fresh picture, 64 x 96 for the lamp and 8 x 4 for the dot.
    const auto read = ShapeCache::Read(baked.path, Bytes(recipe), fresh->GetImage()->width, fresh->GetImage()->height);
    ASSERT_TRUE(read) << file;
    EXPECT_EQ(read->pixels, fresh->GetImage()->pixels) << file;
  }
}

}  // namespace
}  // namespace engine
