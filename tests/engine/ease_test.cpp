/*
 * Checks the engine's easing functions against a separate reference in doubles, and its animation
 * curves against values worked out by hand or formula. Expected holds the reference formula for
 * each ease, and kAll lists the eases the loops walk through, so a new ease needs an entry in both
 * to be covered. The last test checks that eases and curve fields can be found by the names scene
 * data uses.
 */
#include "engine/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/type_registry.h"

namespace engine {
namespace {

constexpr double kPiD = 3.14159265358979323846;

// Four parabolas joined where each reaches 1, with their low points at 0, 0.75, 0.9375 and
// 0.984375. Each branch shifts t to the middle of its own arc first.
double Bounce(double t) {
  if (t < 1 / 2.75) return 7.5625 * t * t;
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return 7.5625 * t * t + 0.75;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return 7.5625 * t * t + 0.9375;
  }
  // At t = 1 this leaves 0.125 / 2.75, whose square times 7.5625 is 0.015625, so the curve ends
  // exactly at 1.
  t -= 2.625 / 2.75;
  return 7.5625 * t * t + 0.984375;
}

// The textbook forms, written independently of the engine's (in doubles, halves by 2t).
double Expected(Ease ease, double t, double s = 1.70158) {
  const double u = 2 * t;  // progress through a half of an InOut ease
  switch (ease) {
    case Ease::Default:
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPiD / 2);
    case Ease::OutSine: return std::sin(t * kPiD / 2);
    case Ease::InOutSine: return -0.5 * (std::cos(kPiD * t) - 1);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // At t = 0.75, u is 1.5 and the second half gives 1 - 0.5 * 0.25 = 0.875.
    case Ease::InOutQuad: return u < 1 ? 0.5 * u * u : 1 - 0.5 * std::pow(2 - u, 2);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return std::pow(t - 1, 3) + 1;
    case Ease::InOutCubic: return u < 1 ? 0.5 * std::pow(u, 3) : 0.5 * (std::pow(u - 2, 3) + 2);
    case Ease::InQuart: return std::pow(t, 4);
    case Ease::OutQuart: return 1 - std::pow(t - 1, 4);
    case Ease::InOutQuart: return u < 1 ? 0.5 * std::pow(u, 4) : 1 - 0.5 * std::pow(u - 2, 4);
    case Ease::InQuint: return std::pow(t, 5);
    case Ease::OutQuint: return std::pow(t - 1, 5) + 1;
    case Ease::InOutQuint: return u < 1 ? 0.5 * std::pow(u, 5) : 0.5 * (std::pow(u - 2, 5) + 2);
    // The formula alone would give 2^-10, about 0.001, at t = 0, so the end point is set by hand;
    // OutExpo does the same at t = 1.
    case Ease::InExpo: return t == 0 ? 0 : std::pow(2, 10 * (t - 1));
    case Ease::OutExpo: return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return u < 1 ? 0.5 * std::pow(2, 10 * (u - 1)) : 0.5 * (2 - std::pow(2, -10 * (u - 1)));
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      // Each half keeps its square root's argument from going negative: u stays below 1 in the
      // first, and u - 2 lies between -1 and 0 in the second.
      return u < 1 ? -0.5 * (std::sqrt(1 - u * u) - 1) : 0.5 * (std::sqrt(1 - (u - 2) * (u - 2)) + 1);
    case Ease::InBack: return t * t * ((s + 1) * t - s);
    case Ease::OutBack: return (t - 1) * (t - 1) * ((s + 1) * (t - 1) + s) + 1;
    case Ease::InOutBack: {
      // The overshoot is enlarged for the two-sided form, from the default 1.70158 to about 2.595.
      double k = s * 1.525;
      return u < 1 ? 0.5 * (u * u * ((k + 1) * u - k)) : 0.5 * ((u - 2) * (u - 2) * ((k + 1) * (u - 2) + k) + 2);
    }
    // Period 0.3 (0.45 over both halves), amplitude 1.
    case Ease::InElastic: {
      if (t == 0 || t == 1) return t;
      // Shifting by a quarter period puts the sine at -1 when t = 1, so the formula arrives at 1.
      double p = 0.3, q = p / 4;
      return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - q) * 2 * kPiD / p);
    }
    case Ease::OutElastic: {
      if (t == 0 || t == 1) return t;
      double p = 0.3, q = p / 4;
      return std::pow(2, -10 * t) * std::sin((t - q) * 2 * kPiD / p) + 1;
    }
    case Ease::InOutElastic: {
      if (t == 0 || t == 1) return t;
      double p = 0.45, q = p / 4;
      double w = std::sin((u - 1 - q) * 2 * kPiD / p);
      return u < 1 ? -0.5 * std::pow(2, 10 * (u - 1)) * w : 0.5 * std::pow(2, -10 * (u - 1)) * w + 1;
    }
    case Ease::InBounce: return 1 - Bounce(1 - t);
    case Ease::OutBounce: return Bounce(t);
    // Each half is a bounce at half size. At t = 0.25, u is 0.5, Bounce(0.5) is 0.765625 and the
    // result is 0.1171875.
    case Ease::InOutBounce: return u < 1 ? 0.5 * (1 - Bounce(1 - u)) : 0.5 * Bounce(u - 1) + 0.5;
  }
  // Reached for a value without a case above; the comparison with the engine should then fail
  // visibly.
  return -1;
}

// Ease::Default is left out, so the loops don't cover it, although Expected treats it as Linear.
constexpr Ease kAll[] = {Ease::Linear,     Ease::InSine,     Ease::OutSine,      Ease::InOutSine, Ease::InQuad,
                         Ease::OutQuad,    Ease::InOutQuad,  Ease::InCubic,      Ease::OutCubic,  Ease::InOutCubic,
                         Ease::InQuart,    Ease::OutQuart,   Ease::InOutQuart,   Ease::InQuint,   Ease::OutQuint,
                         Ease::InOutQuint, Ease::InExpo,     Ease::OutExpo,      Ease::InOutExpo, Ease::InCirc,
                         Ease::OutCirc,    Ease::InOutCirc,  Ease::InBack,       Ease::OutBack,   Ease::InOutBack,
                         Ease::InElastic,  Ease::OutElastic, Ease::InOutElastic, Ease::InBounce,  Ease::OutBounce,
                         Ease::InOutBounce};

TEST(EaseTest, EveryEaseMatchesItsClosedFormAcrossTheRange) {
  // 0.49, 0.5 and 0.51 sit around the join of the InOut halves, where a wrong branch would show as
  // a jump.
  const float samples[] = {0, 0.05f, 0.1f, 0.25f, 0.3f, 0.4f, 0.49f, 0.5f, 0.51f, 0.6f, 0.75f, 0.9f, 0.95f, 1};
  for (Ease e : kAll) {
    for (float t : samples) {
      EXPECT_NEAR(EaseValue(e, t), Expected(e, t), 2e-5) << "ease " << static_cast<int>(e) << " at t = " << t;
    }
  }
}

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
  for (Ease e : kAll) {
    EXPECT_FLOAT_EQ(EaseValue(e, 0), 0) << static_cast<int>(e);
    EXPECT_FLOAT_EQ(EaseValue(e, 1), 1) << static_cast<int>(e);
  }
}

// Clamping happens before the formula: InQuad at 1.5 gives 1, not 2.25.
TEST(EaseTest, ProgressOutsideTheRangeIsClamped) {
  EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, -0.5f), 0);
  EXPECT_FLOAT_EQ(EaseValue(Ease::InQuad, 1.5f), 1);
}

TEST(EaseTest, BackOvershootShapesTheCurve) {
  for (float s : {1.0f, 1.70158f, 3.0f}) {
    for (float t : {0.2f, 0.5f, 0.8f}) {
      EXPECT_NEAR(EaseValue(Ease::OutBack, t, s), Expected(Ease::OutBack, t, s), 2e-5);
      EXPECT_NEAR(EaseValue(Ease::InBack, t, s), Expected(Ease::InBack, t, s), 2e-5);
      EXPECT_NEAR(EaseValue(Ease::InOutBack, t, s), Expected(Ease::InOutBack, t, s), 2e-5);
    }
  }
  // The default overshoot really overshoots: OutBack passes 1 before settling.
  EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.05f);
  // InBack is negative until t reaches s / (s + 1), about 0.63 by default; at 0.3 it's about
  // -0.08.
  EXPECT_LT(EaseValue(Ease::InBack, 0.3f), 0);
}

TEST(EaseTest, CurveInterpolatesItsKeysAndHoldsOutside) {
  AnimationCurve linear = AnimationCurve::Linear();
  EXPECT_NEAR(linear.Evaluate(0.3f), 0.3f, 1e-6);
  // Flat tangents between 0 and 1 give the smoothstep.
  AnimationCurve flat{{{0, 0, 0, 0}, {1, 1, 0, 0}}};
  // At t = 0.25 the smoothstep is 0.0625 * 2.5 = 0.15625.
  for (float t : {0.25f, 0.5f, 0.8f}) EXPECT_NEAR(flat.Evaluate(t), t * t * (3 - 2 * t), 1e-6);
  AnimationCurve bump{{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}}};
  EXPECT_FLOAT_EQ(bump.Evaluate(0.5f), 1);
  // Halfway down from the key at 0.5 to the one at 1; with flat tangents the middle is exactly
  // half the height.
  EXPECT_NEAR(bump.Evaluate(0.75f), 0.5f, 1e-6);
  // Outside the keys the curve holds the value of the nearest end key, 0 on both sides here.
  EXPECT_FLOAT_EQ(bump.Evaluate(-1), 0);
  EXPECT_FLOAT_EQ(bump.Evaluate(2), 0);
  EXPECT_FLOAT_EQ(AnimationCurve{}.Evaluate(0.4f), 0.4f);  // no keys: straight through
}

TEST(EaseTest, SceneDataNamesEveryEaseAndTheCurveFields) {
  // The lookups below depend on this registration.
  RegisterEaseTypes();
  EXPECT_EQ(TypeRegistry::EnumValue<Ease>("InQuad"), Ease::InQuad);
  EXPECT_EQ(TypeRegistry::EnumValue<Ease>("OutBack"), Ease::OutBack);
  EXPECT_EQ(TypeRegistry::EnumValue<Ease>("InOutBounce"), Ease::InOutBounce);
  for (Ease e : kAll) EXPECT_FALSE(TypeRegistry::EnumName(e).empty()) << static_cast<int>(e);
  auto curve = TypeRegistry::FindType(typeid(AnimationCurve));
  ASSERT_TRUE(curve);
  EXPECT_TRUE(curve->FindField("keys"));
  auto key = TypeRegistry::FindType(typeid(Keyframe));
  ASSERT_TRUE(key);
  for (const char* f : {"time", "value", "inTangent", "outTangent"}) EXPECT_TRUE(key->FindField(f)) << f;
}

}  // namespace
}  // namespace engine
