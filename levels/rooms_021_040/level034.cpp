/*
 * Builds a bridge step by step and then lets a lever end the room. Start locks the later targets,
 * and Activate plays the dialog whose callback enters Initial, where the handlers are hooked. From
 * there each step unlocks the next: planks, rope, hole, lever. Order is kept by touchability
 * alone; the two progress flags are only reported, never tested here. The lever's two tweens lead
 * to Complete.
 */
#include "levels/rooms_021_040/level034.h"

#include "engine/animator.h"
#include "engine/ease.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr int kRoom = 34;
constexpr const char* kBoxLoop = "WoodDragLoop";

// Expects the receiver to have an actor, as the pointer is used unchecked; the lever and the
// planks, whose actors are tested for null, don't go through here.
void SetTouchable(EntityReceiver& receiver, bool touchable) {
  receiver.Actor()->SetTouchable(touchable);
}

}  // namespace

void Level034Controller::Describe(engine::TypeBuilder<Level034Controller>& type) {
  // The order follows the room's course, and the keys are those handed to CompleteStage,
  // BridgeStep and PlaceItem below.
  RoomController::Describe(type, {kBoxStage, kPlankStage, kRopeStage, kBridgeStage, kLeverStage});
  type.Required("_power00View", &Level034Controller::_power00View)
      .Required("_power01View", &Level034Controller::_power01View)
      .Required("_plankReceiver", &Level034Controller::_plankReceiver)
      .Required("_ropeReceiver", &Level034Controller::_ropeReceiver)
      .Required("_holeReceiver", &Level034Controller::_holeReceiver)
      .Required("_plankAnimator", &Level034Controller::_plankAnimator)
      .Required("_bridgeEntity", &Level034Controller::_bridgeEntity)
      .Required("_iconPlanks", &Level034Controller::_iconPlanks)
      .Required("_iconBridge", &Level034Controller::_iconBridge)
      .Required("_bridgeView", &Level034Controller::_bridgeView)
      .Required("_leverHandler", &Level034Controller::_leverHandler)
      .Required("_leverView", &Level034Controller::_leverView)
      .Required("_boxHandler", &Level034Controller::_boxHandler)
      .Required("_planksEntity", &Level034Controller::_planksEntity);
}

void Level034Controller::Start() {
  // The loop's task runs from here until Complete stops it; in between, the crate's drag only
  // feeds it a speed.
  _boxSoundTask.Start(kBoxLoop);
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] {
    _boxSoundTask.Stop();
    CompleteRoom(_power01View.Get(), 1);
  });
  // Through the talk too: the rope waits for the planks, the hole for the whole bridge, the lever
  // for the bridge laid, the planks for the crate moved off them.
  SetTouchable(*_ropeReceiver, false);
  SetTouchable(*_holeReceiver, false);
  if (Actor* lever = _leverHandler->Actor()) lever->SetTouchable(false);
  if (Actor* planks = _planksEntity->Actor()) planks->SetTouchable(false);
}

// Initial is entered from the dialog's callback, so no receiver, lever or crate handler is
// attached before then. The locks therefore belong in Start, not in InitialStateEnter.
void Level034Controller::Activate() {
  RoomScript::DialogIntro(kRoom, {"Anna", "ZemenesFixed", "Anna", "ZemenesFixed"},
                          RoomScript::IntroEnd::StartThenFadeIn,
                          Guard(this, [](Level034Controller& room) { room.SwitchState(States::Initial); }));
}

void Level034Controller::InitialStateEnter() {
  // The first line plugs its effect when it has played. Nothing in the bridge or lever steps waits
  // for it.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level034Controller& room) { room.Plug(0); }));

  _plankReceiver->OnEntityUsed(Guard(this, [](Level034Controller& room, Entity*) { room.PlanksUsed(); }));
  _ropeReceiver->OnEntityUsed(Guard(this, [](Level034Controller& room, Entity*) { room.RopeUsed(); }));
  _holeReceiver->OnEntityUsed(Guard(this, [](Level034Controller& room, Entity*) { room.BridgeUsed(); }));
  _leverHandler->OnDown(Guard(this, [](Level034Controller& room, TapHandler*) { room.LeverPressed(); }));

  // The stage is reported from movement itself, so the smallest nudge of the crate counts, and it
  // is reported again as the crate moves on. Reaching the aside node matters only to the planks.
  _boxHandler->OnPositionChanged(Guard(this, [](Level034Controller& room, DragPathHandler*, float speed) {
    room._boxSoundTask.SetSpeed(speed);
    room.CompleteStage(kBoxStage);
  }));
  _boxHandler->OnCurrentNodeChanged(
      Guard(this, [](Level034Controller& room, DragPathHandler* box) { room.BoxNodeChanged(*box); }));
}

// Runs on each change of node, both ways: arriving at "aside" opens the planks, and leaving it for
// another node, or for none, closes them again.
void Level034Controller::BoxNodeChanged(DragPathHandler& box) {
  // The planks are in reach only while the crate stands aside; once picked up they are gone.
  const DragPathHandler::Node* node = box.CurrentNode();
  Actor* planks = _planksEntity->Actor();
  // Picked planks are left alone, so sliding the crate about later can't change their touch state.
  if (!planks || _planksEntity->Picked()) return;
  planks->SetTouchable(node && node->name == kBoxAsideNode);
}

void Level034Controller::PlanksUsed() {
  // Kept for PlanksLaid(); what holds the rope back is the receiver's touch, opened by the step
  // below.
  _planksLaid = true;
  // The rope lashes planks that lie there: tied first, the planks would turn the bridge's icon
  // back to loose planks and leave the hole open to an unfinished bridge.
  BridgeStep({*_plankReceiver, "WoodHit", _iconPlanks, "Place", *_ropeReceiver, kPlankStage});
}

// The last step made through BridgeStep. It gives the bridge its finished icon and opens the hole,
// so a bridge without its rope can't be laid.
void Level034Controller::RopeUsed() {
  _ropeTied = true;
  BridgeStep({*_ropeReceiver, "RopeKnot", _iconBridge, "Fix", *_holeReceiver, kRopeStage});
}

// The step holds references and lives only for the call that builds it. All of it is used before
// returning; a callback added here would have to copy what it needs.
void Level034Controller::BridgeStep(const Step& step) {
  // One item per target: a receiver left touchable would replay its step.
  SetTouchable(step.target, false);
  RoomScript::PlaySound(step.sound);
  _bridgeEntity->SetInventoryIcon(step.icon);
  _plankAnimator->SetTrigger(step.trigger);
  // Opened in the same call, without waiting for the close-up's animation to play out.
  SetTouchable(step.next, true);
  CompleteStage(step.stage);
}

// Laying the bridge has a view to show, so it goes through PlaceItem, and the lever is unlocked
// from its callback rather than as soon as the bridge is used.
void Level034Controller::BridgeUsed() {
  PlaceItem(_holeReceiver.Get(), _bridgeView.Get(), kBridgeStage, Guard(this, [](Level034Controller& room) {
              if (Actor* lever = room._leverHandler->Actor()) lever->SetTouchable(true);
            }));
}

void Level034Controller::LeverPressed() {
  Actor* lever = _leverHandler->Actor();
  // Touchable carries the room's order: it is false from Start until the bridge is laid, and false
  // again after the first pull, so an early or repeated press ends here.
  if (!lever || !lever->Touchable()) return;
  lever->SetTouchable(false);
  RoomScript::PlaySound("Lever");
  CompleteStage(kLeverStage);
  // The handle shrinks to 0.4 of its height in 0.3 seconds and grows back in another 0.3, so
  // Complete comes 0.6 seconds after the press. The linear ease keeps the speed even across the
  // turn.
  engine::Tweens::ScaleY(_leverView->Owner(), kLeverSquash, kLeverHalfTurn)
      .SetEase(engine::Ease::Linear)
      .OnComplete(Guard(this, [](Level034Controller& room) { room.LeverDown(); }));
}

void Level034Controller::LeverDown() {
  // Squashed flat, the handle turns over to point down and stretches back to its length.
  if (engine::SpriteRenderer* renderer = _leverView->Renderer()) renderer->SetFlipY(true);
  engine::Tweens::ScaleY(_leverView->Owner(), 1, kLeverHalfTurn)
      .SetEase(engine::Ease::Linear)
      .OnComplete(Guard(this, [](Level034Controller& room) { room.SwitchState(States::Complete); }));
}

void RegisterLevel034Types() {
  engine::TypeRegistry::Component<Level034Controller>("Level034Controller");
}

}  // namespace BriskoGames::NolvexProject
