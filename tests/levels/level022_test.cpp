// Room 22 where its session can't look: the disks' solve reached by two turns at once (a tap's
// and a hint's, or two hints') opens the flower once; a hint after the solve, or bought before
// the disks have power, does nothing out of turn; and the crystal the knife frees into a full
// bar waits on the dresser for a tap. The room is found in the main scene's level list; until it
// is listed there the cases skip.
#include "levels/rooms_021_040/level022.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kCells = 8;
const std::string kRoom = "/LevelContainer/Level022";
const std::string kCellsPath = "/UI/Screens/Game/Inventory/Cells/Cell0";

class Level022 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level022");
    if (id_ < 0) GTEST_SKIP() << "room 22 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints_);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
  }

  std::string InRoom(const std::string& path) { return kRoom + "/" + path; }
  Level022Controller& Room() { return Get<Level022Controller>(kRoom); }
  Actor& DiskActor(int n) { return Get<Actor>(InRoom(n == 0 ? "PassDisk00" : "PassDisk01")); }
  bool DisksLive() { return DiskActor(0).Touchable() && DiskActor(1).Touchable(); }
  bool DisksShut() { return !DiskActor(0).Touchable() && !DiskActor(1).Touchable(); }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }
  InventoryCell& Cell(int n) { return Get<InventoryCell>(kCellsPath + std::to_string(n)); }
  void Land(int n) {
    Until("the icon lands", [this, n] { return Cell(n).Entity() && !Cell(n).Flight().IsActive(); });
  }
  int Completed(const std::string& stage) {
    return static_cast<int>(std::count(hints_.completed.begin(), hints_.completed.end(), stage));
  }
  // The dresser's crystal seated in its socket as a drop from the bar seats it.
  void SeatCrystal() {
    Item("DresserCrystal").Pickup();
    Land(1);
    EntityReceiver& socket = Get<EntityReceiver>(InRoom("CrystalPlace02"));
    const engine::Vec3 at = socket.Owner()->Position();
    ASSERT_TRUE(socket.UseEntity(&Item("DresserCrystal"), {at.x, at.y}));
  }
  void PowerTheDisks() {
    SeatCrystal();
    Until(
        "the disks have power", [this] { return DisksLive(); }, 8);
  }
  // Taps a disk, the way the player would.
  void TapDisk(int n) { Tap(InRoom(n == 0 ? "PassDisk00" : "PassDisk01")); }
  // Six taps on each disk: one more on each stands them on their marks.
  void OneTapEachShort() {
    for (int n : {0, 1}) {
      for (int i = 0; i < 6; ++i) {
        TapDisk(n);
        Until(
            "the disks turn", [this] { return DisksLive(); }, 2);
      }
    }
    ASSERT_EQ(Room().Disk00Position(), 1 + 6 * 2 - 6);
  }
  // The flower is open, its crystal in the bar, and the room has had time to show it again.
  void TakeTheFlowersCrystal() {
    Until(
        "the flower's crystal shows", [this] { return Find(InRoom("FlowerCrystal"))->ActiveInHierarchy(); }, 8);
    Seconds(1.2f);
    Tap(InRoom("FlowerCrystal"));
    Until(
        "it is picked", [this] { return Item("FlowerCrystal").Picked(); }, 2);
    Seconds(3);
  }

  Testing::RecordingHints hints_;
  int id_ = -1;
};

// Which second turn is under way when the solving check first runs.
struct SecondTurn {
  const char* name;
};
void PrintTo(const SecondTurn& turn, std::ostream* os) {
  *os << turn.name;
}

class Level022SecondTurn : public Level022, public ::testing::WithParamInterface<SecondTurn> {};

// Two turns whose ends both find the disks on their marks: the first solves them, the second
// changes nothing. The line to the flower fills once, the flower opens once, and its crystal,
// once taken, does not come back into the flower.
TEST_P(Level022SecondTurn, TheSolveRunsOnceWhicheverTurnEndsFirst) {
  PowerTheDisks();
  const std::string turn = GetParam().name;
  if (turn == "HintDuringAnyTap") {
    TapDisk(0);
    Frames(3);
    ASSERT_TRUE(DisksShut());
    Room().ShowHint();
  } else if (turn == "HintDuringTheSolvingTap") {
    OneTapEachShort();
    TapDisk(0);
    Until(
        "the disks turn", [this] { return DisksLive(); }, 2);
    TapDisk(1);
    Frames(3);
    ASSERT_EQ(Room().Disk00Position(), 0);
    ASSERT_EQ(Room().Disk01Position(), 0);
    Room().ShowHint();
  } else {  // a second hint during the first's turn
    Room().ShowHint();
    Frames(5);
    Room().ShowHint();
  }
  Until(
      "the disks are solved", [this] { return Room().DisksSolved(); }, 2);
  TakeTheFlowersCrystal();
  EXPECT_EQ(Completed(Level022Controller::kDisksStage), 1);
  EXPECT_EQ(sounds.Count("BoxUnlock"), 1) << "the flower opened once";
  EXPECT_FALSE(Find(InRoom("FlowerCrystal"))->ActiveInHierarchy()) << "the taken crystal stays taken";
  EXPECT_TRUE(DisksShut());
  EXPECT_EQ(Room().Disk00Position(), 0);
  EXPECT_EQ(Room().Disk01Position(), 0);
}

INSTANTIATE_TEST_SUITE_P(Room, Level022SecondTurn,
                         ::testing::Values(SecondTurn{"HintDuringAnyTap"}, SecondTurn{"HintDuringTheSolvingTap"},
                                           SecondTurn{"SecondHint"}),
                         [](const ::testing::TestParamInfo<SecondTurn>& param) {
                           return std::string(param.param.name);
                         });

// After the solve a hint turns nothing, solves nothing and opens nothing again, also once the
// flower's crystal has been taken.
TEST_F(Level022, AHintAfterTheSolveDoesNothing) {
  PowerTheDisks();
  Room().ShowHint();
  TakeTheFlowersCrystal();
  const engine::Vec3 angle = DiskActor(0).Owner()->LocalEulerAngles();
  Room().ShowHint();
  Room().RotationComplete();
  Seconds(3);
  EXPECT_EQ(Completed(Level022Controller::kDisksStage), 1);
  EXPECT_EQ(sounds.Count("BoxUnlock"), 1);
  EXPECT_FALSE(Find(InRoom("FlowerCrystal"))->ActiveInHierarchy());
  EXPECT_EQ(DiskActor(0).Owner()->LocalEulerAngles().z, angle.z);
  EXPECT_TRUE(DisksShut());
}

// Bought while the first crystal's line still fills, the hint waits for the disks' power: the
// disks stay shut and where they stood until the line is in, then turn onto their marks.
TEST_F(Level022, AHintBeforeTheDisksHavePowerWaitsForIt) {
  SeatCrystal();
  Frames(2);
  Room().ShowHint();
  PowerView& line = Get<PowerView>(InRoom("Power01"));
  for (int frame = 0; frame < 8 * kFramesPerSecond && !Room().DisksSolved(); ++frame) {
    if (line.Progress() < 1) {
      ASSERT_TRUE(DisksShut()) << "frame " << frame;
      ASSERT_EQ(Room().Disk00Position(), Level022Controller::kDisk00Start) << "frame " << frame;
      ASSERT_EQ(Room().Disk01Position(), Level022Controller::kDisk01Start) << "frame " << frame;
    }
    Frame();
  }
  ASSERT_TRUE(Room().DisksSolved());
  Seconds(3);
  EXPECT_TRUE(DisksShut());
  EXPECT_EQ(Completed(Level022Controller::kDisksStage), 1);
  EXPECT_EQ(sounds.Count("BoxUnlock"), 1);
}

// Used up, the knife leaves its cell to the crystal; kept, it leaves none, and the crystal waits
// on the dresser, free of its strap, for a tap once a cell is.
TEST_F(Level022, TheCrystalFreedIntoAFullBarIsNeverLost) {
  for (const bool knifeUsedUp : {true, false}) {
    SCOPED_TRACE(knifeUsedUp ? "knife used up" : "knife kept");
    if (!knifeUsedUp) {
      hints_.completed.clear();
      const engine::ObjectId before = Find(kRoom)->Id();
      PlayLevel(id_, {.tutorial = false});
      Until("the room has started again", [this, before] {
        engine::SceneObject* level = Scene().Find(kRoom);
        return level && level->Id() != before && ActiveLevel() == level->GetComponent<Level022Controller>();
      });
    }
    IInventoryController& inventory = *Context::Resolve<IInventoryController>();
    Entity* first = nullptr;
    for (int n = 1; n < kCells; ++n) {
      auto* filler = Scene().CreateObject("Filler" + std::to_string(n), Find(kRoom))->AddComponent<Entity>();
      ASSERT_TRUE(inventory.PickupEntity(filler));
      if (!first) first = filler;
    }
    Entity& knife = Item("Cabinet/Knife");
    knife.SetRemoveOnUse(knifeUsedUp);
    knife.Pickup();
    Land(kCells);
    Entity& crystal = Item("DresserCrystal");
    ASSERT_FALSE(crystal.Actor()->Touchable()) << "held by its strap";

    Drag(kCellsPath + std::to_string(kCells), InRoom("Dresser"));
    Frames(2);
    EXPECT_EQ(Completed(Level022Controller::kKnifeStage), 1);
    EXPECT_FALSE(Find(InRoom("Strap"))->ActiveSelf());
    EXPECT_FALSE(Get<Actor>(InRoom("Dresser")).Touchable()) << "the dresser takes the knife once";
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
      Tap(InRoom("DresserCrystal"));
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &crystal);
    }
    EXPECT_EQ(Completed("PickupCrystal"), 1) << "its own stage, once it is picked";
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
