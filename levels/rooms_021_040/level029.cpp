#include "levels/rooms_021_040/level029.h"

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/keyboard.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level029Controller::Describe(engine::TypeBuilder<Level029Controller>& type) {
  RoomController::Describe(type, {kScrewStage, kSafeStage, kLensStage, kLoupeStage});
  type.Required("_power00View", &Level029Controller::_power00View)
      .Required("_power01View", &Level029Controller::_power01View)
      .Required("_lensReceiver", &Level029Controller::_lensReceiver)
      .Required("_lensEntity", &Level029Controller::_lensEntity)
      .Required("_safeDoorHandler", &Level029Controller::_safeDoorHandler)
      .Required("_safeDoorClosedView", &Level029Controller::_safeDoorClosedView)
      .Required("_safeDoorOpenedView", &Level029Controller::_safeDoorOpenedView)
      .Required("_puzzlePopup", &Level029Controller::_puzzlePopup)
      .Required("_puzzleController", &Level029Controller::_puzzleController)
      .Required("_loupeActor", &Level029Controller::_loupeActor)
      .Required("_loupeEntity", &Level029Controller::_loupeEntity)
      .Required("_loupeGlassReceiver", &Level029Controller::_loupeGlassReceiver)
      .Required("_glassBroken", &Level029Controller::_glassBroken)
      .Required("_glassNormal", &Level029Controller::_glassNormal)
      .Required("_loupeFixedSprite", &Level029Controller::_loupeFixedSprite)
      .Required("_noteReceiver", &Level029Controller::_noteReceiver)
      .Required("_noteTextView", &Level029Controller::_noteTextView)
      .Required("_keyboardController", &Level029Controller::_keyboardController);
}

void Level029Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), kLockPlug); });
}

void Level029Controller::Activate() {
  SwitchState(States::Initial);
}

void Level029Controller::InitialStateEnter() {
  // The lens sits screwed in its lamp, the loupe behind the safe's door, and the note shows
  // nothing to the eye until the loupe is whole.
  _lensEntity->Actor()->SetTouchable(false);
  _loupeActor->SetTouchable(false);
  _noteReceiver->Actor()->SetTouchable(false);
  _lensReceiver->OnEntityUsed(Guard(this, [](Level029Controller& room, Entity*) { room.LensUnscrewed(); }));
  _loupeGlassReceiver->OnEntityUsed(Guard(this, [](Level029Controller& room, Entity*) { room.LoupeMend(); }));
  _noteReceiver->OnEntityUsed(Guard(this, [](Level029Controller& room, Entity*) { room.NoteRead(); }));

  // The safe's door needs no power: it opens the board from the start.
  _safe.Set(*this, {_safeDoorHandler.Get(), _puzzlePopup.Get(), nullptr}, *_puzzleController,
            Guard(this, [](Level029Controller& room) { room.SafeOpened(); }),
            {.buttonStage = kSafeStage, .silent = true});
  _safe.Light();

  ArmKeypad(_power00View.Get(), kKeypadPlug, _keyboardController.Get());
  _keyboardController->OnSuccess(Guard(this, [](Level029Controller& room) { room.PuzzleSolved(States::Complete); }));
}

void Level029Controller::LensUnscrewed() {
  _lensReceiver->Actor()->SetTouchable(false);
  // The screwdriver, used up, has freed its cell for the lens; with every cell still full the
  // lens stays in its lamp, loose and touchable, for a tap once a cell is free.
  _lensEntity->Pickup();
  CompleteStage(kScrewStage);
}

void Level029Controller::SafeOpened() {
  RoomScript::PlaySound("WoodCreak");
  _safeDoorClosedView->Actor()->SetTouchable(false);
  _safeDoorOpenedView->Show()->Execute();
  _safeDoorClosedView->Hide()
      ->OnComplete(Guard(this, [](Level029Controller& room) { room._loupeActor->SetTouchable(true); }))
      ->Execute();
}

void Level029Controller::LoupeMend() {
  // The loupe's own collider takes the lens and, once whole, the tap that picks it up; its
  // target goes off instead, so a second lens could not mend it again.
  if (_loupeMended) return;
  _loupeMended = true;
  _loupeGlassReceiver->SetEnabled(false);
  RoomScript::PlaySound("GlassPlace");
  _noteReceiver->Actor()->SetTouchable(true);
  _glassNormal->Show()->Execute();
  _glassBroken->Hide()->Execute();
  Entity& loupe = *_loupeEntity;
  loupe.SetRemoveOnUse(true);
  loupe.SetInventoryIcon(_loupeFixedSprite);
  loupe.picpUpOnClick = true;
  CompleteStage(kLensStage);
}

void Level029Controller::NoteRead() {
  _noteReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("WindShort");
  _noteTextView->Show()->Execute();
  CompleteStage(kLoupeStage);
}

void RegisterLevel029Types() {
  engine::TypeRegistry::Component<Level029Controller>("Level029Controller");
}

}  // namespace BriskoGames::NolvexProject
