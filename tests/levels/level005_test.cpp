// Room 5's dial in the real main scene, turned by a finger through the real input path: a drag
// that runs on after the dial has snapped onto its mark must neither take the dial with it nor
// snap it again. And the room's template must hide the shell's lock.
// (The session plays the room to its door; this sees the dial frame by frame.)
#include "levels/rooms_001_020/level005.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/hints.h"
#include "core/screens.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/levels_controller.h"
#include "level_framework/touch_handlers.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level005";

// A base of its own, so the fakes outlive the engine, whose quit still asks them.
struct Level005Services {
  Testing::FakeLevels levels_;
  Testing::StageCounter stages_;
};

class Level005 : public ::testing::Test, protected Level005Services, protected Testing::RoomFixture {
 protected:
  Level005() {
    levels_.currentPath = kRoom;
    Testing::Replace<ILevelsController>(&levels_);
    stages_.real = Context::Resolve<IHintsController>();
    Testing::Replace<IHintsController>(&stages_);
  }

  // The room's template under the level container, where a load puts it, then activated.
  void Enter() {
    Context::Resolve<IScreensController>()->Switch("Game");
    Seconds(1);
    auto room = engine::SceneData::LoadTemplate("Levels/Level005.json");
    engine::SceneObject* object = engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    object->SetLocalPosition({0, LevelsController::kRoomHeight, 0});
    Frames(2);
    object->GetComponent<Level005Controller>()->Activate();
  }

  std::string Dial() const { return std::string(kRoom) + "/Dial"; }
  std::string Switch() const { return std::string(kRoom) + "/Switch"; }
  float DialRotation() { return Get<Actor>(Dial()).Rotation(); }
  // A point `radius` units from the dial's centre, at `degrees` counterclockwise from the right.
  engine::Vec2 AroundDial(float degrees, float radius = 0.45f) {
    const engine::Vec3 centre = Find(Dial())->Position();
    const float a = degrees * engine::kDeg2Rad;
    return ScreenOf(centre + engine::Vec3{radius * std::cos(a), radius * std::sin(a), 0});
  }
};

TEST_F(Level005, ADialTurnedOnPastTheMarkSnapsOnceAndTakesNoMoreOfTheDrag) {
  Enter();
  // Touchable as the template has it until the look-around ends, then not until the first line
  // has reached it.
  ASSERT_TRUE(RunUntil([&] { return !Get<Actor>(Dial()).Touchable(); }, 5)) << "the room never started";
  ASSERT_TRUE(RunUntil([&] { return Get<Actor>(Dial()).Touchable(); }, 5)) << "the first line never reached the dial";
  ASSERT_NEAR(DialRotation(), 20, 1e-3f);
  ASSERT_FALSE(Get<Actor>(Switch()).Touchable());

  // The finger goes round 240 degrees, 10 a frame: the dial reaches the window (80, 100 off the
  // mark) a third of the way, and the finger goes on to where the dial would stand at 260.
  pointer.Press(AroundDial(0));
  std::vector<float> afterSnap;
  for (float finger = 10; finger <= 240; finger += 10) {
    pointer.MoveTo(AroundDial(finger));
    if (Get<Actor>(Switch()).Touchable()) afterSnap.push_back(DialRotation());
  }
  Seconds(1);  // still held while the snap ends
  pointer.Release();
  Frames(2);

  ASSERT_FALSE(afterSnap.empty()) << "the dial never snapped";
  EXPECT_GE(afterSnap.front(), 80 - 1e-3f) << "snapped at the window's edge";
  for (float rotation : afterSnap) {
    EXPECT_LE(rotation, Level005Controller::kMarkRotation + 1e-3f) << "the dial followed the finger after it snapped";
  }
  EXPECT_NEAR(DialRotation(), Level005Controller::kMarkRotation, 1e-3f);
  EXPECT_FALSE(Get<Actor>(Dial()).Touchable());
  EXPECT_FALSE(Get<RotateHandler>(Dial()).Enabled());
  EXPECT_NEAR(Get<engine::CircleCollider2D>(Dial()).Radius(), 0.62f, 1e-4f) << "the held dial's grown collider";
  EXPECT_EQ(stages_.completed[Level005Controller::kDialStage], 1) << "snapped again by the rest of the drag";
  EXPECT_TRUE(HintsController::Default()->StageCompleted(0));
}

// The gates stand where the shell's lock would: a template that leaves the lock showing fails to
// load, naming the field.
TEST_F(Level005, ATemplateThatLeavesTheShellsLockShowingFailsToLoad) {
  std::ifstream in(std::string(NOLVEX_ASSET_DIR) + "/Levels/Level005.json");
  std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string hidden = R"(, "overrides": { "Lock": { "active": false } })";
  ASSERT_NE(json.find(hidden), std::string::npos);
  json.erase(json.find(hidden), hidden.size());
  auto room = engine::SceneData::ParseTemplate("Levels/Level005.json", json);
  try {
    engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    FAIL() << "the room loaded with the lock showing";
  } catch (const engine::SceneDataError& error) {
    EXPECT_NE(std::string(error.what()).find("_lock"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
