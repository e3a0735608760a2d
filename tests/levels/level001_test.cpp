// Room 1 in the real main scene, started through the level list and played with touches: the
// opening dialogue, the first line, the lever and the door, with tutorials and sounds on and off.
#include "levels/rooms_001_020/level001.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "core/translations.h"
#include "engine/audio.h"
#include "engine/probes.h"
#include "level_framework/hints.h"
#include "level_framework/power_view.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

using States = Level001Controller::States;

constexpr int kFramesPerSecond = Testing::RoomFixture::kFramesPerSecond;
const std::string kRoom = "/LevelContainer/Level001";

using Settings = Testing::RoomStart;

// One visit of room 1 from a fresh start of the game. Every frame notes which of the room's
// sounds are playing, so a test can say in which frame a sound began and ended.
class RoomVisit : public Testing::RoomFixture {
 public:
  explicit RoomVisit(Settings settings) {
    Engine().AddHook(engine::FramePhase::LateUpdate, [this] { NoteSounds(); });
    PlayLevel(1, settings);
    if (!RunUntil([this] { return Bubble("Zemenes"); }, 10)) throw std::runtime_error("the intro never began");
  }

  Level001Controller& Room() { return Get<Level001Controller>(kRoom); }
  Level001Lever& Lever() { return Get<Level001Lever>(kRoom + "/Lever"); }
  bool In(States state) { return Room().CurrentStateEquals(state); }
  float LeverAngle() { return Find(kRoom + "/Lever")->LocalEulerAngles().z; }

  void TapLever() { Tap(kRoom + "/Lever"); }
  // Closes the speech bubble the way a player does: a tap on the room.
  void TapWall() { Tap(engine::Vec2{270, 560}); }

  // The speaker whose bubble is up, if that is `name`.
  bool Bubble(const std::string& name) { return Find("/UI/Screens/Game/Characters/" + name)->ActiveInHierarchy(); }

  // Closes the four lines and waits for the room to start.
  void FinishIntro() {
    for (int line = 0; line < 4; ++line) {
      TapWall();
      Seconds(0.6f);
    }
    if (!RunUntil([this] { return In(States::Initial); })) throw std::runtime_error("the room never started");
  }
  // Waits for the lever to be usable and closes its record when there is one.
  void ReachLever() {
    FinishIntro();
    if (!RunUntil([this] { return In(States::HandleLever); })) throw std::runtime_error("the lever never woke");
    if (!ShownRecord().empty()) {
      Seconds(0.5f);
      Tap("/UI/Tutorials/Container/RecordLever/Panel/CloseButton");
      Seconds(0.5f);
    }
  }

  struct Span {
    int begin = -1, end = -1;  // frames: the first it played in, the first it no longer did
  };
  // Each play of the sound, in order.
  const std::vector<Span>& Plays(const std::string& name) { return plays_[name]; }
  bool Playing(const std::string& name) {
    const auto& spans = plays_[name];
    return !spans.empty() && spans.back().end < 0;
  }
  int64_t Frame() const { return frame_; }

 private:
  void NoteSounds() {
    ++frame_;
    auto* audio = Scene().FindObjectOfType<AudioController>();
    for (const char* name : {"PowerPlugging", "Clockword", "MetalCreak", "MechanicalButton01", "LevelDoorOpen",
                             "LockBigOpen", "Applauds"}) {
      int count = 0;
      for (const auto& task : audio->ExecutingTasks()) {
        // A task waiting out its start delay is handed out but not heard yet.
        count += task->Name() == name && task->Source() && task->Source()->IsPlaying() ? 1 : 0;
      }
      auto& spans = plays_[name];
      int open = 0;
      for (const Span& s : spans) open += s.end < 0 ? 1 : 0;
      for (; open < count; ++open) spans.push_back({static_cast<int>(frame_), -1});
      for (auto it = spans.begin(); it != spans.end() && open > count; ++it) {
        if (it->end < 0) {
          it->end = static_cast<int>(frame_);
          --open;
        }
      }
    }
  }

  std::map<std::string, std::vector<Span>> plays_;
  int64_t frame_ = 0;
};

const Settings kAllSettings[] = {{true, true}, {false, true}, {true, false}, {false, false}};

std::string Describe(Settings s) {
  return std::string("tutorial ") + (s.tutorial ? "on" : "off") + ", sounds " + (s.sounds ? "on" : "off");
}

TEST(Level001Test, TheIntroIsFourLinesByZemenesAndBartWhileTheLeverTakesNoTouch) {
  RoomVisit room({});
  ITranslationsController& translations = *Context::Resolve<ITranslationsController>();
  const char* speakers[] = {"Zemenes", "Bart", "Zemenes", "Bart"};
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(room.RunUntil([&] { return room.Bubble(speakers[line]); }, 3));
    const std::string key = RoomScript::DialogKey(1, line);
    const std::string text = translations.GetTranslatedText(key);
    EXPECT_NE(text, key) << "the line has a text";
    EXPECT_EQ(engine::Probes::TextOf(*room.Find("/UI/Screens/Game/Characters/" + std::string(speakers[line]) + "/Text"))
                  .value_or(""),
              text);
    EXPECT_FALSE(room.In(States::Initial)) << "no state before the last line is closed";
    // A tap on the lever only closes the line: the scene takes no touches during the intro.
    room.TapLever();
    room.Seconds(0.6f);
    EXPECT_EQ(room.Lever().RotationIndex(), Level001Lever::LEVER_INITIAL_ROTATION);
    EXPECT_FALSE(room.Lever().Locked());
    EXPECT_TRUE(room.Plays("Clockword").empty());
  }
  ASSERT_TRUE(room.RunUntil([&] { return room.In(States::Initial); }));
  EXPECT_FLOAT_EQ(room.LeverAngle(), 270);
}

// The first line fills, its plug is heard out, and only then does the lever take a tap; the same
// whether tutorials and sounds are on or off.
TEST(Level001Test, TheLeverWakesOnlyWhenThePlugOfTheFirstLineHasEnded) {
  for (Settings settings : kAllSettings) {
    SCOPED_TRACE(Describe(settings));
    RoomVisit room(settings);
    room.FinishIntro();
    PowerView& line = *room.Find(kRoom + "/Power00")->GetComponent<PowerView>();
    EXPECT_FALSE(room.Lever().Actor()->Touchable());

    // Pressed while the line fills: nothing.
    room.TapLever();
    EXPECT_LT(line.Progress(), 1) << "the tap came while the line filled";
    EXPECT_EQ(room.Lever().RotationIndex(), Level001Lever::LEVER_INITIAL_ROTATION);

    bool pluggedWhileFull = false;
    while (!room.In(States::HandleLever) && room.Frame() < 60 * kFramesPerSecond) {
      if (room.Playing("PowerPlugging")) pluggedWhileFull = line.Progress() >= 1;
      EXPECT_FALSE(room.Lever().Actor()->Touchable()) << "frame " << room.Frame();
      room.Frames(1);
    }
    ASSERT_TRUE(room.In(States::HandleLever));
    EXPECT_TRUE(pluggedWhileFull) << "the plug sounds once the line is full";
    ASSERT_EQ(room.Plays("PowerPlugging").size(), 1u);
    const RoomVisit::Span plug = room.Plays("PowerPlugging")[0];
    EXPECT_GE(plug.end, 0) << "the lever woke before the plug had ended";
    EXPECT_GE(plug.end - plug.begin, static_cast<int>(0.35f * kFramesPerSecond)) << "heard out, not cut short";
    EXPECT_TRUE(room.Lever().Actor()->Touchable());
    EXPECT_EQ(room.ShownRecord(), settings.tutorial ? "Level001Tutorial" : "");
    EXPECT_TRUE(room.Plays("Clockword").empty());
  }
}

TEST(Level001Test, OnePressSolvesTheLeverAndItNeverTurnsAgain) {
  RoomVisit room({.tutorial = false});
  room.ReachLever();
  HintsController* hints = HintsController::Default();
  EXPECT_FALSE(hints->StageCompleted(0));

  room.TapLever();
  EXPECT_TRUE(room.Lever().Locked());
  EXPECT_EQ(room.Lever().RotationIndex(), 0);
  room.Seconds(0.5f);
  room.TapLever();  // during the handle's punch
  room.Seconds(0.8f);
  room.TapLever();  // during the turn
  EXPECT_EQ(room.Lever().RotationIndex(), 0) << "a press during a turn does nothing";
  EXPECT_EQ(room.Plays("Clockword").size(), 1u);

  ASSERT_TRUE(room.RunUntil([&] { return room.In(States::CompleteLevel); }, 5));
  EXPECT_TRUE(hints->StageCompleted(0));
  EXPECT_NEAR(std::fmod(room.LeverAngle() + 360, 360), 0, 0.01f) << "upright";
  EXPECT_TRUE(room.Lever().Locked());
  EXPECT_FALSE(room.Lever().Actor()->Touchable());

  room.Seconds(2.5f);
  EXPECT_TRUE(room.Lever().Locked()) << "still locked after the turn's end";
  room.TapLever();
  room.Seconds(2);
  EXPECT_EQ(room.Lever().RotationIndex(), 0);
  EXPECT_EQ(room.Plays("Clockword").size(), 1u);
  EXPECT_EQ(room.Plays("MetalCreak").size(), 1u);
}

// The press's sounds chain: the creak a second after the click of the clockwork, the button when
// the creak is over, and the room goes on when the button has been heard.
TEST(Level001Test, TheRoomGoesOnWhenTheSoundsAfterTheTurnHaveEnded) {
  for (bool sounds : {true, false}) {
    SCOPED_TRACE(sounds ? "sounds on" : "sounds off");
    RoomVisit room({.tutorial = false, .sounds = sounds});
    room.ReachLever();
    room.TapLever();
    const int64_t pressed = room.Frame();
    int64_t completed = -1;
    room.RunUntil([&] {
      if (completed < 0 && room.In(States::CompleteLevel)) completed = room.Frame();
      return completed >= 0 && !room.Plays("MechanicalButton01").empty();
    });
    ASSERT_EQ(room.Plays("Clockword").size(), 1u);
    ASSERT_EQ(room.Plays("MetalCreak").size(), 1u);
    ASSERT_EQ(room.Plays("MechanicalButton01").size(), 1u);
    const auto creak = room.Plays("MetalCreak")[0];
    const auto button = room.Plays("MechanicalButton01")[0];
    EXPECT_LE(room.Plays("Clockword")[0].begin - pressed, 1);
    EXPECT_NEAR(creak.begin - pressed, kFramesPerSecond, 2) << "a second after the press";
    EXPECT_GE(button.begin, creak.end);
    EXPECT_GE(completed, button.end);
    EXPECT_LE(completed - button.end, 1);
  }
}

TEST(Level001Test, TheDoorOpensOnceASecondAfterTheLockAndItsRecordFollowsTheDoorSequence) {
  for (bool tutorial : {true, false}) {
    SCOPED_TRACE(tutorial ? "tutorial on" : "tutorial off");
    RoomVisit room({.tutorial = tutorial});
    room.ReachLever();
    room.TapLever();
    ASSERT_TRUE(room.RunUntil([&] { return room.In(States::CompleteLevel); }, 5));
    engine::SceneObject* door = room.Find(kRoom + "/Shell/Door");
    const float closedX = door->LocalPosition().x;

    // Tapping the solved lever all through the chain starts nothing new. The player reads the
    // dialog for two seconds and closes it; the door's record never shows over it.
    int64_t dialogFrame = -1;
    int64_t closedFrame = -1;
    int64_t recordFrame = -1;
    while (room.Frame() < 80 * kFramesPerSecond && (dialogFrame < 0 || (tutorial && recordFrame < 0))) {
      if (room.Frame() % 20 == 0) {
        room.TapLever();
        continue;
      }
      if (dialogFrame < 0 && room.DialogShown("LevelComplete")) dialogFrame = room.Frame();
      if (closedFrame < 0 && dialogFrame >= 0 && room.Frame() - dialogFrame >= 2 * kFramesPerSecond) {
        closedFrame = room.Frame();
        Context::Resolve<IDialogsController>()->CloseDialog("LevelComplete");
      }
      if (recordFrame < 0 && room.ShownRecord() == "Level001TutorialDoor") recordFrame = room.Frame();
      room.Frames(1);
    }
    ASSERT_GE(dialogFrame, 0);
    ASSERT_EQ(room.Plays("LockBigOpen").size(), 1u);
    ASSERT_EQ(room.Plays("LevelDoorOpen").size(), 1u);
    const int lockOpened = room.Plays("LockBigOpen")[0].begin;
    // The lock's shake and frames take about half a second; then a second's wait and the portal's lead.
    const int doorMoved = room.Plays("LevelDoorOpen")[0].begin;
    EXPECT_GE(doorMoved - lockOpened, static_cast<int>(1.8f * kFramesPerSecond));
    EXPECT_LE(doorMoved - lockOpened, static_cast<int>(2.4f * kFramesPerSecond));
    EXPECT_NEAR(door->LocalPosition().x, 3.6f, 0.01f);
    EXPECT_GT(door->LocalPosition().x, closedX);
    if (tutorial) {
      EXPECT_GT(recordFrame, closedFrame) << "the record after the door sequence, once its dialog has gone";
    } else {
      EXPECT_LT(recordFrame, 0);
    }

    room.Seconds(5);
    EXPECT_EQ(room.Plays("PowerPlugging").size(), 2u) << "one plug per line";
    EXPECT_EQ(room.Plays("LockBigOpen").size(), 1u);
    EXPECT_EQ(room.Plays("LevelDoorOpen").size(), 1u);
    EXPECT_EQ(room.Plays("Applauds").size(), 1u) << "one level-complete dialog";
    EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(1), LevelState::RESOLVED);
  }
}

TEST(Level001Test, TheLeverRefusesAnEmptyHandler) {
  RoomVisit room({});
  try {
    room.Lever().OnRotatedCorrectly(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Handler can't be null");
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
