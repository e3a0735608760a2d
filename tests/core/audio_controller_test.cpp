/*
 * Steps an AudioController frame by frame through a silent engine and checks which source and task
 * a sound gets, when it starts, fades and completes, and what returns to the pool. One fixture
 * writes small JSON assets to a temporary directory and AudioScene builds the audio object from a
 * generated template; the other fixture loads the game's own sounds. Tests queue an action with At
 * and then call RunThrough, so an action has to be queued before its frame is run. A sound whose
 * playback ends in one task pass completes in the next. The asset root, the asset cache and the
 * OnPreferencesChanged chain are global, so both fixtures put them back after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/data.h"
#include "core/events.h"
#include "core/preferences.h"
#include "core_scene.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/scene_data.h"
#include "engine/storage.h"

namespace BriskoGames::NolvexProject {
namespace {

using CoreTests::CoreScene;
using CoreTests::LogCapture;
using SoundPtr = std::shared_ptr<PlaySoundTask>;

// The cast yields null for a null task or one of another type, so a test that may get either
// asserts the pointer before using it.
SoundPtr AsSound(const TaskPtr& task) {
  return std::dynamic_pointer_cast<PlaySoundTask>(task);
}

// Small records with a fixed pitch, so that a clip of L seconds ends L seconds after it starts.
void WriteFixtureAssets(const std::filesystem::path& root) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before anything loads it.
  auto write = [&root](const std::string& name, const std::string& text) { std::ofstream(root / name) << text; };
  // Sounds and Music are siblings under Master, and each snapshot lists a single group. Moving to
  // one snapshot therefore gives no new volume for the other group, which the switch tests rely
  // on.
  write("mix.json", R"({"groups": [{"name": "Master"}, {"name": "Sounds", "parent": "Master"},
                                    {"name": "Music", "parent": "Master"}],
      "snapshots": [{"name": "SoundsOn", "volumes": {"Sounds": 1}}, {"name": "SoundsOff", "volumes": {"Sounds": 0}},
                    {"name": "MusicOn", "volumes": {"Music": 1}}, {"name": "MusicOff", "volumes": {"Music": 0}}]})");
  // The text in extra is spliced in right after the loop value, so it must be empty or begin with
  // a comma. The loop flag is written twice, once for the record and once inside its clip. Beep
  // becomes {"loop": false, "pitchRange": [1, 1], "clip": {"length": 0.100000, "layers": [...]}}.
  auto record = [&write](const std::string& name, double length, bool loop, const std::string& extra) {
    write(name + ".json", std::string("{\"loop\": ") + (loop ? "true" : "false") + extra +
                              ", \"clip\": {\"length\": " + std::to_string(length) + (loop ? ", \"loop\": true" : "") +
                              ", \"layers\": [{\"wave\": \"sine\", \"freq\": 500}]}}");
  };
  record("Beep", 0.1, false, R"(, "pitchRange": [1, 1])");
  record("Long", 0.3, false, R"(, "pitchRange": [1, 1])");
  record("Loop", 0.5, true, R"(, "pitchRange": [1, 1], "volume": 0.8)");
  record("Drag", 0.5, true, R"(, "pitchRange": [1, 1])");
  // A pitch above 1 gives the speed rule something to clamp.
  record("DragHigh", 0.5, true, R"(, "pitchRange": [1.04, 1.04])");
  record("Wide", 0.1, false, R"(, "pitchRange": [0.9, 1.1])");
  // No pitchRange here, so a play of this record shows the default range.
  record("Plain", 0.1, false, "");
  record("Tune", 1, true, "");
}

// Builds the "/Audio" object with the given number of sound sources, S0 upwards. For 2, refs is
// "S0", "S1" and the children are two matching objects. The names in both lists must agree, and
// AudioScene looks the children up by the same pattern.
std::string AudioTemplate(int sources) {
  std::string refs, children;
  for (int i = 0; i < sources; ++i) {
    refs += (i ? ", \"S" : "\"S") + std::to_string(i) + "\"";
    // Each child ends with a comma because the Music child follows the last of them; that keeps
    // the JSON valid for any count, zero included.
    children += "{\"name\": \"S" + std::to_string(i) +
                "\", \"components\": [{\"type\": \"AudioSource\", \"outputGroup\": \"mix.json#Sounds\"}]},";
  }
  // Music is a child but is not listed in _audioSources, and its Tune clip is in neither record
  // list, so it plays from scene data alone. Beep sits in _guiRecords to show that those records
  // can be played by name too.
  return R"({"objects": [{"name": "Audio", "components": [{"type": "AudioController", "_audioSources": [)" + refs +
         R"(], "_audioRecords": ["Long.json", "Loop.json", "Drag.json", "DragHigh.json", "Wide.json", "Plain.json"],
         "_guiRecords": ["Beep.json"], "_snapshotTransitionTime": 1,
         "_soundsEnabledSnapshot": "mix.json#SoundsOn", "_soundsDisabledSnapshot": "mix.json#SoundsOff",
         "_musicEnabledSnapshot": "mix.json#MusicOn", "_musicDisabledSnapshot": "mix.json#MusicOff"}],
       "children": [)" +
         children + R"({"name": "Music", "components": [{"type": "AudioSource", "clip": "Tune.json", "loop": true,
                     "playOnAwake": true, "outputGroup": "mix.json#Music"}]}]}]})";
}

// The registry's services, a silent audio system and "/Audio" from a template.
struct AudioScene {
  // storedPreferences: the "Preferences" text already in the store at start-up.
  explicit AudioScene(int sourceCount = 4, float step = 1.0f / 50, const std::string& storedPreferences = "")
      : core(step), audio(core.engine) {
    // The registry's start-up made the preferences service; a stored record needs a new one.
    if (!storedPreferences.empty()) {
      // The order matters: the text goes into the store before the new service is made, and the
      // service is replaced before the audio object below is instantiated, so the controller
      // starts with the stored switches.
      core.engine.Store().Set(PreferencesController::DATA_KEY, storedPreferences);
      Context::Remove<IPreferencesController>();
      Context::Set<IPreferencesController>(std::make_shared<PreferencesController>());
    }
    // The pointers taken from here on do not own anything; they must not be used once a test has
    // destroyed root.
    root = engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("audio.json", AudioTemplate(sourceCount)),
                                          nullptr);
    controller = root->GetComponent<AudioController>();
    // Keeps the same order as _audioSources, so sources[0] is the one a play takes first when all
    // are free.
    for (int i = 0; i < sourceCount; ++i)
      sources.push_back(root->Find("S" + std::to_string(i))->GetComponent<engine::AudioSource>());
    music = root->Find("Music")->GetComponent<engine::AudioSource>();
  }

  IPreferencesController* Preferences() { return Context::Resolve<IPreferencesController>(); }
  SoundPtr Play(const std::string& name) { return AsSound(controller->Play(name)); }
  // Queues fn for the given frame. It runs before that frame's task pass, which is why a sound
  // played in it can already be heard in the same frame.
  void At(int64_t frame, std::function<void()> fn) { core.driver->At(frame, std::move(fn)); }
  void RunThrough(int64_t frame) { core.RunThrough(frame); }
  int64_t Frame() { return core.FrameCount(); }

  // Declared before audio because audio is built from core.engine; destruction runs in reverse, so
  // the audio system goes before the engine it refers to.
  CoreScene core;
  engine::AudioSystem audio;
  engine::SceneObject* root = nullptr;
  AudioController* controller = nullptr;
  std::vector<engine::AudioSource*> sources;
  engine::AudioSource* music = nullptr;
};

class AudioControllerTest : public ::testing::Test {
 protected:
  // The files are written once for the whole suite and are not changed by the tests. The process
  // id in the directory name keeps test processes that run at the same time from deleting each
  // other's files.
  static void SetUpTestSuite() {
    RegisterAudioTypes();
    _root = std::filesystem::temp_directory_path() / ("nolvex_sounds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(_root);
    WriteFixtureAssets(_root);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(_root); }
  void SetUp() override {
    engine::Assets::SetRoot(_root);
    engine::Assets::ClearCache();  // the mixer's volumes are state: every test starts from the file
  }
  void TearDown() override {
    engine::Assets::ClearCache();
    engine::Assets::SetRoot({});
    GameEvents::OnPreferencesChanged.Clear();  // the chain is global; leave it as found
  }
  static std::filesystem::path _root;
};

std::filesystem::path AudioControllerTest::_root;

// Play reserves the source and the task at once, but the source starts at the task's first step.
// Frame 1 is run first so that the controller has started and its pool of 32 is filled.
TEST_F(AudioControllerTest, TwoPlaysInOneFrameTakeTwoSourcesAndTwoTasksAndStartInThatPass) {
  AudioScene s;
  s.RunThrough(1);
  EXPECT_EQ(s.controller->IdleTaskCount(), 32u);
  SoundPtr a, b;
  s.At(2, [&] {
    a = s.Play("Beep");
    b = s.Play("Beep");
    EXPECT_FALSE(a->Source()->IsPlaying()) << "the source starts at the task's first step";
  });
  s.RunThrough(2);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Source(), s.sources[0]);
  EXPECT_EQ(b->Source(), s.sources[1]);
  EXPECT_TRUE(a->Source()->IsPlaying());
  EXPECT_TRUE(b->Source()->IsPlaying());
  EXPECT_EQ(a->Name(), "Beep") << "interface records join the list at start";
  EXPECT_EQ(s.controller->IdleTaskCount(), 30u);
  EXPECT_EQ(s.controller->ExecutingTasks(), (std::vector<SoundPtr>{a, b}));
}

// Playing from frame 2, the five frames are 2 to 6. The source stops at the start of frame 7, that
// pass ends the instruction, and frame 8 runs the handlers and then releases source and task.
// Handlers may therefore still read both.
TEST_F(AudioControllerTest, ASoundCompletesOnePassAfterItsSourceStoppedAndHandlersStillSeeIt) {
  AudioScene s;
  SoundPtr beep;
  int64_t completedAt = -1;
  bool sawSource = false, sawClip = false;
  s.At(2, [&] {
    beep = s.Play("Beep");  // 0.1 s: five frames of 1/50
    beep->OnComplete([&] {
      completedAt = s.Frame();
      sawSource = beep->Source() == s.sources[0];
      sawClip = s.sources[0]->Clip() != nullptr;
    });
  });
  s.RunThrough(6);
  EXPECT_TRUE(s.sources[0]->IsPlaying());
  s.RunThrough(7);
  EXPECT_FALSE(s.sources[0]->IsPlaying()) << "stopped at the start of frame 7, seen by that pass";
  EXPECT_EQ(completedAt, -1);
  s.RunThrough(8);
  EXPECT_EQ(completedAt, 8);
  EXPECT_TRUE(sawSource);
  EXPECT_TRUE(sawClip);
  // A source with no clip counts as free, so clearing it any earlier would let another play take
  // the source from under the handlers.
  EXPECT_EQ(s.sources[0]->Clip(), nullptr) << "free again after the handlers";
  EXPECT_EQ(beep->Source(), nullptr);
  EXPECT_TRUE(s.controller->ExecutingTasks().empty());
  EXPECT_EQ(s.controller->IdleTaskCount(), 32u);
}

// Tasks come back in last-in, first-out order while sources are searched from the front of their
// list. The longer sound is released last, in frame 18, so its task is the first to be handed out
// in frame 20.
TEST_F(AudioControllerTest, ThePoolHandsOutTheMostRecentlyReleasedTaskFirst) {
  AudioScene s;
  SoundPtr longer, shorter, next, after;
  s.At(2, [&] {
    longer = s.Play("Long");   // ends in frame 17, released in 18
    shorter = s.Play("Beep");  // ends in frame 7, released in 8
  });
  s.At(20, [&] {
    next = s.Play("Beep");
    after = s.Play("Beep");
  });
  s.RunThrough(20);
  EXPECT_EQ(next, longer);
  EXPECT_EQ(after, shorter);
  EXPECT_EQ(next->Source(), s.sources[0]) << "the first free source";
}

// Frames 2 to 152 are 150 steps of 1/50, or three seconds, six times the 0.5 s clip. Stop silences
// the source immediately, but completion still takes the usual one pass more, so it comes in frame
// 153.
TEST_F(AudioControllerTest, ALoopCompletesOnlyWhenStopped) {
  AudioScene s;
  SoundPtr loop;
  int64_t completedAt = -1;
  s.At(2, [&] {
    loop = s.Play("Loop");
    loop->OnComplete([&] { completedAt = s.Frame(); });
  });
  s.At(152, [&] { s.controller->Stop("Loop"); });  // three seconds later
  s.RunThrough(151);
  EXPECT_TRUE(loop->Source()->IsPlaying());
  EXPECT_EQ(completedAt, -1);
  s.RunThrough(152);
  EXPECT_FALSE(s.sources[0]->IsPlaying()) << "stopped at once";
  EXPECT_EQ(completedAt, -1) << "the instruction ends in this pass";
  s.RunThrough(153);
  EXPECT_EQ(completedAt, 153);
}

TEST_F(AudioControllerTest, StopWithFadeLowersTheVolumeOverAFifthOfASecond) {
  AudioScene s;
  SoundPtr loop, other;
  int64_t completedAt = -1;
  s.At(2, [&] {
    loop = s.Play("Loop");
    other = s.Play("Drag");
    loop->OnComplete([&] { completedAt = s.Frame(); });
  });
  s.At(10, [&] { s.controller->Stop("Loop", true); });
  s.RunThrough(14);  // five fade steps of 1/50: OutQuad at half time leaves a quarter
  // OutQuad at half time has covered 1 - 0.5 * 0.5 = 0.75 of the way, so the record's volume of
  // 0.8 is down to 0.2. The fade begins from that volume, not from 1.
  EXPECT_NEAR(s.sources[0]->Volume(), 0.8f * 0.25f, 1e-4);
  EXPECT_TRUE(s.sources[0]->IsPlaying());
  EXPECT_TRUE(loop->Fading());
  s.RunThrough(18);
  EXPECT_TRUE(s.sources[0]->IsPlaying());
  // A fifth of a second is ten steps of 1/50. The first is taken in frame 10 itself, so the tenth
  // falls in frame 19 and completion in frame 20.
  s.RunThrough(19);  // the tenth step ends the fade
  EXPECT_FALSE(s.sources[0]->IsPlaying());
  EXPECT_EQ(s.sources[0]->Volume(), 0);
  EXPECT_EQ(completedAt, -1);
  s.RunThrough(20);
  EXPECT_EQ(completedAt, 20);
  EXPECT_TRUE(other->Source()->IsPlaying()) << "only the named sound stops";
  EXPECT_FLOAT_EQ(other->Source()->Volume(), 1);
}

// Stop is called in the same callback as the plays, before any of the tasks has had a step. It
// must match by name among tasks already handed out, not just among those already playing, and
// must leave Drag alone.
TEST_F(AudioControllerTest, StopReachesEveryHandedOutTaskOfThatName) {
  AudioScene s;
  std::vector<SoundPtr> loops;
  s.At(2, [&] {
    loops = {s.Play("Loop"), s.Play("Drag"), s.Play("Loop")};
    s.controller->Stop("Loop");
  });
  s.RunThrough(3);
  EXPECT_EQ(s.controller->ExecutingTasks(), (std::vector<SoundPtr>{loops[1]}));
  EXPECT_TRUE(loops[1]->Source()->IsPlaying());
  EXPECT_FALSE(s.sources[0]->IsPlaying());
  EXPECT_FALSE(s.sources[2]->IsPlaying()) << "stopped before its first step, never started";
}

// The kill in frame 12 interrupts a fade that would have run to frame 19. Because the pool returns
// the last released task first, the next play gets the same task and the same source, so a
// leftover fade would pull the new sound down to silence.
TEST_F(AudioControllerTest, AFadeDiesWithItsTaskAndSparesTheNextSoundOnTheSource) {
  AudioScene s;
  SoundPtr first, second;
  s.At(2, [&] { first = s.Play("Loop"); });
  s.At(10, [&] { first->Stop(true); });
  s.At(12, [&] { s.core.tasks->KillTasksByContext(TaskContext::Level); });  // a level load mid-fade
  s.At(13, [&] { second = s.Play("Loop"); });
  s.RunThrough(13);
  ASSERT_EQ(second, first) << "the killed task is reused";
  EXPECT_FALSE(second->Fading());
  // Well past frame 19, where the old fade would have stopped the source; the volume is still the
  // record's 0.8.
  s.RunThrough(40);
  EXPECT_TRUE(s.sources[0]->IsPlaying());
  EXPECT_FLOAT_EQ(s.sources[0]->Volume(), 0.8f);
  EXPECT_EQ(s.controller->ExecutingTasks(), (std::vector<SoundPtr>{second}));
}

// In frame 8 the sound completes while a kill of its context is also pending on it. The follower
// is Global, so the kill passes it by and its handler can play in the middle of that pass. If the
// finished task were handed out right there, the pending kill would end the new sound.
TEST_F(AudioControllerTest, ACompletionFollowedByAKillReleasesOnce) {
  AudioScene s;
  SoundPtr beep, replay;
  // A global task that finishes in the same pass as the sound and completes after it; its handler
  // plays again while the sound's kill is still pending.
  auto follower = CoreTests::TracedTask::Make(&s.core.trace, "follower", CoreTests::Steps(&s.core.trace, "f", 4));
  follower->OnComplete([&] { replay = s.Play("Beep"); });
  s.At(2, [&] { beep = s.Play("Beep"); });                   // its instruction ends in frame 7
  s.At(3, [&] { follower->Execute(TaskContext::Global); });  // ends in frame 7 too
  s.At(8, [&] { s.core.tasks->KillTasksByContext(TaskContext::Level); });
  s.RunThrough(8);
  ASSERT_TRUE(replay);
  EXPECT_NE(replay, beep) << "a task released in this pass waits for the pass to end";
  EXPECT_TRUE(replay->Source() && replay->Source()->IsPlaying()) << "the pending kill did not reach the new sound";
  s.RunThrough(9);
  EXPECT_EQ(s.controller->ExecutingTasks(), (std::vector<SoundPtr>{replay}));
  // Of 32 tasks one is in use, so 31 must be idle. A second release of beep would leave 32 entries
  // with 31 distinct tasks, and two later plays would then share one task; hence both counts are
  // checked.
  const auto& pool = s.controller->IdleTasks();
  std::set<PlaySoundTask*> distinct;
  for (const auto& task : pool) distinct.insert(task.get());
  EXPECT_EQ(pool.size(), 31u);
  EXPECT_EQ(distinct.size(), 31u) << "no task twice";
  EXPECT_TRUE(distinct.count(beep.get()));
  EXPECT_EQ(pool.back(), beep) << "the last released";
}

// With the rule on, the volume follows the reported speed, which decays by 2 per second after the
// last report. At 1/32 s a frame that is 1/16 a frame: 0.5 in frame 2, 0.4375 in frame 3, and 0 in
// frame 10, eight frames or 0.25 s later.
TEST_F(AudioControllerTest, TheSpeedRuleFollowsTheLastReportedSpeed) {
  AudioScene s(4, 1.0f / 32);  // two frames of speed loss are exactly 1/8
  SoundPtr drag;
  s.At(2, [&] {
    drag = s.Play("Drag");
    drag->SetSpeed(0.5f);
    drag->SetSpeedDepended(true);
  });
  std::vector<float> volumes;
  for (int frame = 2; frame <= 11; ++frame) {
    s.RunThrough(frame);
    volumes.push_back(s.sources[0]->Volume());
    if (frame == 2) {
      EXPECT_FLOAT_EQ(s.sources[0]->Pitch(), 0.95f);
    }
  }
  // These values are sums of powers of two and exact in a float, so the vectors can be compared
  // with plain equality. A step of 1/50 would need a tolerance.
  const std::vector<float> expected = {0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.1875f, 0.125f, 0.0625f, 0, 0};
  EXPECT_EQ(volumes, expected) << "silent 0.25 s after the last report";
  // Sets a volume by hand to show that the rule no longer writes to the source once the speed has
  // run out; otherwise frames 12 and 13 would put it back to 0.
  s.sources[0]->SetVolume(0.7f);
  s.RunThrough(13);
  EXPECT_FLOAT_EQ(s.sources[0]->Volume(), 0.7f) << "quiet until the next report";
  s.At(14, [&] { drag->SetSpeed(1); });
  s.RunThrough(14);
  EXPECT_FLOAT_EQ(s.sources[0]->Volume(), 1);
  EXPECT_FLOAT_EQ(s.sources[0]->Pitch(), 1);
  EXPECT_TRUE(drag->Source()->IsPlaying());
}

// The clamp applies to the source's pitch, while DefaultPitch keeps the 1.04 drawn at the play.
// Here the rule is turned on before the speed is set, the other way round from the test above;
// both orders have to work.
TEST_F(AudioControllerTest, TheSpeedRuleClampsThePitchAndNeedsToBeTurnedOn) {
  AudioScene s;
  SoundPtr high, off;
  s.At(2, [&] {
    high = s.Play("DragHigh");
    high->SetSpeedDepended(true);
    high->SetSpeed(1);
    off = s.Play("Drag");
    off->SetSpeed(0.2f);  // without SpeedDepended the rule does nothing
  });
  s.RunThrough(2);
  EXPECT_FLOAT_EQ(high->DefaultPitch(), 1.04f);
  EXPECT_FLOAT_EQ(s.sources[0]->Pitch(), 1.0f) << "1.04 clamped, not kept";
  EXPECT_FLOAT_EQ(s.sources[1]->Volume(), 1);
  // Every play clears the rule; the speed itself is kept by the pooled task.
  s.At(3, [&] {
    high->Stop(false);
    off->Stop(false);
  });
  // Two plays take back both released tasks, in whichever order they were pooled. One of them
  // still holds the speed 0.2, so a volume of 1 on both shows that the old speed has no effect
  // while the rule is off.
  SoundPtr again1, again2;
  s.At(10, [&] {
    again1 = s.Play("Drag");
    again2 = s.Play("Drag");
  });
  s.RunThrough(10);
  EXPECT_TRUE(again1 == high || again2 == high);
  EXPECT_FALSE(again1->SpeedDepended());
  EXPECT_FALSE(again2->SpeedDepended());
  EXPECT_FLOAT_EQ(again1->Source()->Volume(), 1);
  EXPECT_FLOAT_EQ(again2->Source()->Volume(), 1);
}

// The twenty rounds run between frames, so no task completes meanwhile and each round uses up
// another one: with Plain that is 21 of 32. The sources would run out after four rounds, which is
// why the loop clears the clip by hand.
TEST_F(AudioControllerTest, PitchIsDrawnFromTheRecordsRangeAndMuteIsTheSources) {
  AudioScene s;
  s.RunThrough(1);
  for (int i = 0; i < 20; ++i) {
    SoundPtr t = s.Play("Wide");
    EXPECT_GE(t->Source()->Pitch(), 0.9f);
    EXPECT_LE(t->Source()->Pitch(), 1.1f);
    EXPECT_EQ(t->DefaultPitch(), t->Source()->Pitch());
    t->SetMute(true);
    EXPECT_TRUE(t->Mute());
    EXPECT_EQ(t->Source()->EffectiveVolume(), 0);
    t->Stop(false);
    t->Source()->SetClip(nullptr);  // frees the source at once for the next round
  }
  // Takes the source that the last round left muted, and draws from the default range of 0.95 to
  // 1.05.
  SoundPtr plain = s.Play("Plain");
  EXPECT_FALSE(plain->Mute()) << "every play unmutes its source";
  EXPECT_GE(plain->Source()->Pitch(), 0.95f);
  EXPECT_LE(plain->Source()->Pitch(), 1.05f);
}

// With two sources and two loops playing, Beep finds none free. The caller still gets a task
// rather than null: handlers added after the play run in frame 3, and the setters and Stop do
// nothing on a task without a source.
TEST_F(AudioControllerTest, UnplayableSoundsGiveAFinishedTaskAndAWarning) {
  AudioScene s(2);
  LogCapture log;
  std::vector<int64_t> completed;
  SoundPtr unknown, noSource;
  s.At(2, [&] {
    unknown = s.Play("Nonexistent");
    unknown->OnComplete([&] { completed.push_back(s.Frame()); });
    s.Play("Loop");
    s.Play("Drag");
    noSource = s.Play("Beep");
    noSource->OnComplete([&] { completed.push_back(s.Frame()); });
    noSource->SetSpeed(1);
    noSource->SetSpeedDepended(true);
    noSource->SetMute(true);
    noSource->Stop(true);
  });
  s.RunThrough(3);
  ASSERT_TRUE(unknown && noSource);
  EXPECT_EQ(unknown->Name(), "Nonexistent");
  EXPECT_EQ(unknown->Source(), nullptr);
  EXPECT_FALSE(noSource->Mute());
  EXPECT_EQ(completed, (std::vector<int64_t>{3, 3}));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "\"Nonexistent\" is not played: no sound record"), 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "\"Beep\" is not played: every audio source is busy"), 1);
  EXPECT_EQ(s.controller->ExecutingTasks().size(), 2u);
  EXPECT_EQ(s.controller->IdleTaskCount(), 30u) << "stand-ins never enter the pool";
}

// One source more than there are tasks makes the pool the limit that is hit. The failed play must
// not reserve the source that is left.
TEST_F(AudioControllerTest, AnEmptyPoolGivesAFinishedTask) {
  AudioScene s(AudioController::kPoolSize + 1);
  LogCapture log;
  s.RunThrough(1);
  for (int i = 0; i < AudioController::kPoolSize; ++i) s.Play("Loop");
  SoundPtr extra = s.Play("Loop");
  EXPECT_EQ(extra->Source(), nullptr);
  EXPECT_EQ(s.sources.back()->Clip(), nullptr) << "the last source stays free";
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "every sound task is in use"), 1);
  s.RunThrough(3);
  EXPECT_EQ(s.controller->ExecutingTasks().size(), 32u);
}

// The clip is Loop, so it cannot end by itself. After the reset the source plays on and the task
// stays out of the pool; the kill in frame 61 then frees both without the handler being called.
TEST_F(AudioControllerTest, AResetSoundPlaysOnUntilTheLevelIsKilled) {
  AudioScene s;
  SoundPtr beep;
  bool completed = false;
  s.At(2, [&] {
    beep = s.Play("Loop");
    beep->OnComplete([&] { completed = true; });
  });
  s.At(3, [&] { beep->Reset(); });
  s.RunThrough(60);
  EXPECT_TRUE(s.sources[0]->IsPlaying());
  EXPECT_FALSE(completed);
  s.At(61, [&] { s.core.tasks->KillTasksByContext(TaskContext::Level); });
  s.RunThrough(62);
  EXPECT_FALSE(completed);
  EXPECT_EQ(s.sources[0]->Clip(), nullptr);
  EXPECT_EQ(s.controller->IdleTaskCount(), 32u);
}

// The transition of one second takes 50 frames: switched in frame 3, it is halfway in 28 and done
// in 53. A source's effective volume is its own volume times that of its group, so halfway gives
// 0.8 * 0.5 = 0.4.
TEST_F(AudioControllerTest, TheSwitchesMoveTheirOwnSnapshotsOverTheTransitionTime) {
  AudioScene s;
  SoundPtr loop;
  s.At(2, [&] { loop = s.Play("Loop"); });
  s.RunThrough(2);
  EXPECT_FLOAT_EQ(loop->Source()->EffectiveVolume(), 0.8f);
  EXPECT_TRUE(s.music->IsPlaying());
  EXPECT_FLOAT_EQ(s.music->EffectiveVolume(), 1);

  s.At(3, [&] { s.Preferences()->SetSoundsEnabled(false); });
  s.RunThrough(28);  // half of the one-second transition
  EXPECT_NEAR(loop->Source()->EffectiveVolume(), 0.4f, 1e-4);
  EXPECT_FLOAT_EQ(s.music->EffectiveVolume(), 1) << "music follows its own switch only";
  s.RunThrough(53);
  EXPECT_FLOAT_EQ(loop->Source()->EffectiveVolume(), 0);
  EXPECT_TRUE(loop->Source()->IsPlaying()) << "silenced by the mixer, not stopped";

  // Sounds are already off here. Both groups must end at 0, so the move to the music snapshot may
  // not bring the sounds back; the last step checks the reverse.
  s.At(54, [&] { s.Preferences()->SetMusicEnabled(false); });
  s.RunThrough(104);
  EXPECT_FLOAT_EQ(s.music->EffectiveVolume(), 0);
  EXPECT_FLOAT_EQ(loop->Source()->EffectiveVolume(), 0);

  s.At(105, [&] { s.Preferences()->SetSoundsEnabled(true); });
  s.RunThrough(155);
  EXPECT_FLOAT_EQ(loop->Source()->EffectiveVolume(), 0.8f);
  EXPECT_FLOAT_EQ(s.music->EffectiveVolume(), 0);
}

// The mixer starts from full volume and moves to the stored state over the same second, rather
// than jumping: 1 in frame 1, 0.5 in frame 26, 0 in frame 51. No clip is needed, as the effective
// volume can be read from an idle source.
TEST_F(AudioControllerTest, StoredSwitchesApplyAtStart) {
  AudioScene s(4, 1.0f / 50,
               R"({"userRated":false,"rateNotificationLevel":15,"rateRequestsCount":0,"soundsEnabled":false,)"
               R"("musicEnabled":true,"crystalsBalance":3})");
  s.RunThrough(1);  // the controller starts here and moves to the stored snapshots
  EXPECT_FLOAT_EQ(s.sources[0]->EffectiveVolume(), 1);
  s.RunThrough(26);
  EXPECT_NEAR(s.sources[0]->EffectiveVolume(), 0.5f, 1e-4);
  s.RunThrough(51);
  EXPECT_FLOAT_EQ(s.sources[0]->EffectiveVolume(), 0);
  EXPECT_FLOAT_EQ(s.music->EffectiveVolume(), 1);
}

// The test's own pointers keep the two tasks alive after the controller is gone. The kill in frame
// 6 then releases tasks that have no pool to return to, and the final Invoke checks that the event
// chain can still be run without the controller.
TEST_F(AudioControllerTest, DestroyingTheServiceLeavesItsTasksHarmless) {
  AudioScene s;
  SoundPtr loop, beep;
  s.At(2, [&] {
    loop = s.Play("Loop");
    beep = s.Play("Beep");
  });
  s.At(4, [&] { engine::Destroy(s.root); });
  s.At(6, [&] { s.core.tasks->KillTasksByContext(TaskContext::Level); });
  s.RunThrough(10);
  EXPECT_TRUE(s.core.tasks->Tasks().empty());
  EXPECT_NO_THROW(GameEvents::OnPreferencesChanged.Invoke());
}

// ---- The game's own sounds ----

const char* const kSoundNames[] = {"Click",
                                   "DialogShow",
                                   "DialogHide",
                                   "PopupShow",
                                   "PopupHide",
                                   "CharacterShow",
                                   "CharacterHide",
                                   "ItemPickup",
                                   "HintMagic",
                                   "GetCrystals",
                                   "PuzzleSolved",
                                   "PuzzleCellMove",
                                   "LockBigOpen",
                                   "EnergyLoop",
                                   "LevelDoorOpen",
                                   "Applauds",
                                   "ComicsNextFrame",
                                   "PowerPlugging",
                                   "ItemPlace",
                                   "MetalCreak",
                                   "WoodCreak",
                                   "MechanicalButton",
                                   "Lever",
                                   "MechanicalButton01",
                                   "LockSmallOpen",
                                   "WindShort",
                                   "NutUnscrew",
                                   "EnergyZzz",
                                   "Textile",
                                   "Bell",
                                   "MetalDragLoop",
                                   "Paper",
                                   "WoodDragLoop",
                                   "ChainLoop",
                                   "TextileRip",
                                   "WoodDrag",
                                   "Breath",
                                   "Clockword",
                                   "StoneDragLoop",
                                   "GearsLoop",
                                   "GlassBreak",
                                   "GlassPlace",
                                   "WoodHit",
                                   "BoxUnlock",
                                   "CoinDrop",
                                   "Crow",
                                   "FireLoop",
                                   "Gears",
                                   "Laser",
                                   "RopeRip",
                                   "WallHit",
                                   "WoodBreak",
                                   "AcidFizz",
                                   "Cat",
                                   "ClockwordLoop",
                                   "EnergySparksLoop",
                                   "FireExtinguisher",
                                   "MatchesUse",
                                   "MouseSqueak",
                                   "RopeKnot",
                                   "Tap"};

// Runs against the asset directory named by a build-time macro. The cache is cleared on both sides
// because it is shared by the whole process and this fixture uses another root.
class GameSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAudioTypes();
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
    engine::Assets::ClearCache();
  }
  void TearDown() override {
    engine::Assets::ClearCache();
    engine::Assets::SetRoot({});
    GameEvents::OnPreferencesChanged.Clear();
  }
};

// The size test has to come first: for "Tap" and "Loop" the unsigned 3 - 4 would wrap round and
// compare would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(GameSoundsTest, EveryNamedSoundIsAnAudibleClipOfSensibleLength) {
  // A new sound needs its name in the list and a change to this count and to the one in the next
  // test.
  ASSERT_EQ(std::size(kSoundNames), 61u);
  const std::set<std::string> taps = {"Click", "Tap", "MechanicalButton", "MechanicalButton01", "PuzzleCellMove"};
  for (const std::string name : kSoundNames) {
    SCOPED_TRACE(name);
    auto record = engine::Assets::Load<AudioRecord>("sounds/" + name + ".json");
    EXPECT_EQ(record->Name(), name);
    ASSERT_TRUE(record->clip);
    const float length = record->clip->Length();
    EXPECT_GT(length, 0.02f);
    EXPECT_GT(record->clip->Rms(), 0.02f) << "audible";
    EXPECT_LE(record->clip->Peak(), 1.0f);
    // The name is the contract: EnergyLoop and GearsLoop must loop, while Gears must not. The next
    // test also decides by the ending whether a sound has to be stopped.
    EXPECT_EQ(record->loop, EndsWith(name, "Loop")) << "exactly the loops loop";
    EXPECT_EQ(record->clip->Looped(), record->loop) << "a looping record has a seamless clip";
    EXPECT_LE(record->pitchRange.x, record->pitchRange.y);
    if (record->loop) {
      EXPECT_GE(length, 0.5f);
      EXPECT_LE(length, 4.0f);
    } else {
      EXPECT_LE(length, 2.5f);
    }
    if (taps.count(name)) {
      EXPECT_LE(length, 0.2f);
    }
  }
  auto applause = engine::Assets::Load<AudioRecord>("sounds/Applauds.json")->clip;
  EXPECT_GE(applause->Length(), 1.0f);
  EXPECT_LT(engine::Assets::Load<AudioRecord>("sounds/LevelDoorOpen.json")->clip->Length(), 1.0f);
}

// Plays the sounds one after another, each finished before the next, so a task that never
// completes fails under its own name.
TEST_F(GameSoundsTest, TheAudioObjectPlaysEveryNamedSound) {
  CoreScene core(1.0f / 50);
  engine::AudioSystem audio(core.engine);
  engine::SceneObject* root =
      engine::SceneData::Instantiate(*engine::SceneData::LoadTemplate("sounds/audio.json"), nullptr);
  ASSERT_EQ(root->Name(), "Audio");
  auto* controller = root->GetComponent<AudioController>();
  // The records are counted after the first frame because the interface records join the list when
  // the controller starts.
  core.RunThrough(1);
  EXPECT_EQ(controller->Records().size(), 61u);
  auto* music = root->Find("Music")->GetComponent<engine::AudioSource>();
  EXPECT_TRUE(music->IsPlaying()) << "music comes from scene data";
  EXPECT_EQ(music->OutputGroup()->Name(), "Music");

  for (const std::string name : kSoundNames) {
    SCOPED_TRACE(name);
    SoundPtr task = AsSound(controller->Play(name));
    ASSERT_TRUE(task->Source()) << "played";
    EXPECT_EQ(task->Source()->OutputGroup()->Name(), "Sounds");
    bool done = false;
    task->OnComplete([&done] { done = true; });
    const float length = task->Source()->Clip()->Length();
    const int64_t start = core.FrameCount();
    // At the lowest default pitch, 0.95, a clip lasts longer than its length. One second becomes
    // 52 whole frames instead of 50, and 4 more leave room for the start and the completion pass.
    // For a loop the limit is simply how long it is watched.
    const int64_t limit = start + static_cast<int64_t>(length * 50 / 0.95f) + 4;
    while (!done && core.FrameCount() < limit) core.engine.Frame();
    if (EndsWith(name, "Loop")) {
      EXPECT_FALSE(done) << "loops run until stopped";
      controller->Stop(name, true);
      // The fade takes ten frames and the completion one more, so 14 leaves a small margin.
      for (int i = 0; i < 14 && !done; ++i) core.engine.Frame();
    }
    EXPECT_TRUE(done);
  }
  // Lets the last released task get back to the pool before it is counted.
  core.RunThrough(core.FrameCount() + 2);
  EXPECT_EQ(controller->IdleTaskCount(), 32u);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
