/*
 * Runs room 15 as a short chain of handlers. Entering Initial hooks them up together, and what can
 * be touched then sets the order of play: the tapped cat and the used box are each swapped for a
 * second object, and the crystal lock takes its key only after the first line has arrived and its
 * view has finished showing. Using that key leads to CompleteLevel, which hands the second line to
 * CompleteRoom.
 */
#include "levels/rooms_001_020/level015.h"

#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level015Controller::Describe(engine::TypeBuilder<Level015Controller>& type) {
  RoomController::Describe(type, {kCatStage, kKeyStage, kDoorKeyStage});
  type.Required("_power00View", &Level015Controller::_power00View)
      .Required("_power01View", &Level015Controller::_power01View)
      .Required("_cat", &Level015Controller::_cat)
      .Required("_catHandler", &Level015Controller::_catHandler)
      .Required("_catBack", &Level015Controller::_catBack)
      .Required("_boxOpened", &Level015Controller::_boxOpened)
      .Required("_box", &Level015Controller::_box)
      .Required("_crysalLock", &Level015Controller::_crysalLock)
      .Required("_crysalLockView", &Level015Controller::_crysalLockView);
}

void Level015Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level015Controller::Activate() {
  SwitchState(States::Initial);
}

void Level015Controller::InitialStateEnter() {
  // The crystal lock takes the door key only once it has lit up.
  _crysalLockView->Actor()->SetTouchable(false);
  _catHandler->OnClick(Guard(this, [](Level015Controller& room, TapHandler*) { room.CatClicked(); }));
  _box->OnEntityUsed(Guard(this, [](Level015Controller& room, Entity*) { room.KeyUsed(); }));
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level015Controller& room) { room.CrystalLockPowered(); }));
  _crysalLock->OnEntityUsed(Guard(this, [](Level015Controller& room, Entity*) { room.DoorKeyUsed(); }));
}

// The cat on the key and the cat that has jumped down are separate objects, so the jump is a swap
// of the two, not a move of one.
void Level015Controller::CatClicked() {
  RoomScript::PlaySound("Cat");
  _cat->Actor()->Hide();
  _catBack->Show();
  CompleteStage(kCatStage);
}

void Level015Controller::KeyUsed() {
  RoomScript::PlaySound("BoxUnlock");
  _box->Actor()->Hide();
  _boxOpened->Show();
  CompleteStage(kKeyStage);
}

// Two waits are chained here: Plug(0) follows the line's arrival, and touch follows the end of the
// show. A key dropped while the lock is still lighting up finds it untouchable.
void Level015Controller::CrystalLockPowered() {
  Plug(0);
  _crysalLockView->Show()
      ->OnComplete(Guard(this, [](Level015Controller& room) { room._crysalLockView->Actor()->SetTouchable(true); }))
      ->Execute();
}

void Level015Controller::DoorKeyUsed() {
  // Untouchable at once: a second drop while the click plays would wait for a second click.
  _crysalLock->Actor()->SetTouchable(false);
  // The sound's task ends at once with sounds off or missing, so the door still opens.
  RoomScript::PlaySound("LockSmallOpen")->OnComplete(Guard(this, [](Level015Controller& room) {
    room.SwitchState(States::CompleteLevel);
  }));
  // The stage completes as the key goes in; only the switch to CompleteLevel waits for the sound.
  CompleteStage(kDoorKeyStage);
}

void RegisterLevel015Types() {
  engine::TypeRegistry::Component<Level015Controller>("Level015Controller");
}

}  // namespace BriskoGames::NolvexProject
