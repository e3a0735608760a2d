// The shared helpers: plane geometry at its wrap-around and clamping edges, circular increments,
// scene paths, the random pick, and the template loader, clock hand and drag threshold components.
#include "core/utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system_settings.h"
#include "engine/random.h"
#include "engine/scene_data.h"

namespace BriskoGames::NolvexProject {
namespace {

namespace fs = std::filesystem;
using engine::Vec2;

constexpr float kPi = 3.14159265f;

// The angle runs counter-clockwise from the positive x axis and stays in the half-open range from
// 0 to one turn. Straight down is therefore 3*pi/2, not -pi/2.
TEST(MathHelper, AngleWrapsIntoOneTurnFromZero) {
  struct Case {
    Vec2 p;
    float angle;
  };
  const Case cases[] = {{{1, 0}, 0}, {{0, 1}, kPi / 2}, {{-1, 0}, kPi}, {{0, -1}, 3 * kPi / 2}, {{1, 1}, kPi / 4}};
  for (const Case& c : cases) EXPECT_NEAR(MathHelper::Angle(c.p), c.angle, 1e-6f) << c.p.x << "," << c.p.y;

  // Floats near 2*pi lie about 4.8e-7 apart. An angle of -0.0001 wraps to a value some 200 steps
  // below the full turn and stays distinct. With -1e-9 the sum would round to 2*pi itself, which
  // lies outside the range, so the result has to become 0.
  float nearlyFull = MathHelper::Angle({1, -0.0001f});
  EXPECT_LT(nearlyFull, 6.2831855f);
  EXPECT_GT(nearlyFull, 6.2831855f - 0.001f);
  // Too close to a whole turn for a float: that is 0, never 2*pi.
  EXPECT_EQ(MathHelper::Angle({1, -1e-9f}), 0.0f);
}

// The result is the foot of the perpendicular, clamped to the two ends, and the ends may come in
// either order. For the last case the direction is (2, -1) and the offset from p0 is (2, -0.5):
// 4.5 / 5 = 0.9 of the way along, which is (0.8, 0.6).
TEST(MathHelper, ProjectPointGivesTheNearestPointOfTheSegment) {
  struct Case {
    Vec2 p, p0, p1, expected;
  };
  const Case cases[] = {
      {{2, 0}, {0, 0}, {2, 2}, {1, 1}},    // onto a slanted segment
      {{5, 5}, {0, 0}, {2, 2}, {2, 2}},    // beyond its end: the end point
      {{-3, -1}, {0, 0}, {2, 2}, {0, 0}},  // before its start
      {{6, 3}, {0, 1}, {4, 1}, {4, 1}},    // horizontal, beyond the end
      {{2, -7}, {4, 1}, {0, 1}, {2, 1}},   // horizontal, given right to left
      {{3, 2}, {0, 0}, {0, 4}, {0, 2}},    // vertical: a huge slope still solves
      {{0, 3}, {2, 0}, {0, 2}, {0, 2}},    // falling slope, clamped at its upper end
      {{1, 1}, {-1, 1.5f}, {1, 0.5f}, {0.8f, 0.6f}},
  };
  for (const Case& c : cases) {
    Vec2 r = MathHelper::ProjectPoint(c.p, c.p0, c.p1);
    EXPECT_NEAR(r.x, c.expected.x, 1e-4f) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(r.y, c.expected.y, 1e-4f) << c.p.x << "," << c.p.y;
  }
}

TEST(MathHelper, MatrixInverseUndoesTheMatrix) {
  // The arguments go row by row. The determinant is 2*3 - 1*5 = 1, so the inverse has whole
  // entries: the diagonal swapped and the other two negated. The vector (0.5, -4) maps to (-3,
  // -9.5) and back.
  MathHelper::Matrix2x2 m(2, 1, 5, 3);
  MathHelper::Matrix2x2 inverse = m.Inverse();
  EXPECT_FLOAT_EQ(inverse.M00(), 3);
  EXPECT_FLOAT_EQ(inverse.M01(), -1);
  EXPECT_FLOAT_EQ(inverse.M10(), -5);
  EXPECT_FLOAT_EQ(inverse.M11(), 2);
  Vec2 v = inverse * (m * Vec2{0.5f, -4});
  EXPECT_NEAR(v.x, 0.5f, 1e-5f);
  EXPECT_NEAR(v.y, -4, 1e-5f);
}

// The result is value plus increment, brought into 0 to length - 1, also when the value starts
// outside that range. For -9 and length 4 the C++ remainder is -1, which has to become 3. A length
// of zero or less has no valid result and throws.
TEST(Extensions, CircleIncWrapsBothWays) {
  struct Case {
    int value, length, increment, expected;
  };
  const Case cases[] = {{3, 4, 1, 0},  {0, 4, -1, 3}, {0, 12, -1, 11}, {1, 4, 1, 2},         {5, 4, 0, 1},
                        {-9, 4, 0, 3}, {2, 4, 10, 0}, {0, 1, -7, 0},   {2147483647, 7, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Extensions::CircleInc(c.value, c.length, c.increment), c.expected)
        << c.value << " " << c.length << " " << c.increment;
  }
  EXPECT_THROW(Extensions::CircleInc(1, 0, 1), std::invalid_argument);
  EXPECT_THROW(Extensions::CircleInc(1, -4, 1), std::invalid_argument);
}

// The path starts with a slash and runs from the topmost named object down to the object itself.
// One created without a parent gives a single part.
TEST(Extensions, GetPathNamesEveryAncestorFromTheTop) {
  engine::Engine e(engine::EngineOptions{.headless = true});
  engine::SceneObject* level = e.GetScene().CreateObject("Level");
  engine::SceneObject* room = e.GetScene().CreateObject("Room", level);
  engine::SceneObject* door = e.GetScene().CreateObject("Door", room);
  EXPECT_EQ(Extensions::GetPath(level), "/Level");
  EXPECT_EQ(Extensions::GetPath(room), "/Level/Room");
  EXPECT_EQ(Extensions::GetPath(door), "/Level/Room/Door");
}

// The pick draws from the engine's shared generator, so seeding it again replays the same
// sequence. The fixed seed also makes the first half repeatable: 60 draws either cover all three
// keys on every run or on none. An empty container throws, as there is nothing to return.
TEST(Functions, RandomPicksEveryElementAndRepeatsWithTheSeed) {
  const std::array<std::string, 3> keys = {"a", "b", "c"};
  engine::Random::InitState(42);
  std::vector<std::string> first;
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) {
    first.push_back(Functions::Random(keys));
    seen.insert(first.back());
  }
  EXPECT_EQ(seen.size(), 3u);
  engine::Random::InitState(42);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(Functions::Random(keys), first[static_cast<std::size_t>(i)]);
  EXPECT_THROW(Functions::Random(std::vector<int>{}), std::invalid_argument);
}

// Gives each test a temporary asset directory and registers the component types that the JSON
// below names. The process id in the directory name keeps test processes running at the same time
// from deleting each other's files.
class UtilityComponents : public ::testing::Test {
 protected:
  UtilityComponents() {
    RegisterUtilityTypes();
    dir_ = fs::temp_directory_path() / ("nolvex-utilities-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any loader can read it.
    std::ofstream(dir_ / "effect.json") << R"({ "objects": [ { "name": "Effect", "position": [1, 2],
      "children": [ { "name": "Glow" } ] } ] })";
    engine::Assets::SetRoot(dir_);
  }
  // The asset root, the template cache and the event settings are static and would outlast the
  // test, so each is put back before the files are deleted.
  ~UtilityComponents() override {
    engine::Assets::SetRoot({});
    engine::SceneData::ClearCache();
    engine::EventSystemSettings::Reset();
    fs::remove_all(dir_);
  }
  // Parses the text as a template and places it under the root of the given engine's scene. The
  // returned object belongs to that scene, so callers use it only while the engine lives.
  engine::SceneObject* Load(engine::Engine& e, const std::string& text) {
    auto data = engine::SceneData::ParseTemplate("utilities.json", text);
    return engine::SceneData::Instantiate(*data, e.GetScene().Root());
  }
  fs::path dir_;
};

// The loader has already run when Load returns. The instance keeps its position (1, 2) relative to
// the holder at (5, 0); nothing is added to or taken from it. Both rounds share one engine, so the
// second holder joins the first, and each round looks only at its own.
TEST_F(UtilityComponents, PrefabLoaderCreatesItsTemplateUnderItselfAndShowsOrHidesIt) {
  engine::Engine e(engine::EngineOptions{.headless = true});
  for (bool hide : {false, true}) {
    engine::SceneObject* holder = Load(e, std::string(R"({ "objects": [ { "name": "Holder", "position": [5, 0],
      "components": [ { "type": "PrefabLoader", "_prefab": "effect.json", "_hideAfterInitialize": )") +
                                              (hide ? "true" : "false") + " } ] } ] }");
    auto* loader = holder->GetComponent<PrefabLoader>();
    engine::SceneObject* instance = loader->Instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Parent(), holder);
    EXPECT_EQ(instance->Name(), "Effect");
    EXPECT_EQ(instance->LocalPosition(), engine::Vec3(1, 2, 0));  // the template's own placement
    EXPECT_NE(instance->Find("Glow"), nullptr);
    // The hide flag changes only the instance's own active state. The object and its child exist
    // either way, so Show() has something to reveal.
    EXPECT_EQ(instance->ActiveSelf(), !hide);
    loader->Show();
    EXPECT_TRUE(instance->ActiveSelf());
    loader->Hide();
    EXPECT_FALSE(instance->ActiveSelf());
  }
}

// The speed is degrees per frame, not per second: five frames at -6 turn the hand from 10 to -20,
// whereas a speed scaled by the 1/30 s step would take it only to 9. The angle may go below zero
// and is not wrapped to 340.
TEST_F(UtilityComponents, ClockArrowTurnsByItsSpeedEveryFrame) {
  engine::Engine e(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30});
  engine::SceneObject* hand = Load(e, R"({ "objects": [ { "name": "Hand", "rotation": 10,
    "components": [ { "type": "ClockArrow", "_speed": -6 } ] } ] })");
  for (int i = 0; i < 5; ++i) e.Frame();
  EXPECT_NEAR(hand->LocalEulerAngles().z, 10 - 5 * 6, 1e-4f);
}

TEST_F(UtilityComponents, DragThresholdFollowsTheScreenDensity) {
  struct Case {
    float dpi;
    int threshold;
  };
  // The expected threshold is a twentieth of the density: 300 gives 15 and 160 gives 8, while an
  // unknown density of 0 gives 0. The density is an engine option, so each case needs its own
  // engine, and the reset keeps the previous case's value from passing for this one.
  for (Case c : {Case{300, 15}, Case{480, 24}, Case{0, 0}, Case{160, 8}}) {
    engine::Engine e(engine::EngineOptions{.headless = true, .screenDpi = c.dpi});
    engine::EventSystemSettings::Reset();
    Load(e, R"({ "objects": [ { "name": "EventSystem", "components": [ { "type": "DragTresholdAdoptator" } ] } ] })");
    EXPECT_EQ(engine::EventSystemSettings::DragThreshold(), c.threshold) << c.dpi;
  }
  // Halves go to the even neighbour.
  EXPECT_EQ(DragTresholdAdoptator::ThresholdFor(1, 2, 1), 0);
  // 1/2, 3/2 and 5/2 are exact halves and give 0, 2 and 2; rounding halves up would give 1, 2 and
  // 3.
  EXPECT_EQ(DragTresholdAdoptator::ThresholdFor(3, 2, 1), 2);
  EXPECT_EQ(DragTresholdAdoptator::ThresholdFor(5, 2, 1), 2);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
