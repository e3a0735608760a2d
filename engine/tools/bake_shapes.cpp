// Rasterizes every vector recipe of an asset folder into a folder of baked pictures
// (engine/shape_cache.h), so the game reads them instead of rasterizing at load.
//
//   nolvex_bake_shapes ASSET_DIR OUT_DIR
//
// An entry already there for a recipe is kept; entries that no recipe needs any more go. A recipe
// that does not load is named on stderr and left to the game's load to report.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/shape_cache.h"
#include "engine/sprite.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sprite made of shapes rather than of a PNG; its size, or 0 x 0 when it gives none the loader
// takes.
bool IsRecipe(const std::string& text, int& width, int& height) {
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (!j.is_object() || !j.contains("size") || j.contains("image")) return false;
  const auto& size = j["size"];
  const bool given = size.is_array() && size.size() == 2 && size[0].is_number() && size[1].is_number();
  width = given ? static_cast<int>(size[0].get<double>()) : 0;
  height = given ? static_cast<int>(size[1].get<double>()) : 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: nolvex_bake_shapes ASSET_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path assets = argv[1], out = argv[2];
  std::vector<fs::path> recipes;
  for (const auto& entry : fs::recursive_directory_iterator(assets)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") recipes.push_back(entry.path());
  }
  std::sort(recipes.begin(), recipes.end());
  fs::create_directories(out);

  std::mutex lock;
  std::set<fs::path> needed;
  int baked = 0, failed = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < recipes.size(); i = next++) {
      const std::string text = Contents(recipes[i]);
      int width = 0, height = 0;
      if (!IsRecipe(text, width, height)) continue;
      try {
        const bool present = engine::ShapeCache::Read(out, text, width, height).has_value();
        if (!present) {
          // Rasterized afresh: the folder is not asked.
          const auto sprite = engine::Sprite::LoadFile(recipes[i]);
          // A recipe saved meanwhile is left to the next build.
          if (Contents(recipes[i]) != text) continue;
          engine::ShapeCache::Write(out, text, *sprite->GetImage());
        }
        std::lock_guard guard(lock);
        needed.insert(engine::ShapeCache::EntryName(text));
        baked += present ? 0 : 1;
      } catch (const std::exception& e) {
        std::lock_guard guard(lock);
        std::cerr << "nolvex_bake_shapes: " << e.what() << "\n";
        ++failed;
      }
    }
  };
  // The build runs beside others: a few threads are enough.
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < std::clamp(std::thread::hardware_concurrency(), 1u, 4u); ++i) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  int removed = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".shape" && !needed.count(entry.path().filename())) {
      fs::remove(entry.path());
      ++removed;
    }
  }
  std::cout << "nolvex_bake_shapes: " << needed.size() << " pictures (" << baked << " new, " << removed << " removed, "
            << failed << " recipes that do not load)\n";
  return 0;
}
