// Room 28 where its session can't look: the spider's step at each end of its track and between
// windows, the spider wound once only, and the keyhole that turns once, so the room's end runs
// once however often a key is offered. The room is found in the main scene's level list; until
// it is listed there the cases skip.
#include "levels/rooms_021_040/level028.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level028";

TEST(Level028Spider, WalksTowardsTheOneOpenWindowAndStopsAtTheEndOfItsTrack) {
  const struct {
    float x;
    float dt;
    bool left;
    bool right;
    float to;
  } cases[] = {
      {0.5f, 0.1f, true, false, 0.4f},     // left open: a step left
      {0.5f, 0.1f, false, true, 0.6f},     // right open: a step right
      {0.5f, 0.1f, true, true, 0.5f},      // both open: still
      {0.5f, 0.1f, false, false, 0.5f},    // both shut: still
      {-2.45f, 0.1f, true, false, -2.5f},  // the last step stops at the end, not past it
      {2.45f, 0.1f, false, true, 2.5f},
      {-2.5f, 0.1f, true, false, -2.5f},  // at the end it stays
      {2.5f, 0.1f, false, true, 2.5f},
      {-2.5f, 0.1f, false, true, -2.4f},  // and walks back when the other side opens
      {2.5f, 0.1f, true, false, 2.4f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Level028Controller::Step(c.x, c.dt, c.left, c.right), c.to)
        << "from " << c.x << ", left " << c.left << ", right " << c.right;
  }
}

class Level028 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level028");
    if (id < 0) GTEST_SKIP() << "room 28 is not in the main scene's level list";
    PlayLevel(id, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    ReadTheTalk(3);
    Seconds(0.6f);  // the scene fades in and takes touches again
  }

  std::string InRoom(const std::string& path) const { return kRoom + "/" + path; }
  Level028Controller& Room() { return Get<Level028Controller>(kRoom); }
  EntityReceiver& Spider() { return Get<EntityReceiver>(InRoom("Shelf/Spider")); }
  EntityReceiver& Keyhole() { return Get<EntityReceiver>(InRoom("Keyhole")); }
  static engine::Vec2 At(engine::SceneObject* object) {
    const engine::Vec3 p = object->Position();
    return {p.x, p.y};
  }
  // The item at `path` picked up into the first cell.
  Entity& Pick(const std::string& path) {
    Entity& item = Get<Entity>(InRoom(path));
    Tap(InRoom(path));
    Land(1);
    return item;
  }
  // The spider's key in hand, the windows set to send the spider left.
  Entity& FetchKey() {
    Entity& flower = Pick("FlowerKey");
    Drag(CellPath(1), InRoom("Shelf/Spider"));
    Until(
        "the spider is wound", [this] { return Room().Wound(); }, 2);
    Tap(InRoom("WindowLeft"));
    Tap(InRoom("WindowRight"));
    Until(
        "the key is in reach", [this] { return Get<Actor>(InRoom("Shelf/Spider/Key")).Touchable(); }, 8);
    (void)flower;
    return Pick("Shelf/Spider/Key");
  }
};

// Unwound, the spider stays put whatever the windows do; wound, it stands still between two open
// windows and walks off only once one is drawn.
TEST_F(Level028, OnlyTheWoundSpiderFollowsTheOneOpenWindow) {
  const auto x = [this] { return Find(InRoom("Shelf/Spider"))->LocalPosition().x; };
  const float start = x();
  for (const char* window : {"WindowLeft", "WindowRight", "WindowRight"}) {
    Tap(InRoom(window));
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(x(), start) << "after " << window;
  }
  // Now both open (the right one was open at the start).
  Pick("FlowerKey");
  Drag(CellPath(1), InRoom("Shelf/Spider"));
  Until(
      "the spider is wound", [this] { return Room().Wound(); }, 2);
  Seconds(1);
  EXPECT_FLOAT_EQ(x(), start);
  Tap(InRoom("WindowRight"));
  Seconds(1);
  EXPECT_LT(x(), start - 0.5f);
}

// A second flower key offered to the wound spider would play its winding again and leave a
// trigger behind for its animator: it takes none.
TEST_F(Level028, TheSpiderIsWoundOnce) {
  Entity& flower = Pick("FlowerKey");
  Drag(CellPath(1), InRoom("Shelf/Spider"));
  Until(
      "the spider is wound", [this] { return Room().Wound(); }, 2);
  EXPECT_EQ(sounds.Count("Clockword"), 1);
  EXPECT_FALSE(Spider().Actor()->Touchable());

  EXPECT_FALSE(Spider().UseEntity(&flower, At(Spider().Owner())));
  Seconds(1);
  EXPECT_EQ(sounds.Count("Clockword"), 1);
}

// The key offered twice, the second time while the lock's sound still plays, turns the keyhole
// once: one click, one lock, one door.
TEST_F(Level028, TheKeyholeTurnsOnceAndTheDoorOpensOnce) {
  Until(
      "the keyhole is lit", [this] { return Keyhole().Actor()->Touchable(); }, 6);
  Entity& key = FetchKey();
  EXPECT_TRUE(Room().KeyFound());
  Drag(CellPath(1), InRoom("Keyhole"));
  Frames(2);
  EXPECT_FALSE(Keyhole().Actor()->Touchable());
  EXPECT_FALSE(Keyhole().UseEntity(&key, At(Keyhole().Owner())));
  Until(
      "the door has opened", [this] { return TopDialog() == "LevelComplete"; }, 10);
  Seconds(1);
  EXPECT_EQ(sounds.Count("LockSmallOpen"), 1);
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
