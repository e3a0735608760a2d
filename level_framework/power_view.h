#pragma once
// Power lines: a chain of segments that fills with energy from one end to the other, firing
// particle effects and sounds at set points of its progress. A segment is a tiled or sliced
// sprite whose drawn height is its full length at wake-up; filling grows the drawn height from
// the sprite's pivot (put the pivot at the segment's start), and the object's rotation gives
// the direction.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/audio.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/particles.h"
#include "engine/renderers.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

// One segment, beside an Actor and a sliced or tiled sprite renderer.
class PowerPartView final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<PowerPartView>& type);

  void Awake() override;

  // The pause set for this segment (0: none); the fill waits a third of it, in seconds, when it
  // reaches the segment.
  float Delay() const { return _delay; }
  float Length() const { return _length; }
  // Taken on first use.
  engine::SpriteRenderer* Renderer() const;
  float FilledLength() const { return _size.y; }

  // Filled length 0.
  void Reset();
  // Adds to the filled length; past the full length the segment stays full and the excess is
  // returned (else 0).
  float AddLength(float delta);

 private:
  float _delay = 0;
  float _length = 0;
  engine::Vec2 _size;  // drawn size: the width, and the filled length
  engine::Handle<NolvexProject::Actor> _actor;
  mutable engine::Handle<engine::SpriteRenderer> _renderer;
};

class PowerView final : public Actor {
 public:
  struct EffectEvent {
    engine::Handle<engine::ParticleSystem> effect;
    float progress = 0;     // the line progress at which it fires
    std::string soundName;  // may be empty
    bool executed = false;
  };

  static constexpr float kStartWait = 0.2f;

  static void Describe(engine::TypeBuilder<PowerView>& type);

  void Start() override;
  void OnDestroy() override;

  // A new task over the fill, not executed. Play(t) stops once the line is filled to the
  // fraction t (1 and above: the whole line), so a later play goes on from there.
  TaskPtr Play();
  TaskPtr Play(float t);
  // The fill task, executed in the Level context at once.
  void PlayAsync();
  // Empties the line and cuts the power: a fill task that has begun is reset (ITask::Reset), so
  // it fills no more and never completes. A task not begun yet fills from empty when it starts.
  void Reset();
  // Reverses the line's direction: every segment turns about its far end.
  void Invert();

  float Speed() const { return _fillSpeed; }
  void SetSpeed(float speed) { _fillSpeed = speed; }
  float Progress() const { return _progress; }
  float TotalLength() const { return _totalLength; }
  float CurrentLength() const { return _currentLength; }
  const std::vector<engine::Handle<PowerPartView>>& Parts() const { return _parts; }
  // The segments in fill order, before the line starts (a route builds them as it wakes).
  void SetParts(std::vector<engine::Handle<PowerPartView>> parts) { _parts = std::move(parts); }
  const std::vector<EffectEvent>& Effects() const { return _effects; }

  bool inverted = false;

 private:
  // A fill task made by Play, and whether its routine has begun.
  struct Fill {
    uint64_t id = 0;
    std::weak_ptr<ITask> task;
    bool running = false;
  };

  static engine::Routine FillRoutine(engine::Handle<PowerView> self, float until, uint64_t id);
  Fill* FindFill(uint64_t id);
  void ForgetFill(uint64_t id);
  // Every segment empty, the effects re-armed, the loop silent; fills are left alone.
  void Empty();
  void StartLoopSound();
  void StopLoopSound(bool fadeout);
  void UpdateProgress();
  void FireEffects();

  std::vector<engine::Handle<PowerPartView>> _parts;
  bool _resetOnInitialize = true;
  std::vector<EffectEvent> _effects;
  int32_t _currentPartId = 0;
  float _totalLength = 0;
  float _currentLength = 0;
  float _progress = 0;
  float _fillSpeed = 5;
  std::shared_ptr<PlaySoundTask> _soundTask;
  std::vector<Fill> _fills;
  uint64_t _nextFillId = 1;
};

}  // namespace BriskoGames::NolvexProject
