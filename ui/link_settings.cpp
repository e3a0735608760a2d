/*
 * Reads the game's link addresses from a JSON file and keeps the last good result for reuse. Load
 * resolves the asset path and returns the cached settings while that path stays the same;
 * otherwise it calls Read, which checks each key and throws on the first bad one. Load turns that
 * exception into a log line and empty settings, so its callers need no error handling.
 */
#include "ui/link_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/activity.h"
#include "engine/assets.h"
#include "engine/log.h"

namespace BriskoGames::NolvexProject {
namespace {

// The settings are valid only together with the path they were read from.
struct Cached {
  std::filesystem::path file;
  std::optional<LinkSettings> settings;
};

Cached& Cache() {
  static Cached cache;
  return cache;
}

}  // namespace

LinkSettings LinkSettings::Read(const std::filesystem::path& file) {
  const std::string where = "link settings " + file.string();
  std::ifstream in(file);
  if (!in) throw std::runtime_error(where + ": cannot open the file");
  nlohmann::json j;
  try {
    // The last two arguments make bad JSON throw and let the file contain comments.
    j = nlohmann::json::parse(in, nullptr, true, true);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(where + ": " + e.what());
  }
  if (!j.is_object()) throw std::runtime_error(where + ": the file must hold one object");
  auto text = [&](const char* key) -> std::string {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      throw std::runtime_error(where + ": \"" + key + "\" must be a non-empty string");
    }
    return it->get<std::string>();
  };
  // Checked here, so that a typo is reported at the first use and not as a refused tap later.
  auto address = [&](const char* key) {
    std::string value = text(key);
    if (!engine::Activity::IsOpenableAddress(value)) {
      throw std::runtime_error(where + ": \"" + key + "\" is not an address the phone opens: \"" + value + "\"");
    }
    return value;
  };
  LinkSettings s;
  s.privacyPolicyUrl = address("privacyPolicyUrl");
  s.marketLink = address("marketLink");
  s.supportEmail = text("supportEmail");
  // The '@' is tested separately because the second test only judges the finished mail address,
  // built here with a sample subject.
  if (s.supportEmail.find('@') == std::string::npos ||
      !engine::Activity::IsOpenableAddress(engine::Activity::MailAddress(s.supportEmail, "Bug Report"))) {
    throw std::runtime_error(where + ": \"supportEmail\" is not a mail address: \"" + s.supportEmail + "\"");
  }
  return s;
}

const LinkSettings& LinkSettings::Load() {
  static const LinkSettings kNone;
  Cached& cache = Cache();
  const std::filesystem::path file = engine::Assets::Resolve(kAssetPath);
  if (cache.settings && cache.file == file) return *cache.settings;
  try {
    LinkSettings read = Read(file);
    // Reached only when Read succeeded, so a failed read caches nothing and the next call tries
    // again.
    cache.file = file;
    cache.settings = std::move(read);
    return *cache.settings;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(e.what()) + "; the game's links are off");
    return kNone;
  }
}

// References handed out earlier by Load must not be used after this.
void LinkSettings::ClearCache() {
  Cache() = Cached{};
}

}  // namespace BriskoGames::NolvexProject
