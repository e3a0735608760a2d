// Room 37 in the real main scene, where its session can't look: the button brought to the socket
// while the first line still fills, and a knife that stays in the bar after the rip, brought to
// the seam again. The room is found in the main scene's level list; until it is listed there the
// cases skip.
#include "levels/rooms_021_040/level037.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/renderers.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level037";
const std::string kButton = "Armchair/Seam/Hole/Button";

class Level037Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level037");
    if (id_ < 0) GTEST_SKIP() << "room 37 is not in the main scene's level list";
  }
  void Enter() { EnterAfresh<Level037Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }

  int id_ = -1;
};

// Before the fuse box's line is in, the socket refuses the button and the button stays in its
// cell; once it is in, the socket takes it, and no second time.
TEST_F(Level037Room, TheSocketRefusesTheButtonUntilTheFirstLineIsIn) {
  Enter();
  PowerView& line = Get<PowerView>(InRoom("Power00"));
  line.SetSpeed(0.5f);
  Entity& button = Item(kButton);
  ASSERT_TRUE(Context::Resolve<IInventoryController>()->PickupEntity(&button));
  Land(1);
  Actor& socket = Get<Actor>(InRoom("Socket"));
  const engine::SpriteRenderer& fixed = Get<engine::SpriteRenderer>(InRoom("Socket/Button"));

  ASSERT_LT(line.Progress(), 1.0f);
  Drag(CellPath(1), InRoom("Socket"));
  Seconds(0.5f);
  EXPECT_EQ(fixed.GetColor().a, 0) << "the button shows in the socket";
  EXPECT_EQ(Cell(1).Entity(), &button);
  EXPECT_EQ(sounds.Count("Lever"), 0);

  Until("the socket takes the button", [&] { return socket.Touchable(); });
  EXPECT_GE(line.Progress(), 1.0f) << "the socket woke before its line was in";
  Land(1);
  Drag(CellPath(1), InRoom("Socket"));
  Frames(2);
  EXPECT_EQ(Cell(1).Entity(), nullptr);
  EXPECT_FALSE(socket.Touchable()) << "the socket takes one button";
  EXPECT_EQ(sounds.Count("Lever"), 1);
  Until("the fixed button takes presses", [&] { return Get<Actor>(InRoom("Socket/Button")).Touchable(); });
  EXPECT_EQ(fixed.GetColor().a, 1);
}

// A knife that stays in the bar after the rip (a template whose knife is not used up) finds the
// seam ripped: the button taken from the hole does not come back, and the rip plays once.
TEST_F(Level037Room, TheSeamRipsOnceSoTheButtonTakenFromTheHoleStaysTaken) {
  Testing::RecordingHints hints;
  Testing::Replace<IHintsController>(&hints);
  Enter();
  Entity& knife = Item("Knife");
  knife.SetRemoveOnUse(false);
  Tap(InRoom("Knife"));
  Land(1);
  Drag(CellPath(1), InRoom("Armchair/Seam"));
  Entity& button = Item(kButton);
  Until("the button in the hole takes a tap", [&] { return button.Actor()->Touchable(); });
  Tap(InRoom(kButton));
  Land(2);
  EXPECT_EQ(Cell(2).Entity(), &button);

  Drag(CellPath(1), InRoom("Armchair/Seam"));
  Seconds(1);
  EXPECT_EQ(Cell(1).Entity(), &knife);
  EXPECT_FALSE(button.Owner()->ActiveSelf()) << "the taken button shows in the hole again";
  EXPECT_EQ(Cell(2).Entity(), &button);
  EXPECT_EQ(sounds.Count("TextileRip"), 1);
  const auto count = [&hints](const char* stage) {
    return std::count(hints.completed.begin(), hints.completed.end(), stage);
  };
  EXPECT_EQ(count(Level037Controller::kPickKnifeStage), 1);
  EXPECT_EQ(count(Level037Controller::kUseKnifeStage), 1);
  EXPECT_EQ(count(Level037Controller::kPickButtonStage), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
