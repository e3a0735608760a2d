#pragma once
// Room 37: an old armchair stands by the wall, its back sewn up along a seam, and a knife lies
// on the shelf. The fuse box's line runs at once into an empty button socket on the wall panel.
// The knife rips the seam, and a button lies in the stuffing behind it; fixed in its socket, the
// button opens the hexagonal power board's close-up. Solved, the board sends the power on to the
// door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class Popup;
class PowerPuzzleController;
class PowerView;
class TapHandler;
class View;

class Level037Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kPickKnifeStage = "PickKnife";
  static constexpr const char* kUseKnifeStage = "UseKnife";
  static constexpr const char* kPickButtonStage = "PickButton";
  static constexpr const char* kUseButtonStage = "UseButton";
  static constexpr const char* kBoardStage = "PowerPuzzle";

  static void Describe(engine::TypeBuilder<Level037Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void RipSeam();
  void ButtonShown();
  void ButtonFixed();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the button socket
  engine::Handle<PowerView> _power01View;  // from the socket's panel to the lock
  engine::Handle<EntityReceiver> _seamReceiver;
  engine::Handle<View> _seamView;
  engine::Handle<View> _holeView;
  engine::Handle<View> _buttonHoleView;
  engine::Handle<EntityReceiver> _buttonPlaceReceiver;
  engine::Handle<Actor> _buttonPlaceActor;
  engine::Handle<View> _buttonFixedView;
  engine::Handle<TapHandler> _buttonPuzzleHandler;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<PowerPuzzleController> _puzzleController;
  engine::Handle<Entity> _knifeEntity;
  engine::Handle<Entity> _buttonEntity;

  BoardButton _board;
};

// Makes room 37's controller known to scene data.
void RegisterLevel037Types();

}  // namespace BriskoGames::NolvexProject
