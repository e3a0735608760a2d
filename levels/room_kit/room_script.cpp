#include "levels/room_kit/room_script.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/context.h"
#include "core/hints.h"
#include "core/scene_camera.h"
#include "core/translations.h"
#include "core/tutorial.h"
#include "engine/object.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"

namespace BriskoGames::NolvexProject::RoomScript {
namespace {

// A task that has ended, for a sound nobody can play.
TaskPtr Finished() {
  TaskPtr task = AsyncTask::Create([]() -> engine::Routine { co_return; }());
  task->Execute(TaskContext::Level);
  return task;
}

template <class T>
T& Need(const char* what) {
  T* service = Context::Resolve<T>();
  if (!service) throw std::runtime_error(std::string("A room needs the ") + what + " service");
  return *service;
}

void SayLine(int room, std::shared_ptr<const std::vector<std::string>> speakers, std::size_t line, Action done) {
  if (line >= speakers->size()) {
    done();
    return;
  }
  const std::string text =
      Need<ITranslationsController>("translations").GetTranslatedText(DialogKey(room, static_cast<int>(line)));
  Need<ICharactersController>("characters").Talk((*speakers)[line], text, [room, speakers, line, done] {
    SayLine(room, speakers, line + 1, done);
  });
}

}  // namespace

TaskPtr PlaySound(std::string_view name) {
  IAudioController* audio = Context::Resolve<IAudioController>();
  if (!audio) return Finished();
  return audio->Play(name);
}

void StopSound(std::string_view name, bool fadeout) {
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Stop(name, fadeout);
}

void CompleteStage(const std::string& name) {
  if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->CompleteStage(name);
}

void ResetStage(const std::string& name) {
  if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->ResetStage(name);
}

TaskPtr Plug(const engine::Component& room, const Effects& effects, int index) {
  engine::ParticleSystem* effect =
      index >= 0 && index < static_cast<int>(effects.size()) ? effects[static_cast<std::size_t>(index)].Get() : nullptr;
  if (!effect) {
    throw std::out_of_range(room.Owner()->Path() + ": _powerPluggedEffects has no entry " + std::to_string(index));
  }
  effect->Play();
  return PlaySound("PowerPlugging");
}

void PlayLine(PowerView* line, Action full) {
  if (!line) throw std::invalid_argument("A room plays a power line it does not have");
  line->Play()->OnComplete(std::move(full))->Execute();
}

void OpenLock(engine::ParticleSystem* dust, Lock* lock, Action opened) {
  if (!lock) throw std::invalid_argument("A room opens a lock it does not have");
  if (dust) dust->Play();
  lock->Open()->OnComplete(std::move(opened))->Execute();
}

std::string DialogKey(int room, int line) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", room);
  return "DialogsLevel" + std::string(number) + "#" + std::to_string(line);
}

void DialogIntro(int room, std::vector<std::string> speakers, IntroEnd end, Action start) {
  ISceneCameraController& camera = Need<ISceneCameraController>("scene camera");
  camera.FadeOut();
  camera.LockInput();
  auto lines = std::make_shared<const std::vector<std::string>>(std::move(speakers));
  SayLine(room, lines, 0, [end, start = std::move(start)] {
    ISceneCameraController& cam = Need<ISceneCameraController>("scene camera");
    if (end == IntroEnd::LookAroundThenStart) {
      cam.FadeIn();
      cam.UnlockInput();
      cam.AnimateCameraMoving(start);
      return;
    }
    start();
    cam.FadeIn();
    cam.UnlockInput();
  });
}

std::shared_ptr<PlaySoundTask> StartDragLoop(std::string_view name) {
  auto loop = std::dynamic_pointer_cast<PlaySoundTask>(PlaySound(name));
  if (!loop) return nullptr;
  loop->SetSpeedDepended(true);
  loop->SetSpeed(0);
  return loop;
}

void SetDragSpeed(PlaySoundTask* loop, float speed) {
  if (loop) loop->SetSpeed(std::clamp(speed, 0.0f, 1.0f));
}

void DragLoop::Start(std::string_view name) {
  Stop();
  *_task = StartDragLoop(name);
  if (!*_task) return;
  std::weak_ptr<std::shared_ptr<PlaySoundTask>> slot = _task;
  PlaySoundTask* started = _task->get();
  (*_task)->OnComplete([slot, started] {
    // Only the loop it was added to: the pooled task may hold a later loop by then.
    if (auto task = slot.lock(); task && task->get() == started) task->reset();
  });
}

void DragLoop::SetSpeed(float speed) const {
  SetDragSpeed(_task->get(), speed);
}

void DragLoop::Stop(bool fadeout) {
  std::shared_ptr<PlaySoundTask> task = std::move(*_task);
  _task->reset();
  if (task) task->Stop(fadeout);
}

}  // namespace BriskoGames::NolvexProject::RoomScript
