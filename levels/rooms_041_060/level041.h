#pragma once
// Room 41: a lever board fed by the first line, four levers each sliding over three stops
// ("pos00" at the foot, "pos01", "pos02" at the top) and three lamps above it, each lit by one
// setting of the four levers; the scroll on the wall shows the three settings in its close-up.
// With the three lamps lit the second line runs from the board to the lock. A bought hint sets
// the levers to the next dark lamp's setting, one lamp a hint.
#include <array>
#include <string>
#include <vector>

#include "core/popups.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class DragPathHandler;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level041Controller final : public RoomController, public IHint {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kLevers = 4;
  static constexpr int kLamps = 3;
  // Lamp i's setting: the stops of levers 00 to 03, joined by ".".
  static constexpr std::array<const char*, kLamps> kSequences = {"pos02.pos00.pos00.pos02", "pos00.pos02.pos01.pos00",
                                                                 "pos01.pos02.pos01.pos00"};
  static constexpr std::array<const char*, 3> kStops = {"pos00", "pos01", "pos02"};
  // Plug effects 0 to 2 flare as the first line's fill passes these shares of it.
  static constexpr std::array<double, 3> kLineMarks = {0.33, 0.66, 0.99};
  static constexpr int kLockEffect = 3;
  static constexpr int kFirstLampEffect = 4;
  static constexpr int kEffects = kFirstLampEffect + kLamps;
  // Seconds per unit of distance of the hint's glides.
  static constexpr float kHintSecondsPerUnit = 0.5f;

  static constexpr const char* kScrollStage = "ShowScroll";
  // Open until the last lamp is lit: each bought hint lights one more.
  static constexpr const char* kPuzzleStage = "SolvePuzzle";

  static void Describe(engine::TypeBuilder<Level041Controller>& type);

  void Start() override;
  void Activate() override;
  // Glides the levers onto the first dark lamp's setting and then checks them as a release
  // does. Bought before the board has power, or while an earlier hint's levers still glide, it
  // waits for that; nothing once the three lamps are lit.
  void ShowHint() override;

  // A lever let go (once the board has power): the check, then "Lever".
  void OnInputCompleted(DragPathHandler* handler);
  // A lever moved: the drag loop's speed.
  void OnInputPositionChanged(DragPathHandler* handler, float speed);

  bool Powered() const { return _powered; }
  bool LampTurned(int lamp) const { return _lampsTurned.at(static_cast<std::size_t>(lamp)); }
  int ActivatedLampsCount() const { return _activatedLampsCount; }
  // True from a hint's glides until the last of them has ended.
  bool HintMoving() const { return _hintMovesRunning > 0; }

 private:
  void InitialStateEnter();
  void CompleteStateEnter();
  void BoardPowered();
  void CheckConfiguration();
  void TurnLamp(int lamp);
  void CheckPower();
  void RunHint();
  // An earlier hint's glides have ended, or the board has power: a hint that waited runs now.
  void Settle();
  void SetLeversTouchable(bool touchable) const;
  std::array<DragPathHandler*, kLevers> Levers() const;

  engine::Handle<PowerView> _power00View;   // to the lever board
  engine::Handle<PowerView> _power01View;   // from the board to the lock
  engine::Handle<TapHandler> _hintHandler;  // the scroll
  engine::Handle<Popup> _hintPopup;         // its close-up
  engine::Handle<DragPathHandler> _input00Handler;
  engine::Handle<DragPathHandler> _input01Handler;
  engine::Handle<DragPathHandler> _input02Handler;
  engine::Handle<DragPathHandler> _input03Handler;
  std::vector<engine::Handle<View>> _lamps;  // lamp i answers setting i

  std::array<bool, kLamps> _lampsTurned{};
  int _activatedLampsCount = 0;
  std::string _sequenceBuilder;
  RoomScript::DragLoop _inputSoundTask;
  bool _powered = false;
  int _hintMovesRunning = 0;
  int _hintsWaiting = 0;
};

// Makes "Level041Controller" known to scene data.
void RegisterLevel041Types();

}  // namespace BriskoGames::NolvexProject
