#pragma once
// Data assets referenced from scene data by path (sprites, sound records, hint scenarios ...).
// Each asset type registers one loader; an asset is loaded once per path and shared after.
// Paths are relative to the asset folder ("sprites/door.json"); a loader throws
// std::runtime_error naming the file when the data is bad.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <utility>

namespace engine {

class Assets {
 public:
  template <class T>
  using Loader = std::function<std::shared_ptr<T>(const std::string& path)>;

  template <class T>
  static void RegisterLoader(Loader<T> loader) {
    Loaders()[std::type_index(typeid(T))] = [loader](const std::string& path) -> std::shared_ptr<void> {
      return loader(path);
    };
  }

  template <class T>
  static bool HasLoader() {
    return Loaders().count(std::type_index(typeid(T))) != 0;
  }

  template <class T>
  static std::shared_ptr<T> Load(const std::string& path) {
    auto key = std::make_pair(std::type_index(typeid(T)), path);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return std::static_pointer_cast<T>(it->second);
    auto loader = Loaders().find(std::type_index(typeid(T)));
    if (loader == Loaders().end()) throw std::runtime_error("no loader for the asset type of " + path);
    auto asset = loader->second(path);
    cache[key] = asset;
    return std::static_pointer_cast<T>(asset);
  }

  // The file behind an asset path, inside the asset folder of the running engine (or the
  // folder set here for tools and tests that run without one).
  static std::filesystem::path Resolve(const std::string& path);
  static void SetRoot(std::filesystem::path root);
  static std::filesystem::path Root();
  // The folder of baked vector pictures of the running engine (engine/shape_cache.h); empty when
  // there is none, and recipes are rasterized at load.
  static std::filesystem::path ShapeCache();

  template <class T>
  static bool IsLoaded(const std::string& path) {
    return Cache().count(std::make_pair(std::type_index(typeid(T)), path)) != 0;
  }
  // Puts an asset loaded elsewhere (on a worker thread) in the cache; one already there stays.
  template <class T>
  static void Store(const std::string& path, std::shared_ptr<T> asset) {
    Cache().emplace(std::make_pair(std::type_index(typeid(T)), path), std::move(asset));
  }

  // Forgets every loaded asset (tests, and a scene reload).
  static void ClearCache() { Cache().clear(); }
  // Forgets the assets that nothing but the cache holds any more (an asset kept only by another
  // unused one goes too); a later Load reads them again. Returns how many went.
  static std::size_t UnloadUnused();
  // How many assets the cache holds, and the bytes of the decoded pictures among them.
  static std::size_t LoadedCount() { return Cache().size(); }
  static std::size_t LoadedPictureBytes();

 private:
  using AnyLoader = std::function<std::shared_ptr<void>(const std::string&)>;
  static std::map<std::type_index, AnyLoader>& Loaders() {
    static std::map<std::type_index, AnyLoader> loaders;
    return loaders;
  }
  static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& Cache() {
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
    return cache;
  }
};

}  // namespace engine
