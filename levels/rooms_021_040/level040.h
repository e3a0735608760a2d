#pragma once
// Room 40: a steel shield on the wall is held by three pins; the screwdriver takes them out one
// after the other, and a tap then swings the shield aside on its corner bolt. Behind it the lit
// button shows a sliding pipe board; solved, it powers the switcher over the door, which raises
// the lattice in front of the door, and with the lattice up the lock opens. No last line.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class EntityReceiver;
class MazePuzzleController;
class Popup;
class PowerView;
class SpriteView;
class TapHandler;
class View;

class Level040Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kPins = 3;
  // The shield swings the short way round, a little past its rest, and settles.
  static constexpr engine::Vec3 kShieldOpened{0, 0, -230};
  static constexpr float kShieldSwingTime = 1;
  static constexpr float kLatticeRaisedY = 4.62f;
  static constexpr float kLatticeRiseTime = 2;
  static constexpr float kLatticeOvershoot = 1;
  static constexpr float kPluggingDelay = 0.3f;
  // Plug effects: the maze button's line, the switcher's line, and the two the switcher sets off.
  static constexpr int kButtonPlug = 0;
  static constexpr int kSwitcherPlug = 1;
  static constexpr std::array<int, 2> kSwitchedPlugs{2, 3};

  static constexpr const char* kScrewStage = "UseScrew";
  static constexpr const char* kShieldStage = "OpenShield";
  static constexpr const char* kPuzzleStage = "SolvePuzzle";
  static constexpr const char* kSwitcherStage = "UseSwitcher";

  static void Describe(engine::TypeBuilder<Level040Controller>& type);

  void Start() override;
  void Activate() override;

  int PinsOut() const { return _pinsOut; }
  bool LatticeRaised() const { return _latticeRaised; }

 private:
  void InitialStateEnter();
  void Unscrew();
  // Takes out the next pin; with none left the shield takes its click.
  void TakeOutPin();
  void ShieldClicked();
  void BoardSolved();
  void SwitcherPressed();
  void SwitcherOn();

  engine::Handle<PowerView> _power00View;  // to the maze button behind the shield
  engine::Handle<PowerView> _power01View;  // from the maze button to the switcher
  engine::Handle<EntityReceiver> _shieldReceiver;
  engine::Handle<SpriteView> _pin00;
  engine::Handle<SpriteView> _pin01;
  engine::Handle<SpriteView> _pin02;
  engine::Handle<TapHandler> _shieldHandler;
  engine::Handle<TapHandler> _puzzleButtonHandler;
  engine::Handle<View> _puzzleButtonLight;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<MazePuzzleController> _puzzleController;
  engine::Handle<TapHandler> _switcherHandler;
  engine::Handle<SpriteView> _switcherOff;
  engine::Handle<SpriteView> _switcherOn;
  engine::Handle<Actor> _latticeActor;

  BoardButton _board;
  int _pinsOut = 0;
  bool _latticeRaised = false;
};

// Makes room 40's controller known to scene data.
void RegisterLevel040Types();

}  // namespace BriskoGames::NolvexProject
