#pragma once
// Room 22: the button beside the wall cabinet shows a sliding pipe board; solved, the cabinet's
// small door opens on a knife. The knife cuts the crystal free from the dresser into the
// inventory; in its socket the crystal powers the twin disks and the second socket. Each tap on a
// disk turns both, by different steps of an eighth; with both on their marks a line runs to the
// flower, which opens on a second crystal, and that crystal's socket powers the lock. A bought
// hint turns the disks onto their marks itself.
#include <array>

#include "core/hints.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class MazePuzzleController;
class Popup;
class PowerView;
class PrefabLoader;
class TapHandler;
class View;

class Level022Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // A disk at position p stands at 45 p degrees; positions count eighths of a turn.
  static constexpr int kPositions = 8;
  static constexpr float kStepDegrees = 45;
  static constexpr float kTurnTime = 0.5f;
  static constexpr int kDisk00Start = 1;
  static constexpr int kDisk01Start = 7;
  // A tap on this disk moves the first disk 2 on and the second 3 back; a tap on the other moves
  // the first 1 back and the second 2 on.
  static constexpr const char* kPassDisk = "PassDisk00";
  // The flower opens, and its crystal shows, this long after the line has reached it.
  static constexpr float kFlowerDelay = 1;

  static constexpr const char* kPuzzleButtonStage = "PuzzleButton";
  static constexpr const char* kKnifeStage = "UseKnife";
  static constexpr const char* kCrystalStage = "UseCrystal";
  static constexpr const char* kDisksStage = "SolvePuzzle";
  static constexpr const char* kCrystal2Stage = "UseCrystal2";

  static void Describe(engine::TypeBuilder<Level022Controller>& type);

  void Start() override;
  void Activate() override;

  // Turns both disks onto their marks and then checks them, as a tap's turn ends. Bought before
  // the disks have power it waits for it; once they are solved it does nothing.
  void ShowHint() override;

  // The down handler of both disks.
  void RotateDisk(TapHandler& disk);
  // After a turn: both on their marks solve the disks, once; otherwise they take taps again.
  void RotationComplete();

  int Disk00Position() const { return _disk00Rotation; }
  int Disk01Position() const { return _disk01Rotation; }
  bool DisksSolved() const { return _disksSolved; }

 private:
  void InitialStateEnter();
  void BoardSolved();
  void KnifeUsed();
  void CrystalPlaced();
  void DisksPowered();
  void FlowerPowered();
  void SetDisksTouchable(bool touchable) const;
  // Both disks turn to their positions; `turned` runs once, as the second turn ends.
  void TurnDisks(Action turned);

  engine::Handle<PowerView> _power00View;  // from the first crystal's socket to the junction
  engine::Handle<PowerView> _power01View;  // from the junction to the disks
  engine::Handle<PowerView> _power02View;  // from the junction to the second socket
  engine::Handle<PowerView> _power03View;  // from the second socket to the lock
  engine::Handle<PowerView> _power04View;  // from the disks to the flower
  engine::Handle<PrefabLoader> _effect00;  // the dresser crystal's glow
  engine::Handle<PrefabLoader> _effect01;  // the first socket's glow
  engine::Handle<PrefabLoader> _effect02;  // the second socket's glow
  engine::Handle<TapHandler> _disk00Handler;
  engine::Handle<TapHandler> _disk01Handler;
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<MazePuzzleController> _puzzleController;
  engine::Handle<View> _puzzleDoorClosed;
  engine::Handle<View> _puzzleDoorOpened;
  engine::Handle<Actor> _knifeActor;
  engine::Handle<View> _flowerClosed;
  engine::Handle<View> _flowerOpened;
  engine::Handle<View> _crystalFlower;
  engine::Handle<EntityReceiver> _crystalPlace02Receiver;
  engine::Handle<View> _crystalPlaced00;
  engine::Handle<EntityReceiver> _crystalPlace01Receiver;
  engine::Handle<View> _crystalPlaced01;
  engine::Handle<EntityReceiver> _dresserCrystalReceiver;
  engine::Handle<Entity> _dresserCrystal;

  BoardButton _board;
  int _disk00Rotation = kDisk00Start;
  int _disk01Rotation = kDisk01Start;
  // The first solving check wins: a tap's turn and a hint's turn may both end on the marks.
  bool _disksSolved = false;
  bool _disksPowered = false;
  bool _hintWaiting = false;
};

// Makes room 22's controller known to scene data.
void RegisterLevel022Types();

}  // namespace BriskoGames::NolvexProject
