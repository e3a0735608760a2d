#pragma once
// Tasks: the game's timed behaviour. A task advances its instruction (a resumable routine) one
// step per scheduler pass, after an optional start delay, with handler chains for its beginning,
// every step and its completion. The scheduler is TasksController (tasks_controller.h).
//
//   engine::Routine OpenDoor(Door* door) {
//     door->PlayCreak();
//     co_yield WaitTask(0.5f);  // a nested instruction runs to its end first
//     door->SetOpen(true);
//   }
//   AsyncTask::Create(OpenDoor(door))->SetDelay(1)->OnComplete([] { ... })->Execute();
#include <memory>
#include <vector>

#include "core/action.h"
#include "engine/routine.h"

namespace BriskoGames::NolvexProject {

// How long a task may live: Level tasks die with the level, Global ones only on their own.
enum class TaskContext : int { Global = 0, Level = 1 };

class ITask;
using TaskPtr = std::shared_ptr<ITask>;

class ITask {
 public:
  virtual ~ITask() = default;

  virtual TaskContext Context() const = 0;
  // One step; true when the task has finished.
  virtual bool Act() = 0;
  virtual TaskPtr SetDelay(float delay) = 0;
  virtual TaskPtr OnBegin(Action action) = 0;
  virtual TaskPtr OnComplete(Action action) = 0;
  virtual TaskPtr OnComplete(ActionOf<TaskPtr> action) = 0;
  virtual TaskPtr OnUpdate(Action action) = 0;
  virtual TaskPtr Execute(TaskContext context) = 0;
  virtual TaskPtr Execute() = 0;
  virtual void Reset() = 0;
  virtual void Complete() = 0;
  virtual void Kill() = 0;
};

class AsyncTask : public ITask, public std::enable_shared_from_this<AsyncTask> {
 public:
  // Throws std::invalid_argument "Instruction can't be null" for an empty instruction.
  static std::shared_ptr<AsyncTask> Create(engine::EnumeratorPtr instruction);
  static std::shared_ptr<AsyncTask> Create(engine::Routine instruction);

  TaskContext Context() const override { return _context; }
  bool Act() override;
  // Also restarts the wait of a task that is already running.
  TaskPtr SetDelay(float delay) override;
  TaskPtr OnBegin(Action action) override;
  TaskPtr OnComplete(Action action) override;
  TaskPtr OnComplete(ActionOf<TaskPtr> action) override;
  TaskPtr OnUpdate(Action action) override;
  // Hands the task to the scheduler registered as ITasksController.
  TaskPtr Execute(TaskContext context) override;
  TaskPtr Execute() override;
  // Back to a fresh task without instruction; the begin flag and the context stay. A reset task
  // that is still scheduled never finishes: rooms reset a running task to cancel it.
  void Reset() override;
  // Only the scheduler completes and kills.
  void Complete() override;
  void Kill() override;

 protected:
  AsyncTask() = default;
  explicit AsyncTask(engine::EnumeratorPtr instruction);
  // For pooled subclasses, which give a reset task its next instruction.
  void SetInstruction(engine::EnumeratorPtr instruction);

 private:
  float _delay = 0;
  float _delayTimer = 0;
  bool _beginCommandInvoked = false;
  TaskContext _context = TaskContext::Global;
  std::vector<engine::EnumeratorPtr> _instructions;  // suspended parents, innermost last
  engine::EnumeratorPtr _instruction;
  HandlerChain<> _onBeginHandler;
  HandlerChain<> _onUpdateHandler;
  HandlerChain<> _onCompleteHandler;
  HandlerChain<TaskPtr> _onCompleteArgHandler;
};

// An instruction that waits a number of seconds of scaled frame time. Yielded again without a
// reset it ends at its first advance.
class WaitTask final : public engine::Enumerator {
 public:
  explicit WaitTask(float delay) : _delay(delay) {}

  bool MoveNext() override;
  const engine::Yielded& Current() const override;
  void Reset() override { _timer = 0; }

 private:
  float _delay;
  float _timer = 0;
};

}  // namespace BriskoGames::NolvexProject
