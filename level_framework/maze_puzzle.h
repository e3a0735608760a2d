#pragma once
// The sliding pipe board: square cells, some holding a tile with a pipe piece; a swipe slides a
// tile into the free neighbouring cell. Power flows from the source tiles through every pair of
// facing open sides, and the board is solved when every destination tile is reached; then it
// reports success, closes its popup and, once the popup has gone, reports late success.
//
// The scene lays the board out solved; one frame after start the board applies its shuffle
// sequence instantly. Every move of the shuffle and of the player is recorded, and a bought hint
// plays the record backwards until the board is back in its scene layout.
//
// Layout: the board's object (with its Popup) holds a "Cells" child whose children are the cells,
// so a cell finds its board on the parent of its parent; a tile is a child of its cell at (0, 0).
// Rows grow upwards: the Top neighbour of row r is row r + 1.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/custom_event.h"
#include "core/popups.h"
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/puzzle_success.h"
#include "level_framework/touch_handlers.h"

namespace engine {
class SceneObject;
}

namespace BriskoGames::NolvexProject {

class MazePuzzleController;
class Popup;

// A tile: its pipe's open sides, indexed by QuattuorDirection. Tiles do not turn.
class MazePuzzleElement : public engine::Component {
 public:
  enum class Type { Source = 0, Path = 1, Destination = 2 };

  static void Describe(engine::TypeBuilder<MazePuzzleElement>& type);

  // A port list of another length than four is logged and cut or padded with closed sides.
  void Awake() override;

  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  Type GetType() const { return _type; }
  const std::vector<uint8_t>& Ports() const { return _ports; }
  // The tile never moves.
  bool LockTransition() const { return _lockTransition; }

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  Type _type = Type::Path;
  std::vector<uint8_t> _ports = std::vector<uint8_t>(4, 0);  // 1 open, 0 closed
  bool _lockTransition = false;
};

// A cell of the board; beside a SwipeHandler (and its Actor) on the cell's object.
class MazePuzzleCell : public engine::Component {
 public:
  static constexpr uint8_t PORT_OPENED = 1;
  static constexpr uint8_t PORT_CLOSED = 0;
  static constexpr int SIDES = 4;

  static void Describe(engine::TypeBuilder<MazePuzzleCell>& type);

  void Awake() override;
  // Finds the board and wires the swipe to an animated, recorded move.
  void Start() override;

  // Slides (or, instant, puts) the tile into the free neighbour in that direction. Nothing
  // happens while the board is locked, for a free cell, a fixed tile, or a neighbour that is
  // missing or holds a tile.
  void Move(QuattuorDirection direction, bool instant, bool recordMove);

  bool IsFree() const { return !_element; }
  // The tile's sides, or all closed for a free cell.
  const std::vector<uint8_t>& Ports() const;
  bool DirectionOpened(int port) const;
  // Path for a free cell.
  MazePuzzleElement::Type GetElementType() const;
  // The side of the neighbour that faces side `port`.
  static int ConvertSource2DestinationPort(int port) { return (port + 2) % SIDES; }

  MazePuzzleElement* Element() const { return _element.Get(); }
  // The board on the parent of the cell's parent; looked up at start, or on first use before.
  MazePuzzleController* Controller() const;

 private:
  friend class MazePuzzleController;
  // Move, telling whether the tile went.
  bool TryMove(QuattuorDirection direction, bool instant, bool recordMove);

  engine::Handle<SwipeHandler> _handler;
  engine::Handle<MazePuzzleElement> _element;
  std::vector<uint8_t> _emptyPorts = std::vector<uint8_t>(SIDES, PORT_CLOSED);
  mutable engine::Handle<MazePuzzleController> _controller;
};

// On the board's object, beside its Popup, which finds it as the popup's IHint.
class MazePuzzleController : public engine::Component, public IHint {
 public:
  // In the shuffle sequence: the cell whose tile moves and where to. In the record: the cell the
  // tile moved into and the direction it moved in.
  struct ShuffleData {
    int id = 0;
    QuattuorDirection direction = QuattuorDirection::Top;
    friend bool operator==(const ShuffleData&, const ShuffleData&) = default;
  };

  // The slide of an animated move.
  static constexpr float kMoveDuration = 0.4f;

  static void Describe(engine::TypeBuilder<MazePuzzleController>& type);

  // Gathers the source and destination cells. With no cells set in the scene, the cells are the
  // children of "Cells" in child order (row 0 first), so a room lays a board out by includes.
  void Awake() override;
  // Resolves the popup service and starts the shuffle, which runs one frame later.
  void Start() override;

  // Each replaces its handler; an empty one throws std::invalid_argument "Handler can't be null"
  // and the handler before stays.
  void OnSuccess(Action handler) { _success.OnSuccess(std::move(handler)); }
  // Runs once the popup has closed after success.
  void OnSuccessLate(Action handler) { _success.OnSuccessLate(std::move(handler)); }

  // Floods from the sources and runs the per-check list; when every destination is reached,
  // the board's success (see PuzzleSuccess): complete, the handler, the scene list, "PuzzleSolved", the popup's close,
  // then the late handler. Once the board is solved a check does nothing.
  void Check();
  // The tile lies in a cell that the last check reached.
  bool IsElementPoweredUp(const MazePuzzleElement* element) const;

  bool Complete() const { return _success.Complete(); }
  int Rows() const { return _rows; }
  int Columns() const { return _columns; }
  // A move is running (or the scene locked the board): no other move starts.
  bool Locked() const { return _locked; }
  void Lock() { _locked = true; }
  void Unlock() { _locked = false; }

  // Opens the board's popup and plays the record of moves backwards, one slide after another,
  // until it is empty; moves made meanwhile are undone first.
  void ShowHint() override;
  bool HintShows() const override { return !Complete(); }

  // Top and Bottom, Right and Left swap; anything else gives Any.
  static QuattuorDirection ReverseDirection(QuattuorDirection direction);

  // The cell's position in the list (c + columns * r); -1 when it is not there.
  int IndexOf(const MazePuzzleCell* cell) const;
  // Null outside the list or for a missing entry.
  MazePuzzleCell* CellAt(int index) const;
  // Null at the edge of the board.
  MazePuzzleCell* GetNeighbour(int index, QuattuorDirection direction) const;
  const std::vector<engine::Handle<MazePuzzleCell>>& Cells() const { return _cells; }
  // The record, oldest first.
  const std::vector<ShuffleData>& Moves() const { return _moves; }
  // The shuffle sequence has been applied.
  bool Shuffled() const { return _shuffled; }

 private:
  friend class MazePuzzleCell;
  using CellList = std::vector<engine::Handle<MazePuzzleCell>>;

  void RecordMove(ShuffleData move) { _moves.push_back(move); }
  // A slide's task has ended.
  void MoveEnded();
  void RebuildCaches();
  void Flood(MazePuzzleCell* cell, CellList& reached) const;
  // The tiles that carry power light up; the same flood as the check, kept apart from what the
  // check answers.
  void RefreshLights();
  engine::Routine ShuffleRoutine();
  engine::Routine HintRoutine();

  IPopupsController* _popupsController = nullptr;
  int _rows = 0;
  int _columns = 0;
  engine::Handle<CustomEvent> customEventOnSolved;
  // Run after each check's flood, so that what follows the board reads the power it has now.
  engine::CallList customEventOnCheck;
  engine::Handle<Popup> popup;
  CellList _cells;
  std::vector<ShuffleData> _shuffleSequence;
  CellList _sourceCellsCache;
  CellList _destinationCellsCache;
  CellList _processedCells;
  bool _locked = false;
  PuzzleSuccess _success;
  std::vector<ShuffleData> _moves;  // a stack: the newest last
  bool _shuffled = false;
  engine::RoutineHandle _hintRoutine;
};

// The look of a tile that carries power: its glowing pipe shows while the flood reaches it. On
// the tile's object, beside the MazePuzzleElement.
class MazePuzzleLight : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<MazePuzzleLight>& type);

  bool Powered() const { return _powered; }
  void SetPowered(bool powered);

 private:
  engine::Handle<engine::SceneObject> _light;  // shown while powered
  bool _powered = false;
};

// Makes the board's components, its tile type and its shuffle record known to scene data. Call at
// start-up after RegisterTouchTypes() and RegisterCoreTypes(); calling again is harmless.
void RegisterMazePuzzleTypes();

}  // namespace BriskoGames::NolvexProject
