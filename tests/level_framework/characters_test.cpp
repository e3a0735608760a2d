// Character speech on a small scene built from text: three bubbles whose transitions the test
// holds or lets run, the back-key layer stack and the sound service as recorders.
#include "level_framework/characters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/register_types.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_text.h"
#include "level_framework/actor.h"
#include "level_framework/tutorial.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Seconds per frame. The tests count in frames, so Frames(10) is 0.2 s and the default limit of
// RunUntil, 50 frames, is 1 s.
constexpr float kStep = 0.02f;

using Testing::LayerStack;
using Testing::RecordingSounds;
using Testing::Replace;
using Testing::Stage;
using Testing::StagedView;
using Testing::TheStage;

// Anna has no text to fill.
constexpr std::string_view kSpeech = R"({"objects": [
  {"name": "Characters",
   "components": [{"type": "CharactersController", "_characters": ["Zemenes", "Bart", "Anna"]}],
   "children": [
     {"name": "Zemenes", "components": [{"type": "StagedView"}, {"type": "Character", "_textMesh": "Zemenes/Text"}],
      "children": [{"name": "Text", "components": [{"type": "UiText"}]}]},
     {"name": "Bart", "components": [{"type": "StagedView"}, {"type": "Character", "_textMesh": "Bart/Text"}],
      "children": [{"name": "Text", "components": [{"type": "UiText"}]}]},
     {"name": "Anna", "components": [{"type": "StagedView"}, {"type": "Character"}]}]}]})";

// One speech scene with its recorders. Tests act through the controller, a bubble or the layer
// stack, run some frames, then compare the callbacks, layers, sounds and stage log.
struct SpeechScene {
  // The recorders replace the services after the core exists but before the scene text is
  // instantiated, so bubbles never start against other services. With withSound false no recorder
  // is registered for audio, and sounds stays empty.
  explicit SpeechScene(bool firstFrame = true, bool withSound = true) : core(kStep) {
    Replace<IInterfaceController>(&layers);
    if (withSound) Replace<IAudioController>(&sounds);
    auto data = engine::SceneData::ParseTemplate("tests/characters.json", kSpeech);
    speech = engine::SceneData::Instantiate(*data, nullptr)->GetComponent<CharactersController>();
    zemenes = Bubble("Zemenes");
    bart = Bubble("Bart");
    anna = Bubble("Anna");
    // Start-up hides happen in this frame. A test that needs to talk before them passes firstFrame
    // as false.
    if (firstFrame) core.engine.Frame();
  }

  Character* Bubble(const std::string& name) {
    return Testing::GetOrThrow<Character>(core.engine.GetScene(), "/Characters/" + name);
  }
  // Works for Zemenes and Bart only. Anna has no Text child, so the lookup would throw.
  std::string TextOf(const std::string& name) {
    return Testing::GetOrThrow<engine::UiText>(core.engine.GetScene(), "/Characters/" + name + "/Text")->Text();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // The condition is tested before each frame, so one that already holds costs no frame. The last
  // test after the loop makes a timeout come back as false.
  bool RunUntil(const std::function<bool()>& condition, int limit = 50) {
    for (int i = 0; i < limit && !condition(); ++i) core.engine.Frame();
    return condition();
  }
  // The action keeps a pointer to this scene, so it must not run after the scene is gone. The text
  // is copied into it.
  Action Note(std::string what) {
    return [this, what] { calls.push_back(what); };
  }
  // Stage entries since the mark.
  std::vector<std::string> StageSince(std::size_t mark) const {
    // The mark is an earlier size of the log. The log may only grow in between, or the start
    // iterator would lie past the end.
    const auto& entries = TheStage().log;
    return {entries.begin() + static_cast<std::ptrdiff_t>(mark), entries.end()};
  }
  // Turns bubbles into the interface pointers the stack holds, bottom layer first, so a comparison
  // checks both identity and order.
  static std::vector<IInterfacePopup*> Layers(std::initializer_list<Character*> characters) {
    return {characters.begin(), characters.end()};
  }

  std::vector<std::string> calls;  // callbacks, in order
  LayerStack layers;
  RecordingSounds sounds;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  // Declared after the recorders and the log capture, so it is built after them and destroyed
  // before them. The capture sees the start-up messages, and teardown of the scene can still reach
  // the recorders.
  CoreTests::CoreScene core;
  CharactersController* speech = nullptr;
  Character* zemenes = nullptr;
  Character* bart = nullptr;
  Character* anna = nullptr;
};

class CharactersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterTutorialTypes();
    // Registered with View as its base, so the bubbles drive it like a normal view while its
    // transitions are written to TheStage().
    engine::TypeRegistry::Component<StagedView>("StagedView").Base<View>();
  }
  // The stage is shared by all the scenes. A fresh one drops log entries and holds left by the
  // test before.
  void SetUp() override { TheStage() = Stage{}; }
};

TEST_F(CharactersTest, EveryBubbleStartsHiddenAtOnceBesideItsActor) {
  SpeechScene s;
  EXPECT_EQ(TheStage().log,
            (std::vector<std::string>{"hide Zemenes at once", "hide Bart at once", "hide Anna at once"}));
  // The scene text lists no Actor on any bubble, so it has to be added along with the Character.
  for (Character* c : {s.zemenes, s.bart, s.anna}) EXPECT_NE(c->GetComponent<Actor>(), nullptr);
  EXPECT_TRUE(s.layers.layers.empty());
}

// Talk first hides the bubble at once and then shows it. Neither that hide nor the start-up one
// makes a sound, hence the single CharacterShow. The callback stays pending because nothing has
// closed the bubble.
TEST_F(CharactersTest, TalkShowsTheTextUnchangedOnTheTopLayer) {
  SpeechScene s;
  const std::size_t mark = TheStage().log.size();
  s.speech->Talk("Bart", "DialogsLevel001#0", s.Note("callback"));
  EXPECT_EQ(s.TextOf("Bart"), "DialogsLevel001#0");
  EXPECT_EQ(s.layers.layers, s.Layers({s.bart}));
  EXPECT_EQ(s.sounds.plays, std::vector<std::string>{"CharacterShow"});
  s.Frames(3);
  EXPECT_EQ(s.StageSince(mark), (std::vector<std::string>{"hide Bart at once", "show Bart", "show Bart done"}));
  EXPECT_TRUE(s.calls.empty());
  EXPECT_FALSE(s.bart->Locked());

  s.speech->Talk("Anna", "Hi", s.Note("callback"));  // a bubble without text talks too
  // Bart's layer is still below Anna's: a new speaker does not close the one before.
  EXPECT_EQ(s.layers.layers, s.Layers({s.bart, s.anna}));
}

TEST_F(CharactersTest, TalkFindsTheBubbleByItsExactObjectName) {
  struct Case {
    std::string name;
    bool found;
  };
  const std::vector<Case> cases = {
      {"Zemenes", true}, {"Bart", true}, {"bart", false}, {"BrokenRobot", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    SpeechScene s;
    // The stage log carries over from case to case, so each case looks only past its own mark.
    const std::size_t mark = TheStage().log.size();
    if (c.found) {
      s.speech->Talk(c.name, "Hello", s.Note("callback"));
      EXPECT_EQ(s.layers.layers, s.Layers({s.Bubble(c.name)}));
      EXPECT_EQ(s.TextOf(c.name), "Hello");
      continue;
    }
    try {
      s.speech->Talk(c.name, "Hello", s.Note("callback"));
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Character not found");
    }
    // Frames run before the checks so that a delayed effect of the failed talk would show up too.
    s.Frames(3);
    EXPECT_TRUE(s.layers.layers.empty());
    EXPECT_TRUE(s.sounds.plays.empty());
    EXPECT_TRUE(s.StageSince(mark).empty());
    EXPECT_EQ(s.TextOf("Zemenes"), "");
    EXPECT_EQ(s.TextOf("Bart"), "");
  }
}

// Closing has two parts. The lock, the layer removal and the sound come at the start of the hide,
// and the callback only at its end. Holding the hide on the stage keeps the two apart.
TEST_F(CharactersTest, ATapOrTheBackKeyClosesABubbleAndItsCallbackWaitsForTheHide) {
  for (InterfaceTriggerType trigger : {InterfaceTriggerType::Tap, InterfaceTriggerType::Escape}) {
    SCOPED_TRACE(static_cast<int>(trigger));
    SpeechScene s;
    TheStage().holdHides = true;
    s.speech->Talk("Zemenes", "Hello", s.Note("callback"));
    s.Frames(2);
    s.layers.HidePopup(trigger);
    EXPECT_TRUE(s.zemenes->Locked());
    EXPECT_TRUE(s.layers.layers.empty());
    EXPECT_EQ(s.sounds.plays, (std::vector<std::string>{"CharacterShow", "CharacterHide"}));
    s.Frames(10);
    EXPECT_TRUE(s.calls.empty());

    TheStage().holdHides = false;
    EXPECT_TRUE(s.RunUntil([&] { return !s.calls.empty(); }));
    // Extra frames after the callback would reveal a second call.
    s.Frames(5);
    EXPECT_EQ(s.calls, std::vector<std::string>{"callback"});
  }
}

// The first Hide locks the bubble, and while it is locked both Hide and the layer stack's entry,
// HidePopup, do nothing. Sound, view transition and layer removal therefore happen once each.
TEST_F(CharactersTest, ASecondHideOfOneBubbleIsIgnored) {
  SpeechScene s;
  s.speech->Talk("Bart", "Hello", s.Note("first"));
  s.bart->OnHide(s.Note("second"));  // handlers add up
  s.bart->Hide();
  s.bart->Hide();
  s.bart->HidePopup();
  s.Frames(10);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(s.sounds.plays, (std::vector<std::string>{"CharacterShow", "CharacterHide"}));
  // Matches whole entries, so the "hide Bart at once" lines are not counted.
  EXPECT_EQ(std::count(TheStage().log.begin(), TheStage().log.end(), "hide Bart"), 1);
  EXPECT_EQ(s.layers.removes, 1);
}

TEST_F(CharactersTest, TalkingToAShowingBubbleRestartsItAndDropsTheEarlierCallback) {
  SpeechScene s;
  s.speech->Talk("Bart", "one", s.Note("one"));
  s.Frames(2);
  const std::size_t mark = TheStage().log.size();
  s.speech->Talk("Bart", "two", s.Note("two"));
  EXPECT_EQ(s.TextOf("Bart"), "two");
  // Restarting pushes the bubble again without removing its first registration, so it is on the
  // stack twice.
  EXPECT_EQ(s.layers.layers, s.Layers({s.bart, s.bart}));
  s.Frames(2);
  EXPECT_EQ(s.StageSince(mark), (std::vector<std::string>{"hide Bart at once", "show Bart", "show Bart done"}));

  s.layers.HidePopup(InterfaceTriggerType::Tap);
  s.Frames(10);
  EXPECT_EQ(s.calls, std::vector<std::string>{"two"});
  // The earlier registration stays below: only the top layer is ever removed.
  EXPECT_EQ(s.layers.layers, s.Layers({s.bart}));
}

// The second talk takes over a hide that has not finished. The bubble is unlocked again, and
// releasing the hold must not bring back the end of the old hide, so "one" never runs.
TEST_F(CharactersTest, ATalkWhileTheBubbleIsHidingDropsTheHiddenLinesCallback) {
  SpeechScene s;
  TheStage().holdHides = true;
  s.speech->Talk("Bart", "one", s.Note("one"));
  s.bart->Hide();
  s.speech->Talk("Bart", "two", s.Note("two"));
  EXPECT_FALSE(s.bart->Locked());
  TheStage().holdHides = false;
  s.Frames(10);
  EXPECT_TRUE(s.calls.empty());

  // An ordinary hide afterwards shows that the second callback survived the takeover.
  s.bart->Hide();
  s.Frames(10);
  EXPECT_EQ(s.calls, std::vector<std::string>{"two"});
}

// Covers both kinds of pending callback: Zemenes is in the middle of a held hide, and Bart is
// showing with no hide begun.
TEST_F(CharactersTest, ResetHidesEveryBubbleAtOnceUnlocksAndDropsPendingCallbacks) {
  SpeechScene s;
  TheStage().holdHides = true;
  s.speech->Talk("Zemenes", "Hello", s.Note("zemenes"));
  s.speech->Talk("Bart", "Hello", s.Note("bart"));
  s.Frames(2);
  s.zemenes->Hide();  // a level load while this one fades
  const std::size_t mark = TheStage().log.size();
  s.speech->Reset();
  EXPECT_EQ(s.StageSince(mark),
            (std::vector<std::string>{"hide Zemenes at once", "hide Bart at once", "hide Anna at once"}));
  EXPECT_FALSE(s.zemenes->Locked());
  TheStage().holdHides = false;
  // Bart's callback would run at the end of this hide if Reset had only hidden him and kept it.
  s.bart->Hide();
  s.Frames(10);
  EXPECT_TRUE(s.calls.empty());
}

// Each callback starts the next talk from inside the end of a hide, and the third line goes back
// to the bubble that spoke first.
TEST_F(CharactersTest, EachLineCanChainTheNextInItsCallback) {
  SpeechScene s;
  s.speech->Talk("Zemenes", "Line 0", [&s] {
    s.speech->Talk("Bart", "Line 1", [&s] { s.speech->Talk("Zemenes", "Line 2", s.Note("dialogue over")); });
  });
  s.layers.HidePopup(InterfaceTriggerType::Tap);
  // The next line starts only when the hide has ended, so the wait is on the stack. Exactly one
  // layer also shows that the previous line's layer is gone.
  ASSERT_TRUE(s.RunUntil([&] { return s.layers.layers == s.Layers({s.bart}); }));
  EXPECT_EQ(s.TextOf("Bart"), "Line 1");
  s.layers.HidePopup(InterfaceTriggerType::Tap);
  ASSERT_TRUE(s.RunUntil([&] { return s.layers.layers == s.Layers({s.zemenes}); }));
  EXPECT_EQ(s.TextOf("Zemenes"), "Line 2");
  // His first hide locked him. If the new talk left the lock on, the Escape below would be
  // ignored.
  EXPECT_FALSE(s.zemenes->Locked());
  s.layers.HidePopup(InterfaceTriggerType::Escape);
  ASSERT_TRUE(s.RunUntil([&] { return !s.calls.empty(); }));
  s.Frames(5);
  EXPECT_EQ(s.calls, std::vector<std::string>{"dialogue over"});
  EXPECT_TRUE(s.layers.layers.empty());
}

// The start-up hide belongs to the first frame, after this talk. It has to skip a bubble that is
// already talking, or the line would vanish as soon as it appeared.
TEST_F(CharactersTest, ATalkBeforeTheBubblesFirstFrameKeepsItShown) {
  SpeechScene s(/*firstFrame=*/false);
  s.speech->Talk("Bart", "Early", s.Note("callback"));
  s.Frames(3);
  // Only the talk's own reset hid Bart; the others got their start-up hide.
  EXPECT_EQ(std::count(TheStage().log.begin(), TheStage().log.end(), "hide Bart at once"), 1);
  EXPECT_EQ(TheStage().log.back(), "show Bart done");
  EXPECT_EQ(std::count(TheStage().log.begin(), TheStage().log.end(), "hide Zemenes at once"), 1);
  EXPECT_EQ(s.layers.layers, s.Layers({s.bart}));
}

// Showing and hiding both play a sound, so the test goes through both and waits for the callback
// to prove that the hide completed.
TEST_F(CharactersTest, WithoutTheSoundServiceABubbleStillTalks) {
  SpeechScene s(/*firstFrame=*/true, /*withSound=*/false);
  s.speech->Talk("Zemenes", "Hello", s.Note("callback"));
  s.layers.HidePopup(InterfaceTriggerType::Tap);
  EXPECT_TRUE(s.RunUntil([&] { return !s.calls.empty(); }));
  EXPECT_TRUE(s.sounds.plays.empty());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
