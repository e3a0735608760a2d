#pragma once
// The seedable random source. The same seed gives the same numbers on every machine: the
// generator and the mapping to ranges are our own, not the standard library's distributions.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(uint64_t seed);
  // Uniform float in the closed range [min, max].
  static float Range(float min, float max);
  // Uniform integer in [min, max); min when the range is empty.
  static int Range(int min, int max);
  // Uniform float in [0, 1].
  static float Value();
  static uint64_t NextBits();
};

}  // namespace engine
