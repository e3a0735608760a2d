/*
 * Advances a task's instruction one step per Act call, with a stack for nested instructions.
 * Execute finds the scheduler through Context and hands the task over; the scheduler calls Act
 * until it returns true, then Complete. WaitTask is an instruction that counts frame time.
 */
#include "core/tasks.h"

#include <stdexcept>
#include <utility>

#include "core/context.h"
#include "core/tasks_controller.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {

std::shared_ptr<AsyncTask> AsyncTask::Create(engine::EnumeratorPtr instruction) {
  if (!instruction) throw std::invalid_argument("Instruction can't be null");
  return std::shared_ptr<AsyncTask>(new AsyncTask(std::move(instruction)));
}

std::shared_ptr<AsyncTask> AsyncTask::Create(engine::Routine instruction) {
  return Create(engine::MakeEnumerator(std::move(instruction)));
}

AsyncTask::AsyncTask(engine::EnumeratorPtr instruction) : _instruction(std::move(instruction)) {}

void AsyncTask::SetInstruction(engine::EnumeratorPtr instruction) {
  // Suspended parents of the old instruction would otherwise resume once the new one ends.
  _instructions.clear();
  _instruction = std::move(instruction);
}

bool AsyncTask::Act() {
  // Because of <=, even a delay of 0 uses up a call. With 0.25 s frames and a delay of 0.5, three
  // calls bring the timer to 0.75 and the fourth takes the first step.
  if (_delayTimer <= _delay) {
    _delayTimer += engine::Time::DeltaTime();
    return false;
  }
  if (!_beginCommandInvoked) {
    _onBeginHandler.Invoke();
    _beginCommandInvoked = true;
  }
  _onUpdateHandler.Invoke();
  // Tested after the handlers, since one of them may have reset the task.
  if (!_instruction) return false;

  // Held here so that an instruction which resets its own task is not destroyed mid-step.
  engine::EnumeratorPtr current = _instruction;
  const bool yielded = current->MoveNext();
  if (_instruction != current) return false;  // reset while advancing: nothing more to do
  if (yielded) {
    const engine::Yielded& value = current->Current();
    if (value.kind == engine::Yielded::Kind::Nested && value.nested) {
      // The parent waits on the stack, which also keeps it alive while value is read below; the
      // nested instruction first steps in the next call.
      _instructions.push_back(std::move(current));
      _instruction = value.nested;
    }
    return false;
  }
  if (_instructions.empty()) return true;
  _instruction = std::move(_instructions.back());
  _instructions.pop_back();
  return false;
}

TaskPtr AsyncTask::SetDelay(float delay) {
  _delay = delay;
  _delayTimer = 0;
  return shared_from_this();
}

TaskPtr AsyncTask::OnBegin(Action action) {
  _onBeginHandler.Add(std::move(action));
  return shared_from_this();
}

TaskPtr AsyncTask::OnComplete(Action action) {
  _onCompleteHandler.Add(std::move(action));
  return shared_from_this();
}

TaskPtr AsyncTask::OnComplete(ActionOf<TaskPtr> action) {
  _onCompleteArgHandler.Add(std::move(action));
  return shared_from_this();
}

TaskPtr AsyncTask::OnUpdate(Action action) {
  _onUpdateHandler.Add(std::move(action));
  return shared_from_this();
}

TaskPtr AsyncTask::Execute(TaskContext context) {
  _context = context;
  // Qualified because the member function Context() hides the class name here.
  ITasksController* controller = NolvexProject::Context::Resolve<ITasksController>();
  if (!controller) throw std::logic_error("No tasks controller to execute the task");
  TaskPtr self = shared_from_this();
  // AddTask calls Act at once, so a task with no delay left can begin, or even complete, before
  // Execute returns.
  controller->AddTask(self);
  return self;
}

TaskPtr AsyncTask::Execute() {
  return Execute(TaskContext::Level);
}

void AsyncTask::Reset() {
  _delay = 0;
  _delayTimer = 0;
  _instruction.reset();
  _instructions.clear();
  _onBeginHandler.Clear();
  _onUpdateHandler.Clear();
  _onCompleteHandler.Clear();
  _onCompleteArgHandler.Clear();
}

void AsyncTask::Complete() {
  // A handler here that resets the task empties the second chain before it is invoked.
  _onCompleteHandler.Invoke();
  _onCompleteArgHandler.Invoke(shared_from_this());
}

// Killing runs no completion handlers; the scheduler just drops the task from its list.
void AsyncTask::Kill() {}

bool WaitTask::MoveNext() {
  // Time is added before the test: a 0.5 s wait with 0.25 s frames yields once and ends at the
  // second advance.
  _timer += engine::Time::DeltaTime();
  return _timer < _delay;
}

const engine::Yielded& WaitTask::Current() const {
  static const engine::Yielded kNothing;
  return kNothing;
}

}  // namespace BriskoGames::NolvexProject
