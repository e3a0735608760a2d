#include "levels/rooms_001_020/level002.h"

#include "core/context.h"
#include "core/scene_camera.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

// The description of an item tapped in the inventory; the lock's note must not sit behind it.
constexpr const char* kDescriptionDialog = "EntityDescription";

}  // namespace

void Level002Controller::Describe(engine::TypeBuilder<Level002Controller>& type) {
  RoomController::Describe(type, {kPickupStage});
  type.Required("_power00", &Level002Controller::_power00)
      .Required("_power01", &Level002Controller::_power01)
      .Required("_keyholePowered", &Level002Controller::_keyholePowered)
      .Required("_key", &Level002Controller::_key)
      .Required("_keyhole", &Level002Controller::_keyhole);
}

void Level002Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::HandleLockOpened, [this] { HandleLockOpenedStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level002Controller::Activate() {
  ISceneCameraController* camera = nullptr;
  Context::Resolve(camera).AnimateCameraMoving(Guard(this, [](Level002Controller& room) { room.LookedAround(); }));
}

void Level002Controller::LookedAround() {
  _dialogsController = Context::Resolve<IDialogsController>();
  ShowRecord(kKeyRecord, Guard(this, [](Level002Controller& room) { room.KeyRecordClosed(); }));
}

void Level002Controller::KeyRecordClosed() {
  if (!TutorialActive()) {
    SwitchState(States::Initial);
    return;
  }
  // The room waits for the key to land in the inventory before it tells what the bar is for.
  _key->OnPickup(Guard(this, [](Level002Controller& room) { room.KeyArrived(); }));
}

void Level002Controller::KeyArrived() {
  ShowRecord(kInfoRecord, Guard(this, [](Level002Controller& room) { room.SwitchState(States::Initial); }));
}

void Level002Controller::InitialStateEnter() {
  _keyhole->Actor()->SetTouchable(false);
  // With tutorials on the key is already held by now, and this never runs for it.
  _key->OnPickupBegin(Guard(this, [](Level002Controller& room) { room.CompleteStage(kPickupStage); }));
  RoomScript::PlayLine(_power00.Get(), Guard(this, [](Level002Controller& room) { room.KeyholePowered(); }));
}

void Level002Controller::KeyholePowered() {
  Plug(0);
  SwitchState(States::HandleLockOpened);
  ShowRecord(kLockRecord);
  IDialogsController& dialogs = Context::Resolve(_dialogsController);
  if (TutorialActive() && dialogs.DialogOpened(kDescriptionDialog)) dialogs.CloseDialog(kDescriptionDialog);
}

void Level002Controller::HandleLockOpenedStateEnter() {
  _keyholePowered->Show()->OnComplete(Guard(this, [](Level002Controller& room) { room.KeyholeLit(); }))->Execute();
}

void Level002Controller::KeyholeLit() {
  _keyhole->Actor()->SetTouchable(true);
  _keyhole->OnEntityUsed(Guard(this, [](Level002Controller& room, Entity*) { room.KeyUsed(); }));
}

void Level002Controller::KeyUsed() {
  if (_keyUsed) return;
  _keyUsed = true;
  _keyhole->Actor()->SetTouchable(false);
  // The sound's task ends even when sounds are off, so the room goes on.
  RoomScript::PlaySound("LockSmallOpen")->OnComplete(Guard(this, [](Level002Controller& room) {
    room.SwitchState(States::CompleteLevel);
  }));
}

void Level002Controller::CompleteLevelStateEnter() {
  CompleteRoom(_power01.Get(), 1);
}

void RegisterLevel002Types() {
  engine::TypeRegistry::Component<Level002Controller>("Level002Controller");
}

}  // namespace BriskoGames::NolvexProject
