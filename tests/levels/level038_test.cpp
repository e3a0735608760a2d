// Room 38 where its session can't look: what each call does to a lamp button in each of its
// states, the blink's fade, a lever wound all the way while the finger still holds it (a script's
// straight drag turns it less than half a turn), and the bought hint: from rest it winds the lever
// to the top with the unwinding held, from a running unwinding it winds on from there, and after
// the solve it does nothing. Until the room is in the main scene's level list the cases skip.
#include "levels/rooms_021_040/level038.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "level_framework/actor.h"
#include "level_framework/hints.h"
#include "level_framework/touch_handlers.h"
#include "room_contract.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRoom = "/LevelContainer/Level038";
constexpr int kButtons = 4;
constexpr float kKnobRadius = 0.8f;  // from the hub to the lever's knob
using ButtonState = Level038Button::States;

class Level038 : public ::testing::Test, protected Testing::RoomFixture {
 protected:
  void SetUp() override {
    id_ = Testing::ListedId(NOLVEX_ASSET_DIR, "Level038");
    if (id_ < 0) GTEST_SKIP() << "room 38 is not in the main scene's level list";
    Preferences().SetCrystalsBalance(5);
    PlayLevel(id_, {.tutorial = false});
    ASSERT_TRUE(RunUntil([this] { return ActiveLevel() != nullptr; }, 10));
    ASSERT_TRUE(RunUntil([this] { return Lever().Actor()->Touchable(); }, 6)) << "both lines reach the lever";
  }

  std::string InRoom(const std::string& path) { return std::string(kRoom) + "/" + path; }
  Level038Controller& Room() { return Get<Level038Controller>(kRoom); }
  RotateHandler& Lever() { return Get<RotateHandler>(InRoom("Clockwork/Lever")); }
  float LeverAngle() { return Lever().GetNormalizedAngle(); }
  float LeverRadius() { return Get<engine::CircleCollider2D>(InRoom("Clockwork/Lever")).Radius(); }
  Level038Button& Button(int i) { return Get<Level038Button>(InRoom("Panel/Button0" + std::to_string(i))); }
  bool AllButtons(ButtonState state) {
    for (int i = 0; i < kButtons; ++i) {
      if (Button(i).State() != state) return false;
    }
    return true;
  }
  // Where the knob is when the lever stands at `degrees` (0 up, counterclockwise).
  engine::Vec2 Knob(float degrees) {
    const engine::Vec3 hub = Find(InRoom("Clockwork/Lever"))->Position();
    const float a = (90 + degrees) * 3.14159265f / 180;
    return ScreenOf(engine::Vec3{hub.x + kKnobRadius * std::cos(a), hub.y + kKnobRadius * std::sin(a), hub.z});
  }
  // Presses the knob at rest and turns it round to `degrees` in steps of at most 10, still held.
  void WindHeld(float degrees) {
    pointer.Press(Knob(0));
    for (float d = 10; d < degrees; d += 10) pointer.MoveTo(Knob(d));
    pointer.MoveTo(Knob(degrees));
  }
  void Wind(float degrees) {
    WindHeld(degrees);
    pointer.Release();
  }
  // Frames until the lever stands at rest again; how many.
  int FramesToRest() {
    int frames = 0;
    while (!Lever().Enabled() && !Room().Solved() && frames < 400) {
      Frame();
      ++frames;
    }
    return frames;
  }
  bool DoorOpen() { return TopDialog() == "LevelComplete"; }

  int id_ = -1;
};

// ---- a button, call by call ----

enum class Call { TurnOn, TurnOff, Tap };
struct ButtonCase {
  const char* name;
  std::vector<Call> before;  // calls that set the button up, each given a frame
  Call call;
  ButtonState after;
  int levers;  // "Lever" plays, all told
};
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << c.name;
}

class Level038Calls : public Level038, public ::testing::WithParamInterface<ButtonCase> {
 protected:
  void Do(Call call) {
    Level038Button& button = Button(1);
    if (call == Call::TurnOn) button.TurnOn();
    if (call == Call::TurnOff) button.TurnOff();
    if (call == Call::Tap) button.Tap();
  }
};

TEST_P(Level038Calls, EachCallDoesWhatTheButtonsStateAllows) {
  const ButtonCase& c = GetParam();
  sounds.Clear();
  for (Call call : c.before) {
    Do(call);
    Frame();
  }
  Do(c.call);
  EXPECT_EQ(Button(1).State(), c.after);
  EXPECT_EQ(sounds.Count("Lever"), c.levers);
  Frames(2);
  if (c.after == ButtonState::Idle) {
    EXPECT_FLOAT_EQ(Button(1).LightAlpha(), 0);
  } else if (c.after == ButtonState::Activated) {
    EXPECT_FLOAT_EQ(Button(1).LightAlpha(), 1);
  } else {
    EXPECT_LE(Button(1).LightAlpha(), Level038Button::kBlinkAlpha);
  }
  for (int i : {0, 2, 3}) EXPECT_EQ(Button(i).State(), ButtonState::Idle) << "the others stay dark";
}

INSTANTIATE_TEST_SUITE_P(
    Room, Level038Calls,
    ::testing::Values(
        ButtonCase{"ATapOnADarkButtonDoesNothing", {}, Call::Tap, ButtonState::Idle, 0},
        ButtonCase{"ATapLightsABlinkingButton", {Call::TurnOn}, Call::Tap, ButtonState::Activated, 1},
        ButtonCase{"ATapOnALitButtonClicksAgain", {Call::TurnOn, Call::Tap}, Call::Tap, ButtonState::Activated, 2},
        ButtonCase{"TurningOffADarkButtonDoesNothing", {}, Call::TurnOff, ButtonState::Idle, 0},
        ButtonCase{"TurningOffDarkensALitButton", {Call::TurnOn, Call::Tap}, Call::TurnOff, ButtonState::Idle, 1},
        ButtonCase{"TurningOffDarkensABlinkingButton", {Call::TurnOn}, Call::TurnOff, ButtonState::Idle, 0},
        ButtonCase{"TurningOnALitButtonBlinksItAgain", {Call::TurnOn, Call::Tap}, Call::TurnOn, ButtonState::Blink, 1}),
    [](const ::testing::TestParamInfo<ButtonCase>& param) { return std::string(param.param.name); });

// A blink's first step turns the light on at the alpha it had; from then on it fades from about
// 0.4 to nothing over a half period and back in over the next. Each blink draws its own half
// period, so the buttons blink out of step.
TEST_F(Level038, ABlinkFadesOutAndInAtAHalfPeriodOfItsOwn) {
  Button(0).TurnOn();
  Button(0).Tap();
  Frame();
  ASSERT_FLOAT_EQ(Button(0).LightAlpha(), 1);
  std::set<float> halfPeriods;
  for (int i = 0; i < kButtons; ++i) {
    Button(i).TurnOn();
    EXPECT_GE(Button(i).BlinkSpeed(), Level038Button::kMinBlinkSpeed);
    EXPECT_LE(Button(i).BlinkSpeed(), Level038Button::kMaxBlinkSpeed);
    halfPeriods.insert(Button(i).BlinkSpeed());
  }
  EXPECT_GT(halfPeriods.size(), 1u) << "every blink draws a half period of its own";
  EXPECT_FLOAT_EQ(Button(0).LightAlpha(), 1) << "the new blink's dark start waits for its first step";
  EXPECT_FALSE(Button(0).Visible());

  Frame();
  EXPECT_TRUE(Button(0).Visible()) << "the first step turns the light on";
  EXPECT_LE(Button(0).LightAlpha(), Level038Button::kBlinkAlpha);
  // Sampled every frame for three half periods: the alpha stays within [0, 0.4], falls while the
  // light is on and rises while it is off, and goes nearly all the way each way.
  const float half = Button(0).BlinkSpeed();
  float previous = Button(0).LightAlpha();
  float highest = 0;
  float lowest = 1;
  bool fell = false;
  bool rose = false;
  for (int frame = 0; frame < static_cast<int>(3 * half * kFramesPerSecond); ++frame) {
    const bool on = Button(0).Visible();
    Frame();
    const float alpha = Button(0).LightAlpha();
    ASSERT_GE(alpha, 0);
    ASSERT_LE(alpha, Level038Button::kBlinkAlpha + 1e-6f);
    if (Button(0).Visible() == on && on) fell = fell || alpha < previous;
    if (Button(0).Visible() == on && !on) rose = rose || alpha > previous;
    highest = std::max(highest, alpha);
    lowest = std::min(lowest, alpha);
    previous = alpha;
  }
  EXPECT_TRUE(fell);
  EXPECT_TRUE(rose);
  EXPECT_GT(highest, 0.3f);
  EXPECT_LT(lowest, 0.1f);
}

// ---- the lever ----

// Wound to the top with the finger still on it, the lever is let go at once: the buttons blink,
// its collider is its own size again, and it unwinds at 50 degrees a second (5.4 s from the top)
// whatever the finger does. Back at
// rest, with no button lit, every button goes dark and the lever takes the finger again.
TEST_F(Level038, WoundToTheTopTheLeverIsLetGoThoughStillHeld) {
  const float radius = LeverRadius();
  WindHeld(Room().MaxAngle() + 5);  // the finger a little past the stop
  EXPECT_FALSE(Lever().Enabled()) << "let go at the top";
  EXPECT_TRUE(AllButtons(ButtonState::Blink));
  EXPECT_FLOAT_EQ(LeverRadius(), radius) << "the grown collider of the held lever is its own size again";
  EXPECT_NEAR(LeverAngle(), Room().MaxAngle(), 4) << "two frames' unwinding at most";
  const float angle = LeverAngle();
  pointer.MoveTo(Knob(280));
  pointer.MoveTo(Knob(200));
  EXPECT_LT(LeverAngle(), angle) << "the finger no longer turns it";
  const int frames = FramesToRest() + 2;  // the two moves
  EXPECT_NEAR(frames, angle / Room().LeverSpeed() * kFramesPerSecond, 1) << "50 degrees a second";
  EXPECT_FLOAT_EQ(LeverAngle(), 0);
  EXPECT_TRUE(Lever().Enabled());
  EXPECT_TRUE(AllButtons(ButtonState::Idle));
  pointer.Release();
  Frames(3);
  EXPECT_FALSE(Room().Solved());
  EXPECT_TRUE(Lever().Enabled());
  EXPECT_TRUE(AllButtons(ButtonState::Idle)) << "let go at rest, the blink lasts a frame";
  // Wound again, with every button lit on the way down, it opens the door.
  Wind(120);
  for (int i = 0; i < kButtons; ++i) Tap(InRoom("Panel/Button0" + std::to_string(i)));
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

// ---- the bought hint ----

struct HintCase {
  const char* name;
  float wound;  // the player's wind before the hint; 0: none
  int lit;      // buttons the player lit before it
};
void PrintTo(const HintCase& c, std::ostream* os) {
  *os << c.name;
}

class Level038Hint : public Level038, public ::testing::WithParamInterface<HintCase> {};

// The hint winds the lever forward to the top while the unwinding waits, so the lever takes no
// finger and no button is judged on the way; let go at the top, the buttons are tapped one by
// one and the room opens once.
TEST_P(Level038Hint, TheHintWindsTheLeverToTheTopAndTapsEveryButton) {
  const HintCase& c = GetParam();
  if (c.wound > 0) {
    Wind(c.wound);
    for (int i = 0; i < c.lit; ++i) Tap(InRoom("Panel/Button0" + std::to_string(i)));
    ASSERT_FALSE(Lever().Enabled());
  }
  const float from = LeverAngle();
  Room().ShowHint();
  EXPECT_TRUE(HintsController::Default()->StageCompleted(0)) << "a second hint sells nothing";
  float previous = from;
  for (int frame = 0; frame < static_cast<int>(Level038Controller::kWindWait * kFramesPerSecond) - 1; ++frame) {
    Frame();
    ASSERT_FALSE(Lever().Enabled()) << "frame " << frame << ": the lever takes the finger in the wind";
    ASSERT_GE(LeverAngle() + 1e-3f, previous) << "frame " << frame << ": the lever turns back in the wind";
    ASSERT_FALSE(Room().Solved());
    previous = LeverAngle();
  }
  EXPECT_FLOAT_EQ(LeverAngle(), Room().MaxAngle()) << "full when let go";
  ASSERT_TRUE(RunUntil([this] { return AllButtons(ButtonState::Blink) || AllButtons(ButtonState::Activated); }, 0.2f));
  ASSERT_TRUE(RunUntil([this] { return AllButtons(ButtonState::Activated); }, 2)) << "every button tapped";
  EXPECT_GT(LeverAngle(), 180) << "tapped while the lever is still high";
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 12));
  Seconds(2);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

INSTANTIATE_TEST_SUITE_P(Room, Level038Hint,
                         ::testing::Values(HintCase{"FromRest", 0, 0}, HintCase{"DuringAnUnwinding", 100, 2}),
                         [](const ::testing::TestParamInfo<HintCase>& param) { return std::string(param.param.name); });

// Solved by hand, the room sells no hint, and a hint shown after the solve winds nothing, lights
// nothing and ends nothing twice.
TEST_F(Level038, AHintAfterTheSolveDoesNothing) {
  Wind(120);
  for (int i = 0; i < kButtons; ++i) Tap(InRoom("Panel/Button0" + std::to_string(i)));
  ASSERT_TRUE(RunUntil([this] { return Room().Solved(); }, 5));
  EXPECT_TRUE(Room().CompletionStarted());
  EXPECT_TRUE(HintsController::Default()->StageCompleted(0));
  const int levers = sounds.Count("Lever");
  const int balance = Preferences().CrystalsBalance();
  Room().ShowHint();  // as the hint's trigger does
  Tap("/UI/Screens/Game/Inventory/HintButton/Button");
  Frames(30);
  EXPECT_FALSE(Room().Demonstrating());
  EXPECT_FLOAT_EQ(LeverAngle(), 0);
  EXPECT_TRUE(AllButtons(ButtonState::Activated)) << "no blink starts again";
  ASSERT_TRUE(RunUntil([this] { return DoorOpen(); }, 10));
  Seconds(2);
  EXPECT_EQ(sounds.Count("Lever"), levers);
  EXPECT_EQ(Preferences().CrystalsBalance(), balance);
  EXPECT_EQ(sounds.Count("PuzzleSolved"), 1);
  EXPECT_EQ(sounds.Count("PowerPlugging"), 3) << "the panel, the clockwork and the lock, once each";
  EXPECT_EQ(sounds.Count("LevelDoorOpen"), 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
