/*
 * Binds a room's shared objects at load and runs its ending. Bound fills unset door, lock and dust
 * handles from the shell, then checks the stage names that the room and its objects use against
 * the hint scenario. At play time CompleteRoom chains the last line, the lock and the door through
 * completion handlers, with the ending kind deciding on plug effect, dust and delay. CompleteOnce
 * and the held door task keep a repeated request from running the end twice.
 */
#include "levels/room_kit/room_controller.h"

#include <algorithm>
#include <stdexcept>

#include "core/context.h"
#include "core/hints.h"
#include "core/tutorial.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/keyboard.h"
#include "level_framework/lock.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

template <class T>
void DefaultFromShell(engine::Handle<T>& field, const engine::SceneObject& room, const char* path) {
  // A handle set in the scene wins over the shell's object; with no object at the path the field
  // stays unset.
  if (field) return;
  if (engine::SceneObject* object = room.Find(path)) field = engine::Handle<T>(object->GetComponent<T>());
}

// The stage names the room's objects complete themselves, with where each is written.
std::vector<std::pair<std::string, std::string>> ObjectStages(const engine::SceneObject& room) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Entity* item : room.GetComponentsInChildren<Entity>(true)) {
    const Entity::HintStage& stage = item->PickupStage();
    // A stage name written on the entity wins over the stage it references; an entity with neither
    // adds nothing to the check.
    const std::string name = !stage.name.empty() ? stage.name : stage.hintStage ? stage.hintStage->Name() : "";
    if (!name.empty()) out.emplace_back(name, item->Owner()->Path() + " (Entity._hintStage)");
  }
  for (const EntityReceiver* target : room.GetComponentsInChildren<EntityReceiver>(true)) {
    if (target->completeHintOnUse) {
      out.emplace_back(target->completeHintOnUse->Name(),
                       target->Owner()->Path() + " (EntityReceiver.completeHintOnUse)");
    }
  }
  for (const Popup* popup : room.GetComponentsInChildren<Popup>(true)) {
    if (popup->GetHintStage()) {
      out.emplace_back(popup->GetHintStage()->Name(), popup->Owner()->Path() + " (Popup.hintStage)");
    }
  }
  return out;
}

}  // namespace

RoomController::RoomController(Ending ending) : _ending(ending) {
  _doorOpenedPosition = kDoorOpenedPosition;
}

void RoomController::Bound(engine::LoadCheck& check, std::shared_ptr<const std::vector<std::string>> stages) {
  const engine::SceneObject& room = *Owner();
  // The defaults come before the door test, so a room that relies on the shell's door passes it.
  DefaultFromShell(_doorActor, room, kShellDoor);
  DefaultFromShell(_lock, room, kShellLock);
  DefaultFromShell(_lockDustEffect, room, kShellDust);
  if (!_doorActor) check.Fail("_doorActor", "the room has no door: set it, or include the shell as \"Shell\"");

  _stages = std::move(stages);
  auto used = ObjectStages(room);
  for (const std::string& name : *_stages) used.emplace_back(name, "the room's stages");
  // A room that names no stage, itself or through its objects, needs no hint scenario.
  if (used.empty()) return;
  if (!_hintsScenario) check.Fail("_hintsScenario", "no hint scenario for the stage \"" + used.front().first + "\"");
  for (const auto& [name, where] : used) {
    if (!_hintsScenario->FindStage(name)) {
      check.Fail("_hintsScenario", "the hint scenario has no stage \"" + name + "\" that " + where + " names");
    }
  }
}

// Until this has run the tutorial pointer is null, and ShowRecord with a handler runs that handler
// at once.
void RoomController::Awake() {
  LevelController::Awake();
  _tutorialController = Context::Resolve<ITutorialController>();
}

void RoomController::CompleteRoom(PowerView* lastLine, int effectIndex, Action opened) {
  // Capturing opened by reference works because CompleteOnce runs the chain before it returns; the
  // handlers that outlive this call take it by move or by copy.
  CompleteOnce([this, lastLine, effectIndex, &opened] {
    if (!opened) opened = Guard(this, [](RoomController& room) { room.OpenDoor(); });
    if (!lastLine) {
      OpenLock(std::move(opened));
      return;
    }
    RoomScript::PlayLine(lastLine, Guard(this, [effectIndex, opened](RoomController& room) {
                           // With a last line, a PlugEffect room must pass a valid index: the
                           // default -1 makes Plug throw before the lock opens. Without a line the
                           // index is not used.
                           if (room._ending == Ending::PlugEffect) room.Plug(effectIndex);
                           room.OpenLock(opened);
                         }));
  });
}

bool RoomController::CompleteOnce(const Action& chain) {
  if (_completionStarted) return false;
  // Set before the chain runs, so a chain that asks for the end again gets false instead of
  // starting it a second time.
  _completionStarted = true;
  chain();
  return true;
}

TaskPtr RoomController::OpenDoor() {
  // The held task also makes DoorOpened true, from the first request on and not from the end of
  // the animation.
  if (_door) return _door;
  _door = Open();
  if (_ending == Ending::DelayedDoor) _door->SetDelay(kDelayedDoor);
  return _door;
}

TaskPtr RoomController::Plug(int index) const {
  return RoomScript::Plug(*this, _powerPluggedEffects, index);
}

void RoomController::ArmKeypad(PowerView* line, int effectIndex, KeyboardController* keypad,
                               std::vector<RoomScript::LineMark> marks) {
  // The line takes time to fill, so the keypad is held by handle and looked up again then; if it
  // has gone, the plug effect still plays.
  Action armed = Guard(this, [effectIndex, keypad = engine::Handle<KeyboardController>(keypad)](RoomController& room) {
    room.Plug(effectIndex);
    if (KeyboardController* k = keypad.Get()) k->SetState(KeyboardController::State::RequestPassword);
  });
  RoomScript::PlayLine(line, std::move(armed), std::move(marks));
}

void RoomController::OpenLock(Action opened) {
  Lock* lock = _lock.Get();
  if (!lock) throw std::logic_error(Owner()->Path() + ": the room opens a lock it does not have");
  // The other endings pass no dust, which RoomScript::OpenLock skips.
  engine::ParticleSystem* dust = _ending == Ending::PlugEffect ? _lockDustEffect.Get() : nullptr;
  RoomScript::OpenLock(dust, lock, std::move(opened));
}

void RoomController::PlaceItem(EntityReceiver* target, View* seated, const std::string& stage, Action shown) {
  if (!seated) throw std::logic_error(Owner()->Path() + ": the room seats an item it has no view for");
  // Touch goes off before the view starts to show, so a second item can't be dropped on the target
  // during the animation.
  if (target && target->Actor()) target->Actor()->SetTouchable(false);
  RoomScript::PlaySound("ItemPlace");
  TaskPtr show = seated->Show();
  if (shown) show->OnComplete(std::move(shown));
  show->Execute();
  // The stage is completed without waiting for the view, while shown waits for the show task to
  // complete.
  if (!stage.empty()) CompleteStage(stage);
}

void RoomController::ShowRecord(const std::string& uid) const {
  if (_tutorialController) _tutorialController->ShowRecord(uid);
}

void RoomController::ShowRecord(const std::string& uid, Action closed) const {
  if (_tutorialController) {
    _tutorialController->ShowRecord(uid, std::move(closed));
  } else if (closed) {
    // With no service there is no note to close, so the handler runs here; otherwise a room
    // waiting on it would stop.
    closed();
  }
}

void RoomController::CloseRecord() const {
  if (_tutorialController) _tutorialController->CloseRecord();
}

bool RoomController::TutorialActive() const {
  return _tutorialController && _tutorialController->Active();
}

void RoomController::CheckStage(const std::string& name) const {
  // Before Bound has stored the list, every name counts as undeclared.
  if (!_stages || std::find(_stages->begin(), _stages->end(), name) == _stages->end()) {
    throw std::logic_error(Owner()->Path() + ": the stage \"" + name + "\" is not one the room declares");
  }
}

void RoomController::CompleteStage(const std::string& name) const {
  CheckStage(name);
  RoomScript::CompleteStage(name);
}

void RoomController::ResetStage(const std::string& name) const {
  CheckStage(name);
  RoomScript::ResetStage(name);
}

}  // namespace BriskoGames::NolvexProject
