#pragma once
// The base of every room's controller: what each room has (the door and its lock, the lock's
// dust, the plug effects, the tutorial notes, the hint stages it names) and the end that each
// room runs once per visit. A room adds only its puzzle:
//
//   class Level007Controller final : public RoomController {
//    public:
//     enum class States { Initial, Complete };
//     static constexpr const char* kLeverStage = "PullLever";
//     static void Describe(engine::TypeBuilder<Level007Controller>& type) {
//       RoomController::Describe(type, {kLeverStage});
//       type.Required("_power00View", &Level007Controller::_power00View);
//     }
//     void Start() override {
//       AddRoomState(States::Initial, [this] { InitialStateEnter(); });
//       AddRoomState(States::Complete, [this] { CompleteRoom(_power00View.Get(), 0); });
//     }
//   };
//
// The door, the lock and the dust default to the shared shell's ("Shell/Door", "Shell/Lock",
// "Shell/Lock/Dust"); the door opens to the shell's opened position unless the template says
// otherwise.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/states.h"
#include "core/tasks.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "level_framework/level_controller.h"
#include "level_framework/lock.h"
#include "levels/room_kit/room_script.h"

namespace BriskoGames::NolvexProject {

class BoardButton;
class EntityReceiver;
class ITutorialController;
class KeyboardController;
class PowerView;
class View;

class RoomController : public LevelController {
 public:
  // How the room's last line leads to the door.
  enum class Ending {
    PlugEffect,   // the line's plug effect with "PowerPlugging" and the lock's dust, the lock, the door
    DelayedDoor,  // the lock, then the door a second later; the line's own effect events play
    Plain,        // the lock, then the door
  };
  static constexpr float kDelayedDoor = 1;
  static constexpr engine::Vec3 kDoorOpenedPosition{3.6f, -4.9f, 0};
  static constexpr const char* kShellDoor = "Shell/Door";
  static constexpr const char* kShellLock = "Shell/Lock";
  static constexpr const char* kShellDust = "Shell/Lock/Dust";

  // The shared fields, and the hint stages the room completes or resets: each must be a stage
  // of the room's hint scenario, as must the stages its objects name, or the load fails.
  template <class T>
  static void Describe(engine::TypeBuilder<T>& type, std::initializer_list<const char*> stages = {});

  void Awake() override;

  bool CompletionStarted() const { return _completionStarted; }
  bool DoorOpened() const { return _door != nullptr; }

 protected:
  explicit RoomController(Ending ending = Ending::PlugEffect);

  // A state with an enter handler, an update handler (run every frame while it is current), or
  // both, and the transition from it to every state; in any order.
  template <class E>
  void AddRoomState(E value, Action enter, Action update = {}) {
    StatePtr state = State::Create(value);
    if (enter) state->SetHandler(ExecutionOrder::Enter, std::move(enter));
    if (update) state->SetHandler(ExecutionOrder::Update, std::move(update));
    AddState(std::move(state));
    AddTransition(Transition::Create()->SetSourceState(value)->AllowAnyDestination());
  }
  template <class E>
  void AddUpdateState(E value, Action update) {
    AddRoomState(value, {}, std::move(update));
  }

  // The room's end, once per visit whatever path asks again: the last line fills, then as the
  // room's Ending says, the lock opens and `opened` runs (by default the door, OpenDoor). A null
  // line is a room without a last line: the dust and the lock at once.
  void CompleteRoom(PowerView* lastLine, int effectIndex = -1, Action opened = {});
  // For an end of the room's own (gates, two locks): `chain` the first time only; false when
  // the end had already started.
  bool CompleteOnce(const Action& chain);
  // The door sequence, once per visit (a DelayedDoor room's a second late); later calls return
  // the same task.
  TaskPtr OpenDoor();

  // Plug effect `index` and "PowerPlugging"; the sound's task.
  TaskPtr Plug(int index) const;
  // A keypad that takes presses once its line has filled, with the line's plug effect; presses
  // before then count for nothing. The line's marks fire as it fills (RoomScript::PlayLine).
  void ArmKeypad(PowerView* line, int effectIndex, KeyboardController* keypad,
                 std::vector<RoomScript::LineMark> marks = {});
  // The lock's dust (with plug effects), then the lock, then `opened`.
  void OpenLock(Action opened);

  // An item seated on its target: the target takes no second one (when given), "ItemPlace", the
  // seated item's view shows, the declared stage (when named) is completed at once, and `shown`
  // runs once the view has shown.
  void PlaceItem(EntityReceiver* target, View* seated, const std::string& stage, Action shown = {});

  // Tutorial notes: shown at once; with `closed`, that runs when the player closes the note, or
  // at once with tutorials off or no tutorial service.
  void ShowRecord(const std::string& uid) const;
  void ShowRecord(const std::string& uid, Action closed) const;
  void CloseRecord() const;
  bool TutorialActive() const;

  // The room's last puzzle solved (a code entered, say): "PuzzleSolved", the switch to the room's
  // end state, then the stage, when one is named.
  template <class E>
  void PuzzleSolved(E complete, const char* stage = nullptr) {
    RoomScript::PlaySound("PuzzleSolved");
    SwitchState(complete);
    if (stage) CompleteStage(stage);
  }

  // A declared stage's bookkeeping; an undeclared name throws std::logic_error.
  void CompleteStage(const std::string& name) const;
  void ResetStage(const std::string& name) const;

  engine::Handle<Lock> _lock;
  engine::Handle<engine::ParticleSystem> _lockDustEffect;
  RoomScript::Effects _powerPluggedEffects;

 private:
  friend class BoardButton;  // a room's board step: plug effects and stage bookkeeping

  // Fills the shell's defaults, then checks the stages against the scenario.
  void Bound(engine::LoadCheck& check, std::shared_ptr<const std::vector<std::string>> stages);
  void CheckStage(const std::string& name) const;

  Ending _ending;
  ITutorialController* _tutorialController = nullptr;
  std::shared_ptr<const std::vector<std::string>> _stages;
  bool _completionStarted = false;
  TaskPtr _door;
};

template <class T>
void RoomController::Describe(engine::TypeBuilder<T>& type, std::initializer_list<const char*> stages) {
  static_assert(std::is_base_of_v<RoomController, T>, "a room derives from RoomController");
  LevelController::Describe(type);
  auto names = std::make_shared<const std::vector<std::string>>(stages.begin(), stages.end());
  type.Field("_lock", &RoomController::_lock)
      .Field("_lockDustEffect", &RoomController::_lockDustEffect)
      .Field("_powerPluggedEffects", &RoomController::_powerPluggedEffects)
      .OnBound([names](T& room, engine::LoadCheck& check) { room.Bound(check, names); });
}

}  // namespace BriskoGames::NolvexProject
