#pragma once
// Room 19: the book's cover is a hexagonal power board; solved, the book opens on a key and a
// sketch. The key opens the box, which slides aside off a crystal; the crystal in its place
// powers the button of the on/off grid on the door, and the grid lit as the sketch shows powers
// the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class JapPuzzleController;
class Popup;
class PowerPuzzleController;
class PowerView;
class TapHandler;
class View;

class Level019Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // Where the key slides the box, in its parent's units.
  static constexpr engine::Vec3 kBoxAside{-2.245f, -2.018f, -0.5f};
  static constexpr float kBoxTime = 1;

  static constexpr const char* kBookStage = "BookPuzzle";
  static constexpr const char* kKeyStage = "UseKey";
  static constexpr const char* kCrystalStage = "UseCrystal";
  static constexpr const char* kDoorButtonStage = "DoorButton";
  static constexpr const char* kDoorBoardStage = "DoorPuzzle";

  static void Describe(engine::TypeBuilder<Level019Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void BookOpened();
  void KeyUsed();
  void CrystalUsed();

  engine::Handle<PowerView> _power00View;  // from the crystal's place to the door board's button
  engine::Handle<PowerView> _power01View;  // from the door board's button to the lock
  engine::Handle<PowerPuzzleController> _bookPuzzleController;
  engine::Handle<JapPuzzleController> _doorPuzzleController;
  engine::Handle<Popup> _bookPuzzlePopup;
  engine::Handle<Popup> _bookPopup;
  engine::Handle<Popup> _doorPuzzlePopup;
  engine::Handle<TapHandler> _bookPuzzleHandler;
  engine::Handle<TapHandler> _doorPuzzleButtonHandler;
  engine::Handle<View> _doorPuzzleButtonView;  // the button's light
  // The open book in the room: a tap shows its close-up again (the key may still lie in it).
  engine::Handle<TapHandler> _bookOpenedHandler;
  engine::Handle<Actor> _keyActor;
  engine::Handle<Actor> _crystalActor;
  engine::Handle<Actor> _bookPuzzleActor;
  engine::Handle<Actor> _boxActor;
  engine::Handle<View> _bookClosedView;
  engine::Handle<View> _bookOpenedView;
  engine::Handle<View> _keyView;
  engine::Handle<View> _crystalPlaceView;
  engine::Handle<EntityReceiver> _boxReceiver;
  engine::Handle<EntityReceiver> _crystalPlaceReceiver;
  BoardButton _book;
  BoardButton _door;
  bool _bookOpened = false;
};

// Makes room 19's controller known to scene data.
void RegisterLevel019Types();

}  // namespace BriskoGames::NolvexProject
