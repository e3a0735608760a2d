/*
 * Drives a panel of three pointers through three stages, each solved when all the pointers stand
 * on the mark for the current _powerIndex. A released pointer or a hint goes through Glide, whose
 * end may run Check and then runs Settle; Check starts the glass and line animations, and the end
 * of the line runs Settle again. Busy combines the power flag, the count of running glides and the
 * filling line, and Settle does nothing while it holds. Each flag or count must therefore be
 * updated before Settle is called, or the pointers stay locked.
 */
#include "levels/rooms_001_020/level020.h"

#include <array>
#include <string>
#include <utility>

#include "core/audio.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/power_view.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kPointerLoop = "ChainLoop";
// Indexed by _powerIndex, so the order of the names is the order of the stages.
constexpr std::array<const char*, Level020Controller::kStages> kMarks = {"p0", "p1", "p2"};

}  // namespace

void Level020Controller::Describe(engine::TypeBuilder<Level020Controller>& type) {
  RoomController::Describe(type, {kPuzzleStage});
  type.Required("_power00View", &Level020Controller::_power00View)
      .Required("_power01View", &Level020Controller::_power01View)
      .Required("_power02View", &Level020Controller::_power02View)
      .Required("_power03View", &Level020Controller::_power03View)
      .Required("_crystal00Hover", &Level020Controller::_crystal00Hover)
      .Required("_crystal01Hover", &Level020Controller::_crystal01Hover)
      .Required("_crystal02Hover", &Level020Controller::_crystal02Hover)
      .Required("_pointer00Handler", &Level020Controller::_pointer00Handler)
      .Required("_pointer01Handler", &Level020Controller::_pointer01Handler)
      .Required("_pointer02Handler", &Level020Controller::_pointer02Handler)
      .Method("ShowHint", &Level020Controller::ShowHint)
      .OnBound([](Level020Controller& room, engine::LoadCheck& check) {
        // Each pointer is paired with its field name so that a failure points at the field to
        // mend. The test matters because ShowHint looks the marks up by name on every pointer and
        // uses the resulting node without a check.
        const std::array<std::pair<const char*, DragPathHandler*>, kStages> pointers = {{
            {"_pointer00Handler", room._pointer00Handler.Get()},
            {"_pointer01Handler", room._pointer01Handler.Get()},
            {"_pointer02Handler", room._pointer02Handler.Get()},
        }};
        for (const auto& [field, pointer] : pointers) {
          if (!pointer) continue;  // already reported as missing
          for (const char* mark : kMarks) {
            bool found = false;
            for (const DragPathHandler::Node& node : pointer->nodes) found = found || node.name == mark;
            if (!found) check.Fail(field, std::string("the pointer's path has no node \"") + mark + "\"");
          }
        }
      });
}

void Level020Controller::Start() {
  // Started once for the whole room; afterwards PointerPositionChanged only alters its speed.
  _pointerSoundTask.Start(kPointerLoop);
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteRoom(_power03View.Get(), 3); });
}

void Level020Controller::Activate() {
  SwitchState(States::Initial);
}

std::array<DragPathHandler*, Level020Controller::kStages> Level020Controller::Pointers() const {
  return {_pointer00Handler.Get(), _pointer01Handler.Get(), _pointer02Handler.Get()};
}

void Level020Controller::InitialStateEnter() {
  for (DragPathHandler* pointer : Pointers()) {
    pointer->OnDragComplete(
        Guard(this, [](Level020Controller& room, DragPathHandler* target) { room.PointerDragComplete(*target); }));
    pointer->OnPositionChanged(Guard(
        this, [](Level020Controller& room, DragPathHandler*, float speed) { room.PointerPositionChanged(speed); }));
  }
  // The pointers stay shut until the first line is full. A hint asked for meanwhile finds the room
  // busy and is counted as waiting.
  LockHandlers();
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level020Controller& room) {
                         room.Plug(0);
                         // Has to precede Settle, which returns at once while _powered is false
                         // and would leave the panel locked for good.
                         room._powered = true;
                         room.Settle();
                       }));
}

void Level020Controller::LockHandlers() {
  for (DragPathHandler* pointer : Pointers()) pointer->Actor()->SetTouchable(false);
}

void Level020Controller::UnlockHandlers() {
  // A glide that ends after its stage was solved (the hint's, or a second finger's) must not
  // free the pointers while the line fills or the door opens.
  if (Busy() || _powerIndex >= kStages) return;
  // Settle has already tested Busy, but this method is public, so it makes the test itself.
  for (DragPathHandler* pointer : Pointers()) pointer->Actor()->SetTouchable(true);
}

void Level020Controller::PointerPositionChanged(float speed) {
  _pointerSoundTask.SetSpeed(speed);
}

void Level020Controller::PointerDragComplete(DragPathHandler& target) {
  // Locks all three pointers and not just the released one, so no new drag begins during the glide
  // back.
  LockHandlers();
  // The target is the node the pointer already counts as standing on, so letting go between two
  // marks returns it to the last one reached. The final argument asks for a check, which is how a
  // player's move solves a stage.
  Glide(target, target.GetNodeByUID(target.CurrentNode()->uid), kReturnSpeed, true);
}

void Level020Controller::Glide(DragPathHandler& pointer, DragPathHandler::Node& node, float speed, bool check) {
  // A count and not a flag, because a hint runs three glides at once. It is raised before Execute,
  // so the room is busy from the moment the move starts.
  ++_movesRunning;
  pointer.MoveToNode(node, speed)
      ->OnComplete(Guard(this,
                         [check](Level020Controller& room) {
                           // The order matters: the count drops first so that Settle can find the
                           // room free, and Check runs before Settle so that a solved stage sets
                           // _powering and keeps the pointers locked.
                           --room._movesRunning;
                           if (check) room.Check();
                           room.Settle();
                         }))
      ->Execute();
}

int Level020Controller::CountPositions(const std::string& name) const {
  int count = 0;
  for (const DragPathHandler* pointer : Pointers()) {
    // Adds 1 or 0 for each pointer; one with no current node counts as 0.
    count += pointer->CurrentNode() && pointer->CurrentNode()->name == name;
  }
  return count;
}

void Level020Controller::Check() {
  if (_powerIndex < 0 || _powerIndex >= kStages) return;
  // Kept apart because _powerIndex moves on at once while the animations below still belong to the
  // solved stage. Solving stage 0 makes the index 1, lifts the first glass, plays _power01View and
  // then plugs 1.
  const int stage = _powerIndex;
  if (CountPositions(kMarks[stage]) != kStages) return;
  ++_powerIndex;
  // Stays true after the last stage, as that path switches the state and returns, so the room
  // remains busy to the end.
  _powering = true;
  LockHandlers();
  RoomScript::PlaySound("Lever");
  RoomScript::PlaySound("PuzzleSolved");
  CompleteStage(kPuzzleStage);
  View* hover = std::array{_crystal00Hover.Get(), _crystal01Hover.Get(), _crystal02Hover.Get()}[stage];
  // The callback holds a Handle and not the raw pointer, so it can tell whether the view still
  // exists when the fade ends.
  hover->Hide()
      ->OnComplete(Guard(this,
                         [stage, cap = engine::Handle<View>(hover)](Level020Controller& room) {
                           // Faded out, the glass needs no drawing.
                           if (View* glass = cap.Get()) glass->Owner()->SetActive(false);
                           if (stage == kStages - 1) {
                             room.SwitchState(States::CompleteLevel);
                             return;
                           }
                           PowerView* line = stage == 0 ? room._power01View.Get() : room._power02View.Get();
                           RoomScript::PlayLine(line, Guard(&room, [stage](Level020Controller& r) {
                                                  r.Plug(stage + 1);
                                                  // Cleared before Settle for the same reason as
                                                  // _powered: otherwise the next stage would never
                                                  // unlock.
                                                  r._powering = false;
                                                  r.Settle();
                                                }));
                         }))
      ->Execute();
}

void Level020Controller::Settle() {
  if (Busy()) return;
  if (_hintsWaiting > 0) {
    --_hintsWaiting;
    ShowHint();
    return;
  }
  UnlockHandlers();
}

void Level020Controller::ShowHint() {
  // Tested before Busy, so a hint asked for after the last stage is dropped and not left waiting.
  if (_powerIndex < 0 || _powerIndex >= kStages) return;
  if (Busy()) {
    ++_hintsWaiting;
    return;
  }
  // The pointers are the hint's until the first has arrived: a drag would fight its glide.
  LockHandlers();
  const char* mark = kMarks[_powerIndex];
  const std::array<DragPathHandler*, kStages> pointers = Pointers();
  // The first pointer glides slowest; the check made when it arrives finds all three on the
  // mark, as each is counted there from the start of its glide.
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    // Only the first pointer's arrival runs the check, so one hint tests the stage once. Over 2
    // units of path the first takes 2 s and the others 0.2 s each.
    Glide(*pointers[i], pointers[i]->GetNodeByName(mark), i == 0 ? kHintFirstSpeed : kHintOtherSpeed, i == 0);
  }
}

void RegisterLevel020Types() {
  engine::TypeRegistry::Component<Level020Controller>("Level020Controller");
}

}  // namespace BriskoGames::NolvexProject
