// The null room, the room a new one is copied from, played in the real main scene: the first
// line lights the button, a press powers the lock and the door opens once. If this stops passing,
// the starting point of every new room is broken.
#include "levels/null_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/NullRoom";

// A base of its own, so the fake outlives the engine, whose quit still asks it.
struct NullRoomLevels {
  Testing::FakeLevels levels_;
};

class NullRoom : public ::testing::Test, protected NullRoomLevels, protected Testing::RoomFixture {
 protected:
  NullRoom() {
    RegisterNullRoomTypes();
    levels_.currentPath = kRoom;
    Testing::Replace<ILevelsController>(&levels_);
  }

  NullRoomController& Enter() {
    auto& controller = *PlaceTestRoom("rooms/null_room.json")->GetComponent<NullRoomController>();
    controller.Activate();
    return controller;
  }
  bool ButtonTouchable() { return Get<Actor>(std::string(kRoom) + "/Panel/Button").Touchable(); }
};

TEST_F(NullRoom, TheLitButtonOpensTheDoorOnce) {
  NullRoomController& room = Enter();
  EXPECT_FALSE(ButtonTouchable()) << "dark until the first line reaches it";
  ASSERT_TRUE(RunUntil([this] { return ButtonTouchable(); }, 5));
  Shot("null_room_lit");
  Tap(std::string(kRoom) + "/Panel/Button");
  Tap(std::string(kRoom) + "/Panel/Button");
  ASSERT_TRUE(RunUntil([&room] { return room.DoorOpened(); }, 10)) << "the lock never opened";
  Seconds(3);
  Shot("null_room_open");
  EXPECT_TRUE(HintsController::Default()->StageCompleted(0));
  EXPECT_EQ(sounds.Count("MechanicalButton"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 2);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
