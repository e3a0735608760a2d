#pragma once
// What the room contract reads from the game's data: the main scene's level list, the
// translation keys a level's template uses (its own and those of every template it includes),
// the lines of its dialogue in the language tables, and which of them a language lacks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace BriskoGames::NolvexProject::Testing {

// A data file of the folder; comments allowed, as the game reads them.
inline nlohmann::json ReadData(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("can't read " + file.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
}

struct ListedLevel {
  int id = 0;
  std::string path;   // "Levels/Level004.json", of the data folder
  std::string name;   // "Level004"
  bool room = false;  // a room, not a comic
};

namespace detail {

inline void CollectLevels(const nlohmann::json& node, std::vector<ListedLevel>& levels) {
  const bool listed =
      node.is_object() && node.contains("_levels") && node.contains("type") && node["type"] == "LevelsController";
  if (listed) {
    for (const nlohmann::json& path : node["_levels"]) {
      ListedLevel level;
      level.id = static_cast<int>(levels.size());
      level.path = path.get<std::string>();
      level.name = std::filesystem::path(level.path).stem().string();
      level.room = level.path.find("Levels") != std::string::npos;  // as the level list tells them apart
      levels.push_back(level);
    }
    return;
  }
  if (node.is_structured()) {
    for (const nlohmann::json& child : node) CollectLevels(child, levels);
  }
}

}  // namespace detail

// A test's parameter shows as its file.
inline void PrintTo(const ListedLevel& level, std::ostream* os) {
  *os << level.path;
}

// The "_levels" of the main scene's LevelsController, in order.
inline std::vector<ListedLevel> MainSceneLevels(const std::filesystem::path& assets) {
  std::vector<ListedLevel> levels;
  detail::CollectLevels(ReadData(assets / "scenes/main.json"), levels);
  return levels;
}

// The index of the level named `name` ("Level010") in the main scene's list; -1 when unlisted.
inline int ListedId(const std::filesystem::path& assets, const std::string& name) {
  for (const ListedLevel& level : MainSceneLevels(assets)) {
    if (level.name == name) return level.id;
  }
  return -1;
}

namespace detail {

inline void CollectTranslationKeys(const std::filesystem::path& assets, const nlohmann::json& node,
                                   std::set<std::string>& keys, std::set<std::string>& read) {
  if (node.is_array()) {
    for (const nlohmann::json& child : node) CollectTranslationKeys(assets, child, keys, read);
    return;
  }
  if (!node.is_object()) return;
  for (const auto& [field, value] : node.items()) {
    std::string lower = field;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool isKey = lower.size() >= 14 && lower.compare(lower.size() - 14, 14, "translationkey") == 0;
    if (isKey && value.is_string() && !value.get<std::string>().empty()) keys.insert(value.get<std::string>());
    if (field == "template" && value.is_string() && read.insert(value.get<std::string>()).second) {
      CollectTranslationKeys(assets, ReadData(assets / value.get<std::string>()), keys, read);
    }
    CollectTranslationKeys(assets, value, keys, read);
  }
}

}  // namespace detail

// Every value of a field named "...translationKey" in the template and in the templates it
// includes, overrides too.
inline std::set<std::string> TranslationKeysOf(const std::filesystem::path& assets, const std::string& templatePath) {
  std::set<std::string> keys;
  std::set<std::string> read;
  detail::CollectTranslationKeys(assets, ReadData(assets / templatePath), keys, read);
  return keys;
}

struct Language {
  std::string name;
  std::map<std::string, std::string> texts;
};

// The languages of translations/languages.json with their tables.
inline std::vector<Language> Languages(const std::filesystem::path& assets) {
  std::vector<Language> languages;
  const nlohmann::json list = ReadData(assets / "translations/languages.json");
  for (const auto& entry : list["languages"]) {
    Language language{entry["name"].get<std::string>(), {}};
    const nlohmann::json table = ReadData(assets / "translations" / entry["texts"].get<std::string>());
    for (const auto& [key, text] : table.items()) {
      language.texts[key] = text.is_string() ? text.get<std::string>() : text.dump();
    }
    languages.push_back(std::move(language));
  }
  return languages;
}

// Room NNN's dialogue lines "DialogsLevelNNN#k" that some language has: every language must have
// each of them, numbered from 0 without a gap.
inline std::set<std::string> DialogueKeysOf(const std::vector<Language>& languages, const std::string& levelName) {
  std::set<std::string> keys;
  int last = -1;
  const std::regex line("Dialogs" + levelName + "#([0-9]+)");
  for (const Language& language : languages) {
    for (const auto& [key, text] : language.texts) {
      std::smatch number;
      if (!std::regex_match(key, number, line)) continue;
      keys.insert(key);
      last = std::max(last, std::stoi(number[1].str()));
    }
  }
  for (int k = 0; k <= last; ++k) keys.insert("Dialogs" + levelName + "#" + std::to_string(k));
  return keys;
}

// "Russian has no \"Level004Tutorial\"" for every key of the level that a language lacks or
// leaves empty.
inline std::vector<std::string> MissingTranslations(const std::filesystem::path& assets, const ListedLevel& level) {
  const std::vector<Language> languages = Languages(assets);
  std::set<std::string> keys = TranslationKeysOf(assets, level.path);
  const std::set<std::string> lines = DialogueKeysOf(languages, level.name);
  keys.insert(lines.begin(), lines.end());
  std::vector<std::string> missing;
  for (const Language& language : languages) {
    for (const std::string& key : keys) {
      auto it = language.texts.find(key);
      if (it == language.texts.end() || it->second.empty())
        missing.push_back(language.name + " has no \"" + key + "\"");
    }
  }
  return missing;
}

}  // namespace BriskoGames::NolvexProject::Testing
