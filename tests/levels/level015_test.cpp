// Room 15 in the real main scene: what its session cannot time, the door's line held back until
// the crystal lock's click has played to its end, with sounds on and off.
#include "levels/rooms_001_020/level015.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tasks.h"
#include "level_framework/actor.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

// Plays the room from the cat to the crystal lock through taps and drags, once with sounds and
// once without, then hooks the lock's click task and steps single frames until it ends. The
// fixture enters the room and looks it up by path on every call, since the second pass loads it
// anew. Each item is used before the next is taken, so both drags can start from the first
// inventory cell.
const std::string kLevel = "/LevelContainer/Level015";
const std::string kFirstCell = "/UI/Screens/Game/Inventory/Cells/Cell01";

class Level015Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    room_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level015");
    if (room_ < 0) GTEST_SKIP() << "room 15 is not in the main scene's level list";
  }
  void Enter(bool withSounds) {
    // The old room's id is kept because on the second pass that room may still be found under the
    // same path with its timer running; only a different id proves the new one is in.
    const engine::ObjectId before = Room() ? Room()->Id() : engine::ObjectId{};
    PlayLevel(room_, {.tutorial = false, .sounds = withSounds});
    Until("the room has started", [this, before] {
      Level015Controller* room = Room();
      return room && room->Id() != before && room->LevelTimerActivated();
    });
    // Room 15 is the first the rating prompt is due on.
    if (RunUntil([this] { return DialogShown("Rate"); }, 2)) {
      Dialogs().CloseDialog("Rate");
      Seconds(0.6f);
    }
  }
  Level015Controller* Room() {
    engine::SceneObject* level = Scene().Find(kLevel);
    return level ? level->GetComponent<Level015Controller>() : nullptr;
  }
  int room_ = -1;  // the room's place in the level list
  Actor& Part(const std::string& path) { return Get<Actor>(kLevel + "/" + path); }
  void Take(const std::string& path) {
    Tap(kLevel + "/" + path);
    Until("the item is taken", [this, path] { return !Find(kLevel + "/" + path)->ActiveInHierarchy(); });
    Seconds(0.6f);
  }
};

TEST_F(Level015Room, TheDoorWaitsForTheCrystalLocksClickToEnd) {
  for (const bool withSounds : {true, false}) {
    SCOPED_TRACE(withSounds ? "sounds on" : "sounds off");
    Enter(withSounds);
    Tap(kLevel + "/Cat");
    Until("the cat has jumped down", [this] { return Find(kLevel + "/CatBack")->ActiveSelf(); });
    Take("Key");
    Drag(kFirstCell, kLevel + "/Box");
    Frames(2);
    Take("BoxOpened/DoorKey");
    Until("the crystal lock takes the door key", [this] { return Part("CrystalLock").Touchable(); });
    Drag(kFirstCell, kLevel + "/CrystalLock");
    Frames(1);

    const TaskPtr click = sounds.Task("LockSmallOpen");
    ASSERT_TRUE(click);
    EXPECT_FALSE(Part("CrystalLock").Touchable()) << "the lock takes one key";
    bool ended = false;
    bool completedAtEnd = false;
    // Completion is sampled inside the click's own callback, so a line that set off even one frame
    // later would leave completedAtEnd false.
    click->OnComplete([this, &ended, &completedAtEnd] {
      ended = true;
      completedAtEnd = Room()->CompletionStarted();
    });
    int frames = 0;
    // The check comes before each frame is run, so the frame that ends the click is not held to
    // it. The frame limit, five seconds' worth, keeps a click that never ends from hanging the
    // test.
    while (!ended && frames < 5 * kFramesPerSecond) {
      EXPECT_FALSE(Room()->CompletionStarted()) << "the line set off at frame " << frames << " of the click";
      Frame();
      ++frames;
    }
    ASSERT_TRUE(ended) << "the click never ended";
    EXPECT_GT(frames, 3) << "the click is a sound of some length, silent or not";
    EXPECT_TRUE(completedAtEnd) << "the line sets off as the click ends";
    Until("the door opens", [this] { return Room()->DoorOpened(); });
    Until("the level-complete dialog shows", [this] { return DialogShown("LevelComplete"); });
    // The dialog must be gone before the loop enters the room again.
    Dialogs().CloseDialog("LevelComplete");
    Until("the level-complete dialog has closed", [this] { return !DialogShown("LevelComplete"); });
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
