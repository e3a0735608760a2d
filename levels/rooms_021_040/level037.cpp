/*
 * Runs the room as a chain of callbacks. Entering Initial starts the first power line and wires
 * the receivers, the pickups and the board in one go; after that each step opens the way to the
 * next. Ripping the seam uncovers the button, placing the button lights the board, and the solved
 * board switches the room to Complete, which runs the last line. Start has to register both states
 * before Activate enters the first of them.
 */
#include "levels/rooms_021_040/level037.h"

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level037Controller::Describe(engine::TypeBuilder<Level037Controller>& type) {
  // The first four stages are completed by callbacks in this class, while kBoardStage is handed to
  // the board in its options.
  RoomController::Describe(type, {kPickKnifeStage, kUseKnifeStage, kPickButtonStage, kUseButtonStage, kBoardStage});
  type.Required("_power00View", &Level037Controller::_power00View)
      .Required("_power01View", &Level037Controller::_power01View)
      .Required("_seamReceiver", &Level037Controller::_seamReceiver)
      .Required("_seamView", &Level037Controller::_seamView)
      .Required("_holeView", &Level037Controller::_holeView)
      .Required("_buttonHoleView", &Level037Controller::_buttonHoleView)
      .Required("_buttonPlaceReceiver", &Level037Controller::_buttonPlaceReceiver)
      .Required("_buttonPlaceActor", &Level037Controller::_buttonPlaceActor)
      .Required("_buttonFixedView", &Level037Controller::_buttonFixedView)
      .Required("_buttonPuzzleHandler", &Level037Controller::_buttonPuzzleHandler)
      .Required("_puzzlePopup", &Level037Controller::_puzzlePopup)
      .Required("_puzzleController", &Level037Controller::_puzzleController)
      .Required("_knifeEntity", &Level037Controller::_knifeEntity)
      .Required("_buttonEntity", &Level037Controller::_buttonEntity);
}

void Level037Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level037Controller::Activate() {
  SwitchState(States::Initial);
}

void Level037Controller::InitialStateEnter() {
  // The socket takes the button only once the fuse box's line is in.
  _buttonPlaceReceiver->Actor()->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level037Controller& room) {
                         room.Plug(0);
                         room._buttonPlaceReceiver->Actor()->SetTouchable(true);
                       }));

  _seamReceiver->OnEntityUsed(Guard(this, [](Level037Controller& room, Entity*) { room.RipSeam(); }));
  _buttonPlaceReceiver->OnEntityUsed(Guard(this, [](Level037Controller& room, Entity*) { room.ButtonFixed(); }));
  // The picking stages count as soon as a pickup begins, not when it ends.
  _knifeEntity->OnPickupBegin(Guard(this, [](Level037Controller& room) { room.CompleteStage(kPickKnifeStage); }));
  _buttonEntity->OnPickupBegin(Guard(this, [](Level037Controller& room) { room.CompleteStage(kPickButtonStage); }));

  // Every press shows the board, solved or not; the room goes on once the solved board has closed.
  _board.Set(*this, {_buttonPuzzleHandler.Get(), _puzzlePopup.Get(), nullptr}, *_puzzleController,
             Guard(this, [](Level037Controller& room) { room.SwitchState(States::Complete); }),
             {.boardStage = kBoardStage, .staysUsable = true, .silent = true});
}

void Level037Controller::RipSeam() {
  // The seam rips once: a second knife would bring back the button already taken from the hole.
  _seamReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("TextileRip");
  // The three views are started together, but only the last one is waited for: its completion
  // leads to ButtonShown, which ends the ripping sound and lets the button be taken.
  _seamView->Hide()->Execute();
  _holeView->Show()->Execute();
  _buttonHoleView->Show()->OnComplete(Guard(this, [](Level037Controller& room) { room.ButtonShown(); }))->Execute();
  // The knife's stage counts here at once and does not wait for ButtonShown.
  CompleteStage(kUseKnifeStage);
}

void Level037Controller::ButtonShown() {
  RoomScript::StopSound("TextileRip", true);
  _buttonHoleView->Actor()->SetTouchable(true);
}

void Level037Controller::ButtonFixed() {
  RoomScript::PlaySound("Lever");
  _buttonPlaceActor->SetTouchable(false);
  // The board is lit only when the fixed button has finished showing. Touch goes off before that,
  // so the place stays closed while the view appears.
  _buttonFixedView->Show()->OnComplete(Guard(this, [](Level037Controller& room) { room._board.Light(); }))->Execute();
  CompleteStage(kUseButtonStage);
}

void RegisterLevel037Types() {
  engine::TypeRegistry::Component<Level037Controller>("Level037Controller");
}

}  // namespace BriskoGames::NolvexProject
