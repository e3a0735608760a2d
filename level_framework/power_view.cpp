#include "level_framework/power_view.h"

#include <algorithm>

#include "core/context.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {
namespace {

TaskPtr PlaySound(std::string_view name) {
  IAudioController* audio = Context::Resolve<IAudioController>();
  return audio ? audio->Play(name) : nullptr;
}

}  // namespace

// ---- PowerPartView ----

void PowerPartView::Describe(engine::TypeBuilder<PowerPartView>& type) {
  type.Field("_delay", &PowerPartView::_delay);
}

void PowerPartView::Awake() {
  _actor = RequireActor(*this);
  if (engine::SpriteRenderer* renderer = Renderer()) {
    _size = renderer->Size();
    _length = _size.y;
  } else {
    engine::Log::Error("PowerPartView on " + Owner()->Path() + " has no sprite renderer; it has no length");
  }
}

engine::SpriteRenderer* PowerPartView::Renderer() const {
  if (!_renderer) _renderer = GetComponent<engine::SpriteRenderer>();
  return _renderer.Get();
}

void PowerPartView::Reset() {
  _size.y = 0;
  if (engine::SpriteRenderer* renderer = Renderer()) renderer->SetSize(_size);
}

float PowerPartView::AddLength(float delta) {
  _size.y += delta;
  float excess = 0;
  if (_size.y > _length) {
    excess = _size.y - _length;
    _size.y = _length;
  }
  if (engine::SpriteRenderer* renderer = Renderer()) renderer->SetSize(_size);
  return excess;
}

// ---- PowerView ----

void PowerView::Describe(engine::TypeBuilder<PowerView>& type) {
  type.Base<Actor>()
      .Field("_parts", &PowerView::_parts)
      .Field("_resetOnInitialize", &PowerView::_resetOnInitialize)
      .Field("_effects", &PowerView::_effects)
      .Field("_fillSpeed", &PowerView::_fillSpeed)
      .Field("inverted", &PowerView::inverted)
      .Method("PlayAsync", &PowerView::PlayAsync)
      .Method("Reset", &PowerView::Reset)
      .Method("Invert", &PowerView::Invert)
      .Method("SetSpeed", &PowerView::SetSpeed);
}

void PowerView::Start() {
  for (const auto& handle : _parts) {
    if (const PowerPartView* part = handle.Get()) _totalLength += part->Length();
  }
  // Only the drawing: a fill that began before the start step is no power to cut.
  if (_resetOnInitialize) Empty();
}

void PowerView::OnDestroy() {
  // A loop left playing would outlive its line until the level ends.
  StopLoopSound(false);
}

TaskPtr PowerView::Play() {
  return Play(1);
}

TaskPtr PowerView::Play(float t) {
  std::erase_if(_fills, [](const Fill& fill) { return fill.task.expired(); });
  const uint64_t id = _nextFillId++;
  TaskPtr task = AsyncTask::Create(FillRoutine(this, t, id));
  _fills.push_back({id, task, false});
  return task;
}

PowerView::Fill* PowerView::FindFill(uint64_t id) {
  for (Fill& fill : _fills) {
    if (fill.id == id) return &fill;
  }
  return nullptr;
}

void PowerView::ForgetFill(uint64_t id) {
  std::erase_if(_fills, [id](const Fill& fill) { return fill.id == id; });
}

void PowerView::PlayAsync() {
  Play()->Execute(TaskContext::Level);
}

void PowerView::Reset() {
  // Left running, a fill would start over from the first segment and complete as if the power
  // had arrived.
  std::vector<TaskPtr> cut;
  for (const Fill& fill : _fills) {
    if (TaskPtr task = fill.task.lock(); task && fill.running) cut.push_back(std::move(task));
  }
  std::erase_if(_fills, [](const Fill& fill) { return fill.running || fill.task.expired(); });
  for (const TaskPtr& task : cut) task->Reset();
  Empty();
}

void PowerView::Empty() {
  _currentPartId = 0;
  for (const auto& handle : _parts) {
    if (PowerPartView* part = handle.Get()) part->Reset();
  }
  for (auto& effect : _effects) {
    effect.executed = false;
    if (engine::ParticleSystem* particles = effect.effect.Get()) particles->Clear();
  }
  StopLoopSound(false);
  _currentLength = 0;
  _progress = 0;
}

void PowerView::Invert() {
  engine::Vec2 sum;
  for (const auto& handle : _parts) {
    PowerPartView* part = handle.Get();
    if (!part) continue;
    engine::SceneObject* object = part->Owner();
    const engine::Vec2 v = object->Up() * part->Length();
    object->SetPosition(object->Position() + engine::Vec3(v));
    object->RotateZ(180);
    sum += v;
  }
  for (const auto& effect : _effects) {
    if (engine::ParticleSystem* particles = effect.effect.Get()) {
      engine::SceneObject* object = particles->Owner();
      object->SetPosition(object->Position() - engine::Vec3(sum));
    }
  }
  std::reverse(_parts.begin(), _parts.end());
  inverted = !inverted;
}

void PowerView::StartLoopSound() {
  // A second fill started before the first ended would otherwise leave the first loop playing.
  StopLoopSound(true);
  _soundTask = std::dynamic_pointer_cast<PlaySoundTask>(PlaySound("EnergyLoop"));
}

void PowerView::StopLoopSound(bool fadeout) {
  if (!_soundTask) return;
  _soundTask->Stop(fadeout);
  _soundTask.reset();
}

void PowerView::UpdateProgress() {
  if (_currentPartId >= static_cast<int32_t>(_parts.size())) {
    // Every segment is full. The sum of what each frame added drifts from the sum of the
    // lengths by rounding, and an effect set at 1 must still fire.
    _currentLength = _totalLength;
    _progress = 1;
  } else {
    _progress = _totalLength > 0 ? _currentLength / _totalLength : 0;
  }
}

void PowerView::FireEffects() {
  for (auto& effect : _effects) {
    if (effect.executed || effect.progress > _progress) continue;
    effect.executed = true;
    if (engine::ParticleSystem* particles = effect.effect.Get()) {
      particles->Play();
    } else {
      engine::Log::Error("PowerView on " + Owner()->Path() + ": an effect has no particle system");
    }
    if (!effect.soundName.empty()) PlaySound(effect.soundName);
  }
}

engine::Routine PowerView::FillRoutine(engine::Handle<PowerView> self, float until, uint64_t id) {
  PowerView* view = self.Get();
  if (!view) co_return;
  if (Fill* fill = view->FindFill(id)) fill->running = true;
  view->StartLoopSound();
  co_yield WaitTask(kStartWait);

  // Below 1 the fill stops at that share of the line; what a frame adds is cut to reach it.
  const bool partial = until < 1;
  for (;;) {
    if (!(view = self.Get())) co_return;
    const int32_t count = static_cast<int32_t>(view->_parts.size());
    const float limit = std::max(until, 0.0f) * view->_totalLength;
    if (view->_currentPartId >= count || (partial && view->_currentLength >= limit)) {
      view->StopLoopSound(true);
      view->ForgetFill(id);
      co_return;
    }
    float delta = engine::Time::DeltaTime() * view->_fillSpeed;
    if (partial) delta = std::min(delta, limit - view->_currentLength);
    PowerPartView* part = view->_parts[static_cast<std::size_t>(view->_currentPartId)].Get();
    // A destroyed segment takes nothing and is passed over.
    const float excess = part ? part->AddLength(delta) : delta;
    // The overflow is dropped, not carried into the next segment.
    view->_currentLength += delta - excess;
    if (excess > 0) {
      ++view->_currentPartId;
      if (view->_currentPartId < count) {
        const PowerPartView* next = view->_parts[static_cast<std::size_t>(view->_currentPartId)].Get();
        if (next && next->Delay() > 0) {
          co_yield WaitTask(next->Delay() / 3);
          if (!(view = self.Get())) co_return;
        }
      }
    }
    view->UpdateProgress();
    view->FireEffects();
    co_yield nullptr;
  }
}

}  // namespace BriskoGames::NolvexProject
