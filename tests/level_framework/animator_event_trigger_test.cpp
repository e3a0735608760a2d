/*
 * Runs a headless engine at a fixed 0.1 s step and checks that the lamp stays active before an
 * animation event and is inactive after it. The asset root and the component types have to be set
 * up before the scene is loaded, because the load depends on both.
 */
#include "level_framework/animator_event_trigger.h"

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

TEST(AnimatorEventTrigger, AnAnimationEventFiresTheSceneList) {
  engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 0.1f});
  engine::Assets::SetRoot(NOLVEX_TEST_DATA);
  engine::RegisterAnimatorTypes();
  RegisterTouchTypes();
  engine::Animators::Install(e);
  engine::SceneData::LoadScene(e.GetScene(), "scenes/animator_trigger/room.json");
  engine::SceneObject* lamp = e.GetScene().Find("/Lamp");
  ASSERT_NE(lamp, nullptr);
  for (int i = 0; i < 4; ++i) e.Frame();  // 0.3 s: before the event
  EXPECT_TRUE(lamp->ActiveSelf());
  for (int i = 0; i < 3; ++i) e.Frame();  // past 0.5 s
  EXPECT_FALSE(lamp->ActiveSelf());
  // The root is static, so it is cleared for tests that run later in the process.
  engine::Assets::SetRoot({});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
