/*
 * Latches a puzzle's first solve so its listeners hear it once, and judges button presses against
 * a required order.
 */
#include "levels/room_kit/puzzle_families.h"

#include "core/custom_event.h"

namespace BriskoGames::NolvexProject {

void PuzzleComponent::SetSolved(bool value) {
  _solved = value;
  if (!value || _told) return;
  _told = true;
  _onSolved.Invoke();
  if (CustomEvent* list = eventOnSolved.Get()) list->InvokeEvent();
}

PressOrder::Verdict PressOrder::Press(int id) {
  _entered.push_back(id);
  const std::size_t at = _entered.size() - 1;
  const bool full = _entered.size() >= _required.size();
  // For required 1, 2, 3 the presses 1, 3 end here as Wrong; WhenFull stays Going until a third
  // press.
  if (_judge == Judge::AtOnce && (at >= _required.size() || _required[at] != id)) {
    _entered.clear();
    return Verdict::Wrong;
  }
  if (!full) return Verdict::Going;
  const bool right = _entered == _required;
  _entered.clear();
  return right ? Verdict::Right : Verdict::Wrong;
}

}  // namespace BriskoGames::NolvexProject
