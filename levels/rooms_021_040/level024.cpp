/*
 * Runs the room on callbacks: entering the Initial state hooks up the buttons, the head and both
 * crystals, and the callbacks start tweens, a routine or power lines whose ends unlock the next
 * step. Two flags gate the buttons, one dropped for the length of a press, the other held while
 * the board is dark or the hint plays. Presses and the hint change the stored switch positions
 * first and slide the actors after, and the check compares only the stored numbers. Start must
 * come before Activate, since it sizes those positions.
 */
#include "levels/rooms_021_040/level024.h"

#include <string>

#include "engine/ease.h"
#include "engine/material.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level024Controller::Describe(engine::TypeBuilder<Level024Controller>& type) {
  // These are the six stages of kStages in the same order. CheckMinigame closes the stages listed
  // there, so a stage added here belongs there too.
  RoomController::Describe(type, {kPickupCrystalStage, kOpenRobotStage, kUseCrystalStage, kPickupHeadCrystalStage,
                                  kUseHeadCrystalStage, kPuzzleStage});
  type.Required("_power00View", &Level024Controller::_power00View)
      .Required("_power01View", &Level024Controller::_power01View)
      .Required("_power02View", &Level024Controller::_power02View)
      .Required("_powerEffect", &Level024Controller::_powerEffect)
      .Required("_headActor", &Level024Controller::_headActor)
      .Required("_headHandler", &Level024Controller::_headHandler)
      .Required("_headReceiver", &Level024Controller::_headReceiver)
      .Required("_crystalInHeadView", &Level024Controller::_crystalInHeadView)
      .Required("_crystalInHeadEntity", &Level024Controller::_crystalInHeadEntity)
      .Required("_headDiaphragmMaterial", &Level024Controller::_headDiaphragmMaterial)
      .Required("_crystal", &Level024Controller::_crystal)
      .Required("_crystalPlaceReceiver", &Level024Controller::_crystalPlaceReceiver)
      .Required("_crystalPlaceView", &Level024Controller::_crystalPlaceView)
      .Required("_switchesActors", &Level024Controller::_switchesActors)
      .Required("_positions", &Level024Controller::_positions)
      .Required("_requiredSwitchesPositions", &Level024Controller::_requiredSwitchesPositions)
      .Required("_buttonRightHandler", &Level024Controller::_buttonRightHandler)
      .Required("_buttonTopHandler", &Level024Controller::_buttonTopHandler)
      .Method("ShowHint", &Level024Controller::ShowHint)
      .OnBound([](Level024Controller& room, engine::LoadCheck& check) {
        // CheckMinigame walks the required list and reads the stored positions by the same index,
        // so a longer list would read past their end.
        if (room._requiredSwitchesPositions.size() != room._switchesActors.size()) {
          check.Fail("_requiredSwitchesPositions", "one required position per switch");
        }
        bool allStart = true;
        // With three heights in _positions the valid indexes are 0 to 2. A board with no switches
        // leaves allStart true and so fails below as well.
        for (int required : room._requiredSwitchesPositions) {
          if (required < 0 || required >= static_cast<int>(room._positions.size())) {
            check.Fail("_requiredSwitchesPositions", "a position index outside _positions");
          }
          allStart = allStart && required == 0;
        }
        // The switches start on position 0: a board already solved would open the door at once.
        if (allStart) check.Fail("_requiredSwitchesPositions", "every switch is required on its start");
        // Plug is called with 0, 1 and 3 and CompleteRoom gets 2, so the highest index used is 3.
        if (room._powerPluggedEffects.size() < 4) check.Fail("_powerPluggedEffects", "four plug effects");
      });
}

void Level024Controller::Start() {
  // Only the stored numbers are set to 0 here. No actor is moved, so the scene has to place the
  // switches at the height _positions[0].
  _switchesPositions.assign(_switchesActors.size(), 0);
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power02View.Get(), 2); });
  _headDiaphragmMaterial->SetFloat(kRadiusProperty, 0);
  StartSway();
}

void Level024Controller::Activate() {
  SwitchState(States::Initial);
}

void Level024Controller::StartSway() {
  // A restarted loop begins again from its first tween's start: out to the far end first, from
  // rest, so that every loop starts where the last one ended.
  engine::SceneObject* head = _headActor->Transform();
  // From rest to one side is half a sweep, hence half of kSwayTime: 1 second out, then 2 seconds
  // for each full sweep. OutQuad comes to a stop at the far end, just where InOutQuad starts
  // slowly, so the joint shows no jerk.
  engine::Tweens::Rotate(head, kSwayRight, kSwayTime / 2)
      .SetEase(engine::Ease::OutQuad)
      .OnComplete(Guard(this, [](Level024Controller& room) {
        engine::SceneObject* swaying = room._headActor->Transform();
        engine::Sequence sway = engine::Tweens::NewSequence();
        sway.Append(engine::Tweens::Rotate(swaying, kSwayLeft, kSwayTime).SetEase(engine::Ease::InOutQuad))
            .Append(engine::Tweens::Rotate(swaying, kSwayRight, kSwayTime).SetEase(engine::Ease::InOutQuad))
            .SetLoops(-1);
      }));
}

void Level024Controller::InitialStateEnter() {
  _headHandler->OnDown(Guard(this, [](Level024Controller& room, TapHandler*) { room.HeadDown(); }));
  _headReceiver->OnEntityUsed(Guard(this, [](Level024Controller& room, Entity*) { room.CrystalPlacedInHead(); }));
  _crystalInHeadEntity->OnPickup(Guard(this, [](Level024Controller& room) { room.HeadCrystalTaken(); }));
  _crystal->OnPickup(Guard(this, [](Level024Controller& room) { room.BoardCrystalTaken(); }));
  _crystalPlaceReceiver->OnEntityUsed(
      Guard(this, [](Level024Controller& room, Entity*) { room.HeadCrystalPlacedOnBoard(); }));
  _buttonRightHandler->OnDown(Guard(this, [](Level024Controller& room, TapHandler*) { room.RightButtonDown(); }));
  _buttonTopHandler->OnDown(Guard(this, [](Level024Controller& room, TapHandler*) { room.TopButtonDown(); }));
  // The check that follows cannot solve a board that passed the load check, because at least one
  // switch is required off position 0.
  _minigameActive = true;
  CheckMinigame();
}

// The stage counts as done at the tap, but the head takes the crystal only when the 1.2 second
// descent has ended.
void Level024Controller::HeadDown() {
  RoomScript::PlaySound("MetalCreak");
  engine::Tweens::LocalMoveY(_headHandler->Actor()->Transform(), kHeadLoweredY, kHeadLowerTime)
      .OnComplete(Guard(this, [](Level024Controller& room) { room._headReceiver->Actor()->SetTouchable(true); }));
  CompleteStage(kOpenRobotStage);
}

// Both flags are needed. If the crystal is taken during a button's punch, UnlockMinigame still
// sets _minigameActive again when the punch ends, and _minigameLocked alone then keeps the buttons
// dead.
void Level024Controller::BoardCrystalTaken() {
  _powerEffect->Stop();
  _power00View->Reset();
  _power01View->Reset();
  _minigameActive = false;
  _minigameLocked = true;
}

void Level024Controller::CrystalPlacedInHead() {
  Plug(3);
  PlaceItem(_headReceiver.Get(), _crystalInHeadView.Get(), kUseCrystalStage, Guard(this, [](Level024Controller& room) {
              RoomScript::PlaySound("WoodCreak");
              room.StartRoutine(room.DiaphragmRoutine());
              room._crystalInHeadEntity->SetEnabled(true);
              // Behind the shut diaphragm it took no touch.
              room._crystalInHeadEntity->Actor()->SetTouchable(true);
            }));
}

engine::Routine Level024Controller::DiaphragmRoutine() {
  float radius = 0;
  do {
    radius += kRadiusStep;
    co_yield engine::WaitForSeconds{kRadiusStepTime};
    _headDiaphragmMaterial->SetFloat(kRadiusProperty, radius);
  } while (radius <= kRadiusLastBelow);
}

// The board's socket takes touches from here on, once there is a head crystal to put in it.
void Level024Controller::HeadCrystalTaken() {
  _crystalPlaceReceiver->Actor()->SetTouchable(true);
}

// Power travels in order: the effect starts, the first line runs and plugs 0, the second line
// runs, and BoardPowered plugs 1 and wakes the buttons. Each step hangs on the end of the one
// before.
void Level024Controller::HeadCrystalPlacedOnBoard() {
  PlaceItem(_crystalPlaceReceiver.Get(), _crystalPlaceView.Get(), kUseHeadCrystalStage,
            Guard(this, [](Level024Controller& room) {
              room._powerEffect->Play();
              RoomScript::PlayLine(room._power00View.Get(), Guard(&room, [](Level024Controller& r) {
                                     r.Plug(0);
                                     RoomScript::PlayLine(r._power01View.Get(),
                                                          Guard(&r, [](Level024Controller& rr) { rr.BoardPowered(); }));
                                   }));
            }));
}

void Level024Controller::BoardPowered() {
  Plug(1);
  _minigameActive = true;
  _minigameLocked = false;
  CheckMinigame();
}

// The test for an empty board also protects the callers, which divide by the number of switches or
// index the selected one. The press holds the buttons for kPressTime, 0.5 seconds, longer than a
// switch's slide or selection punch of 0.3, so two presses never move the same switch at once.
bool Level024Controller::Press(TapHandler& button, const char* sound) {
  if (!_minigameActive || _minigameLocked || _switchesActors.empty()) return false;
  RoomScript::PlaySound(sound);
  _minigameActive = false;
  engine::Tweens::PunchScale(button.Owner(), kPressPunch, kPressTime, 2, 1)
      .OnComplete(Guard(this, [](Level024Controller& room) { room.UnlockMinigame(); }));
  return true;
}

// The selection starts on switch 0, so the first press goes to 1. With three switches it runs 1,
// 2, 0.
void Level024Controller::RightButtonDown() {
  if (!Press(*_buttonRightHandler, "MechanicalButton")) return;
  _currentSwitchId = (_currentSwitchId + 1) % static_cast<int>(_switchesActors.size());
  engine::Tweens::PunchPosition(_switchesActors[_currentSwitchId]->Transform(), kSelectPunch, kSelectTime, 3, 1);
}

void Level024Controller::TopButtonDown() {
  if (!Press(*_buttonTopHandler, "Lever")) return;
  // A reference, so the new index is stored before MoveSwitch reads it. With three positions, a
  // switch on 2 goes back to 0.
  int& position = _switchesPositions[_currentSwitchId];
  position = (position + 1) % static_cast<int>(_positions.size());
  MoveSwitch(_currentSwitchId, kSwitchMoveTime);
}

void Level024Controller::MoveSwitch(int index, float duration) {
  engine::Tweens::LocalMoveY(_switchesActors[index]->Transform(), _positions[_switchesPositions[index]], duration);
}

// Runs when the punch ends, by which time the switch has arrived, so the solving move is seen
// whole before the lock's line starts.
void Level024Controller::UnlockMinigame() {
  _minigameActive = true;
  CheckMinigame();
}

void Level024Controller::CheckMinigame() {
  if (_solved) return;
  for (std::size_t i = 0; i < _requiredSwitchesPositions.size(); ++i) {
    if (_switchesPositions[i] != _requiredSwitchesPositions[i]) return;
  }
  // Set before the state changes, so that a later check returns at the top and the sound and
  // completion happen once.
  _solved = true;
  _minigameLocked = true;
  RoomScript::PlaySound("PuzzleSolved");
  SwitchState(States::Complete);
  // A stage already completed is left as it is.
  for (const char* stage : kStages) CompleteStage(stage);
}

void Level024Controller::ShowHint() {
  if (_solved || CompletionStarted()) return;
  StartRoutine(AutoSolveRoutine());
}

engine::Routine Level024Controller::AutoSolveRoutine() {
  // The hint's moves are the board's from here: a press now would fight them.
  _minigameLocked = true;
  for (std::size_t i = 0; i < _switchesActors.size(); ++i) {
    // A selection punch still running would put the switch back where it began.
    engine::Tweens::Complete(_switchesActors[i]->Transform());
    // A press caught in its punch may run the check during the wait below. It then finds all
    // positions already set and solves the board a little early.
    _switchesPositions[i] = _requiredSwitchesPositions[i];
    MoveSwitch(static_cast<int>(i), kSwitchMoveTime);
  }
  // The wait of 0.4 seconds outlasts the slides of 0.3, which all run together.
  co_yield engine::WaitForSeconds{kAutoSolveWait};
  CheckMinigame();
}

void RegisterLevel024Types() {
  engine::TypeRegistry::Component<Level024Controller>("Level024Controller");
}

}  // namespace BriskoGames::NolvexProject
