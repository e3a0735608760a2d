#include "levels/rooms_001_020/level003.h"

#include <stdexcept>
#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/tutorial.h"
#include "core/utilities.h"
#include "engine/object.h"
#include "engine/time.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kPlankLoop = "WoodDragLoop";

}  // namespace

void Level003Controller::Describe(engine::TypeBuilder<Level003Controller>& type) {
  LevelController::Describe(type);
  type.Field("_plank", &Level003Controller::_plank)
      .Field("_crystal", &Level003Controller::_crystal)
      .Field("_crystalPlace", &Level003Controller::_crystalPlace)
      .Field("_crystalPlaced", &Level003Controller::_crystalPlaced)
      .Field("_power00View", &Level003Controller::_power00View)
      .Field("_lock", &Level003Controller::_lock)
      .Field("_powerCrystalEffectLoader", &Level003Controller::_powerCrystalEffectLoader)
      .Field("_lockDustEffect", &Level003Controller::_lockDustEffect)
      .Field("_powerPluggedEffects", &Level003Controller::_powerPluggedEffects);
}

DragPathHandler& Level003Controller::Plank() const {
  return RoomScript::Need(_plank, *this, "_plank");
}

Entity& Level003Controller::Crystal() const {
  return RoomScript::Need(_crystal, *this, "_crystal");
}

EntityReceiver& Level003Controller::CrystalPlace() const {
  return RoomScript::Need(_crystalPlace, *this, "_crystalPlace");
}

void Level003Controller::Start() {
  _tutorialController = Context::Resolve<ITutorialController>();
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level003Controller::Activate() {
  _plankDragSoundTask = RoomScript::StartDragLoop(kPlankLoop);
  if (_plankDragSoundTask) {
    // A loop that ends early goes back to the sound pool; its task may then play another sound.
    _plankDragSoundTask->OnComplete(Guard(this, [](Level003Controller& room) { room._plankDragSoundTask.reset(); }));
  }
  // Not waited for: the plank can be dragged as soon as the record is closed.
  if (_tutorialController) _tutorialController->ShowRecord("Level003Tutorial");
  SwitchState(States::Initial);
}

void Level003Controller::InitialStateEnter() {
  Crystal().Actor()->SetTouchable(false);
  engine::Handle<Level003Controller> self(this);
  DragPathHandler& plank = Plank();
  plank.OnDragComplete([self](DragPathHandler* handler) {
    if (Level003Controller* room = self.Get()) room->PlankReleased(*handler);
  });
  plank.OnPositionChanged([self](DragPathHandler*, float speed) {
    if (Level003Controller* room = self.Get()) RoomScript::SetDragSpeed(room->_plankDragSoundTask.get(), speed);
  });
  Crystal().OnPickup(Guard(this, [](Level003Controller& room) { room.CrystalPickedUp(); }));
  CrystalPlace().OnEntityUsed([self](Entity*) {
    if (Level003Controller* room = self.Get()) room->CrystalUsed();
  });
}

void Level003Controller::PlankReleased(DragPathHandler& plank) {
  if (plank.DistanceFromNode(plank.GetNodeByName("source")) < kPlankSlideDistance) return;
  plank.Actor()->SetTouchable(false);
  plank.MoveToNode(plank.GetNodeByName("destination"), kPlankSlideSpeed)
      ->OnComplete(Guard(this, [](Level003Controller& room) { room.Crystal().Actor()->SetTouchable(true); }))
      ->Execute();
  RoomScript::CompleteStage("DragPlank");
}

void Level003Controller::CrystalPickedUp() {
  if (_tutorialController) _tutorialController->ShowRecord("Level003TutorialPower");
  _timerToCloseTutorialActivated = true;
  RoomScript::CompleteStage("PickupCrystal");
}

void Level003Controller::CrystalUsed() {
  // The socket holds one crystal: no second drop, so the completion chain runs once.
  CrystalPlace().Actor()->SetTouchable(false);
  RoomScript::CompleteStage("UseCrystal");
  RoomScript::PlaySound("ItemPlace");
  RoomScript::Need(_crystalPlaced, *this, "_crystalPlaced")
      .Show()
      ->OnComplete(Guard(this,
                         [](Level003Controller& room) {
                           RoomScript::Need(room._powerCrystalEffectLoader, room, "_powerCrystalEffectLoader").Show();
                           room.SwitchState(States::CompleteLevel);
                         }))
      ->Execute();
}

void Level003Controller::CompleteLevelStateEnter() {
  if (_plankDragSoundTask) _plankDragSoundTask->Stop(false);
  _plankDragSoundTask.reset();
  RoomScript::CompletionChain(*this, _power00View.Get(), _powerPluggedEffects, 0, _lockDustEffect.Get(), _lock.Get(),
                              Guard(this, [](Level003Controller& room) { room.Open(); }));
}

void Level003Controller::UpdateLevelTimer() {
  LevelController::UpdateLevelTimer();
  if (!_timerToCloseTutorialActivated || !_tutorialController || !_tutorialController->Active()) return;
  if (_timer < 0) {
    _timerToCloseTutorialActivated = false;
    _tutorialController->CloseRecord();
  }
  _timer -= engine::Time::DeltaTime();
}

void RegisterLevel003Types() {
  engine::TypeRegistry::Component<Level003Controller>("Level003Controller");
}

}  // namespace BriskoGames::NolvexProject
