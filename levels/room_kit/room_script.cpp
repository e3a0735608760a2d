/*
 * Starts the sounds, line fills, lock animations and dialogs that rooms chain together, mostly as
 * tasks whose completion handler carries on the sequence. Services are looked up at each use:
 * without audio or hints a call does nothing or returns an ended task, while a dialog throws
 * without its camera, translations or characters. State that must last between steps, such as
 * unfired marks, dialog lines or a running drag loop, sits in shared pointers that the handlers
 * capture.
 */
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
#include "level_framework/drag_path_handler.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"

namespace BriskoGames::NolvexProject::RoomScript {
namespace {

// A task that has ended, for a sound nobody can play.
TaskPtr Finished() {
  // The routine returns without waiting on anything, so whoever waits for the sound is not held
  // up.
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

// Says one line and calls itself with the next index when that talk ends. Each handler holds the
// shared list, which keeps it alive between lines; an empty list goes straight to done.
void SayLine(std::shared_ptr<const std::vector<IntroLine>> lines, std::size_t line, Action done) {
  if (line >= lines->size()) {
    done();
    return;
  }
  const IntroLine& said = (*lines)[line];
  const std::string text = Need<ITranslationsController>("translations").GetTranslatedText(said.key);
  Need<ICharactersController>("characters").Talk(said.speaker, text, [lines, line, done] {
    SayLine(lines, line + 1, done);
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
  // The range is tested before the array is read, and a bad index and an empty handle both give
  // null: with two entries, -1 and 2 both throw below.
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

void PlayLine(PowerView* line, Action full, std::vector<LineMark> marks) {
  if (!line) throw std::invalid_argument("A room plays a power line it does not have");
  // Both handlers below get a copy of fireReached, and the shared list lets them see the same
  // marks as fired.
  auto pending = std::make_shared<std::vector<LineMark>>(std::move(marks));
  const engine::Handle<PowerView> watched(line);
  auto fireReached = [pending](double progress) {
    for (LineMark& mark : *pending) {
      // The exchange empties the mark before its action runs, so no later step can fire it again.
      if (mark.fire && progress >= mark.at) std::exchange(mark.fire, {})();
    }
  };
  line->Play()
      ->OnUpdate([watched, fireReached] {
        if (const PowerView* l = watched.Get()) fireReached(l->Progress());
      })
      ->OnComplete([fireReached, full = std::move(full)] {
        // With marks at 0.5 and 0.9, a step that reads 0.6 fires the first; if the fill ends
        // before a step reads 0.9, this call fires the second. A mark above 1 would not fire.
        fireReached(1);
        if (full) full();
      })
      ->Execute();
}

void SettleOnNode(DragPathHandler& handler, float secondsPerUnit, std::function<void(const std::string&)> arrived) {
  const DragPathHandler::Node* current = handler.CurrentNode();
  if (!current) return;
  // The name is copied now, so the handler doesn't depend on the node pointer once the glide ends.
  // With no current node nothing moves and arrived is not called.
  const std::string name = current->name;
  handler.MoveToNode(handler.GetNodeByUID(current->uid), secondsPerUnit)
      ->OnComplete([name, arrived = std::move(arrived)] {
        if (arrived) arrived(name);
      })
      ->Execute();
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

void DialogIntro(std::vector<IntroLine> lines, IntroOptions options, Action start) {
  ISceneCameraController& camera = Need<ISceneCameraController>("scene camera");
  camera.FadeOut();
  if (options.lockInput) camera.LockInput();
  auto said = std::make_shared<const std::vector<IntroLine>>(std::move(lines));
  SayLine(said, 0, [options, start = std::move(start)] {
    // Looked up again, since this runs after the last line has closed and not within the call that
    // darkened the scene.
    ISceneCameraController& cam = Need<ISceneCameraController>("scene camera");
    if (options.end == IntroEnd::LookAroundThenStart) {
      cam.FadeIn();
      cam.UnlockInput();
      cam.AnimateCameraMoving(start);
      return;
    }
    // The room's start runs while the scene is still dark and before input is unlocked, so the
    // player first sees the room already set up.
    start();
    cam.FadeIn();
    cam.UnlockInput();
  });
}

void DialogIntro(int room, std::vector<std::string> speakers, IntroEnd end, Action start) {
  DialogIntro(NumberedLines(room, speakers), {.end = end}, std::move(start));
}

std::vector<IntroLine> NumberedLines(int room, const std::vector<std::string>& speakers, int first) {
  std::vector<IntroLine> lines;
  for (std::size_t k = 0; k < speakers.size(); ++k) {
    // For room 6, two speakers and first 2, the keys end in "006#2" and "006#3".
    lines.push_back({speakers[k], DialogKey(room, first + static_cast<int>(k))});
  }
  return lines;
}

std::shared_ptr<PlaySoundTask> StartDragLoop(std::string_view name) {
  // A task of another type, such as the ended one PlaySound returns without audio, gives null
  // here; SetDragSpeed and DragLoop both accept that.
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
  // Ends the previous loop first, since the slot holds one task and overwriting it would leave
  // that loop with nobody to stop it.
  Stop();
  *_task = StartDragLoop(name);
  if (!*_task) return;
  std::weak_ptr<std::shared_ptr<PlaySoundTask>> slot = _task;
  // Kept for comparison and not dereferenced: if loop A completes after B has taken the slot, the
  // pointers differ and B stays.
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
  // The slot is emptied before Stop is called, so a completion handler that runs during Stop finds
  // nothing to forget; the local pointer keeps the task alive until then.
  std::shared_ptr<PlaySoundTask> task = std::move(*_task);
  _task->reset();
  if (task) task->Stop(fadeout);
}

}  // namespace BriskoGames::NolvexProject::RoomScript
