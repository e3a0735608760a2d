#pragma once
// The hexagonal power board of a close-up: pressing a cell turns its pipe piece by a sixth of a
// turn, power flows from the source cells through every pair of facing open sides, and the board
// is solved when every destination cell is reached. A bought hint turns the cells into the
// solution press by press.
//
// Cells are flat-topped hexagons, odd columns half a cell higher than even ones; rows count
// upwards. A cell's sides are numbered clockwise from the top (0 up, 1 upper right ... 5 upper
// left); turning a cell by one step is a 60 degree counterclockwise turn of its object, which
// brings the side that was clockwise of the top up to the top.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "level_framework/puzzle_success.h"

namespace engine {
class SceneObject;
class SpriteRenderer;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class CustomEvent;
class Popup;
class PowerPuzzleController;
class TapHandler;

// One cell of the board, beside a TapHandler and its Actor. Its object stands two levels below
// the board's object (board / Cells / cell).
class PowerPuzzleCell final : public engine::Component {
 public:
  enum class Type { Source = 0, Path = 1, Destination = 2 };
  using PortArray = std::array<uint8_t, 6>;

  static constexpr float ROTATE_DURATION = 0.3f;
  static constexpr uint8_t PORT_OPENED = 1;
  static constexpr uint8_t PORT_CLOSED = 0;
  static constexpr int SIDES = 6;
  static constexpr float DELTA_ANGLE = 60;

  static void Describe(engine::TypeBuilder<PowerPuzzleCell>& type);

  void Awake() override;
  // Finds the board, takes the press, and draws a random rotation (a fixed cell reads its angle).
  void Start() override;

  // Plays "Click" and turns the cell by one step over ROTATE_DURATION, the shorter way, then runs
  // the board's check; a fixed cell only shakes. The cell takes no touch until that has ended.
  void Rotate();
  // The sides at the current rotation: side i is open when the default side (rotation + i) mod 6 is.
  const PortArray& Ports();
  bool DirectionOpened(int port);
  // The side of the neighbour that faces side `port`.
  static int ConvertSource2DestinationPort(int port) { return (port + 3) % SIDES; }

  Type GetCellType() const { return _type; }
  int Rotation() const { return _rotation; }
  int HintRotation() const { return _hintRotation; }
  bool LockRotation() const { return _lockRotation; }
  // A turn or a fixed cell's shake is running.
  bool Turning() const { return _turning; }

 private:
  PowerPuzzleController* Controller();
  NolvexProject::Actor* CellActor() const;
  void EndTurn(bool check);

  engine::Handle<TapHandler> _handler;
  Type _type = Type::Path;
  int _hintRotation = 0;
  int _rotation = 0;
  bool _dirty = true;
  std::vector<uint8_t> _defaultPorts;  // six entries, checked at wake-up
  PortArray _cachedPorts{};
  engine::Handle<PowerPuzzleController> _controller;
  bool _lockRotation = false;
  bool _turning = false;
  engine::Tween _turn;
};

// The display of a cell's power: the lit pipe drawn over the cell's own shows while power reaches
// the cell, and bolts show on a cell that cannot turn. It only shows what the board's flood found.
class PowerPuzzleCellLight final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<PowerPuzzleCellLight>& type);

  // Dark at once; the bolts follow the cell's lock.
  void Awake() override;

  // Fades the lit pipe in or out over the fade duration, or sets it at once.
  void ShowPowered(bool powered, bool instantly);
  bool Powered() const { return _powered; }

 private:
  void SetAlpha(float alpha);

  engine::Handle<engine::SpriteRenderer> _lit;
  engine::Handle<engine::SceneObject> _lockMark;
  float _fadeDuration = 0.1f;
  bool _powered = false;
};

// The board, on the popup's object. Its cells are listed row by row, rows from the bottom: the
// cell of column c and row r is entry c + columns * r, and an entry may be empty.
class PowerPuzzleController final : public engine::Component, public IHint {
 public:
  struct CellPosition {
    int column = 0;
    int row = 0;
    friend bool operator==(CellPosition, CellPosition) = default;
  };

  static void Describe(engine::TypeBuilder<PowerPuzzleController>& type);

  // The neighbour beyond a side on a board of that size; nothing past an edge.
  static std::optional<CellPosition> Neighbour(CellPosition cell, int side, int columns, int rows);

  void Start() override;

  // Replace the success handler and the late one (run once the popup has closed after success);
  // an empty handler throws std::invalid_argument "Handler can't be null" and the old one stays.
  void OnSuccess(Action handler) { _success.OnSuccess(std::move(handler)); }
  void OnSuccessLate(Action handler) { _success.OnSuccessLate(std::move(handler)); }

  // Floods from the sources, runs the per-check list and, when every destination is reached,
  // runs the board's success (see PuzzleSuccess): complete, the handler, the scene list, "PuzzleSolved", the popup's
  // close, then the late handler. A solved board stays solved: a later check (a turn that was
  // still running) does nothing.
  void Check();
  // Reached by the last check.
  bool IsCellPoweredUp(const PowerPuzzleCell* cell) const;
  bool Complete() const { return _success.Complete(); }
  int Rows() const { return _rows; }
  int Columns() const { return _columns; }
  const std::vector<engine::Handle<PowerPuzzleCell>>& Cells() const { return _cells; }

  // Opens the popup and presses, 0.3 s apart, the first cell (in list order) that can turn and
  // is off its hint rotation, until the board is solved. When nothing is left to press and no
  // turn is running but the board is still unsolved, it warns and stops.
  void ShowHint() override;
  bool HintShows() const override { return !Complete(); }

 private:
  friend class PowerPuzzleCell;

  static engine::Routine HintRoutine(engine::Handle<PowerPuzzleController> self);
  bool CellsStarted() const;
  PowerPuzzleCell* CellAt(int index) const;
  int IndexOf(const PowerPuzzleCell* cell) const;
  int NeighbourIndex(int index, int side) const;
  // Every cell the sources reach now, in the order reached.
  void Flood(std::vector<engine::Handle<PowerPuzzleCell>>& reached);
  void FloodCell(int index, std::vector<engine::Handle<PowerPuzzleCell>>& reached);
  void ShowPower(const std::vector<engine::Handle<PowerPuzzleCell>>& reached, bool instantly);
  // What the sources reach as the cells start, before any check.
  void ShowStartPower();
  IPopupsController& Popups();

  engine::Handle<Popup> popup;
  engine::Handle<CustomEvent> customEvent;
  // Run after each check's flood, so that what follows the board reads the power it has now.
  engine::CallList customEventOnCheck;
  IPopupsController* _popupsController = nullptr;
  std::vector<engine::Handle<PowerPuzzleCell>> _cells;
  int _rows = 0;
  int _columns = 0;
  std::vector<engine::Handle<PowerPuzzleCell>> _sourceCellsCache;
  std::vector<engine::Handle<PowerPuzzleCell>> _destinationCellsCache;
  std::vector<engine::Handle<PowerPuzzleCell>> _processedCells;
  PuzzleSuccess _success;
  engine::RoutineHandle _hintRoutine;
};

// Makes "PowerPuzzleController", "PowerPuzzleCell" (with its enum "PowerPuzzleCell.Type") and
// "PowerPuzzleCellLight" known to scene data. Safe to call again.
void RegisterPowerPuzzleTypes();

}  // namespace BriskoGames::NolvexProject
