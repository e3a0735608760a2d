/*
 * Drives the room by callbacks wired once, on entering Initial. An item used on a receiver leads
 * to a handler that starts the visible change, and later steps hang on the completion of
 * animations, with no per-frame update. The handlers keep no progress flags and do not check one
 * another, so any order between them has to come from what is touchable and which items the player
 * holds. The keypad's success leads to Complete, which sends power on to the lock.
 */
#include "levels/rooms_021_040/level026.h"

#include <cstddef>
#include <vector>

#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// The handlers below use these handles without null checks, so they are bound as Required.
void Level026Controller::Describe(engine::TypeBuilder<Level026Controller>& type) {
  RoomController::Describe(type, {kKnifeStage, kKeyStage, kAcidStage, kCrystalStage, kPasswordStage});
  type.Required("_power00View", &Level026Controller::_power00View)
      .Required("_power01View", &Level026Controller::_power01View)
      .Required("_keyReceiver", &Level026Controller::_keyReceiver)
      .Required("_keyEntity", &Level026Controller::_keyEntity)
      .Required("_ropeNormalView", &Level026Controller::_ropeNormalView)
      .Required("_ropeCroppedView", &Level026Controller::_ropeCroppedView)
      .Required("_dummyDoorClosedView", &Level026Controller::_dummyDoorClosedView)
      .Required("_dummyDoorClosedReceiver", &Level026Controller::_dummyDoorClosedReceiver)
      .Required("_amuletActor", &Level026Controller::_amuletActor)
      .Required("_amuletCodeReceiver", &Level026Controller::_amuletCodeReceiver)
      .Required("_amuletCodeView", &Level026Controller::_amuletCodeView)
      .Required("_crystalReceiver", &Level026Controller::_crystalReceiver)
      .Required("_crystalView", &Level026Controller::_crystalView)
      .Required("_keyboardController", &Level026Controller::_keyboardController);
}

// Only registers the two states; no handler is attached until Activate switches to Initial.
void Level026Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), kLockPlug); });
}

void Level026Controller::Activate() {
  SwitchState(States::Initial);
}

void Level026Controller::InitialStateEnter() {
  // The key hangs out of reach and the amulet is behind the small door.
  _keyEntity->Actor()->SetTouchable(false);
  // Stays so until DoorNarrowed has finished hiding the door.
  _amuletActor->SetTouchable(false);
  _keyReceiver->OnEntityUsed(Guard(this, [](Level026Controller& room, Entity*) { room.RopeCut(); }));
  _dummyDoorClosedReceiver->OnEntityUsed(Guard(this, [](Level026Controller& room, Entity*) { room.DoorUnlocked(); }));
  _crystalReceiver->OnEntityUsed(Guard(this, [](Level026Controller& room, Entity*) { room.CrystalUsed(); }));
  _amuletCodeReceiver->OnEntityUsed(Guard(this, [](Level026Controller& room, Entity*) { room.AcidUsed(); }));
  _keyboardController->OnSuccess(
      Guard(this, [](Level026Controller& room) { room.PuzzleSolved(States::Complete, kPasswordStage); }));
}

// Each target takes its item once: its actor goes untouchable at the first use, so a second item
// of the same kind neither replays the step nor marks its hint stage twice.

void Level026Controller::RopeCut() {
  _keyReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("RopeRip");
  // The knife, used up, has freed its cell for the key. Kept, and every cell full, the key stays
  // in the room, touchable, for a tap once a cell is free: it falls to the floor to wait there.
  Entity* key = _keyEntity.Get();
  // Tried before anything else is decided: Picked, read straight afterwards, tells whether the key
  // found a cell or has to fall.
  key->Pickup();
  if (!key->Picked()) {
    engine::Tweens::LocalMove(key->Actor()->Transform(), kKeyOnFloor, kKeyFallTime).SetEase(engine::Ease::InQuad);
    // Takes the same 0.45 seconds as the move, so the key reaches the floor just as it comes
    // straight.
    engine::Tweens::LocalRotate(key->Actor()->Transform(), {0, 0, 0}, kKeyFallTime);
  }
  _ropeNormalView->Hide()->Execute();
  _ropeCroppedView->Show()->Execute();
  CompleteStage(kKnifeStage);
}

void Level026Controller::DoorUnlocked() {
  _dummyDoorClosedReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("LockSmallOpen");
  // OutBack overshoots its target by about a tenth of the change: from a width of 1 the door dips
  // to roughly 0.56 before settling at 0.6. The hiding starts only once it has settled.
  engine::Tweens::ScaleX(_dummyDoorClosedView->Actor()->Transform(), kDoorNarrowScale, kDoorNarrowTime)
      .SetEase(engine::Ease::OutBack)
      .OnComplete(Guard(this, [](Level026Controller& room) { room.DoorNarrowed(); }));
  // Marked at once, while the door is still narrowing, so the hint does not wait for the
  // animation.
  CompleteStage(kKeyStage);
}

void Level026Controller::DoorNarrowed() {
  _dummyDoorClosedView->Hide()
      ->OnComplete(Guard(this,
                         [](Level026Controller& room) {
                           // The door gives up touch before the amulet takes it, and both change
                           // only when the hiding is over.
                           room._dummyDoorClosedView->Actor()->SetTouchable(false);
                           room._amuletActor->SetTouchable(true);
                         }))
      ->Execute();
}

void Level026Controller::AcidUsed() {
  _amuletCodeReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("AcidFizz");
  // Showing the code changes nothing in the keypad: a player who already knows it can enter it
  // without this step.
  _amuletCodeView->Show()->Execute();
  CompleteStage(kAcidStage);
}

void Level026Controller::CrystalUsed() {
  PlaceItem(_crystalReceiver.Get(), _crystalView.Get(), kCrystalStage,
            Guard(this, [](Level026Controller& room) { room.PowerKeypad(); }));
}

void Level026Controller::PowerKeypad() {
  std::vector<RoomScript::LineMark> plugs;
  // The index doubles as the effect number: the mark at 0.75 is entry 2 and fires Plug(2).
  // Reordering the positions therefore changes which plug flares, and a fifth entry would take
  // number 4, the keypad's own. The lambda copies k because it runs long after the loop has ended.
  for (std::size_t k = 0; k < kLinePlugs.size(); ++k) {
    plugs.push_back({kLinePlugs[k], Guard(this, [k](Level026Controller& room) { room.Plug(static_cast<int>(k)); })});
  }
  ArmKeypad(_power00View.Get(), kKeypadPlug, _keyboardController.Get(), std::move(plugs));
}

void RegisterLevel026Types() {
  engine::TypeRegistry::Component<Level026Controller>("Level026Controller");
}

}  // namespace BriskoGames::NolvexProject
