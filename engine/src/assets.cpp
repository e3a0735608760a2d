/*
 * Works out where asset files lie and keeps the asset cache in check. A relative path is joined to
 * a root that is picked afresh at each call: the one set by hand, else the current engine's asset
 * directory, else "assets" under the working directory.
 */
#include "engine/assets.h"

#include <unordered_set>

#include "engine/engine.h"
#include "engine/sprite.h"

namespace engine {
namespace {
std::filesystem::path& OverrideRoot() {
  static std::filesystem::path root;
  return root;
}
}  // namespace

void Assets::SetRoot(std::filesystem::path root) {
  OverrideRoot() = std::move(root);
}

std::filesystem::path Assets::Root() {
  if (!OverrideRoot().empty()) return OverrideRoot();
  if (Engine* e = Engine::Current(); e && !e->Options().assetDir.empty()) return e->Options().assetDir;
  return std::filesystem::current_path() / "assets";
}

std::filesystem::path Assets::ShapeCache() {
  if (Engine* e = Engine::Current()) return e->Options().shapeCacheDir;
  return {};
}

std::filesystem::path Assets::Resolve(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  return Root() / p;
}

std::size_t Assets::UnloadUnused() {
  auto& cache = Cache();
  std::size_t gone = 0;
  // Dropping a sound record lets its clip go in the next round.
  for (std::size_t before = cache.size() + 1; cache.size() < before;) {
    before = cache.size();
    // A count of 1 means that only the cache still holds the asset. Rounds repeat until one
    // removes nothing.
    gone += std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
  }
  return gone;
}

std::size_t Assets::LoadedPictureBytes() {
  std::unordered_set<const Image*> seen;
  std::size_t bytes = 0;
  for (const auto& [key, asset] : Cache()) {
    if (key.first != std::type_index(typeid(Sprite))) continue;
    const Image* image = static_cast<const Sprite*>(asset.get())->GetImage().get();
    // Sprites can share an image, so each image is counted once, at its first sprite.
    if (image && seen.insert(image).second) bytes += image->pixels.size();
  }
  return bytes;
}

}  // namespace engine
