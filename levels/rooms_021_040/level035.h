#pragma once
// Room 35: the code is tapped on one big button, each digit a burst of taps that a half-second
// pause ends; a code box takes the digits once the first line has reached it. The vase slides
// aside to free the mouse hole; fed the cheese, the mouse pushes out a crystal, and the crystal
// in the owl's chest lights the plaque under it with the code as groups of dots. A bought hint
// taps the code's rhythm on the button.
#include <array>
#include <optional>

#include "core/popups.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Animator;
}

namespace BriskoGames::NolvexProject {

class DragPathHandler;
class EntityReceiver;
class KeyboardController;
class PowerView;
class TapHandler;
class View;

// Taps gathered into digits: a burst is open from its first tap until a pause of kPause in frame
// time, whatever the frame rate; the burst's tap count is its digit.
class Level035Bursts {
 public:
  static constexpr double kPause = 0.5;

  void Tap();
  // Advances the open burst by one frame; the digit ('0' + taps) when the pause has ended it.
  std::optional<char16_t> Step(double dt);
  // Drops an open burst unentered.
  void Clear();

  int Value() const { return _value; }
  bool Dirty() const { return _dirty; }

 private:
  int _value = 0;
  bool _dirty = false;
  double _timer = 0;
};

class Level035Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  // The code the hint taps; the code box's code in the template must be the same.
  static constexpr std::array<int, 3> kRhythm = {3, 1, 4};
  static constexpr float kTapGap = 0.3f;
  static constexpr float kDigitGap = 1;
  static constexpr float kVaseSecondsPerUnit = 1;
  static constexpr engine::Vec3 kPunch{-0.3f, -0.3f, -0.3f};
  static constexpr float kPunchTime = 0.3f;
  static constexpr const char* kFinalNode = "final";

  static constexpr const char* kMoveVaseStage = "MoveVase";
  static constexpr const char* kUseCheeseStage = "UseCheese";
  static constexpr const char* kUseCrystalStage = "UseCrystal";
  static constexpr const char* kPasswordStage = "EnterPassword";

  static void Describe(engine::TypeBuilder<Level035Controller>& type);

  void Start() override;
  void Activate() override;
  // Taps the code's rhythm on the button; nothing once the room is solved or while it is tapping.
  void ShowHint() override;

  // One tap on the code button, the player's or the hint's.
  void TapButton();

  const Level035Bursts& Bursts() const { return _bursts; }
  bool Demonstrating() const { return _demonstrating; }

 private:
  void InitialStateEnter();
  void InitialStateUpdate();
  void VaseReleased(DragPathHandler& vase);
  void VaseArrived();
  void CheeseUsed();
  void CrystalShown();
  void Solved();
  engine::Routine TapDemonstration();

  engine::Handle<PowerView> _power00View;  // to the code box
  engine::Handle<PowerView> _power01View;  // from the code box to the lock
  engine::Handle<KeyboardController> _keyboardController;
  engine::Handle<TapHandler> _buttonHandler;
  engine::Handle<DragPathHandler> _vaseHandler;
  engine::Handle<EntityReceiver> _holeReceiver;
  engine::Handle<engine::Animator> _holeAnimator;
  engine::Handle<EntityReceiver> _owlReceiver;
  engine::Handle<View> _crystalView;
  engine::Handle<engine::ParticleSystem> _owlCrystalEffect;
  engine::Handle<engine::Animator> _owlAnimator;

  Level035Bursts _bursts;
  RoomScript::DragLoop _vaseSound;
  bool _vaseSettled = false;
  bool _demonstrating = false;
  bool _solved = false;
};

// Makes "Level035Controller" known to scene data.
void RegisterLevel035Types();

}  // namespace BriskoGames::NolvexProject
