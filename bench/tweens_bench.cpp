// Measures the tween pass: many running tweens (moves, turns, scales, colours, fades, punches and
// a few sequences, all looping) advanced once a frame. Prints the pass's median and 95th
// percentile per frame, the whole frame's median beside it, and how many heap allocations the
// measured passes made (the pool should make none).
//
//   nolvex_tweens_bench [--tweens N] [--frames N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "stats.h"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

// Counting every allocation of the program shows whether the pass allocates.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace engine;

using bench::Percentile;

void MakeTweens(Scene& scene, int count) {
  const Ease eases[] = {Ease::Linear, Ease::OutQuad, Ease::InOutSine, Ease::OutBack, Ease::InOutQuart, Ease::OutBounce};
  int made = 0;
  for (int i = 0; made < count; ++i) {
    SceneObject* o = scene.CreateObject("Tweened " + std::to_string(i));
    o->SetLocalPosition({static_cast<float>(i % 100) * 0.1f, static_cast<float>(i / 100) * 0.1f, 0});
    const float duration = 0.5f + static_cast<float>(i % 7) * 0.25f;
    const Ease ease = eases[i % 6];
    Tween t;
    switch (i % 10) {
      case 0:
      case 1:
      case 2: t = Tweens::LocalMove(o, {1, 2, 0}, duration); break;
      case 3: t = Tweens::LocalMoveY(o, -1, duration); break;
      case 4: t = Tweens::LocalRotate(o, {0, 0, 170}, duration); break;
      case 5: t = Tweens::Scale(o, 1.5f, duration); break;
      case 6: t = Tweens::ColorTo(o->AddComponent<SpriteRenderer>(), {1, 0.5f, 0.2f, 1}, duration); break;
      case 7: t = Tweens::Fade(o->AddComponent<SpriteRenderer>(), 0.2f, duration); break;
      case 8: t = Tweens::PunchPosition(o, {0.1f, 0, 0}, duration, 10, 1); break;
      case 9: {
        Sequence s = Tweens::NewSequence();
        s.Append(Tweens::LocalRotate(o, {0, 0, 10}, duration)).Append(Tweens::LocalRotate(o, {0, 0, -10}, duration));
        t = s;
        made += 2;  // the two tweens inside
        break;
      }
    }
    t.SetEase(ease).SetLoops(-1, i % 2 ? LoopType::Yoyo : LoopType::Restart);
    ++made;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000, frames = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--tweens") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoi(argv[i + 1]);
  }
  Log::SetEcho(false);
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 60});
  TweenLayer& layer = TweenLayer::Install(engine);
  MakeTweens(engine.GetScene(), count);
  for (int i = 0; i < 10; ++i) engine.Frame();  // every tween started, start values read

  // The pass alone, as the Tweens phase runs it.
  std::vector<double> pass;
  pass.reserve(static_cast<std::size_t>(frames));
  const long before = gAllocations.load();
  for (int i = 0; i < frames; ++i) {
    auto start = Clock::now();
    layer.Update(1.0f / 60, 1.0f / 60);
    pass.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const long allocations = gAllocations.load() - before;

  // Whole headless frames with the same tweens, for scale.
  std::vector<double> frame;
  frame.reserve(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    auto start = Clock::now();
    engine.Frame();
    frame.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  const double median = Percentile(pass, 0.5);
  std::printf("tweens running: %d (%zu at the top level)\n", count, layer.ActiveCount());
  std::printf("tween pass: median %.3f ms, p95 %.3f ms, %.1f ns per tween (target: under 1 ms)\n", median,
              Percentile(pass, 0.95), median * 1e6 / count);
  std::printf("whole headless frame: median %.3f ms\n", Percentile(frame, 0.5));
  std::printf("heap allocations in %d measured passes: %ld\n", frames, allocations);
  return median < 1.0 ? 0 : 1;
}
