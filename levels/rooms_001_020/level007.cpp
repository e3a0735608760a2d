/*
 * Drives a platform that a lever sends down and up, and a keypad that ends the room. Two flags
 * hold the puzzle's state: which way the lever stands and whether the candle is on the platform;
 * each press flips the first and reads the second to choose the hint and the stage to report. The
 * platform's tween then calls back to open the candle's target at the bottom and to free the
 * lever. The keypad has its own power line and success callback, apart from the flags.
 */
#include "levels/rooms_001_020/level007.h"

#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level007Controller::Describe(engine::TypeBuilder<Level007Controller>& type) {
  RoomController::Describe(
      type, {kMatchesStage, kLeverStage, kCandleStage, kPasswordStage, kPickMatchesStage, kPickCandleStage});
  type.Required("_power00View", &Level007Controller::_power00View)
      .Required("_power01View", &Level007Controller::_power01View)
      .Required("_power02View", &Level007Controller::_power02View)
      .Required("_keyboard", &Level007Controller::_keyboard)
      .Required("_candleFireEffect", &Level007Controller::_candleFireEffect)
      .Required("_leverOn", &Level007Controller::_leverOn)
      .Required("_leverOff", &Level007Controller::_leverOff)
      .Required("_platformActor", &Level007Controller::_platformActor)
      .Required("_candleOnPlatformActor", &Level007Controller::_candleOnPlatformActor)
      .Required("_platformReceiverActor", &Level007Controller::_platformReceiverActor)
      .Required("_candleReceiver", &Level007Controller::_candleReceiver)
      .Required("_platformReceiver", &Level007Controller::_platformReceiver)
      .Required("_candleEntity", &Level007Controller::_candleEntity)
      .Required("_matchesEntity", &Level007Controller::_matchesEntity)
      .Required("_leverHandler", &Level007Controller::_leverHandler)
      .Required("_hintView", &Level007Controller::_hintView)
      .OnBound([](Level007Controller& room, engine::LoadCheck& check) {
        // An unlit candle that could be picked up would skip the matches.
        if (room._candleEntity->Enabled()) check.Fail("_candleEntity", "the candle's item starts disabled");
      });
}

void Level007Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level007Controller::Activate() {
  SwitchState(States::Initial);
}

void Level007Controller::InitialStateEnter() {
  // The keypad's line and the lever's start together and don't wait for each other.
  ArmKeypad(_power01View.Get(), 1, _keyboard.Get());
  _leverHandler->Actor()->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level007Controller& room) {
                         room.Plug(0);
                         room._leverHandler->Actor()->SetTouchable(true);
                       }));

  _candleReceiver->OnEntityUsed(Guard(this, [](Level007Controller& room, Entity*) { room.CandleLit(); }));
  _leverHandler->OnDown(Guard(this, [](Level007Controller& room, TapHandler*) { room.LeverPressed(); }));
  _platformReceiver->OnEntityUsed(Guard(this, [](Level007Controller& room, Entity*) { room.CandleOnPlatform(); }));
  _keyboard->OnSuccess(Guard(this, [](Level007Controller& room) { room.CodeEntered(); }));
  // Picking up an item and using it are separate stages; these two are marked as the pickup
  // begins.
  _matchesEntity->OnPickupBegin(Guard(this, [](Level007Controller& room) { room.CompleteStage(kPickMatchesStage); }));
  _candleEntity->OnPickupBegin(Guard(this, [](Level007Controller& room) { room.CompleteStage(kPickCandleStage); }));
}

void Level007Controller::CandleLit() {
  RoomScript::PlaySound("MatchesUse");
  _candleFireEffect->Show();
  // Only now can the candle be picked up.
  _candleEntity->SetEnabled(true);
  CompleteStage(kMatchesStage);
}

void Level007Controller::LeverPressed() {
  RoomScript::PlaySound("MechanicalButton");
  // Locked until PlatformStopped, so one press means one full travel and the flag can't flip again
  // halfway.
  _leverHandler->Actor()->SetTouchable(false);
  // The flag starts false with the platform raised, so the first press makes it true and sends the
  // platform from -0.73 down to -1.29; the second brings it back.
  _isLeverOff = !_isLeverOff;
  const bool down = _isLeverOff;
  engine::SceneObject* platform = _platformActor->Transform();
  // Ends any move still running on the platform, so that two tweens don't pull its height at once.
  engine::Tweens::Kill(platform);
  // Without the candle the hint is left alone: an empty platform going up must not show the code.
  if (_isCandlePlaced) (down ? _hintView->Hide() : _hintView->Show())->Execute();
  // The target leaves as the platform starts up, not when it arrives: a candle put on the rising
  // platform would reach the top without showing the code.
  if (!down) _platformReceiverActor->Hide();
  // The callback takes its own copy of the direction, so it reports the travel this press began.
  engine::Tweens::LocalMoveY(platform, down ? _platformPositions.y : _platformPositions.x, kPlatformTravel)
      .OnComplete(Guard(this, [down](Level007Controller& room) { room.PlatformStopped(down); }));
  (down ? _leverOff : _leverOn)->Show();
  (down ? _leverOn : _leverOff)->Hide();
  // Sent up without the candle, the platform has to come down again before anything can go on
  // it: the hint points at the switch again, not at a place that is gone.
  if (!down && !_isCandlePlaced) {
    // Example: down, then up with no candle. The first press completed the stage, and this one
    // takes that back.
    ResetStage(kLeverStage);
  } else {
    CompleteStage(kLeverStage);
  }
}

void Level007Controller::PlatformStopped(bool down) {
  // The target appears only after the platform has come to rest at the bottom, so the candle can't
  // be dropped on it in mid-travel.
  if (down) _platformReceiverActor->Show();
  _leverHandler->Actor()->SetTouchable(true);
}

void Level007Controller::CandleOnPlatform() {
  RoomScript::PlaySound("ItemPlace");
  _candleOnPlatformActor->Show();
  // Set while the lever flag still says lowered, so the next press goes up, finds the candle
  // there, shows the hint and completes the lever stage that is reset below.
  _isCandlePlaced = true;
  CompleteStage(kCandleStage);
  // The code shows only when the platform goes up again.
  ResetStage(kLeverStage);
}

// Checks neither the candle nor the lever: the keypad's success alone ends the room.
void Level007Controller::CodeEntered() {
  RoomScript::PlaySound("PuzzleSolved");
  SwitchState(States::Complete);
  CompleteStage(kPasswordStage);
}

void Level007Controller::CompleteStateEnter() {
  // The lever's line used 0 and the keypad's 1, so the last line passes 2.
  CompleteRoom(_power02View.Get(), 2);
}

void RegisterLevel007Types() {
  engine::TypeRegistry::Component<Level007Controller>("Level007Controller");
}

}  // namespace BriskoGames::NolvexProject
