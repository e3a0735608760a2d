// The core components as the main scene file creates them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/register_types.h"
#include "core_scene.h"
#include "engine/scene_data.h"
#include "startup_keys.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

// The registry is listed last: it still wakes first and finds the other two.
constexpr const char* kScene = R"({ "objects": [
  { "name": "RemoteSettings", "components": [ { "type": "Config" } ] },
  { "name": "Tasks", "components": [ { "type": "TasksController" } ] },
  { "name": "Context", "components": [ { "type": "Context", "_privacyPolicyVersion": 7 } ] } ] })";

TEST(CoreSceneTypes, SceneFileCreatesTheRegistryWithItsVersionAndItsServices) {
  RegisterCoreTypes();
  RegisterCoreTypes();  // harmless twice
  engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  auto data = engine::SceneData::ParseTemplate("core_scene.json", kScene);
  engine::SceneData::Build(*data, e.GetScene().Root());

  // The first static call searches the scene.
  EXPECT_EQ(Context::PrivacyPolicyVersion(), 7);
  EXPECT_EQ(Context::Instance(), e.GetScene().Find("/Context")->GetComponent<Context>());
  EXPECT_EQ(Context::Instance()->RegisteredKeys(), Testing::StartUpKeys());
  EXPECT_EQ(Context::Resolve<Config>(), e.GetScene().Find("/RemoteSettings")->GetComponent<Config>());
  EXPECT_EQ(Context::Resolve<Config>()->RateFirstLevel(), 15);
  EXPECT_NE(Context::Resolve<ITasksController>(), nullptr);
}

TEST(CoreSceneTypes, ConfigValuesAreNotSceneData) {
  RegisterCoreTypes();
  EXPECT_THROW(engine::SceneData::ParseTemplate("core_scene.json",
                                                R"({ "objects": [ { "name": "RemoteSettings",
                        "components": [ { "type": "Config", "_rateFirstLevel": 20 } ] } ] })"),
               engine::SceneDataError);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
