#pragma once
// Frame time. Scaled time follows the time scale; unscaled time and real time do not.
#include <cstdint>

namespace engine {

struct TimeState {
  float deltaTime = 0;          // scaled frame time of the current frame
  float unscaledDeltaTime = 0;  // frame time before the time scale
  float time = 0;               // scaled time since start
  float unscaledTime = 0;
  double realtimeSinceStartup = 0;  // wall clock since start, fixed step or not
  float timeScale = 1;
  float fixedDeltaTime = 1.0f / 50.0f;
  float maximumDeltaTime = 1.0f / 3.0f;  // a long hitch never feeds a huge step to the game
  int64_t frameCount = 0;
  bool inFixedStep = false;  // deltaTime reads the fixed step inside fixed callbacks
};

// Read-only view of the running engine's clock.
class Time {
 public:
  static float DeltaTime();
  static float UnscaledDeltaTime();
  static float FixedDeltaTime();
  static float TimeSinceStart();
  static float UnscaledTime();
  static double RealtimeSinceStartup();
  static float TimeScale();
  static void SetTimeScale(float scale);
  static int64_t FrameCount();
};

}  // namespace engine
