#pragma once
// Sound: clips, sources, a mixer of groups and snapshots, and the audio system that plays them.
//
// Clips are synthesized at load from small recipes (no sample files): a sound file is JSON with a
// "clip" object, loaded as an asset by path ("sounds/Click.json"); the clip's name is the file's
// stem. Recipe keys (all times in seconds, frequencies in Hz):
//
//   "clip": { "length": 0.4,          // required, 0 < length <= 180
//             "loop": false,          // seamless: the tail is cross-faded into the start
//             "peak": 0.8,            // the loudest sample after normalising (default 0.8)
//             "rate": 22050,          // samples a second: 44100 (default) divided by a whole number
//             "layers": [ { "wave": "sine",      // sine, triangle, square, saw, noise, dust
//                           "freq": 440, "freqEnd": 220,     // exponential sweep over the layer
//                           "density": 30,                   // dust: crackles per second
//                           "vibrato": [6, 0.02],            // rate, depth as a share of freq
//                           "tremolo": [8, 0.5],             // rate, depth 0..1
//                           "start": 0, "length": 0.3,       // default: to the clip's end
//                           "level": 1, "attack": 0.005,     // linear rise
//                           "decay": 0.1,                    // exponential fall (0: none)
//                           "release": 0.01,                 // linear fade at the layer's end
//                           "lowpass": 3000, "highpass": 200,
//                           "repeat": [3, 0.1],              // count, interval
//                           "seed": 1,                       // noise and dust
//                           "notes": "a3+c4:2 r e4:0.5",     // a score (below)
//                           "beat": 0.5 } ] }                // seconds per beat of the score
//
// A layer with a score sounds once per note, at the note's pitch (its own "freq" unused), from
// the note's beat on for the note's beats (or the layer's "length" when given), under the layer's
// envelope. Notes are "pitch:beats" ("c#4:2"; one beat without ":"), "r" is a rest, and pitches
// joined by "+" start together ("a3+c4+e4:4").
//
// Mixer files hold groups (a volume, optionally under a parent group) and snapshots (target
// volumes for some groups); scene data names a group or snapshot as "<mixer file>#<name>":
//   "sounds/mixer/game.json#Sounds". A transition to a snapshot moves only the groups the
// snapshot lists, so snapshots over different groups act independently.
//
// The audio system joins the frame loop of one engine. With a sound device (and the engine not
// headless) it plays through SDL2_mixer, one mixer channel per playing source; otherwise it is
// silent but still advances every playing source by the frame's unscaled time, so a clip of
// length L played at pitch 1 ends exactly L seconds later under a fixed step. A source plays at
// the pitch it had when Play was called, in both backends (the device resamples the clip once per
// Play); a pitch set while playing applies from the next Play.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

class Engine;
class Scene;

class AudioClip {
 public:
  static constexpr int kSampleRate = 44100;

  AudioClip(std::string name, std::vector<float> samples, int sampleRate = kSampleRate, bool looped = false);
  // A clip whose samples are made on first use: a silent run only needs its length, and loading
  // every sound of the game up front would slow the start.
  AudioClip(std::string name, std::size_t sampleCount, int sampleRate, bool looped,
            std::function<std::vector<float>()> render);

  const std::string& Name() const { return name_; }
  // Seconds.
  float Length() const { return static_cast<float>(LengthSeconds()); }
  double LengthSeconds() const { return static_cast<double>(count_) / sampleRate_; }
  int SampleRate() const { return sampleRate_; }
  // Mono, -1..1. Made at the first call, from any thread (a second caller waits for them).
  const std::vector<float>& Samples() const;
  // Whether the samples are there, or a call of Samples() would make them first; never waits.
  bool Made() const { return made_; }
  // Made to loop: the last sample runs smoothly into the first.
  bool Looped() const { return looped_; }
  float Rms() const;
  float Peak() const;

  // Throws std::runtime_error naming the key that is wrong.
  static std::shared_ptr<AudioClip> Synthesize(std::string name, const nlohmann::json& recipe);
  // The "clip" recipe of a sound file; the name is the file's stem.
  static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& file);

 private:
  std::string name_;
  std::size_t count_;
  mutable std::vector<float> samples_;
  mutable std::function<std::vector<float>()> render_;  // set until the samples are made
  mutable std::mutex making_;
  mutable std::atomic<bool> made_;
  int sampleRate_;
  bool looped_;
};

class AudioMixer;

class AudioMixerGroup {
 public:
  const std::string& Name() const { return name_; }
  AudioMixer& Mixer() const { return *mixer_; }
  // The group's own volume, 0..1, as the current transition leaves it.
  float Volume() const { return volume_; }
  void SetVolume(float volume);
  // The own volume times every parent's.
  float EffectiveVolume() const;

 private:
  friend class AudioMixer;
  friend class AudioMixerSnapshot;
  AudioMixer* mixer_ = nullptr;
  std::string name_;
  AudioMixerGroup* parent_ = nullptr;
  float volume_ = 1;
  float from_ = 1;
  float target_ = 1;
  double elapsed_ = 0;
  double duration_ = 0;
};

class AudioMixerSnapshot {
 public:
  const std::string& Name() const { return name_; }
  AudioMixer& Mixer() const { return *mixer_; }
  // Moves the listed groups from their current volumes to this snapshot's, linearly, over the
  // given seconds of unscaled time (at once for 0). Restarts a transition already under way.
  void TransitionTo(float seconds) const;

 private:
  friend class AudioMixer;
  AudioMixer* mixer_ = nullptr;
  std::string name_;
  std::vector<std::pair<AudioMixerGroup*, float>> volumes_;
};

class AudioMixer {
 public:
  // Every mixer made here is advanced by the audio system.
  static std::shared_ptr<AudioMixer> Parse(std::string name, const nlohmann::json& data);
  static std::shared_ptr<AudioMixer> LoadFile(const std::filesystem::path& file);

  const std::string& Name() const { return name_; }
  // Null when missing. The pointer shares the mixer's lifetime.
  std::shared_ptr<AudioMixerGroup> FindGroup(std::string_view name);
  std::shared_ptr<AudioMixerSnapshot> FindSnapshot(std::string_view name);
  bool Transitioning() const;
  // Moves transitions on; the audio system calls it once a frame.
  void Advance(double seconds);

  // Mixers that are alive, for the audio system.
  static std::vector<std::shared_ptr<AudioMixer>> Live();

 private:
  AudioMixer() = default;
  std::string name_;
  std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
  std::vector<std::unique_ptr<AudioMixerSnapshot>> snapshots_;
  std::weak_ptr<AudioMixer> self_;
};

class AudioSystem;

class AudioSource final : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // Another clip stops the source first.
  void SetClip(std::shared_ptr<AudioClip> clip);
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);  // clamped to 0.1..4
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  const std::shared_ptr<AudioMixerGroup>& OutputGroup() const { return output_; }
  void SetOutputGroup(std::shared_ptr<AudioMixerGroup> group) { output_ = std::move(group); }
  bool PlayOnAwake() const { return playOnAwake_; }

  // From the start of the clip; nothing without a clip.
  void Play();
  void Pause();
  // Carries on a paused source from where it stopped.
  void Resume();
  void Stop();
  // Playing and not paused.
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return playing_ && paused_; }
  // Seconds into the clip.
  float Time() const { return static_cast<float>(position_); }
  // What reaches the listener: volume, mute and the output group's chain.
  float EffectiveVolume() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioSystem;
  friend void RegisterAudioTypes();
  AudioSystem* System() const;
  // One frame of unscaled time. A source on the device ends when the device says so.
  void Advance(double seconds, bool deviceDriven);

  std::shared_ptr<AudioClip> clip_;
  std::shared_ptr<AudioMixerGroup> output_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool mute_ = false;
  bool playOnAwake_ = false;
  bool playing_ = false;
  bool paused_ = false;
  double position_ = 0;
  double rate_ = 1;                     // the pitch at Play
  AudioSystem* voiceSystem_ = nullptr;  // holds a device channel for this source
};

enum class AudioOutput : uint8_t {
  Auto,    // the device unless the engine is headless; silent when none opens
  Device,  // the device even headless (a dummy driver in tests); silent when none opens
  Silent,
};

class AudioSystem {
 public:
  // Adds the engine's audio hooks; the engine must outlive the system. One system per engine.
  // Sources of the engine's scene that already play are taken over (from their start).
  explicit AudioSystem(Engine& engine, AudioOutput output = AudioOutput::Auto);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Every source reaches the output at this share of its volume: the headroom that keeps the
  // loudest sounds the game plays together (music, a lock, a solved board, a plug) under full
  // scale, where the device's sum would clip.
  static constexpr float kHeadroom = 0.5f;

  bool Silent() const { return device_ == nullptr; }
  // The mono mix of the next seconds of what plays in the engine's scene, as the device sums it:
  // each playing source's clip from its position at its pitch (looping when it loops), times its
  // effective volume and the headroom, the sum clamped to full scale. It moves nothing on. In the
  // silent backend it is the only way to hear the game.
  std::vector<float> MixAhead(double seconds, int rate = AudioClip::kSampleRate) const;
  // The device's sample rate; 0 when silent.
  int DeviceRate() const;
  // Sources holding a device channel.
  std::size_t VoiceCount() const;
  // The channel volume last sent for a source, 0..128; -1 without a channel.
  int DeviceVolumeOf(const AudioSource& source) const;

  // The system of the engine whose scene this is; null when none was made.
  static AudioSystem* Of(const Scene& scene);

 private:
  friend class AudioSource;
  struct Device;

  void Started(AudioSource& source);
  void Stopped(AudioSource& source);
  void Paused(AudioSource& source);
  void Resumed(AudioSource& source);
  void AdvanceFrame();
  void PushVolumes();

  Engine& engine_;
  std::unique_ptr<Device> device_;
  int advanceHook_ = 0;
  int volumeHook_ = 0;
};

// Registers the "AudioSource" component (fields clip, loop, volume, pitch, mute, playOnAwake,
// outputGroup) and the loaders of clips, mixers, mixer groups and snapshots.
void RegisterAudioTypes();

}  // namespace engine
