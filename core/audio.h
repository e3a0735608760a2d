#pragma once
// The sound service. Every sound effect is played by name:
//
//   auto task = std::static_pointer_cast<PlaySoundTask>(audio->Play("WoodDragLoop"));
//   task->SetSpeed(0);
//   task->SetSpeedDepended(true);   // silent until drags report a speed
//
// A name selects a sound record (a data asset "sounds/<Name>.json"); Play takes a free source of
// the scene list and an idle task of a fixed pool, and returns the task already executed in the
// Level context. The task starts the source at its first step and completes when the clip ends
// or is stopped; then it frees the source and goes back to the pool.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tasks.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace BriskoGames::NolvexProject {

// A sound asset; its name is the file's stem. The file holds these fields and the clip's recipe.
class AudioRecord {
 public:
  std::shared_ptr<engine::AudioClip> clip;
  bool loop = false;
  engine::Vec2 pitchRange{0.95f, 1.05f};  // minimum, maximum
  float volume = 1;

  const std::string& Name() const { return _name; }
  // Throws std::runtime_error naming the file and the key that is wrong.
  static std::shared_ptr<AudioRecord> LoadFile(const std::string& assetPath);

 private:
  std::string _name;
};

class IAudioController {
 public:
  virtual ~IAudioController() = default;

  // Never null. With no such record, no free source or no idle task nothing is heard: the
  // result is a stand-in task that completes one pass after its first step, and a warning is
  // logged.
  virtual TaskPtr Play(std::string_view name) = 0;
  virtual void Stop(std::string_view name) = 0;
  // Every handed-out task of that name, in the order they were played.
  virtual void Stop(std::string_view name, bool fadeout) = 0;
  // Every handed-out task, loops too (a level that unloads): each gives its source back at its
  // next step.
  virtual void StopAll() {}
  // Called by a sound task when it is done with its source.
  virtual void ReleaseTask(const TaskPtr& task) = 0;
};

class PlaySoundTask final : public AsyncTask {
 public:
  static constexpr float kFadeDuration = 0.2f;

  // An idle task of that controller's pool.
  static std::shared_ptr<PlaySoundTask> Create(IAudioController* controller);

  const std::string& Name() const { return _name; }
  bool Mute() const;
  void SetMute(bool mute);
  bool SpeedDepended() const { return _dependedBySpeed; }
  void SetSpeedDepended(bool value) { _dependedBySpeed = value; }
  void SetSpeed(float speed);
  // Fadeout: the volume falls to 0 over 0.2 s (ease OutQuad), then the source stops. Either way
  // the instruction ends at the next step after the source has stopped.
  void Stop(bool fadeout);

  void Reset() override;
  // The completion handlers run first, so they still see the task's source and name.
  void Complete() override;
  void Kill() override;

  // The source in use; null while idle.
  engine::AudioSource* Source() const { return _audioSource.Get(); }
  bool Fading() const { return _fading; }
  float DefaultPitch() const { return _defaultPitch; }

 private:
  friend class AudioController;
  class PlayInstruction;

  explicit PlaySoundTask(IAudioController* controller);
  // Takes the source for a new play; the instruction starts it.
  void Begin(std::string name, engine::AudioSource* source, std::shared_ptr<engine::AudioClip> clip);
  bool Advance(bool first);
  void ApplySpeedRule();
  void TickFade(float deltaTime);
  // Stops and frees the source and hands the task back; a second release does nothing.
  void Release();

  IAudioController* _controller;
  engine::Handle<engine::AudioSource> _audioSource;
  bool _complete = false;
  std::string _name;
  bool _dependedBySpeed = false;
  float _speed = 0;
  float _defaultPitch = 1;
  bool _dirty = false;
  bool _fading = false;
  float _fadeFrom = 0;
  float _fadeElapsed = 0;
  std::shared_ptr<PlayInstruction> _play;  // made once and rewound for every play
};

class AudioController final : public engine::Component, public IAudioController {
 public:
  static constexpr int kPoolSize = 32;
  // Late update after the task scheduler's pass: tasks released in a pass rejoin the pool only
  // when it is over, so a kill that follows a completion in that pass cannot reach a reused task.
  static constexpr int kExecutionOrder = 100;

  TaskPtr Play(std::string_view name) override;
  void Stop(std::string_view name) override { Stop(name, false); }
  void Stop(std::string_view name, bool fadeout) override;
  void StopAll() override;
  void ReleaseTask(const TaskPtr& task) override;

  // Transitions to the sound and music snapshots that the preferences ask for.
  void UpdateState();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // For diagnostics and tests.
  std::size_t IdleTaskCount() const { return _tasks.size(); }
  const std::vector<std::shared_ptr<PlaySoundTask>>& IdleTasks() const { return _tasks; }
  const std::vector<std::shared_ptr<PlaySoundTask>>& ExecutingTasks() const { return _executingTasks; }
  const std::vector<std::shared_ptr<AudioRecord>>& Records() const { return _audioRecords; }

 private:
  friend void RegisterAudioTypes();

  TaskPtr Unplayable(std::string_view name, const std::string& why);
  void TickFades();

  std::vector<engine::Handle<engine::AudioSource>> _audioSources;
  std::vector<std::shared_ptr<AudioRecord>> _audioRecords;
  std::vector<std::shared_ptr<AudioRecord>> _guiRecords;
  float _snapshotTransitionTime = 1;
  std::shared_ptr<engine::AudioMixerSnapshot> _soundsEnabledSnapshot;
  std::shared_ptr<engine::AudioMixerSnapshot> _soundsDisabledSnapshot;
  std::shared_ptr<engine::AudioMixerSnapshot> _musicEnabledSnapshot;
  std::shared_ptr<engine::AudioMixerSnapshot> _musicDisabledSnapshot;
  std::vector<std::shared_ptr<PlaySoundTask>> _tasks;  // a stack: the back is the top
  std::vector<std::shared_ptr<PlaySoundTask>> _executingTasks;
  std::vector<std::shared_ptr<PlaySoundTask>> _releasedTasks;  // back to the pool after the pass
  engine::Engine* _engine = nullptr;
  int _fadeHook = 0;
};

// Makes the sound types known to scene data: "AudioController", the AudioRecord asset loader,
// and the engine's audio types. Call once at start-up, before the main scene is read.
void RegisterAudioTypes();

}  // namespace BriskoGames::NolvexProject
