/*
 * Runs and draws particle systems. Enabled systems join a list held by one hook per engine, which
 * steps them in turn: live particles age and move, then new ones are emitted. Positions are kept
 * either in the object's own space or in a shared one (the world, or the root canvas), and
 * emission, gravity and drawing must agree on which. Drawing turns the particles into quads and
 * sends them as one mesh.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/ui_canvas.h"

namespace engine {
namespace {

// A zero-length looping cycle would wrap forever inside one step.
constexpr float kMinDuration = 1e-3f;
// With the shortest cycle of 1 ms, the cap is reached after about ten seconds of emission in one
// step; the time beyond it is dropped.
constexpr int kMaxWrapsPerStep = 10000;

float Pick(FloatRange r) {
  return r.from == r.to ? r.from : Random::Range(r.from, r.to);
}

Color Mix(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

Color Pick(ColorRange r) {
  // One random number serves all four channels, so the result lies on the straight blend between
  // the two colours.
  return r.from == r.to ? r.from : Mix(r.from, r.to, Random::Value());
}

Color Multiply(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Vec2 RandomDirection() {
  float angle = Random::Range(0.0f, 360.0f) * kDeg2Rad;
  return {std::cos(angle), std::sin(angle)};
}

Vec2 Normalized(Vec2 v, Vec2 fallback) {
  float length = v.Length();
  return length > 1e-6f ? v / length : fallback;
}

// Which engines have their simulation pass, so each engine gets one.
struct Installed {
  Engine* engine;
  // Weak, so this list does not keep a simulation alive; expiry is how Of notices that the
  // engine's hook is gone.
  std::weak_ptr<void> simulation;
};

std::vector<Installed>& Installs() {
  static std::vector<Installed> installs;
  return installs;
}

}  // namespace

struct ParticleSystem::Simulation {
  std::vector<Handle<ParticleSystem>> systems;  // in the order they were enabled

  static std::shared_ptr<Simulation> Of(Engine& engine) {
    auto& installs = Installs();
    // A dead engine's simulation went with its hooks; a new engine may reuse its address.
    std::erase_if(installs, [](const Installed& i) { return i.simulation.expired(); });
    for (const auto& i : installs) {
      if (i.engine == &engine) return std::static_pointer_cast<Simulation>(i.simulation.lock());
    }
    auto simulation = std::make_shared<Simulation>();
    Engine* e = &engine;
    // The hook's captured pointer is the lasting owner of the simulation, since the list and the
    // systems hold weak ones.
    engine.AddHook(FramePhase::Animators, [simulation, e] {
      float dt = e->Clock().deltaTime;
      // Stepping a copy lets systems be enabled or disabled during the loop. One enabled meanwhile
      // is first stepped in the next pass, and a handle that has gone null is skipped.
      auto systems = simulation->systems;
      for (const auto& h : systems) {
        if (ParticleSystem* s = h.Get()) s->Simulate(dt);
      }
    });
    installs.push_back({&engine, simulation});
    return simulation;
  }
};

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::Awake() {
  // Only what the data set, so sorting given in code before wake-up stays.
  if (dataSortingLayer_ != "Default") SetSortingLayerName(dataSortingLayer_);
  if (dataSortingOrder_ != 0) SetSortingOrder(dataSortingOrder_);
}

void ParticleSystem::OnEnable() {
  if (Engine* engine = Engine::Current()) {
    auto simulation = Simulation::Of(*engine);
    simulation->systems.emplace_back(this);
    simulation_ = simulation;
  }
  // The playing_ test matters because Play also lifts a pause: a paused system that is disabled
  // and enabled again stays paused.
  if (playOnAwake_ && !playing_) Play();
}

void ParticleSystem::OnDisable() {
  if (auto simulation = simulation_.lock()) {
    // Clears out dead handles along with this system's own.
    std::erase_if(simulation->systems, [this](const Handle<ParticleSystem>& h) { return !h || h.Get() == this; });
  }
  simulation_.reset();
}

// ---- Playback ----

void ParticleSystem::Play() {
  paused_ = false;
  if (playing_) return;
  playing_ = true;
  time_ = 0;
  rateCarry_ = 0;
  // A value below zero marks a burst at time 0 as not yet fired.
  burstsDone_ = -1;
}

// Without clear, particles already alive go on moving until their lifetime ends, because Simulate
// updates them whether or not the system is playing.
void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  paused_ = false;
  if (clear) Clear();
}

void ParticleSystem::Clear() {
  particles_.clear();
}

void ParticleSystem::Pause() {
  paused_ = true;
}

bool ParticleSystem::IsAlive() const {
  return !particles_.empty() || (playing_ && emission_.enabled);
}

void ParticleSystem::SetMaxParticles(int count) {
  maxParticles_ = std::max(0, count);
  // Cuts from the end of the list, where the newest particles are.
  if (particles_.size() > static_cast<std::size_t>(maxParticles_)) particles_.resize(maxParticles_);
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  // At the limit new particles are silently left out; old ones are not replaced.
  if (particles_.size() >= static_cast<std::size_t>(maxParticles_) || !Owner()) return;
  Vec2 pos, dir{0, 1};
  switch (shape_.type) {
    case ParticleShapeType::Point: dir = RandomDirection(); break;
    case ParticleShapeType::Circle: {
      // The square root spreads starts evenly over the area, not bunched at the centre.
      float r = shape_.radius * std::sqrt(Random::Value());
      Vec2 out = RandomDirection();
      pos = out * r;
      dir = out;
      break;
    }
    // A box one unit wide about the origin; the shape's scale below gives it its real size.
    case ParticleShapeType::Box: pos = {Random::Value() - 0.5f, Random::Value() - 0.5f}; break;
    case ParticleShapeType::Arc: {
      float half = shape_.arc / 2;
      // The arc is centred on straight up: an arc of 60 covers 60 to 120 degrees.
      float angle = (90 + Random::Range(-half, half)) * kDeg2Rad;
      dir = {std::cos(angle), std::sin(angle)};
      pos = dir * shape_.radius;
      break;
    }
  }
  if (shape_.randomDirection) dir = RandomDirection();
  // The scale stretches the start position but not the direction, so a circle can become an
  // ellipse while particles still leave along the unstretched direction.
  pos = {pos.x * shape_.scale.x, pos.y * shape_.scale.y};

  Particle p;
  float speed = Pick(startSpeed_);
  p.startLifetime = Pick(startLifetime_);
  p.remainingLifetime = p.startLifetime;
  p.size = Pick(startSize_);
  p.color = Pick(startColor_);
  if (p.remainingLifetime <= 0) return;
  if (space_ == ParticleSpace::World) {
    Affine2 m = LocalToSpace();
    p.position = Vec3(m.Apply(pos));
    p.position.z = Owner()->Position().z;
    // Normalizing after the transform keeps the object's scale out of the speed. In local space
    // the scale does count, because the matrix is applied when drawing.
    p.velocity = Vec3(Normalized(m.ApplyVector(dir), dir) * speed);
  } else {
    p.position = Vec3(pos);
    p.velocity = Vec3(dir * speed);
  }
  particles_.push_back(p);
}

// ---- Live particles ----

int ParticleSystem::GetParticles(std::span<Particle> out) const {
  std::size_t n = std::min(out.size(), particles_.size());
  std::copy_n(particles_.begin(), n, out.begin());
  return static_cast<int>(n);
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
  particles_.clear();
  for (const Particle& p : particles) {
    if (particles_.size() >= static_cast<std::size_t>(maxParticles_)) break;
    // Negated so that a NaN lifetime is skipped as well.
    if (!(p.remainingLifetime > 0)) continue;
    Particle& q = particles_.emplace_back(p);
    // Keeps the age from starting below zero: 5 seconds remaining with a start of 2 raises the
    // start to 5.
    q.startLifetime = std::max(q.startLifetime, q.remainingLifetime);
  }
}

// ---- Spaces ----

bool ParticleSystem::InCanvas() const {
  for (const SceneObject* o = Owner(); o; o = o->Parent()) {
    if (o->GetComponent<Canvas>()) return true;
  }
  return false;
}

Affine2 ParticleSystem::LocalToSpace() const {
  Affine2 m = Owner()->LocalToWorld();
  // The root canvas's space, so interface particles keep canvas units whatever the canvas scale.
  if (Canvas* canvas = Canvas::Of(Owner())) m = canvas->RootCanvas()->Owner()->WorldToLocal() * m;
  return m;
}

// ---- Simulation ----

void ParticleSystem::Simulate(float dt) {
  if (paused_ || dt < 0) return;
  if (dt > 0 && !particles_.empty()) {
    // Gravity pulls down in the world, whatever the object's turn and scale.
    Vec2 g{0, -gravity_};
    // Local particles pass through the object's matrix when drawn, so gravity is first taken
    // through the inverse. ApplyVector leaves the object's position out of it.
    if (space_ == ParticleSpace::Local && Owner()) g = LocalToSpace().Inverse().ApplyVector(g);
    Vec3 dv = Vec3(g * dt);
    // Velocity changes before position: from rest, with gravity 10 and a step of 0.1, the speed
    // becomes -1 and the particle moves -0.1 in that same step.
    std::erase_if(particles_, [&](Particle& p) {
      p.remainingLifetime -= dt;
      if (p.remainingLifetime <= 0) return true;
      p.velocity += dv;
      p.position += p.velocity * dt;
      return false;
    });
  }
  // Emission follows the update, so a new particle is drawn at its start position before it first
  // moves.
  if (playing_) AdvanceEmission(dt);
}

// Splits the step at cycle ends. With a duration of 1, time at 0.75 and dt of 0.5, it emits for
// 0.25, wraps to 0 and emits for the other 0.25. A system that does not loop stops at the end
// instead.
void ParticleSystem::AdvanceEmission(float dt) {
  const float duration = std::max(duration_, kMinDuration);
  float left = dt;
  for (int wraps = 0; wraps <= kMaxWrapsPerStep; ++wraps) {
    float step = std::min(left, duration - time_);
    float end = time_ + step;
    if (emission_.enabled) {
      rateCarry_ += std::max(0.0f, emission_.rateOverTime) * step;
      // The fraction waits for later steps: a rate of 10 over 0.25 s gives 2.5, so 2 are emitted
      // now and 0.5 is carried over, also across a wrap.
      int due = static_cast<int>(rateCarry_);
      rateCarry_ -= static_cast<float>(due);
      Emit(due);
      // A burst fires in the step that reaches its time; one at 0 on the first step of a cycle.
      for (const ParticleBurst& b : emission_.bursts) {
        // The window leaves out its start and includes its end, so a burst on the border of two
        // steps fires once. A burst at or after the duration does not fire.
        if (b.time > burstsDone_ && b.time <= end && b.time < duration) Emit(b.count);
      }
    }
    burstsDone_ = end;
    time_ = end;
    left -= step;
    if (time_ < duration) return;
    if (!looping_) {
      time_ = duration;
      playing_ = false;
      return;
    }
    time_ = 0;
    burstsDone_ = -1;
    // When the step ends exactly on the wrap, a burst at 0 waits for the next step.
    if (left <= 0) return;
  }
}

// ---- Drawing ----

const std::shared_ptr<Sprite>& ParticleSystem::DefaultSprite() {
  // Built on first use and then shared by the systems that have no sprite of their own.
  static const std::shared_ptr<Sprite> dot = [] {
    constexpr int kSize = 64;
    auto image = std::make_shared<Image>(kSize, kSize);
    for (int row = 0; row < kSize; ++row) {
      for (int x = 0; x < kSize; ++x) {
        // The half offset samples texel centres, scaled so that the image edge lies at -1 and 1.
        float dx = (x + 0.5f) / (kSize / 2.0f) - 1, dy = (row + 0.5f) / (kSize / 2.0f) - 1;
        float fade = Clamp(1 - std::sqrt(dx * dx + dy * dy), 0, 1);
        // Smooth at the rim and full in the middle, so a small dot still reads as a dot.
        float a = fade * fade * (3 - 2 * fade);
        // A fade of 0.5 gives a = 0.5, stored as 128 after rounding 127.5.
        image->Set(x, row, {255, 255, 255, static_cast<uint8_t>(std::lround(a * 255))});
      }
    }
    return std::make_shared<Sprite>(image, SpriteSettings{.pixelsPerUnit = kSize}, "particle dot");
  }();
  return dot;
}

void ParticleSystem::Draw(Renderer& renderer, const Camera& camera) {
  // Systems under a canvas are left to DrawInCanvas, so they are not drawn twice.
  if (particles_.empty() || InCanvas()) return;
  Affine2 m = camera.WorldToScreenMatrix();
  if (space_ == ParticleSpace::Local) m = m * Owner()->LocalToWorld();
  DrawQuads(renderer, m, 1);
}

void ParticleSystem::DrawInCanvas(Renderer& renderer, float alpha) {
  if (particles_.empty()) return;
  Canvas* canvas = Canvas::Of(Owner());
  if (!canvas) return;
  // An overlay canvas's world space is the screen.
  Affine2 m = space_ == ParticleSpace::Local ? Owner()->LocalToWorld() : canvas->RootCanvas()->Owner()->LocalToWorld();
  DrawQuads(renderer, m, alpha);
}

void ParticleSystem::DrawQuads(Renderer& renderer, const Affine2& m, float alpha) {
  const Sprite& sprite = sprite_ ? *sprite_ : *DefaultSprite();
  Vec2 pixels = sprite.PixelSize();
  if (pixels.x <= 0 || pixels.y <= 0) return;
  // Particle size is the width, and the height follows the sprite: a 32 by 64 sprite at size 1 is
  // drawn 1 by 2.
  float aspect = pixels.y / pixels.x;
  Vec2 uv0 = sprite.Uv({0, 0}), uv1 = sprite.Uv(pixels);

  // Clearing keeps the allocated memory for the next draw.
  vertices_.clear();
  indices_.clear();
  for (const Particle& p : particles_) {
    // Age runs from 0 at birth to 1 at death: 3 of 4 seconds remaining gives 0.25. A zero start
    // lifetime counts as fully aged, which avoids the division.
    float age = p.startLifetime > 0 ? Clamp(1 - p.remainingLifetime / p.startLifetime, 0, 1) : 1;
    float size = p.size * Lerp(sizeOverLifetime_.from, sizeOverLifetime_.to, age);
    Color c = Multiply(p.color, Mix(colorOverLifetime_.from, colorOverLifetime_.to, age));
    c.a *= alpha;
    if (size <= 0 || c.a <= 0) continue;
    float hw = size / 2, hh = hw * aspect;
    float x = p.position.x, y = p.position.y;
    int base = static_cast<int>(vertices_.size());
    vertices_.push_back({m.Apply({x - hw, y - hh}), c, {uv0.x, uv0.y}});
    vertices_.push_back({m.Apply({x + hw, y - hh}), c, {uv1.x, uv0.y}});
    vertices_.push_back({m.Apply({x + hw, y + hh}), c, {uv1.x, uv1.y}});
    vertices_.push_back({m.Apply({x - hw, y + hh}), c, {uv0.x, uv1.y}});
    // Two triangles share the diagonal from corner 0 to corner 2. The second quad starts at base 4
    // and adds 4, 5, 6, 4, 6, 7.
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
  }
  renderer.DrawMesh(renderer.SpriteTexture(sprite), vertices_, indices_);
}

}  // namespace engine
