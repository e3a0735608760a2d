/*
 * Leads the player through a fixed chain in which each step frees the next: solved book, key, box,
 * crystal, door board, door. InitialStateEnter shuts the later items and hooks up the two boards
 * and the two receivers; from then on the callbacks carry the room forward. The two BoardButton
 * members connect each board to its button and its close-up, and the door's one stays without
 * power until the crystal is placed. Only the door board's success switches the state to Complete.
 */
#include "levels/rooms_001_020/level019.h"

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level019Controller::Describe(engine::TypeBuilder<Level019Controller>& type) {
  // The stages are listed in the order the chain completes them. KeyUsed and CrystalUsed report
  // theirs directly, while the book's and the door's names are handed to the BoardButtons.
  RoomController::Describe(type, {kBookStage, kKeyStage, kCrystalStage, kDoorButtonStage, kDoorBoardStage});
  type.Required("_power00View", &Level019Controller::_power00View)
      .Required("_power01View", &Level019Controller::_power01View)
      .Required("_bookPuzzleController", &Level019Controller::_bookPuzzleController)
      .Required("_doorPuzzleController", &Level019Controller::_doorPuzzleController)
      .Required("_bookPuzzlePopup", &Level019Controller::_bookPuzzlePopup)
      .Required("_bookPopup", &Level019Controller::_bookPopup)
      .Required("_doorPuzzlePopup", &Level019Controller::_doorPuzzlePopup)
      .Required("_bookPuzzleHandler", &Level019Controller::_bookPuzzleHandler)
      .Required("_doorPuzzleButtonHandler", &Level019Controller::_doorPuzzleButtonHandler)
      .Required("_doorPuzzleButtonView", &Level019Controller::_doorPuzzleButtonView)
      .Required("_bookOpenedHandler", &Level019Controller::_bookOpenedHandler)
      .Required("_keyActor", &Level019Controller::_keyActor)
      .Required("_crystalActor", &Level019Controller::_crystalActor)
      .Required("_bookPuzzleActor", &Level019Controller::_bookPuzzleActor)
      .Required("_boxActor", &Level019Controller::_boxActor)
      .Required("_bookClosedView", &Level019Controller::_bookClosedView)
      .Required("_bookOpenedView", &Level019Controller::_bookOpenedView)
      .Required("_keyView", &Level019Controller::_keyView)
      .Required("_crystalPlaceView", &Level019Controller::_crystalPlaceView)
      .Required("_boxReceiver", &Level019Controller::_boxReceiver)
      .Required("_crystalPlaceReceiver", &Level019Controller::_crystalPlaceReceiver);
}

void Level019Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level019Controller::Activate() {
  SwitchState(States::Initial);
}

void Level019Controller::InitialStateEnter() {
  // Both items start shut: BookOpened frees the key, and the end of the box's slide frees the
  // crystal.
  _keyActor->SetTouchable(false);
  _crystalActor->SetTouchable(false);
  // The flag keeps an entry into this state after the book was solved from hiding the open book
  // again.
  if (!_bookOpened) _bookOpenedView->Actor()->Hide();

  // The book's cover is the board's button: it needs no line, and a press first closes the
  // close-up that is open (the book's own). Solved, it takes no touch, so neither a press nor a
  // second check of the board opens the book twice.
  _book.Set(*this, {_bookPuzzleHandler.Get(), _bookPuzzlePopup.Get(), nullptr}, *_bookPuzzleController,
            Guard(this, [](Level019Controller& room) { room.BookOpened(); }),
            {.boardStage = kBookStage, .silent = true, .closeOpenFirst = true});
  // The book has no light view and no line to feed it, so it is lit here directly. The door's
  // button gets its power through FeedFrom in CrystalUsed instead.
  if (!_bookOpened) _book.Light();
  _bookOpenedHandler->OnDown(
      Guard(this, [](Level019Controller& room, TapHandler*) { room.ShowPopup(room._bookPopup.Get()); }));

  // The entity passed in is ignored in both callbacks, so which item a receiver accepts has to be
  // settled in the receiver's own setup. Whatever it reports as used counts as the right one.
  _boxReceiver->OnEntityUsed(Guard(this, [](Level019Controller& room, Entity*) { room.KeyUsed(); }));
  _crystalPlaceReceiver->OnEntityUsed(Guard(this, [](Level019Controller& room, Entity*) { room.CrystalUsed(); }));

  // The door's button waits for the crystal's line; the solved grid leads to the door.
  _door.Set(*this, {_doorPuzzleButtonHandler.Get(), _doorPuzzlePopup.Get(), _doorPuzzleButtonView.Get()},
            *_doorPuzzleController, Guard(this, [](Level019Controller& room) { room.SwitchState(States::Complete); }),
            {.buttonStage = kDoorButtonStage, .boardStage = kDoorBoardStage, .silent = true});
}

void Level019Controller::BookOpened() {
  // Read by InitialStateEnter, which then neither hides the open book nor lights the cover.
  _bookOpened = true;
  _bookPuzzleActor->SetTouchable(false);
  _bookClosedView->Actor()->Hide();
  _bookOpenedView->Actor()->Show();
  // The key can be touched from the next line on, without waiting for its view to finish showing.
  _keyView->Show()->Execute();
  _keyActor->SetTouchable(true);
  ShowPopup(_bookPopup.Get());
}

// Each target takes its item once: its actor goes untouchable at the first use.

void Level019Controller::KeyUsed() {
  _boxActor->SetTouchable(false);
  RoomScript::PlaySound("LockSmallOpen");
  // The crystal becomes touchable only when the box has finished its one-second slide, so it
  // cannot be picked up from under a box that still covers it. The target is a local position, so
  // moving the box's parent moves the place it slides to as well.
  engine::Tweens::LocalMove(_boxActor->Owner(), kBoxAside, kBoxTime)
      .OnComplete(Guard(this, [](Level019Controller& room) { room._crystalActor->SetTouchable(true); }));
  // Reported as soon as the key is used, so the stage counts as done up to a second before the
  // crystal can be taken.
  CompleteStage(kKeyStage);
}

void Level019Controller::CrystalUsed() {
  _crystalPlaceReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("ItemPlace");
  // The power starts only once the crystal has finished appearing in its place. The callback is
  // attached before Execute, so it is there however soon the action ends.
  _crystalPlaceView->Show()
      ->OnComplete(Guard(this, [](Level019Controller& room) { room._door.FeedFrom(room._power00View.Get(), 0); }))
      ->Execute();
  // Does not wait for the line to the door's button; that button's own stage is separate.
  CompleteStage(kCrystalStage);
}

void RegisterLevel019Types() {
  engine::TypeRegistry::Component<Level019Controller>("Level019Controller");
}

}  // namespace BriskoGames::NolvexProject
