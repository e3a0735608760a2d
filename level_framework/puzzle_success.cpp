#include "level_framework/puzzle_success.h"

#include <stdexcept>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "core/custom_event.h"
#include "core/popups.h"
#include "core/tasks.h"

namespace BriskoGames::NolvexProject {

namespace {

Action Checked(Action handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  return handler;
}

}  // namespace

PuzzleSuccess::PuzzleSuccess() : _state(std::make_shared<State>()) {}

void PuzzleSuccess::OnSuccess(Action handler) {
  _state->success = Checked(std::move(handler));
}

void PuzzleSuccess::OnSuccessLate(Action handler) {
  _state->late = Checked(std::move(handler));
}

bool PuzzleSuccess::Report() {
  if (_state->complete) return false;
  _state->complete = true;
  // A copy: the handler may replace itself.
  Action success = _state->success;
  success();
  return true;
}

bool PuzzleSuccess::ReportAndClose(IPopupsController& popups, CustomEvent* sceneList) {
  // The success handler may destroy the board, and this piece with it.
  const std::shared_ptr<State> state = _state;
  if (!Report()) return false;
  if (sceneList) sceneList->InvokeEvent();
  // Tools and tests may run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play("PuzzleSolved");
  popups.ClosePopup()->OnComplete([weak = std::weak_ptr<State>(state)] {
    if (std::shared_ptr<State> alive = weak.lock()) {
      Action late = alive->late;
      late();
    }
  });
  return true;
}

}  // namespace BriskoGames::NolvexProject
