/*
 * Runs a sliding-tile board as a cycle of moves, floods and checks. A swipe reaches TryMove, which
 * hands the tile to the next cell at once and locks the board while the slide plays; the slide's
 * end unlocks it, refreshes the lights and checks for success. Shuffle and hint go through the
 * same TryMove, and the moves recorded there are the stack the hint unwinds. Cells are known by
 * their position in the controller's list, so that order must match the rows and columns.
 */
#include "level_framework/maze_puzzle.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/audio.h"
#include "core/context.h"
#include "core/tasks.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/popup.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests may run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

template <class T>
bool Contains(const std::vector<engine::Handle<T>>& list, const T* item) {
  return std::any_of(list.begin(), list.end(), [item](const engine::Handle<T>& h) { return h.Get() == item; });
}

// The slide of an animated move: a frame's wait, then the tile glides onto its new cell.
engine::Routine Slide(engine::Handle<engine::SceneObject> tile) {
  co_yield nullptr;
  engine::SceneObject* object = tile.Get();
  if (!object) co_return;
  engine::Tween slide = engine::Tweens::LocalMove(object, {0, 0, 0}, MazePuzzleController::kMoveDuration);
  while (slide.IsActive()) co_yield nullptr;
}

}  // namespace

// ---- MazePuzzleElement ----

void MazePuzzleElement::Describe(engine::TypeBuilder<MazePuzzleElement>& type) {
  type.Field("_type", &MazePuzzleElement::_type)
      .Field("_ports", &MazePuzzleElement::_ports)
      .Field("_lockTransition", &MazePuzzleElement::_lockTransition);
}

void MazePuzzleElement::Awake() {
  _actor = RequireActor(*this);
  if (_ports.size() != MazePuzzleCell::SIDES) {
    engine::Log::Error("MazePuzzleElement on " + Owner()->Path() + ": " + std::to_string(_ports.size()) +
                       " ports instead of 4");
    _ports.resize(MazePuzzleCell::SIDES, MazePuzzleCell::PORT_CLOSED);
  }
}

// ---- MazePuzzleCell ----

void MazePuzzleCell::Describe(engine::TypeBuilder<MazePuzzleCell>& type) {
  type.Field("_element", &MazePuzzleCell::_element);
}

void MazePuzzleCell::Awake() {
  _handler = GetComponent<SwipeHandler>();
}

void MazePuzzleCell::Start() {
  _controller = nullptr;
  Controller();
  SwipeHandler* handler = _handler.Get();
  if (!handler) {
    engine::Log::Warning("MazePuzzleCell on " + Owner()->Path() + " has no SwipeHandler");
    return;
  }
  // The callback keeps a handle rather than a bare pointer, so a swipe that arrives after the cell
  // is gone does nothing.
  engine::Handle<MazePuzzleCell> self(this);
  handler->OnSwipe([self](QuattuorDirection direction) {
    if (MazePuzzleCell* cell = self.Get()) cell->Move(direction, false, true);
  });
}

MazePuzzleController* MazePuzzleCell::Controller() const {
  if (!_controller) {
    engine::SceneObject* parent = Owner()->Parent();
    engine::SceneObject* board = parent ? parent->Parent() : nullptr;
    _controller = board ? board->GetComponent<MazePuzzleController>() : nullptr;
  }
  return _controller.Get();
}

const std::vector<uint8_t>& MazePuzzleCell::Ports() const {
  const MazePuzzleElement* element = _element.Get();
  return element ? element->Ports() : _emptyPorts;
}

bool MazePuzzleCell::DirectionOpened(int port) const {
  const std::vector<uint8_t>& ports = Ports();
  // A port beyond the list reads as closed, so a tile can be asked before its own Awake has padded
  // a short list.
  return port >= 0 && port < static_cast<int>(ports.size()) && ports[port] == PORT_OPENED;
}

MazePuzzleElement::Type MazePuzzleCell::GetElementType() const {
  const MazePuzzleElement* element = _element.Get();
  return element ? element->GetType() : MazePuzzleElement::Type::Path;
}

void MazePuzzleCell::Move(QuattuorDirection direction, bool instant, bool recordMove) {
  TryMove(direction, instant, recordMove);
}

// Each refusal comes before the first change, so false means that tile, cells and record are as
// they were.
bool MazePuzzleCell::TryMove(QuattuorDirection direction, bool instant, bool recordMove) {
  MazePuzzleController* board = Controller();
  if (!board || board->Locked()) return false;
  MazePuzzleElement* element = _element.Get();
  if (!element || element->LockTransition()) return false;
  MazePuzzleCell* target = board->GetNeighbour(board->IndexOf(this), direction);
  if (!target || !target->IsFree()) return false;

  engine::SceneObject* tile = element->Owner();
  // A tile still gliding (the scene unlocked the board mid-move) lands first, so it leaves from
  // where it is drawn.
  engine::Tweens::Complete(tile);
  tile->SetParent(target->Owner(), true);
  // The target takes the tile now, not when the slide ends, so a flood or check made during the
  // glide counts it as arrived.
  target->_element = element;
  // An instant move takes no lock and starts neither check nor light refresh; ShuffleRoutine
  // refreshes the lights itself once its moves are done.
  if (instant) {
    tile->SetLocalPosition({0, 0, 0});
  } else {
    board->Lock();
    engine::Handle<MazePuzzleController> self(board);
    AsyncTask::Create(Slide(engine::Handle<engine::SceneObject>(tile)))
        ->OnComplete([self] {
          if (MazePuzzleController* controller = self.Get()) controller->MoveEnded();
        })
        ->Execute(TaskContext::Level);
    PlaySound("PuzzleCellMove");
  }
  _element.Reset();
  if (recordMove) board->RecordMove({board->IndexOf(target), direction});
  return true;
}

// ---- MazePuzzleController ----

void MazePuzzleController::Describe(engine::TypeBuilder<MazePuzzleController>& type) {
  type.Field("_rows", &MazePuzzleController::_rows)
      .Field("_columns", &MazePuzzleController::_columns)
      .Field("customEventOnSolved", &MazePuzzleController::customEventOnSolved)
      .Field("customEventOnCheck", &MazePuzzleController::customEventOnCheck)
      .Field("popup", &MazePuzzleController::popup)
      .Field("_cells", &MazePuzzleController::_cells)
      .Field("_shuffleSequence", &MazePuzzleController::_shuffleSequence)
      .Method("Lock", &MazePuzzleController::Lock)
      .Method("Unlock", &MazePuzzleController::Unlock)
      .Method("Check", &MazePuzzleController::Check)
      .Method("ShowHint", &MazePuzzleController::ShowHint);
}

void MazePuzzleController::Awake() {
  if (_cells.empty()) {
    // Children without a MazePuzzleCell are skipped, which shifts the cells after them to lower
    // indices and so to other places on the board.
    if (engine::SceneObject* holder = Owner()->Find("Cells")) {
      for (std::size_t i = 0; i < holder->ChildCount(); ++i) {
        if (auto* cell = holder->Child(i)->GetComponent<MazePuzzleCell>()) _cells.emplace_back(cell);
      }
    }
  }
  const bool complete = std::all_of(_cells.begin(), _cells.end(), [](const auto& cell) { return bool(cell); });
  // The signs are tested before the cast, so a negative count never reaches the product. A
  // mismatch, such as 3 x 4 with 11 cells, is only logged; the range and null checks in CellAt let
  // the board carry on.
  if (_rows < 0 || _columns < 0 || _cells.size() != static_cast<std::size_t>(_rows) * _columns || !complete) {
    engine::Log::Error("MazePuzzleController on " + Owner()->Path() + ": " + std::to_string(_rows) + " x " +
                       std::to_string(_columns) + " board with " + std::to_string(_cells.size()) + " cells" +
                       (complete ? "" : ", some missing"));
  }
  RebuildCaches();
  RefreshLights();
}

void MazePuzzleController::Start() {
  _popupsController = Context::Resolve<IPopupsController>();
  _processedCells.clear();
  StartRoutine(ShuffleRoutine());
}

int MazePuzzleController::IndexOf(const MazePuzzleCell* cell) const {
  if (!cell) return -1;
  for (std::size_t i = 0; i < _cells.size(); ++i) {
    if (_cells[i].Get() == cell) return static_cast<int>(i);
  }
  return -1;
}

MazePuzzleCell* MazePuzzleController::CellAt(int index) const {
  if (index < 0 || index >= static_cast<int>(_cells.size())) return nullptr;
  return _cells[index].Get();
}

// With 3 columns, index 4 is column 1 of row 1, and its Top neighbour is 1 + 3 * 2 = 7. The column
// is checked on its own because Right of index 2 would otherwise come out as 3, the first cell of
// the next row. An index of -1, which IndexOf gives for an unknown cell, yields null.
MazePuzzleCell* MazePuzzleController::GetNeighbour(int index, QuattuorDirection direction) const {
  if (index < 0 || _columns <= 0) return nullptr;
  int column = index % _columns;
  int row = index / _columns;
  switch (direction) {
    case QuattuorDirection::Top: ++row; break;
    case QuattuorDirection::Right: ++column; break;
    case QuattuorDirection::Bottom: --row; break;
    case QuattuorDirection::Left: --column; break;
    default: return nullptr;
  }
  if (row < 0 || row >= _rows || column < 0 || column >= _columns) return nullptr;
  return CellAt(column + _columns * row);
}

QuattuorDirection MazePuzzleController::ReverseDirection(QuattuorDirection direction) {
  switch (direction) {
    case QuattuorDirection::Top: return QuattuorDirection::Bottom;
    case QuattuorDirection::Right: return QuattuorDirection::Left;
    case QuattuorDirection::Bottom: return QuattuorDirection::Top;
    case QuattuorDirection::Left: return QuattuorDirection::Right;
    default: return QuattuorDirection::Any;
  }
}

// The caches hold cells, not tiles, so they go stale as soon as a source or destination tile
// slides; Check therefore rebuilds them before it floods.
void MazePuzzleController::RebuildCaches() {
  _sourceCellsCache.clear();
  _destinationCellsCache.clear();
  for (const auto& handle : _cells) {
    MazePuzzleCell* cell = handle.Get();
    if (!cell || cell->IsFree()) continue;
    switch (cell->GetElementType()) {
      case MazePuzzleElement::Type::Source: _sourceCellsCache.push_back(handle); break;
      case MazePuzzleElement::Type::Destination: _destinationCellsCache.push_back(handle); break;
      default: break;
    }
  }
}

// Walks depth first and adds each connected cell to the list once; the test at the top ends loops
// of pipe and lets several sources share one list. Both facing sides must be open: leaving by side
// 1 needs side (1 + 2) % 4 = 3 of the neighbour. The cast relies on QuattuorDirection being
// numbered in the order of the ports. The cell must not be null.
void MazePuzzleController::Flood(MazePuzzleCell* cell, CellList& reached) const {
  if (Contains(reached, cell)) return;
  reached.emplace_back(cell);
  const int index = IndexOf(cell);
  for (int side = 0; side < MazePuzzleCell::SIDES; ++side) {
    if (!cell->DirectionOpened(side)) continue;
    MazePuzzleCell* next = GetNeighbour(index, static_cast<QuattuorDirection>(side));
    if (next && next->DirectionOpened(MazePuzzleCell::ConvertSource2DestinationPort(side))) Flood(next, reached);
  }
}

// The check list runs before the destinations are judged, so it runs on an unsolved board too. One
// unreached destination ends the check; with no destination tiles nothing stops it and success is
// reported.
void MazePuzzleController::Check() {
  // Solved once is solved: neither a later move nor a check from inside the success handlers
  // reports it again.
  if (Complete()) return;
  _processedCells.clear();
  RebuildCaches();
  for (const auto& source : _sourceCellsCache) {
    if (MazePuzzleCell* cell = source.Get()) Flood(cell, _processedCells);
  }
  customEventOnCheck.Invoke();
  for (const auto& destination : _destinationCellsCache) {
    if (!Contains(_processedCells, destination.Get())) return;
  }
  _success.ReportAndClose(Context::Resolve(_popupsController), customEventOnSolved.Get());
}

// The last check stored cells, and this looks at the tiles lying in them now. A tile that has slid
// since then is judged by its new cell until the next check. Before the first check the answer is
// false.
bool MazePuzzleController::IsElementPoweredUp(const MazePuzzleElement* element) const {
  if (!element) return false;
  return std::any_of(_processedCells.begin(), _processedCells.end(),
                     [element](const auto& cell) { return cell && cell->Element() == element; });
}

// Unlocking comes first, so a handler run by the check may lock the board again and that lock
// stays.
void MazePuzzleController::MoveEnded() {
  Unlock();
  // The lights first, so the board already shows the power when success is reported.
  RefreshLights();
  Check();
}

// Sources are looked up here rather than taken from the cache, because after a move this runs
// before Check has rebuilt it. The second pass visits each tile, not just the lit ones, so that
// tiles which lost their power go dark.
void MazePuzzleController::RefreshLights() {
  CellList lit;
  for (const auto& handle : _cells) {
    MazePuzzleCell* cell = handle.Get();
    if (cell && !cell->IsFree() && cell->GetElementType() == MazePuzzleElement::Type::Source) Flood(cell, lit);
  }
  for (const auto& handle : _cells) {
    MazePuzzleCell* cell = handle.Get();
    MazePuzzleElement* element = cell ? cell->Element() : nullptr;
    if (!element) continue;
    if (auto* light = element->GetComponent<MazePuzzleLight>()) light->SetPowered(Contains(lit, cell));
  }
}

// After the first frame's wait the loop never yields, so the whole shuffle lands within one
// advance. A move that TryMove refuses is passed over without a log line and leaves no record.
engine::Routine MazePuzzleController::ShuffleRoutine() {
  co_yield nullptr;
  const std::vector<ShuffleData> sequence = _shuffleSequence;
  for (const ShuffleData& entry : sequence) {
    MazePuzzleCell* cell = CellAt(entry.id);
    if (!cell) {
      engine::Log::Warning("MazePuzzleController on " + Owner()->Path() + ": shuffle names cell " +
                           std::to_string(entry.id) + ", which the board lacks");
      continue;
    }
    cell->Move(entry.direction, true, true);
  }
  // Set only after the last entry, since HintRoutine waits for it before it touches the record.
  _shuffled = true;
  RefreshLights();
}

void MazePuzzleController::ShowHint() {
  if (Popup* board = popup.Get()) board->ShowPopupAsync();
  // The earlier playback is stopped so that two routines never pop the same record. A slide it had
  // begun is a task of its own and still finishes; the new routine waits for the lock to open.
  StopRoutine(_hintRoutine);
  _hintRoutine = StartRoutine(HintRoutine());
}

engine::Routine MazePuzzleController::HintRoutine() {
  for (;;) {
    // A slide under way ends first, and a board opened by this hint shuffles first: a move tried
    // meanwhile would fail and its record be lost.
    while (_locked || !_shuffled) co_yield nullptr;
    bool started = false;
    // Each entry is popped before it is tried, so one that can't be undone is dropped and the next
    // older one gets its turn. The routine ends once none is left that starts.
    while (!started && !_moves.empty()) {
      const ShuffleData move = _moves.back();
      _moves.pop_back();
      MazePuzzleCell* cell = CellAt(move.id);
      // With 3 columns, a tile that went Top from cell 4 was recorded as cell 7, Top; the undo
      // moves the tile in cell 7 to the Bottom, back into 4. It passes false for recordMove, or
      // the undo would join the stack and be undone in turn.
      started = cell && cell->TryMove(ReverseDirection(move.direction), false, false);
    }
    if (!started) co_return;
    co_yield nullptr;
  }
}

// ---- MazePuzzleLight ----

void MazePuzzleLight::Describe(engine::TypeBuilder<MazePuzzleLight>& type) {
  type.Field("_light", &MazePuzzleLight::_light);
}

void MazePuzzleLight::SetPowered(bool powered) {
  // Kept even when no light object is set, so Powered() still answers for the tile.
  _powered = powered;
  if (engine::SceneObject* light = _light.Get()) light->SetActive(powered);
}

// ---- registration ----

void RegisterMazePuzzleTypes() {
  // The enum and the struct are registered ahead of the components whose fields use them.
  engine::TypeRegistry::Enum<MazePuzzleElement::Type>("MazePuzzleElement.Type",
                                                      {{"Source", MazePuzzleElement::Type::Source},
                                                       {"Path", MazePuzzleElement::Type::Path},
                                                       {"Destination", MazePuzzleElement::Type::Destination}});
  engine::TypeRegistry::Struct<MazePuzzleController::ShuffleData>("MazePuzzleController.ShuffleData")
      .Field("id", &MazePuzzleController::ShuffleData::id)
      .Field("direction", &MazePuzzleController::ShuffleData::direction);
  engine::TypeRegistry::Component<MazePuzzleElement>("MazePuzzleElement");
  engine::TypeRegistry::Component<MazePuzzleCell>("MazePuzzleCell");
  engine::TypeRegistry::Component<MazePuzzleController>("MazePuzzleController");
  engine::TypeRegistry::Component<MazePuzzleLight>("MazePuzzleLight");
}

}  // namespace BriskoGames::NolvexProject
