// Room 21 in the real main scene, where its session cannot look: the raven sent once however
// often the table amulet is touched, and the mechanism turned back a quarter per pull, with
// pulls during a turn taken for nothing and only the third starting the end.
#include "levels/rooms_021_040/level021.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/hints.h"
#include "core/inventory.h"
#include "engine/animator.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level021";

class Level021Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level021");
    if (id < 0) GTEST_SKIP() << "room 21 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
    PlayLevel(id, {.tutorial = false});
    Until("the room has started", [this] {
      engine::SceneObject* level = Scene().Find(kLevel);
      auto* room = level ? level->GetComponent<Level021Controller>() : nullptr;
      return room && room->LevelTimerActivated();
    });
  }
  Level021Controller& Room() { return Get<Level021Controller>(kLevel); }
  Actor& ActorAt(const std::string& path) { return Get<Actor>(kLevel + "/" + path); }
  float WheelAngle() {
    const float z = ActorAt("Mechanism/Wheel").Transform()->LocalEulerAngles().z;
    return std::fmod(std::fmod(z, 360.0f) + 360.0f, 360.0f);
  }
  // How far the wheel stands from `angle`, either way round.
  float AngleOff(float angle) {
    const float off = std::fmod(std::fabs(WheelAngle() - angle), 360.0f);
    return std::min(off, 360 - off);
  }
  int Completed(const std::string& stage) {
    return static_cast<int>(std::count(hints.completed.begin(), hints.completed.end(), stage));
  }

  Testing::RecordingHints hints;
};

// A second touch before the raven has reached the table would send it again and leave a "Fly"
// behind for a later swoop; the amulet takes one touch.
TEST_F(Level021Room, TheTableAmuletSendsTheRavenOnce) {
  Tap(kLevel + "/Table/Amulet");
  Tap(kLevel + "/Table/Amulet");  // well inside the raven's way down
  Until(
      "the raven holds the amulet", [this] { return ActorAt("Raven").Touchable(); }, 3);
  auto& raven = Get<engine::Animator>(kLevel + "/Raven");
  EXPECT_EQ(raven.CurrentStateName(), "Holding");
  EXPECT_FALSE(raven.IsTriggerSet("Fly")) << "no swoop is left waiting";
  EXPECT_EQ(sounds.Count("Crow"), 1);
  EXPECT_EQ(Completed(Level021Controller::kTouchStage), 1);
  EXPECT_FALSE(Find(kLevel + "/Table/Amulet")->ActiveSelf());
}

// Played through, the room completes each of its stages once, in the order of its hints, the
// pickups' at once as they are picked (their items name no stage of their own).
TEST_F(Level021Room, PlayedThroughItCompletesEachStageOnceInOrder) {
  const std::string cell = "/UI/Screens/Game/Inventory/Cells/Cell01";
  Tap(kLevel + "/Table/Amulet");
  Until(
      "the raven holds the amulet", [this] { return ActorAt("Raven").Touchable(); }, 3);
  Tap(kLevel + "/Cane");
  Seconds(1);
  Drag(cell, kLevel + "/Raven");
  Until(
      "the amulet lies on the floor", [this] { return Find(kLevel + "/FallingAmulet/Medallion")->ActiveSelf(); }, 3);
  Tap(kLevel + "/FallingAmulet/Medallion");
  Seconds(1);
  Drag(cell, kLevel + "/Socket");
  Actor& handle = ActorAt("HandleBox/Handle");
  for (int pull = 0; pull < Level021Controller::kTurns; ++pull) {
    Until(
        "the handle takes a pull", [&] { return handle.Touchable(); }, 6);
    Tap(kLevel + "/HandleBox/Handle");
  }
  Until(
      "the door opens", [this] { return TopDialog() == "LevelComplete"; }, 12);
  EXPECT_EQ(hints.completed,
            (std::vector<std::string>{Level021Controller::kTouchStage, Level021Controller::kPickCaneStage,
                                      Level021Controller::kUseCaneStage, Level021Controller::kPickMedallionStage,
                                      Level021Controller::kUseMedallionStage, Level021Controller::kRotateStage}));
}

// The amulet the raven drops lies on the floor until a cell is free: a tap with every cell full
// leaves it there, shown and touchable, and once taken it stays taken, the drop that showed it
// long over.
TEST_F(Level021Room, TheDroppedAmuletWaitsForAFreeCellAndStaysTakenOnceTaken) {
  const std::string cells = "/UI/Screens/Game/Inventory/Cells/Cell0";
  IInventoryController& inventory = *Context::Resolve<IInventoryController>();
  engine::SceneObject* level = Find(kLevel);
  auto fill = [&](const std::string& name) {
    auto* filler = Scene().CreateObject(name, level)->AddComponent<Entity>();
    EXPECT_TRUE(inventory.PickupEntity(filler));
    return filler;
  };
  Entity* first = fill("Filler1");
  for (int n = 2; n < 8; ++n) fill("Filler" + std::to_string(n));
  Tap(kLevel + "/Table/Amulet");
  Until(
      "the raven holds the amulet", [this] { return ActorAt("Raven").Touchable(); }, 3);
  Tap(kLevel + "/Cane");
  Seconds(1);
  Drag(cells + "8", kLevel + "/Raven");
  Frames(2);
  fill("Filler8");  // the cane's cell, freed by its use
  Entity& amulet = Get<Entity>(kLevel + "/FallingAmulet/Medallion");
  Until(
      "the amulet lies on the floor", [&] { return amulet.Owner()->ActiveSelf(); }, 3);

  Tap(kLevel + "/FallingAmulet/Medallion");
  Frames(2);
  EXPECT_FALSE(amulet.Picked());
  EXPECT_TRUE(amulet.Owner()->ActiveInHierarchy());
  EXPECT_TRUE(amulet.Actor()->Touchable());
  EXPECT_EQ(Completed(Level021Controller::kPickMedallionStage), 0);

  inventory.RemoveEntity(first);
  Tap(kLevel + "/FallingAmulet/Medallion");
  Seconds(2);
  EXPECT_TRUE(amulet.Picked());
  EXPECT_FALSE(amulet.Owner()->ActiveSelf()) << "nothing shows it again";
  EXPECT_EQ(Completed(Level021Controller::kPickMedallionStage), 1);
}

// Each pull turns the wheel a quarter back and shuts the handle until the turn is over; a pull
// meanwhile counts for nothing, and only the third turn, at 0, starts the end.
TEST_F(Level021Room, ThreePullsTurnTheMechanismBackToItsMark) {
  EXPECT_NEAR(WheelAngle(), 270, 0.01f);
  Actor& handle = ActorAt("HandleBox/Handle");
  ASSERT_FALSE(handle.Touchable()) << "behind the shield";
  handle.SetTouchable(true);  // as the shield's slide ends
  for (const float expected : {180.0f, 90.0f, 0.0f}) {
    SCOPED_TRACE(expected);
    Tap(kLevel + "/HandleBox/Handle");
    EXPECT_FALSE(handle.Touchable());
    Seconds(1.2f);
    Tap(kLevel + "/HandleBox/Handle");  // during the turn
    if (expected > 0) {
      Until(
          "the turn ends", [&] { return handle.Touchable(); }, 3);
      EXPECT_FALSE(Room().CompletionStarted());
      EXPECT_EQ(Completed(Level021Controller::kRotateStage), 0);
    } else {
      Until(
          "the end starts", [this] { return Room().CompletionStarted(); }, 4);
      EXPECT_FALSE(handle.Touchable());
      EXPECT_EQ(Completed(Level021Controller::kRotateStage), 1);
    }
    EXPECT_NEAR(AngleOff(expected), 0, 0.01f);
    EXPECT_EQ(Room().Rotation(), static_cast<int>(expected / 90));
  }
  EXPECT_EQ(sounds.Count("Clockword"), 3);
  Until(
      "the door opens", [this] { return TopDialog() == "LevelComplete"; }, 10);
  EXPECT_FALSE(handle.Touchable());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
