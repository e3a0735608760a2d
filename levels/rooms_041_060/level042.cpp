/*
 * Runs two strands of callbacks. In one, a line's arrival frees the right valve, whose turn sends
 * out the line that stops the fan, and the still fan lets the key be tapped. In the other, the
 * undone clamp releases a wheel, which is fitted on the left, turned, and so feeds the board; the
 * solved board completes the room. Progress is held in what is shown and touchable, with
 * _valveHandlerUsed as the only flag kept here.
 */
#include "levels/rooms_041_060/level042.h"

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {
// One turn of the fan's blades.
constexpr float kFanTurnTime = 0.3f;
}  // namespace

// The fields are all Required, and the methods below dereference their handles without testing
// them.
void Level042Controller::Describe(engine::TypeBuilder<Level042Controller>& type) {
  RoomController::Describe(type,
                           {kRightValveStage, kWrenchStage, kValveStage, kLeftValveStage, kButtonStage, kBoardStage});
  type.Required("_power00View", &Level042Controller::_power00View)
      .Required("_power01View", &Level042Controller::_power01View)
      .Required("_power02View", &Level042Controller::_power02View)
      .Required("_power03View", &Level042Controller::_power03View)
      .Required("_power04View", &Level042Controller::_power04View)
      .Required("_valveHandler", &Level042Controller::_valveHandler)
      .Required("_valveLeftHandler", &Level042Controller::_valveLeftHandler)
      .Required("_valveLeftView", &Level042Controller::_valveLeftView)
      .Required("_valveReceiver", &Level042Controller::_valveReceiver)
      .Required("_valveEntity", &Level042Controller::_valveEntity)
      .Required("_valveLeftReceiver", &Level042Controller::_valveLeftReceiver)
      .Required("_fanRotatingView", &Level042Controller::_fanRotatingView)
      .Required("_fanWaitingView", &Level042Controller::_fanWaitingView)
      .Required("_windEffectActor", &Level042Controller::_windEffectActor)
      .Required("_keyEntity", &Level042Controller::_keyEntity)
      .Required("_puzzleButtonHandler", &Level042Controller::_puzzleButtonHandler)
      .Required("_puzzleButtonView", &Level042Controller::_puzzleButtonView)
      .Required("_puzzlePopup", &Level042Controller::_puzzlePopup)
      .Required("_puzzleController", &Level042Controller::_puzzleController);
}

void Level042Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  // The plug effects follow the power through the room: 0 at the right valve, 1 and 2 as the fan
  // stops, 3 with the board's feed and 4 on the way to the lock.
  AddRoomState(States::Complete, [this] { CompleteRoom(_power04View.Get(), 4); });
  // The blades turn until the fan's power is cut.
  engine::Tweens::LocalRotate(_fanRotatingView->Actor()->Transform(), {0, 0, -360}, kFanTurnTime,
                              engine::RotateMode::LocalAxisAdd)
      .SetEase(engine::Ease::Linear)
      .SetLoops(-1);
}

// The room is armed only when the intro calls back, since the handlers are hooked up in
// InitialStateEnter.
void Level042Controller::Activate() {
  RoomScript::DialogIntro(kRoom, {"Anna", "ZemenesFixed"}, RoomScript::IntroEnd::StartThenFadeIn,
                          Guard(this, [](Level042Controller& room) { room.SwitchState(States::Initial); }));
}

void Level042Controller::InitialStateEnter() {
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), _puzzleButtonView.Get()}, *_puzzleController,
             Guard(this, [](Level042Controller& room) { room.SwitchState(States::Complete); }),
             {.buttonStage = kButtonStage, .boardStage = kBoardStage});
  // The wheel stays hidden until ClampUndone shows it, and the key untouchable until the fan has
  // stopped.
  _valveEntity->Actor()->Hide();
  _keyEntity->Actor()->SetTouchable(false);
  // Played without a callback: no step of the room waits for this line.
  _power00View->Play()->Execute();

  _valveHandler->Actor()->SetTouchable(false);
  _valveHandler->OnDown(Guard(this, [](Level042Controller& room, TapHandler*) { room.RightValvePressed(); }));
  RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level042Controller& room) {
                         room.Plug(0);
                         room._valveHandler->Actor()->SetTouchable(true);
                       }));

  // Its wheel's object has not woken yet: the view finds the Actor.
  _valveLeftView->Actor()->SetTouchable(false);
  _valveLeftHandler->OnDown(Guard(this, [](Level042Controller& room, TapHandler*) { room.LeftValvePressed(); }));
  _valveReceiver->OnEntityUsed(Guard(this, [](Level042Controller& room, Entity*) { room.ClampUndone(); }));
  _valveLeftReceiver->OnEntityUsed(Guard(this, [](Level042Controller& room, Entity*) { room.ValveFitted(); }));
}

// Shared by both valves. The punch shakes the wheel about its rest and brings it back there; the
// action runs only when that has ended, so the power moves on after the turn and not at the press.
void Level042Controller::TurnValve(engine::SceneObject* wheel, Action turned) const {
  RoomScript::PlaySound("MetalCreak");
  engine::Tweens::PunchRotation(wheel, kValvePunch, kValvePunchTime, kValvePunchVibrato, kValvePunchElasticity)
      .OnComplete(std::move(turned));
}

void Level042Controller::RightValvePressed() {
  // It stays touchable but turns once: the fan has one power to lose.
  if (_valveHandlerUsed) return;
  // Set before the tween starts, so a second press during the shake is ignored as well.
  _valveHandlerUsed = true;
  TurnValve(_valveHandler->Actor()->Transform(), Guard(this, [](Level042Controller& room) {
              // The outer lambda captures nothing, so the inner Guard is given &room in place of
              // this.
              RoomScript::PlayLine(room._power02View.Get(),
                                   Guard(&room, [](Level042Controller& r) { r.FanPowered(); }));
            }));
  CompleteStage(kRightValveStage);
}

void Level042Controller::FanPowered() {
  Plug(1);
  _windEffectActor->Hide();
  // The blades go on turning while they are being hidden. The endless tween from Start is killed
  // only once they are out of sight, as it would otherwise keep running on the hidden object.
  _fanRotatingView->Hide()
      ->OnComplete(Guard(
          this, [](Level042Controller& room) { engine::Tweens::Kill(room._fanRotatingView->Actor()->Transform()); }))
      ->Execute();
  // Starts alongside the hiding above, so the still blades come in as the turning ones go.
  _fanWaitingView->Show()
      ->OnComplete(Guard(this,
                         [](Level042Controller& room) {
                           room.Plug(2);
                           // Only now does the key behind the still blades take a tap.
                           room._keyEntity->SetEnabled(true);
                           room._keyEntity->Actor()->SetTouchable(true);
                         }))
      ->Execute();
}

void Level042Controller::LeftValvePressed() {
  // Untouchable from its first press, so it turns once.
  _valveLeftView->Actor()->SetTouchable(false);
  TurnValve(_valveLeftView->Actor()->Transform(),
            Guard(this, [](Level042Controller& room) { room._board.FeedFrom(room._power03View.Get(), 3); }));
  CompleteStage(kLeftValveStage);
}

void Level042Controller::ClampUndone() {
  _valveReceiver->Actor()->Hide();
  // Shown before the pickup is tried, so that a wheel that finds no free cell is there to be seen
  // and tapped. The stage is completed either way.
  _valveEntity->Actor()->Show();
  // The wrench, used up, has freed its cell for the wheel; with every cell still full the wheel
  // stays on the pipe, loose and touchable, for a tap once a cell is free.
  _valveEntity->Pickup();
  CompleteStage(kWrenchStage);
}

// Swaps the receiver for the wheel's view at once, but the wheel takes a press only when PlaceItem
// calls back. This undoes the block set in InitialStateEnter; LeftValvePressed sets it again for
// good.
void Level042Controller::ValveFitted() {
  _valveLeftReceiver->Actor()->Hide();
  _valveLeftView->Actor()->Show();
  PlaceItem(_valveLeftReceiver.Get(), _valveLeftView.Get(), kValveStage,
            Guard(this, [](Level042Controller& room) { room._valveLeftView->Actor()->SetTouchable(true); }));
}

void RegisterLevel042Types() {
  // Registered by name for scene data: a changed string has to be changed in the scenes too.
  engine::TypeRegistry::Component<Level042Controller>("Level042Controller");
}

}  // namespace BriskoGames::NolvexProject
