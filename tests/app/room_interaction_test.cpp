// Items, targets, a close-up and paid hints together in the real main scene, around a tiny room
// from the test data, driven by touches through the real input path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_app.h"
#include "app/test_room.h"
#include "core/context.h"
#include "core/hints.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "engine/analytics.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/inventory.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/screens_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RoomInteraction : public ::testing::Test {
 protected:
  // The hint scenario is stored as an asset under its test data path, so the room can name it.
  explicit RoomInteraction(const std::string& roomFile = "rooms/test_room.json",
                           const std::string& hintsFile = "rooms/test_room_hints.json") {
    RegisterGameTypes();
    RegisterTestRoomTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    // Hints only need to know where the room is; the level list's own loading is tested apart.
    levels_.currentPath = "/LevelContainer/TestRoom";
    levels_.loadedLevels = 1;
    // Done before the room and its hints are set up, so they find the fake when they ask for the
    // level list.
    Testing::Replace<ILevelsController>(&levels_);
    scenario_ = HintsScenario::Parse(hintsFile, ReadTestFile(hintsFile));
    // Stored before the room is instantiated, because the room refers to the scenario by this
    // path.
    engine::Assets::Store(hintsFile, scenario_);
    auto room = engine::SceneData::ParseTemplate(roomFile, ReadTestFile(roomFile));
    engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    Frames(5);
    engine_.GetScene().FindObjectOfType<ScreensController>()->Switch("Game");
    Context::Resolve<IHintsController>()->SetupScenario(scenario_.get());
    Frames(5);
  }

  // Throws when the path is missing, so callers can use the result without a null check and the
  // failure names the path.
  engine::SceneObject* Find(const std::string& path) {
    engine::SceneObject* object = engine_.GetScene().Find(path);
    if (!object) throw std::runtime_error("no " + path);
    return object;
  }
  engine::Vec2 ScreenOf(const std::string& path) { return engine::Probes::ScreenPointOf(*Find(path)).value(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) pointer_.Frame();
  }
  // The position is looked up at the moment of the tap, so an object that has moved is touched
  // where it is now.
  void Tap(const std::string& path) {
    pointer_.Press(ScreenOf(path));
    pointer_.Release();
  }
  // Moves in six equal steps instead of one jump, and the last step lands exactly on the target.
  // From x = 100 to x = 400 the pointer passes 150, 200, 250, 300 and 350 before it reaches 400.
  void Drag(engine::Vec2 from, engine::Vec2 to) {
    pointer_.Press(from);
    for (int i = 1; i <= 6; ++i) pointer_.MoveTo(from + (to - from) * (static_cast<float>(i) / 6));
    pointer_.Release();
  }
  InventoryCell* FirstCell() { return Find("/UI/Screens/Game/Inventory/Cells/Cell01")->GetComponent<InventoryCell>(); }
  int Balance() { return Context::Resolve<IPreferencesController>()->CrystalsBalance(); }

  // Members are built from top to bottom and destroyed in reverse. The directory comes first
  // because the engine's options read its path, and it is still there while the engine shuts down.
  Testing::TempDir data_;
  Testing::FakeLevels levels_;  // outlives the engine, whose quit still asks for the progress
  engine::Engine engine_{engine::EngineOptions{
      .headless = true, .fixedDeltaTime = 1.0f / 30, .dataDir = data_.path, .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  Testing::PointerDriver pointer_{engine_};
  std::shared_ptr<HintsScenario> scenario_;
};

TEST_F(RoomInteraction, AKeyPickedUpFliesIntoTheFirstCellAndOpensTheBoxWhenDraggedOntoIt) {
  Tap("/LevelContainer/TestRoom/Key");
  Frames(30);  // the flight
  EXPECT_FALSE(Find("/LevelContainer/TestRoom/Key")->ActiveSelf());
  ASSERT_NE(FirstCell()->Entity(), nullptr);
  EXPECT_EQ(FirstCell()->Entity()->Owner()->Name(), "Key");
  EXPECT_TRUE(Context::Resolve<IInventoryController>()->HasItem("Key"));

  // A drop on empty room space is refused: the key stays in its cell.
  const engine::Vec2 cell = ScreenOf("/UI/Screens/Game/Inventory/Cells/Cell01");
  // The cell's position is read once for both drags: the refused key is back in its cell, so the
  // second drag starts from the same point.
  Drag(cell, ScreenOf("/LevelContainer/TestRoom/Safe") + engine::Vec2{-200, 150});
  EXPECT_NE(FirstCell()->Entity(), nullptr);
  EXPECT_FALSE(Find("/LevelContainer/TestRoom/Box/Open")->ActiveSelf());

  Drag(cell, ScreenOf("/LevelContainer/TestRoom/Box"));
  EXPECT_TRUE(Find("/LevelContainer/TestRoom/Box/Open")->ActiveSelf());
  EXPECT_EQ(FirstCell()->Entity(), nullptr) << "used up";
  EXPECT_FALSE(Context::Resolve<IInventoryController>()->HasItem("Key"));
}

TEST_F(RoomInteraction, TheSafeOpensItsCloseUpOverTheDimmedRoomAndTheBackKeyClosesIt) {
  Tap("/LevelContainer/TestRoom/Safe");
  Frames(20);
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  ASSERT_TRUE(popups->ShowingPopup());
  EXPECT_EQ(popups->ActivePopup()->Owner()->Name(), "Closeup");
  EXPECT_TRUE(Find("/UI/Screens/Game/Popups/Panel")->ActiveInHierarchy());
  // While the close-up is open the room takes no touches.
  Tap("/LevelContainer/TestRoom/Key");
  // As long a wait as the one after the second tap below, which does pick the key up. The key
  // still lying here therefore means the tap was blocked, not that the flight was slow.
  Frames(30);
  EXPECT_TRUE(Find("/LevelContainer/TestRoom/Key")->ActiveSelf());

  // Press and release arrive within a single frame, so even the shortest key stroke has to close
  // the popup.
  pointer_.Frame([](engine::InputState& in) {
    in.KeyChange(engine::Key::Escape, true);
    in.KeyChange(engine::Key::Escape, false);
  });
  Frames(20);
  EXPECT_FALSE(popups->ShowingPopup());
  EXPECT_FALSE(Find("/LevelContainer/TestRoom/Closeup")->ActiveSelf());
  EXPECT_FALSE(Find("/UI/Screens/Game/Popups/Panel")->ActiveInHierarchy());
  Tap("/LevelContainer/TestRoom/Key");
  Frames(30);
  EXPECT_FALSE(Find("/LevelContainer/TestRoom/Key")->ActiveSelf()) << "the room takes touches again";
}

TEST_F(RoomInteraction, ABoughtHintShowsTheFirstOpenStageAndCostsOneCrystal) {
  HintsController* hints = HintsController::Default();
  ASSERT_NE(hints, nullptr);
  const int before = Balance();
  ASSERT_GT(before, 0);
  // At 30 frames a second this is 150 frames for the five seconds and 5 to spare.
  Frames(5 * 30 + 5);  // the button reloads for five seconds after start-up

  Tap("/LevelContainer/TestRoom/Key");  // completes "PickKey"
  Frames(30);
  EXPECT_TRUE(hints->StageCompleted(0));
  EXPECT_FALSE(hints->StageCompleted(1));

  // Cleared after the key is picked up, so the exact comparison below sees only what buying the
  // hint sends.
  engine::Analytics::Clear();
  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  Frames(10);
  EXPECT_EQ(Balance(), before - 1) << "the key is held, so the use stage is shown";
  EXPECT_EQ(
      engine::Analytics::Sent(),
      (std::vector<std::string>{
          R"({"service":"standard","event":"item_spent","currency_type":"soft","context":"Scene","amount":1,"item_id":"Crystal"})",
          R"({"service":"sdk","event":"resource","flow":"Sink","currency":"CRY","amount":1.0,"item_type":"Currency","item_id":"Hint_used_on_level_0"})"}));
  // Its highlights: one on the box in the room, one over the key's cell.
  int playing = 0;
  for (const char* parent : {"/HintHighlights", "/UI/Hints"}) {
    engine::SceneObject* holder = Find(parent);
    // Only direct children that are switched on count, and the two holders are added together.
    for (std::size_t i = 0; i < holder->ChildCount(); ++i) playing += holder->Child(i)->ActiveSelf() ? 1 : 0;
  }
  EXPECT_EQ(playing, 2);

  // Only ten frames after the first purchase, well inside the five-second reload, so the balance
  // must stay one below the start.
  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  Frames(10);
  EXPECT_EQ(Balance(), before - 1) << "cooling down: nothing charged";
}

// The small lever room the main road was first played with, kept as test data.
class LeverRoom : public RoomInteraction {
 protected:
  // Only the data files differ. This room's root is also called TestRoom, so the paths used by the
  // base class hold here too.
  LeverRoom() : RoomInteraction("rooms/lever_room.json", "rooms/lever_room_hints.json") {}
};

TEST_F(LeverRoom, TheLeverPowersTheLockAndTheDoorSlidesAside) {
  engine::SceneObject* door = Find("/LevelContainer/TestRoom/Shell/Door");
  const float closedX = door->LocalPosition().x;
  // The fixture only instantiates the room, so the test activates its controller itself before
  // touching the lever.
  Find("/LevelContainer/TestRoom")->GetComponent<TestRoomController>()->Activate();
  Frames(2);
  Tap("/LevelContainer/TestRoom/Lever");
  // Stops as soon as the door is within 0.001 of its end position, and after 300 frames, ten
  // seconds of game time, at the latest. A stuck door thus fails the check below instead of
  // hanging the test.
  for (int i = 0; i < 300 && door->LocalPosition().x < 3.6f - 1e-3f; ++i) Frames(1);
  EXPECT_NEAR(door->LocalPosition().x, 3.6f, 1e-3f);
  // Without this, a door that already stood at 3.6 would pass without moving.
  EXPECT_GT(door->LocalPosition().x, closedX);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
