#pragma once
// The on/off grid board: cells that each show On or Off, toggled by a press. The board is solved
// when every cell shows the state its solution needs; then it reports success, closes its popup
// and, once the popup has gone, reports late success. A bought hint toggles the wrong cells one
// after another.
//
// Layout: the board's object (with its Popup) holds a child whose children are the cells, so a
// cell finds its board on the parent of its parent.
#include <memory>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/puzzle_success.h"

namespace BriskoGames::NolvexProject {

class JapPuzzleCell;
class SpriteView;
class TapHandler;

class JapPuzzleController : public engine::Component, public IHint {
 public:
  // Between two toggles of the hint's pass.
  static constexpr float kHintStepDelay = 0.3f;

  static void Describe(engine::TypeBuilder<JapPuzzleController>& type);

  void Start() override;

  // Each replaces its handler; an empty one throws std::invalid_argument "Handler can't be null"
  // and the handler before stays.
  void OnSuccess(Action handler) { _success.OnSuccess(std::move(handler)); }
  // Runs once the popup has closed after success.
  void OnSuccessLate(Action handler) { _success.OnSuccessLate(std::move(handler)); }

  // Success when every present cell shows its required state (see PuzzleSuccess: complete, the
  // handler, "PuzzleSolved", the popup's close, then the late handler; this board has no scene
  // list). Once the board is solved a check does nothing.
  void Check();
  bool Complete() const { return _success.Complete(); }
  int Rows() const { return _rows; }
  int Columns() const { return _columns; }
  const std::vector<engine::Handle<JapPuzzleCell>>& Cells() const { return _cells; }

  // One pass over the cells in list order, toggling each wrong one and waiting between toggles.
  // Opens no popup.
  void ShowHint() override;
  bool HintShows() const override { return !Complete(); }

 private:
  engine::Routine HintRoutine();
  IPopupsController& Popups();

  int _rows = 0;
  int _columns = 0;
  std::vector<engine::Handle<JapPuzzleCell>> _cells;  // an entry may be missing
  IPopupsController* _popupsController = nullptr;
  PuzzleSuccess _success;
};

// One cell; its object also carries a TapHandler and a SpriteView. The scene shows the Off
// sprite at start.
class JapPuzzleCell final : public Actor {
 public:
  enum class State { On = 0, Off = 1 };
  static constexpr int kStateCount = 2;
  // Over how long a toggle clears a hint tint, and the press's punch.
  static constexpr float kColorDuration = 0.2f;
  static constexpr engine::Vec3 kPunch{-0.2f, -0.2f, 0};
  static constexpr float kPunchDuration = 0.3f;
  static constexpr int kPunchVibrato = 3;
  static constexpr float kPunchElasticity = 1;
  // What MarkForHint tints a wrong cell with, by the state it needs.
  static constexpr engine::Color kNeedsOffTint{1, 0, 0, 1};
  static constexpr engine::Color kNeedsOnTint{0, 1, 0, 1};

  struct StateData {
    State state = State::On;
    std::shared_ptr<engine::Sprite> sprite;
  };

  static void Describe(engine::TypeBuilder<JapPuzzleCell>& type);

  void Awake() override;
  void Start() override;

  // Toggles the cell, shows the state's sprite and has the board check.
  void SwitchState();
  bool Valid() const { return _state == _requiredState; }
  // Unless the cell is right, tints it red (it must be Off) or green (it must be On). For scene
  // lists.
  void MarkForHint();
  // The last entry for that state; without one, an entry without sprite.
  StateData GetDataByState(State state) const;

  State CurrentState() const { return _state; }
  State RequiredState() const { return _requiredState; }
  JapPuzzleController* Controller() const { return _controller.Get(); }

 private:
  engine::Handle<TapHandler> _handler;
  engine::Handle<SpriteView> _view;
  engine::Handle<JapPuzzleController> _controller;
  State _state = State::Off;
  State _requiredState = State::Off;
  std::vector<StateData> _data;
};

// Makes "JapPuzzleController", "JapPuzzleCell", "JapPuzzleCell.State" and
// "JapPuzzleCell.StateData" known to scene data. Call after RegisterViewTypes(); safe to call
// again.
void RegisterJapPuzzleTypes();

}  // namespace BriskoGames::NolvexProject
