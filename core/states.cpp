/*
 * Keeps a list of states and a list of transitions, and moves between states only where a
 * transition permits it. SwitchState looks the target up by uid, asks the transitions in turn,
 * then runs the handlers around the change. Handlers run synchronously inside the call that
 * triggers them and may call back into the machine. State and Transition are shared objects whose
 * setters return the object itself for chaining.
 */
#include "core/states.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace BriskoGames::NolvexProject {

StatePtr State::Create(StateUid uid) {
  // The constructor is private, so std::make_shared can't reach it; shared_from_this in SetHandler
  // needs a shared owner from the start.
  return StatePtr(new State(std::move(uid)));
}

StatePtr State::SetHandler(ExecutionOrder order, Action handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  _handlers[order] = std::move(handler);
  return shared_from_this();
}

void State::InvokeHandler(ExecutionOrder order) const {
  auto it = _handlers.find(order);
  if (it == _handlers.end()) return;
  // A copy, so that a handler which replaces itself is not destroyed while it runs.
  Action handler = it->second;
  handler();
}

TransitionPtr Transition::Create() {
  return TransitionPtr(new Transition());
}

TransitionPtr Transition::SetSourceState(StateUid uid) {
  if (uid.IsEmpty()) throw std::invalid_argument("Source state can't be null");
  _sourceState = std::move(uid);
  return shared_from_this();
}

TransitionPtr Transition::SetDestinationState(StateUid uid) {
  if (uid.IsEmpty()) throw std::invalid_argument("Destination state can't be null");
  _destinationState = std::move(uid);
  return shared_from_this();
}

TransitionPtr Transition::AllowAnyDestination() {
  _anyDestination = true;
  return shared_from_this();
}

bool Transition::CanTransit(const StateUid& source, const StateUid& destination) const {
  if (_sourceState.IsEmpty()) throw std::logic_error("Transition has no source state");
  // STATE_ANY is no wildcard here: a transition from 999 matches only while 999 is the current
  // state. A missing destination matters only once the source matches.
  if (!(_sourceState == source)) return false;
  if (_anyDestination) return true;
  if (_destinationState.IsEmpty()) throw std::logic_error("Transition has no destination state");
  return _destinationState == destination;
}

DefaultStatesController::DefaultStatesController() {
  _state = State::Create(STATE_ANY);
  _states.push_back(_state);
  _transitions.push_back(Transition::Create()->SetSourceState(STATE_ANY)->AllowAnyDestination());
  // Needs _state, its list entry and the transition above, as SwitchState uses all three; it
  // re-enters the initial state, which has no handlers yet.
  SwitchState(STATE_ANY);
}

void DefaultStatesController::AddState(StatePtr state) {
  if (!state) throw std::invalid_argument("State can't be null");
  _states.push_back(std::move(state));
}

void DefaultStatesController::AddTransition(TransitionPtr transition) {
  if (!transition) throw std::invalid_argument("Transition can't be null");
  _transitions.push_back(std::move(transition));
}

void DefaultStatesController::SwitchState(const StateUid& uid) {
  StatePtr next;
  for (const StatePtr& state : _states) {
    if (state->EqualsUID(uid)) {
      next = state;
      break;
    }
  }
  if (!next) throw std::runtime_error("State with UID " + uid.ToString() + " not found");

  bool allowed = false;
  for (const TransitionPtr& transition : _transitions) {
    // An incomplete transition met before a permitting one throws from here, before any handler
    // has run, so the current state stays as it was.
    if (transition->CanTransit(_state->GetUID(), uid)) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return;

  // Held here: the Exit handler may switch again and replace _state.
  StatePtr previous = _state;
  previous->InvokeHandler(ExecutionOrder::Exit);
  // Set between the two handlers: Exit still sees the old uid as current, Enter already sees the
  // new one.
  _state = next;
  next->InvokeHandler(ExecutionOrder::Enter);
}

void DefaultStatesController::Update() {
  StatePtr current = _state;
  current->InvokeHandler(ExecutionOrder::Update);
}

std::unique_ptr<IStatesController> StatesFactory::CreateStatesController() {
  return std::make_unique<DefaultStatesController>();
}

}  // namespace BriskoGames::NolvexProject
