#include "levels/rooms_021_040/level035.h"

#include <string>

#include "engine/animator.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/keyboard.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kVaseLoop = "WoodDragLoop";
constexpr const char* kEatTrigger = "Eat";
constexpr const char* kActivateTrigger = "Activate";
// Frame times summed in floating point fall a hair short of the pause they add up to.
constexpr double kTimerSlack = 1e-6;

}  // namespace

void Level035Bursts::Tap() {
  _timer = 0;
  _dirty = true;
  ++_value;
}

std::optional<char16_t> Level035Bursts::Step(double dt) {
  if (!_dirty) return std::nullopt;
  _timer += dt;
  if (_timer + kTimerSlack < kPause) return std::nullopt;
  const auto digit = static_cast<char16_t>(u'0' + _value);
  Clear();
  return digit;
}

void Level035Bursts::Clear() {
  _value = 0;
  _dirty = false;
  _timer = 0;
}

void Level035Controller::Describe(engine::TypeBuilder<Level035Controller>& type) {
  RoomController::Describe(type, {kMoveVaseStage, kUseCheeseStage, kUseCrystalStage, kPasswordStage});
  type.Required("_power00View", &Level035Controller::_power00View)
      .Required("_power01View", &Level035Controller::_power01View)
      .Required("_keyboardController", &Level035Controller::_keyboardController)
      .Required("_buttonHandler", &Level035Controller::_buttonHandler)
      .Required("_vaseHandler", &Level035Controller::_vaseHandler)
      .Required("_holeReceiver", &Level035Controller::_holeReceiver)
      .Required("_holeAnimator", &Level035Controller::_holeAnimator)
      .Required("_owlReceiver", &Level035Controller::_owlReceiver)
      .Required("_crystalView", &Level035Controller::_crystalView)
      .Required("_owlCrystalEffect", &Level035Controller::_owlCrystalEffect)
      .Required("_owlAnimator", &Level035Controller::_owlAnimator)
      .Method("ShowHint", &Level035Controller::ShowHint)
      .OnBound([](Level035Controller& room, engine::LoadCheck& check) {
        // The hint taps the rhythm it holds: a code box with another code could never be opened by it.
        std::u16string rhythm;
        for (int digit : kRhythm) rhythm += static_cast<char16_t>(u'0' + digit);
        if (room._keyboardController && room._keyboardController->ValidPassword() != rhythm) {
          check.Fail("_keyboardController", "the code box's code is not the rhythm the hint taps");
        }
        if (room._powerPluggedEffects.size() < 2) check.Fail("_powerPluggedEffects", "two plug effects");
      });
}

void Level035Controller::Start() {
  AddRoomState(
      States::Initial, [this] { InitialStateEnter(); }, [this] { InitialStateUpdate(); });
  AddRoomState(States::Complete, [this] {
    _vaseSound.Stop();
    CompleteRoom(_power01View.Get(), 1);
  });
}

void Level035Controller::Activate() {
  _vaseSound.Start(kVaseLoop);
  SwitchState(States::Initial);
}

void Level035Controller::InitialStateEnter() {
  _vaseHandler->OnDragComplete(
      Guard(this, [](Level035Controller& room, DragPathHandler* vase) { room.VaseReleased(*vase); }));
  _vaseHandler->OnPositionChanged(
      Guard(this, [](Level035Controller& room, DragPathHandler*, float speed) { room._vaseSound.SetSpeed(speed); }));
  _holeReceiver->OnEntityUsed(Guard(this, [](Level035Controller& room, Entity*) { room.CheeseUsed(); }));
  _owlReceiver->OnEntityUsed(Guard(this, [](Level035Controller& room, Entity*) {
    room.PlaceItem(room._owlReceiver.Get(), room._crystalView.Get(), kUseCrystalStage,
                   Guard(&room, [](Level035Controller& r) { r.CrystalShown(); }));
  }));
  _buttonHandler->OnDown(Guard(this, [](Level035Controller& room, TapHandler*) { room.TapButton(); }));
  _keyboardController->OnSuccess(Guard(this, [](Level035Controller& room) { room.Solved(); }));
  ArmKeypad(_power00View.Get(), 0, _keyboardController.Get());
}

void Level035Controller::InitialStateUpdate() {
  const std::optional<char16_t> digit = _bursts.Step(engine::Time::DeltaTime());
  if (!digit) return;
  // A code box still dark, or one already solved, lets the digit go by.
  _keyboardController->EnterSymbol(*digit);
  RoomScript::PlaySound("Lever");
}

void Level035Controller::TapButton() {
  RoomScript::PlaySound("Click");
  engine::SceneObject* button = _buttonHandler->Owner();
  engine::Tweens::Complete(button);
  engine::Tweens::PunchScale(button, kPunch, kPunchTime, 0, 1);
  _bursts.Tap();
}

void Level035Controller::VaseReleased(DragPathHandler& vase) {
  // Let go anywhere, the vase goes on to its end; the node is made current here so that the
  // settle glides there rather than back.
  (void)vase.MoveToNode(vase.GetNodeByName(kFinalNode), 0);
  RoomScript::SettleOnNode(vase, kVaseSecondsPerUnit,
                           Guard(this, [](Level035Controller& room, const std::string&) { room.VaseArrived(); }));
  CompleteStage(kMoveVaseStage);
}

void Level035Controller::VaseArrived() {
  // Its work done, the vase stays aside: a later drag would start its glide, and the hole's
  // opening, once more.
  if (_vaseSettled) return;
  _vaseSettled = true;
  if (Actor* vase = _vaseHandler->Actor()) vase->SetTouchable(false);
  _vaseSound.Stop(true);
  _holeReceiver->Actor()->SetTouchable(true);
}

void Level035Controller::CheeseUsed() {
  _holeReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("MouseSqueak");
  _holeAnimator->SetTrigger(kEatTrigger);
  CompleteStage(kUseCheeseStage);
}

void Level035Controller::CrystalShown() {
  _owlCrystalEffect->Play();
  _owlAnimator->SetTrigger(kActivateTrigger);
  RoomScript::PlaySound("MetalCreak");
}

void Level035Controller::Solved() {
  if (_solved) return;
  _solved = true;
  if (Actor* button = _buttonHandler->Actor()) button->SetTouchable(false);
  _bursts.Clear();
  PuzzleSolved(States::Complete, kPasswordStage);
}

void Level035Controller::ShowHint() {
  if (_solved || CompletionStarted() || _demonstrating) return;
  StartRoutine(TapDemonstration());
}

engine::Routine Level035Controller::TapDemonstration() {
  _demonstrating = true;
  // A crystal spent before the box has power still buys the code: the taps wait for the line.
  while (_keyboardController->GetState() != KeyboardController::State::RequestPassword) {
    if (_solved) {
      _demonstrating = false;
      co_return;
    }
    co_yield nullptr;
  }
  // The player's half-typed code and open burst would spoil the first digit.
  _bursts.Clear();
  _keyboardController->Reset();
  for (std::size_t d = 0; d < kRhythm.size(); ++d) {
    if (d > 0) co_yield engine::WaitForSeconds{kDigitGap};
    for (int tap = 0; tap < kRhythm[d]; ++tap) {
      if (tap > 0) co_yield engine::WaitForSeconds{kTapGap};
      if (_solved) {
        _demonstrating = false;
        co_return;
      }
      TapButton();
    }
  }
  _demonstrating = false;
}

void RegisterLevel035Types() {
  engine::TypeRegistry::Component<Level035Controller>("Level035Controller");
}

}  // namespace BriskoGames::NolvexProject
