#pragma once
#include <gtest/gtest.h>

#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject::Testing {

// The board tests' fixture: the game's assets as the root and no template kept from another test.
// A suite's SetUpTestSuite calls RegisterStageTypes, then registers its board's own types.
class BoardTest : public ::testing::Test {
 protected:
  static void RegisterStageTypes() {
    engine::RegisterPhysicsTypes();
    RegisterCoreTypes();
    RegisterViewTypes();
    RegisterPopupTypes();
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
    engine::SceneData::ClearCache();
  }
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
  }
};

}  // namespace BriskoGames::NolvexProject::Testing
