// Room 32 in the real main scene, where its session can't look: a tap on the seated valve while
// the panel's line still fills, and the keypad's code typed before the valve is found. The room is
// found in the main scene's level list; until it is listed there the cases skip.
#include "levels/rooms_021_040/level032.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/context.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level032";

class Level032Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level032");
    if (id_ < 0) GTEST_SKIP() << "room 32 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
  }
  Level032Controller& Enter() { return EnterAfresh<Level032Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  long Stages(const char* name) { return std::count(hints.completed.begin(), hints.completed.end(), name); }

  Testing::RecordingHints hints;
  int id_ = -1;
};

// Seated while the line is still on its way, the valve takes taps that do nothing and stays
// tappable; the first tap after the power is in turns it a quarter and lights the note, and the
// turned valve takes no more.
TEST_F(Level032Room, TheValveTurnsOnceAndOnlyWithThePowerIn) {
  Level032Controller& room = Enter();
  PowerView& line = Get<PowerView>(InRoom("Power00"));
  line.SetSpeed(0.01f);
  Tap(InRoom("Valve"));
  Land(1);
  Drag(CellPath(1), InRoom("Stem"));
  Seconds(1);
  Actor& valve = Get<Actor>(InRoom("Stem/Valve"));
  ASSERT_TRUE(valve.Touchable()) << "seated and shown";
  EXPECT_FALSE(Get<Actor>(InRoom("Stem")).Touchable()) << "the stem takes one valve";
  EXPECT_EQ(Stages(Level032Controller::kValveStage), 1);

  sounds.Clear();
  Tap(InRoom("Stem/Valve"));
  Seconds(1.2f);
  EXPECT_EQ(sounds.Count("WoodCreak"), 0);
  EXPECT_FALSE(Find(InRoom("Panel/Note"))->ActiveSelf());
  EXPECT_NEAR(valve.Rotation(), 0, 0.01);
  EXPECT_TRUE(valve.Touchable()) << "still waiting for the power";

  line.SetSpeed(1000);
  Until("the power is in the panel", [&] { return room.HintPowered(); });
  for (int tap = 0; tap < 3; ++tap) {
    Tap(InRoom("Stem/Valve"));
    Seconds(0.4f);
  }
  Seconds(1);
  EXPECT_EQ(sounds.Count("WoodCreak"), 1);
  EXPECT_EQ(Stages(Level032Controller::kNoteStage), 1);
  EXPECT_TRUE(Find(InRoom("Panel/Note"))->ActiveSelf());
  EXPECT_NEAR(valve.Rotation(), 90, 0.01);
  EXPECT_FALSE(valve.Touchable());
  EXPECT_FALSE(room.HintPowered());
}

// The note only shows the code: typed at once, before the valve is found, it opens the room.
TEST_F(Level032Room, TheCodeOpensTheRoomWithoutTheValve) {
  Level032Controller& room = Enter();
  KeyboardController& keypad = Get<KeyboardController>(InRoom("Keypad"));
  EXPECT_EQ(keypad.GetState(), KeyboardController::State::RequestPassword);
  for (char16_t key : u"4817") {
    if (key) keypad.EnterSymbol(key);
  }
  Until("the door opens", [&] { return room.DoorOpened(); });
  EXPECT_TRUE(room.CompletionStarted());
  EXPECT_EQ(Stages(Level032Controller::kPasswordStage), 1);
  EXPECT_FALSE(Find(InRoom("Panel/Note"))->ActiveSelf());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
