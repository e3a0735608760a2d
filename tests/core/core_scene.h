#pragma once
// A small game scene for core tests: the registry, Config on "/RemoteSettings", the scheduler on
// "/Tasks", and a driver that runs test code in a given frame's update (outside any pass).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/context.h"
#include "core/tasks.h"
#include "core/tasks_controller.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {

namespace CoreTests {

// What happened, tagged with the frame it happened in.
struct Trace {
  std::vector<std::pair<int64_t, std::string>> events;
  std::map<const ITask*, std::string> names;

  void Add(std::string what) { events.emplace_back(engine::Time::FrameCount(), std::move(what)); }
  std::vector<std::string> At(int64_t frame) const {
    std::vector<std::string> out;
    for (const auto& [f, what] : events) {
      if (f == frame) out.push_back(what);
    }
    return out;
  }
  // Frames in which an event was recorded, in order.
  std::vector<int64_t> FramesOf(const std::string& what) const {
    std::vector<int64_t> out;
    for (const auto& [f, w] : events) {
      if (w == what) out.push_back(f);
    }
    return out;
  }
  int64_t FirstFrameOf(const std::string& what) const {
    auto frames = FramesOf(what);
    return frames.empty() ? -1 : frames.front();
  }
};

// A task that also records its completion, kill and reset, the way a pooled subclass hooks them.
class TracedTask final : public AsyncTask {
 public:
  static std::shared_ptr<TracedTask> Make(Trace* trace, std::string name, engine::Routine instruction) {
    auto task =
        std::shared_ptr<TracedTask>(new TracedTask(trace, name, engine::MakeEnumerator(std::move(instruction))));
    trace->names[task.get()] = std::move(name);
    return task;
  }
  void Complete() override {
    _trace->Add(_name + " complete");
    AsyncTask::Complete();
  }
  void Kill() override {
    _trace->Add(_name + " kill");
    AsyncTask::Kill();
  }
  void Reset() override {
    _trace->Add(_name + " reset");
    AsyncTask::Reset();
  }

 private:
  TracedTask(Trace* trace, std::string name, engine::EnumeratorPtr instruction)
      : AsyncTask(std::move(instruction)), _trace(trace), _name(std::move(name)) {}
  Trace* _trace;
  std::string _name;
};

// Records "<name> <i>" at each advance that yields and "<name> end" at the one that ends.
inline engine::Routine Steps(Trace* trace, std::string name, int yields) {
  for (int i = 0; i < yields; ++i) {
    trace->Add(name + " " + std::to_string(i));
    co_yield nullptr;
  }
  trace->Add(name + " end");
}

inline engine::Routine Forever(Trace* trace, std::string name) {
  for (;;) {
    trace->Add(name);
    co_yield nullptr;
  }
}

// Runs test code in the update phase of chosen frames.
class Driver final : public engine::Component {
 public:
  void At(int64_t frame, std::function<void()> fn) { _actions[frame].push_back(std::move(fn)); }
  void Update() override {
    auto it = _actions.find(engine::Time::FrameCount());
    if (it == _actions.end()) return;
    for (auto& fn : it->second) fn();
  }

 private:
  std::map<int64_t, std::vector<std::function<void()>>> _actions;
};

// Records the scheduler's list at the end of each pass (after the scheduler's late update).
class ListProbe final : public engine::Component {
 public:
  static constexpr int kExecutionOrder = 1000;
  Trace* trace = nullptr;
  TasksController* tasks = nullptr;
  std::map<int64_t, std::vector<std::string>> lists;

  void LateUpdate() override {
    std::vector<std::string> names;
    for (const auto& task : tasks->Tasks()) {
      auto it = trace->names.find(task.get());
      names.push_back(it == trace->names.end() ? "?" : it->second);
    }
    lists[engine::Time::FrameCount()] = names;
  }
};

// Collects log entries while alive; standard error stays quiet.
class LogCapture {
 public:
  LogCapture() : _id(engine::Log::AddSink([this](const engine::LogEntry& e) { entries.push_back(e); })) {
    engine::Log::SetEcho(false);
  }
  ~LogCapture() {
    engine::Log::RemoveSink(_id);
    engine::Log::SetEcho(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  int Count(engine::LogLevel level, const std::string& part) const {
    int n = 0;
    for (const auto& e : entries) {
      if (e.level == level && e.text.find(part) != std::string::npos) ++n;
    }
    return n;
  }
  std::vector<engine::LogEntry> entries;

 private:
  int _id;
};

struct CoreScene {
  explicit CoreScene(float step = 1.0f / 30.0f)
      : engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = step}) {
    engine::Scene& scene = engine.GetScene();
    // Built as one scene so that wake-up follows execution order, as when the scene file loads.
    scene.BeginConstruction();
    driver = scene.CreateObject("Driver")->AddComponent<Driver>();
    config = scene.CreateObject("RemoteSettings")->AddComponent<Config>();
    tasks = scene.CreateObject("Tasks")->AddComponent<TasksController>();
    probe = scene.CreateObject("Probe")->AddComponent<ListProbe>();
    probe->trace = &trace;
    probe->tasks = tasks;
    context = scene.CreateObject("Context")->AddComponent<Context>();
    scene.EndConstruction();
  }

  int64_t FrameCount() { return engine.Clock().frameCount; }
  // Runs frames until frame `frame` has run.
  void RunThrough(int64_t frame) {
    while (FrameCount() < frame) engine.Frame();
  }
  // Names a task for the list probe and returns it.
  template <class T>
  std::shared_ptr<T> Named(std::shared_ptr<T> task, std::string name) {
    trace.names[task.get()] = std::move(name);
    return task;
  }

  Trace trace;  // before the engine: tasks torn down with the scene may still point at it
  engine::Engine engine;
  Driver* driver = nullptr;
  Config* config = nullptr;
  TasksController* tasks = nullptr;
  ListProbe* probe = nullptr;
  Context* context = nullptr;
};

}  // namespace CoreTests
}  // namespace BriskoGames::NolvexProject
