#pragma once
// The addresses the game opens: the privacy-policy page, the game's page in the app store and the
// support mail address. They are data, read from a small settings file in the asset folder:
//   {"privacyPolicyUrl": "https://...", "marketLink": "market://...", "supportEmail": "..."}
#include <filesystem>
#include <string>

namespace BriskoGames::NolvexProject {

struct LinkSettings {
  static constexpr const char* kAssetPath = "settings/links.json";

  std::string privacyPolicyUrl;
  std::string marketLink;
  std::string supportEmail;

  // Throws std::runtime_error naming the file and the key when the file is missing, is not JSON,
  // or a key is not an address the phone would open.
  static LinkSettings Read(const std::filesystem::path& file);
  // The settings at kAssetPath of the current asset folder, read once per folder. When they
  // can't be read the error is logged each time and every address is empty, which the phone
  // refuses to open: a broken file costs the links, never the game.
  static const LinkSettings& Load();
  // Forgets what was read (tests, a data reload).
  static void ClearCache();
};

}  // namespace BriskoGames::NolvexProject
