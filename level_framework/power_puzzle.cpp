/*
 * Turns a press on a cell into an animated turn, floods power through the grid when the turn ends,
 * and reports success once the flood leaves no live destination out. A cell owns its step and a
 * cache of its open sides; the board owns the grid geometry and asks cells about their sides while
 * it floods, and the lights copy the result. Start order matters: a cell settles its rotation in
 * its own start, so each one asks the board to redraw the lights, and the hint waits for them
 * before it presses.
 */
#include "level_framework/power_puzzle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/custom_event.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/renderers.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

void Play(std::string_view sound) {
  // With no audio controller to resolve, the sound is skipped and the caller goes on.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(sound);
}

// The remainder of a negative value is negative in C++, so the count is added and the remainder
// taken again: for -1 and 6 that is -1, then 5, then 5. The count must be positive.
int Wrap(int value, int count) {
  return ((value % count) + count) % count;
}

// Compares live pointers, so a null cell would match a handle whose cell is gone; callers test for
// null first.
bool Contains(const std::vector<engine::Handle<PowerPuzzleCell>>& cells, const PowerPuzzleCell* cell) {
  return std::any_of(cells.begin(), cells.end(), [cell](const auto& h) { return h.Get() == cell; });
}

}  // namespace

// ---- PowerPuzzleCell ----

void PowerPuzzleCell::Describe(engine::TypeBuilder<PowerPuzzleCell>& type) {
  // Scene data reaches the members through these strings, so a member can be renamed in code as
  // long as its string stays.
  type.Field("_type", &PowerPuzzleCell::_type)
      .Field("_hintRotation", &PowerPuzzleCell::_hintRotation)
      .Field("_defaultPorts", &PowerPuzzleCell::_defaultPorts)
      .Field("_lockRotation", &PowerPuzzleCell::_lockRotation)
      .Method("Rotate", &PowerPuzzleCell::Rotate);
}

void PowerPuzzleCell::Awake() {
  _handler = GetComponent<TapHandler>();
  if (!_handler)
    engine::Log::Error("PowerPuzzleCell on " + Owner()->Path() + " has no TapHandler: it can't be pressed");
  // A short list would read past its end, and a hint rotation out of range would never match.
  if (_defaultPorts.size() != SIDES) {
    engine::Log::Error("PowerPuzzleCell on " + Owner()->Path() + " has " + std::to_string(_defaultPorts.size()) +
                       " default sides instead of 6; the missing ones are closed");
    // A list that is too long is cut to its first six entries by the same call.
    _defaultPorts.resize(SIDES, PORT_CLOSED);
  }
  if (_hintRotation < 0 || _hintRotation >= SIDES) {
    engine::Log::Error("PowerPuzzleCell on " + Owner()->Path() + " has hint rotation " + std::to_string(_hintRotation) +
                       ", outside 0..5");
    // Brought back into range by whole turns: 7 becomes 1 and -1 becomes 5.
    _hintRotation = Wrap(_hintRotation, SIDES);
  }
}

void PowerPuzzleCell::Start() {
  _controller = Controller();
  if (!_controller) engine::Log::Error("PowerPuzzleCell on " + Owner()->Path() + " stands under no board");
  // A flood started by an earlier cell may already have read this one at step 0 and cached those
  // sides; they must be worked out again for the rotation set below.
  _dirty = true;
  _cachedPorts.fill(PORT_CLOSED);

  if (TapHandler* handler = _handler.Get()) {
    engine::Handle<PowerPuzzleCell> self(this);
    handler->OnDown([self](TapHandler*) {
      PowerPuzzleCell* cell = self.Get();
      if (!cell) return;
      // Only a press by hand stops at a solved board; Rotate itself doesn't ask. A cell without a
      // board still turns.
      PowerPuzzleController* board = cell->Controller();
      if (!board || !board->Complete()) cell->Rotate();
    });
  }

  engine::SceneObject* object = Owner();
  engine::Vec3 angles = object->LocalEulerAngles();
  if (_lockRotation) {
    // Rounding absorbs small errors in the stored angle: 119.98 gives step 2, and -60 gives -1,
    // wrapped to 5.
    _rotation = Wrap(static_cast<int>(std::lround(angles.z / DELTA_ANGLE)), SIDES);
  } else {
    _rotation = engine::Random::Range(0, SIDES);
    object->SetLocalEulerAngles({angles.x, angles.y, static_cast<float>(_rotation) * DELTA_ANGLE});
  }
  if (PowerPuzzleController* board = _controller.Get()) board->ShowStartPower();
}

// The hint may press a cell in the frame its popup first opens, before the cell's start.
PowerPuzzleController* PowerPuzzleCell::Controller() {
  if (!_controller) {
    engine::SceneObject* parent = Owner()->Parent();
    engine::SceneObject* board = parent ? parent->Parent() : nullptr;
    // A failed search leaves the handle empty, so the next call searches again.
    if (board) _controller = board->GetComponent<PowerPuzzleController>();
  }
  return _controller.Get();
}

NolvexProject::Actor* PowerPuzzleCell::CellActor() const {
  if (TapHandler* handler = _handler.Get()) {
    if (NolvexProject::Actor* actor = handler->Actor()) return actor;
  }
  return GetComponent<NolvexProject::Actor>();
}

void PowerPuzzleCell::Rotate() {
  Play("Click");
  if (NolvexProject::Actor* actor = CellActor()) actor->SetTouchable(false);
  engine::Handle<PowerPuzzleCell> self(this);

  if (_lockRotation) {
    // A shake still running ends first, so the next one swings about the cell's own angle.
    if (_turn.IsActive()) _turn.Complete();
    _turning = true;
    // A shake changes neither the step nor the open sides, so its end asks for no check.
    _turn = engine::Tweens::PunchRotation(Owner(), {0, 0, 15}, ROTATE_DURATION, 1, 1).OnComplete([self] {
      if (PowerPuzzleCell* cell = self.Get()) cell->EndTurn(false);
    });
    return;
  }

  // A turn still running (only code presses a turning cell) gives way: the new one goes on from
  // where the cell stands, and only its end checks the board.
  _turn.Kill();
  // The step changes before the animation does: a flood during the turn already sees the new
  // sides. After 5 comes 0.
  _rotation = (_rotation + 1) % SIDES;
  _dirty = true;
  _turning = true;
  // From step 5 to step 0 the target angle falls from 300 to 0; the shortest way is 60 degrees
  // onwards, not 300 back.
  _turn = engine::Tweens::LocalRotate(Owner(), {0, 0, static_cast<float>(_rotation) * DELTA_ANGLE}, ROTATE_DURATION,
                                      engine::RotateMode::Shortest)
              .OnComplete([self] {
                if (PowerPuzzleCell* cell = self.Get()) cell->EndTurn(true);
              });
}

void PowerPuzzleCell::EndTurn(bool check) {
  // Cleared before the check, so whatever the check runs sees this cell at rest.
  _turning = false;
  if (check) {
    if (PowerPuzzleController* board = Controller()) board->Check();
  }
  // Touch comes back on a solved board too; the press callback is what refuses the turn there.
  if (NolvexProject::Actor* actor = CellActor()) actor->SetTouchable(true);
}

const PowerPuzzleCell::PortArray& PowerPuzzleCell::Ports() {
  if (_dirty) {
    for (int i = 0; i < SIDES; ++i) {
      // At rotation 2, side 0 reads default side 2 and side 5 reads (2 + 5) mod 6 = 1.
      const auto from = static_cast<std::size_t>((_rotation + i) % SIDES);
      _cachedPorts[static_cast<std::size_t>(i)] =
          from < _defaultPorts.size() && _defaultPorts[from] == PORT_OPENED ? PORT_OPENED : PORT_CLOSED;
    }
    _dirty = false;
  }
  return _cachedPorts;
}

bool PowerPuzzleCell::DirectionOpened(int port) {
  if (port < 0 || port >= SIDES) return false;
  return Ports()[static_cast<std::size_t>(port)] == PORT_OPENED;
}

// ---- PowerPuzzleCellLight ----

void PowerPuzzleCellLight::Describe(engine::TypeBuilder<PowerPuzzleCellLight>& type) {
  type.Field("_lit", &PowerPuzzleCellLight::_lit)
      .Field("_lockMark", &PowerPuzzleCellLight::_lockMark)
      .Field("_fadeDuration", &PowerPuzzleCellLight::_fadeDuration);
}

void PowerPuzzleCellLight::Awake() {
  _powered = false;
  SetAlpha(0);
  if (engine::SceneObject* mark = _lockMark.Get()) {
    // The lock is scene data that the cell's wake-up leaves alone, so it can be read whichever of
    // the two wakes first.
    const PowerPuzzleCell* cell = GetComponent<PowerPuzzleCell>();
    mark->SetActive(cell && cell->LockRotation());
  }
}

void PowerPuzzleCellLight::ShowPowered(bool powered, bool instantly) {
  engine::SpriteRenderer* lit = _lit.Get();
  if (!lit) {
    // Without a renderer the state is still kept, so Powered() answers correctly.
    _powered = powered;
    return;
  }
  // An instant call goes on even when the state is the same, because a fade towards it may still
  // be running and has to be cut short.
  if (powered == _powered && !instantly) return;
  _powered = powered;
  // Two fades on one sprite would both drive its alpha, so the old one ends here.
  engine::Tweens::Kill(lit);
  if (instantly || _fadeDuration <= 0) {
    SetAlpha(powered ? 1.0f : 0.0f);
  } else {
    engine::Tweens::Fade(lit, powered ? 1.0f : 0.0f, _fadeDuration);
  }
}

void PowerPuzzleCellLight::SetAlpha(float alpha) {
  if (engine::SpriteRenderer* lit = _lit.Get()) {
    engine::Color color = lit->GetColor();
    color.a = alpha;
    lit->SetColor(color);
  }
}

// ---- PowerPuzzleController ----

void PowerPuzzleController::Describe(engine::TypeBuilder<PowerPuzzleController>& type) {
  type.Field("popup", &PowerPuzzleController::popup)
      .Field("customEvent", &PowerPuzzleController::customEvent)
      .Field("customEventOnCheck", &PowerPuzzleController::customEventOnCheck)
      .Field("_cells", &PowerPuzzleController::_cells)
      .Field("_rows", &PowerPuzzleController::_rows)
      .Field("_columns", &PowerPuzzleController::_columns)
      .Method("ShowHint", &PowerPuzzleController::ShowHint)
      .Method("Check", &PowerPuzzleController::Check);
}

std::optional<PowerPuzzleController::CellPosition> PowerPuzzleController::Neighbour(CellPosition cell, int side,
                                                                                    int columns, int rows) {
  // Odd columns stand half a cell higher, so seen from them the side neighbours are a row up.
  const int p = Wrap(cell.column, 2);
  // kRow holds the row step from an even column. kRowParity adds one from an odd column on the
  // four slanted sides; straight up and down need no correction.
  static constexpr int kRow[PowerPuzzleCell::SIDES] = {1, 0, -1, -1, -1, 0};
  static constexpr int kRowParity[PowerPuzzleCell::SIDES] = {0, 1, 1, 0, 1, 1};
  static constexpr int kColumn[PowerPuzzleCell::SIDES] = {0, 1, 1, 0, -1, -1};
  if (side < 0 || side >= PowerPuzzleCell::SIDES) return std::nullopt;
  // From column 0, row 2, side 1 leads to column 1, row 2. Back through side 4 the row is 2 - 1 +
  // 1 = 2 in column 0, the cell it came from.
  const CellPosition next{cell.column + kColumn[side], cell.row + kRow[side] + kRowParity[side] * p};
  if (next.row < 0 || next.row >= rows || next.column < 0 || next.column >= columns) return std::nullopt;
  return next;
}

void PowerPuzzleController::Start() {
  _popupsController = Context::Resolve<IPopupsController>();
  // Emptied first, so a cell is never listed twice. Path cells go into neither list.
  _sourceCellsCache.clear();
  _destinationCellsCache.clear();
  for (const auto& handle : _cells) {
    PowerPuzzleCell* cell = handle.Get();
    if (!cell) continue;
    if (cell->GetCellType() == PowerPuzzleCell::Type::Source) _sourceCellsCache.emplace_back(cell);
    if (cell->GetCellType() == PowerPuzzleCell::Type::Destination) _destinationCellsCache.emplace_back(cell);
  }
  _processedCells.clear();
  ShowStartPower();
}

IPopupsController& PowerPuzzleController::Popups() {
  return Context::Resolve(_popupsController);
}

PowerPuzzleCell* PowerPuzzleController::CellAt(int index) const {
  // The -1 that IndexOf and NeighbourIndex return ends here as null, as does a position past the
  // end of a list shorter than rows times columns.
  if (index < 0 || index >= static_cast<int>(_cells.size())) return nullptr;
  return _cells[static_cast<std::size_t>(index)].Get();
}

int PowerPuzzleController::IndexOf(const PowerPuzzleCell* cell) const {
  for (std::size_t i = 0; i < _cells.size(); ++i) {
    if (_cells[i].Get() == cell) return static_cast<int>(i);
  }
  return -1;
}

int PowerPuzzleController::NeighbourIndex(int index, int side) const {
  // Guards the division below against a board with no columns.
  if (_columns <= 0 || index < 0) return -1;
  auto next = Neighbour({index % _columns, index / _columns}, side, _columns, _rows);
  // With 4 columns, entry 5 is column 1, row 1; side 0 leads to row 2, which is entry 1 + 4 * 2 =
  // 9.
  return next ? next->column + _columns * next->row : -1;
}

void PowerPuzzleController::Flood(std::vector<engine::Handle<PowerPuzzleCell>>& reached) {
  // Cleared once for all sources: they share the list, so a source already reached from another is
  // not walked again.
  reached.clear();
  for (const auto& source : _sourceCellsCache) {
    if (PowerPuzzleCell* cell = source.Get()) FloodCell(IndexOf(cell), reached);
  }
}

// Depth first, sides in order; the board is small, so plain recursion.
void PowerPuzzleController::FloodCell(int index, std::vector<engine::Handle<PowerPuzzleCell>>& reached) {
  PowerPuzzleCell* cell = CellAt(index);
  if (!cell || Contains(reached, cell)) return;
  // Listed before its neighbours are visited; otherwise two joined cells would call each other
  // without end.
  reached.emplace_back(cell);
  for (int side = 0; side < PowerPuzzleCell::SIDES; ++side) {
    if (!cell->DirectionOpened(side)) continue;
    const int next = NeighbourIndex(index, side);
    PowerPuzzleCell* neighbour = CellAt(next);
    // Both sides must be open: power leaving through side 1 enters the neighbour through side 4.
    if (neighbour && neighbour->DirectionOpened(PowerPuzzleCell::ConvertSource2DestinationPort(side))) {
      FloodCell(next, reached);
    }
  }
}

void PowerPuzzleController::ShowPower(const std::vector<engine::Handle<PowerPuzzleCell>>& reached, bool instantly) {
  // Walks the whole board, not just the reached cells, so that cells which lost power go dark.
  for (const auto& handle : _cells) {
    PowerPuzzleCell* cell = handle.Get();
    if (!cell) continue;
    if (auto* light = cell->GetComponent<PowerPuzzleCellLight>())
      light->ShowPowered(Contains(reached, cell), instantly);
  }
}

// Cells start after the board (and after one another), each drawing its rotation; the last one
// to start leaves the lights right. The check's own list stays empty: nothing was checked yet.
void PowerPuzzleController::ShowStartPower() {
  // Until the board has started its source list is empty, and a flood would find nothing.
  if (!Started()) return;
  std::vector<engine::Handle<PowerPuzzleCell>> reached;
  Flood(reached);
  ShowPower(reached, true);
}

void PowerPuzzleController::Check() {
  // Turns that were still running when the board was solved end here, without a second success.
  if (Complete()) return;
  Flood(_processedCells);
  ShowPower(_processedCells, false);
  // Runs for unsolved checks too, and before the destinations are tested, so Complete() is still
  // false when the list begins.
  customEventOnCheck.Invoke();
  for (const auto& destination : _destinationCellsCache) {
    PowerPuzzleCell* cell = destination.Get();
    // One unreached destination ends the check. A destroyed one holds nothing back, and with no
    // destinations at all the first check succeeds.
    if (cell && !Contains(_processedCells, cell)) return;
  }
  _success.ReportAndClose(Popups(), customEvent.Get());
}

bool PowerPuzzleController::IsCellPoweredUp(const PowerPuzzleCell* cell) const {
  // False for every cell before the first check, even for those lit at start, whose flood fills a
  // separate list.
  return cell && Contains(_processedCells, cell);
}

void PowerPuzzleController::ShowHint() {
  if (Popup* board = popup.Get()) {
    board->ShowPopupAsync();
  } else {
    engine::Log::Warning("PowerPuzzleController on " + Owner()->Path() + " has no popup to open for the hint");
  }
  // A repeated request replaces the running routine, so two never press cells side by side.
  StopRoutine(_hintRoutine);
  _hintRoutine = StartRoutine(HintRoutine(this));
}

bool PowerPuzzleController::CellsStarted() const {
  if (!Started()) return false;
  // Empty entries and cells that are inactive or disabled don't count, or the hint could wait for
  // a start that doesn't come.
  return std::all_of(_cells.begin(), _cells.end(), [](const auto& handle) {
    const PowerPuzzleCell* cell = handle.Get();
    return !cell || cell->Started() || !cell->IsActiveAndEnabled();
  });
}

engine::Routine PowerPuzzleController::HintRoutine(engine::Handle<PowerPuzzleController> self) {
  // A popup opened for the first time starts its cells in the next frame; until then their
  // rotations are not drawn yet.
  for (PowerPuzzleController* board = self.Get(); board && !board->CellsStarted(); board = self.Get()) co_yield nullptr;

  for (;;) {
    // Fetched again on each pass, since the board may be destroyed while the routine is suspended.
    PowerPuzzleController* board = self.Get();
    if (!board || board->Complete()) co_return;
    PowerPuzzleCell* next = nullptr;
    bool turning = false;
    for (const auto& handle : board->_cells) {
      PowerPuzzleCell* cell = handle.Get();
      if (!cell) continue;
      // Gathered over all cells, with no early exit: a turn pressed by hand or by the last pass
      // may still be running anywhere on the board.
      turning = turning || cell->Turning();
      // A fixed cell off its hint rotation would be pressed for ever: only shakes, no turn.
      if (!next && !cell->LockRotation() && cell->Rotation() != cell->HintRotation()) next = cell;
    }
    if (next) {
      // The step changes at once, so the next pass compares the new one. From 4 to a hint rotation
      // of 1 takes three presses: 5, 0, 1.
      next->Rotate();
      co_yield engine::WaitForSeconds{PowerPuzzleCell::ROTATE_DURATION};
    } else if (turning) {
      co_yield nullptr;  // the last turn's check has not run yet
    } else {
      // Random starts may land every cell on its hint rotation before any turn has checked.
      board->Check();
      if (board->Complete()) co_return;
      engine::Log::Warning("PowerPuzzleController on " + board->Owner()->Path() +
                           ": every cell that turns is at its hint rotation but the board is not solved; the hint "
                           "stops");
      co_return;
    }
  }
}

void RegisterPowerPuzzleTypes() {
  // Registered ahead of the cell, whose `_type` field is of this enum.
  engine::TypeRegistry::Enum<PowerPuzzleCell::Type>("PowerPuzzleCell.Type",
                                                    {{"Source", PowerPuzzleCell::Type::Source},
                                                     {"Path", PowerPuzzleCell::Type::Path},
                                                     {"Destination", PowerPuzzleCell::Type::Destination}});
  engine::TypeRegistry::Component<PowerPuzzleCell>("PowerPuzzleCell");
  engine::TypeRegistry::Component<PowerPuzzleCellLight>("PowerPuzzleCellLight");
  engine::TypeRegistry::Component<PowerPuzzleController>("PowerPuzzleController");
}

}  // namespace BriskoGames::NolvexProject
