/*
 * Runs the room as a chain of callbacks in which each step arms the next. The screwdriver starts
 * the pins' removal, the last pin enables the shield's tap, the finished swing lights the board
 * button, the solved board sends the second line out, and that line's end makes the switcher
 * touchable. The order is thus held by which handlers are enabled or touchable, while the two room
 * states mark only the beginning and the end. _pinsOut carries the progress from one pin's
 * callback to the next.
 */
#include "levels/rooms_021_040/level040.h"

#include <string>

#include "engine/ease.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// _puzzleButtonLight is bound with Field where the other handles use Required, and this file never
// dereferences it: it is only handed on to the board button.
void Level040Controller::Describe(engine::TypeBuilder<Level040Controller>& type) {
  RoomController::Describe(type, {kScrewStage, kShieldStage, kPuzzleStage, kSwitcherStage});
  type.Required("_power00View", &Level040Controller::_power00View)
      .Required("_power01View", &Level040Controller::_power01View)
      .Required("_shieldReceiver", &Level040Controller::_shieldReceiver)
      .Required("_pin00", &Level040Controller::_pin00)
      .Required("_pin01", &Level040Controller::_pin01)
      .Required("_pin02", &Level040Controller::_pin02)
      .Required("_shieldHandler", &Level040Controller::_shieldHandler)
      .Required("_puzzleButtonHandler", &Level040Controller::_puzzleButtonHandler)
      .Field("_puzzleButtonLight", &Level040Controller::_puzzleButtonLight)
      .Required("_puzzlePopup", &Level040Controller::_puzzlePopup)
      .Required("_puzzleController", &Level040Controller::_puzzleController)
      .Required("_switcherHandler", &Level040Controller::_switcherHandler)
      .Required("_switcherOff", &Level040Controller::_switcherOff)
      .Required("_switcherOn", &Level040Controller::_switcherOn)
      .Required("_latticeActor", &Level040Controller::_latticeActor)
      .OnBound([](Level040Controller& room, engine::LoadCheck& check) {
        // The switcher sets off two effects with one delayed sound, not through Plug.
        for (int k : kSwitchedPlugs) {
          const auto index = static_cast<std::size_t>(k);
          // The size test has to come first, because the second operand indexes the list. With
          // three effects bound, 2 passes and 3 is reported here. SwitcherPressed relies on this
          // and indexes without a test of its own.
          if (index >= room._powerPluggedEffects.size() || !room._powerPluggedEffects[index]) {
            check.Fail("_powerPluggedEffects", "the switcher's effect " + std::to_string(k) + " is missing");
          }
        }
      });
}

void Level040Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(nullptr); });
}

void Level040Controller::Activate() {
  SwitchState(States::Initial);
}

// The first line's end does no more than set off its plug effect. Nothing here waits for it, so
// the pins can be worked on while the line still fills.
void Level040Controller::InitialStateEnter() {
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level040Controller& room) { room.Plug(kButtonPlug); }));

  // The button lights and takes touches once the shield has swung clear of it; from the solve on
  // it takes none.
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), _puzzleButtonLight.Get()}, *_puzzleController,
             Guard(this, [](Level040Controller& room) { room.BoardSolved(); }),
             {.boardStage = kPuzzleStage, .silent = true});

  // The pins hold the shield: it ignores taps until the last one is out.
  _shieldHandler->OnClick(Guard(this, [](Level040Controller& room, TapHandler*) { room.ShieldClicked(); }));
  _shieldHandler->SetEnabled(false);
  _shieldReceiver->OnEntityUsed(Guard(this, [](Level040Controller& room, Entity*) { room.Unscrew(); }));

  // The press is hooked up now, but the switcher's actor stays untouchable until BoardSolved's
  // line has arrived.
  _switcherHandler->OnDown(Guard(this, [](Level040Controller& room, TapHandler*) { room.SwitcherPressed(); }));
  _switcherHandler->Actor()->SetTouchable(false);
}

// The stage counts as done as soon as the screwdriver is used, while the pins are still coming
// out. With the receiver off, the chain in TakeOutPin is started only once.
void Level040Controller::Unscrew() {
  // The shield takes the screwdriver once.
  _shieldReceiver->SetEnabled(false);
  CompleteStage(kScrewStage);
  TakeOutPin();
}

// Calls itself again from each pin's Hide. At _pinsOut 0 it hides _pin00, whose completion raises
// the count to 1 and hides _pin01, then 2 and _pin02; at 3 it enables the shield and ends. The
// count rises when a pin has gone, not when it starts to go.
void Level040Controller::TakeOutPin() {
  const std::array<SpriteView*, kPins> pins{_pin00.Get(), _pin01.Get(), _pin02.Get()};
  // This test must stand before the indexing below: at 3 there is no pin left in the array.
  if (_pinsOut == kPins) {
    _shieldHandler->SetEnabled(true);
    return;
  }
  RoomScript::PlaySound("NutUnscrew");
  pins[static_cast<std::size_t>(_pinsOut)]
      ->Hide()
      ->OnComplete(Guard(this,
                         [](Level040Controller& room) {
                           ++room._pinsOut;
                           room.TakeOutPin();
                         }))
      ->Execute();
}

void Level040Controller::ShieldClicked() {
  // Swung, the shield is done with: it takes no touch again and hides nothing behind its collider.
  // (Restoring a collider size that no press ever saved would shrink it to nothing instead.)
  _shieldHandler->SetEnabled(false);
  _shieldHandler->Actor()->SetTouchable(false);
  CompleteStage(kShieldStage);
  // -230 degrees about z is the same resting orientation as 130. OutBack carries the shield past
  // that angle and back, so the button is lit after the shield has settled and not when it first
  // passes the angle.
  engine::Tweens::LocalRotate(_shieldHandler->Owner(), kShieldOpened, kShieldSwingTime)
      .SetEase(engine::Ease::OutBack)
      .OnComplete(Guard(this, [](Level040Controller& room) { room._board.Light(); }));
}

// The switcher becomes touchable in the line's callback, together with its plug effect, so it
// cannot be pressed while the power is still on its way.
void Level040Controller::BoardSolved() {
  RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level040Controller& room) {
                         room.Plug(kSwitcherPlug);
                         room._switcherHandler->Actor()->SetTouchable(true);
                       }));
}

void Level040Controller::SwitcherPressed() {
  // One press: the handler goes off with it.
  _switcherHandler->SetEnabled(false);
  RoomScript::PlaySound("Lever");
  _switcherOff->Hide()->Execute();
  for (int k : kSwitchedPlugs) _powerPluggedEffects[static_cast<std::size_t>(k)]->Play();
  // One sound serves both effects. They start at once, the sound 0.3 s later.
  RoomScript::PlaySound("PowerPlugging")->SetDelay(kPluggingDelay);
  // The lattice waits until the "on" sprite has finished showing, whereas the stage is completed
  // right at the press.
  _switcherOn->Show()->OnComplete(Guard(this, [](Level040Controller& room) { room.SwitcherOn(); }))->Execute();
  CompleteStage(kSwitcherStage);
}

void Level040Controller::SwitcherOn() {
  RoomScript::PlaySound("Gears");
  engine::Tweens::LocalMoveY(_latticeActor->Transform(), kLatticeRaisedY, kLatticeRiseTime)
      .SetEase(engine::Ease::OutBack, kLatticeOvershoot)
      .OnComplete(Guard(this, [](Level040Controller& room) {
        // Set before the switch, so that whatever entering Complete runs already finds the lattice
        // raised.
        room._latticeRaised = true;
        room.SwitchState(States::Complete);
      }));
}

void RegisterLevel040Types() {
  // The string is the name the component is registered under for scene data, so it has to stay in
  // step with the scenes even if the class is renamed.
  engine::TypeRegistry::Component<Level040Controller>("Level040Controller");
}

}  // namespace BriskoGames::NolvexProject
