#pragma once
// "Succeed once" for a puzzle board, with one order for every board: the board is complete
// before any of its success handlers runs. A handler (and whatever it starts) already finds the
// board complete, and a check that comes back in while it runs, a move that was still under way
// or a hint step after the solve finds it complete and reports nothing more.
//
// The boards that close their popup on success do it through ReportAndClose: the success
// handler, the board's scene list, "PuzzleSolved", the close of the open popup and, once that
// close has ended, the late handler. The keypad only reports (Report).
#include <memory>

#include "core/action.h"

namespace BriskoGames::NolvexProject {

class CustomEvent;
class IPopupsController;

class PuzzleSuccess {
 public:
  PuzzleSuccess();

  // Each replaces its handler; an empty one throws std::invalid_argument "Handler can't be null"
  // and the handler before stays.
  void OnSuccess(Action handler);
  // Runs once the popup has closed after success; the one set when the close ends runs.
  void OnSuccessLate(Action handler);

  bool Complete() const { return _state->complete; }

  // Once: complete, then the success handler. False, and nothing run, when the board was
  // already complete. A handler that throws leaves the board complete: success is never
  // reported twice.
  bool Report();
  // Report, then the scene list when there is one, "PuzzleSolved", the close of the open popup
  // and, when that task completes, the late handler. The late handler does not run when the
  // board is gone by then.
  bool ReportAndClose(IPopupsController& popups, CustomEvent* sceneList = nullptr);

 private:
  // Shared with the popup's close task, which must not outlive the board's handlers.
  struct State {
    Action success = [] {};
    Action late = [] {};
    bool complete = false;
  };
  std::shared_ptr<State> _state;
};

}  // namespace BriskoGames::NolvexProject
