// Scene data names of particle systems; the field names are the ones listed in particles.h.
#include <nlohmann/json.hpp>

#include "engine/particles.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// With a null out the value is only checked: the same failures are reported, but nothing is
// stored. The lines after Fail index j[0] and j[1] without a return, so they rely on Fail not
// coming back.
void ReadFloatRange(void* out, const nlohmann::json& j, ValueReader& r) {
  auto* v = static_cast<FloatRange*>(out);
  if (j.is_number()) {
    // A plain number becomes a range built from that one value, so 2 and [1, 3] are both accepted.
    if (v) *v = FloatRange(j.get<float>());
    return;
  }
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
    r.Fail("expected a number or [from, to], got " + j.dump());
  }
  if (v) *v = FloatRange(j[0].get<float>(), j[1].get<float>());
}

void ReadColorRange(void* out, const nlohmann::json& j, ValueReader& r) {
  auto* v = static_cast<ColorRange*>(out);
  // [r, g, b] is one colour; two colours are two strings or two lists.
  if (j.is_array() && j.size() == 2 && !j[0].is_number()) {
    // Reached for [[1, 0, 0], [0, 0, 1]] or two strings. [1, 0, 0] has three elements and goes to
    // the single-colour read below, and so does [1, 0], because its first element is a number.
    Color c[2];
    for (std::size_t i = 0; i < 2; ++i) {
      r.EnterIndex(i);
      detail::ReadColor(v ? &c[i] : nullptr, j[i], r);
      r.Leave();
    }
    // Stored only after both reads are through, so a failure that leaves the loop does not change
    // the target.
    if (v) *v = ColorRange(c[0], c[1]);
    return;
  }
  Color c;
  detail::ReadColor(v ? &c : nullptr, j, r);
  if (v) *v = ColorRange(c);
}

}  // namespace

template <>
const ValueType& ValueTypeOf<FloatRange>() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // returned reference.
  static const ValueType type{&ReadFloatRange};
  return type;
}

template <>
const ValueType& ValueTypeOf<ColorRange>() {
  static const ValueType type{&ReadColorRange};
  return type;
}

void RegisterParticleTypes() {
  RegisterSpriteLoader();
  // Registered from the inside out: enums, then the structs that use them, then the component that
  // holds the structs.
  TypeRegistry::Enum<ParticleSpace>("ParticleSpace",
                                    {{"Local", ParticleSpace::Local}, {"World", ParticleSpace::World}});
  TypeRegistry::Enum<ParticleShapeType>("ParticleShapeType", {{"Point", ParticleShapeType::Point},
                                                              {"Circle", ParticleShapeType::Circle},
                                                              {"Box", ParticleShapeType::Box},
                                                              {"Arc", ParticleShapeType::Arc}});
  TypeRegistry::Struct<ParticleBurst>("ParticleBurst")
      .Field("time", &ParticleBurst::time)
      .Field("count", &ParticleBurst::count);
  TypeRegistry::Struct<ParticleEmission>("ParticleEmission")
      .Field("enabled", &ParticleEmission::enabled)
      .Field("rateOverTime", &ParticleEmission::rateOverTime)
      .Field("bursts", &ParticleEmission::bursts);
  TypeRegistry::Struct<ParticleShape>("ParticleShape")
      .Field("type", &ParticleShape::type)
      .Field("radius", &ParticleShape::radius)
      .Field("arc", &ParticleShape::arc)
      .Field("scale", &ParticleShape::scale)
      .Field("randomDirection", &ParticleShape::randomDirection);

  // The strings are the keys of scene data and need not match the members: simulationSpace fills
  // space_, sortingLayerName fills dataSortingLayer_. Renaming a string breaks scenes that use it.
  // Stop is wrapped in lambdas because a member pointer cannot carry a default or fixed argument;
  // this gives its two forms separate names.
  TypeRegistry::Component<ParticleSystem>("ParticleSystem")
      .Field("playOnAwake", &ParticleSystem::playOnAwake_)
      .Field("duration", &ParticleSystem::duration_)
      .Field("looping", &ParticleSystem::looping_)
      .Field("maxParticles", &ParticleSystem::maxParticles_)
      .Field("startLifetime", &ParticleSystem::startLifetime_)
      .Field("startSpeed", &ParticleSystem::startSpeed_)
      .Field("startSize", &ParticleSystem::startSize_)
      .Field("startColor", &ParticleSystem::startColor_)
      .Field("gravity", &ParticleSystem::gravity_)
      .Field("simulationSpace", &ParticleSystem::space_)
      .Field("emission", &ParticleSystem::emission_)
      .Field("shape", &ParticleSystem::shape_)
      .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime_)
      .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime_)
      .Field("sprite", &ParticleSystem::sprite_)
      .Field("sortingLayerName", &ParticleSystem::dataSortingLayer_)
      .Field("sortingOrder", &ParticleSystem::dataSortingOrder_)
      .Method("Play", &ParticleSystem::Play)
      .Method("Stop", [](ParticleSystem& p) { p.Stop(); })
      .Method("StopAndClear", [](ParticleSystem& p) { p.Stop(true); })
      .Method("Clear", &ParticleSystem::Clear)
      .Method("Pause", &ParticleSystem::Pause)
      .Method("Emit", &ParticleSystem::Emit)
      .Method("SetEmissionEnabled", &ParticleSystem::SetEmissionEnabled);
}

}  // namespace engine
