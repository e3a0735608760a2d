// Room 8 in the real main scene, started through the level list and played by touch. The road to
// the door is the session's; here only what it cannot reach: the shard taken with gloves into a
// bar that the gloves had filled.
#include "levels/rooms_001_020/level008.h"

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/object.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kRoom = 8;  // its place in the level list
const std::string kLevel = "/LevelContainer/Level008";
const std::string kCells = "/UI/Screens/Game/Inventory/Cells";

class Level008Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void Enter() {
    PlayLevel(kRoom, {.tutorial = false});
    Until("the room has started", [this] { return ActiveLevel() != nullptr; });
  }
  // Pulled down from the middle of its frame (its own point is the nail, above the frame).
  void DropPicture() {
    const engine::Vec3 nail = Find(kLevel + "/PictureFall/Picture")->Position();
    const engine::Vec2 frame = ScreenOf(engine::Vec3{nail.x, nail.y - 0.8f, 0});
    Drag(frame, frame - engine::Vec2{0, 40});
    Until("the shard has landed", [this] {
      engine::SceneObject* glass = Find(kLevel + "/GlassFall/Glass");
      return glass->ActiveSelf() && glass->LocalEulerAngles().z < 0.01f;
    });
  }
  int FreeCells() {
    int free = 0;
    for (InventoryCell* cell : Find(kCells)->GetComponentsInChildren<InventoryCell>())
      free += cell->Entity() == nullptr;
    return free;
  }
};

// The gloves go from the bar before the shard is picked up, so a full bar still takes the shard.
TEST_F(Level008Room, GlovesUsedFromAFullBarStillBringTheShardIntoIt) {
  Enter();
  DropPicture();
  Tap(kLevel + "/Gloves");
  Until("the gloves are in the bar", [this] { return Get<InventoryCell>(kCells + "/Cell01").Entity() != nullptr; });
  IInventoryController& inventory = *Context::Resolve<IInventoryController>();
  for (int n = 0; FreeCells() > 0; ++n) {
    ASSERT_LT(n, 8);
    engine::SceneObject* filler = Scene().CreateObject("Filler" + std::to_string(n), Find(kLevel));
    ASSERT_TRUE(inventory.PickupEntity(filler->AddComponent<Entity>()));
  }
  Frames(30);

  Drag(kCells + "/Cell01", kLevel + "/GlassFall/Glass", 10);
  Frames(30);
  Entity& glass = Get<Entity>(kLevel + "/GlassFall/Glass");
  EXPECT_TRUE(glass.Picked());
  EXPECT_EQ(Get<InventoryCell>(kCells + "/Cell01").Entity(), &glass) << "the shard takes the gloves' cell";
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
