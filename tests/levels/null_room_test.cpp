// The null room, the room a new one is copied from, played in the real main scene: the first
// line lights the button, a press powers the lock and the door opens once. If this stops passing,
// the starting point of every new room is broken.
#include "levels/null_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "core/context.h"
#include "core/screens.h"
#include "engine/scene_data.h"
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
    // The room under the game screen, as a load leaves it, not under the menu.
    Context::Resolve<IScreensController>()->Switch("Game");
    Seconds(1);
    std::ifstream in(std::string(NOLVEX_TEST_DATA) + "/rooms/null_room.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    const std::string blank = "{DATA}";
    json.replace(json.find(blank), blank.size(), NOLVEX_TEST_DATA);
    auto room = engine::SceneData::ParseTemplate("rooms/null_room.json", json);
    engine::SceneObject* object = engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    object->SetLocalPosition({0, LevelsController::kRoomHeight, 0});  // where a load puts a room
    Frames(2);
    auto& controller = *object->GetComponent<NullRoomController>();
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
