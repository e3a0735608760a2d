/*
 * Plays the comic levels. In the paged comic each tap reaches ComicsController::Step, which asks
 * the current page for its next panel, brings in the next page when there is none, and after the
 * last page calls Finish. _locked is held from the start of a step until the panel has lit up or
 * the new page has arrived, and taps in between are dropped. The intro sends its animator the
 * triggers Scene01 on activation, Scene02 on the first tap and Scene03 on later ones, and ends in
 * Complete.
 */
#include "level_framework/comics.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "core/ads_controller.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/gates.h"
#include "core/levels.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "core/tasks_controller.h"
#include "core/tutorial.h"
#include "engine/analytics.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "level_framework/return_to_menu.h"

namespace BriskoGames::NolvexProject {
namespace {

// The frame time counted by a panel's colour change; the task ends on the step after the count
// reaches the duration, so the colours have settled before the next tap is taken.
engine::Routine CountFrameTime(float duration) {
  float timer = 0;
  // With a duration of 0.5 and frames of 0.25 the loop yields twice and the task ends on its third
  // step.
  while (timer < duration) {
    timer += engine::Time::DeltaTime();
    co_yield nullptr;
  }
}

// A reference the comic's scene data must set.
template <class T>
T& Require(const engine::Handle<T>& handle, const char* field, const engine::Component& owner) {
  T* target = handle.Get();
  // The message names the object and the field, so the gap can be found in the scene data.
  if (!target) throw std::logic_error(owner.Owner()->Name() + ": " + field + " is not set");
  return *target;
}

}  // namespace

// ---- ComicsFrame ----

void ComicsFrame::Fade() {
  for (const auto& sprite : _sprites) {
    if (engine::SpriteRenderer* renderer = sprite.Get()) renderer->SetColor(kUnshown);
  }
}

TaskPtr ComicsFrame::Activate() {
  return ChangeColors(engine::Color::White(), _activatedTextColor);
}

TaskPtr ComicsFrame::Deactivate() {
  return ChangeColors(_deactivatedColor, _deactivatedColor);
}

// The tweens run by themselves and the task only counts time beside them, so a panel without
// sprites or texts still takes its full duration. The task is already running when returned; a
// caller only adds its completion.
TaskPtr ComicsFrame::ChangeColors(engine::Color spriteColor, engine::Color textColor) {
  for (const auto& sprite : _sprites) {
    if (engine::SpriteRenderer* renderer = sprite.Get()) engine::Tweens::ColorTo(renderer, spriteColor, _duration);
  }
  for (const auto& text : _textMeshes) {
    if (engine::TextRenderer* renderer = text.Get()) engine::Tweens::ColorTo(renderer, textColor, _duration);
  }
  return AsyncTask::Create(CountFrameTime(_duration))->Execute(TaskContext::Level);
}

// ---- ComicsScene ----

void ComicsScene::OnEnable() {
  auto* camera = Context::Resolve<ISceneCameraController>();
  if (camera) {
    // A visible width of 4.8 gives a scale of 0.5 for a page drawn 9.6 wide.
    const float scale = camera->VisibleWidth() / kPageWidth;
    Owner()->SetLocalScale({scale, scale, scale});
  } else {
    engine::Log::Error("ComicsScene " + Owner()->Name() + ": no scene camera; the page keeps its size");
  }
  for (const auto& frame : _frames) {
    if (ComicsFrame* panel = frame.Get()) panel->Fade();
  }
}

bool ComicsScene::SwitchFrame(TaskPtr& frameTask) {
  // Runs before the check for a next panel, so the last panel of a page dims too. Nobody waits for
  // this task.
  if (ComicsFrame* current = _currentFrame.Get()) current->Deactivate();
  frameTask = nullptr;
  // With two panels the calls return true, true and then false, and the index stays at 2.
  if (_currentFrameIndex >= static_cast<int>(_frames.size())) return false;
  _currentFrame = _frames[static_cast<std::size_t>(_currentFrameIndex)];
  ++_currentFrameIndex;
  // A missing panel still uses up its turn: the result is true with a null task, which Step takes
  // as nothing to wait for.
  if (ComicsFrame* next = _currentFrame.Get()) frameTask = next->Activate();
  return true;
}

// ---- ComicsController ----

void ComicsController::OnEnable() {
  _levelsController = Context::Resolve<ILevelsController>();
  _screensController = Context::Resolve<IScreensController>();
  _gatesController = Context::Resolve<IGatesController>();
  _tasksController = Context::Resolve<ITasksController>();
  _charactersController = Context::Resolve<ICharactersController>();
  _adsController = Context::Resolve<IAdsController>();
}

void ComicsController::Activate() {
  Require(_tapHandler, "_tapHandler", *this).OnClick([self = engine::Handle<ComicsController>(this)](TapHandler*) {
    if (ComicsController* comic = self.Get()) comic->Step();
  });
  // The first panel appears on activation, without a tap.
  Step();
}

void ComicsController::Step() {
  if (_locked) return;
  _locked = true;

  ComicsScene* scene = _scenes.at(static_cast<std::size_t>(_currentSceneIndex)).Get();
  TaskPtr frameTask;
  if (!scene->SwitchFrame(frameTask)) {
    // With two pages, index 0 goes on to the next page and index 1 finishes the comic.
    if (_currentSceneIndex + 1 >= static_cast<int>(_scenes.size())) {
      Finish();
      return;
    }
    // The old page leaves while the new one arrives; only the arrival is waited for.
    scene->Hide()->Execute(TaskContext::Level);
    ++_currentSceneIndex;
    ComicsScene* next = _scenes[static_cast<std::size_t>(_currentSceneIndex)].Get();
    next->Owner()->SetPosition(kNextScenePosition);
    // The new page's first panel follows its arrival without a tap.
    next->Show()
        ->OnComplete([self = engine::Handle<ComicsController>(this)] {
          if (ComicsController* comic = self.Get()) {
            // The lock must be released first, or Step would return at once and the new page would
            // stay without its first panel.
            comic->_locked = false;
            comic->Step();
          }
        })
        ->Execute(TaskContext::Level);
    return;
  }
  if (!frameTask) {  // a panel missing from the scene data shows nothing and takes no time
    _locked = false;
    return;
  }
  PlayFrameSounds();
  frameTask->OnComplete([self = engine::Handle<ComicsController>(this)] {
    if (ComicsController* comic = self.Get()) comic->_locked = false;
  });
}

void ComicsController::PlayFrameSounds() {
  IAudioController* audio = Context::Resolve<IAudioController>();
  if (!audio) return;
  // The second sound is chained to the end of the click, so the two play one after the other.
  audio->Play("Click")->OnComplete([audio] { audio->Play("ComicsNextFrame"); });
}

// Stays locked: the comic takes no more taps.
void ComicsController::Finish() {
  // Progress is written before either way out, since both leave this level.
  UpdateProgress();
  // Any index from 0 up names a level to play; the default of -1 sends the player back to the
  // menu.
  if (_nextLevelId >= 0) {
    Context::Resolve(_levelsHelper).PlayLevel(_nextLevelId, false);
    return;
  }
  // Every service is looked up before anything starts, so a missing one stops the return whole.
  NolvexProject::ReturnToMenu({&Context::Resolve(_adsController), &Context::Resolve(_gatesController),
                               &Context::Resolve(_charactersController), &Context::Resolve(_tasksController),
                               &Context::Resolve(_levelsController), &Context::Resolve(_screensController)});
}

// ---- Comics001Controller ----

void Comics001Controller::Start() {
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  Require(_scene01TapHandler, "_scene01TapHandler", *this)
      .OnClick([self = engine::Handle<Comics001Controller>(this)](TapHandler*) {
        Comics001Controller* comic = self.Get();
        if (!comic) return;
        engine::Animator* animator = comic->_animator.Get();
        if (!comic->_dialog01Shown) {
          // Set whether or not there is an animator, so the first tap is used up either way.
          comic->_dialog01Shown = true;
          if (animator) animator->SetTrigger("Scene02");
        } else if (animator) {
          animator->SetTrigger("Scene03");
        }
      });
}

void Comics001Controller::Activate() {
  // An unset animator throws here, as the intro could not start or reach its end without one.
  Require(_animator, "_animator", *this).SetTrigger("Scene01");
}

void Comics001Controller::Complete() {
  UpdateProgress();
  // The intro is index 0, so the level after it is fixed here as 1 rather than read from scene
  // data as in the paged comic.
  Context::Resolve(_levelsHelper).PlayLevel(1, false);
}

}  // namespace BriskoGames::NolvexProject
