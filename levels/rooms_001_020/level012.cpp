/*
 * Completes the room once two boards have been solved, in either order, and the lines leaving them
 * have finished playing. Each side runs through its own BoardButton, which is given its button,
 * popup, light, board and solved handler on entering the first state and is then fed by a line of
 * its own. A solve calls PowerOn; when its line arrives, the shared count goes up by one, and at
 * two the room switches to its last state.
 */
#include "levels/rooms_001_020/level012.h"

#include "level_framework/jap_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level012Controller::Describe(engine::TypeBuilder<Level012Controller>& type) {
  // The same constants are handed to the two BoardButtons as their stages, so a stage added or
  // renamed here has to change there too.
  RoomController::Describe(type, {kLeftButtonStage, kLeftBoardStage, kRightButtonStage, kRightBoardStage});
  type.Required("_power00View", &Level012Controller::_power00View)
      .Required("_power01View", &Level012Controller::_power01View)
      .Required("_power02View", &Level012Controller::_power02View)
      .Required("_power03View", &Level012Controller::_power03View)
      .Required("_puzzleLeftPopup", &Level012Controller::_puzzleLeftPopup)
      .Required("_puzzleRightPopup", &Level012Controller::_puzzleRightPopup)
      .Required("_puzzleLeftController", &Level012Controller::_puzzleLeftController)
      .Required("_puzzleRightController", &Level012Controller::_puzzleRightController)
      .Required("_puzzleButtonLeftHandler", &Level012Controller::_puzzleButtonLeftHandler)
      .Required("_puzzleButtonRightHandler", &Level012Controller::_puzzleButtonRightHandler)
      .Required("_puzzleButtonLeftView", &Level012Controller::_puzzleButtonLeftView)
      .Required("_puzzleButtonRightView", &Level012Controller::_puzzleButtonRightView);
}

void Level012Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  // There is no line left to play: both lines to the lock have arrived before the count lets the
  // room in here.
  AddRoomState(States::Complete, [this] { CompleteRoom(nullptr); });
}

void Level012Controller::Activate() {
  SwitchState(States::Initial);
}

void Level012Controller::InitialStateEnter() {
  // Each board's step counts its board once: its solved handler runs once per visit, and its
  // button takes no touch from the moment of the solve.
  _left.Set(*this, {_puzzleButtonLeftHandler.Get(), _puzzleLeftPopup.Get(), _puzzleButtonLeftView.Get()},
            *_puzzleLeftController,
            Guard(this, [](Level012Controller& room) { room.PowerOn(room._power01View.Get(), 2); }),
            {.buttonStage = kLeftButtonStage, .boardStage = kLeftBoardStage});
  _right.Set(*this, {_puzzleButtonRightHandler.Get(), _puzzleRightPopup.Get(), _puzzleButtonRightView.Get()},
             *_puzzleRightController,
             Guard(this, [](Level012Controller& room) { room.PowerOn(room._power03View.Get(), 3); }),
             {.buttonStage = kRightButtonStage, .boardStage = kRightBoardStage});
  // Both sides are fully set up before either is fed, so no line can arrive at a button that has
  // no board or handler yet.
  _left.FeedFrom(_power00View.Get(), 0);
  _right.FeedFrom(_power02View.Get(), 1);
}

// Counts on the line's arrival and not at the solve, so the room cannot complete while a line is
// still running. The effect number is captured by value because the handler can run after this
// call has returned.
void Level012Controller::PowerOn(PowerView* line, int effect) {
  RoomScript::PlayLine(line, Guard(this, [effect](Level012Controller& room) {
                         room.Plug(effect);
                         ++room._puzzlesActivated;
                         room.CheckPuzzles();
                       }));
}

// After the first arrival the count is 1 and nothing happens; the second makes it 2 and switches
// the state.
void Level012Controller::CheckPuzzles() {
  if (_puzzlesActivated >= kPuzzles) SwitchState(States::Complete);
}

void RegisterLevel012Types() {
  engine::TypeRegistry::Component<Level012Controller>("Level012Controller");
}

}  // namespace BriskoGames::NolvexProject
