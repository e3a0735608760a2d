/*
 * Plays a lock's opening as one routine: dust and sound start first, a short shake of the actor is
 * waited out, then the sprite changes once per advance. A task or a caller's own routine can drive
 * it, and it reaches the component through a handle, so it ends quietly if the lock goes away
 * between frames.
 */
#include "level_framework/lock.h"

#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "engine/object.h"
#include "engine/tween.h"

namespace BriskoGames::NolvexProject {

void Lock::Describe(engine::TypeBuilder<Lock>& type) {
  type.Field("_frames", &Lock::_frames).Field("_dustEffect", &Lock::_dustEffect);
}

void Lock::Awake() {
  _actor = RequireActor(*this);
  _spriteView = GetComponent<SpriteView>();
}

// Rooms may open a lock whose object has never been active, so never woke.
Actor* Lock::LockActor() {
  if (!_actor) _actor = GetComponent<NolvexProject::Actor>();
  return _actor.Get();
}

SpriteView* Lock::LockView() {
  if (!_spriteView) _spriteView = GetComponent<SpriteView>();
  return _spriteView.Get();
}

std::shared_ptr<AsyncTask> Lock::Open() {
  return AsyncTask::Create(OpenInstruction());
}

engine::Routine Lock::OpenInstruction() {
  return OpenRoutine(this);
}

engine::Routine Lock::OpenRoutine(engine::Handle<Lock> self) {
  Lock* lock = self.Get();
  if (!lock) co_return;
  if (engine::ParticleSystem* dust = lock->_dustEffect.Get()) dust->Play();
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play("LockBigOpen");
  Actor* actor = lock->LockActor();
  if (!actor) throw std::logic_error("Lock on " + lock->Owner()->Path() + " has no Actor");
  engine::Tween punch = engine::Tweens::PunchPosition(actor->Transform(), {0.07f, 0, 0}, 0.3f, 10, 1);
  while (punch.IsPlaying()) co_yield nullptr;

  // The lock is fetched anew after each wait, since it may be gone by then. The counter lives in
  // the component, not in the routine: with 3 frames it shows 0, 1 and 2, then stays at 3.
  while ((lock = self.Get()) && lock->_currentFrame < static_cast<int32_t>(lock->_frames.size())) {
    SpriteView* view = lock->LockView();
    if (!view) throw std::logic_error("Lock on " + lock->Owner()->Path() + " has no SpriteView to show its frames");
    view->SetSprite(lock->_frames[static_cast<std::size_t>(lock->_currentFrame)]);
    ++lock->_currentFrame;
    co_yield nullptr;
  }
}

}  // namespace BriskoGames::NolvexProject
