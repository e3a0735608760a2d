// Audio sources, the mixer and the audio system with its two backends (device and silent).
#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

using json = nlohmann::json;

// A clip ends when its position is this close to the length, so that sums of frame steps
// (0.02 added 25 times) end on the frame they should.
constexpr double kEndSlack = 1e-7;
// The mixer's channel allocation, the busy flags and the search in Play all use this number, so it
// also caps how many sources sound on the device at once.
constexpr int kDeviceChannels = 64;

// Every living source, entered by its constructor and removed by its destructor. Systems pick out
// those of their own scene from it.
std::vector<AudioSource*>& Sources() {
  static std::vector<AudioSource*> sources;
  return sources;
}

std::vector<AudioSystem*>& Systems() {
  static std::vector<AudioSystem*> systems;
  return systems;
}

// Weak pointers, so being listed doesn't keep a mixer alive. Parse clears out the expired ones and
// Live skips them.
std::vector<std::weak_ptr<AudioMixer>>& Mixers() {
  static std::vector<std::weak_ptr<AudioMixer>> mixers;
  return mixers;
}

// Set once Open has succeeded and cleared by the Device destructor. SDL_mixer has one set of
// channels per process, so a second system must not open it as well.
bool gDeviceInUse = false;

// The clip between its samples at a fractional position, linearly; a loop's last sample leads
// into its first.
double SampleAt(const std::vector<float>& in, double pos, bool loop) {
  // At the last sample there is no next one: a loop blends into sample 0, other clips repeat the
  // last sample. With samples 0.2 and 0.6, position 1.5 gives 0.4 in a loop and 0.6 otherwise.
  const std::size_t i0 = std::min(in.size() - 1, static_cast<std::size_t>(pos));
  const std::size_t i1 = i0 + 1 < in.size() ? i0 + 1 : (loop ? 0 : i0);
  const double frac = pos - static_cast<double>(i0);
  return in[i0] * (1 - frac) + in[i1] * frac;
}

// "sounds/mixer/game.json#Sounds" -> the file and the name after '#'.
std::pair<std::string, std::string> SplitRef(const std::string& path) {
  // Splits at the last '#', so the file part may contain one itself. Both parts must be non-empty.
  auto hash = path.rfind('#');
  if (hash == std::string::npos || hash == 0 || hash + 1 == path.size()) {
    throw std::runtime_error("\"" + path + "\" is not of the form <mixer file>#<name>");
  }
  return {path.substr(0, hash), path.substr(hash + 1)};
}

}  // namespace

// ---- Mixer ----

void AudioMixerGroup::SetVolume(float volume) {
  // Setting the duration to 0 ends a running transition, which would otherwise overwrite this
  // volume at the next Advance.
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  duration_ = 0;
}

// Multiplies the volumes up to the root: a group at 0.5 under a parent at 0.8 gives 0.4. The walk
// ends because Parse only accepts a parent listed earlier, which rules out cycles.
float AudioMixerGroup::EffectiveVolume() const {
  float v = volume_;
  for (const AudioMixerGroup* g = parent_; g; g = g->parent_) v *= g->volume_;
  return v;
}

// Starts from the present volume, so a snapshot that interrupts another transition causes no jump.
// Groups the snapshot doesn't name are left alone, including a transition they may be in. Zero or
// negative seconds apply the volumes at once.
void AudioMixerSnapshot::TransitionTo(float seconds) const {
  for (auto [group, volume] : volumes_) {
    group->from_ = group->volume_;
    group->target_ = volume;
    group->elapsed_ = 0;
    group->duration_ = std::max(0.0f, seconds);
    if (group->duration_ <= 0) group->volume_ = volume;
  }
}

std::shared_ptr<AudioMixer> AudioMixer::Parse(std::string name, const json& data) {
  auto fail = [&name](const std::string& what) -> void { throw std::runtime_error("mixer " + name + ": " + what); };
  std::shared_ptr<AudioMixer> mixer(new AudioMixer());
  mixer->name_ = std::move(name);
  // FindGroup and FindSnapshot lock this pointer, so it must be set before the first lookup below.
  mixer->self_ = mixer;
  if (!data.is_object()) fail("expected an object with groups and snapshots");
  for (const auto& [key, v] : data.items()) {
    if (key != "groups" && key != "snapshots") fail("unknown key \"" + key + "\"");
    if (!v.is_array()) fail(key + ": expected a list");
  }
  if (data.contains("groups")) {
    for (const auto& g : data["groups"]) {
      if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) fail("a group needs a name");
      auto group = std::make_unique<AudioMixerGroup>();
      group->mixer_ = mixer.get();
      group->name_ = g["name"].get<std::string>();
      // The new group is not in the list yet, so this finds only earlier ones. The same holds for
      // the parent lookup, which is why a group can't be its own parent.
      if (mixer->FindGroup(group->name_)) fail("group \"" + group->name_ + "\" twice");
      for (const auto& [key, v] : g.items()) {
        if (key == "name") continue;
        if (key == "parent") {
          auto parent = v.is_string() ? mixer->FindGroup(v.get<std::string>()) : nullptr;
          if (!parent) fail("group \"" + group->name_ + "\": the parent must be a group listed before it");
          group->parent_ = parent.get();
        } else if (key == "volume") {
          if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) fail("volumes are 0..1");
          // All three volumes start equal, so the group is at rest until a snapshot moves it.
          group->volume_ = group->target_ = group->from_ = v.get<float>();
        } else {
          fail("group \"" + group->name_ + "\": unknown key \"" + key + "\"");
        }
      }
      mixer->groups_.push_back(std::move(group));
    }
  }
  if (data.contains("snapshots")) {
    for (const auto& s : data["snapshots"]) {
      if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) fail("a snapshot needs a name");
      auto snapshot = std::make_unique<AudioMixerSnapshot>();
      snapshot->mixer_ = mixer.get();
      snapshot->name_ = s["name"].get<std::string>();
      if (mixer->FindSnapshot(snapshot->name_)) fail("snapshot \"" + snapshot->name_ + "\" twice");
      for (const auto& [key, v] : s.items()) {
        if (key == "name") continue;
        if (key != "volumes" || !v.is_object())
          fail("snapshot \"" + snapshot->name_ + "\": expected volumes {group: volume}");
        for (const auto& [groupName, volume] : v.items()) {
          auto group = mixer->FindGroup(groupName);
          if (!group) fail("snapshot \"" + snapshot->name_ + "\": no group \"" + groupName + "\"");
          if (!volume.is_number() || volume.get<double>() < 0 || volume.get<double>() > 1) fail("volumes are 0..1");
          // A raw pointer is enough, as the groups are separate heap objects owned by the same
          // mixer as the snapshot.
          snapshot->volumes_.emplace_back(group.get(), volume.get<float>());
        }
      }
      mixer->snapshots_.push_back(std::move(snapshot));
    }
  }
  auto& mixers = Mixers();
  std::erase_if(mixers, [](const std::weak_ptr<AudioMixer>& m) { return m.expired(); });
  mixers.push_back(mixer);
  return mixer;
}

std::shared_ptr<AudioMixer> AudioMixer::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the mixer file " + file.string());
  try {
    return Parse(file.string(), json::parse(in, nullptr, true, true));
  } catch (const json::parse_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

// The pointer returned shares ownership of the whole mixer while pointing at the group. Someone
// who holds only a group therefore keeps its parents and siblings alive too.
std::shared_ptr<AudioMixerGroup> AudioMixer::FindGroup(std::string_view name) {
  for (auto& g : groups_) {
    if (g->name_ == name) return std::shared_ptr<AudioMixerGroup>(self_.lock(), g.get());
  }
  return nullptr;
}

std::shared_ptr<AudioMixerSnapshot> AudioMixer::FindSnapshot(std::string_view name) {
  for (auto& s : snapshots_) {
    if (s->name_ == name) return std::shared_ptr<AudioMixerSnapshot>(self_.lock(), s.get());
  }
  return nullptr;
}

bool AudioMixer::Transitioning() const {
  return std::any_of(groups_.begin(), groups_.end(), [](const auto& g) { return g->duration_ > 0; });
}

// Moves each running transition along a straight line: from 1 to 0 over 2 seconds, the volume is
// 0.75 after 0.5 seconds. Close to the end it takes the target itself, so no rounding error
// remains, and the zero duration marks the group as at rest.
void AudioMixer::Advance(double seconds) {
  for (auto& g : groups_) {
    if (g->duration_ <= 0) continue;
    g->elapsed_ += seconds;
    if (g->elapsed_ >= g->duration_ - kEndSlack) {
      g->volume_ = g->target_;
      g->duration_ = 0;
    } else {
      g->volume_ = static_cast<float>(g->from_ + (g->target_ - g->from_) * (g->elapsed_ / g->duration_));
    }
  }
}

// Returns owning pointers, so the mixers can't vanish while the caller goes through them.
std::vector<std::shared_ptr<AudioMixer>> AudioMixer::Live() {
  std::vector<std::shared_ptr<AudioMixer>> live;
  for (const auto& m : Mixers()) {
    if (auto s = m.lock()) live.push_back(std::move(s));
  }
  return live;
}

// ---- Sources ----

AudioSource::AudioSource() {
  Sources().push_back(this);
}

// The voice must go first: the device keeps voices under the source's address and PushVolumes
// follows that address.
AudioSource::~AudioSource() {
  if (AudioSystem* system = voiceSystem_) system->Stopped(*this);
  std::erase(Sources(), this);
}

AudioSystem* AudioSource::System() const {
  return Owner() ? AudioSystem::Of(GetScene()) : nullptr;
}

// Setting the same clip again doesn't interrupt it. A different one stops playback, and the caller
// has to call Play for the new clip.
void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = std::clamp(pitch, 0.1f, 4.0f);
}

// Begins at the start even if the source is already playing. Playback state is set before the
// system is told, and it stands without a system or a device: the source then runs silently on the
// frame clock. rate_ keeps the pitch of this moment, so a later SetPitch counts from the next
// Play.
void AudioSource::Play() {
  if (!clip_) {
    Log::Warning("AudioSource " + Scene::Describe(this) + ": Play without a clip");
    return;
  }
  if (playing_) Stop();
  playing_ = true;
  paused_ = false;
  position_ = 0;
  rate_ = pitch_;
  if (AudioSystem* system = System()) system->Started(*this);
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (voiceSystem_) voiceSystem_->Paused(*this);
}

void AudioSource::Resume() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  if (voiceSystem_) voiceSystem_->Resumed(*this);
}

// Clears the state whether or not the source is playing, so OnDisable and OnDestroy can both call
// it.
void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0;
  if (voiceSystem_) voiceSystem_->Stopped(*this);
}

// Muting only brings the volume to 0; the position keeps moving, so unmuting comes back in at the
// right place.
float AudioSource::EffectiveVolume() const {
  if (mute_) return 0;
  return volume_ * (output_ ? output_->EffectiveVolume() : 1.0f);
}

// This runs at each enabling, so a source with playOnAwake_ starts from the beginning again after
// it was disabled.
void AudioSource::OnEnable() {
  if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  Stop();
}

// position_ counts seconds of the clip, not of real time: at rate 2 a frame of 0.02 moves it by
// 0.04. A source without a device voice ends here by itself.
void AudioSource::Advance(double seconds, bool deviceDriven) {
  if (!playing_ || paused_ || !clip_) return;
  const double length = clip_->LengthSeconds();
  position_ += seconds * rate_;
  if (position_ < length - kEndSlack) return;
  if (loop_) {
    // fmod also copes with a step longer than the clip. In a clip of 0.5 seconds, 0.53 becomes
    // 0.03. A sum that falls a hair short of 0.5 passes through fmod unchanged, so the next line
    // takes it to 0.
    position_ = std::fmod(position_, length);
    if (position_ > length - kEndSlack) position_ = 0;
  } else if (deviceDriven) {
    position_ = length;  // the device says when it has played the last sample
  } else {
    playing_ = false;
    position_ = 0;
  }
}

// ---- The device ----

namespace {

// SDL_mixer is loaded when a sound device opens, not with the program: its codecs bring dozens
// of shared libraries that a run without a device never needs, and that the loader would
// otherwise resolve before the first frame.
struct MixerLibrary {
  int (*OpenAudio)(int, Uint16, int, int);
  void (*CloseAudio)();
  int (*QuerySpec)(int*, Uint16*, int*);
  int (*AllocateChannels)(int);
  int (*HaltChannel)(int);
  void (*FreeChunk)(Mix_Chunk*);
  int (*Playing)(int);
  Mix_Chunk* (*QuickLoad_RAW)(Uint8*, Uint32);
  int (*Volume)(int, int);
  int (*PlayChannelTimed)(int, Mix_Chunk*, int, int);
  void (*Pause)(int);
  void (*Resume)(int);

  // Null, with a warning once, when the library or one of its functions is missing.
  static const MixerLibrary* Get() {
    // A static local is initialised once, so a failed load is remembered too: later calls return
    // null without a second attempt or warning.
    static const std::optional<MixerLibrary> library = Load();
    return library ? &*library : nullptr;
  }

 private:
  static std::optional<MixerLibrary> Load() {
    void* handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      Log::Warning(std::string("audio: the sound mixer library does not load (") + dlerror() + ")");
      return std::nullopt;
    }
    MixerLibrary m{};
    bool complete = true;
    // Takes the pointer type from the member being filled, so a signature stands only in the
    // struct. Each member has to match the library's real function, as the cast checks nothing.
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      complete = complete && fn != nullptr;
    };
    bind(m.OpenAudio, "Mix_OpenAudio");
    bind(m.CloseAudio, "Mix_CloseAudio");
    bind(m.QuerySpec, "Mix_QuerySpec");
    bind(m.AllocateChannels, "Mix_AllocateChannels");
    bind(m.HaltChannel, "Mix_HaltChannel");
    bind(m.FreeChunk, "Mix_FreeChunk");
    bind(m.Playing, "Mix_Playing");
    bind(m.QuickLoad_RAW, "Mix_QuickLoad_RAW");
    bind(m.Volume, "Mix_Volume");
    bind(m.PlayChannelTimed, "Mix_PlayChannelTimed");
    bind(m.Pause, "Mix_Pause");
    bind(m.Resume, "Mix_Resume");
    if (!complete) {
      Log::Warning("audio: the sound mixer library lacks a function this game uses");
      dlclose(handle);
      return std::nullopt;
    }
    return m;  // the library stays loaded for the process's life
  }
};

}  // namespace

struct AudioSystem::Device {
  // A long clip (the music) is made and resampled on a thread of its own, so that starting it
  // does not hold up the frame; its voice plays once that is done.
  static constexpr double kMadeAsideSeconds = 5;
  struct Making {
    std::atomic<bool> done{false};
    // Written by the thread before it sets done, and read by the frame only after done is seen.
    // That order is what makes the handover work without a lock.
    std::vector<int16_t> pcm;
  };
  struct Voice {
    int channel = -1;
    Mix_Chunk* chunk = nullptr;
    // The chunk points straight into this buffer, so it must not be changed or released while the
    // chunk is in use.
    std::vector<int16_t> pcm;
    int volume = -1;
    std::shared_ptr<Making> making;
    bool paused = false;
  };

  const MixerLibrary& mix;
  int rate = 0;
  int channels = 0;
  // Play and the frame code keep references to a voice. Adding other voices doesn't invalidate
  // them, but erasing this one does.
  std::unordered_map<const AudioSource*, Voice> voices;
  std::vector<bool> channelBusy = std::vector<bool>(kDeviceChannels, false);

  // Returns null, with a warning, when a step fails, and first undoes the steps already taken. The
  // system then runs without a device and its sources keep time by the frame clock.
  static std::unique_ptr<Device> Open() {
    if (gDeviceInUse) {
      Log::Warning("audio: the sound device is in use by another audio system; this one is silent");
      return nullptr;
    }
    const MixerLibrary* mix = MixerLibrary::Get();
    if (!mix) {
      Log::Warning("audio: no sound mixer; sounds play silently");
      return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("audio: no sound device (") + SDL_GetError() + "); sounds play silently");
      return nullptr;
    }
    if (mix->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      // Mix_GetError is a macro for SDL_GetError, so it needs no pointer from the library loaded
      // at run time.
      Log::Warning(std::string("audio: the sound device does not open (") + Mix_GetError() + "); sounds play silently");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    auto device = std::make_unique<Device>(*mix);
    Uint16 format = 0;
    // The device may open at another rate or channel count than was asked for. Render has to work
    // with the real values, and only 16-bit samples fit the buffers it makes.
    mix->QuerySpec(&device->rate, &format, &device->channels);
    if (format != AUDIO_S16SYS || device->rate <= 0 || device->channels <= 0) {
      Log::Warning("audio: the sound device offers an unusable format; sounds play silently");
      mix->CloseAudio();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    mix->AllocateChannels(kDeviceChannels);
    gDeviceInUse = true;
    Log::Info("audio: " + std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + " at " +
              std::to_string(device->rate) + " Hz, " + std::to_string(device->channels) + " channels");
    return device;
  }

  explicit Device(const MixerLibrary& library) : mix(library) {}

  // Voices are freed while the mixer is still open, since halting channels and freeing chunks are
  // calls into it.
  ~Device() {
    for (auto& [source, voice] : voices) Free(voice);
    voices.clear();
    mix.CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gDeviceInUse = false;
  }

  // Halts the channel before it frees the chunk, so the mixer is no longer reading it. Fields are
  // reset, so a second call does nothing; the sample buffer stays with the voice until it is
  // replaced or erased.
  void Free(Voice& voice) {
    if (voice.channel >= 0) {
      mix.HaltChannel(voice.channel);
      channelBusy[voice.channel] = false;
    }
    if (voice.chunk) mix.FreeChunk(voice.chunk);  // a quick-loaded chunk does not own its samples
    voice.chunk = nullptr;
    voice.channel = -1;
    voice.making.reset();  // a thread still making it drops its work when done
  }

  // The clip resampled once for the source's pitch: SDL_mixer plays chunks at the device rate.
  static std::vector<int16_t> Render(const AudioClip& clip, double pitch, bool loop, int rate, int channels) {
    const auto& in = clip.Samples();
    // The step is in clip samples per device frame. A clip at 22050 Hz with pitch 2 on a 44100 Hz
    // device has step 1, so 22050 samples give 22050 frames, half a second.
    const double step = clip.SampleRate() * pitch / rate;
    const std::size_t frames = std::max<std::size_t>(1, static_cast<std::size_t>(in.size() / step));
    std::vector<int16_t> out(frames * channels);
    for (std::size_t j = 0; j < frames; ++j) {
      const double s = SampleAt(in, j * step, loop);
      const auto v = static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
      // The clip has one channel, so each device channel gets the same value.
      for (int c = 0; c < channels; ++c) out[j * channels + c] = v;
    }
    return out;
  }

  static int VolumeOf(const AudioSource& source) {
    // SDL_mixer takes whole volumes from 0 to MIX_MAX_VOLUME, which is 128. The headroom is the
    // same factor that MixAhead applies.
    return static_cast<int>(std::lround(source.EffectiveVolume() * AudioSystem::kHeadroom * MIX_MAX_VOLUME));
  }

  // True means that the source now has a voice, even if its samples are still being made. On
  // false, Play has already removed the voice.
  bool Start(const AudioSource& source) {
    Voice& voice = voices[&source];
    Free(voice);
    voice.paused = false;
    const std::shared_ptr<AudioClip> clip = source.Clip();
    if (!clip->Made() && clip->LengthSeconds() >= kMadeAsideSeconds) {
      voice.making = std::make_shared<Making>();
      voice.volume = VolumeOf(source);
      // The thread gets copies of the settings and shares ownership of the clip and the result. It
      // touches neither the source nor the device, so both may be destroyed while it works.
      std::thread([making = voice.making, clip, pitch = source.Pitch(), loop = source.Loop(), rate = rate,
                   channels = channels] {
        making->pcm = Render(*clip, pitch, loop, rate, channels);
        making->done = true;
      }).detach();
      return true;
    }
    voice.pcm = Render(*clip, source.Pitch(), source.Loop(), rate, channels);
    return Play(source, voice);
  }

  // A voice whose clip has been made aside starts now; false when it could not.
  bool PlayMade(const AudioSource& source, Voice& voice) {
    voice.pcm = std::move(voice.making->pcm);
    voice.making.reset();
    if (!Play(source, voice)) return false;
    // A pause that came while the clip was being made could only set the flag, as there was no
    // channel yet; it takes effect here.
    if (voice.paused) mix.Pause(voice.channel);
    return true;
  }

  // The voice's samples onto a free channel.
  bool Play(const AudioSource& source, Voice& voice) {
    int channel = -1;
    for (int c = 0; c < kDeviceChannels; ++c) {
      // Both tests are needed. A finished voice keeps its busy flag until it is freed, so its
      // channel can't be handed out while the voice still refers to it.
      if (!channelBusy[c] && !mix.Playing(c)) {
        channel = c;
        break;
      }
    }
    if (channel < 0) {
      Log::Warning("audio: every device channel is busy; " + source.Clip()->Name() + " plays silently");
      // After this the caller's reference to the voice is dead, so on false nothing may use it.
      voices.erase(&source);
      return false;
    }
    voice.chunk = mix.QuickLoad_RAW(reinterpret_cast<Uint8*>(voice.pcm.data()),
                                    static_cast<Uint32>(voice.pcm.size() * sizeof(int16_t)));
    if (!voice.chunk) {
      Log::Warning(std::string("audio: ") + Mix_GetError());
      voices.erase(&source);
      return false;
    }
    voice.volume = VolumeOf(source);
    // Set before playback begins, so the first samples don't sound at the channel's previous
    // volume.
    mix.Volume(channel, voice.volume);
    // A loop count of -1 repeats without end and 0 plays once; the last -1 means no time limit.
    if (mix.PlayChannelTimed(channel, voice.chunk, source.Loop() ? -1 : 0, -1) < 0) {
      Log::Warning(std::string("audio: ") + Mix_GetError());
      // voice.channel is still -1 here, so this frees the chunk without halting a channel that
      // never started.
      Free(voice);
      voices.erase(&source);
      return false;
    }
    voice.channel = channel;
    channelBusy[channel] = true;
    return true;
  }
};

// ---- The system ----

AudioSystem::AudioSystem(Engine& engine, AudioOutput output) : engine_(engine) {
  // Checked before the device opens or anything is registered, so a refused system leaves nothing
  // to undo.
  for (AudioSystem* other : Systems()) {
    if (&other->engine_ == &engine) throw std::logic_error("the engine already has an audio system");
  }
  const bool wantDevice = output == AudioOutput::Device || (output == AudioOutput::Auto && !engine.Options().headless);
  if (wantDevice) device_ = Device::Open();
  Systems().push_back(this);
  // Sources that a scene started before the system existed (music on wake-up) get their voices.
  for (AudioSource* source : Sources()) {
    if (source->Owner() && &source->GetScene() == &engine.GetScene() && source->IsPlaying()) Started(*source);
  }
  advanceHook_ = engine_.AddHook(FramePhase::Resources, [this] { AdvanceFrame(); });
  volumeHook_ = engine_.AddHook(FramePhase::EndOfFrame, [this] { PushVolumes(); });
}

AudioSystem::~AudioSystem() {
  engine_.RemoveHook(advanceHook_);
  engine_.RemoveHook(volumeHook_);
  // Sources outlive the system. With the pointer cleared they no longer call into it, and they
  // play on silently.
  for (AudioSource* source : Sources()) {
    if (source->voiceSystem_ == this) source->voiceSystem_ = nullptr;
  }
  device_.reset();
  std::erase(Systems(), this);
}

AudioSystem* AudioSystem::Of(const Scene& scene) {
  for (AudioSystem* system : Systems()) {
    if (&system->engine_.GetScene() == &scene) return system;
  }
  return nullptr;
}

int AudioSystem::DeviceRate() const {
  return device_ ? device_->rate : 0;
}

std::size_t AudioSystem::VoiceCount() const {
  return device_ ? device_->voices.size() : 0;
}

// Gives -1 without a device or a voice. A voice still being made reports the volume it had when it
// was started.
int AudioSystem::DeviceVolumeOf(const AudioSource& source) const {
  if (!device_) return -1;
  auto it = device_->voices.find(&source);
  return it == device_->voices.end() ? -1 : it->second.volume;
}

// Works out the coming sound from the sources' present positions without changing them, so it also
// works with no device. Seconds or a rate of zero or less give an empty result.
std::vector<float> AudioSystem::MixAhead(double seconds, int rate) const {
  const std::size_t frames = rate > 0 && seconds > 0 ? static_cast<std::size_t>(seconds * rate) : 0;
  std::vector<double> sum(frames, 0.0);
  const Scene& scene = engine_.GetScene();
  for (const AudioSource* source : Sources()) {
    if (!source->Owner() || &source->GetScene() != &scene || !source->IsPlaying() || !source->clip_) continue;
    const float gain = source->EffectiveVolume() * kHeadroom;
    const auto& in = source->clip_->Samples();
    if (gain <= 0 || in.empty()) continue;
    // The device's resampling: linear between the clip's samples, at the pitch of the Play.
    const double step = source->clip_->SampleRate() * source->rate_ / rate;
    // From here on positions count in clip samples: 0.5 seconds into a clip at 22050 Hz is
    // position 11025.
    double pos = source->position_ * source->clip_->SampleRate();
    const double size = static_cast<double>(in.size());
    for (std::size_t j = 0; j < frames; ++j, pos += step) {
      if (pos >= size) {
        if (!source->loop_) break;
        pos = std::fmod(pos, size);
      }
      sum[j] += gain * SampleAt(in, pos, source->loop_);
    }
  }
  std::vector<float> out(frames);
  // Clipped only after all sources are added up, so loud and opposite signals can still cancel:
  // 0.9 + 0.8 - 0.9 stays 0.8.
  for (std::size_t j = 0; j < frames; ++j) out[j] = static_cast<float>(std::clamp(sum[j], -1.0, 1.0));
  return out;
}

void AudioSystem::Started(AudioSource& source) {
  if (!device_) return;
  // voiceSystem_ is set only when a voice exists. If the start fails it stays null, and
  // AdvanceFrame lets the source end by the clock.
  if (device_->Start(source)) source.voiceSystem_ = this;
}

// Reached from the source's Stop and destructor. The link is cleared even if no voice is found,
// and the voice is freed before it is erased, as erasing alone would leave the channel busy.
void AudioSystem::Stopped(AudioSource& source) {
  source.voiceSystem_ = nullptr;
  if (!device_) return;
  auto it = device_->voices.find(&source);
  if (it == device_->voices.end()) return;
  device_->Free(it->second);
  device_->voices.erase(it);
}

void AudioSystem::Paused(AudioSource& source) {
  if (!device_) return;
  auto it = device_->voices.find(&source);
  if (it == device_->voices.end()) return;
  // The flag is kept as well as the channel's state, for a voice whose samples are still being
  // made.
  it->second.paused = true;
  if (it->second.channel >= 0) device_->mix.Pause(it->second.channel);
}

void AudioSystem::Resumed(AudioSource& source) {
  if (!device_) return;
  auto it = device_->voices.find(&source);
  if (it == device_->voices.end()) return;
  it->second.paused = false;
  if (it->second.channel >= 0) device_->mix.Resume(it->second.channel);
}

void AudioSystem::AdvanceFrame() {
  // Sound runs in real time: the time scale does not slow it.
  const double dt = engine_.Clock().unscaledDeltaTime;
  // Mixers belong to no single system, so only the first system moves them on. Otherwise two
  // systems would run transitions at double speed.
  if (!Systems().empty() && Systems().front() == this) {
    for (const auto& mixer : AudioMixer::Live()) mixer->Advance(dt);
  }
  const Scene& scene = engine_.GetScene();
  const std::vector<AudioSource*> sources = Sources();
  for (AudioSource* source : sources) {
    if (!source->Owner() || &source->GetScene() != &scene) continue;
    // A voiceSystem_ equal to this implies a device, as Started sets it only with one; that is why
    // device_ is used here without a test.
    if (source->voiceSystem_ == this && source->IsPlaying()) {
      auto it = device_->voices.find(source);
      if (it != device_->voices.end() && it->second.making && it->second.making->done &&
          !device_->PlayMade(*source, it->second)) {
        source->voiceSystem_ = nullptr;  // its voice is gone: it plays silently from here
        it = device_->voices.end();
      }
      if (it != device_->voices.end() && it->second.channel >= 0 && !device_->mix.Playing(it->second.channel)) {
        source->Stop();  // the device has played the last sample
        // Stop has erased the voice, so the iterator is no longer valid and the rest of this round
        // must be skipped.
        continue;
      }
    }
    source->Advance(dt, source->voiceSystem_ == this);
  }
}

// Runs at the end of the frame, so changes to a source, its mute or its mixer groups reach the
// device together and only where the rounded volume differs. A voice without a channel is passed
// over, as Play sets its volume.
void AudioSystem::PushVolumes() {
  if (!device_) return;
  for (auto& [source, voice] : device_->voices) {
    const int volume = Device::VolumeOf(*source);
    if (volume != voice.volume && voice.channel >= 0) {
      device_->mix.Volume(voice.channel, volume);
      voice.volume = volume;
    }
  }
}

// ---- Registration ----

void RegisterAudioTypes() {
  Assets::RegisterLoader<AudioClip>([](const std::string& path) { return AudioClip::LoadFile(Assets::Resolve(path)); });
  Assets::RegisterLoader<AudioMixer>(
      [](const std::string& path) { return AudioMixer::LoadFile(Assets::Resolve(path)); });
  Assets::RegisterLoader<AudioMixerGroup>([](const std::string& path) {
    auto [file, name] = SplitRef(path);
    // Takes the mixer through the asset system and not straight from the file, so groups and
    // snapshots named from one file can act on the same mixer.
    auto group = Assets::Load<AudioMixer>(file)->FindGroup(name);
    if (!group) throw std::runtime_error("no mixer group \"" + name + "\" in " + file);
    return group;
  });
  Assets::RegisterLoader<AudioMixerSnapshot>([](const std::string& path) {
    auto [file, name] = SplitRef(path);
    auto snapshot = Assets::Load<AudioMixer>(file)->FindSnapshot(name);
    if (!snapshot) throw std::runtime_error("no mixer snapshot \"" + name + "\" in " + file);
    return snapshot;
  });
  TypeRegistry::Component<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip_)
      .Field("loop", &AudioSource::loop_)
      .Field("volume", &AudioSource::volume_)
      .Field("pitch", &AudioSource::pitch_)
      .Field("mute", &AudioSource::mute_)
      .Field("playOnAwake", &AudioSource::playOnAwake_)
      .Field("outputGroup", &AudioSource::output_);
}

}  // namespace engine
