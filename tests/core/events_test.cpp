// The event bus and the preferences chain: ids by kind and value, handler identity, chain order,
// removal and failures.
#include "core/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

using Log = std::vector<std::string>;

// The numeric values are fixed at compile time. The id tests below rely on LevelReady being 2 when
// they trigger the plain integer 2 and OtherIds::Two.
static_assert(static_cast<int>(Events::DiaryStateUpdate) == 0);
static_assert(static_cast<int>(Events::TranslationChanged) == 1);
static_assert(static_cast<int>(Events::LevelReady) == 2);
static_assert(static_cast<int>(Events::BalanceChanged) == 3);

// Has the same underlying values as the first three Events, so only the enumeration's type can
// tell the ids apart.
enum class OtherIds { Zero, One, Two };

// A bus client that logs what its handlers receive, tagged with its name.
class Listener {
 public:
  // Keeps a pointer to the log, which therefore has to outlive the listener.
  Listener(Log* log, std::string name) : _log(log), _name(std::move(name)) {}

  void OnA(const std::any& argument) { _log->push_back(_name + ".A " + Text(argument)); }
  void OnB(const std::any& argument) { _log->push_back(_name + ".B " + Text(argument)); }
  // A const operation, for building a handler from a pointer to a const member function.
  void OnConst(const std::any& argument) const { _log->push_back(_name + ".const " + Text(argument)); }

  // Builds a new handler on every call. Tests can still remove with a fresh one, because member
  // handlers compare by object and operation.
  EventHandler A() { return EventHandler::Of(this, &Listener::OnA); }
  EventHandler B() { return EventHandler::Of(this, &Listener::OnB); }

 private:
  // The pointer form of any_cast gives null on a type mismatch instead of throwing. Types must
  // match exactly, so a bool is not read as an int; an empty argument becomes "none" and another
  // type "?".
  static std::string Text(const std::any& argument) {
    if (const int* number = std::any_cast<int>(&argument)) return std::to_string(*number);
    if (const bool* flag = std::any_cast<bool>(&argument)) return *flag ? "true" : "false";
    return argument.has_value() ? "?" : "none";
  }

  Log* _log;
  std::string _name;
};

// The log is declared first because both listeners take its address; members are destroyed in
// reverse order, so it also goes last.
class EventsTest : public ::testing::Test {
 protected:
  Log log;
  Listener first{&log, "first"};
  Listener second{&log, "second"};
  DefaultEventsController bus;
};

TEST_F(EventsTest, IdNamesReadAsTheEnumeration) {
  EXPECT_EQ(EventId(Events::BalanceChanged).ToString(), "BalanceChanged");
  EXPECT_EQ(EventId(Events::DiaryStateUpdate).ToString(), "DiaryStateUpdate");
}

// The second listener registers first, so the expected order can only come from registration. The
// handler for LevelReady is there to show that other ids stay silent.
TEST_F(EventsTest, TriggerCallsTheIdsHandlersInRegistrationOrderWithTheArgument) {
  bus.RegisterHandler(Events::BalanceChanged, second.A());
  bus.RegisterHandler(Events::BalanceChanged, first.A());
  bus.RegisterHandler(Events::BalanceChanged, first.B());
  bus.RegisterHandler(Events::LevelReady, second.B());
  bus.TriggerEvent(Events::BalanceChanged, -1);
  bus.TriggerEvent(Events::BalanceChanged, 5);
  EXPECT_EQ(log, (Log{"second.A -1", "first.A -1", "first.B -1", "second.A 5", "first.A 5", "first.B 5"}));
}

TEST_F(EventsTest, TriggeringAnIdNobodyRegisteredForDoesNothingAndCreatesItsChain) {
  // Asking for the count does not create a chain: an unknown id gives 0, while a created chain has
  // at least its no-op.
  EXPECT_EQ(bus.HandlerCount(Events::LevelReady), 0u);
  bus.RegisterHandler(Events::BalanceChanged, first.A());
  EXPECT_NO_THROW(bus.TriggerEvent(Events::LevelReady, 3));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(bus.HandlerCount(Events::LevelReady), 1u);  // its no-op
}

// A new chain starts with one no-op, so removing or triggering leaves a count of 1 and registering
// leaves 2.
TEST_F(EventsTest, EveryOperationCreatesTheChainOfANewId) {
  bus.RemoveHandler(Events::DiaryStateUpdate, first.A());
  EXPECT_EQ(bus.HandlerCount(Events::DiaryStateUpdate), 1u);
  bus.RegisterHandler(Events::LevelReady, first.A());
  EXPECT_EQ(bus.HandlerCount(Events::LevelReady), 2u);
  // The braces make an empty std::any, that is, a trigger without an argument.
  bus.TriggerEvent(Events::TranslationChanged, {});
  EXPECT_EQ(bus.HandlerCount(Events::TranslationChanged), 1u);
}

struct IdCase {
  const char* name;
  // Converts implicitly from an enumeration value or an integer, which lets the table mix both
  // kinds.
  EventId triggered;
  bool called;
};

// LevelReady, the integer 2 and OtherIds::Two share one value but are three different ids. Only
// the first reaches the registered handler.
TEST_F(EventsTest, IdsMatchByKindAndValue) {
  bus.RegisterHandler(Events::LevelReady, first.A());
  const std::vector<IdCase> cases = {
      {"the same id", Events::LevelReady, true},
      {"another id", Events::BalanceChanged, false},
      {"its value as an integer", 2, false},
      {"its value in another enumeration", OtherIds::Two, false},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    bus.TriggerEvent(c.triggered, 7);
    EXPECT_EQ(log.size(), c.called ? 1u : 0u);
  }
  // And the other way round: a plain integer id is an id of its own.
  bus.RegisterHandler(2, second.A());
  log.clear();
  // Gives one entry, not two: the handler registered under LevelReady is not called for the
  // integer.
  bus.TriggerEvent(2, 1);
  EXPECT_EQ(log, (Log{"second.A 1"}));
}

// Registrations are not merged: two equal handlers give two calls, and each removal takes out one
// of them. After the second removal only the no-op remains, hence the final count of 1.
TEST_F(EventsTest, RegisteringTwiceAndRemovingOnceLeavesOneCall) {
  bus.RegisterHandler(Events::BalanceChanged, first.A());
  bus.RegisterHandler(Events::BalanceChanged, first.A());
  bus.TriggerEvent(Events::BalanceChanged, 1);
  EXPECT_EQ(log, (Log{"first.A 1", "first.A 1"}));
  log.clear();
  bus.RemoveHandler(Events::BalanceChanged, first.A());
  bus.TriggerEvent(Events::BalanceChanged, 2);
  EXPECT_EQ(log, (Log{"first.A 2"}));
  log.clear();
  bus.RemoveHandler(Events::BalanceChanged, first.A());
  bus.TriggerEvent(Events::BalanceChanged, 3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(bus.HandlerCount(Events::BalanceChanged), 1u);
}

// With first, second, first registered, removal takes the later of the two equal handlers, so the
// order of those before it does not change.
TEST_F(EventsTest, RemovingTakesOutTheLastEqualHandler) {
  bus.RegisterHandler(Events::LevelReady, first.A());
  bus.RegisterHandler(Events::LevelReady, second.A());
  bus.RegisterHandler(Events::LevelReady, first.A());
  bus.RemoveHandler(Events::LevelReady, first.A());
  bus.TriggerEvent(Events::LevelReady, 4);
  EXPECT_EQ(log, (Log{"first.A 4", "second.A 4"}));  // the first removal would leave second first
}

// Removal needs both the id and the handler to match. Other operation, other object and other id
// are each tried, and none throws or disturbs the registered handler.
TEST_F(EventsTest, RemovingAHandlerThatIsNotRegisteredChangesNothing) {
  bus.RegisterHandler(Events::LevelReady, first.A());
  bus.RemoveHandler(Events::LevelReady, first.B());
  bus.RemoveHandler(Events::LevelReady, second.A());
  bus.RemoveHandler(Events::BalanceChanged, first.A());  // registered, but for another id
  bus.TriggerEvent(Events::LevelReady, 1);
  EXPECT_EQ(log, (Log{"first.A 1"}));
}

// The second removal finds no equal handler and leaves the no-op in place, so the count does not
// fall below 1.
TEST_F(EventsTest, RemovingDoesNotTouchTheInitialNoOp) {
  bus.RegisterHandler(Events::LevelReady, first.A());
  bus.RemoveHandler(Events::LevelReady, first.A());
  bus.RemoveHandler(Events::LevelReady, first.A());
  EXPECT_EQ(bus.HandlerCount(Events::LevelReady), 1u);
}

struct HandlerCase {
  const char* name;
  EventHandler a;
  EventHandler b;
  bool equal;
};

// Member handlers are compared by object and operation. A handler made from a function has an
// identity of its own that its copies share, so two made from one lambda are different.
TEST_F(EventsTest, HandlersAreEqualWhenTheyCallTheSameOperationOnTheSameObject) {
  auto lambda = [](const std::any&) {};
  EventHandler once(lambda);
  const std::vector<HandlerCase> cases = {
      {"same object and operation, built anew", first.A(), first.A(), true},
      {"same object, other operation", first.A(), first.B(), false},
      {"other object, same operation", first.A(), second.A(), false},
      {"const operation built anew", EventHandler::Of(&first, &Listener::OnConst),
       EventHandler::Of(&first, &Listener::OnConst), true},
      {"a function handler and its copy", once, EventHandler(once), true},
      {"two handlers from one function", EventHandler(lambda), EventHandler(lambda), false},
      {"a function handler and a member handler", once, first.A(), false},
      {"two empty handlers", EventHandler(), EventHandler(), true},
      {"empty and a handler", EventHandler(), first.A(), false},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared in both directions, so an equality that depends on the order of its operands would
    // fail.
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

// The first removal passes the bare function, which is converted to a new handler equal to none in
// the chain, so the trigger still counts to 1. Code that wants to unregister a function must keep
// the handler it registered.
TEST_F(EventsTest, AFunctionHandlerIsRemovedByItsCopyOnly) {
  int calls = 0;
  auto count = [&calls](const std::any&) { ++calls; };
  EventHandler handler(count);
  bus.RegisterHandler(Events::BalanceChanged, handler);
  bus.RemoveHandler(Events::BalanceChanged, count);  // a new handler from the same function
  bus.TriggerEvent(Events::BalanceChanged, 0);
  EXPECT_EQ(calls, 1);
  bus.RemoveHandler(Events::BalanceChanged, handler);
  bus.TriggerEvent(Events::BalanceChanged, 0);
  EXPECT_EQ(calls, 1);
}

// An empty std::function converts to an empty handler, and neither is added: the count shows the
// no-op alone. Triggering afterwards does not try to call an empty function.
TEST_F(EventsTest, EmptyHandlersChangeNothing) {
  bus.RegisterHandler(Events::LevelReady, EventHandler());
  bus.RegisterHandler(Events::LevelReady, std::function<void(const std::any&)>());
  EXPECT_EQ(bus.HandlerCount(Events::LevelReady), 1u);
  bus.RemoveHandler(Events::LevelReady, EventHandler());
  EXPECT_NO_THROW(bus.TriggerEvent(Events::LevelReady, 1));
}

// A null object is refused when the handler is built, so the error appears at the registering code
// and not at a later trigger.
TEST_F(EventsTest, MemberHandlerNeedsAnObject) {
  Listener* none = nullptr;
  try {
    EventHandler::Of(none, &Listener::OnA);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Handler can't be null");
  }
}

// The exception reaches the caller of TriggerEvent, and handlers after the failing one are not
// called: second.A never appears in the log.
TEST_F(EventsTest, AThrowingHandlerEndsTheTriggerThere) {
  bus.RegisterHandler(Events::DiaryStateUpdate, first.A());
  bus.RegisterHandler(Events::DiaryStateUpdate, [](const std::any&) { throw std::runtime_error("broken"); });
  bus.RegisterHandler(Events::DiaryStateUpdate, second.A());
  EXPECT_THROW(bus.TriggerEvent(Events::DiaryStateUpdate, true), std::runtime_error);
  EXPECT_EQ(log, (Log{"first.A true"}));
  // The chain is intact: the next trigger runs up to the same handler again.
  EXPECT_THROW(bus.TriggerEvent(Events::DiaryStateUpdate, false), std::runtime_error);
  EXPECT_EQ(log, (Log{"first.A true", "first.A false"}));
}

// A trigger works through the handlers as they were when it began. Here second.A is still called
// with 1 although it was just removed, and first.A has to wait for the next trigger.
TEST_F(EventsTest, ChangesMadeByAHandlerApplyFromTheNextTrigger) {
  bus.RegisterHandler(Events::LevelReady, [this](const std::any&) {
    log.push_back("changer");
    bus.RemoveHandler(Events::LevelReady, second.A());
    bus.RegisterHandler(Events::LevelReady, first.A());
    bus.RegisterHandler(Events::BalanceChanged, first.B());  // another id's chain is created meanwhile
    bus.TriggerEvent(Events::BalanceChanged, 9);             // and a nested trigger runs at once
  });
  bus.RegisterHandler(Events::LevelReady, second.A());
  bus.TriggerEvent(Events::LevelReady, 1);
  EXPECT_EQ(log, (Log{"changer", "first.B 9", "second.A 1"}));
  log.clear();
  bus.TriggerEvent(Events::LevelReady, 2);
  // The changer runs again and adds its handlers once more, so first.B now logs twice in between.
  // Only the ends of the log are checked, along with the absence of second.A.
  EXPECT_EQ(log[0], "changer");
  EXPECT_EQ(log.back(), "first.A 2");
  EXPECT_EQ(std::count(log.begin(), log.end(), "second.A 2"), 0);
}

// Makes the same calls through an IEventsController reference, as a client knowing only the
// interface would.
TEST_F(EventsTest, WorksThroughTheInterface) {
  IEventsController& controller = bus;
  controller.RegisterHandler(Events::TranslationChanged, first.A());
  controller.TriggerEvent(Events::TranslationChanged, 3);
  controller.RemoveHandler(Events::TranslationChanged, first.A());
  controller.TriggerEvent(Events::TranslationChanged, 4);
  EXPECT_EQ(log, (Log{"first.A 3"}));
}

TEST(GameEvents, OnPreferencesChangedStartsAsANoOpAndRunsAppendedHandlersInOrder) {
  EXPECT_EQ(GameEvents::OnPreferencesChanged.Count(), 1u);
  EXPECT_NO_THROW(GameEvents::OnPreferencesChanged.Invoke());
  Log log;
  // The handlers hold a reference to the local log, so they must be gone from the global chain
  // before this test returns.
  GameEvents::OnPreferencesChanged.Add([&log] { log.push_back("mixer"); });
  GameEvents::OnPreferencesChanged.Add([&log] { log.push_back("other"); });
  GameEvents::OnPreferencesChanged.Invoke();
  GameEvents::OnPreferencesChanged.Clear();  // the chain is global; leave it as found
  EXPECT_EQ(log, (Log{"mixer", "other"}));
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
