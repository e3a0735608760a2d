/*
 * Runs the lever room as a machine with two states. Start registers Locked and Opened, and
 * Activate enters Locked, which makes the lever touchable. Pulling it switches to Opened, which
 * plays the power line if there is one, then opens the lock, and the lock's completion calls the
 * room's inherited Open. The callbacks given to the lever, the line and the lock hold a handle to
 * the controller and check it first, since the room may be gone when they run.
 */
#include "app/test_room.h"

#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "core/hints.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kLeverAngle = -40;  // the handle swings from 40 degrees left to this
constexpr float kLeverDuration = 0.3f;

void PlaySound(const char* name) {
  // Without an audio controller in the Context the sound is simply skipped.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace

void TestRoomController::Describe(engine::TypeBuilder<TestRoomController>& type) {
  // The base class describes its own fields first, so scene data can set those as well.
  LevelController::Describe(type);
  type.Field("_leverHandler", &TestRoomController::_leverHandler)
      .Field("_leverHandle", &TestRoomController::_leverHandle)
      .Field("_powerView", &TestRoomController::_powerView)
      .Field("_lock", &TestRoomController::_lock);
}

void TestRoomController::Start() {
  // Activate and the lever switch to the states registered here, so this has to run before them.
  AddState(State::Create(States::Locked)->SetHandler(ExecutionOrder::Enter, [this] { LockedStateEnter(); }));
  AddTransition(Transition::Create()->SetSourceState(States::Locked)->AllowAnyDestination());
  AddState(State::Create(States::Opened)->SetHandler(ExecutionOrder::Enter, [this] { OpenedStateEnter(); }));
  AddTransition(Transition::Create()->SetSourceState(States::Opened)->AllowAnyDestination());
}

void TestRoomController::Activate() {
  SwitchState(States::Locked);
}

void TestRoomController::LockedStateEnter() {
  TapHandler* lever = _leverHandler.Get();
  // The lever is the only way out of Locked, so a scene without one fails loudly, naming the
  // object.
  if (!lever) throw std::runtime_error("TestRoomController on " + Owner()->Path() + " has no lever");
  lever->Actor()->SetTouchable(true);
  engine::Handle<TestRoomController> self(this);
  lever->OnDown([self](TapHandler* handler) {
    TestRoomController* room = self.Get();
    // Ignores a press that arrives after the room is gone or has already left Locked.
    if (!room || !room->CurrentStateEquals(States::Locked)) return;
    handler->Actor()->SetTouchable(false);
    PlaySound("Lever");
    // The moving part is optional: without it the room still opens, only with no swing to see.
    if (engine::SceneObject* handle = room->_leverHandle.Get()) {
      engine::Tweens::LocalRotate(handle, {0, 0, kLeverAngle}, kLeverDuration).SetEase(engine::Ease::OutBack);
    }
    if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->CompleteStage(kLeverStage);
    room->SwitchState(States::Opened);
  });
}

void TestRoomController::OpenedStateEnter() {
  PowerView* line = _powerView.Get();
  if (!line) {
    OpenLock();
    return;
  }
  engine::Handle<TestRoomController> self(this);
  line->Play()
      ->OnComplete([self] {
        // The line plays its own plug sound and sparks when it is full.
        if (TestRoomController* room = self.Get()) room->OpenLock();
      })
      ->Execute();
}

void TestRoomController::OpenLock() {
  Lock* lock = _lock.Get();
  // Unlike the power line, the lock is required, because the door opens only from its completion.
  if (!lock) throw std::runtime_error("TestRoomController on " + Owner()->Path() + " has no lock");
  engine::Handle<TestRoomController> self(this);
  lock->Open()
      ->OnComplete([self] {
        if (TestRoomController* room = self.Get()) room->Open();
      })
      ->Execute();
}

void RegisterTestRoomTypes() {
  engine::TypeRegistry::Component<TestRoomController>("TestRoomController");
}

}  // namespace BriskoGames::NolvexProject
