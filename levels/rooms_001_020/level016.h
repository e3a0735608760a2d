#pragma once
// Room 16: after a talk between Zemenes and Bart, power runs up to an empty socket on a broken
// stone ledge. A rope holds a board above the ledge's gap; cut with the knife, it lets the board
// drop into the gap, and the stone block with its crystal rune can be pushed across the bridge
// into the socket. The block carries the power on, and two more lines take it to the lock.
#include <array>
#include <memory>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Sprite;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class DragPathHandler;
class EntityReceiver;
class PowerView;
class SpriteView;

class Level016Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr int kRoom = 16;
  // The share of the first line that fills at the start: up to the block's socket. The rest
  // fills once the block sits in it.
  static constexpr float kFirstFill = 0.32f;
  // The node of the block's path where the socket is.
  static constexpr const char* kTargetNode = "target";
  // Where the board comes to rest, in its parent's units; it starts after the rope's rip and
  // falls with a quadratic ease-in, turning to a cold tint in the ledge's shade as it goes.
  static constexpr engine::Vec3 kHoverPlaced{2.96f, -0.73f, -0.5f};
  static constexpr float kHoverDelay = 0.3f;
  static constexpr float kHoverTime = 0.5f;
  static constexpr engine::Color kHoverTint{195 / 255.0f, 210 / 255.0f, 1, 1};
  // Seconds per unit of the block's last glide into its socket.
  static constexpr float kSettleSpeed = 0.2f;

  static constexpr const char* kKnifeStage = "UseKnife";
  static constexpr const char* kBlockStage = "UseBlock";

  static void Describe(engine::TypeBuilder<Level016Controller>& type);

  void Start() override;
  void Activate() override;

  bool BlockPlaced() const { return _blockPlaced; }

 private:
  void InitialStateEnter();
  void CompleteLevelStateEnter();
  void RopeCut();
  void BlockNodeChanged(DragPathHandler& block);

  engine::Handle<PowerView> _power00View;  // from the power box to the socket, then on to the relay
  engine::Handle<PowerView> _power01View;  // from the relay to the junction over the lock
  engine::Handle<PowerView> _power02View;  // from the junction into the lock
  std::shared_ptr<engine::Sprite> _cuttedRope;
  engine::Handle<SpriteView> _ropeView;
  engine::Handle<EntityReceiver> _rope;
  engine::Handle<SpriteView> _hover;
  engine::Handle<Actor> _block;
  engine::Handle<DragPathHandler> _blockHandler;
  RoomScript::DragLoop _stoneDragSoundTask;
  bool _blockPlaced = false;
};

// Makes room 16's controller known to scene data.
void RegisterLevel016Types();

}  // namespace BriskoGames::NolvexProject
