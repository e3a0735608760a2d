/*
 * Maps progress to eased values, by a named formula or by a curve through keyframes. EaseValue
 * clamps its input to 0..1 and picks the formula, leaning on the power and bounce helpers;
 * AnimationCurve::Evaluate interpolates between the two keys around a time. RegisterEaseTypes
 * gives the type registry the names and fields of both forms.
 */
#include "engine/ease.h"

#include <algorithm>
#include <cmath>

#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// Four parabolas of equal steepness that meet at height 1. Since n is d squared, the first reaches
// 1 exactly at t = 1/d.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    // Shifts t to the middle of this arc, where it dips to 0.75. For t = 0.5 the shifted value is
    // about -0.045 and the result 0.765625.
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// n must be at least 1; for anything lower the result is t itself.
float Power(float t, int n) {
  float r = t;
  for (int i = 1; i < n; ++i) r *= t;
  return r;
}

// In, Out and InOut of t^n.
float InPow(float t, int n) {
  return Power(t, n);
}
float OutPow(float t, int n) {
  // The In curve turned half round: progress and result are both taken from 1.
  return 1 - Power(1 - t, n);
}
float InOutPow(float t, int n) {
  // The factor 2^(n-1) makes the first half end at 0.5: for n = 3, 4 * 0.125. The second half
  // starts from the same 0.5, so there is no jump.
  return t < 0.5f ? Power(2, n - 1) * Power(t, n) : 1 - Power(-2 * t + 2, n) / 2;
}

}  // namespace

// Only the Back eases use s, the size of their overshoot. Back and Elastic results can leave 0..1,
// so callers must not count on that range.
float EaseValue(Ease ease, float t, float s) {
  t = Clamp(t, 0, 1);
  constexpr float c4 = 2 * kPi / 3;     // elastic period 0.3 of the unit
  constexpr float c5 = 2 * kPi / 4.5f;  // the same spread over both halves
  switch (ease) {
    case Ease::Default:
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return InPow(t, 2);
    case Ease::OutQuad: return OutPow(t, 2);
    case Ease::InOutQuad: return InOutPow(t, 2);
    case Ease::InCubic: return InPow(t, 3);
    case Ease::OutCubic: return OutPow(t, 3);
    case Ease::InOutCubic: return InOutPow(t, 3);
    case Ease::InQuart: return InPow(t, 4);
    case Ease::OutQuart: return OutPow(t, 4);
    case Ease::InOutQuart: return InOutPow(t, 4);
    case Ease::InQuint: return InPow(t, 5);
    case Ease::OutQuint: return OutPow(t, 5);
    case Ease::InOutQuint: return InOutPow(t, 5);
    // The exponential eases are pinned at both ends: 2^-10 is not quite 0.
    case Ease::InExpo: return t == 0 ? 0 : std::exp2(10 * t - 10);
    case Ease::OutExpo: return t == 1 ? 1 : 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      // The max keeps the second half's root from a negative argument, which would give NaN.
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(std::max(0.0f, 1 - (-2 * t + 2) * (-2 * t + 2))) + 1) / 2;
    // Dips below 0 before rising: with s = 1 and t = 0.25 the result is -0.03125.
    case Ease::InBack: return (s + 1) * t * t * t - s * t * t;
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + (s + 1) * u * u * u + s * u * u;
    }
    case Ease::InOutBack: {
      // Whatever k is, both halves give 0.5 at t = 0.5.
      float k = s * 1.525f;
      return t < 0.5f ? (4 * t * t * ((k + 1) * 2 * t - k)) / 2
                      : ((2 * t - 2) * (2 * t - 2) * ((k + 1) * (t * 2 - 2) + k) + 2) / 2;
    }
    case Ease::InElastic:
      // The ends are returned as they are, since the formula gives about -0.0005 at t = 0.
      if (t == 0 || t == 1) return t;
      return -std::exp2(10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
    case Ease::OutElastic:
      if (t == 0 || t == 1) return t;
      return std::exp2(-10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    case Ease::InOutElastic:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? -(std::exp2(20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                      : (std::exp2(-20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    // Each half runs a whole bounce at double speed and half height: t = 0.25 gives (1 - 0.765625)
    // / 2, about 0.117.
    case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  // Reached only by an Ease value without a case above, which then acts as linear.
  return t;
}

// Keys must be sorted by time. Without keys the input comes back unchanged and unclamped; outside
// the keys' range the nearest end value holds.
float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return t;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. The two returns above ensure that it exists and has a key
  // before it.
  auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  float span = b.time - a.time;
  if (span <= 0) return b.value;
  float u = (t - a.time) / span, u2 = u * u, u3 = u2 * u;
  // Cubic Hermite weights. Tangents are slopes per unit of time, so they are multiplied by span.
  // Between values 0 and 4 with flat tangents, u = 0.5 gives 2.
  float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

AnimationCurve AnimationCurve::Linear() {
  // With both slopes at 1 the cubic terms cancel and the curve is a straight line.
  return {{{0, 0, 1, 1}, {1, 1, 1, 1}}};
}

void RegisterEaseTypes() {
  // A new ease needs an entry here and a case in EaseValue.
  TypeRegistry::Enum<Ease>("Ease", {{"Default", Ease::Default},
                                    {"Linear", Ease::Linear},
                                    {"InSine", Ease::InSine},
                                    {"OutSine", Ease::OutSine},
                                    {"InOutSine", Ease::InOutSine},
                                    {"InQuad", Ease::InQuad},
                                    {"OutQuad", Ease::OutQuad},
                                    {"InOutQuad", Ease::InOutQuad},
                                    {"InCubic", Ease::InCubic},
                                    {"OutCubic", Ease::OutCubic},
                                    {"InOutCubic", Ease::InOutCubic},
                                    {"InQuart", Ease::InQuart},
                                    {"OutQuart", Ease::OutQuart},
                                    {"InOutQuart", Ease::InOutQuart},
                                    {"InQuint", Ease::InQuint},
                                    {"OutQuint", Ease::OutQuint},
                                    {"InOutQuint", Ease::InOutQuint},
                                    {"InExpo", Ease::InExpo},
                                    {"OutExpo", Ease::OutExpo},
                                    {"InOutExpo", Ease::InOutExpo},
                                    {"InCirc", Ease::InCirc},
                                    {"OutCirc", Ease::OutCirc},
                                    {"InOutCirc", Ease::InOutCirc},
                                    {"InBack", Ease::InBack},
                                    {"OutBack", Ease::OutBack},
                                    {"InOutBack", Ease::InOutBack},
                                    {"InElastic", Ease::InElastic},
                                    {"OutElastic", Ease::OutElastic},
                                    {"InOutElastic", Ease::InOutElastic},
                                    {"InBounce", Ease::InBounce},
                                    {"OutBounce", Ease::OutBounce},
                                    {"InOutBounce", Ease::InOutBounce}});
  TypeRegistry::Struct<Keyframe>("Keyframe")
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent);
  TypeRegistry::Struct<AnimationCurve>("AnimationCurve").Field("keys", &AnimationCurve::keys);
}

}  // namespace engine
