/*
 * Supplies random bits, floats and integers from one shared generator with a fixed starting seed,
 * so a run repeats unless it is reseeded. Every draw advances the same state, so an extra call
 * anywhere shifts all later results.
 */
#include "engine/random.h"

namespace engine {
namespace {

// splitmix64 seeds xoshiro256**; both are fixed algorithms, so sequences match everywhere.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

struct State {
  uint64_t s[4];
  explicit State(uint64_t seed) { Seed(seed); }
  void Seed(uint64_t seed) {
    // SplitMix advances the local seed on each pass, giving four different words; the state can't
    // be all zero, which would make the generator stick at zero.
    for (auto& v : s) v = SplitMix(seed);
  }
  uint64_t Next() {
    uint64_t result = Rotl(s[1] * 5, 7) * 9;
    // Must be taken before s[1] is changed below.
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
  }
};

State& Generator() {
  static State state(0x5EED);
  return state;
}

}  // namespace

void Random::InitState(uint64_t seed) {
  Generator().Seed(seed);
}

uint64_t Random::NextBits() {
  return Generator().Next();
}

float Random::Value() {
  // 24 random bits over 2^24 - 1 reach both ends of [0, 1].
  return static_cast<float>(NextBits() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
  return min + (max - min) * Value();
}

int Random::Range(int min, int max) {
  // Max is exclusive. An empty range returns min without drawing, which also keeps span above zero
  // for the modulo.
  if (max <= min) return min;
  // Widened first because max - min can overflow int.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t bits;
  // For span 10 the limit is a multiple of 10, and the six highest 64-bit values are redrawn.
  do {
    bits = NextBits();
  } while (bits >= limit);
  return static_cast<int>(min + static_cast<int64_t>(bits % span));
}

}  // namespace engine
