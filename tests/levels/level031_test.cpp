// Room 31 in the real main scene, where its session cannot look: the ray's brightness and its
// inclusive bound, the web burnt once however often the ray comes back to it, and the monocle
// out of reach while it glides home. The room is found in the main scene's level list; until it
// is listed there the cases skip.
#include "levels/rooms_021_040/level031.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/context.h"
#include "core/hints.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "level_framework/actor.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level031";

struct Spot {
  float distance;
  float brightness;
  bool burns;
};

// Brightness falls off linearly over a unit and is never negative; 0.9 itself burns.
TEST(Level031Brightness, FallsOffOverAUnitAndBurnsFromTheBoundOn) {
  for (const Spot& spot :
       {Spot{0, 1, true}, Spot{0.05f, 0.95f, true}, Spot{0.1f, 0.9f, true}, Spot{0.1001f, 0.8999f, false},
        Spot{0.5f, 0.5f, false}, Spot{1, 0, false}, Spot{3, 0, false}}) {
    SCOPED_TRACE(spot.distance);
    const float brightness = Level031Controller::Brightness(spot.distance);
    EXPECT_NEAR(brightness, spot.brightness, 1e-6f);
    EXPECT_EQ(Level031Controller::Burns(brightness), spot.burns);
  }
  EXPECT_TRUE(Level031Controller::Burns(Level031Controller::kBurnBrightness));
  EXPECT_FALSE(Level031Controller::Burns(std::nextafter(Level031Controller::kBurnBrightness, 0.0f)));
}

class Level031Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level031");
    if (id < 0) GTEST_SKIP() << "room 31 is not in the main scene's level list";
    Testing::Replace<IHintsController>(&hints);
    EnterAfresh<Level031Controller>(id, kLevel, {.tutorial = false});
    home_ = Find(InRoom("Monocle"))->LocalPosition();
  }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Level031Controller& Room() { return Get<Level031Controller>(kLevel); }
  engine::SpriteRenderer& Ray() { return Get<engine::SpriteRenderer>(InRoom("Monocle/Ray")); }
  Actor& Monocle() { return Get<Actor>(InRoom("Monocle")); }
  // Where the finger goes for the ray's spot to fall `off` world units right of the web's middle.
  engine::Vec2 FingerFor(float off) {
    const engine::Vec3 spotFromMonocle = Find(InRoom("Monocle/Ray"))->Position() - Find(InRoom("Monocle"))->Position();
    const engine::Vec3 web = Find(InRoom("Web"))->Position();
    return ScreenOf(engine::Vec3{web.x + off - spotFromMonocle.x,
                                 web.y - spotFromMonocle.y - DragHandler::DISTANCE_FROM_FINGER, 0});
  }
  int Completed(const std::string& stage) {
    return static_cast<int>(std::count(hints.completed.begin(), hints.completed.end(), stage));
  }

  Testing::RecordingHints hints;
  engine::Vec3 home_;
};

// The ray brightens as its spot nears the web's middle; the web burns on the first pass only,
// and a later pass, in the same hold or the next, brightens the ray as before and nothing more.
TEST_F(Level031Room, TheWebBurnsOnceHoweverOftenTheRayComesBack) {
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(hold);
    pointer.Press(ScreenOf(InRoom("Monocle")));
    EXPECT_TRUE(Ray().Enabled());
    EXPECT_EQ(Ray().GetColor().a, 0) << "dark until the monocle moves";
    // The first move only starts the drag.
    pointer.MoveTo(FingerFor(1.5f));
    EXPECT_EQ(Ray().GetColor().a, 0);
    pointer.MoveTo(FingerFor(0.5f));
    EXPECT_NEAR(Ray().GetColor().a, 0.5f, 0.02f);
    EXPECT_EQ(Room().WebBurnt(), hold > 0) << "half bright burns nothing";
    pointer.MoveTo(FingerFor(0));
    EXPECT_GT(Ray().GetColor().a, 0.98f);
    EXPECT_TRUE(Room().WebBurnt());
    if (hold == 0) Shot("level031_ray_on_web");
    pointer.MoveTo(FingerFor(0.6f));
    pointer.MoveTo(FingerFor(0.02f));
    EXPECT_GT(Ray().GetColor().a, 0.95f);
    pointer.Release();
    Until(
        "the monocle is back", [this] { return Monocle().Touchable(); }, 2);
  }
  EXPECT_EQ(sounds.Count("WindShort"), 1);
  EXPECT_EQ(sounds.Count("CoinDrop"), 1);
  EXPECT_EQ(Completed(Level031Controller::kMoveLensStage), 1);
  EXPECT_FALSE(Get<Actor>(InRoom("Web")).Touchable());
  EXPECT_TRUE(Get<Actor>(InRoom("Socket/Crystal")).Touchable());
  Seconds(1);
  EXPECT_TRUE(Find(InRoom("FallingKey/Key"))->ActiveInHierarchy());
}

// Let go anywhere, the monocle glides home in half a second with its ray off, and a press
// meanwhile neither grabs it nor lights the ray.
TEST_F(Level031Room, TheMonocleCannotBeGrabbedWhileItGlidesHome) {
  pointer.Press(ScreenOf(InRoom("Monocle")));
  pointer.MoveTo(ScreenOf(InRoom("Chest")));
  pointer.Release();
  EXPECT_FALSE(Ray().Enabled());
  EXPECT_FALSE(Monocle().Touchable());
  Frames(5);
  const engine::Vec3 gliding = Find(InRoom("Monocle"))->LocalPosition();
  EXPECT_GT(engine::Vec3::Distance(gliding, home_), 0.1f) << "still on its way";
  pointer.Press(ScreenOf(InRoom("Monocle")));
  pointer.MoveTo(FingerFor(0));
  EXPECT_FALSE(Ray().Enabled());
  EXPECT_FALSE(Room().WebBurnt()) << "a press during the glide takes no drag";
  pointer.Release();
  Until(
      "the monocle is back", [this] { return Monocle().Touchable(); }, 1);
  EXPECT_LT(engine::Vec3::Distance(Find(InRoom("Monocle"))->LocalPosition(), home_), 1e-4f);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
