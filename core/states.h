#pragma once
// The state machine that drives a room's puzzle. States are identified by uids (core/uid.h), each
// with at most one handler per kind; transitions say which state may follow which.
//
//   auto machine = StatesFactory::CreateStatesController();
//   machine->AddState(State::Create(States::Idle)->SetHandler(ExecutionOrder::Enter, [] { ... }));
//   machine->AddTransition(Transition::Create()->SetSourceState(States::Idle)->AllowAnyDestination());
//   machine->SwitchState(States::Idle);
//
// The machine has no time of its own: its owner calls Update as often as it wants the current
// state's Update handler to run.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/uid.h"

namespace BriskoGames::NolvexProject {

enum class ExecutionOrder : int { Enter = 0, Exit = 1, Update = 2 };

using StateUid = Uid;

class State;
class Transition;
using StatePtr = std::shared_ptr<State>;
using TransitionPtr = std::shared_ptr<Transition>;

class State : public std::enable_shared_from_this<State> {
 public:
  static StatePtr Create(StateUid uid);

  // Replaces an earlier handler of that kind. Throws std::invalid_argument "Handler can't be null"
  // for an empty handler.
  StatePtr SetHandler(ExecutionOrder order, Action handler);
  // Nothing when the state has no handler of that kind.
  void InvokeHandler(ExecutionOrder order) const;
  bool EqualsUID(const StateUid& uid) const { return _uid == uid; }
  const StateUid& GetUID() const { return _uid; }

 private:
  explicit State(StateUid uid) : _uid(std::move(uid)) {}

  StateUid _uid;
  std::map<ExecutionOrder, Action> _handlers;
};

class Transition : public std::enable_shared_from_this<Transition> {
 public:
  static TransitionPtr Create();

  // Both throw std::invalid_argument for an empty uid: "Source state can't be null",
  // "Destination state can't be null".
  TransitionPtr SetSourceState(StateUid uid);
  TransitionPtr SetDestinationState(StateUid uid);
  // From then on the transition leads from its source to every state.
  TransitionPtr AllowAnyDestination();
  // Throws std::logic_error when the transition is not complete enough to answer: no source, or
  // a matching source without a destination or any-destination.
  bool CanTransit(const StateUid& source, const StateUid& destination) const;

 private:
  Transition() = default;

  StateUid _sourceState;
  StateUid _destinationState;  // empty until given
  bool _anyDestination = false;
};

class IStatesController {
 public:
  virtual ~IStatesController() = default;

  // Throws std::invalid_argument "State can't be null". Uids may repeat; the first added wins.
  virtual void AddState(StatePtr state) = 0;
  // Throws std::invalid_argument "Transition can't be null". Tested in the order added.
  virtual void AddTransition(TransitionPtr transition) = 0;
  // Throws std::runtime_error "State with UID <uid> not found" when no added state has the uid,
  // whether or not a transition would allow it. Without a transition from the current state it
  // changes nothing and raises nothing; otherwise the current state's Exit handler runs, the
  // found state becomes current and its Enter handler runs.
  virtual void SwitchState(const StateUid& uid) = 0;
  // Runs the current state's Update handler, if it has one.
  virtual void Update() = 0;
  virtual StateUid GetCurrentStateUID() const = 0;
};

class DefaultStatesController final : public IStatesController {
 public:
  // The uid of the initial state, which may lead to any state.
  static constexpr int STATE_ANY = 999;

  DefaultStatesController();

  void AddState(StatePtr state) override;
  void AddTransition(TransitionPtr transition) override;
  void SwitchState(const StateUid& uid) override;
  void Update() override;
  StateUid GetCurrentStateUID() const override { return _state->GetUID(); }

 private:
  std::vector<StatePtr> _states;
  std::vector<TransitionPtr> _transitions;
  StatePtr _state;
};

class StatesFactory {
 public:
  StatesFactory() = delete;

  static std::unique_ptr<IStatesController> CreateStatesController();
};

}  // namespace BriskoGames::NolvexProject
