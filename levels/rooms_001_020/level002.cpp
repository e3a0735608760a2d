#include "levels/rooms_001_020/level002.h"

#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/scene_camera.h"
#include "engine/object.h"
#include "level_framework/entity.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kKeyRecord = "Level002TutorialKey";
constexpr const char* kInfoRecord = "Level002TutorialInfo";
constexpr const char* kLockRecord = "Level002TutorialLock";
constexpr const char* kPickupStage = "PickupKey";
// The description of an item tapped in the inventory; the lock's note must not sit behind it.
constexpr const char* kDescriptionDialog = "EntityDescription";

}  // namespace

void Level002Controller::Describe(engine::TypeBuilder<Level002Controller>& type) {
  LevelController::Describe(type);
  type.Field("_lock", &Level002Controller::_lock)
      .Field("_power00", &Level002Controller::_power00)
      .Field("_power01", &Level002Controller::_power01)
      .Field("_keyholePowered", &Level002Controller::_keyholePowered)
      .Field("_key", &Level002Controller::_key)
      .Field("_keyhole", &Level002Controller::_keyhole)
      .Field("_lockDustEffect", &Level002Controller::_lockDustEffect)
      .Field("_powerPluggedEffects", &Level002Controller::_powerPluggedEffects);
}

void Level002Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::HandleLockOpened, [this] { HandleLockOpenedStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level002Controller::Activate() {
  RoomScript::Need(Context::Resolve<ISceneCameraController>(), *this, "scene camera")
      .AnimateCameraMoving(Guard(this, [](Level002Controller& room) { room.LookedAround(); }));
}

void Level002Controller::LookedAround() {
  _dialogsController = Context::Resolve<IDialogsController>();
  _tutorialController = Context::Resolve<ITutorialController>();
  Tutorial().ShowRecord(kKeyRecord, Guard(this, [](Level002Controller& room) { room.KeyRecordClosed(); }));
}

void Level002Controller::KeyRecordClosed() {
  if (!Tutorial().Active()) {
    SwitchState(States::Initial);
    return;
  }
  // The room waits for the key to land in the inventory before it tells what the bar is for.
  Key().OnPickup(Guard(this, [](Level002Controller& room) { room.KeyArrived(); }));
}

void Level002Controller::KeyArrived() {
  Tutorial().ShowRecord(kInfoRecord, Guard(this, [](Level002Controller& room) { room.SwitchState(States::Initial); }));
}

void Level002Controller::InitialStateEnter() {
  Keyhole().Actor()->SetTouchable(false);
  // With tutorials on the key is already held by now, and this never runs for it.
  Key().OnPickupBegin([] { RoomScript::CompleteStage(kPickupStage); });
  RoomScript::PlayLine(_power00.Get(), Guard(this, [](Level002Controller& room) { room.KeyholePowered(); }));
}

void Level002Controller::KeyholePowered() {
  RoomScript::Plug(*this, _powerPluggedEffects, 0);
  SwitchState(States::HandleLockOpened);
  Tutorial().ShowRecord(kLockRecord);
  if (Tutorial().Active() && Dialogs().DialogOpened(kDescriptionDialog)) Dialogs().CloseDialog(kDescriptionDialog);
}

void Level002Controller::HandleLockOpenedStateEnter() {
  RoomScript::Need(_keyholePowered.Get(), *this, "_keyholePowered")
      .Show()
      ->OnComplete(Guard(this, [](Level002Controller& room) { room.KeyholeLit(); }))
      ->Execute();
}

void Level002Controller::KeyholeLit() {
  Keyhole().Actor()->SetTouchable(true);
  engine::Handle<Level002Controller> self(this);
  Keyhole().OnEntityUsed([self](Entity*) {
    if (Level002Controller* room = self.Get()) room->KeyUsed();
  });
}

void Level002Controller::KeyUsed() {
  if (_keyUsed) return;
  _keyUsed = true;
  Keyhole().Actor()->SetTouchable(false);
  // The sound's task ends even when sounds are off, so the room goes on.
  RoomScript::PlaySound("LockSmallOpen")->OnComplete(Guard(this, [](Level002Controller& room) {
    room.SwitchState(States::CompleteLevel);
  }));
}

void Level002Controller::CompleteLevelStateEnter() {
  if (_completionStarted) return;
  _completionStarted = true;
  RoomScript::CompletionChain(*this, _power01.Get(), _powerPluggedEffects, 1, _lockDustEffect.Get(), _lock.Get(),
                              Guard(this, [](Level002Controller& room) { room.Open(); }));
}

Entity& Level002Controller::Key() const {
  return RoomScript::Need(_key.Get(), *this, "_key");
}

EntityReceiver& Level002Controller::Keyhole() const {
  return RoomScript::Need(_keyhole.Get(), *this, "_keyhole");
}

ITutorialController& Level002Controller::Tutorial() const {
  return RoomScript::Need(_tutorialController, *this, "tutorial service");
}

IDialogsController& Level002Controller::Dialogs() const {
  return RoomScript::Need(_dialogsController, *this, "dialog service");
}

void RegisterLevel002Types() {
  engine::TypeRegistry::Component<Level002Controller>("Level002Controller");
}

}  // namespace BriskoGames::NolvexProject
