// Room 33's projector where its session can't look: the picture asked for again, as the
// projector's scene tap asks, while one shows or the projector rests, and before there is a
// spool. The room is found in the main scene's level list; until it is listed there the cases
// skip.
#include "levels/rooms_021_040/level033.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/renderers.h"
#include "level_framework/actor.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kLevel = "/LevelContainer/Level033";

class Level033Room : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level033");
    if (id_ < 0) GTEST_SKIP() << "room 33 is not in the main scene's level list";
    EnterAfresh<Level033Controller>(id_, kLevel, {.tutorial = false});
  }
  std::string InRoom(const std::string& path) { return kLevel + "/" + path; }
  Level033Controller& Room() { return Get<Level033Controller>(kLevel); }
  // The picture fades in and out on its own renderer.
  bool PictureOn() {
    return Find(InRoom("Picture"))->ActiveSelf() && Get<engine::SpriteRenderer>(InRoom("Picture")).GetColor().a > 0;
  }
  bool ProjectorTouchable() { return Get<Actor>(InRoom("Projector")).Touchable(); }
  void MountSpool() {
    Tap(InRoom("SpoolShelf/Spool"));
    Land(1);
    Drag(CellPath(1), InRoom("Projector/Reel"));
    Until(
        "the picture", [this] { return PictureOn(); }, 2);
  }

  int id_ = -1;
};

TEST_F(Level033Room, NoPictureWithoutASpool) {
  Room().Project();
  Seconds(0.5f);
  EXPECT_FALSE(PictureOn());
  EXPECT_FALSE(Room().Projecting());
  EXPECT_FALSE(Get<Actor>(InRoom("Wall")).Touchable());
}

// Asked for at every frame of a showing, the projector still runs one picture: on for its time,
// off for the rest, touchable only at the end; then a tap shows it once more.
TEST_F(Level033Room, OnePictureAtATime) {
  MountSpool();
  const int show = static_cast<int>(Level033Controller::kPictureTime * kFramesPerSecond);
  const int rest = static_cast<int>(Level033Controller::kProjectorRestTime * kFramesPerSecond);
  const int fade = kFramesPerSecond;  // the hide's fade-out, with room to spare
  // A few frames short of the end: the routine started a frame or two before the picture showed.
  for (int frame = 0; frame < show + rest - 4; ++frame) {
    Room().Project();
    Frame();
    ASSERT_FALSE(ProjectorTouchable()) << "frame " << frame;
    if (frame > show + fade) {
      ASSERT_FALSE(PictureOn()) << "a second picture at frame " << frame;
    }
  }
  Until(
      "the projector's rest", [this] { return ProjectorTouchable(); }, 1);
  EXPECT_FALSE(Room().Projecting());
  Tap(InRoom("Projector"));
  Until(
      "the picture again", [this] { return PictureOn(); }, 1);
  EXPECT_FALSE(ProjectorTouchable());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
