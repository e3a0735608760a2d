/*
 * Runs CustomEvent lists loaded from JSON and checks which entries were called, in which frame,
 * and where the list stands between calls. A test builds an object from text, starts its list by
 * hand or through activateOnStart, then advances a fixed-step engine to the frames where something
 * should change. Probe methods add their name and frame number to one shared record, which the
 * tests compare with exact expectations. Frame numbers count from the single frame that SetUp
 * runs, so a list started directly after it begins in frame 1.
 */
#include "core/custom_event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core_scene.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {
namespace {

using CoreTests::LogCapture;

// What the lists called, with the frame each call ran in.
std::vector<std::pair<int64_t, std::string>>& Called() {
  // A function-local static, since the probe methods are called by the list and know nothing of
  // the fixture. It outlives each test, so SetUp has to clear it.
  static std::vector<std::pair<int64_t, std::string>> called;
  return called;
}

class EventProbe final : public engine::Component {
 public:
  // Binds the names used as "call" in the JSON entries to member functions; an operation not
  // listed here cannot be named by an entry.
  static void Describe(engine::TypeBuilder<EventProbe>& type) {
    type.Method("A", &EventProbe::A).Method("B", &EventProbe::B).Method("Fail", &EventProbe::Fail);
  }
  void A() { Called().emplace_back(engine::Time::FrameCount(), "A"); }
  void B() { Called().emplace_back(engine::Time::FrameCount(), "B"); }
  // Throws so that a test can see how the list treats a failing entry.
  void Fail() { throw std::runtime_error("jammed"); }
};

// Stands in for the audio service and records the names it is asked to play. It returns no task,
// as nothing really plays.
class FakeAudio final : public engine::Component, public IAudioController {
 public:
  TaskPtr Play(std::string_view name) override {
    played.emplace_back(name);
    return nullptr;
  }
  void Stop(std::string_view) override {}
  void Stop(std::string_view, bool) override {}
  void ReleaseTask(const TaskPtr&) override {}
  std::vector<std::string> played;
};

using Calls = std::vector<std::pair<int64_t, std::string>>;

// The target "." is the object that carries the list, so the entry reaches the probe beside the
// CustomEvent.
constexpr const char* kA = R"({ "target": ".", "component": "EventProbe", "call": "A" })";
constexpr const char* kB = R"({ "target": ".", "component": "EventProbe", "call": "B" })";
// The text goes into the JSON unquoted: 0.5 arrives as a number, while an argument with its own
// quotes arrives as a string, which the bad-list test uses.
std::string Wait(const char* seconds) {
  return std::string(R"({ "target": ".", "component": "CustomEvent", "call": "WaitForSeconds", "arg": )") + seconds +
         " }";
}

class CustomEventTest : public ::testing::Test {
 protected:
  // The types must be registered before a test calls Make, because the JSON refers to components
  // by their registered names.
  void SetUp() override {
    RegisterCustomEventTypes();
    engine::TypeRegistry::Component<EventProbe>("EventProbe");
    Called().clear();
    engine_.Frame();  // the first frame takes no time; tests start after it, in frame 1
  }
  // The asset root and cache are static state, so they are reset here to keep one test's data
  // folder out of the next.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
  }

  // One object with an EventProbe and a CustomEvent playing the given entries.
  CustomEvent* Make(const std::vector<std::string>& entries, bool activateOnStart = false,
                    const char* name = "Events") {
    std::string list;
    // Puts a separator before an entry only when the list already has text, so neither a leading
    // nor a trailing comma breaks the JSON.
    for (const auto& e : entries) list += (list.empty() ? "" : ", ") + e;
    std::string text = std::string(R"({ "objects": [ { "name": ")") + name +
                       R"(", "components": [ { "type": "EventProbe" }, { "type": "CustomEvent", "activateOnStart": )" +
                       (activateOnStart ? "true" : "false") + R"(, "monoEvent": [ )" + list + " ] } ] } ] }";
    // The file name is only a label for error messages; the content comes from the text built
    // above.
    auto t = engine::SceneData::ParseTemplate("scenes/events.json", text);
    return engine::SceneData::Instantiate(*t, scene_.Root())->GetComponent<CustomEvent>();
  }

  // Does nothing if that frame has already run, so the frame given is an absolute number and not a
  // count of frames to add.
  void RunThrough(int64_t frame) {
    while (engine_.Clock().frameCount < frame) engine_.Frame();
  }

  // A power of two, so that 0.5 s is exactly 8 frames.
  engine::Engine engine_{engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 16.0f}};
  // Bound to the engine's scene, so it has to be declared after engine_, which must be constructed
  // first.
  engine::Scene& scene_ = engine_.GetScene();
};

TEST_F(CustomEventTest, AWaitSuspendsTheListUntilItRunsOut) {
  CustomEvent* e = Make({kA, Wait("0.5"), kB});
  EXPECT_EQ(e->curIndex, 0);
  EXPECT_EQ(e->curDelay, 0.0f);

  e->InvokeEvent();
  EXPECT_EQ(Called(), (Calls{{1, "A"}}));
  EXPECT_EQ(e->curIndex, 2);  // past the wait, suspended before B
  EXPECT_EQ(e->curDelay, 0.5f);

  RunThrough(4);
  e->InvokeEvent();  // while suspended: nothing, and the wait is not restarted
  EXPECT_EQ(Called(), (Calls{{1, "A"}}));
  // Frames 2, 3 and 4 have each taken a sixteenth off: 0.5 - 0.1875 = 0.3125. Had the second
  // InvokeEvent restarted the wait, this would read 0.5.
  EXPECT_EQ(e->curDelay, 0.5f - 3.0f / 16.0f);

  // Seven frames have passed since frame 1, so a sixteenth of a second is left and B must not have
  // run yet.
  RunThrough(8);
  EXPECT_EQ(Called(), (Calls{{1, "A"}}));
  RunThrough(9);  // the frame in which the frame times add up to the delay
  EXPECT_EQ(Called(), (Calls{{1, "A"}, {9, "B"}}));
  EXPECT_EQ(e->curIndex, 0);
  EXPECT_EQ(e->curDelay, 0.0f);

  RunThrough(13);  // idle: nothing more happens by itself
  EXPECT_EQ(Called().size(), 2u);
  e->InvokeEvent();  // and the next run starts from the first entry
  EXPECT_EQ(Called().back(), (std::pair<int64_t, std::string>{13, "A"}));
  EXPECT_EQ(e->curIndex, 2);
}

// An index of 0 alone does not mean the list may start again; a pending delay blocks it too. The
// wait begins in frame 1 and takes 16 frames, so calls in frames 9 and 16 are ignored and the one
// in frame 17 runs A again.
TEST_F(CustomEventTest, AListEndingInAWaitRunsOnceUntilTheWaitIsOver) {
  CustomEvent* e = Make({kA, Wait("1")});
  e->InvokeEvent();
  EXPECT_EQ(e->curIndex, 0);  // ended, with the delay still pending
  EXPECT_EQ(e->curDelay, 1.0f);
  RunThrough(9);
  e->InvokeEvent();
  RunThrough(16);  // a sixteenth of a second left
  e->InvokeEvent();
  EXPECT_EQ(Called(), (Calls{{1, "A"}}));
  RunThrough(17);
  e->InvokeEvent();
  EXPECT_EQ(Called(), (Calls{{1, "A"}, {17, "A"}}));
}

// The remaining delay must stand still while the component or its object is off, and continue from
// the same value afterwards.
TEST_F(CustomEventTest, AWaitDoesNotRunOutWhileSwitchedOff) {
  struct Case {
    const char* name;
    void (*off)(CustomEvent*, bool on);
  };
  const Case cases[] = {
      {"component disabled", [](CustomEvent* e, bool on) { e->SetEnabled(on); }},
      {"object inactive", [](CustomEvent* e, bool on) { e->Owner()->SetActive(on); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Called().clear();
    CustomEvent* e = Make({kA, Wait("0.5"), kB});
    // Both cases share one engine, so the second starts at a later frame and its expectations are
    // relative to this one.
    int64_t start = engine_.Clock().frameCount;
    e->InvokeEvent();
    RunThrough(start + 4);
    c.off(e, false);
    RunThrough(start + 24);
    // Four frames used 0.25 s before the switch-off; the twenty frames since then took nothing.
    EXPECT_EQ(e->curDelay, 0.25f);
    c.off(e, true);
    // Three more frames leave a sixteenth of a second; the fourth, at start + 28, completes the
    // eight active frames and calls B.
    RunThrough(start + 27);
    EXPECT_EQ(Called(), (Calls{{start, "A"}}));
    RunThrough(start + 28);
    EXPECT_EQ(Called(), (Calls{{start, "A"}, {start + 28, "B"}}));
  }
}

TEST_F(CustomEventTest, ActivateOnStartRunsTheListAtStart) {
  CustomEvent* on = Make({kA, Wait("0.5"), kB}, true, "On");
  // A control object: its A would show up in the record if lists started without the flag.
  CustomEvent* off = Make({kA}, false, "Off");
  EXPECT_TRUE(Called().empty());  // not at wake-up
  RunThrough(2);
  EXPECT_EQ(Called(), (Calls{{2, "A"}}));
  // The start frame's time already counts: Start runs before the frame's updates.
  RunThrough(8);
  EXPECT_EQ(Called(), (Calls{{2, "A"}}));
  // Started in frame 2, which counts towards the wait, so frames 2 to 9 are the eight that make up
  // 0.5 s.
  RunThrough(9);
  EXPECT_EQ(Called(), (Calls{{2, "A"}, {9, "B"}}));
  RunThrough(20);
  EXPECT_EQ(Called().size(), 2u);
  EXPECT_EQ(on->curIndex, 0);
  EXPECT_EQ(off->curIndex, 0);
}

// An exception from one entry does not reach the caller of InvokeEvent. It is logged with the
// zero-based position in the list, here 1, and the next entry runs in the same frame.
TEST_F(CustomEventTest, AFailingEntryIsLoggedAndTheListGoesOn) {
  CustomEvent* e = Make({kA, R"({ "target": ".", "component": "EventProbe", "call": "Fail" })", kB});
  LogCapture log;
  e->InvokeEvent();
  EXPECT_EQ(Called(), (Calls{{1, "A"}, {1, "B"}}));
  EXPECT_EQ(e->curIndex, 0);
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "CustomEvent.monoEvent[1]: call EventProbe.Fail on /Events: jammed"), 1);
  RunThrough(4);  // nothing is retried
  EXPECT_EQ(Called().size(), 2u);
}

// The first B comes from the other list, which then stops at its wait with index 2. The second B
// is this list's own last entry: a wait of 0 does not suspend, so everything happens in frame 1.
TEST_F(CustomEventTest, ListsCallOtherListsButNeverRestartTheirOwnRun) {
  CustomEvent* other = Make({kB, Wait("0.5"), kA}, false, "Other");
  CustomEvent* e =
      Make({kA, R"({ "target": ".", "component": "CustomEvent", "call": "InvokeEvent" })",
            R"({ "target": "/Other", "component": "CustomEvent", "call": "InvokeEvent" })", Wait("0"), kB});
  LogCapture log;
  e->InvokeEvent();
  // The nested run of its own list is refused; the other list runs up to its wait.
  EXPECT_EQ(Called(), (Calls{{1, "A"}, {1, "B"}, {1, "B"}}));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "InvokeEvent from inside its own run"), 1);
  EXPECT_EQ(e->curIndex, 0);
  EXPECT_EQ(other->curIndex, 2);
  RunThrough(9);
  // The other list waits on its own: eight frames after frame 1 it calls its last entry.
  EXPECT_EQ(Called().back(), (std::pair<int64_t, std::string>{9, "A"}));
}

TEST_F(CustomEventTest, PlaySoundPlaysTheRecordNamedLikeTheClip) {
  engine::RegisterAudioTypes();
  engine::Assets::SetRoot(NOLVEX_TEST_DATA);
  LogCapture log;  // the start-up table misses the services this scene lacks
  scene_.BeginConstruction();
  scene_.CreateObject("Context")->AddComponent<Context>();
  auto* audio = scene_.CreateObject("Audio")->AddComponent<FakeAudio>();
  scene_.EndConstruction();
  // Set refuses a key that is already present, and the start-up may have registered this one, even
  // with an empty entry. Remove throws when the key is absent, which is equally fine here.
  try {
    Context::Remove<IAudioController>();
  } catch (const std::runtime_error&) {
  }
  Context::Set<IAudioController>(audio);

  // A null clip comes first, then a real one, then A: the error for the first must not keep the
  // other two from running.
  CustomEvent* e = Make({R"({ "target": ".", "component": "CustomEvent", "call": "PlaySound", "arg": null })",
                         R"({ "target": ".", "component": "CustomEvent", "call": "PlaySound",
                              "arg": "scenes/calls/Knock.json" })",
                         kA});
  e->InvokeEvent();
  EXPECT_EQ(audio->played, (std::vector<std::string>{"Knock"}));
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "CustomEvent.PlaySound on /Events: PlaySound needs a clip"), 1);
  EXPECT_EQ(Called(), (Calls{{1, "A"}}));
}

// Mistakes in an entry surface as a SceneDataError while the object is being made, before any list
// runs. The valid first entry puts the bad one at position 1, so the reported index is checked as
// well.
TEST_F(CustomEventTest, BadListsFailAtLoad) {
  struct Case {
    std::string entry;
    const char* field;
    const char* detail;
  };
  const Case cases[] = {
      {R"({ "target": ".", "component": "CustomEvent", "call": "Wait", "arg": 1 })", "CustomEvent.monoEvent[1].call",
       "unknown operation \"Wait\" of CustomEvent (known: InvokeEvent, WaitForSeconds, PlaySound, SetEnabled)"},
      {Wait("\"1s\""), "CustomEvent.monoEvent[1].arg", "expected a number"},
      {R"({ "target": ".", "component": "CustomEvent", "call": "InvokeEvent", "arg": 1 })",
       "CustomEvent.monoEvent[1].arg", "InvokeEvent takes no argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    try {
      Make({kA, c.entry});
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const engine::SceneDataError& err) {
      EXPECT_EQ(err.File(), "scenes/events.json");
      EXPECT_EQ(err.ObjectPath(), "Events");
      EXPECT_EQ(err.Field(), c.field);
      // Only a part of the detail is compared, and the full message is printed if it is not found.
      EXPECT_NE(err.Detail().find(c.detail), std::string::npos) << err.what();
    }
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
