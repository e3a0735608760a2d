#pragma once
// Three shapes that many rooms' puzzles take, so a room writes only its own rule:
// - PuzzleComponent: a puzzle on its own object (a lever block, a chip lock, a knob lock) that
//   ignores input while disabled or busy and tells the room once when it is solved;
// - RequiredStatePiece: a part with a current and a required state (a frame, a position, an
//   angle); the room completes when every part is valid;
// - PressOrder: presses judged against a required order (a row of sequence buttons).
#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class CustomEvent;

class PuzzleComponent : public engine::Component, public IHint {
 public:
  // Its scene fields: "disabled" (set in the scene or by the room) and the call list
  // "eventOnSolved".
  template <class T>
  static void Describe(engine::TypeBuilder<T>& type) {
    static_assert(std::is_base_of_v<PuzzleComponent, T>);
    type.Field("disabled", &PuzzleComponent::disabled).Field("eventOnSolved", &PuzzleComponent::eventOnSolved);
  }

  // The room's handler, after those already added.
  void AddOnSolved(Action handler) { _onSolved.Add(std::move(handler)); }
  bool Solved() const { return _solved; }
  // Solving runs the handlers, then the scene's list, on the first solve only: a second path
  // to the solution (a hint racing the last move) tells nobody again. Unsolving tells nobody.
  void SetSolved(bool value);
  // Input counts only while nothing else moves the puzzle and it is still open.
  bool TakesInput() const { return !disabled && !solving && !interacting && !_solved; }

  bool disabled = false;
  bool solving = false;      // its hint is playing
  bool interacting = false;  // a move's animation runs
  engine::Handle<CustomEvent> eventOnSolved;

 private:
  bool _solved = false;
  bool _told = false;
  HandlerChain<> _onSolved;
};

class RequiredStatePiece {
 public:
  virtual ~RequiredStatePiece() = default;
  virtual bool Valid() const = 0;
};

// Every piece valid (none gone); an empty set is not a solution.
template <class Range>
bool AllValid(const Range& pieces) {
  bool any = false;
  for (const auto& piece : pieces) {
    const RequiredStatePiece* p = &*piece;
    if (!p || !p->Valid()) return false;
    any = true;
  }
  return any;
}

// The index of the first piece that is not valid; none when all are. A hint steps that one.
template <class Range>
std::optional<std::size_t> FirstWrong(const Range& pieces) {
  std::size_t index = 0;
  for (const auto& piece : pieces) {
    const RequiredStatePiece* p = &*piece;
    if (p && !p->Valid()) return index;
    ++index;
  }
  return std::nullopt;
}

// Presses against a required order of ids.
class PressOrder {
 public:
  enum class Verdict { Going, Wrong, Right };
  // AtOnce: a press off the order is wrong at once; WhenFull: the entry is judged once it is as
  // long as the order.
  enum class Judge { AtOnce, WhenFull };

  PressOrder(std::vector<int> required, Judge judge) : _required(std::move(required)), _judge(judge) {}

  // Records the press; a Wrong or Right verdict starts a new entry.
  Verdict Press(int id);
  void Clear() { _entered.clear(); }
  std::size_t Entered() const { return _entered.size(); }
  const std::vector<int>& Required() const { return _required; }

 private:
  std::vector<int> _required;
  Judge _judge;
  std::vector<int> _entered;
};

}  // namespace BriskoGames::NolvexProject
