// Room 26 in the real main scene, where its session can't look: the key cut free into a bar whose
// every cell is full, and the four plugs along the keypad's line, also when one step of the fill
// jumps over several of them. The room is found in the main scene's level list; until it is
// listed there the cases skip.
#include "levels/rooms_021_040/level026.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/particles.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kCells = 8;
const std::string kLevel = "/LevelContainer/Level026";

class Level026Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level026");
    if (id_ < 0) GTEST_SKIP() << "room 26 is not in the main scene's level list";
  }
  void Enter() { EnterAfresh<Level026Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }

  int id_ = -1;
};

// Used up, the knife leaves its cell to the key; kept, it leaves none, and the key falls to the
// floor, free, for a tap once a cell is. Either way the rope takes the knife once.
TEST_F(Level026Room, TheKeyCutFreeIntoAFullBarIsNeverLost) {
  for (const bool knifeUsedUp : {true, false}) {
    SCOPED_TRACE(knifeUsedUp ? "knife used up" : "knife kept");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter();
    Entity* first = FillBarButOne(Find(kLevel), kCells);
    Entity& knife = Item("Knife");
    knife.SetRemoveOnUse(knifeUsedUp);
    Tap(InRoom("Knife"));
    Land(kCells);
    Entity& key = Item("Key");
    ASSERT_FALSE(key.Actor()->Touchable()) << "out of reach on the rope";

    sounds.Clear();
    Drag(CellPath(kCells), InRoom("Rope"));
    Frames(2);
    EXPECT_EQ(hints.completed.back(), Level026Controller::kKnifeStage);
    EXPECT_TRUE(Find(InRoom("Rope/Cut"))->ActiveSelf());
    EXPECT_FALSE(Get<Actor>(InRoom("Rope")).Touchable()) << "the rope takes the knife once";
    if (knifeUsedUp) {
      Land(kCells);
      EXPECT_EQ(Cell(kCells).Entity(), &key);
      EXPECT_TRUE(key.Picked());
    } else {
      EXPECT_EQ(Cell(kCells).Entity(), &knife);
      Drag(CellPath(kCells), InRoom("Rope"));
      Seconds(1);
      EXPECT_FALSE(key.Picked());
      EXPECT_TRUE(key.Owner()->ActiveInHierarchy());
      EXPECT_TRUE(key.Actor()->Touchable());
      Context::Resolve<IInventoryController>()->RemoveEntity(first);
      Tap(InRoom("Key"));
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &key);
    }
    EXPECT_EQ(sounds.Count("RopeRip"), 1);
    EXPECT_EQ(std::count(hints.completed.begin(), hints.completed.end(), Level026Controller::kKnifeStage), 1);
  }
}

// The crystal seated, its line fills at a speed given by the case: each of the four plugs on the
// way fires once, in order and not before the fill has reached it, and the keypad's own plug
// last, as the keypad begins to take keys. At the fast speed one step fills the whole line.
struct Fill {
  const char* name;
  float speed;
};

class Level026Plugs : public Level026Room, public ::testing::WithParamInterface<Fill> {};

TEST_P(Level026Plugs, EachPlugAlongTheKeypadsLineFiresOnceInOrder) {
  Enter();
  PowerView& line = Get<PowerView>(InRoom("Power00"));
  line.SetSpeed(GetParam().speed);
  KeyboardController& keypad = Get<KeyboardController>(InRoom("Keypad"));
  std::vector<engine::ParticleSystem*> effects;
  for (const char* path : {"Plug00/Sparks", "Plug01/Sparks", "Plug02/Sparks", "Plug03/Sparks", "Power00/Sparks"}) {
    effects.push_back(&Get<engine::ParticleSystem>(InRoom(path)));
  }
  // At each plug's sound: which effect has just begun, how far the line is, and the keypad.
  struct Fired {
    std::vector<bool> playing;
    float progress;
    KeyboardController::State keypad;
  };
  std::vector<Fired> fired;
  sounds.note = [&](const std::string& name) {
    if (name != "PowerPlugging") return;
    Fired now{{}, line.Progress(), keypad.GetState()};
    for (engine::ParticleSystem* effect : effects) now.playing.push_back(effect->IsPlaying());
    fired.push_back(now);
  };

  Tap(InRoom("Crystal"));
  Land(1);
  Drag(CellPath(1), InRoom("CrystalPlace"));
  Until("the keypad takes keys", [&] { return keypad.GetState() == KeyboardController::State::RequestPassword; });
  Seconds(1);
  sounds.note = nullptr;

  ASSERT_EQ(fired.size(), effects.size());
  for (std::size_t k = 0; k < fired.size(); ++k) {
    SCOPED_TRACE("plug " + std::to_string(k));
    EXPECT_TRUE(fired[k].playing[k]) << "its own effect";
    for (std::size_t e = k + 1; e < effects.size(); ++e) EXPECT_FALSE(fired[k].playing[e]) << "effect " << e;
    const double at = k < Level026Controller::kLinePlugs.size() ? Level026Controller::kLinePlugs[k] : 1.0;
    EXPECT_GE(fired[k].progress + 1e-6, at) << "fired before the fill reached it";
    EXPECT_EQ(fired[k].keypad, KeyboardController::State::Idle) << "the keypad took keys before its line was full";
  }
}

INSTANTIATE_TEST_SUITE_P(Room, Level026Plugs, ::testing::Values(Fill{"AsBuilt", 5}, Fill{"OneStep", 1000}),
                         [](const ::testing::TestParamInfo<Fill>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace BriskoGames::NolvexProject
