#pragma once
// Room 17: a combination key and three small locks. The key's close-up shows four parts that each
// rest in one of four quarter turns; three locks appear one after another as the power reaches
// them, and the key, set to a lock's combination and dropped on it, opens it. Each opened lock
// fills a gauge and sends the power on; the third opens the door. A bought hint sets the key for
// the next lock.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/action.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class Level017Key;
class Popup;
class PlaySoundTask;
class PowerView;
class RotateHandler;
class View;

// One turnable part of the key, beside an Actor and a RotateHandler on its object.
class Level017KeyPart final : public engine::Component {
 public:
  static constexpr int POSITIONS = 4;
  static constexpr float DELTA_ANGLE = 90;
  static constexpr float kSnapDuration = 0.3f;
  static constexpr float kHintTurnDuration = 0.5f;
  static constexpr float kHintMaxDelay = 0.5f;

  // The position a part released at `angle` degrees (in [0, 360)) snaps to: the nearest quarter,
  // an exact half going to the even neighbour (45 -> 0, 135 -> 2, 225 -> 2, 315 -> 0).
  static std::uint8_t SnapPosition(float angle);

  void Awake() override;
  void Start() override;

  std::uint8_t Rotation() const { return _rotation; }
  // While a hint turn or a snap runs: the part takes no touch then.
  bool Turning() const { return _turning; }

  // The release handler of the part's RotateHandler, and the end of a hint turn: the part snaps
  // to its nearest position and takes touches again once there.
  void OnRotationComplete(RotateHandler* target);
  // The hint's turn to position `val`, after a random delay of up to kHintMaxDelay.
  void Rotate(std::uint8_t val);

 private:
  // Stops the player's turning (a drag under way included) until the part rests again.
  void Hold();

  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<RotateHandler> _rotateHandler;
  std::uint8_t _rotation = 0;
  bool _turning = false;
};

// One small lock, beside an Actor and an EntityReceiver (which takes the key) on its object.
class Level017Lock final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<Level017Lock>& type);

  void Awake() override;
  void Start() override;

  const std::vector<std::uint8_t>& Combination() const { return _combination; }
  bool Activated() const { return _activated; }

  // The receiver's use handler: with the key set to the combination the lock hides and reports
  // itself opened, once; a wrong combination leaves it closed.
  void OnKeyUsed(Entity* key);
  // Replaces the opened handler; an empty one runs nothing.
  void OnLockOpened(Action handler);
  void Activate();
  void Deactivate();

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<EntityReceiver> _receiver;
  std::vector<std::uint8_t> _combination;
  engine::Handle<Level017Key> _key;
  Action _onLockOpenedHandler = [] {};
  bool _activated = false;
};

// The key in its close-up: its parts, and the locks in the order they open. A bought hint turns
// the parts to the first lock not yet opened.
class Level017Key final : public engine::Component, public IHint {
 public:
  static void Describe(engine::TypeBuilder<Level017Key>& type);

  // The position of every part, in part order.
  std::vector<std::uint8_t> GetCombination() const;
  // True when the parts stand as `combination` says, entry by entry; false for a combination
  // longer than the key has parts.
  bool Combination(std::span<const std::uint8_t> combination) const { return Matches(GetCombination(), combination); }
  // The rule behind Combination: `current` begins with `combination`.
  static bool Matches(std::span<const std::uint8_t> current, std::span<const std::uint8_t> combination);
  // True when the key is set for that lock.
  bool Fits(const Level017Lock& lock) const { return Combination(lock.Combination()); }
  // The first lock of the list not yet opened; null once all are.
  Level017Lock* NextLock() const;

  // Opens the close-up if it is closed (a routine can't run on a closed one) and turns the parts
  // for the next lock. Nothing once every lock is open or while the parts still turn.
  void ShowHint() override;

 private:
  engine::Routine SolvePuzzle(engine::Handle<Level017Lock> lock);

  std::vector<engine::Handle<Level017KeyPart>> _parts;
  std::vector<engine::Handle<Level017Lock>> _locks;
  engine::Handle<Popup> _popup;
};

class Level017Controller final : public RoomController {
 public:
  enum class States { Initial, CompleteLevel };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "CompleteLevel"}; }

  static constexpr int kRoom = 17;
  static constexpr const char* kPickupStage = "PickupKey";
  static constexpr const char* kKeyPopupStage = "KeyPopup";
  static constexpr std::array<const char*, 3> kLockStages{"UseKeyLock00", "UseKeyLock01", "UseKeyLock02"};
  // The longest a hint waits for its parts to rest before it gives up on marking the close-up.
  static constexpr float kHintSettleLimit = 2;

  static void Describe(engine::TypeBuilder<Level017Controller>& type);

  void Start() override;
  void Activate() override;

 private:
  void InitialStateEnter();
  void CompleteLevelStateEnter();
  void LockOpened(int k);
  void KeyPopupClosed();

  std::array<engine::Handle<Level017Lock>, 3> Locks() const { return {_lock00, _lock01, _lock02}; }

  engine::Handle<Level017Lock> _lock00;
  engine::Handle<Level017Lock> _lock01;
  engine::Handle<Level017Lock> _lock02;
  engine::Handle<PowerView> _power00View;  // from the socket to the first lock
  engine::Handle<PowerView> _power01View;  // from the first gauge to the second lock
  engine::Handle<PowerView> _power02View;  // from the second gauge to the third lock
  engine::Handle<PowerView> _power03View;  // from the third gauge to the door's lock
  engine::Handle<View> _fill00View;
  engine::Handle<View> _fill01View;
  engine::Handle<View> _fill02View;
  std::vector<engine::Handle<RotateHandler>> _keyPartsRotateHandlers;
  engine::Handle<Popup> _keyPopup;
  engine::Handle<Level017Key> _key;
  std::shared_ptr<PlaySoundTask> _metalCreakSoundTask;
};

// Makes room 17's controller, key, key parts and locks known to scene data.
void RegisterLevel017Types();

}  // namespace BriskoGames::NolvexProject
