#include "engine/engine.h"

#include <SDL_cpuinfo.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <stdexcept>
#include <thread>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/storage.h"

namespace engine {
namespace {
Engine* gCurrent = nullptr;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      screenWidth_(options_.screenWidth),
      screenHeight_(options_.screenHeight),
      screenDpi_(options_.screenDpi) {
  previous_ = gCurrent;
  gCurrent = this;
  // SDL works out the processor's features lazily and without a lock: asked first from two
  // threads at once (a sound device's mixing thread and this one), one can keep a half-made answer
  // for good and take another path, a stretch without SSE2 that rounds a step differently, so that
  // a run no longer repeats. Settled here, before any other thread starts.
  SDL_SIMDGetAlignment();
#if defined(__GLIBC__)
  // Pictures are decoded on the pool's threads, and glibc gives each thread a heap of its own:
  // what a level's pictures left in those heaps pinned them, and memory grew a fifth over a hundred
  // levels. One heap for every thread, which the unload's trim gives back; the decoders allocate
  // little else, so they hardly wait for it. (Mapping big blocks on their own instead cost every
  // software frame its scratch buffers' page faults anew.)
  mallopt(M_ARENA_MAX, 1);
#endif
  if (options_.seedGiven) Random::InitState(options_.seed);
  if (options_.fixedDeltaTime > 0) time_.fixedDeltaTime = std::min(time_.fixedDeltaTime, options_.fixedDeltaTime);
  start_ = lastFrame_ = std::chrono::steady_clock::now();
  scene_ = std::make_unique<Scene>();
}

Engine::~Engine() {
  if (!quitNotified_) {
    quitNotified_ = true;
    scene_->BroadcastApplicationQuit();
  }
  scene_.reset();
  store_.reset();  // the scene's last callbacks may still save
  gCurrent = previous_;
}

Engine* Engine::Current() {
  return gCurrent;
}

KeyValueStore& Engine::Store() {
  if (storeError_) std::rethrow_exception(storeError_);
  if (!store_) {
    auto file = options_.dataDir.empty() ? std::filesystem::path() : options_.dataDir / Storage::kFileName;
    try {
      store_ = std::make_unique<KeyValueStore>(file);
    } catch (...) {
      storeError_ = std::current_exception();
      throw;
    }
  }
  return *store_;
}

Engine& Engine::Get() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}

int Engine::AddHook(FramePhase phase, Hook hook) {
  int id = nextHookId_++;
  hooks_[static_cast<int>(phase)].push_back({id, std::move(hook)});
  return id;
}

void Engine::RemoveHook(int id) {
  for (auto& list : hooks_) std::erase_if(list, [id](const HookEntry& e) { return e.id == id; });
}

void Engine::RunHooks(FramePhase phase) {
  // A hook may add or remove hooks; run the ones present when the phase began.
  auto hooks = hooks_[static_cast<int>(phase)];
  for (auto& entry : hooks) Scene::Guarded("frame hook", entry.hook);
}

void Engine::RequestQuit(int exitCode) {
  if (!quit_) exitCode_ = exitCode;
  quit_ = true;
}

void Engine::SetScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

void Engine::NotifyPause(bool paused) {
  scene_->BroadcastApplicationPause(paused);
}

void Engine::NotifyFocus(bool focused) {
  input_.Focus(focused);
  scene_->BroadcastApplicationFocus(focused);
}

void Engine::Tick() {
  auto now = std::chrono::steady_clock::now();
  float unscaled;
  if (options_.fixedDeltaTime > 0) {
    // A fixed step is a simulated clock: real time advances with it so runs repeat exactly.
    unscaled = firstFrame_ ? 0.0f : options_.fixedDeltaTime;
    time_.realtimeSinceStartup += unscaled;
  } else {
    unscaled = firstFrame_ ? 0.0f : std::chrono::duration<float>(now - lastFrame_).count();
    time_.realtimeSinceStartup = std::chrono::duration<double>(now - start_).count();
  }
  lastFrame_ = now;
  firstFrame_ = false;
  unscaled = std::min(unscaled, time_.maximumDeltaTime);
  time_.unscaledDeltaTime = unscaled;
  time_.deltaTime = unscaled * time_.timeScale;
  time_.unscaledTime += unscaled;
  time_.time += time_.deltaTime;
  ++time_.frameCount;
}

void Engine::Frame() {
  Engine* outer = gCurrent;
  gCurrent = this;
  Tick();
  scene_->SetCurrentFrame(time_.frameCount);

  RunHooks(FramePhase::Resources);

  // Fixed steps consume scaled time in equal slices; deltaTime reads the slice inside them.
  fixedAccumulator_ += time_.deltaTime;
  float frameDelta = time_.deltaTime;
  int steps = 0;
  const int maxSteps = std::max(1, static_cast<int>(time_.maximumDeltaTime / time_.fixedDeltaTime) + 1);
  while (fixedAccumulator_ >= time_.fixedDeltaTime && steps < maxSteps) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
    time_.inFixedStep = true;
    time_.deltaTime = time_.fixedDeltaTime;
    RunHooks(FramePhase::FixedStep);
    scene_->RunFixedUpdate();
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }
  if (steps == maxSteps) fixedAccumulator_ = 0;

  input_.BeginFrame();
  RunHooks(FramePhase::Input);

  scene_->RunStarts();
  scene_->RunUpdate();
  RunHooks(FramePhase::Update);

  scene_->RunRoutines(time_.deltaTime);
  RunHooks(FramePhase::Routines);
  RunHooks(FramePhase::Tweens);
  RunHooks(FramePhase::Animators);

  scene_->RunLateUpdate();
  RunHooks(FramePhase::LateUpdate);

  RunHooks(FramePhase::Draw);

  RunHooks(FramePhase::EndOfFrame);
  scene_->FlushDestroys();
  gCurrent = outer;
}

double Engine::PacingInterval() const {
  if (options_.headless && options_.fixedDeltaTime > 0) return 0;
  if (vSyncCount_ > 0 && !options_.headless) return vSyncCount_ / static_cast<double>(std::max(1, refreshRate_));
  if (targetFrameRate_ > 0) return 1.0 / targetFrameRate_;
  return options_.headless ? 1.0 / 60.0 : 0;
}

void Engine::Run(int64_t maxFrames) {
  int64_t frames = 0;
  auto next = std::chrono::steady_clock::now();
  while (!quit_ && (maxFrames <= 0 || frames < maxFrames)) {
    Frame();
    ++frames;
    if (quit_ || (maxFrames > 0 && frames >= maxFrames)) break;  // no pause after the last frame
    double interval = PacingInterval();
    if (interval > 0) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(interval));
      auto now = std::chrono::steady_clock::now();
      if (next > now) {
        std::this_thread::sleep_until(next);
      } else {
        next = now;  // late frames do not bunch up later
      }
    }
  }
  if (!quitNotified_) {
    quitNotified_ = true;
    scene_->BroadcastApplicationQuit();
  }
}

// ---- Facades ----

float Time::DeltaTime() {
  return Engine::Get().Clock().deltaTime;
}
float Time::UnscaledDeltaTime() {
  return Engine::Get().Clock().unscaledDeltaTime;
}
float Time::FixedDeltaTime() {
  return Engine::Get().Clock().fixedDeltaTime;
}
float Time::TimeSinceStart() {
  return Engine::Get().Clock().time;
}
float Time::UnscaledTime() {
  return Engine::Get().Clock().unscaledTime;
}
double Time::RealtimeSinceStartup() {
  return Engine::Get().Clock().realtimeSinceStartup;
}
float Time::TimeScale() {
  return Engine::Get().Clock().timeScale;
}
void Time::SetTimeScale(float scale) {
  Engine::Get().Clock().timeScale = std::max(0.0f, scale);
}
int64_t Time::FrameCount() {
  return Engine::Get().Clock().frameCount;
}

int Application::TargetFrameRate() {
  return Engine::Get().TargetFrameRate();
}
void Application::SetTargetFrameRate(int fps) {
  Engine::Get().SetTargetFrameRate(fps);
}
int Application::VSyncCount() {
  return Engine::Get().VSyncCount();
}
void Application::SetVSyncCount(int count) {
  Engine::Get().SetVSyncCount(count);
}
void Application::SetSleepTimeout(int timeout) {
  Engine::Get().SetSleepTimeout(timeout);
}
bool Application::IsDevEnvironment() {
  return Engine::Get().Options().devEnvironment;
}
bool Application::IsDevelopmentBuild() {
  return Engine::Get().Options().devBuild;
}
std::filesystem::path Application::PersistentDataPath() {
  return Engine::Get().Options().dataDir;
}
std::filesystem::path Application::AssetPath() {
  return Engine::Get().Options().assetDir;
}
void Application::UnloadUnusedAssets() {
  Assets::UnloadUnused();
#if defined(__GLIBC__)
  malloc_trim(0);  // the pictures are freed, but glibc keeps the pages without being asked
#endif
}

void Application::Quit() {
  Engine::Get().RequestQuit(0);
}

int Screen::Width() {
  return Engine::Get().ScreenWidth();
}
int Screen::Height() {
  return Engine::Get().ScreenHeight();
}
float Screen::Dpi() {
  return Engine::Get().ScreenDpi();
}

const InputState& Input::State() {
  return Engine::Get().Input();
}

}  // namespace engine
