// Room 16's block in the real main scene, pushed by a finger through the real input path: a
// finger that has brought the block into its socket and goes on dragging, off the socket and
// back, must not take the block with it nor put it in again. (The session plays the room to its
// door with one straight drag into the socket; this drags off and back within one press.)
#include "levels/rooms_001_020/level016.h"

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "core/hints.h"
#include "core/screens.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/levels_controller.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level016";
const std::string kCharacters = "/UI/Screens/Game/Characters/";

// A base of its own, so the fakes outlive the engine, whose quit still asks them.
struct Level016Services {
  Testing::FakeLevels levels_;
  Testing::StageCounter stages_;
};

class Level016 : public ::testing::Test, protected Level016Services, protected Testing::RoomFixture {
 protected:
  Level016() {
    levels_.currentPath = kRoom;
    Testing::Replace<ILevelsController>(&levels_);
    stages_.real = Context::Resolve<IHintsController>();
    Testing::Replace<IHintsController>(&stages_);
  }

  // The room's template under the level container, where a load puts it, activated, its
  // dialogue closed line by line, and the board dropped into the gap by the knife.
  void EnterToTheBridge() {
    Context::Resolve<IScreensController>()->Switch("Game");
    Seconds(1);
    auto room = engine::SceneData::LoadTemplate("Levels/Level016.json");
    engine::SceneObject* object = engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    object->SetLocalPosition({0, LevelsController::kRoomHeight, 0});
    Frames(2);
    object->GetComponent<Level016Controller>()->Activate();
    for (const char* speaker : {"Zemenes", "Bart", "Zemenes", "Bart"}) {
      Until(
          std::string(speaker) + " speaks", [&] { return Find(kCharacters + speaker)->ActiveInHierarchy(); }, 3);
      Seconds(1);
      Tap(At("Socket"));
    }
    Until(
        "the rope takes the knife", [&] { return Get<Actor>(At("Rope")).Touchable(); }, 5);
    Tap(At("Knife"));
    Seconds(1.5f);
    Drag("/UI/Screens/Game/Inventory/Cells/Cell01", At("Rope"));
    Until(
        "the block can be pushed", [&] { return Get<Actor>(At("Block")).Touchable(); }, 3);
  }

  static std::string At(const std::string& name) { return kRoom + "/" + name; }
  engine::Vec2 Node(const char* name) {
    const auto& node = Get<DragPathHandler>(At("Block")).GetNodeByName(name);
    return ScreenOf(Find(kRoom)->Position() + node.position);
  }
};

TEST_F(Level016, ABlockDraggedOffItsSocketAndBackInOnePressGoesInOnce) {
  EnterToTheBridge();
  auto& block = Get<DragPathHandler>(At("Block"));

  // Start, bridge, socket, back to the bridge, into the socket again: ten moves a leg.
  const engine::Vec2 legs[] = {Node("start"), Node("bridge"), Node("target"), Node("bridge"), Node("target")};
  pointer.Press(legs[0]);
  for (int leg = 1; leg < 5; ++leg) {
    for (int step = 1; step <= 10; ++step) {
      pointer.MoveTo(legs[leg - 1] + (legs[leg] - legs[leg - 1]) * (static_cast<float>(step) / 10));
    }
  }
  // A little past the socket, as a finger runs on: the block takes a node only at the move after
  // the one that brought it there.
  pointer.MoveTo(legs[4] + (legs[4] - legs[3]) * 0.1f);
  Seconds(0.5f);
  const std::string nodeWhileHeld = block.CurrentNode()->name;
  pointer.Release();
  Until(
      "the door opens", [&] { return Find(kRoom)->GetComponent<Level016Controller>()->DoorOpened(); }, 10);

  EXPECT_EQ(nodeWhileHeld, Level016Controller::kTargetNode) << "the finger took the block off its socket";
  EXPECT_EQ(stages_.completed[Level016Controller::kBlockStage], 1) << "the block went in twice";
  EXPECT_EQ(sounds.Count("PowerPlugging"), 1);
  EXPECT_FALSE(block.Enabled());
  EXPECT_FALSE(Get<Actor>(At("Block")).Touchable());
  EXPECT_NEAR(Get<engine::BoxCollider2D>(At("Block")).Size().x, 1.0f, 1e-4f) << "the held block's grown collider";
  EXPECT_NEAR(block.DistanceFromNode(block.GetNodeByName(Level016Controller::kTargetNode)), 0, 1e-3f);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
