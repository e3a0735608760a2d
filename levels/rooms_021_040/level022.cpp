/*
 * Drives room 22 through callbacks, with three flags and two disk positions as its own state. The
 * board, the knife and the first crystal follow one another, and the crystal's line then forks to
 * the disks and the second socket. Taps and the hint both change the disk positions and go through
 * TurnDisks to RotationComplete, the one place that decides whether the disks are solved.
 * _disksPowered holds back taps and hint alike until the line arrives, and _disksSolved ends both.
 * Start registers the states, so it must come before Activate.
 */
#include "levels/rooms_021_040/level022.h"

#include <utility>

#include "core/utilities.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

// Plug effects, one for each line that ends at something it powers.
constexpr int kDisksPlug = 0;
constexpr int kSocketPlug = 1;
constexpr int kFlowerPlug = 2;
// This one goes to CompleteRoom together with the last line, while the other three are passed to
// Plug.
constexpr int kLockPlug = 3;

// C++ gives a negative remainder for a negative position, hence the second step: -1 % 8 is -1, and
// adding 8 gives 7, the place one step back from 0. A position of 9 comes out as 1.
int Wrap(int position) {
  constexpr int n = Level022Controller::kPositions;
  return (position % n + n) % n;
}

}  // namespace

void Level022Controller::Describe(engine::TypeBuilder<Level022Controller>& type) {
  RoomController::Describe(type, {kPuzzleButtonStage, kKnifeStage, kCrystalStage, kDisksStage, kCrystal2Stage});
  type.Required("_power00View", &Level022Controller::_power00View)
      .Required("_power01View", &Level022Controller::_power01View)
      .Required("_power02View", &Level022Controller::_power02View)
      .Required("_power03View", &Level022Controller::_power03View)
      .Required("_power04View", &Level022Controller::_power04View)
      .Required("_effect00", &Level022Controller::_effect00)
      .Required("_effect01", &Level022Controller::_effect01)
      .Required("_effect02", &Level022Controller::_effect02)
      .Required("_disk00Handler", &Level022Controller::_disk00Handler)
      .Required("_disk01Handler", &Level022Controller::_disk01Handler)
      .Required("_puzzleButtonHandler", &Level022Controller::_puzzleButtonHandler)
      .Required("_puzzlePopup", &Level022Controller::_puzzlePopup)
      .Required("_puzzleController", &Level022Controller::_puzzleController)
      .Required("_puzzleDoorClosed", &Level022Controller::_puzzleDoorClosed)
      .Required("_puzzleDoorOpened", &Level022Controller::_puzzleDoorOpened)
      .Required("_knifeActor", &Level022Controller::_knifeActor)
      .Required("_flowerClosed", &Level022Controller::_flowerClosed)
      .Required("_flowerOpened", &Level022Controller::_flowerOpened)
      .Required("_crystalFlower", &Level022Controller::_crystalFlower)
      .Required("_crystalPlace02Receiver", &Level022Controller::_crystalPlace02Receiver)
      .Required("_crystalPlaced00", &Level022Controller::_crystalPlaced00)
      .Required("_crystalPlace01Receiver", &Level022Controller::_crystalPlace01Receiver)
      .Required("_crystalPlaced01", &Level022Controller::_crystalPlaced01)
      .Required("_dresserCrystalReceiver", &Level022Controller::_dresserCrystalReceiver)
      .Required("_dresserCrystal", &Level022Controller::_dresserCrystal)
      .Method("ShowHint", &Level022Controller::ShowHint)
      .OnBound([](Level022Controller& room, engine::LoadCheck& check) {
        // RotateDisk tells the disks apart by this name alone. Under another name both disks would
        // take the step of 1 back and 2 on, and from the start at 1 and 7 that never brings both
        // to 0: one tap gives 0 and 1, and the first disk returns to 0 only eight taps later, with
        // the second at 1 again.
        const TapHandler* pass = room._disk00Handler.Get();
        if (pass && pass->Owner()->Name() != kPassDisk) {
          check.Fail("_disk00Handler",
                     std::string("the disk that takes the long step must be named \"") + kPassDisk + "\"");
        }
      });
}

void Level022Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power03View.Get(), kLockPlug); });
}

void Level022Controller::Activate() {
  SwitchState(States::Initial);
}

void Level022Controller::InitialStateEnter() {
  _disk00Rotation = kDisk00Start;
  _disk01Rotation = kDisk01Start;
  SetDisksTouchable(false);
  for (TapHandler* disk : {_disk00Handler.Get(), _disk01Handler.Get()}) {
    disk->OnDown(Guard(this, [](Level022Controller& room, TapHandler* tapped) { room.RotateDisk(*tapped); }));
  }
  _crystalFlower->Actor()->Hide();
  // BoardSolved makes the knife touchable once the cabinet's open door has been shown.
  _knifeActor->SetTouchable(false);

  _crystalPlace02Receiver->OnEntityUsed(Guard(this, [](Level022Controller& room, Entity*) { room.CrystalPlaced(); }));
  _crystalPlace01Receiver->OnEntityUsed(Guard(this, [](Level022Controller& room, Entity*) {
    room.PlaceItem(room._crystalPlace01Receiver.Get(), room._crystalPlaced01.Get(), kCrystal2Stage,
                   Guard(&room, [](Level022Controller& r) {
                     r._effect02->Show();
                     r.SwitchState(States::Complete);
                   }));
  }));
  _dresserCrystalReceiver->OnEntityUsed(Guard(this, [](Level022Controller& room, Entity*) { room.KnifeUsed(); }));

  // The button needs no line: lit from the start, shut once the board is solved.
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), nullptr}, *_puzzleController,
             Guard(this, [](Level022Controller& room) { room.BoardSolved(); }),
             {.boardStage = kPuzzleButtonStage, .silent = true});
  _board.Light();
}

void Level022Controller::BoardSolved() {
  RoomScript::PlaySound("WoodCreak");
  _puzzleDoorClosed->Hide()->Execute();
  _puzzleDoorOpened->Show()
      ->OnComplete(Guard(this, [](Level022Controller& room) { room._knifeActor->SetTouchable(true); }))
      ->Execute();
}

// Each target takes its item once: its actor goes untouchable at the first use.

void Level022Controller::KnifeUsed() {
  _dresserCrystalReceiver->Actor()->SetTouchable(false);
  _effect00->Hide();
  // The knife is used up, so its cell is free for the crystal; with every cell full the crystal
  // stays on the dresser, free now, for a tap.
  _dresserCrystal->Pickup();
  CompleteStage(kKnifeStage);
}

void Level022Controller::CrystalPlaced() {
  PlaceItem(
      _crystalPlace02Receiver.Get(), _crystalPlaced00.Get(), kCrystalStage, Guard(this, [](Level022Controller& room) {
        room._effect01->Show();
        // The line forks here: once the junction is reached, both branches start together and
        // neither waits for the other.
        RoomScript::PlayLine(room._power00View.Get(), Guard(&room, [](Level022Controller& r) {
                               RoomScript::PlayLine(r._power01View.Get(), Guard(&r, [](Level022Controller& q) {
                                                      q.Plug(kDisksPlug);
                                                      q.DisksPowered();
                                                    }));
                               RoomScript::PlayLine(r._power02View.Get(),
                                                    Guard(&r, [](Level022Controller& q) { q.Plug(kSocketPlug); }));
                             }));
      }));
}

void Level022Controller::DisksPowered() {
  _disksPowered = true;
  // Solved disks take no taps, whatever powers them late.
  if (!_disksSolved) SetDisksTouchable(true);
  // A hint bought early is played now. _disksPowered has to be set before this call, or ShowHint
  // would only put the hint back to waiting.
  if (_hintWaiting) {
    _hintWaiting = false;
    ShowHint();
  }
}

void Level022Controller::SetDisksTouchable(bool touchable) const {
  _disk00Handler->Actor()->SetTouchable(touchable);
  _disk01Handler->Actor()->SetTouchable(touchable);
}

void Level022Controller::RotateDisk(TapHandler& disk) {
  // Touchability shuts the disks while they turn; a press already under way in that frame ends here.
  if (_disksSolved || !_disksPowered) return;
  RoomScript::PlaySound("Clockword");
  SetDisksTouchable(false);
  // From the start at 1 and 7, a tap on PassDisk00 gives 3 and 4, and a tap on the other disk
  // gives 0 and 1. The steps simply add up, so the order of taps does not matter: seven on each
  // disk give 1 + 14 - 7 = 8 and 7 - 21 + 14 = 0, which both wrap to 0.
  if (disk.Owner()->Name() == kPassDisk) {
    _disk00Rotation = Wrap(_disk00Rotation + 2);
    _disk01Rotation = Wrap(_disk01Rotation - 3);
  } else {
    _disk00Rotation = Wrap(_disk00Rotation - 1);
    _disk01Rotation = Wrap(_disk01Rotation + 2);
  }
  TurnDisks(Guard(this, [](Level022Controller& room) { room.RotationComplete(); }));
}

// Turns to the stored positions, so a caller must set them first; position 3, for example, stands
// at 135 degrees. Both turns last the same 0.5 s, which lets one callback on the second stand for
// the pair.
void Level022Controller::TurnDisks(Action turned) {
  engine::Tweens::LocalRotate(_disk00Handler->Owner(), {0, 0, kStepDegrees * _disk00Rotation}, kTurnTime);
  engine::Tweens::LocalRotate(_disk01Handler->Owner(), {0, 0, kStepDegrees * _disk01Rotation}, kTurnTime)
      .OnComplete(std::move(turned));
}

void Level022Controller::RotationComplete() {
  // A hint during a tap's turn sets both positions to 0, so the end of the tap's turn already
  // finds the disks solved. The end of the hint's turn must then not mark the stage or play the
  // line a second time.
  if (_disksSolved) return;
  if (_disk00Rotation != 0 || _disk01Rotation != 0) {
    SetDisksTouchable(true);
    return;
  }
  _disksSolved = true;
  SetDisksTouchable(false);
  CompleteStage(kDisksStage);
  RoomScript::PlayLine(_power04View.Get(), Guard(this, [](Level022Controller& room) { room.FlowerPowered(); }));
}

void Level022Controller::FlowerPowered() {
  Plug(kFlowerPlug);
  _flowerClosed->Hide()->SetDelay(kFlowerDelay)->Execute();
  _flowerOpened->Show()->SetDelay(kFlowerDelay)->Execute();
  // The actor has been hidden since the room began, so it is shown first; the delay on the view
  // then keeps the crystal in step with the flower.
  _crystalFlower->Actor()->Show();
  _crystalFlower->Show()->SetDelay(kFlowerDelay)->Execute();
  RoomScript::PlaySound("BoxUnlock")->SetDelay(kFlowerDelay);
}

void Level022Controller::ShowHint() {
  if (_disksSolved || CompletionStarted()) return;
  if (!_disksPowered) {
    _hintWaiting = true;
    return;
  }
  _disk00Rotation = 0;
  _disk01Rotation = 0;
  TurnDisks(Guard(this, [](Level022Controller& room) { room.RotationComplete(); }));
}

void RegisterLevel022Types() {
  engine::TypeRegistry::Component<Level022Controller>("Level022Controller");
}

}  // namespace BriskoGames::NolvexProject
