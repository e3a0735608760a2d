// Room 41's levers where its session can't look: a hint bought while the board has no power yet,
// or while an earlier hint's levers still glide, waits and then lights the next dark lamp, the
// levers shut meanwhile; lamps lit out of order leave the hint to fill the gaps, the stage
// closing only on the last; and a hint bought after the room is solved by hand costs nothing and
// moves nothing. The room is found in the main scene's level list; until it is listed there the
// cases skip.
#include "levels/rooms_041_060/level041.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/hints.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level041";
const std::string kHintButton = "/UI/Screens/Game/Inventory/HintButton/Button";

class Level041 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level041");
    if (id_ < 0) GTEST_SKIP() << "room 41 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
  }
  void Enter() {
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
  }

  std::string InRoom(const std::string& path) { return kRoom + "/" + path; }
  Level041Controller& Room() { return Get<Level041Controller>(kRoom); }
  DragPathHandler& Lever(int i) { return Get<DragPathHandler>(InRoom("Lever0" + std::to_string(i))); }
  int Touchable() {
    int count = 0;
    for (int i = 0; i < Level041Controller::kLevers; ++i)
      count += Get<Actor>(InRoom("Lever0" + std::to_string(i))).Touchable();
    return count;
  }
  std::string Setting() {
    std::string out;
    for (int i = 0; i < Level041Controller::kLevers; ++i) out += (i ? "." : "") + Lever(i).CurrentNode()->name;
    return out;
  }
  std::vector<int> Lit() {
    std::vector<int> lit;
    for (int lamp = 0; lamp < Level041Controller::kLamps; ++lamp) {
      if (Room().LampTurned(lamp)) lit.push_back(lamp);
    }
    return lit;
  }
  void PowerTheBoard() {
    Until(
        "the board has power", [this] { return Room().Powered() && Touchable() == 4; }, 5);
  }
  // Lamp `lamp`'s setting made by hand: the levers put on its stops, then one let go.
  void LightByHand(int lamp) {
    for (int i = 0; i < Level041Controller::kLevers; ++i) {
      const std::string stop = std::string(Level041Controller::kSequences[lamp]).substr(6 * i, 5);
      Lever(i).MoveToNode(Lever(i).GetNodeByName(stop), 0)->Execute();
    }
    Frames(2);
    Tap(InRoom("Lever03"));
    Until(
        "the lamp lights", [this, lamp] { return Room().LampTurned(lamp); }, 2);
  }
  // Frames until `done`, failing if the levers ever take touches before it.
  void ShutUntil(const std::function<bool()>& done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * kFramesPerSecond) && !done(); ++i) {
      ASSERT_EQ(Touchable(), 0) << "frame " << i;
      Frame();
    }
    ASSERT_TRUE(done());
  }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }

  int id_ = -1;
};

// What the room is busy with when a hint is bought, the lamps hints lit before it, and the lamps
// lit once it has played.
struct Busy {
  const char* name;
  int litBefore;
  std::vector<int> litAfter;
};
void PrintTo(const Busy& busy, std::ostream* os) {
  *os << busy.name;
}

class Level041Busy : public Level041, public ::testing::WithParamInterface<Busy> {};

// Whatever the room is busy with, the hint does its part only once that is over and lights
// exactly one more lamp; the levers take no touches from its first glide until the last has ended.
TEST_P(Level041Busy, AHintBoughtWhileTheRoomIsBusyWaitsAndThenLightsTheNextLamp) {
  Enter();
  const Busy& busy = GetParam();
  if (busy.litBefore > 0 || std::string(busy.name) != "BoardLineFills") PowerTheBoard();
  for (int lamp = 0; lamp < busy.litBefore; ++lamp) {
    Room().ShowHint();
    ASSERT_TRUE(RunUntil([this] { return !Room().HintMoving() && Touchable() == 4; }, 3));
  }
  ASSERT_EQ(Room().ActivatedLampsCount(), busy.litBefore);
  const std::string before = Setting();
  if (std::string(busy.name) != "BoardLineFills") {
    Room().ShowHint();
    Frame();
    ASSERT_TRUE(Room().HintMoving());
  }
  Room().ShowHint();  // as the hint's trigger does
  Frame();
  if (std::string(busy.name) == "BoardLineFills") {
    // Until then the levers are the player's, as they are before any hint.
    for (int i = 0; i < 3 * kFramesPerSecond && !Room().Powered(); ++i) {
      ASSERT_EQ(Setting(), before) << "no lever moves on a board without power, frame " << i;
      Frame();
    }
    ASSERT_TRUE(Room().Powered());
  }
  ShutUntil([&] { return Room().ActivatedLampsCount() == static_cast<int>(busy.litAfter.size()); }, 4);
  ShutUntil([this] { return !Room().HintMoving(); }, 3);
  Seconds(0.5f);
  EXPECT_EQ(Lit(), busy.litAfter);
  if (busy.litAfter.size() < 3) {
    EXPECT_EQ(Touchable(), 4) << "the levers are the player's again";
    return;
  }
  ShutUntil([this] { return DoorOpen(); }, 10);
  Seconds(2);
  EXPECT_EQ(Touchable(), 0);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

INSTANTIATE_TEST_SUITE_P(Room, Level041Busy,
                         ::testing::Values(Busy{"BoardLineFills", 0, {0}}, Busy{"FirstHintGlides", 0, {0, 1}},
                                           Busy{"LastLampGlides", 2, {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<Busy>& param) { return std::string(param.param.name); });

// The green lamp lit by hand: the hints light red, then blue, and only that last hint closes the
// stage, so that each bought hint lights one more lamp.
TEST_F(Level041, WithALampLitOutOfOrderTheHintsFillTheGapsAndTheStageClosesOnTheLast) {
  Enter();
  PowerTheBoard();
  LightByHand(1);
  HintsController& hints = *HintsController::Default();
  const auto stageClosed = [&hints] {
    for (std::size_t i = 0; i < hints.Stages().size(); ++i) {
      if (hints.Stages()[i]->Name() == Level041Controller::kPuzzleStage) return hints.StageCompleted(i);
    }
    throw std::runtime_error("no stage SolvePuzzle");
  };
  for (int lamp : {0, 2}) {
    Room().ShowHint();
    EXPECT_EQ(stageClosed(), lamp == 2) << "lamp " << lamp;
    ASSERT_TRUE(RunUntil([this, lamp] { return Room().LampTurned(lamp) && !Room().HintMoving(); }, 3));
    EXPECT_EQ(Setting(), Level041Controller::kSequences[lamp]);
  }
  EXPECT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
}

// Solved by hand without a look at the scroll, the room sells no hint: a press on the button
// while the door opens takes no crystal and moves no lever.
TEST_F(Level041, AfterTheRoomIsSolvedByHandAHintCostsNothingAndMovesNothing) {
  Enter();
  PowerTheBoard();
  for (int lamp : {2, 0, 1}) LightByHand(lamp);
  const std::string solved = Setting();
  ASSERT_TRUE(RunUntil([] { return HintsController::Default()->HintReady(); }, 8));
  Tap(kHintButton);
  Room().ShowHint();
  Seconds(1);
  EXPECT_EQ(Preferences().CrystalsBalance(), 5);
  EXPECT_EQ(Setting(), solved);
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  EXPECT_EQ(Touchable(), 0);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
