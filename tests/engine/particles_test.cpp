/*
 * Runs particle systems in a headless engine at 16 frames per second and compares counts,
 * positions, pixels and loaded settings with values worked out by hand. Most tests take a silent
 * system from AddSystem, switch on just the behaviour in question, advance whole frames and read
 * the particles back. The engine is seeded, so random ranges and directions repeat from run to
 * run. Later parts render to an image and count lit pixels, then load systems from scene data and
 * call them by name. The expected counts depend on the frame length and on the untimed first
 * frame.
 */
#include "engine/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "engine/window.h"

namespace engine {
namespace {

// A binary fraction, so lifetimes and emission counts add up exactly.
constexpr float kStep = 1.0f / 16;

// The fixed default seed makes checks on random values repeatable; seedGiven goes with it so that
// the engine uses this seed.
EngineOptions Options(uint64_t seed = 7) {
  return EngineOptions{.headless = true, .fixedDeltaTime = kStep, .seed = seed, .seedGiven = true};
}

// Turns seconds into whole frames by rounding: 0.4375 s is 7 frames and 0.5 s is 8. Times that
// aren't multiples of the step end on the nearest frame.
void RunFor(Engine& e, float seconds) {
  for (long i = std::lround(seconds / kStep); i > 0; --i) e.Frame();
}

// A still system that emits nothing until a test says so: long lives, no speed, no rate.
ParticleSystem* AddSystem(Scene& scene, const std::string& name = "Fx", SceneObject* parent = nullptr) {
  auto* ps = scene.CreateObject(name, parent)->AddComponent<ParticleSystem>();
  // A new system plays on awake by default, so it is stopped and emptied before being configured.
  ps->Stop(true);
  // Emission is enabled at rate 0: Play alone emits nothing, and a test only has to give a rate or
  // bursts. The ten-second lifetime outlasts the runs below unless a test shortens it, so counts
  // show births alone.
  ps->SetEmission({.enabled = true, .rateOverTime = 0});
  ps->SetStartLifetime(10);
  ps->SetStartSpeed(0);
  ps->SetDuration(1);
  return ps;
}

// Sizes the buffer to the current count, since GetParticles fills no more than it is given. The
// result is a copy that later frames don't change.
std::vector<Particle> Read(const ParticleSystem& ps) {
  std::vector<Particle> out(ps.ParticleCount());
  ps.GetParticles(out);
  return out;
}

// Gives each test its own engine, already past the untimed first frame, so every Run simulates its
// full length.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override { e_.Frame(); }  // the first frame has no time to simulate
  Scene& scene() { return e_.GetScene(); }
  void Run(float seconds) { RunFor(e_, seconds); }

  Engine e_{Options()};
};

TEST_F(Particles, RateEmitsPerSecondOfScaledTimeCarryingFractions) {
  struct Case {
    float rate, seconds, timeScale;
    int expected;
  };
  // Each count is rate x seconds x time scale, rounded down: 0.5 x 3 gives 1.5, so 1 particle. At
  // 10 per second a frame earns 0.625 of a particle, so dropping the fractions each frame would
  // emit none at all.
  const Case cases[] = {
      {10, 1, 1, 10}, {3, 2, 1, 6}, {0.5f, 3, 1, 1}, {16, 0.5f, 1, 8}, {8, 2, 0.5f, 8}, {8, 2, 0, 0},
  };
  for (const Case& c : cases) {
    ParticleSystem* ps = AddSystem(scene());
    // Long enough that no case wraps into a second cycle.
    ps->SetDuration(100);
    ps->SetEmission({.rateOverTime = c.rate});
    e_.Clock().timeScale = c.timeScale;
    ps->Play();
    Run(c.seconds);
    EXPECT_EQ(ps->ParticleCount(), c.expected) << c.rate << "/s for " << c.seconds << " s at scale " << c.timeScale;
    // The clock is shared by all the cases, so the scale goes back to 1 before the next one.
    e_.Clock().timeScale = 1;
    // Puts the finished system to rest, so that only the next one simulates.
    ps->Owner()->SetActive(false);
  }
}

TEST_F(Particles, BurstsFireWhenTheCycleReachesThemAndAgainEachLoop) {
  ParticleSystem* ps = AddSystem(scene());
  // The bursts are listed out of time order on purpose; the one at 0 still fires first.
  ps->SetEmission({.rateOverTime = 0, .bursts = {{.time = 0.5f, .count = 3}, {.time = 0, .count = 5}}});
  ps->Play();
  struct Checkpoint {
    float after;  // seconds since Play
    int count;
  };
  // The burst at 0 fires on the first step of a cycle, also when it runs no time.
  e_.Frame();
  EXPECT_EQ(ps->ParticleCount(), 5);
  // One frame has already run since Play, so the first checkpoint is measured from there.
  float at = kStep;
  // A cycle lasts 1 s and adds 5 + 3 particles. At exactly 1.0 s the new cycle's first burst
  // hasn't fired yet; it comes one frame later, at 1.0625 s. After three full cycles the total is
  // 24.
  for (Checkpoint c : {Checkpoint{0.4375f, 5}, {0.5f, 8}, {1.0f, 8}, {1.0625f, 13}, {1.5f, 16}, {3.0f, 24}}) {
    Run(c.after - at);
    at = c.after;
    EXPECT_EQ(ps->ParticleCount(), c.count) << "at " << c.after << " s";
  }
}

TEST_F(Particles, AOnceOnlyCycleEndsItsEmissionAfterItsDuration) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetLooping(false);
  // The cycle lasts 1 s, so the second burst sits exactly on its end.
  ps->SetEmission({.rateOverTime = 4, .bursts = {{.time = 0, .count = 2}, {.time = 1, .count = 50}}});
  ps->Play();
  Run(3);
  EXPECT_EQ(ps->ParticleCount(), 6) << "the rate for one second and the burst at 0; one at the end never fires";
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsAlive()) << "its particles still live";
  ps->Play();  // a new cycle
  Run(0.5f);
  // The 6 old particles are still alive; half a second of the new cycle adds the burst of 2 and 4
  // x 0.5 = 2 more.
  EXPECT_EQ(ps->ParticleCount(), 10);
}

TEST_F(Particles, TheCountNeverPassesTheMaximum) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetMaxParticles(20);
  // 15 from the burst and 16 from the rate would make 31, so the limit of 20 is what stops it.
  ps->SetEmission({.rateOverTime = 16, .bursts = {{.time = 0, .count = 15}}});
  ps->Play();
  Run(1);
  EXPECT_EQ(ps->ParticleCount(), 20);
  ps->Emit(5);
  // Emit obeys the limit too, and drops what doesn't fit.
  EXPECT_EQ(ps->ParticleCount(), 20);
  ps->SetMaxParticles(4);
  // Lowering the limit removes the surplus at once, without waiting for a frame.
  EXPECT_EQ(ps->ParticleCount(), 4);
}

TEST_F(Particles, AParticleDiesWhenItsLifetimeRunsOut) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetStartLifetime(0.5f);
  ps->Emit(1);
  // Seven frames, one short of the particle's half second, leaving one step of 0.0625 s.
  Run(0.4375f);
  ASSERT_EQ(ps->ParticleCount(), 1);
  EXPECT_FLOAT_EQ(Read(*ps)[0].remainingLifetime, 0.0625f);
  EXPECT_FLOAT_EQ(Read(*ps)[0].startLifetime, 0.5f);
  Run(kStep);
  // A particle is gone on the frame its remaining lifetime reaches zero, not one frame later.
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());

  // Random lifetimes stay inside their range.
  ps->SetStartLifetime({0.25f, 0.75f});
  ps->Emit(200);
  // Three frames, still inside the shortest lifetime of 0.25 s. The nine after them reach 0.75 s,
  // the longest.
  Run(0.1875f);
  EXPECT_EQ(ps->ParticleCount(), 200) << "none lives less than 0.25 s";
  Run(0.5625f);
  EXPECT_EQ(ps->ParticleCount(), 0) << "none lives more than 0.75 s";
}

TEST_F(Particles, StopLetsLiveParticlesRunOutAndStaysAliveUntilTheLastDies) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetStartLifetime(1);
  ps->SetEmission({.rateOverTime = 16});  // one a frame
  ps->Play();
  Run(1);
  // One particle is born each frame and lives 16 frames, so after a second there are 16 with
  // evenly spaced ages.
  ASSERT_EQ(ps->ParticleCount(), 16);
  ps->Stop();
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsAlive());
  int frames = 0;
  int last = ps->ParticleCount();
  // The frame limit ends the loop should the system never report itself dead.
  while (ps->IsAlive() && frames < 100) {
    e_.Frame();
    ++frames;
    EXPECT_LT(ps->ParticleCount(), last) << "one dies each frame and none is born";
    last = ps->ParticleCount();
    // Once stopped, a system is alive exactly as long as it holds particles.
    EXPECT_EQ(ps->IsAlive(), ps->ParticleCount() > 0);
  }
  EXPECT_EQ(frames, 16) << "the youngest particle lives its full second";

  ps->Play();
  Run(0.5f);
  ps->Stop(true);
  EXPECT_EQ(ps->ParticleCount(), 0) << "stop and clear";
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(Particles, ClearRemovesParticlesButAPlayingSystemGoesOn) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetEmission({.rateOverTime = 16});
  ps->Play();
  Run(0.5f);
  // Removes the particles but leaves the cycle running; the next 0.25 s at 16 per second brings 4
  // new ones.
  ps->Clear();
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_TRUE(ps->IsAlive()) << "it will emit more";
  EXPECT_TRUE(ps->IsPlaying());
  Run(0.25f);
  EXPECT_EQ(ps->ParticleCount(), 4);
}

TEST_F(Particles, EmissionOffEmitsNothingAndSkipsTheBurstsItPasses) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetEmission({.rateOverTime = 16, .bursts = {{.time = 0.25f, .count = 10}}});
  ps->SetEmissionEnabled(false);
  EXPECT_FALSE(ps->EmissionEnabled());
  ps->Play();
  Run(0.5f);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_TRUE(ps->IsPlaying());
  // Playing and alive are separate: the cycle still advances, but with emission off and no
  // particles there is nothing to wait for.
  EXPECT_FALSE(ps->IsAlive()) << "nothing lives and nothing will be emitted";
  ps->Emit(3);
  EXPECT_EQ(ps->ParticleCount(), 3) << "Emit works with emission off";
  ps->SetEmissionEnabled(true);
  // Four particles from the rate join the 3 emitted by hand. The burst at 0.25 s was passed while
  // emission was off.
  Run(0.25f);
  EXPECT_EQ(ps->ParticleCount(), 7) << "the rate resumes; the burst passed while off is not made up";
  // Twelve frames of rate add 12, and the cycle wraps and passes 0.25 s again, adding the burst: 7
  // + 12 + 10 = 29.
  Run(0.75f);
  EXPECT_EQ(ps->ParticleCount(), 29) << "the next cycle's burst fires";
}

TEST_F(Particles, PauseFreezesEverythingUntilPlay) {
  ParticleSystem* ps = AddSystem(scene());
  // The particles need to move, or unchanged positions would not prove that they were frozen.
  ps->SetStartSpeed(1);
  ps->SetEmission({.rateOverTime = 16});
  ps->Play();
  Run(0.25f);
  ps->Pause();
  // A paused system counts as not playing, so IsPaused is needed to tell it from a stopped one.
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsPaused());
  std::vector<Particle> before = Read(*ps);
  Run(0.5f);
  std::vector<Particle> after = Read(*ps);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].position, before[i].position);
    EXPECT_EQ(after[i].remainingLifetime, before[i].remainingLifetime);
  }
  EXPECT_FLOAT_EQ(ps->CycleTime(), 0.25f);
  ps->Play();
  EXPECT_TRUE(ps->IsPlaying());
  Run(0.25f);
  // Four particles from before the pause and four after it; the half second in between added none.
  EXPECT_EQ(ps->ParticleCount(), 8);
  EXPECT_FLOAT_EQ(ps->CycleTime(), 0.5f) << "resumed, not restarted";
}

TEST_F(Particles, ParticlesReadAndWrittenBackRoundTrip) {
  ParticleSystem* ps = AddSystem(scene());
  // Random sizes and colours make the particles differ, so one written back to the wrong place
  // would be noticed.
  ps->SetStartSize({0.1f, 0.3f});
  ps->SetStartColor(ColorRange{Color{1, 0, 0, 1}, Color{0, 0, 1, 1}});
  ps->Emit(5);
  std::vector<Particle> parts(5);
  ASSERT_EQ(ps->GetParticles(parts), 5);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].position = {static_cast<float>(i), 1, -2};
    parts[i].velocity = {0, 2, 0};
    // These run from 0.5 to 4.5 s, below the ten-second start lifetime, so that value is kept.
    parts[i].remainingLifetime = 0.5f + static_cast<float>(i);
  }
  ps->SetParticles(parts);
  std::vector<Particle> back = Read(*ps);
  ASSERT_EQ(back.size(), 5u);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].position, parts[i].position);
    EXPECT_EQ(back[i].velocity, parts[i].velocity);
    EXPECT_EQ(back[i].remainingLifetime, parts[i].remainingLifetime);
    EXPECT_EQ(back[i].size, parts[i].size);
    EXPECT_EQ(back[i].color, parts[i].color);
  }
  EXPECT_EQ(back[4].startLifetime, 10) << "kept when the new remaining lifetime fits";

  // Written velocities drive the motion, and a particle given no lifetime is gone at once.
  parts[0].remainingLifetime = 0;
  // A negative lifetime is treated like zero: the particle is dropped when written.
  parts[1].remainingLifetime = -1;
  parts[2].remainingLifetime = 20;
  ps->SetParticles(parts);
  ASSERT_EQ(ps->ParticleCount(), 3);
  // The first two particles were dropped, so the third is now at index 0. Its remaining 20 s
  // exceeds the old start lifetime of 10.
  EXPECT_EQ(Read(*ps)[0].startLifetime, 20) << "raised to the remaining lifetime";
  Run(0.5f);
  back = Read(*ps);
  // Half a second at the written speed of 2 moves it from 1 to 2; z had no velocity and stays.
  EXPECT_FLOAT_EQ(back[0].position.y, 2);
  EXPECT_FLOAT_EQ(back[0].position.z, -2);

  // A short buffer takes the oldest; writing more than the maximum keeps the first ones.
  std::vector<Particle> two(2);
  // The return value is the number written, here limited by the buffer rather than by the three
  // live particles.
  EXPECT_EQ(ps->GetParticles(two), 2);
  EXPECT_EQ(two[0].position, back[0].position);
  ps->SetMaxParticles(2);
  ps->SetParticles(parts);
  EXPECT_EQ(ps->ParticleCount(), 2);
}

// The fog's flight: every particle aimed at a point, fading as it nears it, until none is left.
TEST_F(Particles, ParticlesAimedAtAPointFadeOutThere) {
  ParticleSystem* ps = AddSystem(scene());
  // In world space the positions can be compared with the target directly, without converting
  // through the object.
  ps->SetSimulationSpace(ParticleSpace::World);
  ps->SetShape({.type = ParticleShapeType::Box, .scale = {4, 2, 1}});
  ps->Emit(30);
  ps->SetEmissionEnabled(false);
  const Vec3 target{1, 3, 0};
  // Sized once for all frames. With emission off the count can only fall, so the buffer stays
  // large enough.
  std::vector<Particle> parts(ps->ParticleCount());
  int n = ps->GetParticles(parts);
  for (int i = 0; i < n; ++i) {
    Vec3 d = target - parts[i].position;
    // Scales the direction to a speed of 2. The box reaches up to y = 1 and the target is at y =
    // 3, so the length is never zero.
    parts[i].velocity = d / d.Length() * 2;
  }
  // Passes only the first n elements; beyond them the buffer may still hold particles that have
  // died.
  ps->SetParticles(std::span<const Particle>(parts.data(), n));
  int frames = 0;
  while (n > 0 && frames < 200) {
    e_.Frame();
    ++frames;
    n = ps->GetParticles(parts);
    for (int i = 0; i < n; ++i) {
      float d = Vec2::Distance(parts[i].position.xy(), target.xy());
      // Beyond 1.25 units the factor is clamped to 1 and nothing changes. Closer in, it cuts the
      // lifetime on every frame: at 0.5 units 40 % is left. Repeated over a few frames this ends
      // the particle near the target.
      parts[i].remainingLifetime *= Clamp(0.8f * d, 0, 1);
    }
    ps->SetParticles(std::span<const Particle>(parts.data(), n));
  }
  EXPECT_EQ(n, 0);
  // The farthest corner of the box is about 5 units away, or 2.5 s at speed 2, which is some 40
  // frames. Ten seconds would be 160.
  EXPECT_LT(frames, 64) << "they reach the point, not the end of their ten seconds";
}

TEST_F(Particles, LocalParticlesFollowTheObjectWorldParticlesStayBehind) {
  SceneObject* emitter = scene().CreateObject("Emitter");
  ParticleSystem* local = AddSystem(scene(), "Local", emitter);
  ParticleSystem* world = AddSystem(scene(), "World", emitter);
  world->SetSimulationSpace(ParticleSpace::World);
  for (ParticleSystem* ps : {local, world}) {
    // An arc of 0 degrees leaves one possible start, the top of the rim at (0, 1) heading up, so
    // the results can be given exactly.
    ps->SetShape({.type = ParticleShapeType::Arc, .radius = 1, .arc = 0});
    ps->SetStartSpeed(1);
  }
  emitter->SetLocalPosition({2, 1, 3});
  emitter->SetLocalEulerAngles({0, 0, 90});  // local up points to world left
  local->Emit(1);
  world->Emit(1);
  Particle l = Read(*local)[0], w = Read(*world)[0];
  EXPECT_NEAR(l.position.x, 0, 1e-5);
  EXPECT_NEAR(l.position.y, 1, 1e-5);
  // The rim point (0, 1) turns to (-1, 0) and is moved by (2, 1), giving (1, 1). The local
  // particle keeps the unturned value.
  EXPECT_NEAR(w.position.x, 1, 1e-5) << "emitted where the object's shape is in the world";
  EXPECT_NEAR(w.position.y, 1, 1e-5);
  EXPECT_FLOAT_EQ(w.position.z, 3);
  EXPECT_NEAR(w.velocity.x, -1, 1e-5);
  EXPECT_NEAR(w.velocity.y, 0, 1e-5);

  // Puts both particles at known places with no velocity, so only the object's move can make a
  // difference.
  local->SetParticles(std::vector<Particle>{{.position = {0, 1}, .remainingLifetime = 5}});
  world->SetParticles(std::vector<Particle>{{.position = {1, 1}, .remainingLifetime = 5}});
  emitter->SetLocalPosition({-3, 0, 3});
  Run(0.25f);
  EXPECT_EQ(Read(*local)[0].position, (Vec3{0, 1, 0})) << "local coordinates do not change";
  // Local (0, 1) turns to (-1, 0) and moves by (-3, 0), so it is drawn at (-4, 0) although its
  // stored position hasn't changed.
  Vec2 drawnAt = local->Owner()->TransformPoint(Read(*local)[0].position.xy());
  EXPECT_NEAR(drawnAt.x, -4, 1e-5) << "they move with the object";
  EXPECT_EQ(Read(*world)[0].position, (Vec3{1, 1, 0})) << "world particles stay where they were";
}

TEST_F(Particles, GravityPullsDownInTheWorldWhateverTheObjectsTurn) {
  SceneObject* turned = scene().CreateObject("Turned");
  turned->SetLocalEulerAngles({0, 0, 90});
  // With a scale of 2, a system that ignores the parent's scale would give a local particle twice
  // the pull.
  turned->SetLocalScale({2, 2, 1});
  for (ParticleSpace space : {ParticleSpace::Local, ParticleSpace::World}) {
    ParticleSystem* ps = AddSystem(scene(), "Fx", turned);
    ps->SetSimulationSpace(space);
    ps->SetGravity(4);
    ps->Emit(1);
    Run(1);
    Vec3 v = Read(*ps)[0].velocity;
    // Local velocities are stored in the object's axes, so they are converted before comparing.
    // Here a local (-2, 0) becomes (0, -4) after the quarter turn and the doubling; world
    // velocities are compared as they are.
    Vec2 worldVelocity = space == ParticleSpace::Local ? turned->LocalToWorld().ApplyVector(v.xy()) : v.xy();
    EXPECT_NEAR(worldVelocity.x, 0, 1e-4);
    EXPECT_NEAR(worldVelocity.y, -4, 1e-4);
    ps->Owner()->SetActive(false);
  }
}

TEST_F(Particles, ShapesPlaceAndAimTheirParticles) {
  // Pairs a shape with a rule that each of its particles has to meet, and a phrase that describes
  // the rule when it fails.
  struct Case {
    ParticleShape shape;
    std::function<bool(Vec2 position, Vec2 direction)> ok;
    const char* what;
  };
  // Tolerance for values that went through sines and square roots.
  auto near = [](float a, float b) { return std::abs(a - b) < 1e-4f; };
  const Case cases[] = {
      {{.type = ParticleShapeType::Point},
       [&](Vec2 p, Vec2 d) { return p == Vec2{} && near(d.Length(), 1); },
       "a point emits from the origin"},
      {{.type = ParticleShapeType::Circle, .radius = 2},
       [&](Vec2 p, Vec2 d) { return p.Length() <= 2 + 1e-4f && near(Vec2::Dot(p, d), p.Length()); },
       "a circle emits inside it, outward"},
      {{.type = ParticleShapeType::Box, .scale = {4, 2, 0.1f}},
       [&](Vec2 p, Vec2 d) {
         // Half of the scale on either side of the origin. The direction is compared exactly,
         // because a box aims straight up without any random part.
         return std::abs(p.x) <= 2 && std::abs(p.y) <= 1 && d == Vec2{0, 1};
       },
       "a box spans its scale and emits up"},
      {{.type = ParticleShapeType::Arc, .radius = 0.5f, .arc = 60},
       [&](Vec2 p, Vec2 d) { return near(p.Length(), 0.5f) && d.y >= std::cos(30 * kDeg2Rad) - 1e-4f; },
       "an arc emits from its rim within 30 degrees of up"},
  };
  for (const Case& c : cases) {
    ParticleSystem* ps = AddSystem(scene());
    ps->SetShape(c.shape);
    // At speed 1 the velocity is itself the unit direction, which is what the rules expect. For
    // the circle, a dot product equal to the distance from the centre means pointing straight
    // outward; the arc's 60 degrees allow 30 to each side of up.
    ps->SetStartSpeed(1);
    ps->Emit(100);
    for (const Particle& p : Read(*ps)) {
      Vec2 d = p.velocity.xy();
      ASSERT_TRUE(c.ok(p.position.xy(), d))
          << c.what << ": at (" << p.position.x << ", " << p.position.y << ") going (" << d.x << ", " << d.y << ")";
    }
    ps->Owner()->SetActive(false);
  }

  ParticleSystem* ps = AddSystem(scene());
  ps->SetShape({.type = ParticleShapeType::Box, .randomDirection = true});
  // Replaces the scale alone: the box type and the random direction set above stay in force, as
  // the checks below need.
  ps->SetShapeScale({3, 0.5f, 0.1f});
  EXPECT_EQ(ps->ShapeScale(), (Vec3{3, 0.5f, 0.1f}));
  ps->SetStartSpeed(1);
  ps->Emit(200);
  float widest = 0;
  bool downward = false;
  for (const Particle& p : Read(*ps)) {
    widest = std::max(widest, std::abs(p.position.x));
    EXPECT_LE(std::abs(p.position.y), 0.25f);
    // At speed 1 this means more than 30 degrees below the horizontal, which the box's usual
    // upward aim could never give.
    downward = downward || p.velocity.y < -0.5f;
  }
  // A width of 3 reaches 1.5 to each side. With 200 particles at least one should come near the
  // edge, which shows the new scale is used and not merely stored.
  EXPECT_GT(widest, 1.2f);
  EXPECT_LE(widest, 1.5f);
  EXPECT_TRUE(downward) << "a random direction may point anywhere";
}

// Everything random an emitter does, from one seed.
std::vector<Particle> SeededRun(uint64_t seed) {
  // A fresh engine for each run, so nothing drawn from the random source earlier can shift the
  // sequence.
  Engine e(Options(seed));
  e.Frame();
  ParticleSystem* ps = AddSystem(e.GetScene());
  ps->SetShape({.type = ParticleShapeType::Circle, .radius = 1});
  ps->SetStartLifetime({0.5f, 2});
  ps->SetStartSpeed({1, 3});
  ps->SetStartSize({0.1f, 0.4f});
  ps->SetStartColor(ColorRange{Color{1, 0, 0, 1}, Color{0, 1, 1, 1}});
  ps->SetGravity(2);
  // Combines the burst, the rate and the ranges above, so that a change in the order of random
  // draws shows up in the result.
  ps->SetEmission({.rateOverTime = 30, .bursts = {{.time = 0, .count = 10}}});
  ps->Play();
  RunFor(e, 1.5f);
  return Read(*ps);
}

TEST(ParticlesDeterminism, TheSameSeedGivesTheSameParticles) {
  std::vector<Particle> a = SeededRun(42), b = SeededRun(42), c = SeededRun(43);
  ASSERT_FALSE(a.empty());
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].position, b[i].position);
    EXPECT_EQ(a[i].velocity, b[i].velocity);
    EXPECT_EQ(a[i].remainingLifetime, b[i].remainingLifetime);
    EXPECT_EQ(a[i].size, b[i].size);
    EXPECT_EQ(a[i].color, b[i].color);
  }
  bool differs = a.size() != c.size();
  // Runs only when the sizes are equal, so the index is valid for both lists, and stops at the
  // first difference.
  for (std::size_t i = 0; !differs && i < a.size(); ++i) differs = !(a[i].position == c[i].position);
  EXPECT_TRUE(differs) << "another seed, other particles";
}

TEST_F(Particles, AnInactiveSystemNeitherSimulatesNorLosesItsParticles) {
  ParticleSystem* ps = AddSystem(scene());
  ps->SetStartLifetime(1);
  ps->SetEmission({.rateOverTime = 16});
  ps->Play();
  Run(0.5f);
  ps->Owner()->SetActive(false);
  // Twice the particles' lifetime: if an inactive object still aged them, none would be left.
  Run(2);
  EXPECT_EQ(ps->ParticleCount(), 8);
  ps->Owner()->SetActive(true);
  EXPECT_TRUE(ps->IsPlaying());
  EXPECT_FLOAT_EQ(ps->CycleTime(), 0.5f) << "it goes on where it was, not from a new cycle";
  Run(0.25f);
  // Four more from the rate. The oldest have lived only 0.75 s of simulated time, so none has
  // died.
  EXPECT_EQ(ps->ParticleCount(), 12);
  // Disabling the component alone freezes it just as deactivating the object does.
  ps->SetEnabled(false);
  Run(0.25f);
  EXPECT_EQ(ps->ParticleCount(), 12);
}

TEST_F(Particles, PlayOnAwakeStartsTheSystemWhenItIsEnabled) {
  SceneObject* o = scene().CreateObject("Idle");
  // The object is inactive while the component is added, so awakening waits until it is activated.
  o->SetActive(false);
  auto* ps = o->AddComponent<ParticleSystem>();
  EXPECT_FALSE(ps->IsPlaying());
  o->SetActive(true);
  EXPECT_TRUE(ps->IsPlaying()) << "played on awake by default";
  // Stopped before the object is switched off and on again, so a playing system afterwards could
  // only come from play on awake.
  ps->Stop();
  ps->SetPlayOnAwake(false);
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_FALSE(ps->IsPlaying());
}

// ---- Drawing ----

constexpr Color kBackground{0.1f, 0.1f, 0.1f, 1};

// Adds a camera at the origin of the plane, pulled back along z. World (0, 0) falls on screen
// pixel (270, 480), which the coordinates in the drawing tests are based on.
Camera* AddCamera(Scene& scene) {
  SceneObject* o = scene.CreateObject("Camera");
  o->SetLocalPosition({0, 0, -10});
  o->SetTag("MainCamera");
  auto* cam = o->AddComponent<Camera>();
  cam->SetOrthographicSize(5);  // 96 pixels per unit on 540 x 960
  cam->SetBackgroundColor(kBackground);
  return cam;
}

// Screen pixels (y up) whose colour is far from the background.
int LitPixels(const Image& image, Rect screen) {
  int lit = 0;
  // The upper bounds are exclusive, so a 48 x 48 area holds at most 48 x 48 lit pixels.
  for (int y = static_cast<int>(screen.y); y < static_cast<int>(screen.y + screen.height); ++y) {
    for (int x = static_cast<int>(screen.x); x < static_cast<int>(screen.x + screen.width); ++x) {
      // Image rows run from the top down while the given area counts y upwards, so the row is
      // flipped.
      Rgba8 p = image.At(x, image.height - 1 - y);
      // A background channel is 0.1 x 255, about 26, so three of them make 78. The extra 60 leaves
      // out faint edges and rounding.
      if (p.r + p.g + p.b > 3 * 26 + 60) ++lit;
    }
  }
  return lit;
}

TEST_F(Particles, HeadlessRenderShowsTheParticlesAsTintedQuads) {
  Window window(e_);
  AddCamera(scene());
  ParticleSystem* ps = AddSystem(scene());
  ps->SetStartColor(Color{1, 0, 0, 1});
  ps->SetStartSize(0.5f);  // 48 pixels across
  // Written directly instead of emitted, so that position, size and colour are known exactly.
  ps->SetParticles(std::vector<Particle>{
      {.position = {-1, 0}, .remainingLifetime = 5, .startLifetime = 5, .size = 0.5f, .color = {1, 0, 0, 1}},
      {.position = {1, 2}, .remainingLifetime = 5, .startLifetime = 5, .size = 0.5f, .color = {0, 1, 0, 1}}});
  Image shot = window.Capture();
  // Captures the image by reference: once shot is assigned a new capture, this reads the new one.
  auto at = [&](int x, int y) { return shot.At(x, shot.height - 1 - y); };
  // World (-1, 0) is screen (174, 480); (1, 2) is (366, 672).
  EXPECT_GT(at(174, 480).r, 230);
  EXPECT_LT(at(174, 480).g, 40);
  EXPECT_GT(at(366, 672).g, 230);
  // Both areas are 68 pixels wide and centred on their dot, leaving room around its 48 pixels.
  // Equal counts show that colour and place don't affect the shape.
  EXPECT_NEAR(LitPixels(shot, {140, 446, 68, 68}), LitPixels(shot, {332, 638, 68, 68}), 10) << "the same dot";
  EXPECT_GT(LitPixels(shot, {140, 446, 68, 68}), 500);
  EXPECT_LT(LitPixels(shot, {140, 446, 68, 68}), 48 * 48) << "a soft round dot, not a square";
  EXPECT_EQ(LitPixels(shot, {0, 0, 100, 100}), 0);

  // A sprite is drawn whole at the particle's size; colour and size follow the lifetime curves.
  Shape square{.rect = {0, 0, 8, 8}};
  ps->SetSprite(Sprite::FromShapes(8, 8, {square}));
  // A constant factor of 2 makes 0.5 units into 1, or 96 pixels.
  ps->SetSizeOverLifetime({2, 2});
  ps->SetColorOverLifetime(ColorRange{Color{1, 1, 1, 1}, Color{1, 1, 1, 0}});
  e_.Frame();
  shot = window.Capture();
  // The tolerance is about one row and one column of pixels, for edges that fall between pixels.
  EXPECT_NEAR(LitPixels(shot, {100, 400, 150, 150}), 96 * 96, 2 * 96 + 4) << "a full square, twice the size";
  // One frame has already passed since the particles were written, so a step is taken off to land
  // on an age of 2.5 s out of 5.
  Run(2.5f - kStep);  // half its life: half faded
  shot = window.Capture();
  Rgba8 half = at(174, 480);
  // At half alpha the red is mixed evenly with the background: 127.5 + 12.75, about 140.
  EXPECT_NEAR(half.r, 0.5f * 255 + 0.5f * 0.1f * 255, 4);

  ps->Owner()->SetActive(false);
  e_.Frame();
  shot = window.Capture();
  EXPECT_EQ(LitPixels(shot, {0, 0, 540, 960}), 0) << "an inactive system draws nothing";
}

TEST_F(Particles, LocalParticlesAreDrawnWhereTheObjectIs) {
  Window window(e_);
  AddCamera(scene());
  ParticleSystem* ps = AddSystem(scene());
  ps->SetParticles(std::vector<Particle>{{.position = {1, 0}, .remainingLifetime = 5, .size = 0.5f}});
  ps->Owner()->SetLocalPosition({0, 2, 0});
  ps->Owner()->SetLocalEulerAngles({0, 0, 90});
  Image shot = window.Capture();
  // Local (1, 0) turned a quarter is world (0, 3): screen (270, 768).
  EXPECT_GT(LitPixels(shot, {246, 744, 48, 48}), 500);
  // Centred on world (1, 0), where the particle would be if its local position were used as a
  // world position.
  EXPECT_EQ(LitPixels(shot, {342, 456, 48, 48}), 0) << "not where the object is ignored";
  // Centred on world (1, 2), the result of adding the object's position without its rotation.
  EXPECT_EQ(LitPixels(shot, {342, 648, 48, 48}), 0) << "not where its turn is ignored";
}

// ---- Scene data ----

class ParticleData : public Particles {
 protected:
  // Runs the base set-up first for its untimed frame. The component types must be registered
  // before a scene naming them can be loaded, and the caches are cleared so that nothing from
  // another root is reused.
  void SetUp() override {
    Particles::SetUp();
    RegisterRenderTypes();
    RegisterParticleTypes();
    Assets::SetRoot(NOLVEX_TEST_DATA);
    Assets::ClearCache();
    SceneData::ClearCache();
  }
  // Cached assets and templates belong to the test root, so they are dropped along with it.
  void TearDown() override {
    Assets::ClearCache();
    SceneData::ClearCache();
    Assets::SetRoot({});
  }
};

TEST_F(ParticleData, ATemplateConfiguresSparksSmokeAndFog) {
  SceneData::LoadScene(scene(), "scenes/particles/effects.json");
  auto* sparks = scene().Find("/Sparks")->GetComponent<ParticleSystem>();
  auto* smoke = scene().Find("/Smoke")->GetComponent<ParticleSystem>();
  auto* fog = scene().Find("/Fog")->GetComponent<ParticleSystem>();
  // The checks below go through these pointers, so a missing component has to end the test here.
  ASSERT_TRUE(sparks && smoke && fog);

  EXPECT_FALSE(sparks->Looping());
  EXPECT_FLOAT_EQ(sparks->Duration(), 1);
  EXPECT_EQ(sparks->MaxParticles(), 200);
  EXPECT_EQ(sparks->StartLifetime(), (FloatRange{0.4f, 0.9f}));
  EXPECT_EQ(sparks->StartSpeed(), (FloatRange{2, 5}));
  // The file gives this colour in hexadecimal, so the channel is the byte divided by 255.
  EXPECT_NEAR(sparks->StartColor().to.g, 0x8a / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(sparks->Gravity(), 6);
  ASSERT_EQ(sparks->Emission().bursts.size(), 1u);
  EXPECT_EQ(sparks->Emission().bursts[0].count, 60);
  EXPECT_FLOAT_EQ(sparks->Emission().rateOverTime, 0);
  EXPECT_EQ(sparks->Shape().type, ParticleShapeType::Point);
  EXPECT_EQ(sparks->ColorOverLifetime().to.a, 0);
  EXPECT_EQ(sparks->SizeOverLifetime(), (FloatRange{1, 0.4f}));
  EXPECT_EQ(sparks->GetSprite(), Assets::Load<Sprite>("scenes/particles/spark.json"));
  EXPECT_EQ(sparks->SortingOrder(), 5);

  EXPECT_EQ(smoke->SimulationSpace(), ParticleSpace::World);
  EXPECT_EQ(smoke->Shape().type, ParticleShapeType::Arc);
  EXPECT_FLOAT_EQ(smoke->Shape().arc, 25);
  EXPECT_FLOAT_EQ(smoke->Gravity(), -0.15f);
  EXPECT_EQ(smoke->GetSprite(), nullptr);

  EXPECT_EQ(fog->Shape().type, ParticleShapeType::Box);
  EXPECT_EQ(fog->ShapeScale(), (Vec3{4, 1.2f, 1}));
  EXPECT_TRUE(fog->Shape().randomDirection);
  EXPECT_EQ(fog->StartLifetime(), FloatRange{20});
  EXPECT_NEAR(fog->StartColor().from.a, 0x40 / 255.0f, 1e-6);
  // A single colour in the data fills both ends of the range.
  EXPECT_EQ(fog->StartColor().from, fog->StartColor().to);

  for (auto* ps : {sparks, smoke, fog}) EXPECT_TRUE(ps->IsPlaying()) << "played on awake";
  e_.Frame();
  // One frame is enough for the burst at the start of the cycle, and no spark lives shorter than
  // 0.4 s.
  EXPECT_EQ(sparks->ParticleCount(), 60);
  EXPECT_EQ(fog->ParticleCount(), 20);
  Run(0.5f);
  EXPECT_EQ(smoke->ParticleCount(), 7);
  EXPECT_EQ(fog->ParticleCount(), 21);
  EXPECT_LT(sparks->ParticleCount(), 60) << "the quickest sparks are out";
  Run(1);
  // More than 1.5 s have run by now. The one-second cycle doesn't loop and the longest spark life
  // is 0.9 s, so nothing lives and nothing more will come.
  EXPECT_FALSE(sparks->IsAlive()) << "the sparks burnt out";
}

TEST_F(ParticleData, CallListsReachThePlaybackOperations) {
  SceneData::LoadScene(scene(), "scenes/particles/effects.json");
  auto* fog = scene().Find("/Fog")->GetComponent<ParticleSystem>();
  auto type = TypeRegistry::FindComponentType("ParticleSystem");
  ASSERT_TRUE(type);
  // Calls a method by its registered name, as scene data does. The argument travels without its
  // type, so each caller must pass a pointer to exactly the type the method expects: a bool for
  // SetEmissionEnabled, an int for Emit.
  auto call = [&](const char* name, std::shared_ptr<void> arg = nullptr) {
    auto m = type->FindMethod(name);
    // An assertion in a lambda leaves only the lambda, so an unknown name skips the invoke but
    // doesn't end the test.
    ASSERT_TRUE(m) << name;
    m->invoke(*fog, arg.get());
  };
  Run(0.25f);
  call("Stop");
  EXPECT_FALSE(fog->IsPlaying());
  // Stop keeps the live particles; StopAndClear further down removes them.
  EXPECT_GT(fog->ParticleCount(), 0);
  call("Play");
  call("SetEmissionEnabled", std::make_shared<bool>(false));
  EXPECT_FALSE(fog->EmissionEnabled());
  call("StopAndClear");
  EXPECT_EQ(fog->ParticleCount(), 0);
  call("Emit", std::make_shared<int>(4));
  // Emit works although the system is stopped and its emission was switched off above.
  EXPECT_EQ(fog->ParticleCount(), 4);
  call("Clear");
  EXPECT_EQ(fog->ParticleCount(), 0);
}

TEST_F(ParticleData, BadValuesFailNamingTheField) {
  struct Case {
    const char* fields;
    const char* field;
  };
  // Each entry is valid JSON with one unusable value: the wrong type, too many numbers, a mixed
  // pair, an unknown enumeration name, or a key that bursts don't have.
  const Case cases[] = {
      {R"("startSize": "big")", "startSize"},
      {R"("startSpeed": [1, 2, 3])", "startSpeed"},
      {R"("startColor": ["#ff0000", 3])", "startColor"},
      {R"("simulationSpace": "Screen")", "simulationSpace"},
      {R"("shape": {"type": "Cone"})", "shape"},
      {R"("emission": {"bursts": [{"time": 0, "cycles": 2}]})", "emission"},
  };
  for (const Case& c : cases) {
    std::string text =
        std::string(R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem", )") + c.fields + "}]}]}";
    try {
      // The error has to come from parsing, before any object is created from the template.
      SceneData::ParseTemplate("bad.json", text);
      ADD_FAILURE() << c.fields << " was accepted";
    } catch (const SceneDataError& e) {
      // Searches within the field instead of comparing it whole, so a longer path that contains
      // the name is accepted too.
      EXPECT_NE(e.Field().find(c.field), std::string::npos) << e.what();
    }
  }
  // A single colour may be a list of numbers; a pair may be lists too.
  auto ok = SceneData::ParseTemplate("ok.json", R"({"objects": [{"name": "Fx", "components": [
    {"type": "ParticleSystem", "startColor": [1, 0, 0], "colorOverLifetime": [[1, 1, 1, 1], [1, 1, 1, 0]]}]}]})");
  auto* ps = SceneData::Instantiate(*ok, scene().Root())->GetComponent<ParticleSystem>();
  // Three numbers are read as red, green and blue, with alpha filled in as 1. They form one
  // colour, not a range.
  EXPECT_EQ(ps->StartColor(), ColorRange(Color{1, 0, 0, 1}));
  // A list of two lists is read as the two ends of the range.
  EXPECT_EQ(ps->ColorOverLifetime(), ColorRange(Color{1, 1, 1, 1}, Color{1, 1, 1, 0}));
}

}  // namespace
}  // namespace engine
