/*
 * Plays the room as a comparison of strings: the names of the nodes the four levers stand on are
 * joined with dots and matched against the lamps' settings. A lever released by the player and the
 * last lever of a hint both go through OnInputCompleted to CheckConfiguration, which lights at
 * most one lamp a call; the lamp count then decides when the room is solved. _powered,
 * _hintMovesRunning and _hintsWaiting decide between them whether the player or a hint has the
 * levers, and Settle is where touch is given back.
 */
#include "levels/rooms_041_060/level041.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/object.h"
#include "engine/particles.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kLeverLoop = "StoneDragLoop";

// Lever `lever`'s stop in a setting: the setting's `lever`-th name.
std::string StopOf(std::string_view sequence, int lever) {
  // Skips one dot per lever, then cuts up to the next. In "pos02.pos00.pos00.pos02" lever 3 moves
  // the start to 6, 12 and 18; no dot follows, so find gives npos and substr clips the huge length
  // to the end, leaving "pos02". The lever must be below the number of names: a missing dot would
  // turn npos + 1 into 0 and start over.
  std::size_t from = 0;
  for (int i = 0; i < lever; ++i) from = sequence.find('.', from) + 1;
  return std::string(sequence.substr(from, sequence.find('.', from) - from));
}

}  // namespace

void Level041Controller::Describe(engine::TypeBuilder<Level041Controller>& type) {
  RoomController::Describe(type, {kScrollStage, kPuzzleStage});
  type.Required("_power00View", &Level041Controller::_power00View)
      .Required("_power01View", &Level041Controller::_power01View)
      .Required("_hintHandler", &Level041Controller::_hintHandler)
      .Required("_hintPopup", &Level041Controller::_hintPopup)
      .Required("_input00Handler", &Level041Controller::_input00Handler)
      .Required("_input01Handler", &Level041Controller::_input01Handler)
      .Required("_input02Handler", &Level041Controller::_input02Handler)
      .Required("_input03Handler", &Level041Controller::_input03Handler)
      .Required("_lamps", &Level041Controller::_lamps)
      .Method("ShowHint", &Level041Controller::ShowHint)
      .OnBound([](Level041Controller& room, engine::LoadCheck& check) {
        // TurnLamp indexes the list with the number of the matched setting, so both the length and
        // the order count.
        if (room._lamps.size() != kLamps) check.Fail("_lamps", "three lamps, in the order of their settings");
        const auto& effects = room._powerPluggedEffects;
        // The seven are the three line marks (0 to 2), the lock (3) and the lamps (4 to 6). Each
        // gap is reported on its own: a list of five fails for 5 and for 6.
        for (std::size_t i = 0; i < kEffects; ++i) {
          if (i >= effects.size() || !effects[i]) {
            check.Fail("_powerPluggedEffects",
                       "seven plug effects: three along the first line, the lock's, one at each lamp");
          }
        }
        // The hint glides each lever onto a stop by name.
        const std::array<std::pair<const char*, DragPathHandler*>, kLevers> levers = {{
            {"_input00Handler", room._input00Handler.Get()},
            {"_input01Handler", room._input01Handler.Get()},
            {"_input02Handler", room._input02Handler.Get()},
            {"_input03Handler", room._input03Handler.Get()},
        }};
        for (const auto& [field, lever] : levers) {
          if (!lever) continue;  // already reported as missing
          for (const char* stop : kStops) {
            bool found = false;
            for (const DragPathHandler::Node& node : lever->nodes) found = found || node.name == stop;
            if (!found) check.Fail(field, std::string("the lever's path has no stop \"") + stop + "\"");
          }
        }
      });
}

void Level041Controller::Start() {
  // The drag loop is started once here; afterwards only its speed changes, fed by the levers'
  // movement.
  _inputSoundTask.Start(kLeverLoop);
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level041Controller::Activate() {
  SwitchState(States::Initial);
}

std::array<DragPathHandler*, Level041Controller::kLevers> Level041Controller::Levers() const {
  return {_input00Handler.Get(), _input01Handler.Get(), _input02Handler.Get(), _input03Handler.Get()};
}

void Level041Controller::InitialStateEnter() {
  _hintHandler->OnDown(Guard(this, [](Level041Controller& room, TapHandler*) {
    room.ShowPopup(room._hintPopup.Get());
    room.CompleteStage(kScrollStage);
  }));

  std::vector<RoomScript::LineMark> marks;
  for (std::size_t k = 0; k < kLineMarks.size(); ++k) {
    // The mark's index doubles as its plug effect: the fill passing 0.66 sets off effect 1. k is
    // captured by value because the callback runs after the loop has ended.
    marks.push_back({kLineMarks[k], Guard(this, [k](Level041Controller& room) { room.Plug(static_cast<int>(k)); })});
  }
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level041Controller& room) { room.BoardPowered(); }),
                       std::move(marks));

  // Movement is hooked up at once, the release only in BoardPowered: before the power arrives a
  // drag drives the loop's speed but lights nothing.
  for (DragPathHandler* lever : Levers()) {
    lever->OnPositionChanged(Guard(this, [](Level041Controller& room, DragPathHandler* handler, float speed) {
      room.OnInputPositionChanged(handler, speed);
    }));
  }
}

void Level041Controller::BoardPowered() {
  // Until now a lever let go checks nothing.
  for (DragPathHandler* lever : Levers()) {
    lever->OnDragComplete(
        Guard(this, [](Level041Controller& room, DragPathHandler* handler) { room.OnInputCompleted(handler); }));
  }
  // Must be set before Settle, which returns at once while the board has no power. Hints bought
  // early start from that call.
  _powered = true;
  Settle();
}

void Level041Controller::OnInputCompleted(DragPathHandler*) {
  CheckConfiguration();
  RoomScript::PlaySound("Lever");
}

void Level041Controller::OnInputPositionChanged(DragPathHandler*, float speed) {
  _inputSoundTask.SetSpeed(speed);
}

// The order of Levers() is the order of the names: stops pos00, pos02, pos01, pos00 give
// "pos00.pos02.pos01.pos00" and light lamp 1. A lamp already lit is passed over, so returning to
// its setting neither counts nor sounds again.
void Level041Controller::CheckConfiguration() {
  _sequenceBuilder.clear();
  const std::array<DragPathHandler*, kLevers> levers = Levers();
  for (std::size_t i = 0; i < levers.size(); ++i) {
    if (i > 0) _sequenceBuilder += '.';
    _sequenceBuilder += levers[i]->CurrentNode()->name;
  }
  for (int lamp = 0; lamp < kLamps; ++lamp) {
    if (_lampsTurned[lamp] || _sequenceBuilder != kSequences[lamp]) continue;
    TurnLamp(lamp);
    RoomScript::PlaySound("EnergyZzz");
    return;
  }
}

// The flag and the count change together, so _activatedLampsCount equals the number of lit lamps.
// Callers pass only a dark lamp; lamp 2 sets off effect 6.
void Level041Controller::TurnLamp(int lamp) {
  _powerPluggedEffects[kFirstLampEffect + lamp]->Play();
  _lampsTurned[lamp] = true;
  _lamps[lamp]->Show()->Execute();
  ++_activatedLampsCount;
  CheckPower();
}

void Level041Controller::CheckPower() {
  if (_activatedLampsCount != kLamps) return;
  // Solved by hand or by hints, the room sells no further hint.
  CompleteStage(kScrollStage);
  PuzzleSolved(States::Complete, kPuzzleStage);
}

void Level041Controller::CompleteStateEnter() {
  SetLeversTouchable(false);
  CompleteRoom(_power01View.Get(), kLockEffect);
}

void Level041Controller::SetLeversTouchable(bool touchable) const {
  for (DragPathHandler* lever : Levers()) {
    if (Actor* actor = lever->Actor()) actor->SetTouchable(touchable);
  }
}

void Level041Controller::ShowHint() {
  if (_activatedLampsCount >= kLamps) return;
  if (!_powered || HintMoving()) {
    // A count, not a flag: two hints bought before the power each get their own run, one after the
    // other.
    ++_hintsWaiting;
    return;
  }
  RunHint();
}

void Level041Controller::RunHint() {
  int target = 0;
  while (target < kLamps && _lampsTurned[target]) ++target;
  if (target == kLamps) return;
  // Read before the glides, since the count rises once the lamp lights. The stage is then closed
  // as the last hint starts, when no other dark lamp is left to sell a hint for.
  const bool last = _activatedLampsCount == kLamps - 1;
  // The levers are the hint's until they have arrived: a drag would fight the glide.
  SetLeversTouchable(false);
  const std::array<DragPathHandler*, kLevers> levers = Levers();
  // Set to the full number before the first glide starts, so HintMoving stays true until all four
  // completions have counted down.
  _hintMovesRunning = kLevers;
  for (int i = 0; i < kLevers; ++i) {
    DragPathHandler* lever = levers[i];
    const bool checks = i == kLevers - 1;
    lever->MoveToNode(lever->GetNodeByName(StopOf(kSequences[target], i)), kHintSecondsPerUnit)
        ->OnComplete(Guard(this,
                           [checks, handle = engine::Handle<DragPathHandler>(lever)](Level041Controller& room) {
                             // Counted down before Settle is called, which would otherwise still
                             // see this glide as running and never free the levers.
                             --room._hintMovesRunning;
                             if (checks) room.OnInputCompleted(handle.Get());
                             room.Settle();
                           }))
        ->Execute();
  }
  if (last) CompleteStage(kPuzzleStage);
}

void Level041Controller::Settle() {
  // After the third lamp this returns without giving touch back, so the levers that
  // CompleteStateEnter locked stay locked even though a hint's last glide ends here.
  if (!_powered || HintMoving() || _activatedLampsCount >= kLamps) return;
  if (_hintsWaiting > 0) {
    --_hintsWaiting;
    RunHint();
    return;
  }
  SetLeversTouchable(true);
}

void RegisterLevel041Types() {
  engine::TypeRegistry::Component<Level041Controller>("Level041Controller");
}

}  // namespace BriskoGames::NolvexProject
