// The rolling-digit lock beyond the board contract: what a room's session can't reach. A lock of
// two wheels from the shipped templates in its close-up, played by a finger through the real
// input path (board_stage.h).
#include "level_framework/rolling_digit_lock.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "level_framework/actor.h"
#include "level_framework/board_stage.h"
#include "level_framework/board_test.h"
#include "level_framework/popup.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

using Testing::BoardStage;

// Two wheels starting at `start`, set at `required`; each wheel mirrors its digit on a display.
std::string TwoWheels(std::array<int, 2> start, std::array<int, 2> required) {
  auto wheel = [](int i, int value) {
    const std::string v = std::to_string(value);
    return R"({"template": "props/boards/rolling_digit/wheel.json", "name": "Wheel)" + std::to_string(i) +
           R"(", "position": [)" + (i == 0 ? "-0.65" : "0.65") +
           R"(, 0], "overrides": {"Drum": {"components": {"TextRenderer": {"text": ")" + v +
           R"("}, "Level039Digit": {"_value": )" + v + R"(, "_sceneText": "Display)" + std::to_string(i) + R"("}}}}})";
  };
  auto display = [](int i, int value) {
    return R"({"name": "Display)" + std::to_string(i) + R"(", "components": [{"type": "TextRenderer", "text": ")" +
           std::to_string(value) + R"("}]})";
  };
  return R"({"objects": [{"template": "props/boards/rolling_digit/lock.json", "name": "Board",
      "overrides": {"": {"components": {"Level039KeyboardController": {
        "_digits": ["Wheels/Wheel0/Drum", "Wheels/Wheel1/Drum"], "_requiredPassowrd": [)" +
         std::to_string(required[0]) + ", " + std::to_string(required[1]) + R"(]}},
        "children": [)" +
         display(0, start[0]) + ", " + display(1, start[1]) + R"(]},
        "Wheels": {"children": [)" +
         wheel(0, start[0]) + ", " + wheel(1, start[1]) + R"(]}}}]})";
}

class RollingDigitLockTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    RegisterStageTypes();
    RegisterRollingDigitLockTypes();
  }
};

// A two-wheel lock in its close-up, shown; the success handler counts.
struct Rig : BoardStage {
  Rig(std::array<int, 2> start, std::array<int, 2> required) {
    root = Build(TwoWheels(start, required));
    lock = root->GetComponent<Level039KeyboardController>();
    popup = root->GetComponent<Popup>();
    if (!lock || !popup) throw std::runtime_error("no lock in its popup");
    lock->OnSuccess([this] { ++successes; });
    Open(*popup);
  }
  Level039Digit& Wheel(int i) { return *lock->Digits()[static_cast<std::size_t>(i)]; }
  std::string Text(int i) { return Wheel(i).GetComponent<engine::TextRenderer>()->Text(); }
  std::string Mirror(int i) {
    return root->Find("Display" + std::to_string(i))->GetComponent<engine::TextRenderer>()->Text();
  }
  bool Touchable(int i) { return Wheel(i).GetComponent<Actor>()->Touchable(); }
  float RestY(int i) { return Wheel(i).Owner()->LocalPosition().y; }
  void TapWheel(int i) { Tap(*Wheel(i).Owner()); }
  bool Settle(int i) {
    return RunUntil([this, i] { return !Wheel(i).Rolling(); });
  }

  engine::SceneObject* root = nullptr;
  Level039KeyboardController* lock = nullptr;
  Popup* popup = nullptr;
  int successes = 0;
};

// The fault this lock had: the roll that ended after another wheel's roll had set the row woke
// its wheel and reported again.
TEST_F(RollingDigitLockTest, OverlappingLastRollsReportOnceAndLeaveEveryWheelFrozen) {
  Rig s({2, 8}, {3, 9});
  s.TapWheel(0);
  s.TapWheel(1);
  ASSERT_TRUE(s.Wheel(0).Rolling() && s.Wheel(1).Rolling());
  ASSERT_TRUE(s.Settle(0));
  EXPECT_EQ(s.successes, 1) << "the first roll to end finds the row set";
  ASSERT_TRUE(s.Wheel(1).Rolling());
  ASSERT_TRUE(s.Settle(1));
  s.Frames(20);
  EXPECT_EQ(s.successes, 1);
  EXPECT_FALSE(s.Touchable(0));
  EXPECT_FALSE(s.Touchable(1)) << "the later roll must not wake its wheel";
  EXPECT_EQ(s.Text(1), "9");
  EXPECT_NEAR(s.RestY(1), 0, 1e-4);

  // A hint after the solve does nothing.
  const int clicks = s.Plays("Click");
  s.lock->ShowHint();
  s.Frames(60);
  EXPECT_EQ(s.Plays("Click"), clicks);
  EXPECT_TRUE(s.hints.completed.empty()) << "no stage either";
  EXPECT_EQ(s.successes, 1);
}

// 9 rolls to 0; the value changes at the tap, the texts in the roll; a tap on a rolling wheel
// does nothing.
TEST_F(RollingDigitLockTest, ARollChangesTheValueAtOnceAndTheTextsLater) {
  Rig s({9, 0}, {5, 5});
  s.TapWheel(0);
  EXPECT_EQ(s.Wheel(0).GetValue(), 0);
  EXPECT_EQ(s.Text(0), "9");
  EXPECT_EQ(s.Mirror(0), "9");
  EXPECT_FALSE(s.Touchable(0));
  s.Frames(2);
  s.TapWheel(0);
  EXPECT_EQ(s.Wheel(0).GetValue(), 0) << "a rolling wheel takes no tap";
  ASSERT_TRUE(s.Settle(0));
  EXPECT_EQ(s.Text(0), "0");
  EXPECT_EQ(s.Mirror(0), "0");
  EXPECT_TRUE(s.Touchable(0));
  EXPECT_EQ(s.Plays("Click"), 1);
  s.Frames(10);
  EXPECT_NEAR(s.RestY(0), 0, 1e-4) << "back at rest";
  EXPECT_EQ(s.successes, 0);
}

// The demonstration rolls only wrong wheels, waits for a player's roll, keeps rolling a wheel the
// player put wrong again, and with the row already set ends at once without a report.
TEST_F(RollingDigitLockTest, TheDemonstrationRollsOnlyWrongWheelsUntilTheRowIsSet) {
  struct Case {
    const char* name;
    std::array<int, 2> start;
    bool playerRolls;  // the player rolls wheel 0 once more as the demonstration's first roll ends
    int clicks;        // rolls in all, the player's included
  };
  // Set at 3 0.
  const Case cases[] = {
      {"already set", {3, 0}, false, 0},
      {"matching wheel kept", {3, 8}, false, 2},
      {"player puts a set wheel wrong", {2, 9}, true, 1 + 1 + 9 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig s(c.start, {3, 0});
    const bool set = s.lock->Set();
    s.lock->ShowHint();
    bool keptRolled = false;
    bool tapped = false;
    for (int frame = 0; frame < 600 && !s.lock->Complete(); ++frame) {
      if (c.playerRolls && !tapped && s.Plays("Click") == 1 && !s.Wheel(0).Rolling()) {
        ASSERT_EQ(s.Wheel(0).GetValue(), 3);
        s.TapWheel(0);
        tapped = true;
      }
      keptRolled = keptRolled || (!c.playerRolls && s.Wheel(0).Rolling());
      s.Frames(1);
    }
    s.Frames(60);
    EXPECT_FALSE(keptRolled) << "a matching wheel rolled";
    EXPECT_EQ(s.Plays("Click"), c.clicks);
    EXPECT_EQ(s.successes, set ? 0 : 1);
    EXPECT_EQ(s.lock->Complete(), !set);
    EXPECT_EQ(s.hints.completed, std::vector<std::string>{"EnterPassword"});
  }
}

// The close-up goes in the middle of a roll: the wheel rests showing its digit, touchable; and
// a row that roll set counts once the close-up has gone.
TEST_F(RollingDigitLockTest, ARollCutShortByTheCloseStillSetsTheRow) {
  Rig s({3, 8}, {3, 0});
  s.TapWheel(1);
  ASSERT_TRUE(s.Wheel(1).Rolling());
  s.root->SetActive(false);
  EXPECT_FALSE(s.Wheel(1).Rolling());
  EXPECT_EQ(s.Text(1), "9");
  EXPECT_EQ(s.Mirror(1), "9");
  EXPECT_FLOAT_EQ(s.RestY(1), 0);
  EXPECT_TRUE(s.Touchable(1));
  s.root->SetActive(true);
  s.Frames(20);
  EXPECT_EQ(s.successes, 0) << "not set";

  s.TapWheel(1);
  ASSERT_TRUE(s.Wheel(1).Rolling());
  s.popups->ClosePopup();
  ASSERT_TRUE(s.RunUntil([&s] { return s.successes > 0; }));
  EXPECT_FALSE(s.root->ActiveSelf());
  EXPECT_EQ(s.Text(1), "0");
  EXPECT_FALSE(s.Touchable(1));
  s.Frames(20);
  EXPECT_EQ(s.successes, 1);
}

// Scene data that can't make a lock fails the load naming the field.
TEST_F(RollingDigitLockTest, ABadRowFailsTheLoad) {
  struct Case {
    std::string text;
    const char* field;
  };
  const Case cases[] = {
      {R"({"objects": [{"template": "props/boards/rolling_digit/lock_4.json", "name": "Board", "overrides": {"":
          {"components": {"Level039KeyboardController": {"_requiredPassowrd": [1, 2, 3]}}}}}]})",
       "_requiredPassowrd"},
      {R"({"objects": [{"template": "props/boards/rolling_digit/lock_4.json", "name": "Board", "overrides": {"":
          {"components": {"Level039KeyboardController": {"_requiredPassowrd": [1, 2, 3, 10]}}}}}]})",
       "_requiredPassowrd"},
      {R"({"objects": [{"template": "props/boards/rolling_digit/lock_4.json", "name": "Board", "overrides": {
          "Wheels/Wheel2/Drum": {"components": {"Level039Digit": {"_value": -1}}}}}]})",
       "_value"},
  };
  BoardStage s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      s.Build(c.text);
      ADD_FAILURE() << "loaded";
    } catch (const engine::SceneDataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
