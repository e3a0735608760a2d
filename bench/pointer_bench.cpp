// Measures how long a pointer event takes to reach a TapHandler through the event system's pass:
// the raycast among 500 colliders, the routing up the hierarchy and the handler call. Each pass
// of the input module is timed on its own, median of many; presses and releases alternate over
// different objects, as taps do.
//
//   nolvex_pointer_bench [--taps N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "level_framework/actor.h"
#include "level_framework/touch_handlers.h"
#include "stats.h"

using namespace BriskoGames::NolvexProject;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColliders = 500;
constexpr double kTargetMicroseconds = 20;

using bench::Median;
using bench::Percentile;

void Report(const char* what, const std::vector<double>& us, bool target) {
  double median = Median(us);
  std::printf("%-44s median %7.2f us  p90 %7.2f us", what, median, Percentile(us, 0.9));
  if (target)
    std::printf("  (target < %.0f us: %s)", kTargetMicroseconds, median < kTargetMicroseconds ? "met" : "MISSED");
  std::printf("\n");
}

struct Scene {
  engine::Engine engine{engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60}};
  engine::PhysicsWorld2D physics{engine};
  engine::EventSystem events{engine};
  std::vector<engine::Vec2> points;  // screen points, one per touchable object
  long delivered = 0;

  // A room-like tree: 500 touchable objects in 25 groups, each a box collider, an Actor and a
  // TapHandler. `stacked` piles them all under one point instead of spreading them out.
  explicit Scene(bool stacked) {
    engine::Scene& scene = engine.GetScene();
    engine::SceneObject* cameraObject = scene.CreateObject("Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->SetLocalPosition({0, 0, -10});
    cameraObject->AddComponent<engine::Camera>()->SetOrthographicSize(7.5f);
    cameraObject->AddComponent<engine::PhysicsRaycaster2D>();
    engine::SceneObject* room = scene.CreateObject("Room");
    engine::Camera* camera = cameraObject->GetComponent<engine::Camera>();
    for (int g = 0; g < 25; ++g) {
      engine::SceneObject* group = scene.CreateObject("Group" + std::to_string(g), room);
      for (int i = 0; i < kColliders / 25; ++i) {
        int n = g * (kColliders / 25) + i;
        engine::SceneObject* o = scene.CreateObject("Thing" + std::to_string(n), group);
        float x = stacked ? 0.0f : -3.8f + 0.4f * static_cast<float>(n % 20);
        float y = stacked ? 0.0f : -7.0f + 0.56f * static_cast<float>(n / 20);
        o->SetLocalPosition({x, y, stacked ? 0.001f * static_cast<float>(n) : 0.0f});
        o->AddComponent<engine::BoxCollider2D>()->SetSize({0.3f, 0.3f});
        o->AddComponent<Actor>();
        auto* tap = o->AddComponent<TapHandler>();
        tap->OnDown([this](TapHandler*) { ++delivered; });
        tap->OnClick([this](TapHandler*) { ++delivered; });
        points.push_back(camera->WorldToScreenPoint({x, y, 0}));
      }
    }
    engine.Frame();  // colliders join the world
  }

  // One input pass with the mouse's left button going down or up at p.
  double Pass(engine::Vec2 p, bool down) {
    engine::InputState& input = engine.Input();
    input.BeginFrame();
    input.MouseButton(0, down, p);
    auto start = Clock::now();
    events.Process();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
};

}  // namespace

int main(int argc, char** argv) {
  int taps = 20000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--taps") == 0 && i + 1 < argc) {
      taps = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: nolvex_pointer_bench [--taps N]\n");
      return 2;
    }
  }
  engine::Log::SetEcho(false);
  engine::EventSystemSettings::SetDragThreshold(10);

  for (bool stacked : {false, true}) {
    Scene s(stacked);
    std::vector<double> presses, releases;
    presses.reserve(static_cast<std::size_t>(taps));
    releases.reserve(static_cast<std::size_t>(taps));
    for (int i = 0; i < taps; ++i) {
      engine::Vec2 p = s.points[static_cast<std::size_t>(i * 37) % s.points.size()];
      presses.push_back(s.Pass(p, true));
      releases.push_back(s.Pass(p, false));
    }
    if (s.delivered != 2L * taps) {
      std::fprintf(stderr, "only %ld of %d events reached their handlers\n", s.delivered, 2 * taps);
      return 1;
    }
    std::printf("%d colliders, %s:\n", kColliders, stacked ? "all 500 under the pointer" : "spread over the room");
    Report("  press: raycast, routing, down handler", presses, !stacked);
    Report("  release: raycast, routing, up and click", releases, !stacked);
  }
  return 0;
}
