#pragma once
// Room 14: a bell tree on a pot. Its button rings the five bells one after another, and a leaf
// with a digit shows at each bell for as long as it rings: read in ringing order, the digits are
// the code of the keypad on the wall, whose close-up takes it once its line has arrived. The
// right code sends the power on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class KeyboardController;
class PowerView;
class SpriteView;
class TapHandler;

class Level014Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr const char* kBellsStage = "RingBells";
  static constexpr const char* kPasswordStage = "EnterPassword";
  // Each leaf's branch swings as its bell rings.
  static constexpr engine::Vec3 kBranchPunch{5, 10, 2};
  static constexpr float kBranchPunchDuration = 2;
  static constexpr int kBranchPunchVibrato = 3;
  static constexpr float kBranchPunchElasticity = 1;

  static void Describe(engine::TypeBuilder<Level014Controller>& type);

  void Start() override;
  void Activate() override;

  // From the button's press until the last leaf has hidden.
  bool BellsRinging() const { return _bellsRinging; }

 private:
  void InitialStateEnter();
  void TreeButtonPressed();
  void RingBells();
  // A leaf's show has ended; the last leaf's hide ends the round.
  void HideLeaf(SpriteView* leaf, bool last);
  void CodeEntered();

  engine::Handle<PowerView> _power00View;  // to the tree's button
  engine::Handle<PowerView> _power01View;  // to the keypad
  engine::Handle<PowerView> _power02View;  // from the keypad to the lock
  engine::Handle<SpriteView> _leaf01;
  engine::Handle<SpriteView> _leaf02;
  engine::Handle<SpriteView> _leaf03;
  engine::Handle<SpriteView> _leaf04;
  engine::Handle<SpriteView> _leaf05;
  engine::Handle<TapHandler> _treeButton;
  engine::Handle<KeyboardController> _keyboard;
  bool _bellsRinging = false;
};

// Makes "Level014Controller" known to scene data.
void RegisterLevel014Types();

}  // namespace BriskoGames::NolvexProject
