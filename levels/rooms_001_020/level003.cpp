/*
 * Drives the plank and crystal puzzle with two states; the steps between them are plain callbacks
 * from the dragged plank, the crystal and its socket. Initial installs all of these at once, and
 * touchability enforces the order: the crystal wakes only after the plank has slid away. The drag
 * loop runs from Activate until CompleteLevel, and a separate countdown closes the power record
 * after the pickup.
 */
#include "levels/rooms_001_020/level003.h"

#include "core/audio.h"
#include "core/utilities.h"
#include "engine/time.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kPlankLoop = "WoodDragLoop";

}  // namespace

void Level003Controller::Describe(engine::TypeBuilder<Level003Controller>& type) {
  RoomController::Describe(type, {kPlankStage, kPickupStage, kUseStage});
  type.Required("_plank", &Level003Controller::_plank)
      .Required("_crystal", &Level003Controller::_crystal)
      .Required("_crystalPlace", &Level003Controller::_crystalPlace)
      .Required("_crystalPlaced", &Level003Controller::_crystalPlaced)
      .Required("_power00View", &Level003Controller::_power00View)
      .Required("_powerCrystalEffectLoader", &Level003Controller::_powerCrystalEffectLoader);
}

void Level003Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level003Controller::Activate() {
  // The loop has to be running before Initial connects the plank, whose movement callback only
  // adjusts its speed.
  _plankDragSoundTask.Start(kPlankLoop);
  // Not waited for: the plank can be dragged as soon as the record is closed.
  ShowRecord("Level003Tutorial");
  SwitchState(States::Initial);
}

void Level003Controller::InitialStateEnter() {
  _crystal->Actor()->SetTouchable(false);
  _plank->OnDragComplete(
      Guard(this, [](Level003Controller& room, DragPathHandler* plank) { room.PlankReleased(*plank); }));
  _plank->OnPositionChanged(Guard(
      this, [](Level003Controller& room, DragPathHandler*, float speed) { room._plankDragSoundTask.SetSpeed(speed); }));
  _crystal->OnPickup(Guard(this, [](Level003Controller& room) { room.CrystalPickedUp(); }));
  _crystalPlace->OnEntityUsed(Guard(this, [](Level003Controller& room, Entity*) { room.CrystalUsed(); }));
}

// A release at 0.4 from "source" returns at once and leaves the plank draggable; at 0.5 or more
// the plank is taken from the player and finishes the path alone. The crystal becomes touchable
// when that slide ends, though the stage counts as complete as soon as it begins.
void Level003Controller::PlankReleased(DragPathHandler& plank) {
  if (plank.DistanceFromNode(plank.GetNodeByName("source")) < kPlankSlideDistance) return;
  plank.Actor()->SetTouchable(false);
  plank.MoveToNode(plank.GetNodeByName("destination"), kPlankSlideSpeed)
      ->OnComplete(Guard(this, [](Level003Controller& room) { room._crystal->Actor()->SetTouchable(true); }))
      ->Execute();
  CompleteStage(kPlankStage);
}

void Level003Controller::CrystalPickedUp() {
  ShowRecord("Level003TutorialPower");
  // Arms the countdown in UpdateLevelTimer, which leaves _timer alone until then.
  _timerToCloseTutorialActivated = true;
  CompleteStage(kPickupStage);
}

void Level003Controller::CrystalUsed() {
  // The socket holds one crystal: no second drop, so the completion chain runs once.
  _crystalPlace->Actor()->SetTouchable(false);
  CompleteStage(kUseStage);
  RoomScript::PlaySound("ItemPlace");
  _crystalPlaced->Show()
      ->OnComplete(Guard(this,
                         [](Level003Controller& room) {
                           // The effect and the state change wait until the placed crystal has
                           // finished showing.
                           room._powerCrystalEffectLoader->Show();
                           room.SwitchState(States::CompleteLevel);
                         }))
      ->Execute();
}

void Level003Controller::CompleteLevelStateEnter() {
  _plankDragSoundTask.Stop();
  CompleteRoom(_power00View.Get(), 0);
}

// The test comes before the subtraction, so the record closes on the call after the time runs out.
// With half-second frames _timer goes 1.3, 0.8, 0.3, -0.2, and the fourth call closes it. Clearing
// the flag first stops later calls from closing another record.
void Level003Controller::UpdateLevelTimer() {
  LevelController::UpdateLevelTimer();
  if (!_timerToCloseTutorialActivated || !TutorialActive()) return;
  if (_timer < 0) {
    _timerToCloseTutorialActivated = false;
    CloseRecord();
  }
  _timer -= engine::Time::DeltaTime();
}

void RegisterLevel003Types() {
  engine::TypeRegistry::Component<Level003Controller>("Level003Controller");
}

}  // namespace BriskoGames::NolvexProject
