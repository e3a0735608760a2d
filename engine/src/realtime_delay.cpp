#include "engine/realtime_delay.h"

#include <utility>

#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/scene.h"

namespace engine {

struct RealtimeDelay::State {
  double due = 0;
  bool hasOwner = false;
  Handle<const Tracked> owner;
  std::function<void()> continuation;
  bool pending = true;
  int hook = 0;
};

RealtimeDelay RealtimeDelay::Start(double seconds, std::function<void()> continuation, const Tracked* owner) {
  RealtimeDelay delay;
  if (!continuation) return delay;
  Engine& engine = Engine::Get();
  auto state = std::make_shared<State>();
  state->due = engine.Clock().realtimeSinceStartup + seconds;
  state->hasOwner = owner != nullptr;
  state->owner = owner;
  state->continuation = std::move(continuation);
  // The hook owns the state, so the wait goes on when the caller drops its handle. Only the hook
  // touches the engine: a handle cancelled after its engine has gone must not reach into it.
  Engine* e = &engine;
  state->hook = engine.AddHook(FramePhase::Update, [state, e] {
    if (state->pending && state->hasOwner && !state->owner) state->pending = false;
    if (state->pending && e->Clock().realtimeSinceStartup < state->due) return;
    // Removing itself is safe: the phase runs a copy of the hook list.
    e->RemoveHook(state->hook);
    if (!state->pending) return;
    state->pending = false;
    std::function<void()> fn = std::move(state->continuation);
    state->continuation = nullptr;
    Scene::Guarded("real-time delay", fn);
  });
  delay.state_ = std::move(state);
  return delay;
}

bool RealtimeDelay::Pending() const {
  return state_ && state_->pending;
}

void RealtimeDelay::Cancel() {
  if (!state_) return;
  state_->pending = false;
  state_->continuation = nullptr;
}

}  // namespace engine
