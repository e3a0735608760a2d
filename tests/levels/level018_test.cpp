// Room 18 in the real main scene, where its session can't look: the locket's swing frame by frame
// and once the door is open, and clasps reported more than once. The room is found in the main
// scene's level list; until it is listed there the cases skip.
#include "levels/rooms_001_020/level018.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level018";

// A rotation in (-180, 180].
float Signed(float degrees) {
  const float a = std::fmod(degrees, 360.0f);
  return a > 180 ? a - 360 : a <= -180 ? a + 360 : a;
}

class Level018Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level018");
    if (id < 0) GTEST_SKIP() << "room 18 is not in the main scene's level list";
    PlayLevel(id, {.tutorial = false});
    Until("the room has started", [this] { return ActiveLevel() != nullptr; });
  }
  Actor& Amulet() { return Get<Actor>(kLevel + "/Amulet"); }
  Level018Amulet& Locket() { return Get<Level018Amulet>(kLevel + "/Amulet"); }
  TapHandler& Clasp(const char* name) { return Get<TapHandler>(kLevel + "/Amulet/" + name); }
  void TypeCode() {
    for (const char* key : {"Key7", "Key1", "Key4", "Key2"}) {
      Tap(kLevel + "/Keypad/" + key);
      Seconds(0.4f);
    }
  }
};

// Each loop of the swing starts again from where its first half starts: a swing begun at rest
// would jump from one side back to the middle every two seconds.
TEST_F(Level018Room, TheLocketSwingsSideToSideWithoutAJumpAcrossItsLoops) {
  float last = Signed(Amulet().Rotation());
  float low = last;
  float high = last;
  float largestStep = 0;
  for (int frame = 0; frame < 5 * kFramesPerSecond; ++frame) {
    Frame();
    const float now = Signed(Amulet().Rotation());
    largestStep = std::max(largestStep, std::fabs(now - last));
    low = std::min(low, now);
    high = std::max(high, now);
    last = now;
  }
  // Twenty degrees a second at most is under a degree and a half a frame.
  EXPECT_LT(largestStep, 1.5f);
  EXPECT_NEAR(low, -Level018Controller::kSwingAngle, 0.1f);
  EXPECT_NEAR(high, Level018Controller::kSwingAngle, 0.1f);
}

// Nothing stops the swing in the room itself; once the door has opened the locket comes to rest,
// so the frames behind the level-complete dialog stand still.
TEST_F(Level018Room, OnceTheDoorIsOpenTheLocketComesToRest) {
  Seconds(1.5f);
  TypeCode();
  Until("the door has opened", [this] { return TopDialog() == "LevelComplete"; });
  Seconds(Level018Controller::kSettleTime);
  EXPECT_FALSE(engine::Tweens::IsTweening(Amulet().Transform()));
  EXPECT_NEAR(Signed(Amulet().Rotation()), 0, 0.01f);
}

// A clasp counts once, however often its press is reported: one clasp alone never opens the
// locket, nor does asking it to open; each turns to its own angle.
TEST_F(Level018Room, AClaspCountsOnceAndOneClaspNeverOpensTheLocket) {
  Level018Amulet& locket = Locket();
  locket.LockActivated(&Clasp("Lock01"));
  locket.LockActivated(&Clasp("Lock01"));
  Seconds(Level018Amulet::kLockTurnTime + Level018Amulet::kOpenDelay + 0.5f);
  EXPECT_EQ(locket.LocksActivated(), 1);
  locket.Open();
  Seconds(Level018Amulet::kOpenDelay + 0.5f);
  EXPECT_FALSE(locket.Opened());
  EXPECT_FALSE(Find(kLevel + "/Amulet/Opened")->ActiveSelf());
  EXPECT_EQ(sounds.Count("WoodCreak"), 1);

  locket.LockActivated(&Clasp("Lock00"));
  Seconds(Level018Amulet::kLockTurnTime + 0.1f);
  EXPECT_EQ(locket.LocksActivated(), 2);
  EXPECT_EQ(sounds.Count("MetalCreak"), 2);
  Seconds(Level018Amulet::kOpenDelay + 0.5f);
  EXPECT_TRUE(locket.Opened());
  EXPECT_TRUE(Find(kLevel + "/Amulet/Opened")->ActiveSelf());
  EXPECT_LT(Get<engine::SpriteRenderer>(kLevel + "/Amulet/Closed").GetColor().a, 0.01f);
  EXPECT_NEAR(Signed(Get<Actor>(kLevel + "/Amulet/Lock00").Rotation()), Level018Amulet::kLeftLockAngle, 0.01f);
  EXPECT_NEAR(Signed(Get<Actor>(kLevel + "/Amulet/Lock01").Rotation()), Level018Amulet::kRightLockAngle, 0.01f);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
