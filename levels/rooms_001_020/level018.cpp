/*
 * Runs a locket with two clasps and the room it hangs in, as two components that do not call each
 * other. In the locket, a press starts a clasp's turn, the end of the turn raises a count, and the
 * count at two starts the opening routine. The room moves from Initial, where the locket swings
 * and the keypad is armed, to Complete, where the line to the lock is played and the locket is
 * brought to rest. Callbacks go through Guard with the component they act on.
 */
#include "levels/rooms_001_020/level018.h"

#include <cstddef>

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// ---- the locket ----

void Level018Amulet::Describe(engine::TypeBuilder<Level018Amulet>& type) {
  type.Required("_lockHandler00", &Level018Amulet::_lockHandler00)
      .Required("_lockHandler01", &Level018Amulet::_lockHandler01)
      .Required("_openedView", &Level018Amulet::_openedView)
      .Required("_closedView", &Level018Amulet::_closedView)
      .Method("Open", &Level018Amulet::Open);
}

void Level018Amulet::Start() {
  for (const auto& lock : {_lockHandler00, _lockHandler01}) {
    // Both clasps share one callback and are told apart by the handler passed in, so LockActivated
    // has to work out which one was pressed.
    lock->OnDown(Guard(this, [](Level018Amulet& amulet, TapHandler* target) { amulet.LockActivated(target); }));
  }
}

void Level018Amulet::LockActivated(TapHandler* target) {
  // Turns the handler into a slot of _pressed: 0 or 1 for the two clasps, -1 for anything else.
  // The sign is tested before the cast below, since -1 as a size_t would index far outside the
  // array.
  const int index = target == _lockHandler00.Get() ? 0 : target == _lockHandler01.Get() ? 1 : -1;
  if (index < 0 || _pressed[static_cast<std::size_t>(index)]) return;
  _pressed[static_cast<std::size_t>(index)] = true;
  // The side comes from the object's name and not from the slot, so swapping the two handlers in
  // the scene changes nothing, while renaming the object changes both the stage and the angle.
  const bool right = target->Owner()->Name() == kRightLockName;
  RoomScript::CompleteStage(right ? kRightLockStage : kLeftLockStage);

  RoomScript::PlaySound("WoodCreak");
  Actor* actor = target->Actor();
  actor->SetTouchable(false);
  // Only the end of the turn counts towards opening, so the locket cannot open while a clasp is
  // still moving.
  engine::Tweens::LocalRotate(actor->Transform(), {0, 0, right ? kRightLockAngle : kLeftLockAngle}, kLockTurnTime,
                              engine::RotateMode::Shortest)
      .OnComplete(Guard(this, [](Level018Amulet& amulet) { amulet.LockTurned(); }));
}

void Level018Amulet::LockTurned() {
  // With presses at 0 s and 0.4 s the turns end at 1 s and 1.4 s. The first call leaves the count
  // at 1 and Open returns; the second makes it 2, and the faces change at about 1.9 s, after the
  // opening delay.
  ++_locksActivated;
  RoomScript::PlaySound("MetalCreak");
  Open();
}

void Level018Amulet::Open() {
  // Both clasps, and once: a scene call list may ask again.
  if (_locksActivated < 2 || _opened) return;
  // Set before the routine starts, so a call during its half-second wait already finds the locket
  // opened and starts no second routine.
  _opened = true;
  StartRoutine(OpenRoutine());
}

engine::Routine Level018Amulet::OpenRoutine() {
  co_yield engine::WaitForSeconds{kOpenDelay};
  // The handles are read after the wait, and a view that no longer resolves is skipped without
  // stopping the other.
  if (View* opened = _openedView.Get()) opened->Show()->Execute();
  if (View* closed = _closedView.Get()) closed->Hide()->Execute();
}

// ---- the room ----

void Level018Controller::Describe(engine::TypeBuilder<Level018Controller>& type) {
  RoomController::Describe(type, {Level018Amulet::kLeftLockStage, Level018Amulet::kRightLockStage});
  type.Required("_power00View", &Level018Controller::_power00View)
      .Required("_power01View", &Level018Controller::_power01View)
      .Required("_keyboardController", &Level018Controller::_keyboardController)
      .Required("_amuletActor", &Level018Controller::_amuletActor);
}

void Level018Controller::Start() {
  // Activate switches to a state registered here, so the registration has to come first.
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level018Controller::Activate() {
  SwitchState(States::Initial);
}

void Level018Controller::InitialStateEnter() {
  StartSwing();
  ArmKeypad(_power00View.Get(), 0, _keyboardController.Get());
  _keyboardController->OnSuccess(Guard(this, [](Level018Controller& room) {
    RoomScript::PlaySound("PuzzleSolved");
    room.SwitchState(States::Complete);
  }));
}

void Level018Controller::StartSwing() {
  // Every loop starts again from the first tween's start, so the loop starts from the far end it
  // comes back to: begun from rest, each loop would jump from one side to the middle. Out to that
  // end first, from rest.
  engine::SceneObject* amulet = _amuletActor->Transform();
  // Clears earlier tweens on the transform first, so that they do not turn it against the new one.
  engine::Tweens::Kill(amulet);
  // A quarter of the full swing: 10 degrees in 0.5 s, against 20 degrees per second-long half in
  // the loop. OutQuad ends at zero speed and the loop's InOutQuad starts at zero, so the handover
  // shows no jerk.
  engine::Tweens::LocalRotate(amulet, {0, 0, -kSwingAngle}, kSwingHalfTime / 2, engine::RotateMode::Shortest)
      .SetEase(engine::Ease::OutQuad)
      .OnComplete(Guard(this, [](Level018Controller& room) { room.SwingLoop(); }));
}

void Level018Controller::SwingLoop() {
  engine::SceneObject* amulet = _amuletActor->Transform();
  // One pass goes from -10 to 10 and back to -10 in 2 s, ending where it began, which is what lets
  // Restart repeat it without a jump.
  engine::Sequence swing = engine::Tweens::NewSequence();
  swing
      .Append(engine::Tweens::LocalRotate(amulet, {0, 0, kSwingAngle}, kSwingHalfTime, engine::RotateMode::Shortest)
                  .SetEase(engine::Ease::InOutQuad))
      .Append(engine::Tweens::LocalRotate(amulet, {0, 0, -kSwingAngle}, kSwingHalfTime, engine::RotateMode::Shortest)
                  .SetEase(engine::Ease::InOutQuad));
  swing.SetLoops(-1, engine::LoopType::Restart);
}

void Level018Controller::Settle() {
  // An endless swing would keep every frame behind the level-complete dialog a moving one.
  engine::SceneObject* amulet = _amuletActor->Transform();
  // Must come before the new tween, which acts on the same transform and would otherwise be killed
  // too.
  engine::Tweens::Kill(amulet);
  engine::Tweens::LocalRotate(amulet, {0, 0, 0}, kSettleTime, engine::RotateMode::Shortest)
      .SetEase(engine::Ease::OutQuad);
}

void Level018Controller::CompleteStateEnter() {
  // The door and the settling wait in the callback, so the locket goes on swinging after the code
  // is accepted until CompleteRoom calls back.
  CompleteRoom(_power01View.Get(), 1, Guard(this, [](Level018Controller& room) {
                 room.OpenDoor();
                 room.Settle();
               }));
}

// The locket needs its own registration: the controller reaches it only as an Actor and does not
// create it.
void RegisterLevel018Types() {
  engine::TypeRegistry::Component<Level018Amulet>("Level018Amulet");
  engine::TypeRegistry::Component<Level018Controller>("Level018Controller");
}

}  // namespace BriskoGames::NolvexProject
