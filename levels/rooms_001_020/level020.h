#pragma once
// Room 20: three pointers, each sliding along its own slot of a gauge panel past three coloured
// marks. With all three on the marks of the crystal whose glass is still closed ("p0", then "p1",
// then "p2"), that glass lifts and the power runs on to the next crystal; after the third the
// power reaches the door's lock. A bought hint moves the pointers onto the current marks itself.
#include <array>
#include <string>

#include "core/popups.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "level_framework/drag_path_handler.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class PowerView;
class View;

class Level020Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr int kStages = 3;
  // Seconds per unit of distance: a pointer let go glides back onto the mark it last reached; the
  // hint moves the first pointer slowly and the other two quickly.
  static constexpr float kReturnSpeed = 1;
  static constexpr float kHintFirstSpeed = 1;
  static constexpr float kHintOtherSpeed = 0.1f;

  // One stage per solved crystal, so that a hint bought after the last costs nothing.
  static constexpr const char* kPuzzleStage = "SolvePuzzle";

  static void Describe(engine::TypeBuilder<Level020Controller>& type);

  void Start() override;
  void Activate() override;

  // The pointers take no touches / take touches again. Touches come back only while nothing
  // moves a pointer, no solved stage's line is filling and a stage is left to solve.
  void LockHandlers();
  void UnlockHandlers();
  // The stage check: all three pointers on the current stage's mark solve it. Nothing once the
  // last stage is solved.
  void Check();
  // How many pointers stand on a node of that name (0 to 3).
  int CountPositions(const std::string& name) const;
  // Moves the pointers onto the current stage's mark, then checks. Bought before the panel has
  // power, while a pointer still glides or while a solved stage's line fills, it waits for that;
  // nothing once every stage is solved.
  void ShowHint() override;

  int PowerIndex() const { return _powerIndex; }

 private:
  void InitialStateEnter();
  void PointerPositionChanged(float speed);
  void PointerDragComplete(DragPathHandler& target);
  // The pointer glides onto the node (seconds per unit); then the stage check if `check`, then
  // whatever waited for the room to be free.
  void Glide(DragPathHandler& pointer, DragPathHandler::Node& node, float speed, bool check);
  // A move or a line has ended: a hint that waited runs now, else the pointers take touches.
  void Settle();
  bool Busy() const { return !_powered || _movesRunning > 0 || _powering; }
  std::array<DragPathHandler*, kStages> Pointers() const;

  engine::Handle<PowerView> _power00View;  // from the fuse box to the gauge panel
  engine::Handle<PowerView> _power01View;  // first crystal to the second
  engine::Handle<PowerView> _power02View;  // second crystal to the third
  engine::Handle<PowerView> _power03View;  // third crystal to the lock
  engine::Handle<View> _crystal00Hover;
  engine::Handle<View> _crystal01Hover;
  engine::Handle<View> _crystal02Hover;
  engine::Handle<DragPathHandler> _pointer00Handler;
  engine::Handle<DragPathHandler> _pointer01Handler;
  engine::Handle<DragPathHandler> _pointer02Handler;
  int _powerIndex = 0;
  RoomScript::DragLoop _pointerSoundTask;
  // Pointer moves under way (returns after a release, the hint's moves).
  int _movesRunning = 0;
  // From a solved stage until its line is full.
  bool _powering = false;
  // Until the panel has power the pointers stay shut.
  bool _powered = false;
  // Hints bought while the room was busy, each to solve one stage once it is free.
  int _hintsWaiting = 0;
};

// Makes room 20's controller known to scene data.
void RegisterLevel020Types();

}  // namespace BriskoGames::NolvexProject
