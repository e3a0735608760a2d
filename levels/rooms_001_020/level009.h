#pragma once
// Room 9: a ceiling lamp and a wall button, each on its own line. The lit button opens a
// close-up grid of lamps; lit in the right pattern, the grid sends the power on to the lock.
#include <array>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class JapPuzzleController;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level009Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr const char* kButtonStage = "PuzzleButton";
  static constexpr const char* kBoardStage = "SolveBoard";

  static void Describe(engine::TypeBuilder<Level009Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the ceiling lamp
  engine::Handle<PowerView> _power01View;  // from the fuse box to the button
  engine::Handle<PowerView> _power02View;  // from the button's panel to the lock
  engine::Handle<View> _puzzleButtonView;  // the button's light
  engine::Handle<JapPuzzleController> _puzzleController;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<TapHandler> _puzzleButtonHandler;
  BoardButton _board;
};

// Makes "Level009Controller" known to scene data.
void RegisterLevel009Types();

}  // namespace BriskoGames::NolvexProject
