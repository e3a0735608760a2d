#pragma once
// The real main scene with its level list made `count` long by repeating the listed levels,
// headless, every level open, in a fresh data folder: for benchmarks over long lists.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_rig.h"
#include "main_scene_levels.h"

namespace bench {

struct LongListGame {
  std::vector<std::string> listed;  // the main scene's own list
  std::vector<std::string> levels;  // the list played
  std::unique_ptr<GameRig> rig;
};

inline LongListGame MakeLongListGame(const std::string& dataName, std::size_t count) {
  const std::filesystem::path data = std::filesystem::temp_directory_path() / dataName;
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  LongListGame game;
  game.listed = BriskoGames::NolvexProject::Testing::MainSceneLevels();
  while (game.levels.size() < count) game.levels.push_back(game.listed[game.levels.size() % game.listed.size()]);
  game.rig = std::make_unique<GameRig>(engine::EngineOptions{.headless = true,
                                                             .fixedDeltaTime = 1.0f / 60,
                                                             .devEnvironment = true,
                                                             .dataDir = data,
                                                             .assetDir = NOLVEX_ASSET_DIR},
                                       BriskoGames::NolvexProject::Testing::MainSceneWithLevels(game.levels));
  return game;
}

}  // namespace bench
