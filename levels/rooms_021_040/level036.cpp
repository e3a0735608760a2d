/*
 * Collects the parts of a figure and arms a lever by counting them. Hand, head and the crystal's
 * power line each add one to a shared count from their own callbacks, in whatever order the player
 * brings them. The lever compares that count with kPartsToArm, and a valid press leads through the
 * lever's view and the figure's jerk to Complete. The box is opened apart from the count.
 */
#include "levels/rooms_021_040/level036.h"

#include "engine/animator.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level036Controller::Describe(engine::TypeBuilder<Level036Controller>& type) {
  // The box's key has a stage here although opening it adds nothing to the count that arms the
  // lever.
  RoomController::Describe(type, {kHandStage, kHeadStage, kKeyStage, kCrystalStage, kLeverStage});
  type.Required("_power00View", &Level036Controller::_power00View)
      .Required("_power01View", &Level036Controller::_power01View)
      .Required("_handReceiver", &Level036Controller::_handReceiver)
      .Required("_handView", &Level036Controller::_handView)
      .Required("_headReceiver", &Level036Controller::_headReceiver)
      .Required("_headView", &Level036Controller::_headView)
      .Required("_crystalReceiver", &Level036Controller::_crystalReceiver)
      .Required("_crystalView", &Level036Controller::_crystalView)
      .Required("_crystalEffect", &Level036Controller::_crystalEffect)
      .Required("_boxReceiver", &Level036Controller::_boxReceiver)
      .Required("_boxAnimator", &Level036Controller::_boxAnimator)
      .Required("_leverHandler", &Level036Controller::_leverHandler)
      .Required("_leverView", &Level036Controller::_leverView)
      .Required("_leverActivatedView", &Level036Controller::_leverActivatedView);
}

// Registers the two states without entering either; Activate does that, so it must come after.
void Level036Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level036Controller::Activate() {
  SwitchState(States::Initial);
}

void Level036Controller::InitialStateEnter() {
  // The hand and the head count once they show on the figure, the crystal once its line is in.
  auto counted = Guard(this, [](Level036Controller& room) { ++room._placedElementsCount; });
  // The counter goes in as a copy, because the local is gone by the time the hand is used.
  // Counting in the callback keeps the lever unarmed while the hand is still being placed.
  _handReceiver->OnEntityUsed(Guard(this, [counted](Level036Controller& room, Entity*) {
    room.PlaceItem(room._handReceiver.Get(), room._handView.Get(), kHandStage, counted);
  }));
  _headReceiver->OnEntityUsed(Guard(this, [counted](Level036Controller& room, Entity*) {
    room.PlaceItem(room._headReceiver.Get(), room._headView.Get(), kHeadStage, counted);
  }));
  // The crystal takes CrystalShown in place of the plain counter, since its part is done only when
  // the line has played.
  _crystalReceiver->OnEntityUsed(Guard(this, [](Level036Controller& room, Entity*) {
    room.PlaceItem(room._crystalReceiver.Get(), room._crystalView.Get(), kCrystalStage,
                   Guard(&room, [](Level036Controller& r) { r.CrystalShown(); }));
  }));
  _boxReceiver->OnEntityUsed(Guard(this, [](Level036Controller& room, Entity*) { room.BoxOpened(); }));
  _leverHandler->OnDown(Guard(this, [](Level036Controller& room, TapHandler*) { room.LeverPressed(); }));
}

void Level036Controller::BoxOpened() {
  RoomScript::PlaySound("LockSmallOpen");
  // The creak is held back by kBoxCreakDelay so that it follows the lock's sound instead of
  // covering it.
  RoomScript::PlaySound("WoodCreak")->SetDelay(kBoxCreakDelay);
  // Closed at the first use, so a second one can't trigger the opening again.
  if (Actor* box = _boxReceiver->Actor()) box->SetTouchable(false);
  _boxAnimator->SetTrigger(kOpenTrigger);
  CompleteStage(kKeyStage);
}

void Level036Controller::CrystalShown() {
  _crystalEffect->Play();
  // Effect and line start together, but the plug and the count wait for the line's end. With hand
  // and head already placed, a press during that time still does nothing.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level036Controller& room) {
                         room.Plug(0);
                         ++room._placedElementsCount;
                       }));
}

void Level036Controller::LeverPressed() {
  // The match is exact, not "at least": a press with parts missing is ignored without a sound, and
  // the increment below moves the count past the match for good. A new part that counts needs
  // kPartsToArm raised with it.
  if (_placedElementsCount != kPartsToArm) return;
  // Counted at the press, not once the pulled lever has shown: a second press while the lever
  // moves would pull it again and send the figure's jerk and the room's end twice.
  ++_placedElementsCount;
  if (Actor* lever = _leverHandler->Actor()) lever->SetTouchable(false);
  _leverView->Hide()->Execute();
  RoomScript::PlaySound("MechanicalButton");
  // The pulled lever is shown while the other view hides, and the jerk waits for this one to
  // finish showing. The stage below doesn't wait; it is reported at the press.
  _leverActivatedView->Show()->OnComplete(Guard(this, [](Level036Controller& room) { room.LeverPulled(); }))->Execute();
  CompleteStage(kLeverStage);
}

void Level036Controller::LeverPulled() {
  // Appended tweens run one after the other, the hand's jerk and then the head's, and the room
  // completes when the second ends.
  engine::Tweens::NewSequence()
      .Append(engine::Tweens::PunchRotation(_handView->Actor()->Transform(), kHandJerk, kHandJerkTime, 1, 1))
      .Append(engine::Tweens::PunchRotation(_headView->Actor()->Transform(), kHeadJerk, kHeadJerkTime, 0, 1))
      .OnComplete(Guard(this, [](Level036Controller& room) { room.SwitchState(States::Complete); }));
  // The creaks are all queued now, each with its delay counted from this moment and not tied to
  // the sequence. Changing the jerk times means retuning kCreakDelays as well.
  for (float delay : kCreakDelays) RoomScript::PlaySound("MetalCreak")->SetDelay(delay);
}

void RegisterLevel036Types() {
  engine::TypeRegistry::Component<Level036Controller>("Level036Controller");
}

}  // namespace BriskoGames::NolvexProject
