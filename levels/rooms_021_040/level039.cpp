/*
 * Runs two strands side by side. In one, catching the firefly hands over a filled jar that lights
 * two lamps, in either order; in the other, the first power line makes the keyboard button
 * touchable, the button opens the popup, and the right code moves the room to Complete whether or
 * not the lamps are lit. The firefly's flight is a component of its own, stepped in FixedUpdate
 * and sharing no state with the room's controller here.
 */
#include "levels/rooms_021_040/level039.h"

#include <cmath>
#include <numbers>

#include "engine/object.h"
#include "engine/time.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/rolling_digit_lock.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level039Controller::Describe(engine::TypeBuilder<Level039Controller>& type) {
  RoomController::Describe(type, {kJarStage, kRightLampStage, kLeftLampStage, kPasswordStage});
  type.Required("_power00View", &Level039Controller::_power00View)
      .Required("_power01View", &Level039Controller::_power01View)
      .Required("_fireflyReceiver", &Level039Controller::_fireflyReceiver)
      .Required("_jarFilledEntity", &Level039Controller::_jarFilledEntity)
      .Required("_rightLampReceiver", &Level039Controller::_rightLampReceiver)
      .Required("_leftLampReceiver", &Level039Controller::_leftLampReceiver)
      .Required("_rightLampView", &Level039Controller::_rightLampView)
      .Required("_leftLampView", &Level039Controller::_leftLampView)
      .Required("_lampRightEffect0", &Level039Controller::_lampRightEffect0)
      .Required("_lampRightEffect1", &Level039Controller::_lampRightEffect1)
      .Required("_lampLeftEffect0", &Level039Controller::_lampLeftEffect0)
      .Required("_lampLeftEffect1", &Level039Controller::_lampLeftEffect1)
      .Required("_keyboardPopupButton", &Level039Controller::_keyboardPopupButton)
      .Field("_keyboardPopupButtonLight", &Level039Controller::_keyboardPopupButtonLight)
      .Required("_keyboardPopup", &Level039Controller::_keyboardPopup)
      .Required("_keyboardController", &Level039Controller::_keyboardController);
}

void Level039Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 1); });
}

void Level039Controller::Activate() {
  SwitchState(States::Initial);
}

void Level039Controller::InitialStateEnter() {
  Actor* button = RequireActor(*_keyboardPopupButton);
  button->SetTouchable(false);
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level039Controller& room) {
                         room.Plug(0);
                         // The light is bound as an optional field, unlike the button itself, so a
                         // scene may leave it out.
                         if (View* light = room._keyboardPopupButtonLight.Get()) light->Show()->Execute();
                         // The line can arrive after completion has begun; without this check it
                         // would turn on again a button that Solved has already turned off.
                         if (!room.CompletionStarted()) RequireActor(*room._keyboardPopupButton)->SetTouchable(true);
                       }));

  _fireflyReceiver->OnEntityUsed(Guard(this, [](Level039Controller& room, Entity*) { room.FireflyCaught(); }));
  _rightLampReceiver->OnEntityUsed(Guard(this, [](Level039Controller& room, Entity*) {
    // The lamp's parts are gathered when the jar is used, so both lamps share LampLit and differ
    // only in this list and the stage.
    room.LampLit({room._rightLampReceiver.Get(), room._rightLampView.Get(), room._lampRightEffect0.Get(),
                  room._lampRightEffect1.Get(), kRightLampStage});
  }));
  _leftLampReceiver->OnEntityUsed(Guard(this, [](Level039Controller& room, Entity*) {
    room.LampLit({room._leftLampReceiver.Get(), room._leftLampView.Get(), room._lampLeftEffect0.Get(),
                  room._lampLeftEffect1.Get(), kLeftLampStage});
  }));

  _keyboardPopupButton->OnDown(Guard(this, [](Level039Controller& room, TapHandler*) {
    if (!room.CompletionStarted()) room.ShowPopup(room._keyboardPopup.Get());
  }));
  _keyboardController->OnSuccess(Guard(this, [](Level039Controller& room) { room.Solved(); }));
}

void Level039Controller::FireflyCaught() {
  // One jar, one firefly: the receiver goes with the firefly it sits on.
  _fireflyReceiver->SetEnabled(false);
  _fireflyReceiver->Actor()->Hide();
  // The empty jar has left its cell, so the filled one has a free cell to fly into; with the bar
  // full anyway, it waits where the firefly was for a tap.
  Entity& jar = *_jarFilledEntity;
  // The place is read at the moment of the catch, as the firefly keeps moving. The jar is put
  // there before it is activated, so it does not show up elsewhere first.
  jar.Owner()->SetPosition(_fireflyReceiver->Owner()->Position());
  jar.Owner()->SetActive(true);
  jar.Pickup();
  CompleteStage(kJarStage);
}

void Level039Controller::LampLit(const Lamp& lamp) {
  // Each lamp takes the jar once; the jar stays for the other lamp and leaves the bar at its
  // second use.
  lamp.receiver->SetEnabled(false);
  lamp.receiver->Actor()->SetTouchable(false);
  // The test counts uses and does not ask which lamp it is, so either order works: the first use
  // takes the count from 0 to 1 and sets the flag, the second takes it to 2 and leaves the flag
  // alone.
  if (++_lampsLit == 1) _jarFilledEntity->SetRemoveOnUse(true);
  if (lamp.effect0) lamp.effect0->Play();
  if (lamp.effect1) lamp.effect1->Play();
  lamp.lit->Show()->Execute();
  RoomScript::PlaySound("WindShort");
  CompleteStage(lamp.stage);
}

void Level039Controller::Solved() {
  // Touch goes off before the popup closes, so the button cannot bring the popup back while the
  // room completes.
  RequireActor(*_keyboardPopupButton)->SetTouchable(false);
  ClosePopup();
  PuzzleSolved(States::Complete, kPasswordStage);
}

// ---- Level039Firefly ----

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Wraps t into one period of the given length, which must not be 0. Because floor rounds down,
// negative values wrap upwards too: for t = -1 and length 4, floor(-0.25) is -1 and the result is
// 3.
float Repeat(float t, float length) {
  return t - std::floor(t / length) * length;
}

}  // namespace

void Level039Firefly::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
}

void Level039Firefly::Start() {
  // The starting place becomes the fixed centre of the flight; each step computes an offset from
  // it, so errors do not add up.
  _defaultPosition = Owner()->LocalPosition();
  _position = _defaultPosition;
  _scale = {1, 1, 1};
}

void Level039Firefly::FixedUpdate() {
  const float dt = engine::Time::DeltaTime();
  _scaleTimer = Repeat(_scaleTimer + 3 * dt, kTwoPi);
  // One loop takes 6π, about 19 seconds, and one pulse of the scale about 2. Wrapping at 2π causes
  // no jump because the sines and cosines below use whole multiples of the angle; a factor such as
  // 2.5 would break that.
  _flyTimer = Repeat(_flyTimer + dt / 3, kTwoPi);
  const float theta = _flyTimer - std::numbers::pi_v<float>;
  // With the timer at 0, theta is -π and the firefly is 1 unit to the right of its centre, at the
  // same height. At π/2, theta is -π/2 and the offset is (-0.2, -0.5).
  _position.x = _defaultPosition.x - std::cos(theta) - std::sin(3 * theta) / 5;
  _position.y = _defaultPosition.y + std::sin(theta) + 0.5f * std::sin(3 * theta);
  _position.z = _defaultPosition.z;
  // The height swings between 0.9 and 1.1, while x and z keep the 1 set in Start, replacing any
  // scale given in the scene.
  _scale.y = std::sin(_scaleTimer - std::numbers::pi_v<float>) / 10 + 1;
  Owner()->SetLocalPosition(_position);
  Owner()->SetLocalScale(_scale);
}

void RegisterLevel039Types() {
  engine::TypeRegistry::Component<Level039Controller>("Level039Controller");
  engine::TypeRegistry::Component<Level039Firefly>("Level039Firefly");
}

}  // namespace BriskoGames::NolvexProject
