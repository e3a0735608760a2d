#pragma once
// The engine: owns the scene, the clock and the input state, and runs frames.
//
// One frame, in this order (Engine::Frame is the only place that fixes it):
//   1. Clock        frame time from the wall clock or the fixed step, scaled by the time scale
//   2. Resources    asynchronous loads requested earlier complete here
//   3. FixedStep    zero or more fixed steps: physics hooks, then FixedUpdate of components
//   4. Input        platform events and scripted input, then pointer-event hooks
//   5. Update       pending Start calls, then Update of components, then Update hooks
//   6. Routines     frame routines resume
//   7. Tweens       tween hooks
//   8. Animators    animator hooks, then particle simulation
//   9. LateUpdate   LateUpdate of components (the task scheduler's pass), then LateUpdate hooks
//  10. Draw         draw hooks (the window, or a headless screenshot)
//  11. EndOfFrame   end-of-frame hooks, then queued destroys
// Hooks are how the engine's own modules (physics, tweens, the window) join the loop; each
// phase's hooks run in the order they were added.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace engine {

enum class FramePhase : uint8_t {
  Resources,
  FixedStep,
  Input,
  Update,
  Routines,
  Tweens,
  Animators,
  LateUpdate,
  Draw,
  EndOfFrame,
  Count
};

struct EngineOptions {
  bool headless = false;
  float fixedDeltaTime = 0;  // > 0: every frame advances exactly this much (deterministic runs)
  uint64_t seed = 0;
  bool seedGiven = false;
  bool devEnvironment = false;
  bool devBuild = false;
  std::filesystem::path dataDir;        // saves and logs of the player
  std::filesystem::path assetDir;       // the game's data files
  std::filesystem::path shapeCacheDir;  // vector pictures baked at build time; empty: rasterized at load
  int screenWidth = 540;
  int screenHeight = 960;
  float screenDpi = 160;
};

class KeyValueStore;

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine being run; the static facades (Time, Application, Screen) read it.
  static Engine* Current();
  static Engine& Get();

  const EngineOptions& Options() const { return options_; }
  Scene& GetScene() { return *scene_; }
  TimeState& Clock() { return time_; }
  InputState& Input() { return input_; }
  // The persistent store, opened on first use in the data folder (in memory without one). When
  // it cannot be opened (StoreUnavailable) every call throws that same error, without opening
  // again.
  KeyValueStore& Store();

  // Runs one whole frame.
  void Frame();
  // Runs frames until a quit is requested or maxFrames (> 0) frames have run, pacing them to the
  // target frame rate unless the engine runs headless with a fixed step.
  void Run(int64_t maxFrames = 0);

  using Hook = std::function<void()>;
  int AddHook(FramePhase phase, Hook hook);
  void RemoveHook(int id);

  void RequestQuit(int exitCode = 0);
  bool QuitRequested() const { return quit_; }
  int ExitCode() const { return exitCode_; }

  // Frame pacing. A vsync count above 0 takes precedence over the target rate, as on phones.
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int VSyncCount() const { return vSyncCount_; }
  void SetVSyncCount(int count) { vSyncCount_ = count; }
  int SleepTimeout() const { return sleepTimeout_; }
  void SetSleepTimeout(int timeout) { sleepTimeout_ = timeout; }
  // The display's refresh rate, set by the window; used to pace vsync when presenting does not block.
  void SetRefreshRate(int hz) { refreshRate_ = hz; }
  int RefreshRate() const { return refreshRate_; }

  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  float ScreenDpi() const { return screenDpi_; }
  void SetScreenSize(int width, int height);

  // Called by the platform layer when the application loses or regains the foreground.
  void NotifyPause(bool paused);
  void NotifyFocus(bool focused);

 private:
  void Tick();
  void RunHooks(FramePhase phase);
  double PacingInterval() const;

  EngineOptions options_;
  std::unique_ptr<KeyValueStore> store_;
  std::exception_ptr storeError_;
  std::unique_ptr<Scene> scene_;
  TimeState time_;
  InputState input_;
  struct HookEntry {
    int id;
    Hook hook;
  };
  std::vector<HookEntry> hooks_[static_cast<int>(FramePhase::Count)];
  int nextHookId_ = 1;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastFrame_;
  float fixedAccumulator_ = 0;
  bool firstFrame_ = true;
  bool quit_ = false;
  bool quitNotified_ = false;
  int exitCode_ = 0;
  int targetFrameRate_ = -1;
  int vSyncCount_ = 0;
  int sleepTimeout_ = 0;
  int refreshRate_ = 60;
  int screenWidth_;
  int screenHeight_;
  float screenDpi_;
  Engine* previous_ = nullptr;
};

// Static facades over the current engine, for game code.
class Application {
 public:
  static constexpr int kNeverSleep = -1;
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  static int VSyncCount();
  static void SetVSyncCount(int count);
  static void SetSleepTimeout(int timeout);
  static bool IsDevEnvironment();
  static bool IsDevelopmentBuild();
  static bool IsMobilePlatform() { return false; }
  static std::filesystem::path PersistentDataPath();
  static std::filesystem::path AssetPath();
  static void Quit();
  // Memory housekeeping that a phone build needs; nothing to do on desktop.
  static void CollectGarbage() {}
  // Drops the assets nothing holds any more (a level's, once it is gone) and gives the freed
  // memory back to the system; a drawn texture goes with its picture at the next frame.
  static void UnloadUnusedAssets();
};

class Screen {
 public:
  static int Width();
  static int Height();
  static float Dpi();
};

// Raw input of the current engine.
class Input {
 public:
  static const InputState& State();
};

}  // namespace engine
