// Room 39 where its session can't look: the firefly's flight in the physics step, and the catch
// into a bar whose every cell is full. The room is found in the main scene's level list; until it
// is listed there the cases skip.
#include "levels/rooms_021_040/level039.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/context.h"
#include "core/inventory.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kCells = 8;
const std::string kLevel = "/LevelContainer/Level039";

class Level039Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level039");
    if (id_ < 0) GTEST_SKIP() << "room 39 is not in the main scene's level list";
  }
  Level039Controller& Enter() { return EnterAfresh<Level039Controller>(id_, kLevel, {.tutorial = false}); }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Entity& Item(const std::string& path) { return Get<Entity>(InRoom(path)); }

  int id_ = -1;
};

// The firefly keeps to its figure around where it started: every point it takes lies on the
// curve, its height pulses by a tenth, and after one loop of 6π s it is back where it was.
TEST_F(Level039Room, TheFireflyFliesItsLoopInThePhysicsStep) {
  Enter();
  Level039Firefly& firefly = Get<Level039Firefly>(InRoom("Firefly"));
  engine::SceneObject& body = *firefly.Owner();
  const engine::Vec3 centre = firefly.DefaultPosition();
  // The curve's y for the θ whose x fits: x = cx − cos θ − sin 3θ / 5 is searched over the loop.
  auto onCurve = [&centre](engine::Vec3 p) {
    double best = 1e9;
    for (int i = 0; i < 20000; ++i) {
      const double theta = -std::numbers::pi + 2 * std::numbers::pi * i / 20000;
      const double x = centre.x - std::cos(theta) - std::sin(3 * theta) / 5;
      const double y = centre.y + std::sin(theta) + 0.5 * std::sin(3 * theta);
      best = std::min(best, std::hypot(x - p.x, y - p.y));
    }
    return best;
  };
  const engine::Vec3 start = body.LocalPosition();
  float lowest = 2;
  float highest = 0;
  for (int i = 0; i < 40; ++i) {
    Seconds(0.1f);
    EXPECT_LT(onCurve(body.LocalPosition()), 0.01) << "off the figure at step " << i;
    EXPECT_FLOAT_EQ(body.LocalPosition().z, centre.z);
    EXPECT_FLOAT_EQ(body.LocalScale().x, 1);
    lowest = std::min(lowest, body.LocalScale().y);
    highest = std::max(highest, body.LocalScale().y);
  }
  EXPECT_NEAR(lowest, 0.9f, 0.01f);
  EXPECT_NEAR(highest, 1.1f, 0.01f);
  EXPECT_GT(std::hypot(body.LocalPosition().x - start.x, body.LocalPosition().y - start.y), 0.3) << "it flies";

  Seconds(6 * std::numbers::pi_v<float> - 4);
  EXPECT_NEAR(body.LocalPosition().x, start.x, 0.05);
  EXPECT_NEAR(body.LocalPosition().y, start.y, 0.05);
}

// Used up, the empty jar leaves its cell to the jar with the firefly; kept (a full bar), the jar
// with the firefly waits where the firefly was, shown and touchable, for a tap once a cell is
// free. Either way the firefly takes one jar.
TEST_F(Level039Room, TheCatchIntoAFullBarIsNeverLost) {
  for (const bool jarUsedUp : {true, false}) {
    SCOPED_TRACE(jarUsedUp ? "empty jar used up" : "empty jar kept");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter();
    Entity* first = FillBarButOne(Find(kLevel), kCells);
    Entity& empty = Item("EmptyJar");
    empty.SetRemoveOnUse(jarUsedUp);
    Tap(InRoom("EmptyJar"));
    Land(kCells);

    Drag(CellPath(kCells), InRoom("Firefly"));
    Frames(2);
    Entity& jar = Item("FireflyJar");
    const engine::Vec3 caughtAt = Find(InRoom("Firefly"))->Position();
    EXPECT_FALSE(Find(InRoom("Firefly"))->ActiveSelf()) << "the firefly is in the jar";
    EXPECT_EQ(std::count(hints.completed.begin(), hints.completed.end(), Level039Controller::kJarStage), 1);
    if (jarUsedUp) {
      Land(kCells);
      EXPECT_EQ(Cell(kCells).Entity(), &jar);
    } else {
      Seconds(1);
      EXPECT_EQ(Cell(kCells).Entity(), &empty);
      EXPECT_FALSE(jar.Picked());
      EXPECT_TRUE(jar.Owner()->ActiveInHierarchy());
      EXPECT_TRUE(jar.Actor()->Touchable());
      EXPECT_NEAR(jar.Owner()->Position().x, caughtAt.x, 1e-4) << "where the firefly was";
      EXPECT_NEAR(jar.Owner()->Position().y, caughtAt.y, 1e-4);
      Context::Resolve<IInventoryController>()->RemoveEntity(first);
      Tap(ScreenOf(jar.Owner()->Position()));
      Land(1);
      EXPECT_EQ(Cell(1).Entity(), &jar);
    }
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
