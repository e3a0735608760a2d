/*
 * Drives room 16 through tweens, power lines and a block dragged along a path of nodes. Each step
 * unlocks the next by making one object touchable: the first part of the power line frees the
 * rope, and the board's landing frees the block. When the block reaches the target node it is
 * taken from the player, settled in place, and the same line fills to its end. That end switches
 * to CompleteLevel, where two further lines run before the lock and the door open.
 */
#include "levels/rooms_001_020/level016.h"

#include <exception>
#include <string>

#include "engine/ease.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kStoneLoop = "StoneDragLoop";

}  // namespace

void Level016Controller::Describe(engine::TypeBuilder<Level016Controller>& type) {
  RoomController::Describe(type, {kKnifeStage, kBlockStage});
  type.Required("_power00View", &Level016Controller::_power00View)
      .Required("_power01View", &Level016Controller::_power01View)
      .Required("_power02View", &Level016Controller::_power02View)
      .Required("_cuttedRope", &Level016Controller::_cuttedRope)
      .Required("_ropeView", &Level016Controller::_ropeView)
      .Required("_rope", &Level016Controller::_rope)
      .Required("_hover", &Level016Controller::_hover)
      .Required("_block", &Level016Controller::_block)
      .Required("_blockHandler", &Level016Controller::_blockHandler)
      .OnBound([](Level016Controller& room, engine::LoadCheck& check) {
        // Without the socket's node the block could never complete the room.
        try {
          // The lookup throws for an unknown name, and the catch turns that into a load failure on
          // the field. BlockNodeChanged later asks for the same node with no catch of its own, so
          // it relies on this check.
          room._blockHandler->GetNodeByName(kTargetNode);
        } catch (const std::exception&) {
          check.Fail("_blockHandler", std::string("the block's path has no node \"") + kTargetNode + "\"");
        }
        // RopeCut passes this renderer straight to the tint tween.
        if (!room._hover->Renderer()) check.Fail("_hover", "the board has no sprite renderer to tint");
      });
}

void Level016Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level016Controller::Activate() {
  // The loop starts before the talk, so it is already there when the block's position handler
  // first sets its speed.
  _stoneDragSoundTask.Start(kStoneLoop);
  RoomScript::DialogIntro(kRoom, {"Zemenes", "Bart", "Zemenes", "Bart"}, RoomScript::IntroEnd::StartThenFadeIn,
                          Guard(this, [](Level016Controller& room) { room.SwitchState(States::Initial); }));
}

void Level016Controller::InitialStateEnter() {
  // Block and rope both start locked. The rope is freed when the first fill ends and the block
  // only after the cut, so the later Play(1) on the same line can't overlap this one, which stops
  // at 0.32.
  _block->SetTouchable(false);
  _rope->Actor()->SetTouchable(false);
  _rope->OnEntityUsed(Guard(this, [](Level016Controller& room, Entity*) { room.RopeCut(); }));
  _power00View->Play(kFirstFill)
      ->OnComplete(Guard(this, [](Level016Controller& room) { room._rope->Actor()->SetTouchable(true); }))
      ->Execute();
  _blockHandler->OnCurrentNodeChanged(
      Guard(this, [](Level016Controller& room, DragPathHandler* block) { room.BlockNodeChanged(*block); }));
  _blockHandler->OnPositionChanged(Guard(
      this, [](Level016Controller& room, DragPathHandler*, float speed) { room._stoneDragSoundTask.SetSpeed(speed); }));
}

void Level016Controller::RopeCut() {
  // The rope takes the knife once.
  _rope->Actor()->SetTouchable(false);
  _ropeView->SetSprite(_cuttedRope);
  RoomScript::PlaySound("RopeRip");
  // The board starts 0.3 s after the cut and falls for 0.5 s, so the block can be touched 0.8 s
  // after the knife is used. Freed earlier, it could be pushed over a gap that is still open.
  engine::Tweens::LocalMove(_hover->Owner(), kHoverPlaced, kHoverTime)
      .SetDelay(kHoverDelay)
      .SetEase(engine::Ease::InQuad)
      .OnStart([] { RoomScript::PlaySound("WoodDrag"); })
      .OnComplete(Guard(this, [](Level016Controller& room) {
        RoomScript::StopSound("WoodDrag", true);
        RoomScript::StopSound("TextileRip", true);
        room._block->SetTouchable(true);
      }));
  engine::Tweens::ColorTo(_hover->Renderer(), kHoverTint, kHoverTime).SetEase(engine::Ease::InQuad);
  CompleteStage(kKnifeStage);
}

void Level016Controller::BlockNodeChanged(DragPathHandler& block) {
  if (_blockPlaced || block.CurrentNode()->name != kTargetNode) return;
  // Set before anything else, so a node change raised while the block settles returns at the check
  // above.
  _blockPlaced = true;
  // The finger may still hold the block: an untouchable block keeps the drag it has, and could be
  // carried off the socket and back, running this again. Its handler takes nothing more, so the
  // release that would shrink the grown collider back will not come now.
  block.SetEnabled(false);
  _block->ReduceColliderSize();
  _block->SetTouchable(false);
  // The speed is in seconds per unit: a block half a unit short of the socket glides for 0.1 s.
  // The glide and the rest of the power line start together; neither waits for the other.
  block.MoveToNode(block.GetNodeByName(kTargetNode), kSettleSpeed)->Execute();
  // The block carries the power on: the first line fills the rest of its way.
  _power00View->Play(1)
      ->OnComplete(Guard(this, [](Level016Controller& room) { room.SwitchState(States::CompleteLevel); }))
      ->Execute();
  CompleteStage(kBlockStage);
}

void Level016Controller::CompleteLevelStateEnter() {
  // Each step starts from the callback of the one before: first line, second line, plug and lock,
  // then door. The drag loop stops first, as the block has no more moves to make.
  CompleteOnce([this] {
    _stoneDragSoundTask.Stop();
    RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level016Controller& room) {
                           RoomScript::PlayLine(room._power02View.Get(), Guard(&room, [](Level016Controller& r) {
                                                  r.Plug(0);
                                                  r.OpenLock(Guard(&r, [](Level016Controller& d) { d.OpenDoor(); }));
                                                }));
                         }));
  });
}

void RegisterLevel016Types() {
  engine::TypeRegistry::Component<Level016Controller>("Level016Controller");
}

}  // namespace BriskoGames::NolvexProject
