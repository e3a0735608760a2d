// Room 10's device where its session can't look: the arrows' angles after each tap, taps made
// while a turn is still under way included. The room is found in the main scene's level list;
// until it is listed there the case skips.
#include "levels/rooms_001_020/level010.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level_framework/actor.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

// An angle in [0, 360).
float Normal(float degrees) {
  const float a = std::fmod(degrees, 360.0f);
  return a < 0 ? a + 360 : a;
}

TEST(Level010, EachTapStepsBothArrowsAndAQuickTapFinishesTheTurnBeforeIt) {
  const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level010");
  if (id < 0) GTEST_SKIP() << "room 10 is not in the main scene's level list";
  Testing::RoomFixture game;
  game.PlayLevel(id, {.tutorial = false});
  ASSERT_TRUE(game.RunUntil([&game] { return game.ActiveLevel() != nullptr; }, 10));
  const std::string device = "/LevelContainer/Level010/Device";
  auto angle = [&](const char* arrow) { return Normal(game.Get<Actor>(device + "/" + arrow).Rotation()); };

  // Angles (left, right) after 0..5 taps; five bring both back to the start.
  const float expected[6][2] = {{0, 216}, {288, 0}, {216, 144}, {144, 288}, {72, 72}, {0, 216}};
  // Seconds after each tap: under the turn's 0.5 s the next tap comes while the arrows turn.
  const float waits[5] = {0.6f, 0.1f, 0.6f, 0.2f, 0.6f};
  EXPECT_NEAR(angle("LeftArrow"), expected[0][0], 0.01f);
  EXPECT_NEAR(angle("RightArrow"), expected[0][1], 0.01f);
  for (int tap = 1; tap <= 5; ++tap) {
    game.Tap(device);
    game.Seconds(waits[tap - 1]);
    if (waits[tap - 1] < Level010Device::kTurnDuration) continue;
    EXPECT_NEAR(angle("LeftArrow"), expected[tap][0], 0.01f) << "after " << tap << " taps";
    EXPECT_NEAR(angle("RightArrow"), expected[tap][1], 0.01f) << "after " << tap << " taps";
  }
  EXPECT_EQ(game.sounds.Count("MechanicalButton"), 5);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
