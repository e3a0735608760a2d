#pragma once
// The game's run-time pieces around an engine, set up as the executable does, for benchmarks
// that drive the real main scene in their own process.
#include <string>

#include "app/game_app.h"
#include "engine/ads_sdk.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "engine/ui.h"

namespace bench {

struct GameRig {
  // The main scene from its file, or from `sceneText` when given (a changed level list).
  explicit GameRig(const engine::EngineOptions& options, const std::string& sceneText = {}) : engine(options) {
    engine::Animators::Install(engine);
    BriskoGames::NolvexProject::RegisterGameTypes();
    if (sceneText.empty()) {
      engine::SceneData::LoadScene(engine.GetScene(), "scenes/main.json");
    } else {
      engine::SceneData::Build(*engine::SceneData::ParseTemplate("scenes/main.json", sceneText),
                               engine.GetScene().Root());
    }
  }

  engine::Engine engine;
  engine::AdsSdk ads{engine};
  engine::AudioSystem audio{engine};
  engine::PhysicsWorld2D physics{engine};
  engine::EventSystem events{engine};
  engine::UiSystem ui{engine};
};

}  // namespace bench
