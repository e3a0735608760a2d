// Room 2 in the real main scene, started through the level list and played by touch: the key,
// the tutorial notes the room waits for, the keyhole lit by the first line, the door.
#include "levels/rooms_001_020/level002.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/inventory.h"
#include "level_framework/power_view.h"
#include "level_framework/scene_camera_controller.h"
#include "level_framework/tutorial.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

using States = Level002Controller::States;

constexpr int kRoom = 2;  // the room's place in the level list, after the comic and room 1
const std::string kLevel = "/LevelContainer/Level002";
const std::string kRecords = "/UI/Tutorials/Container/";
const std::string kFirstCell = "/UI/Screens/Game/Inventory/Cells/Cell01";

class Level002Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  // Plays the room from the level list, as the levels dialog does, up to the end of the
  // look-around.
  void Enter(bool tutorials, bool withSounds = true) {
    const engine::ObjectId before = room_.Id();
    PlayLevel(kRoom, {.tutorial = tutorials, .sounds = withSounds});
    Until("the room has started", [this, before] {
      Level002Controller* room = Room();
      return room && room->Id() != before && room->LevelTimerActivated();
    });
    room_ = Room();
    Until("the look-around has ended", [this] { return !Camera().InputLocked() || RecordShown(); });
  }

  Level002Controller* Room() {
    engine::SceneObject* level = Scene().Find(kLevel);
    return level ? level->GetComponent<Level002Controller>() : nullptr;
  }
  SceneCameraController& Camera() { return *Scene().FindObjectOfType<SceneCameraController>(); }
  TutorialController& Tutorials() { return *Scene().FindObjectOfType<TutorialController>(); }
  Entity& Key() { return Get<Entity>(kLevel + "/Key"); }
  Actor& Keyhole() { return Get<Actor>(kLevel + "/Keyhole"); }
  PowerView& Line(int index) { return Get<PowerView>(kLevel + (index == 0 ? "/Power00" : "/Power01")); }
  InventoryCell& FirstCell() { return Get<InventoryCell>(kFirstCell); }
  bool InState(States state) { return Room()->CurrentStateEquals(state); }
  bool RecordShown(const std::string& name = "") {
    TutorialRecord* record = Tutorials().ActiveRecord();
    return record && record->Owner()->ActiveSelf() && (name.empty() || record->Owner()->Name() == name);
  }

  void CloseRecord(const std::string& name) {
    Until(name + " shows", [&] { return RecordShown(name); });
    Frames(10);
    Tap(kRecords + name + "/Panel/CloseButton");
    // The room hears of the close once the dim has gone and the scene takes touches again.
    Until(name + " closes", [&] { return !RecordShown() && !Camera().InputLocked(); });
  }
  // The icon of the first cell dragged onto the keyhole and let go there.
  void DragKeyOntoKeyhole() { Drag(kFirstCell, kLevel + "/Keyhole"); }
  // The key tapped and flown into the bar.
  void PickUpKey() {
    Tap(kLevel + "/Key");
    Until("the key lands in the bar", [this] { return FirstCell().Entity() && !FirstCell().Flight().IsActive(); });
  }
  void WaitForDoor() {
    Until(
        "the level-complete dialog", [this] { return TopDialog() == "LevelComplete"; }, 15);
  }

  static constexpr int kFps = kFramesPerSecond;
  engine::Handle<Level002Controller> room_;  // the visit under way
};

// The rest of the road to the door is the sessions'.
TEST_F(Level002Room, WithTutorialsOnTheRoomWaitsForTheKeyAndItsNoteBeforeTheLineRuns) {
  Enter(true);
  ASSERT_TRUE(RecordShown("RecordKey"));
  EXPECT_FALSE(InState(States::Initial)) << "the room waits in its start state";
  EXPECT_EQ(Line(0).Progress(), 0);
  EXPECT_FALSE(Keyhole().Touchable());

  CloseRecord("RecordKey");
  Frames(30);
  EXPECT_FALSE(InState(States::Initial)) << "still waiting for the key";
  EXPECT_EQ(Line(0).Progress(), 0);
  PickUpKey();
  CloseRecord("RecordInfo");
  EXPECT_TRUE(InState(States::Initial));
  Until("the line fills", [this] { return Line(0).Progress() > 0; });
  EXPECT_FALSE(Keyhole().Touchable()) << "dark until the line arrives";
}

TEST_F(Level002Room, WithTutorialsOffTheLineRunsRightAfterTheLookAroundAndNoNoteShows) {
  Enter(false);
  EXPECT_TRUE(InState(States::Initial)) << "on the look-around's last frame";
  EXPECT_FALSE(RecordShown());
}

// The key's own stage always counts its pickup; the room counts it too only once its line runs,
// which with tutorials on is after the key is already held.
TEST_F(Level002Room, TheRoomCountsThePickupOnlyWhenItsHandlerWasSetInTime) {
  const struct {
    bool tutorials;
    std::vector<std::string> stages;
  } cases[] = {{true, {"PickupKey", "UseKey"}}, {false, {"PickupKey", "PickupKey", "UseKey"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tutorials ? "tutorials on" : "tutorials off");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter(c.tutorials);
    if (c.tutorials) CloseRecord("RecordKey");
    PickUpKey();
    if (c.tutorials) CloseRecord("RecordInfo");
    Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
    if (c.tutorials) CloseRecord("RecordLock");
    DragKeyOntoKeyhole();
    EXPECT_EQ(hints.completed, c.stages);
    WaitForDoor();
    Dialogs().CloseDialog("LevelComplete");
    Frames(30);
  }
}

// A description tapped open while the line fills hides the lock's note; the room closes it for
// the note only with tutorials on, and only while it is the dialog in front.
TEST_F(Level002Room, TheItemDescriptionClosesForTheLockNoteOnlyWithTutorialsOnAndInFront) {
  const struct {
    const char* name;
    bool tutorials;
    bool pauseOverIt;
    bool closed;
  } cases[] = {
      {"tutorials on", true, false, true},
      {"tutorials off", false, false, false},
      {"pause dialog in front", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.tutorials);
    if (c.tutorials) CloseRecord("RecordKey");
    PickUpKey();
    if (c.tutorials) CloseRecord("RecordInfo");
    Line(0).SetSpeed(1);  // time to read
    Tap(kFirstCell);
    Until("the description opens", [this] { return TopDialog() == "EntityDescription" && !Dialogs().Busy(); });
    if (c.pauseOverIt) {
      Dialogs().ShowDialog("Pause", false);
      Until("the pause dialog opens", [this] { return TopDialog() == "Pause" && !Dialogs().Busy(); });
    }
    ASSERT_TRUE(InState(States::Initial)) << "the line must still be filling";
    Until(
        "the keyhole lights", [this] { return InState(States::HandleLockOpened); }, 15);
    Frames(30);
    if (c.pauseOverIt) {
      Dialogs().CloseDialog("Pause");
      Until("the pause dialog closes", [this] { return TopDialog() != "Pause" && !Dialogs().Busy(); });
    }
    EXPECT_EQ(TopDialog(), c.closed ? "" : "EntityDescription");
    // A note never covers a dialog: behind the description still open it waits for its close.
    EXPECT_EQ(RecordShown("RecordLock"), c.tutorials && c.closed);
    if (!c.closed) {
      Dialogs().CloseDialog("EntityDescription");
      if (c.tutorials) Until("the lock note follows the dialog", [this] { return RecordShown("RecordLock"); });
    }
    if (c.tutorials) CloseRecord("RecordLock");
    Frames(30);
  }
}

TEST_F(Level002Room, TheKeyholeTakesTheKeyOnlyOnceLit) {
  Enter(false);
  PickUpKey();
  Line(0).SetSpeed(1);
  ASSERT_TRUE(InState(States::Initial));
  DragKeyOntoKeyhole();
  Frames(5);
  EXPECT_EQ(FirstCell().Entity(), &Key()) << "refused while dark";
  EXPECT_EQ(sounds.Count("LockSmallOpen"), 0);

  Until(
      "the keyhole lights", [this] { return InState(States::HandleLockOpened); }, 15);
  DragKeyOntoKeyhole();
  EXPECT_EQ(FirstCell().Entity(), &Key()) << "refused while the light still fades in";
  Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
  DragKeyOntoKeyhole();
  EXPECT_EQ(FirstCell().Entity(), nullptr);
  EXPECT_EQ(sounds.Count("LockSmallOpen"), 1);
}

// The room contract counts one visit's door; a second visit must find nothing left of the first.
TEST_F(Level002Room, TheDoorOpensOnceOnASecondVisitToo) {
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    Enter(false);
    PickUpKey();
    Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
    DragKeyOntoKeyhole();
    WaitForDoor();
    EXPECT_FALSE(Keyhole().Touchable()) << "no second key";
    Frames(3 * kFps);
    EXPECT_EQ(sounds.Count("LockSmallOpen"), 1);
    EXPECT_EQ(sounds.Count("LockBigOpen"), 1);
    EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
    Dialogs().CloseDialog("LevelComplete");
    Frames(30);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
