/*
 * Drives the room from its power lines to its end. Activate enters Initial, which arms the board
 * and starts the lines; when the one of _power02View has played, three more follow, one of them
 * feeding the board's button. The board's checks then run CheckPower, which turns lit lamps into
 * hidden locks and may call MoveBlock. A push onto stop 3 and the board's own success both finish
 * through MoveBlock, whose completed slide switches to Complete. The current stop is not stored
 * here but read back from the name of the path's current node.
 */
#include "levels/rooms_041_060/level043.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/popup.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "levels/room_kit/room_script.h"

namespace BriskoGames::NolvexProject {
namespace {

// The whole name has to be a number: "2" gives 2, while "2a", an empty name and "70000", too large
// for int16_t, give none.
std::optional<int> StopOf(const std::string& name) {
  int16_t stop = 0;
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data(), end, stop);
  if (error != std::errc() || at != end) return std::nullopt;
  return stop;
}

}  // namespace

void Level043Controller::Describe(engine::TypeBuilder<Level043Controller>& type) {
  RoomController::Describe(type, {kButtonStage, kBoardStage});
  type.Required("_power00View", &Level043Controller::_power00View)
      .Required("_power01View", &Level043Controller::_power01View)
      .Required("_power02View", &Level043Controller::_power02View)
      .Required("_power03View", &Level043Controller::_power03View)
      .Required("_power04View", &Level043Controller::_power04View)
      .Required("_power05View", &Level043Controller::_power05View)
      .Required("_puzzleButtonHandler", &Level043Controller::_puzzleButtonHandler)
      .Field("_puzzleButtonView", &Level043Controller::_puzzleButtonView)
      .Required("_puzzlePopup", &Level043Controller::_puzzlePopup)
      .Required("_puzzleController", &Level043Controller::_puzzleController)
      .Required("_destinationPuzzleCells", &Level043Controller::_destinationPuzzleCells)
      .Required("_locksActors", &Level043Controller::_locksActors)
      .Required("_blockHandler", &Level043Controller::_blockHandler)
      .Method("CheckPower", &Level043Controller::CheckPower)
      .OnBound([](Level043Controller& room, engine::LoadCheck& check) {
        // CheckPower uses one index for both lists, so a shorter list of locks would be read past
        // its end.
        if (room._locksActors.size() != room._destinationPuzzleCells.size()) {
          check.Fail("_locksActors", "one lock for each watched lamp of _destinationPuzzleCells");
        }
        const auto& nodes = room._blockHandler->nodes;
        if (nodes.empty() || nodes.front().name != "0") {
          check.Fail("_blockHandler", "the block's path starts at its stop \"0\"");
        }
        // MoveBlock looks nodes up by these names, so "0" to "3" must all be there. Only their
        // presence is tested: their order and any further nodes are left alone.
        for (int stop = 0; stop <= kLastStop; ++stop) {
          const std::string name = std::to_string(stop);
          bool found = false;
          for (const auto& node : nodes) found = found || node.name == name;
          if (!found) check.Fail("_blockHandler", "the block's path has no stop \"" + name + "\"");
        }
      });
}

void Level043Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteRoom(_power01View.Get(), 4); });
}

void Level043Controller::Activate() {
  SwitchState(States::Initial);
}

// None stands for two cases, no current node and a node whose name is not a number. In both,
// CheckPower pushes nothing and shows the lock of every dark lamp.
std::optional<int> Level043Controller::BlockStop() const {
  const DragPathHandler::Node* node = _blockHandler->CurrentNode();
  return node ? StopOf(node->name) : std::nullopt;
}

void Level043Controller::InitialStateEnter() {
  // The solved board's late success sends the block to the end whatever stop it stands at.
  _board.Set(*this, {_puzzleButtonHandler.Get(), _puzzlePopup.Get(), _puzzleButtonView.Get()}, *_puzzleController,
             Guard(this, [](Level043Controller& room) { room.MoveBlock(kLastStop); }),
             {.buttonStage = kButtonStage, .boardStage = kBoardStage, .silent = true});
  RoomScript::PlayLine(_power00View.Get(), [] {});
  // The rail, the bus and the button's line start together, but only once the junction's line has
  // arrived.
  RoomScript::PlayLine(
      _power02View.Get(), Guard(this, [](Level043Controller& room) {
        room.Plug(0);
        RoomScript::PlayLine(room._power03View.Get(), Guard(&room, [](Level043Controller& r) { r.Plug(1); }));
        RoomScript::PlayLine(room._power04View.Get(), Guard(&room, [](Level043Controller& r) { r.Plug(2); }));
        room._board.FeedFrom(room._power05View.Get(), 3);
      }));
}

void Level043Controller::CheckPower() {
  // Read once: a push below changes the block's node at once, and the next check reads that.
  const std::optional<int> stop = BlockStop();
  // With the block at stop 1 and lamps 1 and 2 lit, lock 1 hides and the block goes to stop 2.
  // Lamp 2 then hides its lock but pushes nothing, as `stop` is still 1; the next check pushes the
  // block on to 3. One check thus moves it by one stop at most.
  for (std::size_t i = 0; i < _destinationPuzzleCells.size(); ++i) {
    const int lock = static_cast<int>(i);
    Actor* actor = _locksActors[i].Get();
    if (_puzzleController->IsCellPoweredUp(_destinationPuzzleCells[i].Get())) {
      if (actor) actor->Hide();
      RoomScript::PlaySound("MechanicalButton01");
      // Past the last stop there is nowhere to go.
      if (stop && lock == *stop && *stop < kLastStop) MoveBlock(*stop + 1);
    } else if (actor && !(stop && *stop < 2 && lock < 2)) {
      // At the first two stops the first two locks stay open once opened.
      actor->Show();
    }
  }
}

void Level043Controller::MoveBlock(int stop) {
  // `stop` must be 0 to kLastStop, the names checked when the room was bound.
  auto move = _blockHandler->MoveToNode(_blockHandler->GetNodeByName(std::to_string(stop)), kBlockSpeed);
  if (stop == kLastStop) {
    // The board's late success and the last push may both get here: the room's end runs once.
    move->OnComplete(Guard(this, [](Level043Controller& room) { room.SwitchState(States::Complete); }));
  }
  // Started last, so that the completion callback is in place before the slide can end.
  move->Execute();
}

void RegisterLevel043Types() {
  engine::TypeRegistry::Component<Level043Controller>("Level043Controller");
}

}  // namespace BriskoGames::NolvexProject
