// The pieces room scripts are made of: the dialog intro's lines and its two endings, the keys of
// the lines, the plug effects, and sounds that still let a room go on when nothing can play.
#include "levels/room_kit/room_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/tutorial.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Each line waits for the test to close it, as a player would.
class HeldCharacters final : public ICharactersController {
 public:
  // Records the line and keeps its callback without calling it, so the talk stands still until
  // CloseLine. There is one slot: a second Talk before the close would overwrite the first
  // callback.
  void Talk(const std::string& characterName, const std::string& text, Action callback) override {
    trace->push_back("Talk " + characterName + ": " + text);
    pending = std::move(callback);
  }
  void Reset() override {}
  // Must empty the slot before running the callback, because closing one line can make the intro
  // call Talk again within done(). Clearing it afterwards would throw away the next line's
  // callback.
  void CloseLine() {
    Action done = std::move(pending);
    pending = nullptr;
    // A fatal assertion leaves only this function, so the calling test carries on after a close
    // with no line open.
    ASSERT_TRUE(done) << "no line is open";
    done();
  }

  // Borrowed, and Talk uses it without a check, so it must be set before the first line.
  std::vector<std::string>* trace = nullptr;
  Action pending;
};

// The camera and the characters write to one shared trace, which makes the order between their
// calls testable. They hold pointers into this object, so it has to stay where it was built.
struct IntroScene {
  IntroScene() {
    characters.trace = &trace;
    camera.note = [this](const std::string& call) { trace.push_back(call); };
    translations.prefix = "";
    Testing::Replace<ISceneCameraController>(&camera);
    Testing::Replace<ICharactersController>(&characters);
    Testing::Replace<ITranslationsController>(&translations);
  }

  CoreTests::CoreScene core;
  std::vector<std::string> trace;
  Testing::RecordingCamera camera;
  HeldCharacters characters;
  Testing::FakeTranslations translations;
};

TEST(RoomScriptTest, DialogKeysNameTheRoomInThreeDigitsAndCountLinesFromZero) {
  // One, two and three digit rooms cover each padding width: 1 becomes 001, 16 becomes 016 and 100
  // stays. The line number is not padded.
  const struct {
    int room, line;
    const char* key;
  } cases[] = {{1, 0, "DialogsLevel001#0"}, {16, 3, "DialogsLevel016#3"}, {100, 5, "DialogsLevel100#5"}};
  for (const auto& c : cases) EXPECT_EQ(RoomScript::DialogKey(c.room, c.line), c.key);
}

TEST(RoomScriptTest, AnIntroSaysItsLinesOneByOneAsThePlayerClosesThemThenEndsAsAsked) {
  struct Case {
    RoomScript::IntroEnd end;
    // What the trace gains once the last line is closed.
    std::vector<std::string> ending;
  };
  const std::vector<Case> cases = {
      {RoomScript::IntroEnd::LookAroundThenStart, {"FadeIn", "UnlockInput", "AnimateCameraMoving", "start"}},
      {RoomScript::IntroEnd::StartThenFadeIn, {"start", "FadeIn", "UnlockInput"}},
  };
  for (const Case& c : cases) {
    IntroScene s;
    s.translations.texts = {{"DialogsLevel016#0", "Wake up."}, {"DialogsLevel016#1", "Where am I?"}};
    RoomScript::DialogIntro(16, {"Zemenes", "Bart"}, c.end, [&s] { s.trace.push_back("start"); });
    // No frame is run in this test, so the fade, the lock and the first line must all happen
    // inside the DialogIntro call.
    EXPECT_EQ(s.trace, (std::vector<std::string>{"FadeOut", "LockInput", "Talk Zemenes: Wake up."}));
    s.characters.CloseLine();
    EXPECT_EQ(s.trace.back(), "Talk Bart: Where am I?") << "the next line only once the first is closed";
    // Four entries by now: the fade, the lock and two lines. The ending is compared from index 4
    // on.
    const std::size_t before = s.trace.size();
    s.characters.CloseLine();
    EXPECT_EQ(std::vector<std::string>(s.trace.begin() + static_cast<std::ptrdiff_t>(before), s.trace.end()), c.ending);
  }
}

// Another room's keys, numbering from a later line, and an intro that lets the room play while
// it talks (the scene darkens, but touches go on).
TEST(RoomScriptTest, AnIntroTakesItsOwnLinesAndMayLeaveInputUnlocked) {
  struct Case {
    const char* name;
    std::vector<RoomScript::IntroLine> lines;
    bool lockInput;
    std::vector<std::string> trace;
  };
  // Numbering from 1 gives two speakers the keys #1 and #2, and without a start number it begins
  // at #0. The last case still expects UnlockInput although nothing was locked.
  const std::vector<Case> cases = {
      {"another room's keys",
       {{"Zemenes", "DialogsLevel008#0"}, {"Bart", "DialogsLevel008#1"}},
       true,
       {"FadeOut", "LockInput", "Talk Zemenes: Eight.", "Talk Bart: Eight again.", "start", "FadeIn", "UnlockInput"}},
      {"from line 1",
       RoomScript::NumberedLines(51, {"ZemenesFixed", "Anna"}, 1),
       true,
       {"FadeOut", "LockInput", "Talk ZemenesFixed: One.", "Talk Anna: Two.", "start", "FadeIn", "UnlockInput"}},
      {"input left unlocked",
       RoomScript::NumberedLines(86, {"Anna"}),
       false,
       {"FadeOut", "Talk Anna: Talk.", "start", "FadeIn", "UnlockInput"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntroScene s;
    s.translations.texts = {{"DialogsLevel008#0", "Eight."},
                            {"DialogsLevel008#1", "Eight again."},
                            {"DialogsLevel051#1", "One."},
                            {"DialogsLevel051#2", "Two."},
                            {"DialogsLevel086#0", "Talk."}};
    // No ending is chosen here, and the traces expect start before FadeIn, the same order as
    // StartThenFadeIn.
    RoomScript::DialogIntro(c.lines, {.lockInput = c.lockInput}, [&s] { s.trace.push_back("start"); });
    // One close per line: fewer would leave the ending out of the trace, one more would find no
    // line open.
    for (std::size_t i = 0; i < c.lines.size(); ++i) s.characters.CloseLine();
    EXPECT_EQ(s.trace, c.trace);
  }
}

TEST(RoomScriptTest, APlugEffectPastTheRoomsArrayIsASceneDataErrorNamingTheRoom) {
  CoreTests::CoreScene core;
  Testing::RecordingSounds sounds;
  Testing::Replace<IAudioController>(&sounds);
  engine::SceneObject* room = core.engine.GetScene().CreateObject("Level009");
  auto* script = room->AddComponent<engine::ParticleSystem>();
  // Only index 0 has a particle system behind it. The same component is passed as the script, and
  // its object's name is what the error must contain.
  RoomScript::Effects effects = {engine::Handle<engine::ParticleSystem>(script), {}};

  RoomScript::Plug(*script, effects, 0);
  EXPECT_EQ(sounds.plays, (std::vector<std::string>{"PowerPlugging"}));
  for (int index : {1, 2, -1}) {
    SCOPED_TRACE(index);
    try {
      RoomScript::Plug(*script, effects, index);
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
      EXPECT_NE(std::string(error.what()).find("Level009"), std::string::npos) << error.what();
      // The name Level009 has no 1 or 2 in it, so the room's name alone cannot satisfy this
      // search.
      EXPECT_NE(std::string(error.what()).find(std::to_string(index)), std::string::npos) << error.what();
    }
  }
  // The one entry is from the plug at index 0, so the index has to be checked before the sound is
  // asked for.
  EXPECT_EQ(sounds.plays.size(), 1u) << "a refused plug plays nothing";
}

// With no sound service (tools) a room waiting for a sound's end still goes on.
TEST(RoomScriptTest, ASoundNobodyCanPlayStillEnds) {
  CoreTests::CoreScene core;
  core.RunThrough(1);
  // With a service present the sound could end by itself and the test would prove nothing, so it
  // stops here.
  ASSERT_EQ(Context::Resolve<IAudioController>(), nullptr);
  bool ended = false;
  // The callback is attached after PlaySound has returned, so even without a service the call must
  // give back something that can still report its end.
  RoomScript::PlaySound("PowerPlugging")->OnComplete([&ended] { ended = true; });
  // The end may take up to three frames, and the loop stops as soon as it comes.
  for (int i = 0; i < 3 && !ended; ++i) core.engine.Frame();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
