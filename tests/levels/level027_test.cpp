// Room 27 where its session can't look: which angles of the switch let the capsule go (negative
// turns included), a drag that goes on past the drop, the keypad switched on before the switch
// has power, and a keypad hint bought after the solve. The room is found in the main scene's
// level list; until it is listed there the cases skip.
#include "levels/rooms_021_040/level027.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level027";

TEST(Level027Switch, LetsTheCapsuleGoFromNinetyToThreeHundredFortyOneDegreesHoweverTheTurnIsWritten) {
  const struct {
    float rotation;
    bool drops;
  } cases[] = {
      {35, false},     {0, false},   {89.9f, false}, {90, true},        {200, true},  {341, true},
      {341.1f, false}, {359, false}, {-19, true},    {-18.9f, false},   {-200, true}, {10, false},
      {450, true},     {-270, true}, {-271, false},  {720 + 35, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Level027Controller::InDropRange(c.rotation), c.drops) << c.rotation << " degrees";
  }
}

class Level027 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level027");
    if (id < 0) GTEST_SKIP() << "room 27 is not in the main scene's level list";
    PlayLevel(id, {.tutorial = false});
    Until("the room has started", [this] { return ActiveLevel() != nullptr; });
  }

  std::string InRoom(const std::string& path) const { return kRoom + "/" + path; }
  RotateHandler& Switch() { return Get<RotateHandler>(InRoom("Switch/Arrow")); }
  Actor& Arrow() { return Get<Actor>(InRoom("Switch/Arrow")); }
  KeyboardController& Keypad() { return Get<KeyboardController>(InRoom("Keypad")); }
  // Where a finger stands `degrees` round the switch's middle (counterclockwise from right).
  engine::Vec2 Round(float degrees) {
    const engine::Vec3 middle = Find(InRoom("Switch"))->Position();
    const float a = degrees * 3.14159265f / 180;
    return ScreenOf(middle + engine::Vec3{0.6f * std::cos(a), 0.6f * std::sin(a), 0});
  }
  // The finger pressed at `from` degrees and moved round by `by`, a few degrees a frame.
  void Turn(float from, float by) {
    pointer.Press(Round(from));
    const int steps = static_cast<int>(std::ceil(std::fabs(by) / 5));
    for (int i = 1; i <= steps; ++i) pointer.MoveTo(Round(from + by * static_cast<float>(i) / steps));
  }
  void TypeCode() {
    for (const char* key : {"Key3", "Key9", "Key5", "Key8"}) {
      Tap(InRoom("Keypad/") + key);
      Seconds(0.4f);
    }
  }
  float Rotation() { return std::fmod(Arrow().Rotation() + 360, 360.0f); }
};

// The branch leaves the trunk before the trunk reaches the switch and is shorter than the rest of
// the trunk, so the keypad is on by the time the switch turns: a bought keypad hint never finds
// it dark. The junction's sparks fly once on the way.
TEST_F(Level027, TheKeypadIsOnBeforeTheSwitchTakesATurn) {
  Until(
      "the switch has power", [this] { return Switch().Enabled(); }, 6);
  EXPECT_EQ(Keypad().GetState(), KeyboardController::State::RequestPassword);
  EXPECT_GE(Get<PowerView>(InRoom("Power01")).Progress(), 1.0f);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 3) << "the branch's end, the junction and the trunk's end";
}

// The drag that lets the capsule go, either way round, goes on round and back: the switch stays
// where it let go, the capsule falls once, and the switch's click comes once.
class Level027Drop : public Level027, public ::testing::WithParamInterface<float> {};

TEST_P(Level027Drop, ADragGoingOnPastTheDropNeitherTurnsTheSwitchNorDropsAgain) {
  const float way = GetParam();  // 1 counterclockwise, -1 clockwise
  Until(
      "the switch has power", [this] { return Switch().Enabled(); }, 6);
  const float rest = Rotation();
  Turn(125, 65 * way);
  ASSERT_TRUE(Find(InRoom("Tube/Capsule"))->ActiveSelf());
  const float dropped = Rotation();
  EXPECT_TRUE(Level027Controller::InDropRange(dropped));
  EXPECT_NE(dropped, rest);
  // On round, then back past the rest.
  const float end = 125 + 65 * way;
  for (int i = 1; i <= 4; ++i) pointer.MoveTo(Round(end + 5.0f * i * way));
  for (int i = 1; i <= 20; ++i) pointer.MoveTo(Round(end + 20 * way - 5.0f * i * way));
  pointer.Release();
  EXPECT_EQ(Rotation(), dropped);
  EXPECT_FALSE(Switch().Enabled());
  EXPECT_FALSE(Arrow().Touchable());
  Seconds(Level027Controller::kCapsuleFallTime + Level027Controller::kClickDelay + 0.3f);
  const engine::Vec3 landed = Find(InRoom("Tube/Capsule"))->LocalPosition();
  EXPECT_NEAR(landed.x, Level027Controller::kCapsuleLanded.x, 1e-4f);
  EXPECT_NEAR(landed.y, Level027Controller::kCapsuleLanded.y, 1e-4f);
  EXPECT_EQ(sounds.Count("MechanicalButton"), 1);
  EXPECT_TRUE(Get<Actor>(InRoom("Tube/Capsule")).Touchable());

  // A new press finds the switch dead too.
  Turn(end, -60 * way);
  pointer.Release();
  EXPECT_EQ(Rotation(), dropped);
}

INSTANTIATE_TEST_SUITE_P(EitherWay, Level027Drop, ::testing::Values(1.0f, -1.0f),
                         [](const ::testing::TestParamInfo<float>& way) {
                           return way.param > 0 ? "Counterclockwise" : "Clockwise";
                         });

// A keypad hint bought after the code has gone in types nothing and ends nothing a second time.
TEST_F(Level027, AKeypadHintAfterTheSolveDoesNothing) {
  Until(
      "the keypad is on", [this] { return Keypad().GetState() == KeyboardController::State::RequestPassword; }, 6);
  TypeCode();
  Until("the door has opened", [this] { return TopDialog() == "LevelComplete"; });
  Keypad().ShowHint();
  Seconds(3);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
