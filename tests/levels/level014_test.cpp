// Room 14's bell tree where its session can't look: when each bell rings after the button's
// sound, that a leaf stays clear until its own bell, that the branches swing back to rest, and
// that a second round rings the same; and the load check that keeps each leaf on a branch of
// its own. The rounds' case finds the room in the main scene's level list and skips until it is
// listed there.
#include "levels/rooms_001_020/level014.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "level_framework/actor.h"
#include "game_run.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level014";

struct Bell {
  const char* leaf;  // the leaf's branch and name
  float at;          // seconds after the button's sound has ended
};
constexpr std::array<Bell, 5> kBells{{{"Branch02/Leaf02", 0},
                                      {"Branch05/Leaf05", 1.5f},
                                      {"Branch01/Leaf01", 3},
                                      {"Branch03/Leaf03", 4.5f},
                                      {"Branch04/Leaf04", 6}}};

TEST(Level014, EachRoundRingsTheBellsAtTheirMomentsAndShowsEachLeafOnlyAtItsOwn) {
  const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level014");
  if (id < 0) GTEST_SKIP() << "room 14 is not in the main scene's level list";
  Testing::RoomFixture game;
  game.PlayLevel(id, {.tutorial = false});
  ASSERT_TRUE(game.RunUntil([&game] { return game.ActiveLevel() != nullptr; }, 10));
  const std::string button = kRoom + "/TreeButton";
  game.Until(
      "the button's line", [&] { return game.Get<Actor>(button).Touchable(); }, 8);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t bellsBefore = static_cast<std::size_t>(game.sounds.Count("Bell"));
    // A round leaves its leaves on, clear: off again, they show when the next round switches them on.
    for (const Bell& bell : kBells) game.Find(kRoom + "/" + bell.leaf)->SetActive(false);
    game.Tap(button);
    // Every leaf's object comes on at the end of the button's sound, all in the same frame.
    game.Until(
        "the first leaf", [&] { return game.Find(kRoom + "/" + kBells[0].leaf)->ActiveSelf(); }, 3);
    const int64_t start = engine::Time::FrameCount();
    for (const Bell& bell : kBells) EXPECT_TRUE(game.Find(kRoom + "/" + bell.leaf)->ActiveSelf()) << bell.leaf;

    // Frame by frame, the first frame in which each leaf can be seen.
    std::array<int64_t, kBells.size()> seen{};
    seen.fill(-1);
    for (int frame = 0; frame < 9 * Testing::RoomFixture::kFramesPerSecond; ++frame) {
      for (std::size_t i = 0; i < kBells.size(); ++i) {
        const auto& renderer = game.Get<engine::SpriteRenderer>(kRoom + "/" + kBells[i].leaf);
        if (seen[i] < 0 && renderer.GetColor().a > 0) seen[i] = engine::Time::FrameCount() - start;
      }
      game.Frame();
    }
    std::vector<int64_t> bellFrames;
    for (std::size_t i = 0; i < game.sounds.plays.size(); ++i) {
      if (game.sounds.plays[i] == "Bell") bellFrames.push_back(game.sounds.frames[i] - start);
    }
    ASSERT_EQ(bellFrames.size(), bellsBefore + kBells.size());
    for (std::size_t i = 0; i < kBells.size(); ++i) {
      const float at = kBells[i].at * Testing::RoomFixture::kFramesPerSecond;
      EXPECT_NEAR(static_cast<double>(bellFrames[bellsBefore + i]), at, 2) << kBells[i].leaf << " rings";
      EXPECT_NEAR(static_cast<double>(seen[i]), at, 2) << kBells[i].leaf << " shows";
      // Rung and shown, the leaf is clear again and its branch back where it was.
      EXPECT_EQ(game.Get<engine::SpriteRenderer>(kRoom + "/" + kBells[i].leaf).GetColor().a, 0) << kBells[i].leaf;
      const engine::Vec3 turn = game.Find(kRoom + "/" + kBells[i].leaf)->Parent()->LocalEulerAngles();
      EXPECT_NEAR(turn.x, 0, 0.01f);
      EXPECT_NEAR(turn.y, 0, 0.01f);
      EXPECT_NEAR(turn.z, 0, 0.01f);
    }
    EXPECT_TRUE(game.Get<Actor>(button).Touchable()) << "the last leaf has faded";
  }
  EXPECT_EQ(game.sounds.Count("MechanicalButton01"), 2);
}

// A leaf whose branch another leaf swings too fails the load, naming its field.
TEST(Level014, ATemplateWithTwoLeavesOnOneBranchFailsToLoad) {
  Testing::RoomFixture game;
  std::string json = Testing::FileText(std::filesystem::path(NOLVEX_ASSET_DIR) / "Levels/Level014.json");
  const std::string own = R"("_leaf03": "Branch03/Leaf03")";
  ASSERT_NE(json.find(own), std::string::npos);
  json.replace(json.find(own), own.size(), R"("_leaf03": "Branch01/Leaf01")");
  auto room = engine::SceneData::ParseTemplate("Levels/Level014.json", json);
  try {
    engine::SceneData::Instantiate(*room, game.Find("/LevelContainer"));
    FAIL() << "the room loaded with two leaves on one branch";
  } catch (const engine::SceneDataError& error) {
    EXPECT_NE(std::string(error.what()).find("_leaf03"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
