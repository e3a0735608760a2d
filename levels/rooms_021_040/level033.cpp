/*
 * Drives the room as two chains that meet at the wall: the brush frees the hammer, and the spool
 * starts the projector, whose picture opens the wall. Start registers the states, and Activate
 * enters Initial, which hooks the handlers that carry everything after. Four flags hold the
 * progress, and each is set before the code that reads it can run. The broken wall releases the
 * crystal, and placing that switches to Complete, which ends the room.
 */
#include "levels/rooms_021_040/level033.h"

#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level033Controller::Describe(engine::TypeBuilder<Level033Controller>& type) {
  // These four keys are the ones passed to CompleteStage and PlaceItem below; a stage added to the
  // room needs its key in this list too.
  RoomController::Describe(type, {kBrushStage, kSpoolStage, kHammerStage, kCrystalStage});
  type.Required("_power00View", &Level033Controller::_power00View)
      .Required("_brushHandler", &Level033Controller::_brushHandler)
      .Required("_curtainActor", &Level033Controller::_curtainActor)
      .Required("_hammerActor", &Level033Controller::_hammerActor)
      .Required("_cameraReceiver", &Level033Controller::_cameraReceiver)
      .Required("_cameraHandler", &Level033Controller::_cameraHandler)
      .Required("_spoolView", &Level033Controller::_spoolView)
      .Required("_hintView", &Level033Controller::_hintView)
      .Required("_wallReceiver", &Level033Controller::_wallReceiver)
      .Required("_crackView", &Level033Controller::_crackView)
      .Required("_bricksView", &Level033Controller::_bricksView)
      .Required("_wallBreakEffect", &Level033Controller::_wallBreakEffect)
      .Required("_crystalActor", &Level033Controller::_crystalActor)
      .Required("_crystalReceiver", &Level033Controller::_crystalReceiver)
      .Required("_crystalPlacedView", &Level033Controller::_crystalPlacedView)
      .Method("Project", &Level033Controller::Project);
}

// Only registers what each state does. Nothing is hooked until Activate switches to Initial, so
// Start has to run first.
void Level033Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power00View.Get(), 0); });
}

void Level033Controller::Activate() {
  SwitchState(States::Initial);
}

void Level033Controller::InitialStateEnter() {
  _brushHandler->OnDragComplete(
      Guard(this, [](Level033Controller& room, DragPathHandler* brush) { room.BrushReleased(*brush); }));
  _cameraReceiver->OnEntityUsed(Guard(this, [](Level033Controller& room, Entity*) { room.SpoolMounted(); }));
  _wallReceiver->OnEntityUsed(Guard(this, [](Level033Controller& room, Entity*) { room.WallHit(); }));
  _crystalReceiver->OnEntityUsed(Guard(this, [](Level033Controller& room, Entity*) { room.CrystalPlaced(); }));
}

// A brush let go anywhere glides back to the top; only a release at the bottom node also sweeps
// the curtain. The node is read before MoveToNode sends the brush away, and a null node counts as
// not at the bottom.
void Level033Controller::BrushReleased(DragPathHandler& brush) {
  const DragPathHandler::Node* node = brush.CurrentNode();
  if (node && node->name == kBottomNode && !_curtainClosed) SweepCurtain();
  // Out of reach for the whole glide, so that a new drag can't fight the return. At 0.4 seconds
  // per unit, a brush 3 units down takes 1.2 seconds to get back.
  brush.Actor()->SetTouchable(false);
  brush.MoveToNode(brush.GetNodeByName(kTopNode), kBrushReturnSpeed)
      ->OnComplete(Guard(this,
                         [](Level033Controller& room) {
                           // SweepCurtain sets the flag before the glide begins, so after a
                           // successful sweep the brush stays locked at the top, while after a
                           // short drag it can be tried again.
                           if (!room._curtainClosed) room._brushHandler->Actor()->SetTouchable(true);
                         }))
      ->Execute();
}

void Level033Controller::SweepCurtain() {
  RoomScript::PlaySound("Textile");
  // Set at the start of the sweep rather than its end: BrushReleased reads it both to sweep just
  // once and to decide whether the brush unlocks.
  _curtainClosed = true;
  engine::Tweens::LocalMoveX(_curtainActor->Owner(), kCurtainAsideX, kCurtainTime).SetEase(engine::Ease::OutBack);
  // Slide and gathering share one duration, so the end of this tween stands for both, and the
  // hammer can be taken only when the curtain is aside.
  engine::Tweens::ScaleX(_curtainActor->Owner(), kCurtainGatheredScaleX, kCurtainTime)
      .SetEase(engine::Ease::OutBack)
      .OnComplete(Guard(this, [](Level033Controller& room) { room._hammerActor->SetTouchable(true); }));
  CompleteStage(kBrushStage);
}

void Level033Controller::SpoolMounted() {
  // The projector takes one spool.
  _cameraReceiver->SetEnabled(false);
  PlaceItem(_cameraReceiver.Get(), _spoolView.Get(), kSpoolStage, Guard(this, [](Level033Controller& room) {
              // Has to be set before Project is called, which returns at once without a spool. The
              // first picture thus starts by itself, with no tap.
              room._spoolMounted = true;
              RoomScript::PlaySound("MechanicalButton01");
              room.Project();
            }));
}

void Level033Controller::Project() {
  // One picture at a time: a second routine would hide the first one's picture early and hand
  // the projector back while the other still runs.
  if (!_spoolMounted || _projecting) return;
  _projecting = true;
  StartRoutine(ShowPicture());
}

// One cycle lasts 4 seconds: 2 with the picture up and 2 of rest. The projector's touch and
// _projecting are held for all of it, so a tap at second 3 starts nothing even though the picture
// is already going.
engine::Routine Level033Controller::ShowPicture() {
  // Both exits from the cycle, the touch here and the flag set in Project, are undone together at
  // the end; an early return added between them would leave the projector dead.
  _cameraHandler->Actor()->SetTouchable(false);
  // A broken wall stays shut: it has nothing more to take.
  if (!_wallBroken) _wallReceiver->Actor()->SetTouchable(true);
  _hintView->Show()->Execute();
  co_yield engine::WaitForSeconds{kPictureTime};
  _hintView->Hide()->Execute();
  co_yield engine::WaitForSeconds{kProjectorRestTime};
  _cameraHandler->Actor()->SetTouchable(true);
  _projecting = false;
}

void Level033Controller::WallHit() {
  // One blow: the wall takes nothing more from the moment it breaks.
  _wallBroken = true;
  _wallReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("WallHit");
  _wallBreakEffect->Play();
  _bricksView->Show()->SetDelay(kBricksDelay)->Execute();
  // The crystal opens when the crack has finished hiding, not at the blow itself. The bricks run
  // on their own 1.3 second delay, which the crystal doesn't wait for.
  _crackView->Hide()
      ->OnComplete(Guard(this, [](Level033Controller& room) { room._crystalActor->SetTouchable(true); }))
      ->Execute();
  CompleteStage(kHammerStage);
}

void Level033Controller::CrystalPlaced() {
  // The room ends from the callback of PlaceItem, not from the moment the crystal is used, so
  // Complete and its power line come after the placing.
  PlaceItem(_crystalReceiver.Get(), _crystalPlacedView.Get(), kCrystalStage,
            Guard(this, [](Level033Controller& room) { room.SwitchState(States::Complete); }));
}

void RegisterLevel033Types() {
  engine::TypeRegistry::Component<Level033Controller>("Level033Controller");
}

}  // namespace BriskoGames::NolvexProject
