/*
 * Checks single tweens from creation to end on a headless engine: eases, delays, loops, callbacks,
 * rotation, punches, shakes, paths, and what becomes of handles. Tests make tweens through the
 * Tweens functions, play frames of 1/8 s, and compare the target with values worked out by hand.
 * The tweens live in the layer of the current engine, so a Tween is only a handle and can stay
 * behind after its tween, or even the engine, has ended. Shakes draw on Random, so the tests that
 * use them seed it first.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

constexpr float kStep = 0.125f;  // exact in binary, so times add up without drift

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = kStep}) {
    engine_.Frame();  // the first frame has no time
    box_ = engine_.GetScene().CreateObject("Box");
  }

  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine_.Frame();
  }

  Engine engine_;
  SceneObject* box_;
};

TEST_F(TweenTest, MoveToAPointWithInQuadAndACompletionAtTheEnd) {
  int completions = 0;
  Tween t = Tweens::LocalMove(box_, {2, 4, 1}, 0.5f).SetEase(Ease::InQuad).OnComplete([&] { ++completions; });
  for (int k = 1; k <= 3; ++k) {
    Run(1);
    // InQuad squares the progress: after one of four frames it is 0.25 * 0.25 = 0.0625, so x is at
    // 0.125 and y at 0.25.
    float e = (k * kStep / 0.5f) * (k * kStep / 0.5f);
    EXPECT_NEAR(box_->LocalPosition().x, 2 * e, 1e-5) << k;
    EXPECT_NEAR(box_->LocalPosition().y, 4 * e, 1e-5) << k;
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(completions, 0);
  }
  Run(1);
  EXPECT_EQ(box_->LocalPosition(), (Vec3{2, 4, 1}));
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(t.IsActive());
  Run(3);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndASettingOfTheLayer) {
  EXPECT_EQ(Tweens::DefaultEase(), Ease::OutQuad);
  Tweens::LocalMoveX(box_, 1, 0.5f);
  Run(2);
  EXPECT_NEAR(box_->LocalPosition().x, 0.75f, 1e-6);  // OutQuad(0.5)

  SceneObject* other = engine_.GetScene().CreateObject("Other");
  // The new default applies to the next tween: a quarter of the way is 0.25 with Linear, where
  // OutQuad would give 0.4375.
  Tweens::SetDefaultEase(Ease::Linear);
  Tweens::LocalMoveX(other, 1, 0.5f);
  Run(1);
  EXPECT_NEAR(other->LocalPosition().x, 0.25f, 1e-6);
  EXPECT_EQ(&TweenLayer::Install(engine_), &TweenLayer::Current());
}

TEST_F(TweenTest, WorldMovesAndSingleAxes) {
  SceneObject* parent = engine_.GetScene().CreateObject("Parent");
  parent->SetLocalPosition({10, 0, 0});
  SceneObject* child = engine_.GetScene().CreateObject("Child", parent);
  Tweens::Move(child, {1, 2, 3}, 0.25f);
  // Two tweens drive the same object at once, so each may write only its own axis; writing the
  // whole position would undo the other.
  Tweens::MoveY(box_, 5, 0.25f);
  Tweens::LocalMoveZ(box_, -2, 0.25f);
  Run(2);
  EXPECT_EQ(child->Position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(child->LocalPosition(), (Vec3{-9, 2, 3}));
  EXPECT_EQ(box_->LocalPosition(), (Vec3{0, 5, -2}));
}

TEST_F(TweenTest, DelayPostponesTheStartAndItsLeftoverTimeCounts) {
  bool started = false;
  // Frame 2 is at 0.25 s, 0.05 s past the delay. That remainder is played at once, so x goes from
  // 0.5 a fifth of the way to 1, to 0.6, and Elapsed does not count the delay.
  Tween t = Tweens::LocalMoveX(box_, 1, 0.25f).SetEase(Ease::Linear).SetDelay(0.2f).OnStart([&] { started = true; });
  Run(1);
  EXPECT_FALSE(started);
  EXPECT_EQ(box_->LocalPosition().x, 0);
  box_->SetLocalPosition({0.5f, 0, 0});  // the start value is read when the delay ends
  Run(1);
  EXPECT_TRUE(started);
  EXPECT_NEAR(box_->LocalPosition().x, 0.5f + 0.5f * (0.05f / 0.25f), 1e-5);
  EXPECT_NEAR(t.Elapsed(), 0.05f, 1e-6);
  Run(2);
  EXPECT_EQ(box_->LocalPosition().x, 1);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstUpdateEvenWithoutTime) {
  // Both tweens get a step of 0 s. That is enough to end the one whose duration is 0, while the
  // other stays at its start.
  engine_.Clock().timeScale = 0;
  int completions = 0;
  Tween t = Tweens::Fade(box_->AddComponent<SpriteRenderer>(), 0, 0).OnComplete([&] { ++completions; });
  Tween still = Tweens::LocalMoveX(box_, 1, 0.5f);
  EXPECT_TRUE(t.IsActive());
  Run(1);
  EXPECT_EQ(box_->GetComponent<SpriteRenderer>()->GetColor().a, 0);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(box_->LocalPosition().x, 0);  // no time passed for the others
  EXPECT_TRUE(still.IsActive());
}

TEST_F(TweenTest, IgnoreTimeScaleRunsOnUnscaledTime) {
  engine_.Clock().timeScale = 0.5f;
  SceneObject* other = engine_.GetScene().CreateObject("Other");
  Tweens::LocalMoveX(box_, 1, 0.5f).SetEase(Ease::Linear);
  Tweens::LocalMoveX(other, 1, 0.5f).SetEase(Ease::Linear).SetIgnoreTimeScale();
  Run(2);
  // The scaled step is 0.0625 s, so two frames are 0.125 of 0.5 s; the other tween gets the full
  // 0.25 s.
  EXPECT_NEAR(box_->LocalPosition().x, 0.25f, 1e-6);
  EXPECT_NEAR(other->LocalPosition().x, 0.5f, 1e-6);
}

TEST_F(TweenTest, RelativeAddsTheEndToTheStartAndFromStartsAtTheGivenValue) {
  box_->SetLocalPosition({1, 0, 0});
  Tweens::LocalMoveX(box_, 2, 0.25f).SetRelative();
  SceneObject* other = engine_.GetScene().CreateObject("Other");
  // From writes the start value during the call, so the object does not show its old place for a
  // frame. Halfway from 5 to 1 is then 3.
  Tweens::LocalMoveX(other, 1, 0.5f).SetEase(Ease::Linear).From(5.0f);
  EXPECT_EQ(other->LocalPosition().x, 5);  // at once, before any update
  Run(2);
  EXPECT_EQ(box_->LocalPosition().x, 3);
  EXPECT_NEAR(other->LocalPosition().x, 3, 1e-6);
  Run(2);
  EXPECT_EQ(other->LocalPosition().x, 1);
}

struct LoopCase {
  LoopType type;
  int loops;
  int frames;
  float x;
};

TEST_F(TweenTest, LoopRulesRestartYoyoIncremental) {
  // 0 to 1 over 0.5 s (four frames), linear.
  const LoopCase cases[] = {
      {LoopType::Restart, 2, 2, 0.5f},
      {LoopType::Restart, 2, 4, 0},  // a new loop starts over
      {LoopType::Restart, 2, 5, 0.25f},
      {LoopType::Restart, 2, 8, 1},  // ends at the end
      {LoopType::Yoyo, 2, 4, 1},
      {LoopType::Yoyo, 2, 5, 0.75f},  // back again
      {LoopType::Yoyo, 2, 8, 0},
      {LoopType::Yoyo, 3, 12, 1},  // odd count ends at the end
      {LoopType::Incremental, 3, 5, 1.25f},
      {LoopType::Incremental, 3, 12, 3},  // each loop adds the change
      {LoopType::Restart, 1, 4, 1},
      {LoopType::Restart, 0, 4, 1},  // 0 plays once too
  };
  for (const LoopCase& c : cases) {
    SceneObject* o = engine_.GetScene().CreateObject("Looped");
    int steps = 0, completions = 0;
    Tween t = Tweens::LocalMoveX(o, 1, 0.5f)
                  .SetEase(Ease::Linear)
                  .SetLoops(c.loops, c.type)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completions; });
    Run(c.frames);
    EXPECT_NEAR(o->LocalPosition().x, c.x, 1e-5)
        << "type " << static_cast<int>(c.type) << " loops " << c.loops << " frames " << c.frames;
    const int total = std::max(1, c.loops);
    const bool over = c.frames >= 4 * total;
    // A loop is four frames, and no row plays beyond its end, so whole division gives the finished
    // loops: 5 frames make 1, 12 make 3.
    EXPECT_EQ(steps, c.frames / 4) << static_cast<int>(c.type);
    EXPECT_EQ(completions, over ? 1 : 0);
    EXPECT_EQ(t.IsActive(), !over);
    t.Kill();
  }
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
  int steps = 0;
  bool completed = false;
  Tween t = Tweens::LocalMoveX(box_, 1, 0.5f)
                .SetEase(Ease::Linear)
                .SetLoops(-1, LoopType::Yoyo)
                .OnStepComplete([&] { ++steps; })
                .OnComplete([&] { completed = true; });
  Run(102);
  EXPECT_TRUE(t.IsPlaying());
  EXPECT_FALSE(completed);
  // 102 frames are 25 loops of four and two frames more. Loop 25, counted from 0, is odd and runs
  // back from 1 to 0, which is why Complete below leaves x at 0.
  EXPECT_EQ(steps, 25);
  EXPECT_EQ(t.CompletedLoops(), 25);
  EXPECT_NEAR(box_->LocalPosition().x, 0.5f, 1e-5);  // 102 frames: halfway back in an odd loop
  // Completing an endless tween ends its current loop.
  t.Complete();
  EXPECT_TRUE(completed);
  EXPECT_EQ(box_->LocalPosition().x, 0);
}

TEST_F(TweenTest, CallbacksRunInOrder) {
  std::vector<std::string> trace;
  Tweens::LocalMoveX(box_, 1, 0.25f)
      .OnStart([&] { trace.push_back("start"); })
      .OnUpdate([&] { trace.push_back("update"); })
      .OnStepComplete([&] { trace.push_back("step"); })
      .OnComplete([&] { trace.push_back("complete"); })
      .OnKill([&] { trace.push_back("kill"); });
  // Two frames finish the tween, hence two updates. The other two show that nothing is called
  // after the kill event.
  Run(4);
  EXPECT_EQ(trace, (std::vector<std::string>{"start", "update", "update", "step", "complete", "kill"}));
}

TEST_F(TweenTest, BlendableTweensOnOneTargetAddUp) {
  Tweens::LocalMoveX(box_, 1, 0.5f).SetEase(Ease::Linear).SetRelative().SetBlendable();
  Tweens::LocalMoveX(box_, 2, 0.25f).SetEase(Ease::Linear).SetRelative().SetBlendable();
  Run(1);
  // Each blendable tween adds only what it has changed since its last step: 1 * 0.25 from the
  // first and 2 * 0.5 from the second. The final 13 is 1 + 2 plus the 10 put in by hand.
  EXPECT_NEAR(box_->LocalPosition().x, 0.25f + 1, 1e-5);
  box_->SetLocalPosition({box_->LocalPosition().x + 10, 0, 0});  // moves made meanwhile stay
  Run(3);
  EXPECT_NEAR(box_->LocalPosition().x, 13, 1e-5);

  // Rotations and colours too; the same two tweens unblended would leave only the last.
  box_->SetLocalEulerAngles({0, 0, 0});
  Tweens::LocalRotate(box_, {0, 0, 90}, 0.25f).SetRelative().SetBlendable();
  Tweens::LocalRotate(box_, {0, 0, -30}, 0.25f).SetRelative().SetBlendable();
  auto* sprite = box_->AddComponent<SpriteRenderer>();
  // From white, one tween takes away red and the other green. Their changes add up, so both
  // channels end at 0 while blue stays.
  Tweens::ColorTo(sprite, {0, 1, 1, 1}, 0.25f).SetBlendable();
  Tweens::ColorTo(sprite, {1, 0, 1, 1}, 0.25f).SetBlendable();
  Run(2);
  EXPECT_NEAR(box_->LocalEulerAngles().z, 60, 1e-4);
  Color c = sprite->GetColor();
  EXPECT_NEAR(c.r, 0, 1e-6);
  EXPECT_NEAR(c.g, 0, 1e-6);
  EXPECT_NEAR(c.b, 1, 1e-6);
}

struct RotateCase {
  const char* name;
  float from;
  float to;
  RotateMode mode;
  float half;  // z halfway, linear; the shortest way is judged by orientation (its start may
               // be read a whole turn off)
  float end;
};

TEST_F(TweenTest, RotationModes) {
  // Shortest goes 20 degrees from 170 to -170, through 180, where a plain difference would be
  // -340. Full does not look for the short way: 0 to 270 passes 135, and a start of -90 is read as
  // 270. LocalAxisAdd takes the value as a change: 30 + 720 = 750.
  const RotateCase cases[] = {
      {"shortest over 180 upward", 170, -170, RotateMode::Shortest, 180, -170},
      {"shortest over 180 downward", -170, 170, RotateMode::Shortest, -180, 170},
      {"shortest ends on the given angle", 350, 10, RotateMode::Shortest, 0, 10},
      {"shortest never takes the long way", 0, 270, RotateMode::Shortest, -45, 270},
      {"full forward through 270", 0, 270, RotateMode::Full, 135, 270},
      {"full starts from the angle read in [0, 360)", -90, 0, RotateMode::Full, 135, 0},
      {"beyond 360 turns twice back", 0, -720, RotateMode::Beyond360, -360, -720},
      {"local axis add: two more turns", 30, 720, RotateMode::LocalAxisAdd, 390, 750},
  };
  for (const RotateCase& c : cases) {
    SceneObject* o = engine_.GetScene().CreateObject(c.name);
    o->SetLocalEulerAngles({0, 0, c.from});
    Tweens::LocalRotate(o, {0, 0, c.to}, 0.5f, c.mode).SetEase(Ease::Linear);
    Run(2);
    float z = o->LocalEulerAngles().z;
    // Only Shortest is compared up to whole turns. For the other modes a lost turn is an error,
    // and 390 must not be taken for 30.
    EXPECT_NEAR(c.mode == RotateMode::Shortest ? NormalizeAngle(z - c.half) : z - c.half, 0, 1e-4) << c.name;
    Run(2);
    EXPECT_NEAR(o->LocalEulerAngles().z, c.end, 1e-4) << c.name;
  }
}

TEST_F(TweenTest, WorldRotationUnderATurnedParent) {
  SceneObject* parent = engine_.GetScene().CreateObject("Parent");
  parent->SetLocalEulerAngles({0, 0, 90});
  SceneObject* child = engine_.GetScene().CreateObject("Child", parent);
  child->SetLocalEulerAngles({0, 0, 10});
  Tweens::Rotate(child, {0, 0, -160}, 0.25f).SetEase(Ease::Linear);  // 100 to 200, the short way
  Run(1);
  // The child starts at 90 + 10 = 100 in the world; halfway is 150, which is 60 under the parent.
  EXPECT_NEAR(NormalizeAngle(child->LocalEulerAngles().z - 60), 0, 1e-4);
  Run(1);
  EXPECT_NEAR(NormalizeAngle(child->Rotation() + 160), 0, 1e-3);
}

TEST_F(TweenTest, ScaleUniformPerAxisAndColours) {
  auto* sprite = box_->AddComponent<SpriteRenderer>();
  SceneObject* label = engine_.GetScene().CreateObject("Label");
  auto* text = label->AddComponent<TextRenderer>();
  Tweens::Scale(box_, 2, 0.25f);
  Tweens::ScaleY(label, 3, 0.25f);
  Tweens::ColorTo(sprite, {0.2f, 0.4f, 0.6f, 0.8f}, 0.25f);
  Tweens::ColorTo(text, {0, 0, 0, 1}, 0.25f);
  // The colour tween must be over before the fade begins, since both write the text's alpha. The
  // fade then changes alpha alone and leaves the black as it is.
  Run(2);
  Tweens::Fade(text, 0.25f, 0.25f);
  Run(2);
  EXPECT_EQ(box_->LocalScale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(label->LocalScale(), (Vec3{1, 3, 1}));
  EXPECT_EQ(sprite->GetColor(), (Color{0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(text->GetColor(), (Color{0, 0, 0, 0.25f}));
}

TEST_F(TweenTest, CustomGetterAndSetterValues) {
  struct Speedy {
    float speed = 1;
    Vec2 anchored{100, 0};
  } s;
  // The lambdas hold references to s, so the tweens must end before s does; four frames cover
  // their 0.5 s.
  Tween a = Tweens::To([&] { return s.speed; }, [&](float v) { s.speed = v; }, 0.0f, 0.5f);
  Tweens::To([&] { return s.anchored; }, [&](Vec2 v) { s.anchored = v; }, Vec2{0, 50}, 0.5f).SetEase(Ease::Linear);
  Run(1);
  EXPECT_NEAR(s.speed, 1 - 0.4375f, 1e-6);  // OutQuad(0.25) = 0.4375
  EXPECT_NEAR(s.anchored.x, 75, 1e-4);
  EXPECT_NEAR(s.anchored.y, 12.5f, 1e-4);
  Run(3);
  EXPECT_EQ(s.speed, 0);
  EXPECT_EQ(s.anchored, (Vec2{0, 50}));
  EXPECT_FALSE(a.IsActive());
}

TEST_F(TweenTest, CustomTweenWithATargetEndsWithIt) {
  auto* owner = box_->AddComponent<SpriteRenderer>();
  float value = 0;
  int sets = 0;
  Tween t = Tweens::To([&] { return value; },
                       [&](float v) {
                         value = v;
                         ++sets;
                       },
                       1.0f, 1)
                .SetTarget(owner);
  EXPECT_TRUE(Tweens::IsTweening(owner));
  Run(1);
  EXPECT_EQ(sets, 1);
  engine_.GetScene().Destroy(owner);
  Run(3);
  EXPECT_EQ(sets, 2);  // the frame of the destroy still ran; none after
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, PunchReturnsToTheStart) {
  box_->SetLocalPosition({3, 1, 0});
  box_->SetLocalEulerAngles({0, 0, 45});
  box_->SetLocalScale({1, 1, 1});
  bool done = false;
  Tweens::PunchPosition(box_, {0.07f, 0, 0}, 0.3f, 10, 1);
  Tweens::PunchRotation(box_, {5, 10, 2}, 0.5f, 3, 1);
  Tweens::PunchScale(box_, {-0.2f, -0.2f, 0}, 0.4f, 3, 1).OnComplete([&] { done = true; });
  Run(1);
  EXPECT_NE(box_->LocalPosition(), (Vec3{3, 1, 0}));
  EXPECT_NE(box_->LocalScale(), (Vec3{1, 1, 1}));
  // Five frames in all are 0.625 s, more than the longest punch of 0.5 s. The start values must
  // come back exactly, with no leftover offset.
  Run(4);
  EXPECT_TRUE(done);
  EXPECT_EQ(box_->LocalPosition(), (Vec3{3, 1, 0}));
  EXPECT_EQ(box_->LocalEulerAngles(), (Vec3{0, 0, 45}));
  EXPECT_EQ(box_->LocalScale(), (Vec3{1, 1, 1}));
}

// How often the offset along x changes side, sampled finely with Goto.
int SideChanges(Tween t, SceneObject* o, float start, float* furthest, float* deepest) {
  // Goto places the tween without playing frames, so 401 samples, both ends included, can be taken
  // at once. side keeps the last side that was not zero: a sample lying on the start neither
  // counts as a change nor hides one.
  int changes = 0, side = 0;
  *furthest = 0;
  *deepest = 0;
  for (int k = 0; k <= 400; ++k) {
    t.Goto(t.Duration() * static_cast<float>(k) / 400);
    float d = o->LocalPosition().x - start;
    *furthest = std::max(*furthest, d);
    *deepest = std::min(*deepest, d);
    int s = d > 1e-6f ? 1 : (d < -1e-6f ? -1 : 0);
    if (s != 0 && side != 0 && s != side) ++changes;
    if (s != 0) side = s;
  }
  return changes;
}

TEST_F(TweenTest, PunchSwingsPastTheStartVibratoTimesAndElasticityScalesTheSwings) {
  struct Case {
    int vibrato;
    float elasticity;
    int changes;
  };
  // With elasticity 1 the number of side changes equals the vibrato. With elasticity 0 the object
  // falls back towards its start without crossing it, so even a vibrato of 5 gives none.
  for (Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{3, 1, 3}, Case{10, 1, 10}, Case{5, 0, 0}}) {
    SceneObject* o = engine_.GetScene().CreateObject("Punched");
    Tween t = Tweens::PunchPosition(o, {1, 0, 0}, 1, c.vibrato, c.elasticity).SetEase(Ease::Linear);
    float furthest, deepest;
    EXPECT_EQ(SideChanges(t, o, 0, &furthest, &deepest), c.changes) << c.vibrato << " " << c.elasticity;
    EXPECT_NEAR(furthest, 1, 0.05f);  // the push goes the whole way
    if (c.changes > 0) {
      EXPECT_LT(deepest, -0.1f);
      EXPECT_GT(deepest, -1);  // each swing smaller than the push
    } else {
      EXPECT_GE(deepest, 0);
    }
    t.Kill();
  }
}

std::vector<Vec3> ShakeSamples(Engine& engine, uint64_t seed) {
  // The seed is set before the shake is made, so the same seed gives the same samples. The tween
  // lasts 1 s, eight frames, so the last sample is its resting place.
  Random::InitState(seed);
  SceneObject* o = engine.GetScene().CreateObject("Shaken");
  o->SetLocalPosition({1, 2, 3});
  Tweens::ShakePosition(o, 1, {1, 0.5f, 0}, 10, 90).SetEase(Ease::Linear);
  std::vector<Vec3> samples;
  for (int k = 0; k < 8; ++k) {
    engine.Frame();
    samples.push_back(o->LocalPosition());
  }
  return samples;
}

TEST_F(TweenTest, ShakeRepeatsWithASeedAndEndsInPlace) {
  std::vector<Vec3> a = ShakeSamples(engine_, 42);
  std::vector<Vec3> b = ShakeSamples(engine_, 42);
  std::vector<Vec3> c = ShakeSamples(engine_, 43);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a.back(), (Vec3{1, 2, 3}));
  bool moved = false;
  for (std::size_t k = 0; k + 1 < a.size(); ++k) {
    EXPECT_LE(std::abs(a[k].x - 1), 1 + 1e-5f);
    EXPECT_LE(std::abs(a[k].y - 2), 0.5f + 1e-5f);
    EXPECT_EQ(a[k].z, 3);  // no strength on z
    moved = moved || std::abs(a[k].x - 1) > 0.05f;
  }
  EXPECT_TRUE(moved);
}

TEST_F(TweenTest, ShakeRotationTurnsAboutZAndComesBack) {
  Random::InitState(5);
  box_->SetLocalEulerAngles({0, 0, 30});
  Tween t = Tweens::ShakeRotation(box_, 0.5f, {0, 0, 20}, 10, 90);
  float widest = 0;
  for (int k = 0; k < 3; ++k) {
    Run(1);
    widest = std::max(widest, std::abs(box_->LocalEulerAngles().z - 30));
    EXPECT_EQ(box_->LocalEulerAngles().x, 0);
  }
  EXPECT_GT(widest, 1);
  EXPECT_LE(widest, 20 + 1e-4f);
  Run(1);
  EXPECT_EQ(box_->LocalEulerAngles(), (Vec3{0, 0, 30}));
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, PathGoesThroughWorldPointsAtAnEvenSpeed) {
  SceneObject* parent = engine_.GetScene().CreateObject("Parent");
  parent->SetLocalPosition({10, 0, 0});
  SceneObject* mover = engine_.GetScene().CreateObject("Mover", parent);
  // The world origin is x = -10 under this parent. The path is in world points too, so it ends at
  // 1 - 10 = -9 locally.
  mover->SetPosition({0, 0, 0});
  Tween t = Tweens::Path(mover, {{1, 0, 0}, {1, 1, 0}, {1, 1, 2}}, 1).SetEase(Ease::Linear);
  // From where it is: lengths 1, 1 and 2, four units at an even speed.
  const std::pair<int, Vec3> stops[] = {
      {1, {0.5f, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}}, {1, {1, 1, 0.5f}}, {3, {1, 1, 2}}};
  // Each frame covers half a unit. The frame counts add up: after 1, 2, 4, 5 and 8 frames the
  // mover is 0.5, 1, 2, 2.5 and 4 units along the path.
  for (const auto& [frames, where] : stops) {
    Run(frames);
    EXPECT_NEAR(Vec3::Distance(mover->Position(), where), 0, 1e-5) << where.x << " " << where.y << " " << where.z;
  }
  EXPECT_EQ(mover->LocalPosition().x, -9);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, CompleteAndKillByTarget) {
  SceneObject* other = engine_.GetScene().CreateObject("Other");
  std::vector<std::string> trace;
  Tweens::LocalMoveX(box_, 1, 1).OnComplete([&] { trace.push_back("move done"); });
  Tweens::Scale(box_, 2, 1).OnComplete([&] { trace.push_back("scale done"); });
  Tween o = Tweens::LocalMoveX(other, 1, 1).SetEase(Ease::Linear);
  o.OnComplete([&] { trace.push_back("other done"); }).OnKill([&] { trace.push_back("other killed"); });
  Run(2);
  EXPECT_TRUE(Tweens::IsTweening(box_));
  // Complete returns how many tweens it ended. Their completions run inside the call, in the order
  // the tweens were made, and the tween on the other object is left alone.
  EXPECT_EQ(Tweens::Complete(box_), 2);
  EXPECT_EQ(box_->LocalPosition().x, 1);
  EXPECT_EQ(box_->LocalScale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(trace, (std::vector<std::string>{"move done", "scale done"}));
  EXPECT_FALSE(Tweens::IsTweening(box_));
  EXPECT_TRUE(o.IsActive());

  EXPECT_EQ(Tweens::Kill(other), 1);  // stops where it is, no completion
  EXPECT_NEAR(other->LocalPosition().x, 0.25f, 1e-6);
  EXPECT_EQ(trace.back(), "other killed");
  EXPECT_EQ(trace.size(), 3u);
  Run(2);
  EXPECT_NEAR(other->LocalPosition().x, 0.25f, 1e-6);
  EXPECT_EQ(Tweens::Kill(other), 0);
  EXPECT_EQ(Tweens::Kill(nullptr), 0);
}

TEST_F(TweenTest, KillWithCompleteRunsTheCompletion) {
  bool done = false;
  Tween t = Tweens::LocalMoveX(box_, 4, 1).OnComplete([&] { done = true; });
  Run(1);
  // The second argument makes the kill jump to the end value and run the completion.
  EXPECT_EQ(Tweens::Kill(box_, true), 1);
  EXPECT_TRUE(done);
  EXPECT_EQ(box_->LocalPosition().x, 4);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, TargetsAreExactObjectOrComponent) {
  auto* sprite = box_->AddComponent<SpriteRenderer>();
  Tweens::ColorTo(sprite, {1, 0, 0, 1}, 1);
  Tween move = Tweens::LocalMoveX(box_, 1, 1);
  EXPECT_EQ(Tweens::Complete(sprite), 1);
  EXPECT_EQ(sprite->GetColor(), (Color{1, 0, 0, 1}));
  EXPECT_TRUE(move.IsActive());
}

TEST_F(TweenTest, ATweenStartedByACompletionDuringCompleteKeepsRunning) {
  // A pressed key finishes its shrink (entering its symbol), then grows back.
  Tween grow;
  Tweens::Scale(box_, 0.85f, 0.25f).OnComplete([&] { grow = Tweens::Scale(box_, 1, 0.25f).SetEase(Ease::Linear); });
  Run(1);
  // The completion starts a new tween on the same object while Complete is still at work. It is
  // not ended too: the count is 1, and the scale stays at 0.85 until the next frame, which is half
  // of 0.25 s.
  EXPECT_EQ(Tweens::Complete(box_), 1);
  EXPECT_TRUE(grow.IsActive());
  EXPECT_NEAR(box_->LocalScale().x, 0.85f, 1e-6);
  Run(1);
  EXPECT_NEAR(box_->LocalScale().x, 0.85f + 0.15f * 0.5f, 1e-5);
}

TEST_F(TweenTest, ATweenMadeInACompletionFirstMovesNextFrame) {
  Tween next;
  Tweens::LocalMoveX(box_, 1, 0.25f).OnComplete([&] {
    next = Tweens::LocalMoveY(box_, 1, 0.25f).SetEase(Ease::Linear);
  });
  // Two frames end the first tween, and the new one is made inside the second. It gets nothing of
  // that frame's time; otherwise y would already be at 0.5 here.
  Run(2);
  EXPECT_TRUE(next.IsActive());
  EXPECT_EQ(box_->LocalPosition().y, 0);
  Run(1);
  EXPECT_NEAR(box_->LocalPosition().y, 0.5f, 1e-6);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensQuietly) {
  SceneObject* doomed = engine_.GetScene().CreateObject("Doomed");
  auto* sprite = box_->AddComponent<SpriteRenderer>();
  int callbacks = 0;
  Tween move = Tweens::LocalMove(doomed, {1, 1, 1}, 1).OnComplete([&] { ++callbacks; }).OnKill([&] { ++callbacks; });
  Tween punch = Tweens::PunchScale(doomed, {1, 1, 1}, 1);
  Tween fade = Tweens::Fade(sprite, 0, 1).OnComplete([&] { ++callbacks; });
  Tween path = Tweens::Path(doomed, {{5, 5, 0}}, 1);
  Run(1);
  // Destroying the object ends the tweens on it, and destroying the component ends the fade,
  // although the box lives on. Neither OnComplete nor OnKill is called, unlike after Kill.
  engine_.GetScene().Destroy(doomed);
  engine_.GetScene().Destroy(sprite);
  Run(1);  // destroyed at the end of this frame
  Run(3);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(punch.IsActive());
  EXPECT_FALSE(fade.IsActive());
  EXPECT_FALSE(path.IsActive());
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(TweenLayer::Current().ActiveCount(), 0u);
  // Handles to what is gone are safe to use.
  move.Kill();
  move.Complete();
  // Settings on a handle whose tween is gone have no effect but still return something to chain
  // on.
  move.SetDelay(1).OnComplete([] {});
  EXPECT_EQ(move.Elapsed(), 0);
}

TEST_F(TweenTest, PauseAndPlay) {
  Tween t = Tweens::LocalMoveX(box_, 1, 0.5f).SetEase(Ease::Linear);
  Run(1);
  t.Pause();
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());
  // Three paused frames are not made up for later: playing resumes at 0.25, and one more frame
  // gives 0.5.
  Run(3);
  EXPECT_NEAR(box_->LocalPosition().x, 0.25f, 1e-6);
  t.Play();
  Run(1);
  EXPECT_NEAR(box_->LocalPosition().x, 0.5f, 1e-6);
}

TEST_F(TweenTest, GotoPlacesTheValueWithoutCallbacks) {
  int calls = 0;
  Tween t = Tweens::LocalMoveX(box_, 1, 0.5f)
                .SetEase(Ease::Linear)
                .SetLoops(3, LoopType::Yoyo)
                .OnStart([&] { ++calls; })
                .OnStepComplete([&] { ++calls; })
                .OnComplete([&] { ++calls; });
  t.Goto(0.75f);  // second loop, halfway back
  EXPECT_NEAR(box_->LocalPosition().x, 0.5f, 1e-6);
  EXPECT_NEAR(t.Elapsed(), 0.75f, 1e-6);
  EXPECT_EQ(t.CompletedLoops(), 1);
  // Three loops of 0.5 s end at 1.5 s, and an odd Yoyo count ends at 1. Reaching the end by Goto
  // does not complete the tween; the next frame does.
  t.Goto(10);  // clamped to the end; completes on the next update
  EXPECT_EQ(box_->LocalPosition().x, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(t.IsActive());
  Run(1);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, CustomCurveEase) {
  // Up to 1 at the middle and back to 0: the object goes out and returns.
  AnimationCurve there{{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}}};
  // The curve ends at 0, so the tween ends at its start and not at its end value 2. At 0.75 s the
  // curve is halfway down, which gives 2 * 0.5 = 1.
  Tweens::LocalMoveX(box_, 2, 1).SetEase(there);
  Run(4);
  EXPECT_NEAR(box_->LocalPosition().x, 2, 1e-5);
  Run(2);
  EXPECT_NEAR(box_->LocalPosition().x, 1, 1e-5);
  Run(2);
  EXPECT_NEAR(box_->LocalPosition().x, 0, 1e-5);
}

// A room component whose ease and curve are scene data.
struct CurvedMover : Component {
  Ease ease = Ease::Default;
  AnimationCurve curve;
};

TEST_F(TweenTest, EaseAndCurveFromSceneData) {
  RegisterEaseTypes();
  TypeRegistry::Component<CurvedMover>("TweenTestCurvedMover")
      .Field("_ease", &CurvedMover::ease)
      .Field("_curve", &CurvedMover::curve);
  auto data = SceneData::ParseTemplate("tween_test.json", R"({"objects": [{"name": "Mover", "components": [
      {"type": "TweenTestCurvedMover", "_ease": "InQuad",
       "_curve": {"keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 1}, {"time": 1, "value": 0}]}}]}]})");
  SceneObject* o = SceneData::Instantiate(*data, nullptr);
  auto* mover = o->GetComponent<CurvedMover>();
  ASSERT_TRUE(mover);
  EXPECT_EQ(mover->ease, Ease::InQuad);
  Tweens::LocalMoveX(o, 2, 1).SetEase(mover->curve);
  Tweens::LocalMoveY(o, 1, 0.5f).SetEase(mover->ease);
  // 0.25 s is half of the y tween: InQuad gives 0.5 * 0.5 = 0.25. The x tween lasts 1 s and needs
  // two frames more to reach the middle of its curve.
  Run(2);
  EXPECT_NEAR(o->LocalPosition().y, 0.25f, 1e-6);
  Run(2);
  EXPECT_NEAR(o->LocalPosition().x, 2, 1e-5);  // the curve's peak
  Run(4);
  EXPECT_NEAR(o->LocalPosition().x, 0, 1e-5);
}

TEST_F(TweenTest, AThrowingCallbackIsLoggedAndTheTweenGoesOn) {
  std::vector<std::string> errors;
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Error) errors.push_back(e.text);
  });
  bool done = false;
  Tweens::LocalMoveX(box_, 1, 0.25f).OnUpdate([] { throw std::runtime_error("bad update"); }).OnComplete([&] {
    done = true;
  });
  Run(2);
  // The sink refers to errors, a local, so it must be removed before the test returns.
  Log::RemoveSink(sink);
  EXPECT_TRUE(done);
  EXPECT_EQ(box_->LocalPosition().x, 1);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("bad update"), std::string::npos);
}

TEST_F(TweenTest, ACallbackMayKillOrCompleteItsOwnTween) {
  int kills = 0, completions = 0;
  // The handle is declared first so that the callback can refer to it; it is filled before any
  // frame runs, and so before the callback does.
  Tween a;
  a = Tweens::LocalMoveX(box_, 1, 1).OnUpdate([&] { a.Kill(); }).OnKill([&] { ++kills; });
  SceneObject* other = engine_.GetScene().CreateObject("Other");
  Tween b;
  b = Tweens::LocalMoveX(other, 1, 1).OnUpdate([&] { b.Complete(); }).OnComplete([&] { ++completions; });
  SceneObject* third = engine_.GetScene().CreateObject("Third");
  Tweens::LocalMoveX(third, 1, 1).OnUpdate([&] { Tweens::Kill(third); });
  Run(2);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(completions, 1);
  // The value of the step is written before OnUpdate runs, so the kill leaves x at OutQuad(0.125)
  // = 1 - 0.875 * 0.875, about 0.234. The second frame moves nothing and brings no second kill
  // event.
  EXPECT_NEAR(box_->LocalPosition().x, 1 - 0.875f * 0.875f, 1e-5);
  EXPECT_EQ(other->LocalPosition().x, 1);
  EXPECT_FALSE(Tweens::IsTweening(third));
}

TEST_F(TweenTest, HandlesOutliveTheirEngine) {
  Tween t;
  {
    Engine inner(EngineOptions{.headless = true, .fixedDeltaTime = kStep});
    SceneObject* o = inner.GetScene().CreateObject("Inner");
    t = Tweens::LocalMoveX(o, 1, 1);
    EXPECT_TRUE(t.IsActive());
  }
  EXPECT_FALSE(t.IsActive());
  t.Kill();
  // This engine's layer is its own.
  Tween mine = Tweens::LocalMoveX(box_, 1, 0.25f);
  // With the inner engine gone, new tweens go to the fixture's engine again, and their handles are
  // not mistaken for the old one.
  EXPECT_TRUE(mine.IsActive());
  EXPECT_FALSE(mine == t);
}

TEST_F(TweenTest, PooledRecordsAreReused) {
  for (int round = 0; round < 3; ++round) {
    // Each tween lasts one frame, so Run(1) ends all 600 and frees their records. A fourth round
    // must find enough of them and leave the capacity as it is.
    for (int k = 0; k < 600; ++k) Tweens::LocalMoveX(box_, 1, 0.125f);
    Run(1);
  }
  const std::size_t capacity = TweenLayer::Current().PoolCapacity();
  for (int k = 0; k < 600; ++k) Tweens::LocalMoveX(box_, 1, 0.125f);
  Run(1);
  EXPECT_EQ(TweenLayer::Current().PoolCapacity(), capacity);
  EXPECT_EQ(TweenLayer::Current().ActiveCount(), 0u);
}

}  // namespace
}  // namespace engine
