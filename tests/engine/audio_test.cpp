/*
 * Checks the audio system, its mixer, clip synthesis and asset loading against results worked out
 * by hand. The silent tests step an Engine by a fixed frame time, so sound positions follow from
 * the number of frames and need no waiting. Mixer and synthesis tests mostly parse small JSON
 * texts and compare volumes, samples or error messages. The asset tests write files to a temporary
 * root and load them by path. The device tests open a real output in wall-clock time and skip
 * themselves when none opens. In tests that play through an AudioSystem, the engine must exist
 * before it, since the system is built on that engine.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_data.h"
#include "engine/time.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Collects log entries through a sink while it lives and keeps them off the echo, so a test can
// provoke warnings and count them. The sink holds this object's address, which is why copying is
// deleted.
class QuietLog {
 public:
  // Members are built in declaration order, so entries exists before id_ registers the sink that
  // writes to it.
  QuietLog() : id_(Log::AddSink([this](const LogEntry& e) { entries.push_back(e); })) { Log::SetEcho(false); }
  // The sink is removed first, since it would otherwise go on pointing at a destroyed object. The
  // echo is switched on whatever it was before, so keep one QuietLog alive at a time.
  ~QuietLog() {
    Log::RemoveSink(id_);
    Log::SetEcho(true);
  }
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;
  int Count(LogLevel level, const std::string& part) const {
    int n = 0;
    // The comparison yields a bool that adds 0 or 1, so an entry counts once however often the
    // text occurs in it.
    for (const auto& e : entries) n += e.level == level && e.text.find(part) != std::string::npos;
    return n;
  }
  std::vector<LogEntry> entries;

 private:
  int id_;
};

// A clip of exactly `seconds` at the clip rate: a quiet tone.
std::shared_ptr<AudioClip> Tone(double seconds) {
  // Rounding rather than truncating keeps a product that falls just under a whole number from
  // losing a sample.
  const auto n = static_cast<std::size_t>(std::llround(seconds * AudioClip::kSampleRate));
  std::vector<float> samples(n);
  for (std::size_t i = 0; i < n; ++i) samples[i] = 0.5f * static_cast<float>(std::sin(i * 0.05));
  return std::make_shared<AudioClip>("Tone", std::move(samples));
}

// One engine, one silent audio system and one source, ready to step. The order of the members
// matters: audio is built on engine, so engine must be built before it and destroyed after it. The
// rig does not own source, which belongs to an object in the engine's scene.
struct SilentRig {
  explicit SilentRig(float step) : engine(EngineOptions{.headless = true, .fixedDeltaTime = step}), audio(engine) {
    source = engine.GetScene().CreateObject("Speaker")->AddComponent<AudioSource>();
    // Spending that frame here makes each later Frame() worth a whole step, so tests can count
    // from Play.
    engine.Frame();  // the first frame has no elapsed time
  }
  Engine engine;
  AudioSystem audio;
  AudioSource* source;
};

TEST(SilentAudio, ASoundEndsAfterItsLengthExactly) {
  struct Case {
    double length;
    float step;
    float pitch;
    int frames;  // frames after Play in which the source still plays, the last one included
  };
  // Most lengths are whole numbers of steps, where rounding is most likely to cost a frame. As a
  // float, 1.0f / 50 is slightly under 0.02, so 25 steps add up to just less than 0.5 s, yet the
  // source must end on frame 25 and not 26. The 0.021 s clip has 0.001 s left after its first
  // frame and ends in the second.
  const Case cases[] = {
      {0.5, 1.0f / 50, 1, 25}, {0.1, 1.0f / 30, 1, 3},
      {0.05, 1.0f / 60, 1, 3}, {1.0, 1.0f / 50, 2, 25},   // twice the pitch, half the time
      {0.3, 1.0f / 30, 1, 9},  {0.021, 1.0f / 50, 1, 2},  // ends within the second frame
  };
  for (const Case& c : cases) {
    SilentRig rig(c.step);
    ASSERT_TRUE(rig.audio.Silent());
    rig.source->SetClip(Tone(c.length));
    rig.source->SetPitch(c.pitch);
    rig.source->Play();
    // Runs one frame fewer than c.frames, checking after each that the source still plays; the
    // single frame after the loop must end it. For the first case that is 24 frames of playing and
    // the end on the 25th.
    for (int i = 1; i < c.frames; ++i) {
      rig.engine.Frame();
      ASSERT_TRUE(rig.source->IsPlaying()) << c.length << " s at 1/" << 1 / c.step << ", frame " << i;
    }
    rig.engine.Frame();
    EXPECT_FALSE(rig.source->IsPlaying()) << c.length << " s at 1/" << 1 / c.step;
    EXPECT_EQ(rig.source->Time(), 0) << "a finished source rewinds";
  }
}

TEST(SilentAudio, TimeFollowsUnscaledFrameTime) {
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(2));
  rig.source->Play();
  for (int i = 0; i < 10; ++i) rig.engine.Frame();
  EXPECT_NEAR(rig.source->Time(), 0.2, 1e-6);
  Time::SetTimeScale(0);  // a paused game still hears its sounds end
  // Ten more steps of 0.02 s take the position from 0.2 to 0.4 although the time scale is 0.
  for (int i = 0; i < 10; ++i) rig.engine.Frame();
  EXPECT_NEAR(rig.source->Time(), 0.4, 1e-6);
}

TEST(SilentAudio, ALoopPlaysOnAndWrapsItsTime) {
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(0.5));
  rig.source->SetLoop(true);
  rig.source->Play();
  for (int i = 0; i < 80; ++i) rig.engine.Frame();  // 1.6 s
  EXPECT_TRUE(rig.source->IsPlaying());
  // 1.6 s is three whole passes of 0.5 s and 0.1 s into the fourth.
  EXPECT_NEAR(rig.source->Time(), 0.1, 1e-6);
  rig.source->Stop();
  EXPECT_FALSE(rig.source->IsPlaying());
}

TEST(SilentAudio, PauseHoldsThePositionAndResumeCarriesOn) {
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(0.2));  // 10 frames
  rig.source->Play();
  for (int i = 0; i < 4; ++i) rig.engine.Frame();
  rig.source->Pause();
  EXPECT_FALSE(rig.source->IsPlaying());
  EXPECT_TRUE(rig.source->IsPaused());
  // Paused frames must not count: the position stays at 4 * 0.02 = 0.08 s however many go by.
  for (int i = 0; i < 30; ++i) rig.engine.Frame();
  EXPECT_NEAR(rig.source->Time(), 0.08, 1e-6);
  rig.source->Resume();
  // Four of the ten frames were used before the pause, which leaves six: still playing after five,
  // ended by the sixth.
  for (int i = 0; i < 5; ++i) rig.engine.Frame();
  EXPECT_TRUE(rig.source->IsPlaying());
  rig.engine.Frame();
  EXPECT_FALSE(rig.source->IsPlaying());
}

TEST(SilentAudio, PlayRestartsAndANewClipStops) {
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(0.2));
  rig.source->Play();
  for (int i = 0; i < 5; ++i) rig.engine.Frame();
  rig.source->Play();
  EXPECT_EQ(rig.source->Time(), 0);
  // 5 + 9 = 14 frames have passed since the first Play, more than the clip's ten, so the source
  // can still be playing only if the second Play went back to the start.
  for (int i = 0; i < 9; ++i) rig.engine.Frame();
  EXPECT_TRUE(rig.source->IsPlaying()) << "restarted, not resumed";

  // Setting a clip stops the source even when the new one is as long as the old.
  rig.source->SetClip(Tone(0.2));
  EXPECT_FALSE(rig.source->IsPlaying());
  rig.source->SetClip(nullptr);
  // Made just before the Play that should warn, so that the count covers nothing earlier.
  QuietLog log;
  rig.source->Play();
  EXPECT_FALSE(rig.source->IsPlaying());
  EXPECT_EQ(log.Count(LogLevel::Warning, "without a clip"), 1);
}

TEST(SilentAudio, PitchIsTakenAtPlay) {
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(0.2));
  rig.source->Play();
  rig.source->SetPitch(2);  // applies to the next play only
  // At pitch 2 the 0.2 s clip would end after 5 frames. Playing on through 9 and ending on the
  // 10th shows that the running play kept pitch 1.
  for (int i = 0; i < 9; ++i) rig.engine.Frame();
  EXPECT_TRUE(rig.source->IsPlaying());
  rig.engine.Frame();
  EXPECT_FALSE(rig.source->IsPlaying());
}

TEST(SilentAudio, DeactivatingTheObjectStopsAndPlayOnAwakeStartsOnEnable) {
  // The scene data below names its component by the text "AudioSource", so the audio types must be
  // registered before it is instantiated.
  RegisterAudioTypes();
  SilentRig rig(1.0f / 50);
  rig.source->SetClip(Tone(1));
  rig.source->Play();
  rig.source->Owner()->SetActive(false);
  EXPECT_FALSE(rig.source->IsPlaying());

  // The object starts inactive, which holds playOnAwake back and gives the test time to set a
  // clip. Activating the object is then what starts the sound.
  auto data = SceneData::ParseTemplate("speaker.json", R"({"objects": [{"name": "Radio", "active": false,
      "components": [{"type": "AudioSource", "loop": true, "playOnAwake": true, "volume": 0.5}]}]})");
  SceneObject* radio = SceneData::Instantiate(*data, nullptr);
  auto* source = radio->GetComponent<AudioSource>();
  source->SetClip(Tone(0.5));
  EXPECT_FALSE(source->IsPlaying());
  radio->SetActive(true);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_TRUE(source->Loop());
  EXPECT_FLOAT_EQ(source->Volume(), 0.5f);
}

TEST(SilentAudio, HeadlessAutoIsSilent) {
  Engine e(EngineOptions{.headless = true});
  // No output is named here, so the system picks one itself, and for a headless engine it picks
  // silence.
  AudioSystem audio(e);
  EXPECT_TRUE(audio.Silent());
  EXPECT_EQ(audio.DeviceRate(), 0);
  EXPECT_EQ(AudioSystem::Of(e.GetScene()), &audio);
  // An engine takes one audio system; a second is refused with an exception instead of replacing
  // the first.
  EXPECT_THROW(AudioSystem second(e), std::logic_error);
}

TEST(SilentAudio, SourcesWithoutASystemKeepTheirState) {
  Engine e(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  auto* source = e.GetScene().CreateObject("S")->AddComponent<AudioSource>();
  source->SetClip(Tone(0.02));
  source->Play();
  // The clip lasts a single step, so any system advancing it would have ended it well within five
  // frames.
  for (int i = 0; i < 5; ++i) e.Frame();
  EXPECT_TRUE(source->IsPlaying()) << "nothing advances a source when no audio system was made";
}

// ---- Mixer ----

const char* kMixer = R"({
  "groups": [ { "name": "Master", "volume": 0.5 }, { "name": "Sounds", "parent": "Master" },
              { "name": "Music", "parent": "Master" } ],
  "snapshots": [ { "name": "SoundsOff", "volumes": { "Sounds": 0 } },
                 { "name": "SoundsOn", "volumes": { "Sounds": 1 } },
                 { "name": "MusicOff", "volumes": { "Music": 0 } } ] })";

// A group's own volume and its effective one are kept apart: Sounds is at 1 by default, and its
// parent Master at 0.5 makes the product 0.5. Looking up an unknown name gives null and does not
// throw.
TEST(AudioMixer, GroupsMultiplyDownTheChain) {
  auto mixer = AudioMixer::Parse("test", json::parse(kMixer));
  auto sounds = mixer->FindGroup("Sounds");
  ASSERT_TRUE(sounds);
  EXPECT_FLOAT_EQ(sounds->Volume(), 1);
  EXPECT_FLOAT_EQ(sounds->EffectiveVolume(), 0.5f);
  EXPECT_EQ(mixer->FindGroup("Voices"), nullptr);
  EXPECT_EQ(mixer->FindSnapshot("Voices"), nullptr);
}

TEST(AudioMixer, ATransitionIsLinearAndMovesOnlyItsGroups) {
  auto mixer = AudioMixer::Parse("test", json::parse(kMixer));
  auto sounds = mixer->FindGroup("Sounds");
  auto music = mixer->FindGroup("Music");
  mixer->FindSnapshot("SoundsOff")->TransitionTo(1);
  mixer->Advance(0.25);
  EXPECT_FLOAT_EQ(sounds->Volume(), 0.75f);
  mixer->FindSnapshot("MusicOff")->TransitionTo(0.5);
  // Two transitions run side by side here. Sounds is 0.5 s into its 1 s fade and Music 0.25 s into
  // its 0.5 s fade, so both stand at half.
  mixer->Advance(0.25);
  EXPECT_FLOAT_EQ(sounds->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(music->Volume(), 0.5f);
  // Back on from half way: the new transition starts where the old one was.
  mixer->FindSnapshot("SoundsOn")->TransitionTo(1);
  // Sounds climbs from 0.5 towards 1 and is at 0.75 halfway. Music had 0.25 s left and gets 0.5 s,
  // so it must stop at 0 and not run below it.
  mixer->Advance(0.5);
  EXPECT_FLOAT_EQ(sounds->Volume(), 0.75f);
  EXPECT_FLOAT_EQ(music->Volume(), 0);
  EXPECT_TRUE(mixer->Transitioning());
  mixer->Advance(0.5);
  EXPECT_FLOAT_EQ(sounds->Volume(), 1);
  EXPECT_FALSE(mixer->Transitioning());
  // No Advance follows, so the volume has to be set within TransitionTo itself.
  mixer->FindSnapshot("SoundsOff")->TransitionTo(0);
  EXPECT_FLOAT_EQ(sounds->Volume(), 0) << "a zero-time transition is immediate";
}

// The source's effective volume is its own times its group's: 0.8 * 1 * 0.5 = 0.4. The fade takes
// 1 s, so 25 frames of 0.02 s bring Sounds to half and 25 more to 0, with the time scale at 0
// throughout.
TEST(AudioMixer, TheSystemAdvancesMixersByUnscaledTime) {
  SilentRig rig(1.0f / 50);
  auto mixer = AudioMixer::Parse("test", json::parse(kMixer));
  auto sounds = mixer->FindGroup("Sounds");
  rig.source->SetOutputGroup(sounds);
  rig.source->SetVolume(0.8f);
  EXPECT_FLOAT_EQ(rig.source->EffectiveVolume(), 0.4f);
  mixer->FindSnapshot("SoundsOff")->TransitionTo(1);
  Time::SetTimeScale(0);
  for (int i = 0; i < 25; ++i) rig.engine.Frame();
  EXPECT_NEAR(sounds->Volume(), 0.5f, 1e-5);
  for (int i = 0; i < 25; ++i) rig.engine.Frame();
  EXPECT_FLOAT_EQ(rig.source->EffectiveVolume(), 0);
  // Without a group the source's own volume stands alone. Mute forces the result to 0 but leaves
  // the set volume in place, so unmuting brings back 0.8.
  rig.source->SetOutputGroup(nullptr);
  rig.source->SetMute(true);
  EXPECT_FLOAT_EQ(rig.source->EffectiveVolume(), 0);
  rig.source->SetMute(false);
  EXPECT_FLOAT_EQ(rig.source->EffectiveVolume(), 0.8f);
}

TEST(AudioMixer, BadDataIsRefusedWithItsReason) {
  // Pairs a faulty mixer with a piece of the message it must cause. In the first, B does exist but
  // is listed after A: a parent must come before its children, which also rules out cycles.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"groups": [{"name": "A", "parent": "B"}, {"name": "B"}]})", "parent"},
      {R"({"groups": [{"name": "A"}, {"name": "A"}]})", "twice"},
      {R"({"groups": [{"name": "A", "volume": 2}]})", "0..1"},
      {R"({"snapshots": [{"name": "S", "volumes": {"Nope": 1}}]})", "no group \"Nope\""},
      {R"({"groups": [{"name": "A", "gain": 1}]})", "unknown key"},
      {R"({"busses": []})", "unknown key"},
  };
  for (auto [text, reason] : cases) {
    try {
      // A slip in the JSON text itself raises nlohmann's own exception, which is not a
      // runtime_error. It therefore escapes the catch below and fails the test instead of passing
      // for a refusal.
      AudioMixer::Parse("bad", json::parse(text));
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

// Gives each test a fresh asset root holding one mixer file and one clip recipe, and removes it
// afterwards. Root and cache are shared by the whole process, so both are reset on the way in and
// on the way out.
class AudioAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAudioTypes();
    // The process id keeps test processes that run at the same time out of each other's directory.
    root_ = std::filesystem::temp_directory_path() / ("nolvex_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything loads it.
    std::ofstream(root_ / "mix.json") << kMixer;
    std::ofstream(root_ / "Beep.json") << R"({"clip": {"length": 0.1,
        "layers": [{"wave": "sine", "freq": 1000, "decay": 0.05}]}})";
    Assets::SetRoot(root_);
    Assets::ClearCache();
  }
  void TearDown() override {
    Assets::ClearCache();
    Assets::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

// The part after # picks a group or snapshot out of a mixer file. Parts loaded separately share
// one mixer, so the snapshot from one load moves the group from the other. An unknown part, a
// missing part and a file of the wrong kind all throw.
TEST_F(AudioAssets, GroupsSnapshotsAndClipsLoadByPath) {
  auto group = Assets::Load<AudioMixerGroup>("mix.json#Music");
  auto snapshot = Assets::Load<AudioMixerSnapshot>("mix.json#MusicOff");
  EXPECT_EQ(group->Name(), "Music");
  EXPECT_EQ(&snapshot->Mixer(), &group->Mixer()) << "one mixer per file";
  snapshot->TransitionTo(0);
  EXPECT_FLOAT_EQ(group->Volume(), 0);

  auto clip = Assets::Load<AudioClip>("Beep.json");
  EXPECT_EQ(clip->Name(), "Beep");
  EXPECT_NEAR(clip->Length(), 0.1, 1e-6);

  EXPECT_THROW(Assets::Load<AudioMixerGroup>("mix.json#Voices"), std::runtime_error);
  EXPECT_THROW(Assets::Load<AudioMixerSnapshot>("mix.json"), std::runtime_error);
  EXPECT_THROW(Assets::Load<AudioClip>("mix.json"), std::runtime_error);
}

// A source's clip and output group are given as asset paths and resolved when the data is
// instantiated. A bad path surfaces there as a SceneDataError carrying the object's path and the
// name that was not found.
TEST_F(AudioAssets, SceneDataBindsASourceToItsClipAndGroup) {
  Engine e(EngineOptions{.headless = true});
  auto data = SceneData::ParseTemplate("radio.json", R"({"objects": [{"name": "Radio",
      "components": [{"type": "AudioSource", "clip": "Beep.json", "outputGroup": "mix.json#Sounds",
                      "pitch": 1.5, "mute": true}]}]})");
  auto* source = SceneData::Instantiate(*data, nullptr)->GetComponent<AudioSource>();
  ASSERT_TRUE(source->Clip());
  EXPECT_EQ(source->Clip()->Name(), "Beep");
  EXPECT_EQ(source->OutputGroup()->Name(), "Sounds");
  EXPECT_FLOAT_EQ(source->Pitch(), 1.5f);
  EXPECT_TRUE(source->Mute());

  auto bad = SceneData::ParseTemplate("radio.json", R"({"objects": [{"name": "Radio",
      "components": [{"type": "AudioSource", "outputGroup": "mix.json#Voices"}]}]})");
  try {
    SceneData::Instantiate(*bad, nullptr);
    ADD_FAILURE() << "a missing group must fail the load";
  } catch (const SceneDataError& error) {
    EXPECT_EQ(error.ObjectPath(), "Radio");
    EXPECT_NE(error.Detail().find("Voices"), std::string::npos) << error.what();
  }
}

// ---- Synthesis ----

TEST(AudioSynth, RecipesAreDeterministicAndNormalised) {
  const json recipe = json::parse(R"({"length": 0.25, "peak": 0.5, "layers": [
      {"wave": "noise", "lowpass": 2000, "decay": 0.05, "seed": 3},
      {"wave": "dust", "density": 100, "seed": 4},
      {"wave": "saw", "freq": 300, "freqEnd": 150, "vibrato": [6, 0.05], "tremolo": [8, 0.5], "highpass": 100},
      {"wave": "square", "freq": 500, "start": 0.1, "length": 0.05, "repeat": [3, 0.04]},
      {"wave": "triangle", "freq": 700, "attack": 0.02, "release": 0.1}]})");
  auto a = AudioClip::Synthesize("A", recipe);
  auto b = AudioClip::Synthesize("B", recipe);
  // The clips differ in name alone, so equal samples mean that the noise and dust layers depend on
  // their seeds and not on outside state.
  EXPECT_EQ(a->Samples(), b->Samples());
  EXPECT_EQ(a->Samples().size(), static_cast<std::size_t>(0.25 * AudioClip::kSampleRate));
  EXPECT_NEAR(a->Peak(), 0.5f, 1e-6);
  // A single spike would satisfy the peak check, so the RMS makes sure there is sound across the
  // clip.
  EXPECT_GT(a->Rms(), 0.05f);
  EXPECT_FALSE(a->Looped());
}

TEST(AudioSynth, ALoopRunsSmoothlyFromItsEndIntoItsStart) {
  // A tone whose period does not divide the length would click at the seam without the cross-fade.
  auto clip = AudioClip::Synthesize("Hum", json::parse(R"({"length": 0.5, "loop": true,
      "layers": [{"wave": "sine", "freq": 333.3}, {"wave": "sine", "freq": 71, "level": 0.5}]})"));
  const auto& s = clip->Samples();
  ASSERT_TRUE(clip->Looped());
  float largestStep = 0;
  // The largest step between neighbouring samples is the measure of smooth. The jump from the last
  // sample to the first may exceed it by 1% at most.
  for (std::size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), largestStep * 1.01f);
  EXPECT_GT(std::abs(s.front() - s.back()), 0) << "the seam is not simply silent";
}

TEST(AudioSynth, BadRecipesNameTheirFault) {
  // Each recipe has one fault, paired with text its message must contain; faults inside a layer
  // are located by index, as in layers[0].freq. The limits shown include a length of 200 being too
  // long, a score of nothing but rests, and repeat combined with notes.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"layers": [{"wave": "sine"}]})", "length"},
      {R"({"length": 0.1})", "layers"},
      {R"({"length": 0.1, "layers": [{"wave": "organ"}]})", "layers[0].wave"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "freq": -5}]})", "layers[0].freq"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "pan": 1}]})", "unknown key"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "level": 0}]})", "no sound"},
      {R"({"length": 200, "layers": [{"wave": "sine"}]})", "length"},
      {R"({"length": 0.1, "rate": 30000, "layers": [{"wave": "sine"}]})", "44100 divided by"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "notes": "a4 h4"}]})", "\"h4\" is not a note"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "notes": "a4:0"}]})", "bad beats"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "notes": "r:2"}]})", "without notes"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "notes": "a4", "repeat": [2, 0.1]}]})", "does not repeat"},
      {R"({"length": 0.1, "layers": [{"wave": "sine", "repeat": [1.5, 0.1]}]})", "whole number"},
  };
  for (auto [text, fault] : cases) {
    try {
      AudioClip::Synthesize("Bad", json::parse(text));
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
    }
  }
}

// Sign changes per second, twice the frequency of a plain tone.
double Crossings(const std::vector<float>& s, double from, double to) {
  const auto a = static_cast<std::size_t>(from * AudioClip::kSampleRate);
  const auto b = static_cast<std::size_t>(to * AudioClip::kSampleRate);
  int n = 0;
  // Compares each sample with the one before it, so it starts at a + 1. Zero counts as positive,
  // and a sample of exactly 0 on the way down does not add a second crossing.
  for (std::size_t i = a + 1; i < b; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n / (to - from);
}

// With beats of 0.2 s, a4 fills 0 to 0.2, the rest lasts two beats to 0.6, and a5+a5 sounds two
// voices at once to 0.8, the full length. The windows measured stay about 0.02 s inside each note,
// away from its attack and release.
TEST(AudioSynth, AScoreSoundsEachNoteAtItsBeatAndPitch) {
  auto clip = AudioClip::Synthesize("Tune", json::parse(R"({"length": 0.8, "layers": [
      {"wave": "sine", "beat": 0.2, "notes": "a4 r:2 a5+a5", "release": 0.01}]})"));
  const auto& s = clip->Samples();
  auto loudest = [&](double from, double to) {
    float peak = 0;
    for (auto i = static_cast<std::size_t>(from * AudioClip::kSampleRate);
         i < static_cast<std::size_t>(to * AudioClip::kSampleRate); ++i)
      peak = std::max(peak, std::abs(s[i]));
    return peak;
  };
  // The count is whole and the window 0.16 s long, so one crossing more or less shifts the result
  // by 6.25; the tolerance allows about three.
  EXPECT_NEAR(Crossings(s, 0.02, 0.18), 880, 20) << "a4 on the first beat";
  EXPECT_EQ(loudest(0.21, 0.59), 0) << "two beats of rest";
  EXPECT_NEAR(Crossings(s, 0.62, 0.78), 1760, 30) << "a5 on the fourth";
  EXPECT_NEAR(loudest(0.6, 0.8), 0.8f, 1e-6) << "two voices in unison, normalised as one clip";
  // One voice reaches half of what two in unison do. The clip is scaled as a whole to its peak of
  // 0.8, so the single a4 stays at 0.4.
  EXPECT_NEAR(loudest(0, 0.2), 0.4f, 0.01f);
}

TEST(AudioSynth, ALowRateClipHoldsFewerSamplesOfTheSameSound) {
  auto clip = AudioClip::Synthesize("Low", json::parse(R"({"length": 0.4, "rate": 11025,
      "layers": [{"wave": "sine", "freq": 440}]})"));
  EXPECT_EQ(clip->SampleRate(), 11025);
  EXPECT_EQ(clip->Samples().size(), 4410u);
  EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 0.4);
  // Counted here by hand because Crossings turns seconds into samples at the full clip rate, and
  // this clip holds 11025 a second: 0.4 s make 4410 samples.
  int crossings = 0;
  const auto& s = clip->Samples();
  for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  EXPECT_NEAR(crossings / 0.4, 880, 10);
}

TEST(SilentAudio, TheMixSumsWhatPlaysUnderTheHeadroomAndClampsAtFullScale) {
  SilentRig rig(0.02f);
  auto* second = rig.engine.GetScene().CreateObject("Second")->AddComponent<AudioSource>();
  // A constant sample makes the mix at any moment a plain sum, whatever the position within the
  // clip.
  const std::vector<float> loud(AudioClip::kSampleRate / 10, 0.9f);  // 0.1 s of a held sample
  rig.source->SetClip(std::make_shared<AudioClip>("Loud", loud));
  second->SetClip(std::make_shared<AudioClip>("Loud", loud));
  EXPECT_EQ(rig.audio.MixAhead(0.05).size(), static_cast<std::size_t>(0.05 * AudioClip::kSampleRate));
  for (float s : rig.audio.MixAhead(0.05)) ASSERT_EQ(s, 0) << "nothing plays yet";

  rig.source->Play();
  rig.engine.Frame();  // 0.02 s in
  second->SetVolume(0.5f);
  second->Play();
  std::vector<float> mix = rig.audio.MixAhead(0.1);
  // At the start both sound: 0.9 at full volume plus 0.45 at half, which is 1.35 before the
  // headroom. The first has 0.08 s left after its one frame, so at 0.09 s the second's 0.45
  // remains alone.
  const float both = AudioSystem::kHeadroom * (0.9f + 0.5f * 0.9f);
  EXPECT_NEAR(mix[0], std::min(1.0f, both), 1e-6);
  EXPECT_NEAR(mix[static_cast<std::size_t>(0.09 * AudioClip::kSampleRate)],
              std::min(1.0f, AudioSystem::kHeadroom * 0.45f), 1e-6)
      << "the first has ended 0.08 s in; the second goes on";

  // Full volume for the second and four more clips of 0.9 bring the sum to as much as 6 * 0.9 =
  // 5.4 before the headroom, far enough over 1 for the clamp to show.
  second->SetVolume(1);
  for (int i = 0; i < 4; ++i) {
    auto* more = rig.engine.GetScene().CreateObject("More")->AddComponent<AudioSource>();
    more->SetClip(std::make_shared<AudioClip>("Loud", loud));
    more->Play();
  }
  EXPECT_EQ(rig.audio.MixAhead(0.01)[0], 1.0f) << "past full scale the sum is clamped, as the device's";
}

// ---- The device (SDL's dummy driver under ctest) ----

TEST(DeviceAudio, ASourcePlaysOnAChannelUntilTheDeviceHasPlayedIt) {
  QuietLog log;
  Engine e(EngineOptions{.headless = true});
  AudioSystem audio(e, AudioOutput::Device);
  if (audio.Silent()) GTEST_SKIP() << "no audio driver opens here";
  EXPECT_GT(audio.DeviceRate(), 0);
  auto mixer = AudioMixer::Parse("test", json::parse(kMixer));
  auto* source = e.GetScene().CreateObject("S")->AddComponent<AudioSource>();
  source->SetOutputGroup(mixer->FindGroup("Sounds"));
  source->SetClip(Tone(0.05));
  source->SetVolume(1);
  source->Play();
  // The voice is there as soon as Play returns, without a frame in between.
  EXPECT_EQ(audio.VoiceCount(), 1u);
  EXPECT_EQ(audio.DeviceVolumeOf(*source), std::lround(0.5 * AudioSystem::kHeadroom * 128))
      << "half of full volume through Master, under the headroom";

  // The mixer's volume reaches the channel at the end of the frame.
  mixer->FindSnapshot("SoundsOff")->TransitionTo(0);
  e.Frame();
  EXPECT_EQ(audio.DeviceVolumeOf(*source), 0);

  // The device plays in real time, so the test sleeps between frames instead of counting them. The
  // deadline turns a stalled device into a failure rather than a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source->IsPlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e.Frame();
  }
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(audio.VoiceCount(), 0u);

  // Looping keeps the short clip from ending by itself between the calls. A paused source holds on
  // to its voice, and Stop gives it up.
  source->SetLoop(true);
  source->Play();
  source->Pause();
  EXPECT_EQ(audio.VoiceCount(), 1u);
  source->Resume();
  source->Stop();
  EXPECT_EQ(audio.VoiceCount(), 0u);
}

// The music takes a good part of a second to make: it is made aside while the frames go on, and
// its voice plays once it is there; one stopped meanwhile is simply dropped.
TEST(DeviceAudio, ALongClipIsMadeAsideAndPlaysWhenItIsThere) {
  QuietLog log;
  Engine e(EngineOptions{.headless = true});
  AudioSystem audio(e, AudioOutput::Device);
  if (audio.Silent()) GTEST_SKIP() << "no audio driver opens here";
  // Holds both clips' makers back until the test lets them go. Being declared after audio, it is
  // destroyed before it, and an abandoned promise also makes its future ready, so an early exit
  // does not leave a maker waiting.
  std::promise<void> go;
  const std::shared_future<void> gate = go.get_future().share();
  // Builds a maker that waits on the gate and then returns count samples. The shared_future is
  // captured by copy, so both makers can wait on the same signal.
  auto held = [gate](std::size_t count) {
    return [gate, count] {
      gate.wait();
      return std::vector<float>(count, 0.1f);
    };
  };
  constexpr std::size_t kCount = 6 * 8000;
  auto music = std::make_shared<AudioClip>("Music", kCount, 8000, true, held(kCount));
  auto dropped = std::make_shared<AudioClip>("Dropped", kCount, 8000, true, held(kCount));
  auto* source = e.GetScene().CreateObject("Music")->AddComponent<AudioSource>();
  source->SetClip(music);
  source->SetLoop(true);
  source->Play();
  auto* other = e.GetScene().CreateObject("Other")->AddComponent<AudioSource>();
  other->SetClip(dropped);
  other->Play();
  other->Stop();
  // The gate is still shut. Were a clip made on this thread, the test would hang in gate.wait()
  // and not get past here.
  for (int i = 0; i < 5; ++i) e.Frame();  // not held up by the making
  EXPECT_FALSE(music->Made());
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(audio.VoiceCount(), 1u);

  go.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!music->Made() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.Frame();
  }
  ASSERT_TRUE(music->Made());
  // Made() turning true says the samples exist, not that a channel has them; these frames give the
  // system time to start the waiting voice.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.Frame();
  }
  EXPECT_TRUE(source->IsPlaying()) << "its voice plays on its channel";
  EXPECT_EQ(audio.VoiceCount(), 1u);
  EXPECT_FALSE(other->IsPlaying());
  source->Stop();
  EXPECT_EQ(audio.VoiceCount(), 0u);
}

TEST(DeviceAudio, SourcesAlreadyPlayingAreTakenOver) {
  QuietLog log;
  Engine e(EngineOptions{.headless = true});
  auto* music = e.GetScene().CreateObject("Music")->AddComponent<AudioSource>();
  music->SetClip(Tone(1));
  music->SetLoop(true);
  music->Play();  // as a scene's music does on wake-up, before the app makes the audio system
  // Building the system must pick up the looping source that is already playing. The voice is
  // expected at once, without a frame, and at full volume under the headroom since no group is
  // set.
  AudioSystem audio(e, AudioOutput::Device);
  if (audio.Silent()) GTEST_SKIP() << "no audio driver opens here";
  EXPECT_EQ(audio.VoiceCount(), 1u);
  EXPECT_EQ(audio.DeviceVolumeOf(*music), std::lround(AudioSystem::kHeadroom * 128));
}

TEST(DeviceAudio, OnlyOneSystemHoldsTheDevice) {
  QuietLog log;
  Engine a(EngineOptions{.headless = true});
  Engine b(EngineOptions{.headless = true});
  AudioSystem first(a, AudioOutput::Device);
  if (first.Silent()) GTEST_SKIP() << "no audio driver opens here";
  // The two systems belong to different engines, so this is not the refusal of a second system on
  // one engine. The device is shared by the process, and the later system falls back to silence
  // with one warning instead of throwing.
  AudioSystem second(b, AudioOutput::Device);
  EXPECT_TRUE(second.Silent());
  EXPECT_EQ(log.Count(LogLevel::Warning, "in use"), 1);
}

}  // namespace
}  // namespace engine
