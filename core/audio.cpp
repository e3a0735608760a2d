/*
 * Plays named sounds through a fixed set of audio sources and a pool of reusable tasks. Play pairs
 * a source that has no clip with a pooled task, and the scheduler steps that task until the sound
 * ends or is stopped. Release then takes the clip off, which marks the source as free, and hands
 * the task back; it waits in _releasedTasks until LateUpdate makes it available again. Fades
 * advance separately, from a hook in the Tweens phase, and the sound and music preferences choose
 * the mixer snapshots.
 */
#include "core/audio.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/context.h"
#include "core/events.h"
#include "core/preferences.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

// ---- AudioRecord ----

std::shared_ptr<AudioRecord> AudioRecord::LoadFile(const std::string& assetPath) {
  using json = nlohmann::json;
  const auto file = engine::Assets::Resolve(assetPath);
  // Always throws, so the code after each call can rely on the check having passed.
  auto fail = [&file](const std::string& what) { throw std::runtime_error(file.string() + ": " + what); };
  std::ifstream in(file);
  if (!in) fail("cannot read the sound record");
  json data;
  try {
    // The last two arguments turn parse exceptions on and let the file contain comments.
    data = json::parse(in, nullptr, true, true);
  } catch (const json::parse_error& e) {
    fail(e.what());
  }
  if (!data.is_object()) fail("expected an object");

  auto record = std::make_shared<AudioRecord>();
  // The file name without its extension is the name Play looks for: click.json is played as
  // "click".
  record->_name = file.stem().string();
  for (const auto& [key, v] : data.items()) {
    if (key == "clip") {
      continue;  // the clip's own loader reads the recipe
    } else if (key == "loop") {
      if (!v.is_boolean()) fail("loop: expected true or false");
      record->loop = v.get<bool>();
    } else if (key == "volume") {
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1) fail("volume: expected a number in 0..1");
      record->volume = v.get<float>();
    } else if (key == "pitchRange") {
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
        fail("pitchRange: expected [minimum, maximum]");
      }
      record->pitchRange = {v[0].get<float>(), v[1].get<float>()};
      // [0.9, 1.1] passes and [1.1, 0.9] fails. Equal ends are allowed and give a fixed pitch.
      if (!(record->pitchRange.x >= 0.1f && record->pitchRange.x <= record->pitchRange.y &&
            record->pitchRange.y <= 4.0f)) {
        fail("pitchRange: expected 0.1 <= minimum <= maximum <= 4");
      }
    } else {
      fail("unknown key \"" + key + "\"");
    }
  }
  if (!data.contains("clip")) fail("no clip");
  // The clip comes from the same path through its own loader, and only after the record's own keys
  // have passed.
  record->clip = engine::Assets::Load<engine::AudioClip>(assetPath);
  return record;
}

// ---- PlaySoundTask ----

// The play instruction: one advance per scheduler step, without allocating per play.
class PlaySoundTask::PlayInstruction final : public engine::Enumerator {
 public:
  // A plain pointer, because the task owns this instruction through _play; a shared one back would
  // form a cycle and neither would be freed.
  explicit PlayInstruction(PlaySoundTask* task) : _task(task) {}

  bool MoveNext() override {
    const bool first = !_started;
    _started = true;
    return _task->Advance(first);
  }
  const engine::Yielded& Current() const override {
    static const engine::Yielded kNothing;
    return kNothing;
  }
  void Reset() override { _started = false; }

 private:
  PlaySoundTask* _task;
  bool _started = false;
};

PlaySoundTask::PlaySoundTask(IAudioController* controller)
    : _controller(controller), _play(std::make_shared<PlayInstruction>(this)) {}

// Tasks must be owned by a shared_ptr, since Release calls shared_from_this.
std::shared_ptr<PlaySoundTask> PlaySoundTask::Create(IAudioController* controller) {
  return std::shared_ptr<PlaySoundTask>(new PlaySoundTask(controller));
}

bool PlaySoundTask::Mute() const {
  engine::AudioSource* source = _audioSource.Get();
  return source && source->Mute();
}

void PlaySoundTask::SetMute(bool mute) {
  if (engine::AudioSource* source = _audioSource.Get()) source->SetMute(mute);
}

// Takes effect at the next step, and only for a task with _dependedBySpeed set.
void PlaySoundTask::SetSpeed(float speed) {
  _speed = speed;
  _dirty = true;
}

// With a fade, this only records the starting volume and TickFade does the rest; a repeated call
// leaves a running fade as it is. Without one, or without a source, the sound is cut at once, even
// in mid-fade. Setting _complete makes the next Advance end the instruction.
void PlaySoundTask::Stop(bool fadeout) {
  engine::AudioSource* source = _audioSource.Get();
  if (fadeout && source) {
    if (!_fading) {
      _fading = true;
      _fadeFrom = source->Volume();
      _fadeElapsed = 0;
    }
    return;
  }
  _fading = false;
  if (source) source->Stop();
  _complete = true;
}

void PlaySoundTask::Reset() {
  AsyncTask::Reset();
  _complete = false;
  _dependedBySpeed = false;
}

void PlaySoundTask::Complete() {
  try {
    // The base runs the handlers while the source still holds its clip, so a handler that plays
    // another sound is given a different source.
    AsyncTask::Complete();
  } catch (...) {
    // A failing handler must not keep the source busy and the task out of the pool for good.
    _complete = true;
    Release();
    throw;
  }
  _complete = true;
  Release();
}

void PlaySoundTask::Kill() {
  AsyncTask::Kill();
  Release();
}

void PlaySoundTask::Begin(std::string name, engine::AudioSource* source, std::shared_ptr<engine::AudioClip> clip) {
  _name = std::move(name);
  _audioSource = source;
  if (source) {
    source->SetClip(std::move(clip));
    // Play has already set this play's random pitch, so the speed rule works from that value.
    _defaultPitch = source->Pitch();
  }
  _play->Reset();
  SetInstruction(_play);
}

// The source starts on the first step, not in Begin, so the test for a finished sound applies only
// from the second step on.
bool PlaySoundTask::Advance(bool first) {
  engine::AudioSource* source = _audioSource.Get();
  // A sound stopped before its first step is not started at all.
  if (!source || _complete) return false;
  if (first) {
    source->Play();
  } else if (!source->IsPlaying()) {
    return false;
  }
  ApplySpeedRule();
  return true;
}

void PlaySoundTask::ApplySpeedRule() {
  if (!_dependedBySpeed || !_dirty) return;
  engine::AudioSource* source = _audioSource.Get();
  if (!source) return;
  // A speed of 0.5 with a default pitch of 1 gives volume 0.5 and pitch 0.95. Speed then drops by
  // 2 per second, so from 1 it reaches 0 in about half a second; the next step silences the source
  // and clears _dirty, and the rule rests until SetSpeed is called again.
  if (_speed > 0) {
    source->SetVolume(_speed);
    source->SetPitch(std::clamp(_defaultPitch - (1 - _speed) / 10, 0.9f, 1.0f));
  } else {
    source->SetVolume(0);
    _dirty = false;
  }
  _speed = std::clamp(_speed - 2 * engine::Time::DeltaTime(), 0.0f, 1.0f);
}

void PlaySoundTask::TickFade(float deltaTime) {
  if (!_fading) return;
  engine::AudioSource* source = _audioSource.Get();
  if (!source) {
    _fading = false;
    return;
  }
  _fadeElapsed += deltaTime;
  // The small tolerance absorbs rounding in the summed frame times, which could otherwise cost one
  // more frame.
  if (_fadeElapsed >= kFadeDuration - 1e-6f) {
    _fading = false;
    source->SetVolume(0);
    source->Stop();
    _complete = true;
    return;
  }
  // Halfway through, left is 0.5 and the volume is a quarter of the start: 0.8 becomes 0.2.
  const float left = 1 - _fadeElapsed / kFadeDuration;
  source->SetVolume(_fadeFrom * left * left);  // OutQuad from the volume at the stop to 0
}

void PlaySoundTask::Release() {
  // The fade goes with the task: left running it would stop whatever sound the source plays next.
  _fading = false;
  if (engine::AudioSource* source = _audioSource.Get()) {
    source->Stop();
    source->SetClip(nullptr);
  }
  // With the handle dropped, a second Release, such as a kill after completion, can't stop a
  // source that has since been given to another sound.
  _audioSource.Reset();
  if (_controller) _controller->ReleaseTask(shared_from_this());
}

// ---- AudioController ----

void AudioController::Awake() {
  _executingTasks.clear();
  _releasedTasks.clear();
  _tasks.clear();
  _tasks.reserve(kPoolSize + 1);
  // Play draws only on these tasks and refuses a sound when none is left, rather than creating
  // more.
  for (int i = 0; i < kPoolSize; ++i) _tasks.push_back(PlaySoundTask::Create(this));

  // The chain outlives scenes (tests build many); a handler of a destroyed controller does nothing.
  engine::Handle<AudioController> self(this);
  GameEvents::OnPreferencesChanged.Add([self] {
    if (AudioController* controller = self.Get()) controller->UpdateState();
  });
  _engine = &engine::Engine::Get();
  _fadeHook = _engine->AddHook(engine::FramePhase::Tweens, [self] {
    if (AudioController* controller = self.Get()) controller->TickFades();
  });
}

void AudioController::Start() {
  // Appended at the end, so when both lists hold the same name, Play finds the one from
  // _audioRecords first.
  _audioRecords.insert(_audioRecords.end(), _guiRecords.begin(), _guiRecords.end());
  UpdateState();
}

void AudioController::LateUpdate() {
  // Until this point a task let go during the frame can't be taken by Play, so code still
  // finishing with it does not see it restart as another sound.
  for (auto& task : _releasedTasks) _tasks.push_back(std::move(task));
  _releasedTasks.clear();
}

void AudioController::OnDestroy() {
  if (_engine && _fadeHook) _engine->RemoveHook(_fadeHook);  // the engine outlives its scene
  _fadeHook = 0;
  // Tasks still held by the scheduler must not call back into a controller that is gone.
  for (auto& task : _executingTasks) {
    // Cleared before Release, which would otherwise call ReleaseTask and erase from the list this
    // loop is walking.
    task->_controller = nullptr;
    task->Release();
  }
  _executingTasks.clear();
  _releasedTasks.clear();
  _tasks.clear();
}

void AudioController::UpdateState() {
  IPreferencesController* preferences = Context::Resolve<IPreferencesController>();
  if (!preferences) {
    engine::Log::Error("AudioController: no preferences service; the mixer snapshots stay as they are");
    return;
  }
  // Sounds and music switch independently, and a snapshot that is not set leaves its part of the
  // mixer unchanged.
  const auto& sounds = preferences->SoundsEnabled() ? _soundsEnabledSnapshot : _soundsDisabledSnapshot;
  if (sounds) sounds->TransitionTo(_snapshotTransitionTime);
  const auto& music = preferences->MusicEnabled() ? _musicEnabledSnapshot : _musicDisabledSnapshot;
  if (music) music->TransitionTo(_snapshotTransitionTime);
}

TaskPtr AudioController::Play(std::string_view name) {
  engine::AudioSource* source = nullptr;
  for (const auto& handle : _audioSources) {
    engine::AudioSource* candidate = handle.Get();
    if (candidate && !candidate->Clip()) {
      source = candidate;
      break;
    }
  }
  std::shared_ptr<AudioRecord> record;
  for (const auto& candidate : _audioRecords) {
    if (candidate && candidate->Name() == name) {
      record = candidate;
      break;
    }
  }
  // All four refusals come before anything is changed, so a refused sound takes neither a source
  // nor a pooled task.
  if (!record) return Unplayable(name, "no sound record has that name");
  if (!record->clip) return Unplayable(name, "its record has no clip");
  if (!source) return Unplayable(name, "every audio source is busy");
  if (_tasks.empty()) return Unplayable(name, "every sound task is in use");

  source->SetMute(false);
  source->SetLoop(record->loop);
  source->SetVolume(record->volume);
  source->SetPitch(engine::Random::Range(record->pitchRange.x, record->pitchRange.y));

  std::shared_ptr<PlaySoundTask> task = std::move(_tasks.back());
  _tasks.pop_back();
  // Clears the _complete flag left by the previous play; with it still set, the first Advance
  // would end the task without starting the sound.
  task->Reset();
  task->Begin(record->Name(), source, record->clip);
  // Listed before Execute, so that a Release during or after it finds the task and can return it
  // to the pool.
  _executingTasks.push_back(task);
  try {
    task->Execute(TaskContext::Level);
  } catch (...) {
    task->Release();
    throw;
  }
  return task;
}

TaskPtr AudioController::Unplayable(std::string_view name, const std::string& why) {
  engine::Log::Warning("AudioController: \"" + std::string(name) + "\" is not played: " + why);
  // Not from the pool and without a source: callers may still wait for it or stop it.
  std::shared_ptr<PlaySoundTask> task = PlaySoundTask::Create(nullptr);
  // With no source, the first Advance returns false, so the task ends without a sound; with no
  // controller, its release leaves the pool alone.
  task->Begin(std::string(name), nullptr, nullptr);
  task->Execute(TaskContext::Level);
  return task;
}

void AudioController::Stop(std::string_view name, bool fadeout) {
  for (std::size_t i = 0; i < _executingTasks.size(); ++i) {
    // Stopping only marks a task and leaves the list as it is; the task is removed later, when it
    // is released.
    if (_executingTasks[i]->Name() == name) _executingTasks[i]->Stop(fadeout);
  }
}

void AudioController::StopAll() {
  for (std::size_t i = 0; i < _executingTasks.size(); ++i) _executingTasks[i]->Stop(false);
}

void AudioController::ReleaseTask(const TaskPtr& task) {
  auto it = std::find_if(_executingTasks.begin(), _executingTasks.end(),
                         [&task](const auto& executing) { return executing.get() == task.get(); });
  if (it == _executingTasks.end()) return;  // released already (a completion followed by a kill)
  // Ownership moves first, so the entry erased next is already empty and the task lives on.
  _releasedTasks.push_back(std::move(*it));
  _executingTasks.erase(it);
}

void AudioController::TickFades() {
  const float dt = engine::Time::DeltaTime();
  for (std::size_t i = 0; i < _executingTasks.size(); ++i) _executingTasks[i]->TickFade(dt);
}

void RegisterAudioTypes() {
  // The engine:: prefix is needed: without it this function would call itself.
  engine::RegisterAudioTypes();
  engine::Assets::RegisterLoader<AudioRecord>([](const std::string& path) { return AudioRecord::LoadFile(path); });
  engine::TypeRegistry::Component<AudioController>("AudioController")
      .Field("_audioSources", &AudioController::_audioSources)
      .Field("_audioRecords", &AudioController::_audioRecords)
      .Field("_guiRecords", &AudioController::_guiRecords)
      .Field("_snapshotTransitionTime", &AudioController::_snapshotTransitionTime)
      .Field("_soundsEnabledSnapshot", &AudioController::_soundsEnabledSnapshot)
      .Field("_soundsDisabledSnapshot", &AudioController::_soundsDisabledSnapshot)
      .Field("_musicEnabledSnapshot", &AudioController::_musicEnabledSnapshot)
      .Field("_musicDisabledSnapshot", &AudioController::_musicDisabledSnapshot);
}

}  // namespace BriskoGames::NolvexProject
