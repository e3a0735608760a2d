// Room 35 where its session can't look: bursts timed alike at both frame rates the game runs at,
// and the bought hint that taps the code: bought before the box has power, bought twice, bought
// over a half-typed code, and bought after the solve. The room is found in the main scene's level
// list; until it is listed there the room cases skip.
#include "levels/rooms_021_040/level035.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "level_framework/keyboard.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

const std::string kRoom = "/LevelContainer/Level035";

// Taps at the given times (seconds), stepped at `dt` a frame for `seconds`: what went in, and
// the time of each entry. A tap lands in the first frame that starts at or after its time.
struct Entered {
  std::u16string digits;
  std::vector<double> at;
};
Entered Play(const std::vector<double>& taps, double dt, double seconds = 4) {
  Level035Bursts bursts;
  Entered out;
  std::size_t next = 0;
  const int frames = static_cast<int>(std::lround(seconds / dt));
  for (int f = 0; f < frames; ++f) {
    const double now = f * dt;
    while (next < taps.size() && taps[next] <= now + 1e-9) {
      bursts.Tap();
      ++next;
    }
    // The frame's own step, as the room's per-frame handler runs after the frame's taps.
    if (auto digit = bursts.Step(static_cast<float>(dt))) {
      out.digits += *digit;
      out.at.push_back(now);
    }
  }
  return out;
}

TEST(Level035Bursts, GapsUnderHalfASecondAddUpAndAPauseEntersTheSameDigitsAtBothFrameRates) {
  const struct {
    const char* what;
    std::vector<double> taps;
    std::u16string digits;
  } cases[] = {
      {"one tap", {0}, u"1"},
      {"three taps 0.3 s apart", {0, 0.3, 0.6}, u"3"},
      {"gaps just under the pause", {0, 0.45, 0.9}, u"3"},
      {"a gap past the pause splits the burst", {0, 0.6}, u"11"},
      {"3, 1, 4 as the hint taps them", {0, 0.3, 0.6, 1.6, 2.6, 2.9, 3.2, 3.5}, u"314"},
      {"ten taps go beyond 9", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, u":"},
  };
  for (double dt : {0.033, 1.0 / 60}) {
    for (const auto& c : cases) {
      EXPECT_EQ(Play(c.taps, dt, 5).digits, c.digits) << c.what << " at " << dt << " s a frame";
    }
  }
}

TEST(Level035Bursts, HalfASecondOfFramesEndsTheBurstOnItsLastFrameNotOneLater) {
  // 30 frames of 1/60 s sum to a hair under 0.5 in floating point; 16 of 0.033 s pass it.
  for (const auto& [dt, frames] :
       {std::pair{1.0 / 60, 30}, std::pair{double{1.0f / 60}, 30}, std::pair{0.033, 16}, std::pair{0.1, 5}}) {
    Level035Bursts bursts;
    bursts.Tap();
    bursts.Tap();
    for (int f = 1; f < frames; ++f) ASSERT_FALSE(bursts.Step(dt)) << dt << " s a frame, frame " << f;
    EXPECT_EQ(bursts.Step(dt), u'2') << dt << " s a frame";
    EXPECT_FALSE(bursts.Dirty());
    EXPECT_FALSE(bursts.Step(dt)) << "nothing more once entered";
  }
}

class Level035 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    const int id = Testing::ListedId(NOLVEX_ASSET_DIR, "Level035");
    if (id < 0) GTEST_SKIP() << "room 35 is not in the main scene's level list";
    PlayLevel(id, {.tutorial = false});
    Until("the room has started", [this] { return ActiveLevel() != nullptr; });
  }

  Level035Controller& Room() { return Get<Level035Controller>(kRoom); }
  KeyboardController& Box() { return Get<KeyboardController>(kRoom + "/CodeBox"); }
  void UntilPowered() {
    Until(
        "the code box has power", [this] { return Box().GetState() == KeyboardController::State::RequestPassword; }, 6);
  }
  void UntilDoor() {
    Until(
        "the door has opened", [this] { return TopDialog() == "LevelComplete"; }, 15);
  }
  // Eight taps: the code's three bursts.
  static constexpr int kCodeTaps = 3 + 1 + 4;
};

// Bought at once, the hint's taps wait for the line instead of going into a dark box.
TEST_F(Level035, AHintBoughtBeforeTheBoxHasPowerStillTapsTheWholeCode) {
  ASSERT_NE(Box().GetState(), KeyboardController::State::RequestPassword);
  Room().ShowHint();
  Seconds(0.5f);
  EXPECT_EQ(sounds.Count("Click"), 0) << "no tap into the dark box";
  UntilDoor();
  EXPECT_EQ(sounds.Count("Click"), kCodeTaps);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
}

// A burst the player left open, and a wrong digit already in the box, spoil nothing the hint taps.
TEST_F(Level035, AHintOverAHalfTypedCodeStartsTheCodeAfresh) {
  UntilPowered();
  Room().TapButton();
  Seconds(0.7f);  // "1": not the code's start, the box fails and clears
  Room().TapButton();
  Room().TapButton();
  Room().TapButton();
  Seconds(0.7f);  // "3": a good start, in the box
  ASSERT_EQ(Box().Input(), u"3");
  Room().TapButton();  // an open burst
  Room().ShowHint();
  UntilDoor();
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
}

// A second crystal spent while the taps go on starts no second rhythm over the first, and one
// spent after the solve taps nothing and ends nothing again.
TEST_F(Level035, AHintWhileTappingOrAfterTheSolveAddsNoTaps) {
  UntilPowered();
  Room().ShowHint();
  Seconds(1.2f);
  Room().ShowHint();
  UntilDoor();
  EXPECT_EQ(sounds.Count("Click"), kCodeTaps);
  Room().ShowHint();
  Seconds(6);
  EXPECT_EQ(sounds.Count("Click"), kCodeTaps);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
