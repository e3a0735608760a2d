// The state machine: uids compared by kind and value, states, transitions and switching.
#include "core/states.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace BriskoGames::NolvexProject {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Uid
// and not move into CoreTests. It prints the kind before the value, since two rooms' "Idle" would
// otherwise look identical in a failure. An empty uid is caught first and its kind is not read.
void PrintTo(const Uid& uid, std::ostream* out) {
  *out << (uid.IsEmpty() ? "(empty)" : uid.Kind().name() + std::string(":") + uid.ToString());
}

namespace CoreTests {
namespace {

// Two rooms with the same state names and values, as every room nests its own enumeration.
struct RoomA {
  enum class States { Idle, Open, Solved };
  // A friend defined inside the struct is found through the enum nested in it, so each room can
  // have its own NamesOf without a clash. The names are listed in the order of the values, which
  // run from 0 without gaps.
  friend constexpr auto NamesOf(States) { return std::array{"Idle", "Open", "Solved"}; }
};
struct RoomB {
  enum class States { Idle, Open, Solved };
  friend constexpr auto NamesOf(States) { return std::array{"Idle", "Open", "Solved"}; }
};
enum class Unnamed { First, Second };  // no name table
// Shares its number with STATE_ANY, to show that an enum value of 999 is not mistaken for the
// initial state.
enum class Big { Any = 999 };
// An unscoped enum converts to int by itself, so it could slip into a Uid as a plain integer; the
// Uid cases check that it keeps its own kind.
enum Plain { PlainZero, PlainOne };

using A = RoomA::States;
using Log = std::vector<std::string>;

// These fix the numbers behind the names, so reordering the enum or changing the initial state's
// value stops the build.
static_assert(static_cast<int>(ExecutionOrder::Enter) == 0);
static_assert(static_cast<int>(ExecutionOrder::Exit) == 1);
static_assert(static_cast<int>(ExecutionOrder::Update) == 2);
static_assert(DefaultStatesController::STATE_ANY == 999);

// When nothing is thrown, the fixed text makes the comparison fail readably. Only exceptions
// derived from std::exception are caught; others pass through to the test. The message is copied
// into a string because what() points into the exception.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// Integers and enum values turn into Uids implicitly, which lets the tables below list them bare.
struct UidCase {
  const char* name;
  Uid a;
  Uid b;
  bool equal;
};

// Kind is compared as well as value: integer 0, A::Idle and RoomB's Idle all hold 0 and yet differ
// from one another. Without this, a state of one room could be taken for a state of another.
TEST(Uid, EqualOnlyForTheSameKindAndValue) {
  const std::vector<UidCase> cases = {
      {"same integer", 5, 5, true},
      {"other integer", 5, 6, false},
      {"the initial state's integer", 999, DefaultStatesController::STATE_ANY, true},
      {"integer 999 and an enum value 999", 999, Big::Any, false},
      {"integer 0 and an enum value 0", 0, A::Idle, false},
      {"integer 1 and an unscoped enum value 1", 1, PlainOne, false},
      {"same value of one enum", A::Open, A::Open, true},
      {"other value of one enum", A::Open, A::Solved, false},
      {"same name and value, two rooms", A::Idle, RoomB::States::Idle, false},
      {"an enum without names and one with", Unnamed::First, A::Idle, false},
      {"an enum without names with itself", Unnamed::Second, Unnamed::Second, true},
      {"empty and integer 0", Uid(), 0, false},
  };
  for (const UidCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Checked in both directions, so that equality does not depend on which side a kind stands.
    EXPECT_EQ(c.b == c.a, c.equal);
    if (c.equal) {
      // Equal uids must hash alike for unordered containers to work. Unequal ones may collide, so
      // nothing is asked of them.
      EXPECT_EQ(std::hash<Uid>()(c.a), std::hash<Uid>()(c.b));
    }
  }
}

TEST(Uid, WorksAsAHashKeyByKindAndValue) {
  // All four entries hold the value 0 in four different kinds, so a set that looked at the value
  // alone would keep just one.
  std::unordered_set<Uid> set = {0, A::Idle, RoomB::States::Idle, Unnamed::First};
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.count(A::Idle), 1u);
  EXPECT_EQ(set.count(A::Open), 0u);
  EXPECT_EQ(set.count(1), 0u);
}

// A name is used when the enum has a table that covers the value; otherwise the number is.
// A::Solved gives "Solved", value 7 of the same enum gives "7", and Unnamed::Second gives "1".
TEST(Uid, TextIsTheEnumNameOrTheNumber) {
  const std::vector<std::pair<Uid, std::string>> cases = {
      {A::Idle, "Idle"},
      {A::Solved, "Solved"},
      {RoomB::States::Open, "Open"},
      {static_cast<A>(7), "7"},  // outside the name table
      {Unnamed::Second, "1"},
      {Big::Any, "999"},
      {42, "42"},
      {-3, "-3"},
      {Uid(), ""},
  };
  for (const auto& [uid, text] : cases) EXPECT_EQ(uid.ToString(), text);
  // Empty means that no value was given. Zero is a value, whether as an integer or as an enum's
  // first entry.
  EXPECT_TRUE(Uid().IsEmpty());
  EXPECT_FALSE(Uid(0).IsEmpty());
  EXPECT_FALSE(Uid(A::Idle).IsEmpty());
}

TEST(State, CreateKeepsTheUidAndComparesByKind) {
  StatePtr state = State::Create(A::Open);
  EXPECT_EQ(state->GetUID(), Uid(A::Open));
  EXPECT_TRUE(state->EqualsUID(A::Open));
  EXPECT_FALSE(state->EqualsUID(A::Idle));
  EXPECT_FALSE(state->EqualsUID(1));
  EXPECT_FALSE(state->EqualsUID(RoomB::States::Open));
}

TEST(State, RunsOnlyTheHandlerOfTheKindAsked) {
  Log log;
  StatePtr state = State::Create(1);
  // SetHandler returns the state it was called on, so calls can be chained.
  EXPECT_EQ(state->SetHandler(ExecutionOrder::Enter, [&] { log.push_back("enter"); }).get(), state.get());
  state->SetHandler(ExecutionOrder::Update, [&] { log.push_back("update"); });
  state->InvokeHandler(ExecutionOrder::Update);
  state->InvokeHandler(ExecutionOrder::Exit);  // none set: nothing
  state->InvokeHandler(ExecutionOrder::Enter);
  EXPECT_EQ(log, (Log{"update", "enter"}));
}

// There is one place per kind of handler: setting it again overwrites, and the handlers do not add
// up.
TEST(State, ASecondHandlerOfAKindReplacesTheFirst) {
  Log log;
  StatePtr state = State::Create(1);
  state->SetHandler(ExecutionOrder::Enter, [&] { log.push_back("first"); });
  state->SetHandler(ExecutionOrder::Enter, [&] { log.push_back("second"); });
  state->InvokeHandler(ExecutionOrder::Enter);
  EXPECT_EQ(log, (Log{"second"}));
}

TEST(State, AHandlerMayReplaceItselfWhileItRuns) {
  Log log;
  StatePtr state = State::Create(1);
  std::string tag = "old";  // captured by value, so a destroyed handler would read freed memory
  // The raw pointer keeps the state from holding a shared pointer to itself, which would never be
  // released.
  state->SetHandler(ExecutionOrder::Update, [&log, raw = state.get(), tag] {
    raw->SetHandler(ExecutionOrder::Update, [&log] { log.push_back("new"); });
    // By now the state holds the new handler. Reading `tag` works only if InvokeHandler keeps the
    // running handler alive until it returns.
    log.push_back(tag);
  });
  state->InvokeHandler(ExecutionOrder::Update);
  state->InvokeHandler(ExecutionOrder::Update);
  EXPECT_EQ(log, (Log{"old", "new"}));
}

// An empty Action and a plain null are both refused when the handler is set, so the mistake shows
// there and not at a later switch.
TEST(State, RejectsAnEmptyHandler) {
  StatePtr state = State::Create(1);
  EXPECT_EQ(MessageOf([&] { state->SetHandler(ExecutionOrder::Exit, Action()); }), "Handler can't be null");
  EXPECT_THROW(state->SetHandler(ExecutionOrder::Enter, nullptr), std::invalid_argument);
}

TEST(Transition, RejectsEmptyUids) {
  TransitionPtr transition = Transition::Create();
  EXPECT_EQ(MessageOf([&] { transition->SetSourceState(Uid()); }), "Source state can't be null");
  EXPECT_EQ(MessageOf([&] { transition->SetDestinationState(Uid()); }), "Destination state can't be null");
  EXPECT_THROW(transition->SetSourceState(Uid()), std::invalid_argument);
}

// Each setter hands back the same object, which the chained Create()->SetSourceState(...) calls
// below depend on.
TEST(Transition, SettersReturnTheSameTransition) {
  TransitionPtr transition = Transition::Create();
  EXPECT_EQ(transition->SetSourceState(A::Idle).get(), transition.get());
  EXPECT_EQ(transition->SetDestinationState(A::Open).get(), transition.get());
  EXPECT_EQ(transition->AllowAnyDestination().get(), transition.get());
}

struct TransitCase {
  const char* name;
  Uid source;
  Uid destination;
  bool canTransit;
};

// Both ends must match in kind and value. Idle to Open passes, but 0 to 1 and RoomB's Idle to Open
// do not, although the numbers are equal. Staying in the source state is not allowed implicitly
// either.
TEST(Transition, CanTransitFromItsSourceToItsDestinationOnly) {
  TransitionPtr transition = Transition::Create()->SetSourceState(A::Idle)->SetDestinationState(A::Open);
  const std::vector<TransitCase> cases = {
      {"source to destination", A::Idle, A::Open, true},
      {"source to another state", A::Idle, A::Solved, false},
      {"source to itself", A::Idle, A::Idle, false},
      {"another source", A::Solved, A::Open, false},
      {"the reverse", A::Open, A::Idle, false},
      {"same values as integers", 0, 1, false},
      {"same values of another room", RoomB::States::Idle, RoomB::States::Open, false},
  };
  for (const TransitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transition->CanTransit(c.source, c.destination), c.canTransit);
  }
}

// The flag lifts the check on the destination and leaves the one on the source, so integer 0 still
// does not count as A::Idle.
TEST(Transition, AnyDestinationLeadsFromItsSourceToEveryState) {
  TransitionPtr transition = Transition::Create()->SetSourceState(A::Idle)->AllowAnyDestination();
  const std::vector<TransitCase> cases = {
      {"to another state", A::Idle, A::Open, true},
      {"to itself", A::Idle, A::Idle, true},
      {"to an integer", A::Idle, 999, true},
      {"to a state of another room", A::Idle, RoomB::States::Solved, true},
      {"from another source", A::Open, A::Idle, false},
      {"from the source's value as an integer", 0, A::Open, false},
  };
  for (const TransitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transition->CanTransit(c.source, c.destination), c.canTransit);
  }
  // A destination given as well does not narrow it.
  transition->SetDestinationState(A::Open);
  EXPECT_TRUE(transition->CanTransit(A::Idle, A::Solved));
}

// The source is looked at first. Without one, testing throws. With a source but no destination it
// throws only when the source matches: from Idle it fails, from Open the answer is simply false.
TEST(Transition, AnIncompleteTransitionCannotBeTested) {
  EXPECT_THROW(Transition::Create()->CanTransit(A::Idle, A::Open), std::logic_error);
  TransitionPtr noDestination = Transition::Create()->SetSourceState(A::Idle);
  EXPECT_THROW(noDestination->CanTransit(A::Idle, A::Open), std::logic_error);
  EXPECT_FALSE(noDestination->CanTransit(A::Open, A::Open));  // the source already rules it out
}

// A machine whose states log their handlers as "enter Idle", "exit Idle", "update Idle".
class StatesControllerTest : public ::testing::Test {
 protected:
  // The name is copied into each handler, because the handlers run long after this call has
  // returned. They write to the fixture's log through `this`, so states made here must not be run
  // after the fixture is gone.
  StatePtr Logged(Uid uid) {
    std::string name = uid.ToString();
    return State::Create(uid)
        ->SetHandler(ExecutionOrder::Enter, [this, name] { log.push_back("enter " + name); })
        ->SetHandler(ExecutionOrder::Exit, [this, name] { log.push_back("exit " + name); })
        ->SetHandler(ExecutionOrder::Update, [this, name] { log.push_back("update " + name); });
  }
  void AddLogged(Uid uid) { machine->AddState(Logged(uid)); }
  void AddAnyFrom(Uid uid) { machine->AddTransition(Transition::Create()->SetSourceState(uid)->AllowAnyDestination()); }

  // GoogleTest builds a new fixture for each test, so every test starts with an unused machine and
  // an empty log.
  std::unique_ptr<IStatesController> machine = StatesFactory::CreateStatesController();
  Log log;
};

TEST_F(StatesControllerTest, FactoryMakesTheDefaultController) {
  EXPECT_NE(dynamic_cast<DefaultStatesController*>(machine.get()), nullptr);
}

TEST_F(StatesControllerTest, ANewMachineIsInTheIntegerState999) {
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(999));
  // The initial uid is the integer 999, so an enum value with the same number does not compare
  // equal to it.
  EXPECT_FALSE(machine->GetCurrentStateUID() == Uid(Big::Any));
  machine->Update();  // the initial state has no handlers
  EXPECT_TRUE(log.empty());
}

// No transition is added here: the machine can leave its initial state for any added state from
// the outset.
TEST_F(StatesControllerTest, TheFirstSwitchMayGoToAnyAddedState) {
  AddLogged(A::Idle);
  AddLogged(A::Open);
  machine->SwitchState(A::Open);
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(A::Open));
  EXPECT_EQ(log, (Log{"enter Open"}));
}

TEST_F(StatesControllerTest, SwitchingRunsTheOldExitThenTheNewEnter) {
  AddLogged(A::Idle);
  AddLogged(A::Open);
  AddAnyFrom(A::Idle);
  machine->SwitchState(A::Idle);
  machine->SwitchState(A::Open);
  EXPECT_EQ(log, (Log{"enter Idle", "exit Idle", "enter Open"}));
}

// Open has no handlers, so entering and updating it adds nothing to the log; the last entry is the
// exit from Idle.
TEST_F(StatesControllerTest, UpdateRunsTheCurrentStatesUpdateHandlerOncePerCall) {
  AddLogged(A::Idle);
  machine->AddState(State::Create(A::Open));  // no handlers
  AddAnyFrom(A::Idle);
  machine->SwitchState(A::Idle);
  machine->Update();
  machine->Update();
  machine->SwitchState(A::Open);
  machine->Update();
  EXPECT_EQ(log, (Log{"enter Idle", "update Idle", "update Idle", "exit Idle"}));
}

struct MissingCase {
  const char* name;
  Uid added;
  Uid asked;
  std::string message;
};

// Each case also allows any destination from the added state, so the missing state is the one
// possible cause of the failure. The message uses the uid's text without its kind, so the integer
// 1 and Unnamed::Second read the same there.
TEST_F(StatesControllerTest, SwitchingToAUidNoStateHasThrowsAndChangesNothing) {
  const std::vector<MissingCase> cases = {
      {"enum value by name", A::Idle, A::Solved, "State with UID Solved not found"},
      {"same value, other room", A::Idle, RoomB::States::Idle, "State with UID Idle not found"},
      {"enum without names", A::Idle, Unnamed::Second, "State with UID 1 not found"},
      {"integer", A::Idle, 7, "State with UID 7 not found"},
      {"enum value whose integer was added", 1, A::Open, "State with UID Open not found"},
      {"integer whose enum value was added", A::Open, 1, "State with UID 1 not found"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table shares one fixture, so the machine and the log are renewed by hand; otherwise
    // states added by earlier cases could be found.
    machine = StatesFactory::CreateStatesController();
    log.clear();
    AddLogged(c.added);
    AddAnyFrom(c.added);
    machine->SwitchState(c.added);
    EXPECT_EQ(MessageOf([&] { machine->SwitchState(c.asked); }), c.message);
    EXPECT_THROW(machine->SwitchState(c.asked), std::runtime_error);
    EXPECT_EQ(machine->GetCurrentStateUID(), c.added);
    // Two failed switches have been tried by now. The single entry shows that the target is looked
    // up before the old state's exit handler runs.
    EXPECT_EQ(log, (Log{"enter " + c.added.ToString()}));  // no exit ran
  }
}

// The search for the state comes before the check of the transitions. In the other order this
// switch would be refused silently and a wrong uid would go unnoticed.
TEST_F(StatesControllerTest, AMissingStateFailsEvenWhereNoTransitionAllowsIt) {
  AddLogged(A::Idle);
  AddLogged(A::Open);
  machine->AddTransition(Transition::Create()->SetSourceState(A::Idle)->SetDestinationState(A::Open));
  machine->SwitchState(A::Idle);
  EXPECT_EQ(MessageOf([&] { machine->SwitchState(A::Solved); }), "State with UID Solved not found");
}

// A switch that no transition allows is neither an error nor reported, so a caller who needs to
// know has to compare GetCurrentStateUID afterwards. Idle to Open still works after the two
// refusals.
TEST_F(StatesControllerTest, WithoutATransitionTheSwitchChangesNothingSilently) {
  AddLogged(A::Idle);
  AddLogged(A::Open);
  AddLogged(A::Solved);
  machine->AddTransition(Transition::Create()->SetSourceState(A::Idle)->SetDestinationState(A::Open));
  machine->SwitchState(A::Idle);
  EXPECT_NO_THROW(machine->SwitchState(A::Solved));
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(A::Idle));
  EXPECT_NO_THROW(machine->SwitchState(A::Idle));  // A to B only: not even back to itself
  EXPECT_EQ(log, (Log{"enter Idle"}));
  machine->SwitchState(A::Open);
  EXPECT_EQ(log, (Log{"enter Idle", "exit Idle", "enter Open"}));
}

// Going to the current state is a full switch, not a shortcut. It needs a transition that allows
// it, and the state is left and entered again.
TEST_F(StatesControllerTest, SwitchingToTheCurrentStateRunsExitThenEnter) {
  AddLogged(A::Idle);
  AddAnyFrom(A::Idle);
  machine->SwitchState(A::Idle);
  machine->SwitchState(A::Idle);
  EXPECT_EQ(log, (Log{"enter Idle", "exit Idle", "enter Idle"}));
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(A::Idle));
}

TEST_F(StatesControllerTest, OnlyTheSecondEnterHandlerRunsOnSwitching) {
  StatePtr idle = State::Create(A::Idle);
  idle->SetHandler(ExecutionOrder::Enter, [this] { log.push_back("first"); });
  machine->AddState(idle);
  // The machine and the test share one state object, so a handler set after AddState still takes
  // effect.
  idle->SetHandler(ExecutionOrder::Enter, [this] { log.push_back("second"); });  // after adding, too
  machine->SwitchState(A::Idle);
  EXPECT_EQ(log, (Log{"second"}));
}

// AddState does not refuse a duplicate uid. The search stops at the first match in the order of
// adding, so the second state can never be reached.
TEST_F(StatesControllerTest, OfTwoStatesWithOneUidOnlyTheFirstIsEverEntered) {
  machine->AddState(State::Create(A::Idle)->SetHandler(ExecutionOrder::Enter, [this] { log.push_back("first"); }));
  machine->AddState(State::Create(A::Idle)->SetHandler(ExecutionOrder::Enter, [this] { log.push_back("second"); }));
  AddAnyFrom(A::Idle);
  machine->SwitchState(A::Idle);
  machine->SwitchState(A::Idle);
  EXPECT_EQ(log, (Log{"first", "first"}));
}

// Idle has to be the current state before its enter handler runs. Then the nested switch finds
// Idle's transition and runs its exit. Once the handler returns, the outer switch must not set the
// state again, or the machine would end in Idle instead of Open.
TEST_F(StatesControllerTest, ASwitchFromAnEnterHandlerLeavesTheNewStateNormally) {
  machine->AddState(State::Create(A::Idle)
                        ->SetHandler(ExecutionOrder::Enter,
                                     [this] {
                                       log.push_back("enter Idle");
                                       machine->SwitchState(A::Open);
                                       log.push_back("enter Idle done");
                                     })
                        ->SetHandler(ExecutionOrder::Exit, [this] { log.push_back("exit Idle"); }));
  AddLogged(A::Open);
  AddAnyFrom(A::Idle);
  machine->SwitchState(A::Idle);
  EXPECT_EQ(log, (Log{"enter Idle", "exit Idle", "enter Open", "enter Idle done"}));
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(A::Open));
}

TEST_F(StatesControllerTest, AnyAddedStateCanFollowAStateWithAnAnyDestinationTransition) {
  // The way every room builds its machine.
  for (A uid : {A::Idle, A::Open, A::Solved}) {
    AddLogged(uid);
    AddAnyFrom(uid);
  }
  machine->SwitchState(A::Solved);
  machine->SwitchState(A::Idle);
  machine->SwitchState(A::Open);
  // Nobody adds state 999: the machine holds it from the start, without handlers. The switch is
  // allowed by Open's any-destination transition, and "exit Open" is the last entry because
  // entering 999 logs nothing.
  machine->SwitchState(999);  // the initial state is a state like any other
  EXPECT_EQ(machine->GetCurrentStateUID(), Uid(999));
  EXPECT_EQ(log, (Log{"enter Solved", "exit Solved", "enter Idle", "exit Idle", "enter Open", "exit Open"}));
}

// Null pointers are refused when added, so later searches through the states and transitions do
// not meet one.
TEST_F(StatesControllerTest, RejectsEmptyStatesAndTransitions) {
  EXPECT_EQ(MessageOf([&] { machine->AddState(nullptr); }), "State can't be null");
  EXPECT_EQ(MessageOf([&] { machine->AddTransition(nullptr); }), "Transition can't be null");
  EXPECT_THROW(machine->AddState(nullptr), std::invalid_argument);
  EXPECT_THROW(machine->AddTransition(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace CoreTests
}  // namespace BriskoGames::NolvexProject
