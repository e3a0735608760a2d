#include "core/tasks_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/log.h"

namespace BriskoGames::NolvexProject {
namespace {

bool Contains(const std::vector<TaskPtr>& tasks, const TaskPtr& task) {
  return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

TaskPtr Pop(std::vector<TaskPtr>& stack) {
  TaskPtr task = std::move(stack.back());
  stack.pop_back();
  return task;
}

void RemoveFrom(std::vector<TaskPtr>& tasks, const TaskPtr& task) {
  auto it = std::find(tasks.begin(), tasks.end(), task);
  if (it != tasks.end()) tasks.erase(it);
}

}  // namespace

void TasksController::AddTask(const TaskPtr& task) {
  if (!task) throw std::invalid_argument("Task can't be null");
  if (Contains(_tasks, task) || Contains(_upcomingTasks, task)) throw std::logic_error("Task already in tasks list.");
  // With no delay left (a re-executed task) this step may already finish it.
  if (task->Act()) {
    task->Complete();
  } else {
    _upcomingTasks.push_back(task);
  }
}

void TasksController::CompleteTask(const TaskPtr& task) {
  if (Contains(_tasks, task) && !Contains(_completeTasks, task)) _completeTasks.push_back(task);
}

void TasksController::KillTask(const TaskPtr& task) {
  if (Contains(_tasks, task) && !Contains(_killTasks, task)) _killTasks.push_back(task);
}

void TasksController::KillTasksByContext(TaskContext context) {
  for (std::size_t i = _tasks.size(); i-- > 0;) {
    if (_tasks[i]->Context() == context) KillTask(_tasks[i]);
  }
}

// A throwing handler or instruction must not take the other tasks down with it: the exception is
// logged, a task whose step threw is marked for a kill (carried out in the next pass, before any
// step, so it never steps again and its completion handlers never run), a task whose completion
// or kill threw still leaves the list, and the pass goes on with the rest.
void TasksController::ProcessTasks() {
  while (!_completeTasks.empty()) {
    TaskPtr task = Pop(_completeTasks);
    try {
      task->Complete();
    } catch (...) {
      engine::Log::Exception("completion of a task", std::current_exception());
    }
    RemoveFrom(_tasks, task);
  }

  while (!_killTasks.empty()) {
    TaskPtr task = Pop(_killTasks);
    try {
      task->Kill();
    } catch (...) {
      engine::Log::Exception("kill of a task", std::current_exception());
    }
    RemoveFrom(_tasks, task);
  }

  while (!_upcomingTasks.empty()) _tasks.push_back(Pop(_upcomingTasks));

  for (std::size_t i = _tasks.size(); i-- > 0;) {
    TaskPtr task = _tasks[i];
    bool finished = false;
    try {
      finished = task->Act();
    } catch (...) {
      engine::Log::Exception("step of a task", std::current_exception());
      KillTask(task);
      continue;
    }
    if (finished) CompleteTask(task);
  }
}

}  // namespace BriskoGames::NolvexProject
