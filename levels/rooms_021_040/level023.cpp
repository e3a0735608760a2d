/*
 * Runs room 23 in two phases: callbacks up to the placed jumper, then the Safe state, whose
 * per-frame step moves the safe by where the switch stands. At the top the safe's door can be
 * touched, which leads to the board and then the lever. The lever sets _safePowered, and from then
 * on the way down ends the room; the same flag turns round the switch's stage and the hint's goal.
 * The chain is resized as the safe moves. Start registers the states and so must run before
 * Activate.
 */
#include "levels/rooms_021_040/level023.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kChainLoop = "ChainLoop";
constexpr const char* kSliderLoop = "StoneDragLoop";
// The change of the safe's height in one frame must exceed this to count as motion. A safe resting
// at either end changes by 0, so the chain and its sound are left alone.
constexpr float kStill = 1e-5f;
// How far past its end, in lengths of the track, the hint drags the switch: the further, the
// sooner in the drag the switch reaches the end.
constexpr float kGoalPast = 2;

}  // namespace

void Level023Controller::Describe(engine::TypeBuilder<Level023Controller>& type) {
  RoomController::Describe(type, {kHandStage, kJumperStage, kSwitchStage, kBoardStage, kLeverStage});
  type.Required("_power00View", &Level023Controller::_power00View)
      .Required("_power01View", &Level023Controller::_power01View)
      .Required("_power02View", &Level023Controller::_power02View)
      .Required("_safePower00View", &Level023Controller::_safePower00View)
      .Required("_safePower01View", &Level023Controller::_safePower01View)
      .Required("_handHandler", &Level023Controller::_handHandler)
      .Required("_handActor", &Level023Controller::_handActor)
      .Required("_jumperActor", &Level023Controller::_jumperActor)
      .Required("_jumperEntity", &Level023Controller::_jumperEntity)
      .Required("_jumperReceiver", &Level023Controller::_jumperReceiver)
      .Required("_jumperView", &Level023Controller::_jumperView)
      .Required("_jumperHoverView", &Level023Controller::_jumperHoverView)
      .Required("_switchHandler", &Level023Controller::_switchHandler)
      .Required("_switchActor", &Level023Controller::_switchActor)
      .Required("_safeActor", &Level023Controller::_safeActor)
      .Required("_safeClosedDoorHandler", &Level023Controller::_safeClosedDoorHandler)
      .Required("_safeDoorClosedView", &Level023Controller::_safeDoorClosedView)
      .Required("_puzzlePopup", &Level023Controller::_puzzlePopup)
      .Required("_puzzleController", &Level023Controller::_puzzleController)
      .Required("_leverTapHandler", &Level023Controller::_leverTapHandler)
      .Required("_safeLeverActor", &Level023Controller::_safeLeverActor)
      .Required("_chainRenderer", &Level023Controller::_chainRenderer)
      .Required("_switchGoalActor", &Level023Controller::_switchGoalActor)
      .Field("_chainHook", &Level023Controller::_chainHook)
      .OnBound([](Level023Controller& room, engine::LoadCheck& check) {
        // Both names are needed: SafeStateUpdate compares them with the current node, and
        // AimSwitchHint looks both up. With one misspelt in the scene, the safe would never move
        // that way.
        for (const char* name : {kTopNode, kBottomNode}) {
          const auto& nodes = room._switchHandler->nodes;
          if (std::none_of(nodes.begin(), nodes.end(), [name](const auto& node) { return node.name == name; })) {
            check.Fail("_switchHandler", std::string("the switch's track has no node \"") + name + "\"");
          }
        }
      });
}

void Level023Controller::Start() {
  _chainSoundTask.Start(kChainLoop);
  _sliderSoundTask.Start(kSliderLoop);
  // Registered out of their order of play: the safe's state has only its per-frame step.
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power02View.Get(), 1); });
  AddUpdateState(States::Safe, [this] { SafeStateUpdate(); });
  // Later calls come only from frames in which the safe moves, so the chain's first length has to
  // be set here.
  HangChain();
}

void Level023Controller::Activate() {
  SwitchState(States::Initial);
}

float Level023Controller::SafeY() const {
  return _safeActor->Transform()->LocalPosition().y;
}

void Level023Controller::InitialStateEnter() {
  _switchActor->SetTouchable(false);
  _jumperReceiver->Actor()->SetTouchable(false);
  _jumperActor->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level023Controller& room) {
                         room._switchActor->SetTouchable(true);
                         room._jumperReceiver->Actor()->SetTouchable(true);
                       }));

  _handHandler->OnDown(Guard(this, [](Level023Controller& room, TapHandler*) { room.HandPressed(); }));
  _jumperEntity->OnPickup(Guard(this, [](Level023Controller& room) { room.JumperPicked(); }));
  _jumperReceiver->OnEntityUsed(Guard(this, [](Level023Controller& room, Entity*) { room.JumperPlaced(); }));
  _safeClosedDoorHandler->Actor()->SetTouchable(false);
  _safeClosedDoorHandler->OnDown(
      Guard(this, [](Level023Controller& room, TapHandler*) { room.ShowPopup(room._puzzlePopup.Get()); }));
  _puzzleController->OnSuccessLate(Guard(this, [](Level023Controller& room) { room.BoardSolved(); }));
  _leverTapHandler->Actor()->SetTouchable(false);
  _leverTapHandler->OnDown(Guard(this, [](Level023Controller& room, TapHandler*) { room.LeverPulled(); }));
  _switchHandler->OnPositionChanged(Guard(
      this, [](Level023Controller& room, DragPathHandler*, float speed) { room._sliderSoundTask.SetSpeed(speed); }));
  AimSwitchHint();
}

void Level023Controller::SafeStateUpdate() {
  engine::SceneObject& safe = *_safeActor->Transform();
  const engine::Vec3 at = safe.LocalPosition();
  const float dt = engine::Time::DeltaTime();
  // With no current node the name stays empty and matches neither end, so the safe stops where it
  // is and its door is out of reach.
  const DragPathHandler::Node* node = _switchHandler->CurrentNode();
  const std::string end = node ? node->name : std::string();
  float y = at.y;
  bool doorUp = false;
  if (end == kTopNode) {
    // The safe moves one unit a second: a frame of 0.02 s adds 0.02. The clamp cuts the last step
    // short, so the safe cannot overshoot its end.
    y = std::clamp(at.y + dt, _safeBottomPosition, _safeTopPosition);
    doorUp = y >= _safeTopPosition - kTopBand;
    if (doorUp && _safePowered) {
      ResetStage(kSwitchStage);  // the hint points at the switch again: down now
    } else if (doorUp) {
      CompleteStage(kSwitchStage);
    }
  } else if (end == kBottomNode) {
    // The safe can be lowered at any time in this state, but before the lever is pulled that
    // neither marks the stage nor ends the room.
    y = std::clamp(at.y - dt, _safeBottomPosition, _safeTopPosition);
    // The switch is where the hint asked for all the way down: a hint bought on the way would
    // only show the same drag again.
    if (_safePowered) CompleteStage(kSwitchStage);
    // The frame that reaches the floor ends the room; the end runs once, so does its click.
    if (y <= _safeBottomPosition + kBottomBand && _safePowered && !CompletionStarted()) {
      RoomScript::PlaySound("MechanicalButton01");
      SwitchState(States::Complete);
      CompleteStage(kSwitchStage);
    }
  }
  // The door is in reach only at the top, held there by the switch.
  _safeClosedDoorHandler->Actor()->SetTouchable(doorUp);

  // The position is written before HangChain runs, because HangChain reads the height back through
  // SafeY; the other way round the chain would lag a frame behind the safe.
  safe.SetLocalPosition({at.x, y, at.z});
  if (std::fabs(y - at.y) > kStill) {
    _chainSoundTask.SetSpeed(kChainSpeed);
    HangChain();
  }
}

void Level023Controller::HandPressed() {
  RoomScript::PlaySound("WoodCreak");
  // The hand takes one press. The jumper can be taken only after the hand has finished opening,
  // and picking it up turns the hand back to 0.
  _handActor->SetTouchable(false);
  engine::Tweens::LocalRotate(_handActor->Transform(), {0, 0, kHandOpen}, kTurnTime)
      .OnComplete(Guard(this, [](Level023Controller& room) { room._jumperActor->SetTouchable(true); }));
  CompleteStage(kHandStage);
}

void Level023Controller::JumperPicked() {
  RoomScript::PlaySound("WoodCreak");
  engine::Tweens::LocalRotate(_handActor->Transform(), {0, 0, 0}, kTurnTime);
}

void Level023Controller::JumperPlaced() {
  PlaceItem(_jumperReceiver.Get(), _jumperView.Get(), kJumperStage, Guard(this, [](Level023Controller& room) {
              RoomScript::PlayLine(room._power01View.Get(), Guard(&room, [](Level023Controller& r) {
                                     r.Plug(0);
                                     r.SwitchState(States::Safe);
                                   }));
            }));
  _jumperHoverView->Show()->Execute();
}

void Level023Controller::BoardSolved() {
  // Touchability alone would not keep the door from taps: SafeStateUpdate sets it afresh each
  // frame and would turn it on again at the top. Disabling the handler itself keeps the solved
  // board from being opened again.
  _safeClosedDoorHandler->SetEnabled(false);
  CompleteStage(kBoardStage);
  _safeDoorClosedView->Hide()
      ->OnComplete(Guard(this,
                         [](Level023Controller& room) {
                           room._safeDoorClosedView->Actor()->Hide();
                           room._leverTapHandler->Actor()->SetTouchable(true);
                         }))
      ->Execute();
  RoomScript::PlayLine(_safePower00View.Get(), [] {});
}

void Level023Controller::LeverPulled() {
  RoomScript::PlaySound("Lever");
  _leverTapHandler->Actor()->SetTouchable(false);
  engine::Tweens::LocalRotate(_safeLeverActor->Transform(), {0, 0, kLeverPulled}, kTurnTime)
      .OnComplete(Guard(this, [](Level023Controller& room) {
        // Set once the lever has finished turning, and before AimSwitchHint, which reads it to
        // pick the bottom node. If the switch is still at the top, the next frame's step resets
        // its stage, so the stage can be completed a second time on the way down.
        room._safePowered = true;
        room.AimSwitchHint();
        RoomScript::PlayLine(room._safePower01View.Get(), [] {});
      }));
  CompleteStage(kLeverStage);
}

void Level023Controller::AimSwitchHint() {
  // A little past the end: the switch takes its node only once the finger has brought it there.
  const engine::Vec3 to = _switchHandler->GetNodeByName(_safePowered ? kBottomNode : kTopNode).position;
  const engine::Vec3 from = _switchHandler->GetNodeByName(_safePowered ? kTopNode : kBottomNode).position;
  // With the bottom node at y 0 and the top node at y 4, the goal lies at 4 + 4 * 2 = 12 for the
  // way up and at 0 - 4 * 2 = -8 for the way down.
  _switchGoalActor->Transform()->SetLocalPosition(to + (to - from) * kGoalPast);
}

void Level023Controller::HangChain() {
  engine::SpriteRenderer& chain = *_chainRenderer;
  const float top = chain.Owner()->LocalPosition().y;
  // Measures from the chain's own height down to the hook on the safe: a chain at 5, a safe at 1
  // and a hook 0.5 above it give 3.5. Were the hook higher than the chain's top, the length would
  // be 0 rather than negative.
  const float length = std::max(0.0f, top - (SafeY() + _chainHook));
  chain.SetSize({chain.Size().x, length});
}

void RegisterLevel023Types() {
  engine::TypeRegistry::Component<Level023Controller>("Level023Controller");
}

}  // namespace BriskoGames::NolvexProject
