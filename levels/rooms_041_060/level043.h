#pragma once
// Room 43: a stone block sits on a rail at the first of its four stops, held by three small
// padlocks. The fuse box feeds a junction, and from there the rail, the padlocks' bus and the
// button of a hexagonal power board. Each of the board's three lamps stands for one padlock:
// lit, it opens its lock, and the lamp of the stop the block stands at pushes the block one stop
// on. The block at the last stop, or the whole board solved, closes the circuit to the door.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class DragPathHandler;
class Popup;
class PowerPuzzleCell;
class PowerPuzzleController;
class PowerView;
class TapHandler;
class View;

class Level043Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The block's stops are its path's nodes "0" to "3"; the last one ends the room.
  static constexpr int kLastStop = 3;
  // Seconds per unit of the block's slide to its next stop.
  static constexpr float kBlockSpeed = 0.4f;

  static constexpr const char* kButtonStage = "PuzzleButton";
  static constexpr const char* kBoardStage = "PowerPuzzle";

  static void Describe(engine::TypeBuilder<Level043Controller>& type);

  void Start() override;
  void Activate() override;

  // Run by the board after each check (its per-check list): opens the lock of every lit lamp,
  // closes the others again (but for the first two while the block is at one of the first two
  // stops), and a lit lamp of the block's own stop pushes it one stop on.
  void CheckPower();

  // The number of the block's current stop; none before its path has started.
  std::optional<int> BlockStop() const;

 private:
  void InitialStateEnter();
  // Slides the block to `stop` (its current node at once); at the last stop the room completes
  // once the slide has ended.
  void MoveBlock(int stop);

  engine::Handle<PowerView> _power00View;  // from the fuse box to the wall lamp; nothing waits for it
  engine::Handle<PowerView> _power01View;  // from the rail's end contact to the lock
  engine::Handle<PowerView> _power02View;  // from the fuse box to the junction
  engine::Handle<PowerView> _power03View;  // from the junction to the rail's motor
  engine::Handle<PowerView> _power04View;  // from the junction to the padlocks' bus
  engine::Handle<PowerView> _power05View;  // from the junction to the board's button
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<View> _puzzleButtonView;  // the button's light, shown as its line arrives
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<PowerPuzzleController> _puzzleController;
  // The watched lamps and their padlocks, in matching order: lamp i opens lock i.
  std::vector<engine::Handle<PowerPuzzleCell>> _destinationPuzzleCells;
  std::vector<engine::Handle<Actor>> _locksActors;
  engine::Handle<DragPathHandler> _blockHandler;
  BoardButton _board;
};

// Makes room 43's controller known to scene data.
void RegisterLevel043Types();

}  // namespace BriskoGames::NolvexProject
