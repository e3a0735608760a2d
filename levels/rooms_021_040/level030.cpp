/*
 * Runs a puzzle in which bottles of lit cells pour into each other at the press of a button. A
 * press works out how much fits, starts a stepwise drain on the source and a stepwise fill on the
 * target, and the target's callback has the room compare the amounts with the required ones.
 * Bottles and buttons carry their own lock flags, and a press is refused while one it reads is
 * set, so pours do not overlap. The hint resets the bottles and then presses the same buttons, so
 * it obeys the same locks.
 */
#include "levels/rooms_021_040/level030.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "core/tasks.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// ---- a bottle ----

void Level030Bottle::Describe(engine::TypeBuilder<Level030Bottle>& type) {
  type.Required("cells", &Level030Bottle::cells)
      .Required("activatedView", &Level030Bottle::activatedView)
      .Required("deactivatedView", &Level030Bottle::deactivatedView);
}

void Level030Bottle::Start() {
  UpdateCellsView();
}

void Level030Bottle::SetPower(int targetPower, Action callback) {
  StopRoutine(_fill);
  // The clamp keeps _power within the cells that exist: asked for 7, a bottle of 5 cells stops at
  // 5. Past that, GetFreeSpace would go below zero and spoil the next pour.
  _fill = StartRoutine(UpdatePower(std::clamp(targetPower, 0, GetCapacity()), std::move(callback)));
}

// Changes one cell per step towards the target, up or down. Going from 0 to 5 takes five steps of
// 0.1 s, and the callback comes one step later, at about 0.6 s. With nothing to change the loop is
// skipped, but the callback still comes after its one step.
engine::Routine Level030Bottle::UpdatePower(int targetPower, Action callback) {
  _locked = true;
  while (_power != targetPower) {
    _power += _power < targetPower ? 1 : -1;
    UpdateCellsView();
    co_yield engine::WaitForSeconds{kStepTime};
  }
  if (callback) {
    co_yield engine::WaitForSeconds{kStepTime};
    callback();
  }
  // Cleared after the callback, so the bottle still counts as busy while the callback runs. A
  // routine cut off by SetPower does not get here; the one that replaces it sets the flag again
  // and clears it at its own end.
  _locked = false;
}

void Level030Bottle::UpdateCellsView() {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (engine::SpriteRenderer* cell = cells[i].Get()) {
      // With _power at 3 in a bottle of 5, cells 0 to 2 get the lit sprite and cells 3 and 4 the
      // dark one. An empty handle is skipped but still counts towards the capacity.
      cell->SetSprite(static_cast<int>(i) < _power ? activatedView : deactivatedView);
    }
  }
}

// ---- a pour button ----

void Level030Control::Describe(engine::TypeBuilder<Level030Control>& type) {
  type.Required("_bottleSrc", &Level030Control::_bottleSrc)
      .Required("_bottleDst", &Level030Control::_bottleDst)
      .Required("_controller", &Level030Control::_controller)
      .Method("Activate", &Level030Control::Activate);
}

void Level030Control::Awake() {
  _actor = GetComponent<Actor>();
  _handler = GetComponent<TapHandler>();
  _view = GetComponent<SpriteView>();
  if (!_actor || !_handler || !_view) {
    throw std::runtime_error("Level030Control on " + Owner()->Path() +
                             " needs an Actor, a TapHandler and a SpriteView");
  }
}

void Level030Control::Start() {
  _handler->OnDown(Guard(this, [](Level030Control& control, TapHandler*) { control.Activate(); }));
}

void Level030Control::Activate() {
  Level030Controller* room = _controller.Get();
  // Ready matters because GetPower gives a passing amount in mid-pour: a press then would share
  // out the wrong number of cells, and its SetPower would cut off the running fill together with
  // its check.
  if (!room || room->Solved() || !room->Ready() || _locked) return;
  _locked = true;
  engine::Tweens::PunchScale(_view->Owner(), kPressPunch, kPressTime, 2, 1)
      .OnComplete(Guard(this, [](Level030Control& control) { control._locked = false; }));
  Level030Bottle& src = *_bottleSrc;
  Level030Bottle& dst = *_bottleDst;
  // Pouring 8 cells into an empty bottle of 5 moves min(5, 8) = 5 and leaves 3. An empty source or
  // a full target gives 0, and the press still runs through, sounds and check included.
  const int moved = std::min(dst.GetFreeSpace(), src.GetPower());
  src.SetPower(src.GetPower() - moved);
  // Only the target carries the check. Both bottles change by the same number of cells at the same
  // pace, and the extra step before the callback lets the source reach its final amount first.
  dst.SetPower(dst.GetPower() + moved, Guard(room, [](Level030Controller& r) { r.Check(); }));
  RoomScript::PlaySound("Lever");
  RoomScript::PlaySound("EnergyZzz")->SetDelay(kZzzDelay);
}

void Level030Control::TurnOff() {
  _actor->SetTouchable(false);
}

// ---- the room ----

void Level030Controller::Describe(engine::TypeBuilder<Level030Controller>& type) {
  RoomController::Describe(type, {kSolveStage});
  type.Required("_bottles", &Level030Controller::_bottles)
      .Required("_requiredPower", &Level030Controller::_requiredPower)
      .Required("_controls", &Level030Controller::_controls)
      .Required("_power00View", &Level030Controller::_power00View)
      .Required("_power01View", &Level030Controller::_power01View)
      .Required("_power02View", &Level030Controller::_power02View)
      .Method("ShowHint", &Level030Controller::ShowHint)
      .OnBound([](Level030Controller& room, engine::LoadCheck& check) {
        if (room._bottles.size() <= kFullBottle) check.Fail("_bottles", "at least three bottles");
        if (room._requiredPower.size() != room._bottles.size()) {
          check.Fail("_requiredPower", "one required amount per bottle");
        }
        if (room._bottles[kFullBottle]->GetCapacity() < kFullPower) {
          check.Fail("_bottles", "the bottle that starts full holds eight cells");
        }
        // Stays true only if the required amounts equal the opening ones: 0, 0, 8 for three
        // bottles keeps it true, while 4, 0, 4 clears it at the first bottle.
        bool atStart = true;
        for (std::size_t i = 0; i < room._bottles.size(); ++i) {
          const int required = room._requiredPower[i];
          if (required < 0 || required > room._bottles[i]->GetCapacity()) {
            check.Fail("_requiredPower", "an amount the bottle cannot hold");
          }
          atStart = atStart && required == (i == kFullBottle ? kFullPower : 0);
        }
        // The opening fill would solve the room with no pour.
        if (atStart) check.Fail("_requiredPower", "the start is already the solution");
        // The highest index in the press list is 5, so at least six buttons must be bound for the
        // hint to index them all.
        const int highest = *std::max_element(kAutoSolvePresses.begin(), kAutoSolvePresses.end());
        if (static_cast<int>(room._controls.size()) <= highest) check.Fail("_controls", "six pour buttons");
        // Completion uses plugs 0 and 1 for the side lines and 2 for the line to the lock.
        if (room._powerPluggedEffects.size() < 3) check.Fail("_powerPluggedEffects", "three plug effects");
      });
}

void Level030Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level030Controller::Activate() {
  SwitchState(States::Initial);
}

void Level030Controller::InitialStateEnter() {
  // No callback is passed, so the opening fill ends without a check. It takes eight steps, about
  // 0.8 s, and Ready refuses presses until it is over.
  _bottles[kFullBottle]->SetPower(kFullPower);
}

bool Level030Controller::Ready() const {
  return std::none_of(_bottles.begin(), _bottles.end(),
                      [](const engine::Handle<Level030Bottle>& bottle) { return bottle->Locked(); });
}

void Level030Controller::Check() {
  if (_solved) return;
  for (std::size_t i = 0; i < _bottles.size(); ++i) {
    if (_bottles[i]->GetPower() != _requiredPower[i]) return;
  }
  // Set before the state changes, so that from here on presses, further checks and a new hint all
  // turn back at once.
  _solved = true;
  RoomScript::PlaySound("PuzzleSolved")->SetDelay(kSolvedDelay);
  // Solved by hand or by the hint, no hint is left to sell.
  CompleteStage(kSolveStage);
  SwitchState(States::Complete);
}

void Level030Controller::CompleteStateEnter() {
  // A second switch here would play the side lines and their plugs again.
  if (CompletionStarted()) return;
  for (const auto& control : _controls) control->TurnOff();
  RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level030Controller& room) { room.Plug(0); }));
  RoomScript::PlayLine(_power02View.Get(), Guard(this, [](Level030Controller& room) { room.Plug(1); }));
  CompleteRoom(_power00View.Get(), 2);
}

void Level030Controller::ShowHint() {
  if (_solved || CompletionStarted()) return;
  // A hint bought again while one pours starts the pouring over.
  StopRoutine(_autoSolve);
  _autoSolve = StartRoutine(AutoSolveRoutine());
}

engine::Routine Level030Controller::AutoSolveRoutine() {
  _autoSolving = true;
  CompleteStage(kSolveStage);
  for (std::size_t i = 0; i < _bottles.size(); ++i) {
    // Passing no callback drops the check of any pour still running, so a half-finished move of
    // the player cannot solve the room during the reset.
    _bottles[i]->SetPower(i == kFullBottle ? kFullPower : 0);
  }
  // One second outlasts the longest reset, eight steps or 0.8 s, so the bottles are unlocked when
  // the first press comes.
  co_yield engine::WaitForSeconds{kAutoSolveWait};
  for (int index : kAutoSolvePresses) {
    if (_solved) break;
    // A press that finds the board busy or its button locked is silently lost and not tried again;
    // the later ones then pour from other amounts.
    _controls[static_cast<std::size_t>(index)]->Activate();
    co_yield engine::WaitForSeconds{kAutoSolveWait};
  }
  _autoSolving = false;
  // Taps of the player broke the pouring: the hint is on sale again.
  if (!_solved) ResetStage(kSolveStage);
}

void RegisterLevel030Types() {
  engine::TypeRegistry::Component<Level030Bottle>("Level030Bottle");
  engine::TypeRegistry::Component<Level030Control>("Level030Control");
  engine::TypeRegistry::Component<Level030Controller>("Level030Controller");
}

}  // namespace BriskoGames::NolvexProject
