/*
 * Plays a chain of item uses, taps and tweens, each step opening the way to the next, until the
 * last one switches the room to its final state. The item and tap handlers are installed together
 * on entering the first state, so the order is not held by the state machine but by touch
 * switches: the lever and the chest start dead and come alive when the movement before them ends.
 * Hint stages are marked as the player acts, while the next step often opens later, from the
 * completion of a line or a tween.
 */
#include "levels/rooms_001_020/level013.h"

#include "core/utilities.h"
#include "engine/ease.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level013Controller::Describe(engine::TypeBuilder<Level013Controller>& type) {
  // Listed in the order in which the room is played through, from the knife to the power crystal.
  RoomController::Describe(type, {kKnifeStage, kCrystalStage, kLeverStage, kChestStage, kPowerStage});
  type.Required("_crystal", &Level013Controller::_crystal)
      .Required("_crystalOnWindow", &Level013Controller::_crystalOnWindow)
      .Required("_crystalOnBox", &Level013Controller::_crystalOnBox)
      .Required("_powerPlace", &Level013Controller::_powerPlace)
      .Required("_power00View", &Level013Controller::_power00View)
      .Required("_power01View", &Level013Controller::_power01View)
      .Required("_crystalOnBoxView", &Level013Controller::_crystalOnBoxView)
      .Required("_chest", &Level013Controller::_chest)
      .Required("_power", &Level013Controller::_power)
      .Required("_hoverFront", &Level013Controller::_hoverFront)
      .Required("_hoverBack", &Level013Controller::_hoverBack)
      .Required("_lever", &Level013Controller::_lever)
      .Required("_chestOpened", &Level013Controller::_chestOpened)
      .Required("_leverTapHandler", &Level013Controller::_leverTapHandler)
      .Required("_chestTapHandler", &Level013Controller::_chestTapHandler)
      .Required("_powerEffect", &Level013Controller::_powerEffect)
      .Required("_powerEffectWindow", &Level013Controller::_powerEffectWindow)
      .Required("_powerEffectBox", &Level013Controller::_powerEffectBox);
}

void Level013Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteRoom(_power01View.Get(), 2); });
}

void Level013Controller::Activate() {
  SwitchState(States::Initial);
}

void Level013Controller::InitialStateEnter() {
  // The lever stays dead until the plates have moved aside, and the chest until it has slid down.
  _lever->SetTouchable(false);
  _chest->Actor()->SetTouchable(false);
  _crystalOnWindow->OnEntityUsed(Guard(this, [](Level013Controller& room, Entity*) { room.KnifeUsed(); }));
  _crystalOnBox->OnEntityUsed(Guard(this, [](Level013Controller& room, Entity*) { room.CrystalUsed(); }));
  _powerPlace->OnEntityUsed(Guard(this, [](Level013Controller& room, Entity*) { room.PowerCrystalUsed(); }));
  _leverTapHandler->OnDown(Guard(this, [](Level013Controller& room, TapHandler*) { room.LeverPressed(); }));
  _chestTapHandler->OnClick(Guard(this, [](Level013Controller& room, TapHandler*) { room.ChestClicked(); }));
}

// Each target takes its item once: a second drop would replay its step (and mark its hint stage
// twice, which moves the hints on past the next stage of that name).

void Level013Controller::KnifeUsed() {
  _crystalOnWindow->Actor()->SetTouchable(false);
  _powerEffectWindow->Hide();
  // With every cell full the crystal stays in the window, free now: a tap takes it later.
  _crystal->Pickup();
  CompleteStage(kKnifeStage);
}

void Level013Controller::CrystalUsed() {
  _crystalOnBox->Actor()->SetTouchable(false);
  RoomScript::PlaySound("ItemPlace");
  _powerEffectBox->Show();
  _crystalOnBoxView->Show()->Execute();
  // The plates wait for the line to arrive, but the stage below is marked at once, so the hints
  // move on while the line is still playing.
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level013Controller& room) { room.BoxLinePowered(); }));
  CompleteStage(kCrystalStage);
}

void Level013Controller::BoxLinePowered() {
  Plug(0);
  engine::Tweens::LocalMove(_hoverBack->Owner(), kHoverBackAside, kHoverTime);
  // Both plates move for the same time, so the end of the front one's move stands for both, and
  // only then can the lever be touched.
  engine::Tweens::LocalMove(_hoverFront->Owner(), kHoverFrontAside, kHoverTime)
      .OnComplete(Guard(this, [](Level013Controller& room) { room._lever->SetTouchable(true); }));
}

void Level013Controller::LeverPressed() {
  RoomScript::PlaySound("Lever");
  // The drag sound spans two steps: it starts with the pull and is stopped in ChestDown once the
  // chest is at rest, 0.5 + 1 = 1.5 seconds later.
  RoomScript::PlaySound("WoodDrag");
  // The pull starts slowly and ends fast, while the chest starts fast and slows down, so the
  // movement seems to pass from one to the other.
  engine::Tweens::LocalRotate(_lever->Owner(), kLeverPulled, kLeverTime)
      .SetEase(engine::Ease::InExpo)
      .OnComplete(Guard(this, [](Level013Controller& room) { room.ChestDown(); }));
  // The lever works once; another pull would start the sound and the chest's slide over again.
  _lever->SetTouchable(false);
  CompleteStage(kLeverStage);
}

void Level013Controller::ChestDown() {
  Plug(1);
  // Shown as the slide begins, so that the chest is seen coming down. Only its local y is tweened;
  // x and z keep the values from the scene.
  _chest->Show()->Execute();
  engine::Tweens::LocalMoveY(_chest->Owner(), kChestDownY, kChestTime)
      .SetEase(engine::Ease::OutExpo)
      .OnComplete(Guard(this, [](Level013Controller& room) {
        // Touches wait for the end of the slide, so the chest cannot be opened, and swapped for
        // the open one, while it is still moving.
        room._chest->Actor()->SetTouchable(true);
        RoomScript::StopSound("WoodDrag", true);
      }));
}

void Level013Controller::ChestClicked() {
  RoomScript::PlaySound("WoodCreak");
  // The closed and the opened chest are separate objects, and opening swaps one for the other.
  _chest->Actor()->Hide();
  _chestOpened->Owner()->SetActive(true);
  CompleteStage(kChestStage);
}

void Level013Controller::PowerCrystalUsed() {
  _powerPlace->Actor()->SetTouchable(false);
  RoomScript::PlaySound("ItemPlace");
  // The completion handler is attached before Execute, so it is in place when the task runs. The
  // switch of state waits for the crystal to be shown, which keeps the room's last line from
  // starting before the crystal is in its socket.
  _power->Show()
      ->OnComplete(Guard(this,
                         [](Level013Controller& room) {
                           room._powerEffect->Show();
                           room.SwitchState(States::CompleteLevel);
                         }))
      ->Execute();
  CompleteStage(kPowerStage);
}

void RegisterLevel013Types() {
  engine::TypeRegistry::Component<Level013Controller>("Level013Controller");
}

}  // namespace BriskoGames::NolvexProject
