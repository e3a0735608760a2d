#pragma once
// The main scene's text with its level list replaced, for tests that play long or odd lists in
// the real scene.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace BriskoGames::NolvexProject::Testing {

inline std::string MainSceneText() {
  std::ifstream in(std::string(NOLVEX_ASSET_DIR) + "/scenes/main.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string MainSceneWithLevels(const std::vector<std::string>& levels) {
  std::string scene = MainSceneText();
  const std::size_t from = scene.find("\"_levels\": [");
  const std::size_t to = scene.find(']', from);
  std::string list = "\"_levels\": [";
  for (std::size_t id = 0; id < levels.size(); ++id) list += (id > 0 ? ", \"" : "\"") + levels[id] + "\"";
  return scene.replace(from, to + 1 - from, list + "]");
}

// The levels the main scene lists.
inline std::vector<std::string> MainSceneLevels() {
  const std::string scene = MainSceneText();
  const std::size_t from = scene.find("\"_levels\": [");
  const std::size_t to = scene.find(']', from);
  std::vector<std::string> levels;
  for (std::size_t at = scene.find('"', from + 11); at < to; at = scene.find('"', at + 1)) {
    const std::size_t end = scene.find('"', at + 1);
    levels.push_back(scene.substr(at + 1, end - at - 1));
    at = end;
  }
  return levels;
}

}  // namespace BriskoGames::NolvexProject::Testing
