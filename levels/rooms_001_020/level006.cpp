/*
 * Runs the room as a chain of callbacks in which one step frees the touch target the next one
 * needs. Start registers the two states and Activate enters the first, which locks the socket and
 * the shield part, then hooks up the two receivers and the two pennants. Each receiver's handler
 * ends in a view animation whose completion carries the room on: the broken pane frees the shield
 * part, and the placed part switches to the end state. Stages are reported along the way, but no
 * step here reads one back.
 */
#include "levels/rooms_001_020/level006.h"

#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"
#include "levels/room_kit/level006_pennant.h"

namespace BriskoGames::NolvexProject {

void Level006Controller::Describe(engine::TypeBuilder<Level006Controller>& type) {
  RoomController::Describe(type, {kBreakGlassStage, kShieldStage, kLeftPennantStage, kRightPennantStage});
  // The handlers below use these handles without testing for null, so a reference they need must
  // be listed here.
  type.Required("_power00View", &Level006Controller::_power00View)
      .Required("_power01View", &Level006Controller::_power01View)
      .Required("_placeActor", &Level006Controller::_placeActor)
      .Required("_shieldActor", &Level006Controller::_shieldActor)
      .Required("_glassActor", &Level006Controller::_glassActor)
      .Required("_glassView", &Level006Controller::_glassView)
      .Required("_brokenGlassView", &Level006Controller::_brokenGlassView)
      .Required("_shieldPlacedView", &Level006Controller::_shieldPlacedView)
      .Required("_glassReceiver", &Level006Controller::_glassReceiver)
      .Required("_placeReceiver", &Level006Controller::_placeReceiver)
      .Required("_breakGlassEffect", &Level006Controller::_breakGlassEffect)
      .Required("_hover", &Level006Controller::_hover)
      .Required("_leftPennant", &Level006Controller::_leftPennant)
      .Required("_rightPennant", &Level006Controller::_rightPennant);
}

void Level006Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level006Controller::Activate() {
  SwitchState(States::Initial);
}

void Level006Controller::InitialStateEnter() {
  // Both locks go on before the line starts. The socket is freed when the line is full, the shield
  // part only by GlassBroken.
  _placeActor->SetTouchable(false);
  _shieldActor->SetTouchable(false);
  // The first line plays no plug effect and no sound of its own: the shield only wakes.
  RoomScript::PlayLine(_power00View.Get(),
                       Guard(this, [](Level006Controller& room) { room._placeActor->SetTouchable(true); }));
  _glassReceiver->OnEntityUsed(Guard(this, [](Level006Controller& room, Entity*) { room.GlassBroken(); }));
  _placeReceiver->OnEntityUsed(Guard(this, [](Level006Controller& room, Entity*) { room.ShieldPartPlaced(); }));
  // Opening a pennant marks its stage and nothing else; no state change in this controller waits
  // for it.
  _leftPennant->OnOpen(Guard(this, [](Level006Controller& room) { room.CompleteStage(kLeftPennantStage); }));
  _rightPennant->OnOpen(Guard(this, [](Level006Controller& room) { room.CompleteStage(kRightPennantStage); }));
}

void Level006Controller::GlassBroken() {
  // Untouchable at the first blow, not once the shards have shown: a second drop in between
  // would break the pane again.
  _glassActor->SetTouchable(false);
  RoomScript::PlaySound("GlassBreak");
  _breakGlassEffect->Play();
  // The two animations start together, and only the second one's completion frees the shield part,
  // so it can't be taken while the shards are still appearing.
  _glassView->Hide()->Execute();
  _brokenGlassView->Show()
      ->OnComplete(Guard(this, [](Level006Controller& room) { room._shieldActor->SetTouchable(true); }))
      ->Execute();
  CompleteStage(kBreakGlassStage);
}

void Level006Controller::ShieldPartPlaced() {
  // The socket holds one part: a second drop would show it and switch to the end again.
  _placeActor->SetTouchable(false);
  RoomScript::PlaySound("ItemPlace");
  _shieldPlacedView->Show()
      ->OnComplete(Guard(this, [](Level006Controller& room) { room.SwitchState(States::Complete); }))
      ->Execute();
  // Marked as the part starts to show; the switch to the end state comes later, when the animation
  // is done.
  CompleteStage(kShieldStage);
}

void Level006Controller::CompleteStateEnter() {
  _hover->Hide();
  CompleteRoom(_power01View.Get(), 0);
}

void RegisterLevel006Types() {
  RegisterLevel006PennantTypes();
  engine::TypeRegistry::Component<Level006Controller>("Level006Controller");
}

}  // namespace BriskoGames::NolvexProject
