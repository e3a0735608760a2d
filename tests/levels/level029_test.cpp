// Room 29 where its session can't look: the lens unscrewed into a bar whose every cell is full,
// the loupe whose picture in the bar is the mended one, and the code typed again after the door
// has opened. The room is found in the main scene's level list; until it is listed there
// the cases skip.
#include "levels/rooms_021_040/level029.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/ui_image.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/keyboard.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kCells = 8;
const std::string kLevel = "/LevelContainer/Level029";

class Level029Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level029");
    if (id_ < 0) GTEST_SKIP() << "room 29 is not in the main scene's level list";
  }
  Level029Controller& Enter() { return EnterAfresh<Level029Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }
  KeyboardController& Keypad() { return Get<KeyboardController>(InRoom("Keypad")); }

  // The screwdriver taken and used on the lamp; the lens lands in cell 1.
  void UnscrewTheLens() {
    Tap(InRoom("Screwdriver"));
    Land(1);
    Drag(CellPath(1), InRoom("Lamp"));
    Land(1);
  }
  // The safe's grid lit as the sketch shows, and the safe open.
  void OpenTheSafe() {
    Tap(InRoom("Safe/Door"));
    Until("the grid shows", [this] { return Find(InRoom("GridBoard"))->ActiveSelf(); });
    Seconds(0.8f);
    for (const char* cell : {"Cell01", "Cell10", "Cell11", "Cell12", "Cell21"}) {
      Tap(InRoom("GridBoard/Cells/") + cell);
      Seconds(0.3f);
    }
    Until("the loupe can be reached", [this] { return Get<Actor>(InRoom("Safe/Loupe")).Touchable(); });
  }
  void TypeCode() {
    for (const char* key : {"Key2", "Key7", "Key4", "Key8"}) {
      Tap(InRoom("Keypad/") + key);
      Seconds(0.4f);
    }
  }

  int id_ = -1;
};

// Used up, the screwdriver leaves its cell to the lens; kept, it leaves none, and the lens stays
// loose in its lamp for a tap once a cell is free. Either way the lamp takes the screwdriver once.
TEST_F(Level029Room, TheLensUnscrewedIntoAFullBarIsNeverLost) {
  for (const bool screwdriverUsedUp : {true, false}) {
    SCOPED_TRACE(screwdriverUsedUp ? "screwdriver used up" : "screwdriver kept");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter();
    Entity* first = FillBarButOne(Find(kLevel), kCells);
    Entity& screwdriver = Item("Screwdriver");
    screwdriver.SetRemoveOnUse(screwdriverUsedUp);
    Tap(InRoom("Screwdriver"));
    Land(kCells);
    Entity& lens = Item("Lens");
    ASSERT_FALSE(lens.Actor()->Touchable()) << "screwed in its lamp";

    Drag(CellPath(kCells), InRoom("Lamp"));
    Frames(2);
    EXPECT_EQ(hints.completed.back(), Level029Controller::kScrewStage);
    EXPECT_FALSE(Get<Actor>(InRoom("Lamp")).Touchable()) << "the lamp takes the screwdriver once";
    if (screwdriverUsedUp) {
      Land(kCells);
      EXPECT_EQ(Cell(kCells).Entity(), &lens);
      EXPECT_TRUE(lens.Picked());
    } else {
      EXPECT_EQ(Cell(kCells).Entity(), &screwdriver);
      Drag(CellPath(kCells), InRoom("Lamp"));
      Seconds(1);
      EXPECT_FALSE(lens.Picked());
      EXPECT_TRUE(lens.Owner()->ActiveInHierarchy());
      EXPECT_TRUE(lens.Actor()->Touchable());
      Context::Resolve<IInventoryController>()->RemoveEntity(first);
      Tap(InRoom("Lens"));
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &lens);
    }
    EXPECT_EQ(std::count(hints.completed.begin(), hints.completed.end(), Level029Controller::kScrewStage), 1);
  }
}

// The loupe, broken in the open safe, takes no tap and the note takes nothing; mended by the lens
// it goes into the bar with its whole glass, not the broken picture it started with, and leaves
// the bar on the note.
TEST_F(Level029Room, TheMendedLoupeShowsItsWholeGlassInTheBar) {
  Level029Controller& room = Enter();
  UnscrewTheLens();
  OpenTheSafe();
  Entity& loupe = Item("Safe/Loupe");
  const std::shared_ptr<engine::Sprite> broken = loupe.InventoryIcon();
  Tap(InRoom("Safe/Loupe"));
  Seconds(0.5f);
  EXPECT_FALSE(loupe.Picked()) << "a broken loupe is no use";
  EXPECT_FALSE(Get<Actor>(InRoom("Note")).Touchable());

  Drag(CellPath(1), InRoom("Safe/Loupe"));
  Seconds(0.5f);
  ASSERT_TRUE(room.LoupeMended());
  EXPECT_TRUE(Find(InRoom("Safe/Loupe/Whole"))->ActiveSelf());
  EXPECT_NE(loupe.InventoryIcon(), broken);
  Tap(InRoom("Safe/Loupe"));
  Land(1);
  ASSERT_EQ(Cell(1).Entity(), &loupe);
  EXPECT_EQ(Cell(1).EntityIcon()->GetSprite(), loupe.InventoryIcon());

  Drag(CellPath(1), InRoom("Note"));
  Seconds(0.5f);
  EXPECT_TRUE(Find(InRoom("Note/Code"))->ActiveSelf());
  EXPECT_EQ(Cell(1).Entity(), nullptr) << "the loupe stays on the note";
  EXPECT_FALSE(Get<Actor>(InRoom("Note")).Touchable());
}

// The keypad is on from the start, so the code may go in at once; after the door has opened, a
// keypad hint and the code typed again run the room's end no second time.
TEST_F(Level029Room, TheCodeAfterTheSolveDoesNotOpenTheDoorTwice) {
  Enter();
  Until(
      "the keypad is on", [this] { return Keypad().GetState() == KeyboardController::State::RequestPassword; }, 3);
  TypeCode();
  Until("the door has opened", [this] { return TopDialog() == "LevelComplete"; });
  Keypad().ShowHint();
  Seconds(2);
  Keypad().Reset();
  for (const char16_t symbol : std::u16string(u"2748")) Keypad().EnterSymbol(symbol);
  Seconds(2);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 2) << "the keypad's plug and the lock's, once each";
  EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
