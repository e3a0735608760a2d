#pragma once
// Particle systems: short-lived textured quads emitted from a shape on an object.
//
// A system runs cycles of Duration() seconds (looping or once). While it plays and its emission
// is enabled it emits Emission().rateOverTime particles per second and each burst's count when the cycle
// reaches the burst's time. Every particle starts at a point of the emission shape with a start
// lifetime, speed, size and colour (each a constant or random between two values), falls with
// Gravity(), and dies when its remaining lifetime runs out. Colour and size are multiplied over
// the particle's life by a two-key curve (birth to death).
//
// Simulation runs once a frame in the Animators phase of the frame loop, on scaled frame time,
// after routines and tweens have placed this frame's emitters and before LateUpdate reads the
// result. Systems simulate in the order they were enabled; all randomness comes from
// engine::Random, so a seeded run with a fixed step repeats exactly. A system on an inactive
// object (or disabled) neither simulates nor draws; it keeps its particles and goes on when it is
// enabled again. PlayOnAwake plays the system whenever it is enabled and not already playing.
//
// Positions and velocities are in the simulation space: the object's local space (the particles
// move, turn and scale with the object) or world space (emitted where the object is, then left
// there). Gravity always pulls down in world space. Sizes, speeds and the shape are in the units
// of the simulation space.
//
// Drawing: each particle is a quad of its size (the sprite's aspect kept) centred on it, textured
// with the sprite (a soft white dot without one), tinted by its colour; all quads of a system go
// in one mesh, oldest particle first, sorted with the other renderers.
//
// Under a canvas (an object with a Canvas at or above it, enabled or not) a system is part of the
// interface: cameras never draw it; its canvas draws it in hierarchy order with its graphics
// (after the graphics of its own object), the canvas groups' alpha multiplied in, clipped by the
// RectMasks and masks above it like a maskable graphic (ui_graphic.h). There "world" means the
// root canvas's space: a World system leaves its particles in the canvas, and gravity pulls down
// the canvas in canvas units. So a system on a plain canvas child has its sizes, speeds, shape
// and gravity in canvas units.
//
// Scene data ("type": "ParticleSystem"):
//   { "playOnAwake": true, "duration": 5, "looping": true, "maxParticles": 1000,
//     "startLifetime": 2,  "startSpeed": [1, 3],  "startSize": 0.2,       // number or [from, to]
//     "startColor": "#ffcc00" or ["#ffcc00", "#ff4400"],                  // colour or [from, to]
//     "gravity": 9.8, "simulationSpace": "Local" | "World",
//     "emission": { "enabled": true, "rateOverTime": 10,
//                   "bursts": [ { "time": 0, "count": 30 } ] },
//     "shape": { "type": "Point" | "Circle" | "Box" | "Arc", "radius": 1, "arc": 30,
//                "scale": [1, 1, 1], "randomDirection": false },
//     "colorOverLifetime": ["#ffffffff", "#ffffff00"], "sizeOverLifetime": [1, 3],
//     "sprite": "sprites/particles/spark.json", "sortingLayerName": "Default", "sortingOrder": 0 }
// Call lists may name Play, Stop, StopAndClear, Clear, Pause, Emit (int) and SetEmissionEnabled.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/renderers.h"
#include "engine/sprite.h"

namespace engine {

// A constant (from == to) or the range to pick from; over a lifetime: the value at birth and at
// death. Scene data writes a number or [from, to].
struct FloatRange {
  float from = 0, to = 0;
  FloatRange() = default;
  constexpr FloatRange(float value) : from(value), to(value) {}
  constexpr FloatRange(float from_, float to_) : from(from_), to(to_) {}
  friend bool operator==(FloatRange, FloatRange) = default;
};

// Scene data writes a colour or [from, to].
struct ColorRange {
  Color from, to;
  ColorRange() = default;
  constexpr ColorRange(Color value) : from(value), to(value) {}
  constexpr ColorRange(Color from_, Color to_) : from(from_), to(to_) {}
  friend bool operator==(ColorRange, ColorRange) = default;
};

enum class ParticleSpace : uint8_t { Local, World };

enum class ParticleShapeType : uint8_t {
  Point,   // from the origin, in every direction
  Circle,  // from anywhere inside the circle, moving away from its centre
  Box,     // from anywhere inside a 1 x 1 box (sized by the scale), moving up
  Arc,     // from the rim of a circle sector around up, `arc` degrees wide, moving outward
};

// Where particles start and which way they go, in the object's local space. The scale stretches
// the start positions (x and y; z is kept for callers that fit a 3D size).
struct ParticleShape {
  ParticleShapeType type = ParticleShapeType::Point;
  float radius = 1;  // Circle, Arc
  float arc = 30;    // Arc, degrees
  Vec3 scale{1, 1, 1};
  bool randomDirection = false;  // any direction instead of the shape's own
};

struct ParticleBurst {
  float time = 0;  // seconds into the cycle
  int count = 0;
};

struct ParticleEmission {
  bool enabled = true;
  float rateOverTime = 10;  // particles per second
  std::vector<ParticleBurst> bursts;
};

// One live particle as callers read and write it. Position and velocity are in the simulation
// space; size and colour are the start values, before the over-lifetime curves.
struct Particle {
  Vec3 position;
  Vec3 velocity;
  float remainingLifetime = 0;
  float startLifetime = 0;
  float size = 0;
  Color color = Color::White();
};

class ParticleSystem : public RendererComponent {
 public:
  ~ParticleSystem() override;

  // ---- Playback ----
  // Plays: resumes a paused system, and starts a new cycle (emitting from its beginning) when none
  // runs; no change while it plays. Live particles are kept.
  void Play();
  // Stops emitting; live particles run out by themselves, or are removed too with clear.
  void Stop(bool clear = false);
  // Removes every live particle; emission goes on if the system plays.
  void Clear();
  // Freezes emission and every particle until Play.
  void Pause();
  // Playing: in a cycle and not paused.
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return paused_; }
  // A live particle, or a cycle still running that may emit more (playing or paused, emission on).
  bool IsAlive() const;
  // Seconds into the current cycle.
  float CycleTime() const { return time_; }

  bool EmissionEnabled() const { return emission_.enabled; }
  void SetEmissionEnabled(bool enabled) { emission_.enabled = enabled; }
  // Emits count particles now, from the shape, whether the system plays or not.
  void Emit(int count);

  // ---- Live particles ----
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  // Copies up to out.size() live particles, oldest first; returns how many were copied.
  int GetParticles(std::span<Particle> out) const;
  // The live particles become these (at most MaxParticles()); one whose remaining lifetime is 0
  // or less is dropped. A remaining lifetime above the start lifetime raises the start lifetime.
  void SetParticles(std::span<const Particle> particles);

  // Advances the system by dt seconds; the frame loop calls this with scaled frame time.
  void Simulate(float dt);

  // ---- Settings ----
  float Duration() const { return duration_; }
  void SetDuration(float seconds) { duration_ = seconds; }
  bool Looping() const { return looping_; }
  void SetLooping(bool looping) { looping_ = looping; }
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
  int MaxParticles() const { return maxParticles_; }
  void SetMaxParticles(int count);
  FloatRange StartLifetime() const { return startLifetime_; }
  void SetStartLifetime(FloatRange seconds) { startLifetime_ = seconds; }
  FloatRange StartSpeed() const { return startSpeed_; }
  void SetStartSpeed(FloatRange speed) { startSpeed_ = speed; }
  FloatRange StartSize() const { return startSize_; }
  void SetStartSize(FloatRange size) { startSize_ = size; }
  ColorRange StartColor() const { return startColor_; }
  void SetStartColor(ColorRange color) { startColor_ = color; }
  // Downward acceleration in world units (canvas units under a canvas) per second squared
  // (negative: particles rise).
  float Gravity() const { return gravity_; }
  void SetGravity(float gravity) { gravity_ = gravity; }
  ParticleSpace SimulationSpace() const { return space_; }
  // Takes effect for particles emitted from now on; live ones keep their coordinates.
  void SetSimulationSpace(ParticleSpace space) { space_ = space; }
  const ParticleEmission& Emission() const { return emission_; }
  void SetEmission(ParticleEmission emission) { emission_ = std::move(emission); }
  const ParticleShape& Shape() const { return shape_; }
  void SetShape(const ParticleShape& shape) { shape_ = shape; }
  Vec3 ShapeScale() const { return shape_.scale; }
  void SetShapeScale(Vec3 scale) { shape_.scale = scale; }
  ColorRange ColorOverLifetime() const { return colorOverLifetime_; }
  void SetColorOverLifetime(ColorRange color) { colorOverLifetime_ = color; }
  FloatRange SizeOverLifetime() const { return sizeOverLifetime_; }
  void SetSizeOverLifetime(FloatRange size) { sizeOverLifetime_ = size; }
  // Null draws the default soft dot.
  const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

  // The sprite drawn when a system has none: a white disc fading out to its edge.
  static const std::shared_ptr<Sprite>& DefaultSprite();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Draws nothing for a system under a canvas: the canvas draws that one.
  void Draw(Renderer& renderer, const Camera& camera) override;

  // ---- In an interface ----
  // Whether a Canvas (enabled or not) is on the object or above it.
  bool InCanvas() const;
  // Draws the particles through the canvas transform (screen pixels under an overlay canvas),
  // their alpha multiplied by alpha; the interface's draw pass calls it. Nothing without an
  // active, enabled canvas above.
  void DrawInCanvas(Renderer& renderer, float alpha);

 private:
  void EmitOne();
  void AdvanceEmission(float dt);
  // From the object's local space to the space that world particles live in.
  Affine2 LocalToSpace() const;
  // Builds the quads of the live particles into vertices_ and indices_ and draws them.
  void DrawQuads(Renderer& renderer, const Affine2& toScreen, float alpha);

  // Settings.
  float duration_ = 5;
  bool looping_ = true;
  bool playOnAwake_ = true;
  int maxParticles_ = 1000;
  FloatRange startLifetime_{5};
  FloatRange startSpeed_{5};
  FloatRange startSize_{1};
  ColorRange startColor_{Color::White()};
  float gravity_ = 0;
  ParticleSpace space_ = ParticleSpace::Local;
  ParticleEmission emission_;
  ParticleShape shape_;
  ColorRange colorOverLifetime_{Color::White()};
  FloatRange sizeOverLifetime_{1};
  std::shared_ptr<Sprite> sprite_;
  // The sorting that scene data sets, handed to the renderer base at wake-up.
  std::string dataSortingLayer_ = "Default";
  int dataSortingOrder_ = 0;

  // State.
  std::vector<Particle> particles_;
  float time_ = 0;
  float rateCarry_ = 0;    // the fraction of a particle owed by the rate
  float burstsDone_ = -1;  // bursts of this cycle up to this time have fired
  bool playing_ = false;
  bool paused_ = false;
  std::vector<Vertex> vertices_;
  std::vector<int> indices_;
  struct Simulation;
  std::weak_ptr<Simulation> simulation_;  // the running engine's list, while enabled

  friend void RegisterParticleTypes();
};

// Registers ParticleSystem, its settings structs and enums with the type registry, so scene data
// can create and configure systems. Safe to call again.
void RegisterParticleTypes();

struct ValueType;
template <class V>
const ValueType& ValueTypeOf();
// A number or [from, to]; a colour or [from, to].
template <>
const ValueType& ValueTypeOf<FloatRange>();
template <>
const ValueType& ValueTypeOf<ColorRange>();

}  // namespace engine
