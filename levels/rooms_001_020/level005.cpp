/*
 * Runs a chain of three controls, a dial, a switch and a pulled chain, that ends with gates
 * rising. Initial installs the handlers for all three together but makes them untouchable; each
 * finished step then wakes the next, with power lines, sounds or tweens in between. Two drag loops
 * start in Activate and take their speed from the dial and the chain. Complete stops them one at a
 * time while the last line and the mechanism take over.
 */
#include "levels/rooms_001_020/level005.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/scene_camera.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kMetalLoop = "MetalDragLoop";
constexpr const char* kChainLoop = "ChainLoop";
constexpr const char* kCreak = "MetalCreak";
// Seconds after the last plug's task ends, one creak for each entry.
constexpr float kCreakDelays[] = {0, 0.8f, 1.6f};

}  // namespace

void Level005Controller::Describe(engine::TypeBuilder<Level005Controller>& type) {
  RoomController::Describe(type, {kDialStage, kSwitchStage, kChainStage});
  type.Required("_circleHandler", &Level005Controller::_circleHandler)
      .Required("_power00View", &Level005Controller::_power00View)
      .Required("_power01View", &Level005Controller::_power01View)
      .Required("_power02View", &Level005Controller::_power02View)
      .Required("_circleActor", &Level005Controller::_circleActor)
      .Required("_switcherHandler", &Level005Controller::_switcherHandler)
      .Required("_switcherActor", &Level005Controller::_switcherActor)
      .Required("_switcherActivatedView", &Level005Controller::_switcherActivatedView)
      .Required("_handleHandler", &Level005Controller::_handleHandler)
      .Required("_handleActor", &Level005Controller::_handleActor)
      .Required("_mechanismActor", &Level005Controller::_mechanismActor)
      .Required("_gatesActor", &Level005Controller::_gatesActor)
      .OnBound([](Level005Controller& room, engine::LoadCheck& check) {
        // Gates stand where the lock would: the shell's lock stays hidden and the room holds none.
        if (room._lock && room._lock->Owner()->ActiveSelf()) {
          check.Fail("_lock", "the gates open this room: hide the shell's lock ({\"Lock\": {\"active\": false}})");
        }
        // Emptied only after the check above, which still needs the bound lock to see whether its
        // object is active.
        room._lock = {};
        room._lockDustEffect = {};
        // The lookup throws when the node is absent. Trying it here turns that into a load
        // failure, where HandleReleased would otherwise meet the exception in the middle of play.
        try {
          room._handleHandler->GetNodeByName(kInitialNode);
        } catch (const std::exception&) {
          check.Fail("_handleHandler", std::string("the chain's path has no node \"") + kInitialNode + "\"");
        }
      });
}

void Level005Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level005Controller::Activate() {
  // Both loops start before the camera move, so they exist by the time Initial connects the
  // callbacks that set their speed.
  _chainSoundTask.Start(kChainLoop);
  _dragMetalSoundTask.Start(kMetalLoop);
  ISceneCameraController* camera = nullptr;
  Context::Resolve(camera).AnimateCameraMoving(
      Guard(this, [](Level005Controller& room) { room.SwitchState(States::Initial); }));
}

void Level005Controller::InitialStateEnter() {
  _circleActor->SetTouchable(false);
  _switcherActor->SetTouchable(false);
  _handleActor->SetTouchable(false);
  // The dial becomes touchable when the first line has played out; the switch and the chain stay
  // asleep until DialTurned and ChainPowered.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level005Controller& room) {
                         room._circleActor->SetTouchable(true);
                         room.Plug(0);
                       }));

  _circleHandler->OnRotate(Guard(this, [](Level005Controller& room, RotateHandler* dial) { room.DialTurned(*dial); }));
  _circleHandler->OnAngleChanged(Guard(
      this, [](Level005Controller& room, RotateHandler*, float speed) { room._dragMetalSoundTask.SetSpeed(speed); }));
  _switcherHandler->OnDown(Guard(this, [](Level005Controller& room, TapHandler*) { room.SwitchPressed(); }));
  _handleHandler->OnDragComplete(
      Guard(this, [](Level005Controller& room, DragPathHandler* handle) { room.HandleReleased(*handle); }));
  _handleHandler->OnPositionChanged(Guard(
      this, [](Level005Controller& room, DragPathHandler*, float speed) { room._chainSoundTask.SetSpeed(speed); }));
}

// Called as the dial turns, and does nothing until the dial is near enough to the mark.
void Level005Controller::DialTurned(RotateHandler& dial) {
  // The remainder folds the difference into -180 to 180 degrees, so the nearness test works across
  // the wrap: a raw difference of 350 becomes -10, and a dial just past a full turn still counts
  // as close.
  const float off = std::remainder(kMarkRotation - _circleActor->Rotation(), 360.0f);
  if (std::fabs(off) > kSnapWindow) return;
  // The finger may still be on the dial: an untouchable dial keeps the drag it has, which would
  // turn it off the mark and snap it again. Its handler takes nothing more, and the release that
  // would shrink the grown collider back will not come now.
  dial.SetEnabled(false);
  _circleActor->ReduceColliderSize();
  _circleActor->SetTouchable(false);
  _switcherActor->SetTouchable(true);
  // The duration grows with the remaining angle, so the snap moves at the same average speed from
  // anywhere in the window: 4 degrees off takes twice as long as 2.
  engine::Tweens::LocalRotate(_circleActor->Transform(), {0, 0, kMarkRotation}, std::fabs(off) * kSnapSecondsPerDegree,
                              engine::RotateMode::Shortest);
  CompleteStage(kDialStage);
}

void Level005Controller::SwitchPressed() {
  CompleteStage(kSwitchStage);
  // The switch works once: nothing makes it touchable again, so the sound and the second power
  // line are not started twice.
  _switcherActor->SetTouchable(false);
  _switcherActivatedView->Show()->Execute();
  // The line to the chain starts when the lever sound ends, and the chain itself wakes only after
  // the line, the plug call and the tug.
  RoomScript::PlaySound("Lever")->OnComplete(Guard(this, [](Level005Controller& room) {
    RoomScript::PlayLine(room._power01View.Get(), Guard(&room, [](Level005Controller& r) { r.ChainPowered(); }));
  }));
}

void Level005Controller::ChainPowered() {
  Plug(1);
  // A tug on the chain shows that it has come alive.
  engine::Tweens::PunchPosition(_handleActor->Transform(), {0, -0.3f, 0}, 1, 4, 1)
      .OnComplete(Guard(this, [](Level005Controller& room) { room._handleActor->SetTouchable(true); }));
}

// Touch goes off first, so the handle cannot be grabbed while it moves. If its current node is
// still the initial one, the pull was too short: the handle travels back and becomes touchable on
// arrival. With any other current node the pull counts, the handle stays untouchable and the room
// completes.
void Level005Controller::HandleReleased(DragPathHandler& handle) {
  _handleActor->SetTouchable(false);
  DragPathHandler::Node& initial = handle.GetNodeByName(kInitialNode);
  // Compares addresses, so this asks for the very same node of the path, not one with an equal
  // name or position.
  if (handle.CurrentNode() == &initial) {
    handle.MoveToNode(initial, kHandleReturnSpeed)
        ->OnComplete(Guard(this, [](Level005Controller& room) { room._handleActor->SetTouchable(true); }))
        ->Execute();
    return;
  }
  engine::Tweens::PunchPosition(_handleActor->Transform(), {0, 0.2f, 0}, 1, 1, 1);
  SwitchState(States::Complete);
  CompleteStage(kChainStage);
}

void Level005Controller::CompleteStateEnter() {
  CompleteOnce([this] {
    // The dial is finished, so its loop ends now; the chain's loop goes on until the last line has
    // played.
    StopLoop(kMetalLoop, _dragMetalSoundTask);
    RoomScript::PlayLine(_power02View.Get(), Guard(this, [](Level005Controller& room) { room.MechanismPowered(); }));
  });
}

// Three things start together here: the plug with its creaks, the turning mechanism and the rising
// gates.
void Level005Controller::MechanismPowered() {
  StopLoop(kChainLoop, _chainSoundTask);
  Plug(2)->OnComplete([] {
    for (float delay : kCreakDelays) RoomScript::PlaySound(kCreak)->SetDelay(delay);
  });
  // The turn is added to the mechanism's present rotation. It shares its duration and easing with
  // the gates' rise below, so the two look coupled and end together.
  engine::Tweens::LocalRotate(_mechanismActor->Transform(), {0, 0, kMechanismTurn}, kRaiseDuration,
                              engine::RotateMode::LocalAxisAdd)
      .SetEase(engine::Ease::InOutQuart)
      .OnComplete([] { RoomScript::PlaySound("LockBigOpen"); });
  // The door opens from this tween's end, so it waits for the gates to be fully raised and not for
  // the creaks or the lock sound.
  engine::Tweens::LocalMoveY(_gatesActor->Transform(), kGatesRaisedY, kRaiseDuration)
      .SetEase(engine::Ease::InOutQuart)
      .OnComplete(Guard(this, [](Level005Controller& room) { room.OpenDoor(); }));
}

void Level005Controller::StopLoop(const char* name, RoomScript::DragLoop& loop) {
  // The room's own loop, forgotten, then any other of that name, as the sound service stops them.
  loop.Stop();
  RoomScript::StopSound(name);
}

void RegisterLevel005Types() {
  engine::TypeRegistry::Component<Level005Controller>("Level005Controller");
}

}  // namespace BriskoGames::NolvexProject
