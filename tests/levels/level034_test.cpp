// Room 34 in the real main scene, where its session cannot look: the bridge's icon only goes
// forward (the rope lashes nothing before the planks lie on the beams), the planks are in reach
// only while the crate stands aside, and the lever pulls once however fast it is pressed again.
#include "levels/rooms_021_040/level034.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/hints.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/object.h"
#include "engine/sprite.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level034";
const std::string kBridge = kLevel + "/BeamsPopup/Bridge";

class Level034Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level034");
    if (id < 0) GTEST_SKIP() << "room 34 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
    PlayLevel(id, {.tutorial = false});
    // Each tap closes a line of the talk; the room's first line starts after the last.
    Until("the talk is over", [this] {
      engine::SceneObject* line = Scene().Find(kLevel + "/Power00");
      if (line && line->GetComponent<PowerView>()->Progress() > 0) return true;
      Seconds(0.5f);
      Tap(engine::Vec2{270, 400});
      return false;
    });
  }
  Level034Controller& Room() { return Get<Level034Controller>(kLevel); }
  Actor& ActorAt(const std::string& path) { return Get<Actor>(kLevel + "/" + path); }
  Entity& Beams() { return Get<Entity>(kLevel + "/Beams"); }
  std::shared_ptr<engine::Sprite> IconOfBeams() { return Beams().InventoryIcon(); }
  static std::shared_ptr<engine::Sprite> Icon(const std::string& name) {
    return engine::Assets::Load<engine::Sprite>("sprites/rooms/level034/" + name + ".json");
  }
  int Completed(const std::string& stage) {
    return static_cast<int>(std::count(hints.completed.begin(), hints.completed.end(), stage));
  }
  void MoveCrate(const std::string& node) {
    auto& crate = Get<DragPathHandler>(kLevel + "/Crate");
    crate.MoveToNode(crate.GetNodeByName(node), 0)->Execute();
    Frames(2);
  }
  // The beams, the rope and the planks into cells 1, 2 and 3, and the beams' close-up open.
  void GatherAndOpen() {
    Tap(kLevel + "/Beams");
    Land(1);
    Tap(kLevel + "/Rope");
    Land(2);
    MoveCrate(Level034Controller::kBoxAsideNode);
    Tap(kLevel + "/Planks");
    Land(3);
    Tap(CellPath(1));
    Until(
        "the close-up is open", [this] { return Find(kLevel + "/BeamsPopup")->ActiveInHierarchy(); }, 2);
    Seconds(0.5f);
  }

  Testing::RecordingHints hints;
};

// Tied first, the rope would set the finished bridge's icon, and the planks after it would turn
// it back to loose planks with the hole already open to the bridge.
TEST_F(Level034Room, TheRopeLashesNothingBeforeThePlanksLie) {
  GatherAndOpen();
  const auto beamsIcon = IconOfBeams();
  auto& animator = Get<engine::Animator>(kBridge);

  Drag(CellPath(2), kBridge + "/RopeTarget");
  Frames(3);
  EXPECT_EQ(IconOfBeams(), beamsIcon);
  EXPECT_EQ(sounds.Count("RopeKnot"), 0);
  EXPECT_FALSE(animator.IsTriggerSet("Fix"));
  EXPECT_FALSE(ActorAt("Hole").Touchable());
  EXPECT_NE(Cell(2).Entity(), nullptr) << "the rope stays in the bar";

  Drag(CellPath(3), kBridge + "/PlankTarget");
  Frames(3);
  EXPECT_TRUE(Room().PlanksLaid());
  EXPECT_EQ(IconOfBeams(), Icon("icon_planks"));
  EXPECT_FALSE(ActorAt("Hole").Touchable());

  Drag(CellPath(2), kBridge + "/RopeTarget");
  Frames(3);
  EXPECT_TRUE(Room().RopeTied());
  EXPECT_EQ(IconOfBeams(), Icon("icon_bridge"));
  EXPECT_TRUE(ActorAt("Hole").Touchable());
  EXPECT_FALSE(ActorAt("BeamsPopup/Bridge/PlankTarget").Touchable());
  EXPECT_FALSE(ActorAt("BeamsPopup/Bridge/RopeTarget").Touchable());
  EXPECT_EQ(sounds.Count("WoodHit"), 1);
  EXPECT_EQ(sounds.Count("RopeKnot"), 1);
  EXPECT_EQ(Completed(Level034Controller::kPlankStage), 1);
  EXPECT_EQ(Completed(Level034Controller::kRopeStage), 1);
}

// The crate dragged back over planks not yet picked hides them again; picked, they are left alone.
TEST_F(Level034Room, ThePlanksAreInReachOnlyWhileTheCrateStandsAside) {
  struct Step {
    const char* node;
    bool reach;
  };
  for (const Step step : {Step{"aside", true}, Step{"start", false}, Step{"aside", true}}) {
    MoveCrate(step.node);
    EXPECT_EQ(ActorAt("Planks").Touchable(), step.reach) << "crate at " << step.node;
  }
  Tap(kLevel + "/Planks");
  Land(1);
  MoveCrate("start");
  MoveCrate("aside");
  EXPECT_TRUE(Get<Entity>(kLevel + "/Planks").Picked());
  EXPECT_EQ(Cell(1).Entity(), &Get<Entity>(kLevel + "/Planks"));
}

// A second press during the lever's turn finds it untouchable: one pull, one stage, one end.
TEST_F(Level034Room, TheLeverPullsOnce) {
  GatherAndOpen();
  Drag(CellPath(3), kBridge + "/PlankTarget");
  Drag(CellPath(2), kBridge + "/RopeTarget");
  BackKey();
  Until(
      "the close-up is shut", [this] { return !Find(kLevel + "/BeamsPopup")->ActiveInHierarchy(); }, 2);
  EXPECT_FALSE(ActorAt("Lever").Touchable()) << "no pull before the bridge lies";
  Drag(CellPath(1), kLevel + "/Hole");
  Until(
      "the lever takes a pull", [this] { return ActorAt("Lever").Touchable(); }, 2);
  EXPECT_EQ(Completed(Level034Controller::kBridgeStage), 1);

  Tap(kLevel + "/Lever");
  Frames(2);
  Tap(kLevel + "/Lever");
  Until(
      "the door is open", [this] { return TopDialog() == "LevelComplete"; }, 10);
  EXPECT_EQ(sounds.Count("Lever"), 1);
  EXPECT_EQ(Completed(Level034Controller::kLeverStage), 1);
  EXPECT_TRUE(Room().CompletionStarted());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
