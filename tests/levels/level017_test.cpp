// Room 17 where its session can't look: where a released key part snaps (an exact half goes to
// the even neighbour), when the key's parts match a lock's combination, a key dropped twice in one
// frame, and a hint bought with the close-up shut. The room is found in the main scene's level
// list; until it is listed there the room's cases skip.
#include "levels/rooms_001_020/level017.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

TEST(Level017KeyPart, ReleasedPartSnapsToTheNearestQuarterWithHalvesGoingToTheEvenOne) {
  const struct {
    float angle;
    int position;
  } cases[] = {
      {0, 0},   {44.9f, 0}, {45, 0},     {45.1f, 1}, {90, 1},     {134.9f, 1}, {135, 2},
      {180, 2}, {225, 2},   {225.1f, 3}, {270, 3},   {314.9f, 3}, {315, 0},    {359.9f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Level017KeyPart::SnapPosition(c.angle), c.position) << "released at " << c.angle << " degrees";
  }
}

TEST(Level017Key, PartsMatchALockWhenTheyBeginWithItsCombination) {
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    Bytes parts;
    Bytes combination;
    bool matches;
  } cases[] = {
      {{1, 0, 2, 3}, {1, 0, 2, 3}, true},
      {{1, 0, 2, 3}, {1, 0, 2, 2}, false},  // the last part one turn off
      {{1, 0, 2, 3}, {0, 0, 2, 3}, false},  // the first part one turn off
      {{1, 0, 2, 3}, {1, 0}, true},         // a shorter combination checks its own parts only
      {{1, 0, 2, 3}, {}, true},
      {{1, 0}, {1, 0, 2}, false},  // longer than the key: never, and read nothing past it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Level017Key::Matches(c.parts, c.combination), c.matches)
        << "parts of " << c.parts.size() << ", combination of " << c.combination.size();
  }
}

constexpr const char* kRoom = "/LevelContainer/Level017";

class Level017 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level017");
    if (id < 0) GTEST_SKIP() << "room 17 is not in the main scene's level list";
    PlayLevel(id, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    // The four lines of the intro, each closed by a tap on the room.
    for (int line = 0; line < 4; ++line) {
      Seconds(0.8f);
      Tap(engine::Vec2{270, 560});
    }
    ASSERT_TRUE(RunUntil([this] { return Room().CurrentStateEquals(Level017Controller::States::Initial); }, 5));
    ASSERT_TRUE(RunUntil([this] { return Lock("Lock00").Owner()->ActiveInHierarchy(); }, 5));
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level017Controller& Room() { return Get<Level017Controller>(kRoom); }
  Level017Key& Key() { return Get<Level017Key>(InRoom("KeyPopup/Key")); }
  Level017Lock& Lock(const std::string& name) { return Get<Level017Lock>(InRoom(name)); }
  Actor& Part(int j) { return Get<Actor>(InRoom("KeyPopup/Key/Part" + std::to_string(j))); }
};

TEST_F(Level017, AKeyDroppedTwiceInOneFrameOpensTheLockOnce) {
  Key().ShowHint();
  ASSERT_TRUE(RunUntil([this] { return Key().Fits(Lock("Lock00")) && Part(0).Touchable(); }, 3));
  Lock("Lock00").OnKeyUsed(nullptr);
  Lock("Lock00").OnKeyUsed(nullptr);
  EXPECT_TRUE(Lock("Lock00").Activated());
  Seconds(2);
  EXPECT_EQ(sounds.Count("LockSmallOpen"), 1);
  EXPECT_TRUE(Lock("Lock01").Owner()->ActiveInHierarchy()) << "the power went on to the second lock";
}

TEST_F(Level017, AHintWithTheCloseUpShutOpensItAndTurnsThePartsOutOfThePlayersReach) {
  Popup& popup = Get<Popup>(InRoom("KeyPopup"));
  ASSERT_FALSE(popup.Owner()->ActiveInHierarchy());
  Key().ShowHint();
  Frame();
  EXPECT_TRUE(popup.Owner()->ActiveInHierarchy()) << "a routine on a shut close-up would never run";
  for (int j = 0; j < 4; ++j) {
    EXPECT_FALSE(Part(j).Touchable()) << "part " << j << " turned by the hint and the player at once";
    EXPECT_FALSE(Part(j).Owner()->GetComponent<RotateHandler>()->Enabled()) << "part " << j;
  }
  ASSERT_TRUE(RunUntil(
      [this] { return Part(0).Touchable() && Part(1).Touchable() && Part(2).Touchable() && Part(3).Touchable(); }, 3));
  EXPECT_TRUE(Key().Fits(Lock("Lock00")));
  EXPECT_FALSE(Key().Fits(Lock("Lock01")));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
