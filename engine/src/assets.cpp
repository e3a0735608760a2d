#include "engine/assets.h"

#include "engine/engine.h"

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

std::filesystem::path Assets::Resolve(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_absolute()) return p;
  return Root() / p;
}

}  // namespace engine
