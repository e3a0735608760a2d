#pragma once
// Easing curves: progress 0..1 in, eased progress out (Back and Elastic leave [0, 1] on the way).
#include <cstdint>
#include <vector>

namespace engine {

enum class Ease : uint8_t {
  Default,  // the tween layer's default ease (TweenLayer::DefaultEase)
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

constexpr float kDefaultOvershoot = 1.70158f;

// The eased progress at t (clamped to [0, 1]). overshoot only shapes the Back eases; Default
// reads as Linear here (the tween layer resolves it before it gets this far).
float EaseValue(Ease ease, float t, float overshoot = kDefaultOvershoot);

// A custom curve from scene data: cubic Hermite segments between keyframes, flat before the first
// key and after the last.
struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

struct AnimationCurve {
  std::vector<Keyframe> keys;  // sorted by time

  float Evaluate(float t) const;
  // Straight from (0, 0) to (1, 1).
  static AnimationCurve Linear();
};

// Registers Ease (by its names: "InQuad", "OutBack" ...), Keyframe and AnimationCurve (field
// "keys") with the type registry so scene fields can hold them. Safe to call again.
void RegisterEaseTypes();

}  // namespace engine
