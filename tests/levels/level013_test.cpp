// Room 13 in the real main scene: what its session cannot reach, the crystal freed from the
// window into a bar whose every cell is full.
#include "levels/rooms_001_020/level013.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "core/utilities.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kRoom = 13;  // the room's place in the level list
constexpr int kCells = 8;
const std::string kLevel = "/LevelContainer/Level013";
const std::string kCellsPath = "/UI/Screens/Game/Inventory/Cells/Cell0";

class Level013Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  // A visit of its own each time: the room of the visit before is not taken for it.
  void Enter() {
    const engine::ObjectId before = Room() ? Room()->Id() : engine::ObjectId{};
    PlayLevel(kRoom, {.tutorial = false});
    Until("the room has started", [this, before] {
      Level013Controller* room = Room();
      return room && room->Id() != before && room->LevelTimerActivated();
    });
  }
  Level013Controller* Room() {
    engine::SceneObject* level = Scene().Find(kLevel);
    return level ? level->GetComponent<Level013Controller>() : nullptr;
  }
  Entity& Item(const std::string& path) { return Get<Entity>(kLevel + "/" + path); }
  InventoryCell& Cell(int n) { return Get<InventoryCell>(kCellsPath + std::to_string(n)); }
  void Land(int n) {
    Until("the icon lands", [this, n] { return Cell(n).Entity() && !Cell(n).Flight().IsActive(); });
  }
};

// Used up, the knife leaves its cell to the crystal; kept, it leaves none, and the crystal waits
// in the window, free, for a tap once a cell is.
TEST_F(Level013Room, TheCrystalFreedIntoAFullBarIsNeverLost) {
  for (const bool knifeUsedUp : {true, false}) {
    SCOPED_TRACE(knifeUsedUp ? "knife used up" : "knife kept");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter();
    IInventoryController& inventory = *Context::Resolve<IInventoryController>();
    engine::SceneObject* level = Find(kLevel);
    Entity* first = nullptr;
    for (int n = 1; n < kCells; ++n) {
      auto* filler = Scene().CreateObject("Filler" + std::to_string(n), level)->AddComponent<Entity>();
      ASSERT_TRUE(inventory.PickupEntity(filler));
      if (!first) first = filler;
    }
    Entity& knife = Item("Knife");
    knife.SetRemoveOnUse(knifeUsedUp);
    Tap(kLevel + "/Knife");
    Land(kCells);
    Entity& crystal = Item("Crystal");
    ASSERT_FALSE(crystal.Actor()->Touchable()) << "out of reach in the window";

    Drag(kCellsPath + std::to_string(kCells), kLevel + "/Window");
    Frames(2);
    EXPECT_EQ(hints.completed.back(), "UseKnife");
    EXPECT_FALSE(Get<PrefabLoader>(kLevel + "/WindowEffect").Instance()->ActiveSelf());
    EXPECT_FALSE(Find(kLevel + "/Cord")->ActiveSelf());
    EXPECT_FALSE(Get<Actor>(kLevel + "/Window").Touchable()) << "the window takes the knife once";
    if (knifeUsedUp) {
      Land(kCells);
      EXPECT_EQ(Cell(kCells).Entity(), &crystal);
      EXPECT_TRUE(crystal.Picked());
    } else {
      EXPECT_EQ(Cell(kCells).Entity(), &knife);
      EXPECT_FALSE(crystal.Picked());
      EXPECT_TRUE(crystal.Owner()->ActiveInHierarchy());
      EXPECT_TRUE(crystal.Actor()->Touchable());
      inventory.RemoveEntity(first);
      Tap(kLevel + "/Crystal");
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &crystal);
    }
    EXPECT_EQ(std::count(hints.completed.begin(), hints.completed.end(), "PickupCrystal"), 1)
        << "its own stage, once it is picked";
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
