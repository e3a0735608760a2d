/*
 * Room 17's key parts, locks, key and controller. A part turns its released angle into a position
 * from 0 to 3, the key gathers these positions, and a lock compares them with its own combination
 * when the key is dropped on it. An opened lock calls the handler the controller gave it, which
 * fills a gauge and runs a line to the next lock, or completes the room after the third. Hints
 * take the same path as the player: they turn the parts, wait for them to rest, then mark the
 * close-up's stage as done.
 */
#include "levels/rooms_001_020/level017.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/audio.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// ---- a key part ----

std::uint8_t Level017KeyPart::SnapPosition(float angle) {
  // Works in quarter turns: 100 degrees is 1.11, and the floor of 1.61 gives 1. For a half, 45
  // degrees is 0.5 and first rounds up to 1, which is odd, so it drops to 0; 135 is 1.5 and rounds
  // to 2, which is even and stays.
  const double quarters = static_cast<double>(angle) / DELTA_ANGLE;
  double nearest = std::floor(quarters + 0.5);
  // An exact half goes to the even neighbour, not always up.
  if (nearest - quarters == 0.5 && std::fmod(nearest, 2) != 0) nearest -= 1;
  // Brings a full turn back to the start: 350 degrees rounds to 4 and becomes 0. Adding POSITIONS
  // before the second remainder keeps a negative input in range too, so -1 becomes 3.
  const int wrapped = ((static_cast<int>(nearest) % POSITIONS) + POSITIONS) % POSITIONS;
  return static_cast<std::uint8_t>(wrapped);
}

void Level017KeyPart::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
  _rotateHandler = GetComponent<RotateHandler>();
  if (!_actor || !_rotateHandler) {
    throw std::runtime_error("Level017KeyPart on " + Owner()->Path() + " needs an Actor and a RotateHandler");
  }
}

void Level017KeyPart::Start() {
  // Reads the position the part has in the scene, so the key's combination is right before
  // anything has been turned.
  _rotation = SnapPosition(_rotateHandler->GetNormalizedAngle());
  _rotateHandler->OnRotationComplete(Guard(this, &Level017KeyPart::OnRotationComplete));
}

void Level017KeyPart::Hold() {
  // Hints poll this flag to learn when the part is at rest, so it must stay set through the delay,
  // the turn and the snap.
  _turning = true;
  _actor->SetTouchable(false);
  // A collider switched off does not end a drag already under way; the handler itself must stop.
  _rotateHandler->SetEnabled(false);
}

void Level017KeyPart::OnRotationComplete(RotateHandler* /*target*/) {
  Hold();
  // The new position counts from here, while the part is still moving to it. Code that needs the
  // key at rest has to check Turning as well.
  _rotation = SnapPosition(_rotateHandler->GetNormalizedAngle());
  engine::SceneObject* transform = _actor->Transform();
  engine::Tweens::Kill(transform);
  // Shortest matters near a full turn: a part released at 350 degrees snaps to 0 by turning 10
  // degrees on, not 350 back.
  engine::Tweens::LocalRotate(transform, {0, 0, static_cast<float>(_rotation) * DELTA_ANGLE}, kSnapDuration,
                              engine::RotateMode::Shortest)
      .OnComplete(Guard(this, [](Level017KeyPart& part) {
        part._turning = false;
        part._rotateHandler->SetEnabled(true);
        part._actor->SetTouchable(true);
      }));
}

// Leaves _rotation alone until the turn ends; OnRotationComplete then reads it from the real angle
// and runs its snap. The longest case is 0.5 s of delay, 0.5 s of turn and 0.3 s of snap, 1.3 s in
// all, which must stay under kHintSettleLimit. A value past the last position wraps, so 5 turns to
// 1.
void Level017KeyPart::Rotate(std::uint8_t val) {
  Hold();
  engine::SceneObject* transform = _actor->Transform();
  engine::Tweens::Kill(transform);
  engine::Tweens::LocalRotate(transform, {0, 0, static_cast<float>(val % POSITIONS) * DELTA_ANGLE}, kHintTurnDuration,
                              engine::RotateMode::Shortest)
      .SetDelay(engine::Random::Range(0.0f, kHintMaxDelay))
      .OnComplete(Guard(this, [](Level017KeyPart& part) { part.OnRotationComplete(part._rotateHandler.Get()); }));
}

// ---- a lock ----

void Level017Lock::Describe(engine::TypeBuilder<Level017Lock>& type) {
  type.Required("_combination", &Level017Lock::_combination).Required("_key", &Level017Lock::_key);
}

void Level017Lock::Awake() {
  _activated = false;
  _actor = GetComponent<NolvexProject::Actor>();
  _receiver = GetComponent<EntityReceiver>();
  if (!_actor || !_receiver) {
    throw std::runtime_error("Level017Lock on " + Owner()->Path() + " needs an Actor and an EntityReceiver");
  }
}

void Level017Lock::Start() {
  _receiver->OnEntityUsed(Guard(this, &Level017Lock::OnKeyUsed));
}

void Level017Lock::OnKeyUsed(Entity* /*key*/) {
  const Level017Key* key = _key.Get();
  // A key that doesn't fit changes nothing: the lock stays shown and touchable, and the player can
  // set the key again and retry.
  if (_activated || !key || !key->Fits(*this)) return;
  // Opened before anyone hears of it: a second drop in the same frame opens nothing twice.
  _activated = true;
  Deactivate();
  // Calls a copy, so the handler may replace itself through OnLockOpened while it runs.
  Action handler = _onLockOpenedHandler;
  if (handler) handler();
}

void Level017Lock::OnLockOpened(Action handler) {
  _onLockOpenedHandler = std::move(handler);
}

// A hidden lock takes no key, and a hint that marks it waits until it shows.
void Level017Lock::Activate() {
  _actor->Show();
  // A lock that has been opened stays untouchable even if it is shown again.
  _actor->SetTouchable(!_activated);
}

// Leaves _activated as it is, so the same call serves a lock whose turn hasn't come and one that
// was just opened.
void Level017Lock::Deactivate() {
  _actor->SetTouchable(false);
  _actor->Hide();
}

// ---- the key ----

void Level017Key::Describe(engine::TypeBuilder<Level017Key>& type) {
  type.Required("_parts", &Level017Key::_parts)
      .Required("_locks", &Level017Key::_locks)
      .Required("_popup", &Level017Key::_popup)
      .Method("ShowHint", &Level017Key::ShowHint);
}

std::vector<std::uint8_t> Level017Key::GetCombination() const {
  std::vector<std::uint8_t> combination;
  combination.reserve(_parts.size());
  // A missing part counts as 0 instead of being skipped, so the later parts keep their index in
  // the combination.
  for (const auto& part : _parts) combination.push_back(part ? part->Rotation() : 0);
  return combination;
}

bool Level017Key::Matches(std::span<const std::uint8_t> current, std::span<const std::uint8_t> combination) {
  // Without this check std::equal would read past the end of current. A shorter combination tests
  // only the leading parts: {1, 2} matches {1, 2, 3, 0}, and an empty one matches any key.
  if (combination.size() > current.size()) return false;
  return std::equal(combination.begin(), combination.end(), current.begin());
}

// The order of _locks decides which lock a hint solves. The controller walks _lock00 to _lock02 by
// itself, so the list must hold the same locks in the same order.
Level017Lock* Level017Key::NextLock() const {
  for (const auto& lock : _locks) {
    if (lock && !lock->Activated()) return lock.Get();
  }
  return nullptr;
}

void Level017Key::ShowHint() {
  Level017Lock* lock = NextLock();
  // Every lock open: the door is on its way and the key has nothing left to show. Parts still
  // turning (a hint bought twice): a second round would restart their turns halfway.
  if (!lock) return;
  if (std::ranges::any_of(_parts, [](const auto& part) { return part && part->Turning(); })) return;
  if (Popup* popup = _popup.Get()) popup->ShowPopupAsync();
  // The routine gets a handle, not the raw pointer, because it runs on over later frames and has
  // to test the lock again before using it.
  StartRoutine(SolvePuzzle(engine::Handle<Level017Lock>(lock)));
}

engine::Routine Level017Key::SolvePuzzle(engine::Handle<Level017Lock> lock) {
  if (!lock) co_return;
  const std::vector<std::uint8_t> combination = lock->Combination();
  // Parts beyond the combination's length keep their position, which agrees with the prefix rule
  // in Matches.
  for (std::size_t j = 0; j < _parts.size() && j < combination.size(); ++j) {
    if (Level017KeyPart* part = _parts[j].Get()) part->Rotate(combination[j]);
  }
  co_yield nullptr;
  // Once the parts rest the key is set for the lock: the close-up step of the hints is done, so
  // the next hint shows where to drop the key instead of turning it again.
  const float limit = engine::Time::TimeSinceStart() + Level017Controller::kHintSettleLimit;
  // Rotate has already set Turning on the parts it turned, so the wait can't end before they have
  // moved. Past the limit the routine leaves without completing the stage.
  while (std::ranges::any_of(_parts, [](const auto& part) { return part && part->Turning(); })) {
    if (engine::Time::TimeSinceStart() > limit) co_return;
    co_yield nullptr;
  }
  // The lock may have gone or been opened during the wait, so it is tested afresh, and Fits reads
  // where the parts really stopped.
  if (lock && !lock->Activated() && Fits(*lock)) RoomScript::CompleteStage(Level017Controller::kKeyPopupStage);
}

// ---- the room ----

void Level017Controller::Describe(engine::TypeBuilder<Level017Controller>& type) {
  RoomController::Describe(type, {kPickupStage, kKeyPopupStage, kLockStages[0], kLockStages[1], kLockStages[2]});
  type.Required("_lock00", &Level017Controller::_lock00)
      .Required("_lock01", &Level017Controller::_lock01)
      .Required("_lock02", &Level017Controller::_lock02)
      .Required("_power00View", &Level017Controller::_power00View)
      .Required("_power01View", &Level017Controller::_power01View)
      .Required("_power02View", &Level017Controller::_power02View)
      .Required("_power03View", &Level017Controller::_power03View)
      .Required("_fill00View", &Level017Controller::_fill00View)
      .Required("_fill01View", &Level017Controller::_fill01View)
      .Required("_fill02View", &Level017Controller::_fill02View)
      .Required("_keyPartsRotateHandlers", &Level017Controller::_keyPartsRotateHandlers)
      .Required("_keyPopup", &Level017Controller::_keyPopup)
      .Required("_key", &Level017Controller::_key);
}

void Level017Controller::Start() {
  _metalCreakSoundTask = RoomScript::StartDragLoop("MetalDragLoop");
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteLevelStateEnter(); });
}

void Level017Controller::Activate() {
  RoomScript::DialogIntro(kRoom, {"Anna", "ZemenesFixed", "Anna", "ZemenesFixed"},
                          RoomScript::IntroEnd::StartThenFadeIn,
                          Guard(this, [](Level017Controller& room) { room.SwitchState(States::Initial); }));
}

void Level017Controller::InitialStateEnter() {
  // The locks start hidden; each is shown by the line that reaches it, the first from the callback
  // below and the others from LockOpened.
  for (const auto& lock : Locks()) lock->Deactivate();
  for (const auto& handler : _keyPartsRotateHandlers) {
    if (!handler) continue;
    handler->OnAngleChanged(Guard(this, [](Level017Controller& room, RotateHandler*, float speed) {
      RoomScript::SetDragSpeed(room._metalCreakSoundTask.get(), speed);
    }));
  }
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level017Controller& room) {
                         room.Plug(0);
                         room._lock00->Activate();
                       }));
  for (int k = 0; k < 3; ++k) {
    Locks()[static_cast<std::size_t>(k)]->OnLockOpened(
        Guard(this, [k](Level017Controller& room) { room.LockOpened(k); }));
  }
  _keyPopup->OnClose(Guard(this, [](Level017Controller& room) { room.KeyPopupClosed(); }));
}

// Opening lock k fills gauge k, then runs the line to lock k + 1. For k = 0 that is _fill00View,
// _power01View, Plug(1) and _lock01; for k = 2 the gauge leads straight to CompleteLevel.
void Level017Controller::LockOpened(int k) {
  RoomScript::PlaySound("LockSmallOpen")->OnComplete([] { RoomScript::PlaySound("PuzzleSolved"); });
  const std::array<View*, 3> fills{_fill00View.Get(), _fill01View.Get(), _fill02View.Get()};
  fills[static_cast<std::size_t>(k)]
      ->Show()
      ->OnComplete(Guard(this,
                         [k](Level017Controller& room) {
                           if (k == 2) {
                             room.SwitchState(States::CompleteLevel);
                             return;
                           }
                           PowerView* line = k == 0 ? room._power01View.Get() : room._power02View.Get();
                           RoomScript::PlayLine(line, Guard(&room, [k](Level017Controller& r) {
                                                  r.Plug(k + 1);
                                                  r.Locks()[static_cast<std::size_t>(k + 1)]->Activate();
                                                }));
                         }))
      ->Execute();
  CompleteStage(kLockStages[static_cast<std::size_t>(k)]);
  // The next lock needs the key set anew, so the close-up's stage opens again. After the third
  // lock there is nothing left to set.
  if (k < 2) ResetStage(kKeyPopupStage);
}

void Level017Controller::KeyPopupClosed() {
  // The close-up's step is done when the player leaves it with the key set for the next lock.
  const Level017Key& key = *_key;
  // Only the first lock not yet opened is compared, even if its line is still on the way and it
  // isn't showing. With all three open the flag stays false and the stage completes.
  bool wrong = false;
  if (!_lock00->Activated()) {
    wrong = !key.Fits(*_lock00);
  } else if (!_lock01->Activated()) {
    wrong = !key.Fits(*_lock01);
  } else if (!_lock02->Activated()) {
    wrong = !key.Fits(*_lock02);
  }
  if (wrong) {
    ResetStage(kKeyPopupStage);
  } else {
    CompleteStage(kKeyPopupStage);
  }
}

void Level017Controller::CompleteLevelStateEnter() {
  // Plugs 0 to 2 went with the three locks' lines, so the door's line takes 3.
  CompleteRoom(_power03View.Get(), 3);
}

void RegisterLevel017Types() {
  engine::TypeRegistry::Component<Level017KeyPart>("Level017KeyPart");
  engine::TypeRegistry::Component<Level017Lock>("Level017Lock");
  engine::TypeRegistry::Component<Level017Key>("Level017Key");
  engine::TypeRegistry::Component<Level017Controller>("Level017Controller");
}

}  // namespace BriskoGames::NolvexProject
