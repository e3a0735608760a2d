// Measures what a pointer event costs the physics layer: the scene raycaster's point query with
// 500 colliders in the scene (boxes, circles and polygons three levels deep, some drawn by
// sprites), median and p90 of batches; also the same while an object moves before every query,
// and one fixed step of the world.
//
//   nolvex_physics_bench [--colliders N] [--queries N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics_raycaster.h"
#include "engine/renderers.h"
#include "stats.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;
using bench::Percentile;

// Microseconds per call, one sample per batch of calls.
template <class F>
std::vector<double> TimeBatches(int calls, int batch, F&& body) {
  std::vector<double> us;
  // Rounds up to whole batches: 250 calls in batches of 100 give 3 samples and 300 calls. The body
  // gets the running call index, so it can pick different data each time. Each sample is a batch's
  // mean, so a p90 taken from them describes slow batches, not single slow calls.
  for (int done = 0; done < calls; done += batch) {
    auto start = Clock::now();
    for (int i = 0; i < batch; ++i) body(done + i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / batch);
  }
  return us;
}

// A target of 0 means there is none, and the figures are printed without a verdict.
void Report(const char* what, const std::vector<double>& us, double target) {
  double median = Median(us);
  if (target > 0) {
    std::printf("%-44s median %7.3f us  p90 %7.3f us  (target < %.0f us: %s)\n", what, median, Percentile(us, 0.9),
                target, median < target ? "met" : "MISSED");
  } else {
    std::printf("%-44s median %7.3f us  p90 %7.3f us\n", what, median, Percentile(us, 0.9));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int colliders = 500;
  int queries = 200000;
  // Options are read as name and value pairs; unknown names are skipped, and so is a last name
  // with no value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--colliders")) colliders = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--queries")) queries = std::atoi(argv[i + 1]);
  }
  Log::SetEcho(false);
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 540, .screenHeight = 960});
  PhysicsWorld2D world(engine);
  Scene& scene = engine.GetScene();

  SceneObject* cameraObject = scene.CreateObject("Camera");
  cameraObject->SetLocalPosition({0, 0, -10});
  auto* camera = cameraObject->AddComponent<Camera>();
  auto* raycaster = cameraObject->AddComponent<PhysicsRaycaster2D>();

  // A room's layout: groups under a level, things under groups, spread over the view.
  std::mt19937 rng(7);
  // The ranges fit the 540 x 960 screen: a half-height of 5 gives a half-width of 5 * 540 / 960,
  // about 2.8. Every draw comes from one generator with a fixed seed, so adding or reordering
  // draws changes the layout and the query points after them.
  std::uniform_real_distribution<float> x(-2.8f, 2.8f), y(-5, 5), size(0.2f, 0.7f), angle(0, 360), unit(0, 1);
  SceneObject* level = scene.CreateObject("Level");
  std::vector<SceneObject*> groups;
  for (int g = 0; g < 10; ++g) {
    SceneObject* group = scene.CreateObject("Group" + std::to_string(g), level);
    group->SetLocalPosition({unit(rng) * 0.2f, unit(rng) * 0.2f, 0});
    groups.push_back(group);
  }
  std::vector<SceneObject*> things;
  for (int i = 0; i < colliders; ++i) {
    SceneObject* o =
        scene.CreateObject("Thing" + std::to_string(i), groups[static_cast<std::size_t>(i) % groups.size()]);
    o->SetLocalPosition({x(rng), y(rng), unit(rng)});
    o->SetLocalEulerAngles({0, 0, angle(rng)});
    float s = size(rng);
    switch (i % 3) {
      case 0: o->AddComponent<BoxCollider2D>()->SetSize({s, s * 1.5f}); break;
      case 1: o->AddComponent<CircleCollider2D>()->SetRadius(s / 2); break;
      // An L shape, concave: the s by s square without its upper right quarter.
      default:
        o->AddComponent<PolygonCollider2D>()->SetPoints(
            {{0, 0}, {s, 0}, {s, s / 2}, {s / 2, s / 2}, {s / 2, s}, {0, s}});
    }
    // 4 shares no factor with 3, so the sprites fall on all three collider shapes.
    if (i % 4 == 0) o->AddComponent<SpriteRenderer>()->SetSortingOrder(i % 7);
    things.push_back(o);
  }
  for (int i = 0; i < 3; ++i) engine.Frame();

  std::uniform_real_distribution<float> sx(0, 540), sy(0, 960);
  std::vector<Vec2> points;
  // Points are drawn beforehand to keep random numbers out of the timings. The count is a power of
  // two, so masking with 4095 wraps the index: query 5000 uses point 904.
  for (int i = 0; i < 4096; ++i) points.push_back({sx(rng), sy(rng)});
  std::vector<PointerHit2D> hits;
  std::size_t hitCount = 0;

  for (int i = 0; i < 10000; ++i) {  // warm up
    hits.clear();
    raycaster->Raycast(points[static_cast<std::size_t>(i) & 4095], hits);
  }
  // Runs before the moving series, while the layout is still as built.
  auto still = TimeBatches(queries, 100, [&](int i) {
    hits.clear();
    raycaster->Raycast(points[static_cast<std::size_t>(i) & 4095], hits);
    hitCount += hits.size();
  });
  // The move is timed together with the query. With the default counts each object moves 100
  // times, 0.1 units in all, so the layout stays nearly the same.
  auto moving = TimeBatches(queries / 4, 100, [&](int i) {
    SceneObject* o = things[static_cast<std::size_t>(i) % things.size()];
    Vec3 p = o->LocalPosition();
    o->SetLocalPosition({p.x + 0.001f, p.y, p.z});
    hits.clear();
    raycaster->Raycast(points[static_cast<std::size_t>(i) & 4095], hits);
  });
  auto steps = TimeBatches(2000, 10, [&](int) { world.Step(0.02f); });

  std::printf("%d colliders, %d objects deep, %.2f hits per point on average\n", colliders, 3,
              static_cast<double>(hitCount) / queries);
  Report("pointer raycast", still, 20);
  Report("pointer raycast, one object moved before each", moving, 20);
  Report("fixed step of the world", steps, 0);
  (void)camera;
  // Only the still raycast decides the exit status; the other two figures are just printed.
  return Median(still) < 20 ? 0 : 1;
}
