#pragma once
// A wait on the real clock (Time::RealtimeSinceStartup) rather than on frame time, so neither the
// time scale nor a slow frame stretches it. Its continuation runs on the main thread, in the
// Update phase (after the components' Update) of the first frame whose clock reading is at least
// the given time after the reading of the frame that started it:
//
//   _check = engine::RealtimeDelay::Start(0.1, [this] { CheckChips(); }, this);
//
// With an owner the continuation runs only while the owner lives: a room that is left during the
// wait is not called back. An exception in the continuation is logged.
#include <functional>
#include <memory>

namespace engine {

class Tracked;

class RealtimeDelay {
 public:
  // An empty delay: never pending, Cancel does nothing.
  RealtimeDelay() = default;

  // Waits on the running engine; throws when no engine runs.
  static RealtimeDelay Start(double seconds, std::function<void()> continuation, const Tracked* owner = nullptr);

  // True until the continuation has run, the wait was cancelled or its owner has gone.
  bool Pending() const;
  // The continuation will not run. Safe at any time: again, after it ran, after the engine has gone.
  void Cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace engine
