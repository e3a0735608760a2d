#pragma once
// The step many rooms repeat: a button that a power line lights opens a board's close-up, and
// the board, solved and its close-up closed, leads the room on. The room holds one per board
// and sets it up in the state that offers the board:
//
//   BoardButton _grid;
//   void Level009Controller::InitialStateEnter() {
//     _grid.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), _puzzleButtonView.Get()},
//               *_puzzleController, Guard(this, [](Level009Controller& room) { room.Solved(); }));
//     _grid.FeedFrom(_power01View.Get(), 1);
//   }
//
// A press plays "MechanicalButton" and shows the popup. The button takes no touch until its line
// has arrived, and none from the moment the board is solved (unless it stays usable); `solved`
// runs once per visit, after the solved board's popup has closed, however often the state that
// set it is entered.
#include <functional>
#include <utility>

#include "core/action.h"
#include "engine/handle.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Popup;
class PowerView;
class TapHandler;
class View;

class BoardButton {
 public:
  struct Parts {
    TapHandler* button = nullptr;  // its object carries the Actor
    Popup* popup = nullptr;        // the close-up holding the board
    View* light = nullptr;         // the button's light, shown when the line arrives; may be none
  };
  struct Options {
    // Completed at each press and reopened when the popup closes on an unsolved board.
    const char* buttonStage = nullptr;
    // Completed when the board is solved, so that a hint does not offer a solved board again.
    const char* boardStage = nullptr;
    // The button takes touches once its light has shown, not as the line arrives.
    bool touchableOnceLit = false;
    // A press still shows the solved board (room 4's button).
    bool staysUsable = false;
    // A press plays no "MechanicalButton" (a board that is not behind a button).
    bool silent = false;
    // A press first closes the close-up that is open and shows the board once it has gone;
    // presses meanwhile count for nothing.
    bool closeOpenFirst = false;
  };

  // Wires the button, the popup and the board, and makes the button untouchable. A scene-data
  // error (no button, no popup, a button without an Actor) throws std::invalid_argument.
  template <class Board>
  void Set(RoomController& room, Parts parts, Board& board, Action solved, Options options = {});

  // Fills `line`; when it is full, plug effect `effect` with "PowerPlugging", the button lit
  // (Light), then `arrived`.
  void FeedFrom(PowerView* line, int effect, Action arrived = {});
  // Shows the light and lets the button take touches, as Options say; a board solved already (a
  // hint can solve it before its line has arrived) keeps its button untouchable.
  void Light();

  // The board reported success (its popup may still be closing).
  bool BoardSolved() const { return _boardSolved; }

 private:
  void Wire(RoomController& room, Parts parts, std::function<bool()> complete, Action solved, Options options);
  void Press();
  void PopupClosed();
  void Succeeded();
  void Late();
  void SetTouchable(bool touchable) const;
  bool Live() const { return !_boardSolved || _options.staysUsable; }

  engine::Handle<RoomController> _room;
  engine::Handle<TapHandler> _button;
  engine::Handle<Popup> _popup;
  engine::Handle<View> _light;
  std::function<bool()> _complete;
  Action _solved;
  Options _options;
  bool _closeHandlerAdded = false;
  bool _boardSolved = false;
  bool _lateRun = false;
  bool _opening = false;
};

template <class Board>
void BoardButton::Set(RoomController& room, Parts parts, Board& board, Action solved, Options options) {
  Wire(
      room, parts,
      [handle = engine::Handle<Board>(&board)] {
        const Board* b = handle.Get();
        return b && b->Complete();
      },
      std::move(solved), options);
  board.OnSuccess(Guard(&room, [this](RoomController&) { Succeeded(); }));
  board.OnSuccessLate(Guard(&room, [this](RoomController&) { Late(); }));
}

}  // namespace BriskoGames::NolvexProject
