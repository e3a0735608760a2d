#pragma once
// The task scheduler: owns every running task and steps them once per frame in the late phase.
//
// One pass (ProcessTasks):
//   1. completions marked earlier run their handlers and leave the list;
//   2. kills marked earlier (also from step 1) are carried out;
//   3. tasks executed since the last pass join the list (a stack: newest batch at the end, each
//      batch in execution order);
//   4. the list is stepped from the last task to the first; finished ones are marked complete.
// Executions, completions and kills during a pass only push onto the stacks; the list itself
// changes only in steps 1 to 3, so re-entrant calls from handlers and instructions are safe.
#include <vector>

#include "core/tasks.h"
#include "engine/component.h"

namespace BriskoGames::NolvexProject {

class ITasksController {
 public:
  virtual ~ITasksController() = default;

  // Throws std::logic_error "Task already in tasks list." for a task that is listed or waiting.
  virtual void AddTask(const TaskPtr& task) = 0;
  virtual void CompleteTask(const TaskPtr& task) = 0;
  virtual void KillTask(const TaskPtr& task) = 0;
  virtual void ProcessTasks() = 0;
  // Marks the listed tasks of that context; tasks executed since the last pass are not reached.
  virtual void KillTasksByContext(TaskContext context) = 0;
};

class TasksController final : public engine::Component, public ITasksController {
 public:
  void AddTask(const TaskPtr& task) override;
  void CompleteTask(const TaskPtr& task) override;
  void KillTask(const TaskPtr& task) override;
  void ProcessTasks() override;
  void KillTasksByContext(TaskContext context) override;

  void LateUpdate() override { ProcessTasks(); }

  // The running tasks in list order, for diagnostics and tests.
  const std::vector<TaskPtr>& Tasks() const { return _tasks; }

 private:
  std::vector<TaskPtr> _tasks;
  std::vector<TaskPtr> _upcomingTasks;  // stacks: the back is the top
  std::vector<TaskPtr> _completeTasks;
  std::vector<TaskPtr> _killTasks;
};

}  // namespace BriskoGames::NolvexProject
