/*
 * Exercises lists of calls written in scene JSON, from parsing through building to running them.
 * Probe components registered with TypeRegistry append one line per call to a shared log, Calls(),
 * and the tests compare that log with the exact order they expect. The fixture registers the
 * types, sets the asset root and empties the log before each test. Errors are checked at two
 * stages: faults visible in the text must throw from ParseTemplate, while faults that depend on
 * real objects or assets must throw from Instantiate.
 */
#include "engine/call_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// Scene text gives these values by name. RegisterCallProbes has to list each one, because SetMode
// turns the value back into its name for the log.
enum class Mode { Off, Slow, Fast };

// An asset type local to these tests. Its loader, registered in RegisterCallProbes, fills text
// with the whole content of a file.
struct CallNote {
  std::string text;
};

// An interface that isn't a Component, used to show that an argument can be bound by interface:
// Notify asks for an IReceiver and gets the CallProbe that implements it.
class IReceiver {
 public:
  virtual ~IReceiver() = default;
  virtual std::string Who() const = 0;
};

// Every call it takes, in order, across all probes.
std::vector<std::string>& Calls() {
  // The static outlives a single test, so SetUp clears it; otherwise lines from an earlier test
  // would show up in the next comparison.
  static std::vector<std::string> calls;
  return calls;
}

// A null component is logged as "null" instead of being dereferenced.
std::string PathOf(const Component* c) {
  return c ? c->Owner()->Path() : std::string("null");
}

// Offers one operation per argument kind: none, bool, int, float, string, enum, object by pointer
// and by handle, component, interface and asset. The rest cover a return value, an exception and
// operations given as lambdas.
class CallProbe : public Component, public IReceiver {
 public:
  static void Describe(TypeBuilder<CallProbe>& t) {
    // The order counts: the "unknown operation" case expects the known names to begin with "Ping,
    // SetFlag,". OperationTables also expects 15 entries here, so adding an operation means
    // changing that number.
    t.Method("Ping", &CallProbe::Ping)
        .Method("SetFlag", &CallProbe::SetFlag)
        .Method("SetCount", &CallProbe::SetCount)
        .Method("SetSpeed", &CallProbe::SetSpeed)
        .Method("SetLabel", &CallProbe::SetLabel)
        .Method("SetMode", &CallProbe::SetMode)
        .Method("Show", &CallProbe::Show)
        .Method("Follow", &CallProbe::Follow)
        .Method("Pair", &CallProbe::Pair)
        .Method("Notify", &CallProbe::Notify)
        .Method("Read", &CallProbe::Read)
        .Method("Tally", &CallProbe::Tally)
        .Method("Fail", &CallProbe::Fail)
        .Method("Reset", [](CallProbe& p) { p.Record("Reset"); })
        .Method("Nudge", [](CallProbe& p, int by) { p.Record("Nudge " + std::to_string(by)); });
  }

  void Ping() { Record("Ping"); }
  void SetFlag(bool v) { Record(std::string("SetFlag ") + (v ? "true" : "false")); }
  // Keeps the value as well as logging it, so a test can check the component's state and not just
  // the log.
  void SetCount(int v) {
    count = v;
    Record("SetCount " + std::to_string(v));
  }
  // std::to_string prints six decimals, so 2.5 is logged as "SetSpeed 2.500000".
  void SetSpeed(float v) { Record("SetSpeed " + std::to_string(v)); }
  void SetLabel(const std::string& v) {
    label = v;
    Record("SetLabel " + v);
  }
  // Logs the registered name rather than a number, which also checks that the enum value maps back
  // to its name.
  void SetMode(Mode m) { Record("SetMode " + std::string(TypeRegistry::EnumName(m))); }
  void Show(SceneObject* o) { Record("Show " + (o ? o->Path() : std::string("null"))); }
  void Follow(Handle<SceneObject> o) { Record("Follow " + (o ? o->Path() : std::string("null"))); }
  void Pair(CallProbe* p) { Record("Pair " + PathOf(p)); }
  void Notify(Handle<IReceiver> r) { Record("Notify " + (r ? r->Who() : std::string("null"))); }
  void Read(const std::shared_ptr<CallNote>& n) { Record("Read " + (n ? n->text : std::string("null"))); }
  // Const and with a return value, so binding has to accept both. It writes to Calls() directly
  // because Record isn't const.
  int Tally() const {
    Calls().push_back(Owner()->Path() + ": Tally");
    return 1;
  }
  // Throws before recording anything, so a failed call leaves no line in Calls(); "jammed" turns
  // up at the end of the engine's log entry instead.
  void Fail() { throw std::runtime_error("jammed"); }
  std::string Who() const override { return "receiver " + Owner()->Path(); }

  // Puts the owner's path in front, so a line shows which object was reached as well as what ran,
  // as in "/A/P: Ping".
  void Record(const std::string& what) { Calls().push_back(Owner()->Path() + ": " + what); }

  int count = 0;
  std::string label;
};

// Registers its own "Ping" under the name the base already uses. The same object then logs "PING"
// when a call names LoudProbe and "Ping" when it names CallProbe. Ping isn't virtual, so the
// difference comes from the operation table alone.
class LoudProbe : public CallProbe {
 public:
  static void Describe(TypeBuilder<LoudProbe>& t) {
    t.Base<CallProbe>().Method("Shout", &LoudProbe::Shout).Method("Ping", &LoudProbe::LoudPing);
  }
  void Shout() { Record("Shout"); }
  void LoudPing() { Record("PING"); }
};

// A plain struct that carries a call list, so that lists are also read at nested fields such as
// CallHolder.stages[1].onDone[0].
struct Stage {
  std::string name;
  CallList onDone;
};

// Holds the lists under test, one directly and others inside a vector of structs. Its field names
// are part of the locations that the tests compare.
struct CallHolder : Component {
  CallList calls;
  std::vector<Stage> stages;
};

// Runs from SetUp before each test, so registering the same types again has to be harmless.
void RegisterCallProbes() {
  TypeRegistry::Enum<Mode>("Mode", {{"Off", Mode::Off}, {"Slow", Mode::Slow}, {"Fast", Mode::Fast}});
  TypeRegistry::Component<CallProbe>("CallProbe");
  TypeRegistry::Component<LoudProbe>("LoudProbe");
  TypeRegistry::Struct<Stage>("Stage").Field("name", &Stage::name).Field("onDone", &Stage::onDone);
  TypeRegistry::Component<CallHolder>("CallHolder")
      .Field("calls", &CallHolder::calls)
      .Field("stages", &CallHolder::stages);
  Assets::RegisterLoader<CallNote>([](const std::string& path) {
    std::ifstream in(Assets::Resolve(path));
    // The message carries the path as the scene wrote it, not the resolved one; the failing asset
    // case in kBuildErrors looks for "no note at scenes/calls/none.txt".
    if (!in) throw std::runtime_error("no note at " + path);
    std::stringstream text;
    // Copies the file unchanged, including its final newline, which is why the expected line is
    // "Read a note\n".
    text << in.rdbuf();
    return std::make_shared<CallNote>(CallNote{text.str()});
  });
}

// Collects the engine's log entries for as long as it lives and turns echo off meanwhile. The sink
// captures this, so copying is deleted: a copy would share the sink's id, and whichever died first
// would remove the sink.
class LogCapture {
 public:
  LogCapture() : id_(Log::AddSink([this](const LogEntry& e) { entries.push_back(e); })) { Log::SetEcho(false); }
  ~LogCapture() {
    // The sink has to go before the object does, since its lambda writes to entries through this.
    Log::RemoveSink(id_);
    Log::SetEcho(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Declared before id_ so that it's constructed before the constructor adds the sink that writes
  // to it.
  std::vector<LogEntry> entries;

 private:
  int id_;
};

class CallListTest : public ::testing::Test {
 protected:
  // The caches are emptied along with the new root, so a test doesn't get an asset or template
  // that an earlier one loaded.
  void SetUp() override {
    RegisterCallProbes();
    Assets::SetRoot(NOLVEX_TEST_DATA);
    Assets::ClearCache();
    SceneData::ClearCache();
    Calls().clear();
  }
  void TearDown() override {
    Assets::SetRoot({});
    SceneData::ClearCache();
  }

  // Parses the text under an invented file name, which then appears in locations and error
  // messages, and builds it under the scene root. With a root object "A", paths in the log start
  // with "/A".
  SceneObject* Load(const char* text) {
    return SceneData::Instantiate(*SceneData::ParseTemplate("scenes/calls/inline.json", text), scene_.Root());
  }

  // Has to stay above scene_, which is initialised from it and refers to the scene it returns.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f}};
  Scene& scene_ = engine_.GetScene();
};

TEST_F(CallListTest, EveryArgumentKindBindsAndCalls) {
  SceneObject* room = SceneData::LoadScene(scene_, "scenes/calls/kinds.json").front();
  room->SetActive(false);  // calls reach inactive objects too: the last one switches it back on
  const CallList& calls = room->GetComponent<CallHolder>()->calls;
  // An ASSERT, because the test indexes up to calls[20] further down.
  ASSERT_EQ(calls.Size(), 22u);
  EXPECT_TRUE(Calls().empty());  // nothing runs at load

  calls.Invoke();
  // Nineteen of the 22 entries leave a line here. Built-in operations such as the SetActive at
  // calls[20] don't pass through a probe, so their effect is read from the objects afterwards.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "/Room/Probe: Ping",
                         "/Room/Probe: SetFlag true",
                         "/Room/Probe: SetCount -3",
                         "/Room/Probe: SetSpeed 2.500000",
                         "/Room/Probe: SetLabel hi there",
                         "/Room/Probe: SetMode Fast",
                         "/Room/Probe: Show /Room/Other",
                         "/Room/Probe: Show null",
                         "/Room/Probe: Follow /Room",
                         "/Room/Probe: Pair /Room/Other",
                         "/Room/Probe: Notify receiver /Room/Other",
                         "/Room/Probe: Read a note\n",
                         "/Room/Probe: Tally",
                         "/Room/Probe: Reset",
                         "/Room/Probe: Nudge 4",
                         "/Room/Other: PING",        // the derived type's own Ping replaced the inherited one
                         "/Room/Other: SetCount 7",  // a base type name finds the derived component
                         "/Room/Other: Shout",
                         "/Room/Other: Ping",  // named through the base: the base's operation
                     }));
  auto* other = scene_.Find("/Room/Other")->GetComponent<LoudProbe>();
  EXPECT_FALSE(other->Enabled());  // calls reach disabled components as well
  EXPECT_EQ(other->count, 7);
  EXPECT_TRUE(scene_.Find("/Room/Lamp")->ActiveSelf());
  EXPECT_TRUE(room->ActiveSelf());

  // Each entry names what it calls and where it was written.
  EXPECT_EQ(calls[0].ComponentType()->Name(), "CallProbe");
  EXPECT_EQ(calls[0].Method().name, "Ping");
  EXPECT_EQ(calls[0].Target(), scene_.Find("/Room/Probe")->GetComponent<CallProbe>());
  EXPECT_EQ(calls[0].Describe(), "CallProbe.Ping on /Room/Probe");
  // The same "file: object: field" form that load errors use, with the entry's index in the list.
  EXPECT_EQ(calls[0].Location(), "scenes/calls/kinds.json: object Room: field CallHolder.calls[0]");
  // An entry without a component acts on the scene object itself, so it has no component type and
  // its description starts with the bare operation name.
  EXPECT_EQ(calls[20].ComponentType(), nullptr);
  EXPECT_EQ(calls[20].Target(), scene_.Find("/Room/Lamp"));
  EXPECT_EQ(calls[20].Describe(), "SetActive on /Room/Lamp");
}

// Builds one shared template twice. Paths in the list have to resolve within each copy, otherwise
// both lists would reach the same objects.
TEST_F(CallListTest, EachCopyOfATemplateCallsItsOwnObjects) {
  auto t = SceneData::LoadTemplate("scenes/calls/kinds.json");
  SceneObject* first = SceneData::Instantiate(*t, scene_.CreateObject("First"));
  SceneObject* second = SceneData::Instantiate(*t, scene_.CreateObject("Second"));
  second->GetComponent<CallHolder>()->calls.Invoke(0);
  // Index 16 is the SetCount 7 on Other, the seventeenth line of the full run above.
  first->GetComponent<CallHolder>()->calls.Invoke(16);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/Second/Room/Probe: Ping", "/First/Room/Other: SetCount 7"}));
}

TEST_F(CallListTest, ListsInStructsAndOverrides) {
  // The target "." is the object that holds the list, so the call lands on /A itself. Stage "one"
  // leaves out onDone, which must give an empty list and not an error.
  SceneObject* a = Load(R"({ "objects": [ { "name": "A", "components": [ { "type": "CallProbe" },
      { "type": "CallHolder", "stages": [ { "name": "one" },
        { "name": "two", "onDone": [ { "target": ".", "component": "CallProbe", "call": "SetCount", "arg": 2 } ] } ] } ] } ] })");
  const auto& stages = a->GetComponent<CallHolder>()->stages;
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_TRUE(stages[0].onDone.Empty());
  stages[1].onDone.Invoke();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/A: SetCount 2"}));

  // A list replaced by an override resolves its paths from the file that wrote it.
  Calls().clear();
  SceneObject* room = SceneData::LoadScene(scene_, "scenes/calls/room.json").front();
  // The button's list reaches up to /Room as well as to its own object, so its paths can't be
  // confined to the panel.
  room->Find("Panel/Button")->GetComponent<CallHolder>()->calls.Invoke();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/Room: SetLabel room", "/Room/Panel/Button: SetLabel button"}));
}

TEST_F(CallListTest, AFailingCallIsLoggedAndTheRestRun) {
  SceneObject* a = Load(R"({ "objects": [ { "name": "A", "components": [ { "type": "CallHolder", "calls": [
      { "target": "P", "component": "CallProbe", "call": "Ping" },
      { "target": "P", "component": "CallProbe", "call": "Fail" },
      { "target": "P", "component": "CallProbe", "call": "SetCount", "arg": 2 } ] } ],
    "children": [ { "name": "P", "components": [ { "type": "CallProbe" } ] } ] } ] })");
  const CallList& calls = a->GetComponent<CallHolder>()->calls;
  // Starts after the load, so the single entry expected below can only come from running the list.
  LogCapture log;
  calls.Invoke();
  // The second entry throws, yet the third still runs: an exception ends its own call and not the
  // list.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/A/P: Ping", "/A/P: SetCount 2"}));
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].level, LogLevel::Error);
  // Built from the entry's Location(), its Describe() and the exception's text, so a log reader
  // can find the JSON that caused it.
  EXPECT_EQ(log.entries[0].text,
            "exception in scenes/calls/inline.json: object A: field CallHolder.calls[1]: call CallProbe.Fail on /A/P: "
            "jammed");

  // Running a single entry reports success as a bool: true when it ran, false when it threw. A bad
  // index is the caller's mistake and does throw; with three entries, 3 is the first one out of
  // range.
  EXPECT_TRUE(calls.Invoke(0));
  EXPECT_FALSE(calls.Invoke(1));
  EXPECT_THROW(calls.Invoke(3), std::out_of_range);
}

TEST_F(CallListTest, ACallToADestroyedTargetIsSkipped) {
  SceneObject* a = Load(R"({ "objects": [ { "name": "A", "components": [ { "type": "CallHolder", "calls": [
      { "target": "P", "component": "CallProbe", "call": "Ping" },
      { "target": "Q", "call": "SetActive", "arg": false },
      { "target": "Q", "component": "CallProbe", "call": "Ping" } ] } ],
    "children": [ { "name": "P", "components": [ { "type": "CallProbe" } ] },
                  { "name": "Q", "components": [ { "type": "CallProbe" } ] } ] } ] })");
  const CallList& calls = a->GetComponent<CallHolder>()->calls;
  scene_.Destroy(a->Find("P"));
  // Carries out the removal now, so that P is really gone when the list runs.
  scene_.FlushDestroys();
  LogCapture log;
  calls.Invoke();
  // The second entry switches Q off and the third still reaches it, so an inactive target isn't
  // treated like a destroyed one.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/A/Q: Ping"}));
  EXPECT_FALSE(a->Find("Q")->ActiveSelf());
  ASSERT_EQ(log.entries.size(), 1u);
  // A vanished target is a warning, while an exception inside a call is an error.
  EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
  // The object can't give its path any more, so the message quotes the target as written, "P".
  EXPECT_NE(log.entries[0].text.find("field CallHolder.calls[0]: call CallProbe.Ping on \"P\" (gone) skipped"),
            std::string::npos)
      << log.entries[0].text;
  EXPECT_FALSE(calls.Invoke(0));
  EXPECT_EQ(calls[0].Target(), nullptr);
}

TEST_F(CallListTest, OperationTables) {
  auto probe = TypeRegistry::FindComponentType("CallProbe");
  ASSERT_TRUE(probe);
  auto ping = probe->FindMethod("Ping");
  ASSERT_TRUE(ping);
  // A null arg marks an operation without an argument; callers have to test it before asking for
  // details of the argument.
  EXPECT_EQ(ping->arg, nullptr);
  auto speed = probe->FindMethod("SetSpeed");
  ASSERT_TRUE(speed && speed->arg);
  // These labels are what error messages show, as in "SetSpeed needs an argument (number)".
  EXPECT_EQ(speed->argLabel(), "number");
  EXPECT_EQ(probe->FindMethod("Notify")->argLabel(), "IReceiver");
  EXPECT_EQ(probe->FindMethod("Read")->argLabel(), "CallNote asset");
  EXPECT_EQ(probe->FindMethod("Show")->argLabel(), "object");
  EXPECT_EQ(probe->FindMethod("SetMode")->argLabel(), "Mode");
  // Built-ins come after the own table and aren't part of it.
  EXPECT_EQ(probe->FindMethod("SetEnabled"), TypeRegistry::ComponentMethods().front());
  // Counts the entries of CallProbe::Describe; SetEnabled is found by name but not included.
  EXPECT_EQ(probe->Methods().size(), 15u);
  // SetActive belongs to scene objects and SetEnabled to components. Neither lookup falls through
  // to the other table.
  EXPECT_EQ(probe->FindMethod("SetActive"), nullptr);
  EXPECT_TRUE(TypeRegistry::FindObjectMethod("SetActive"));
  EXPECT_EQ(TypeRegistry::FindObjectMethod("SetEnabled"), nullptr);
  // Plain structs have no operations, not even the built-in ones.
  EXPECT_EQ(TypeRegistry::FindType(typeid(Stage))->FindMethod("SetEnabled"), nullptr);

  // Called on a target of another type, an operation refuses instead of casting blindly.
  SceneObject* o = scene_.CreateObject("O");
  auto* holder = o->AddComponent<CallHolder>();
  // Neither a component of another type nor a scene object passes the check. The null is the
  // argument, which Ping doesn't take.
  EXPECT_THROW(ping->invoke(*holder, nullptr), std::logic_error);
  EXPECT_THROW(ping->invoke(*o, nullptr), std::logic_error);
}

// One faulty list and the error it must cause. The field must match exactly, while detail need
// only occur in the message. The object path is the one within the file: it stays "A" even when
// the build happens under /Parent.
struct ErrorCase {
  const char* name;
  const char* calls;  // the list of A's CallHolder.calls; A has children P (CallProbe), Q (CallProbe), Lamp
  const char* field;
  const char* detail;
  const char* object = "A";
};

// A label rather than a source: the JSON is passed along with it, and errors must report this name
// as their file.
constexpr const char* kInline = "scenes/calls/inline.json";

// Pastes the list in as raw JSON, so a case may also pass something that isn't a list, as the last
// entry of kParseErrors does.
std::string WithCalls(const char* calls) {
  return std::string(R"({ "objects": [ { "name": "A", "components": [ { "type": "CallHolder", "calls": )") + calls +
         R"( } ], "children": [ { "name": "P", "components": [ { "type": "CallProbe" } ] },
             { "name": "Q", "components": [ { "type": "CallProbe" } ] }, { "name": "Lamp" } ] } ] })";
}

// Each of these can be judged from the text and the registered types, without any object. The
// field names the deepest faulty spot, even for a key that's absent: a missing argument is
// reported at calls[0].arg. The out of range case uses 3000000000, which is more than the
// 2147483647 a 32-bit int can hold.
const ErrorCase kParseErrors[] = {
    {"unknown operation",
     R"([ { "target": "P", "component": "CallProbe", "call": "Ping" }, { "target": "P", "component": "CallProbe", "call": "Pong" } ])",
     "CallHolder.calls[1].call", "unknown operation \"Pong\" of CallProbe (known: Ping, SetFlag,"},
    {"unknown operation of an object", R"([ { "target": "P", "call": "Ping" } ])", "CallHolder.calls[0].call",
     "unknown operation \"Ping\" of a scene object (known: SetActive); name a component"},
    {"bool argument of the wrong kind",
     R"([ { "target": "P", "component": "CallProbe", "call": "SetFlag", "arg": 1 } ])", "CallHolder.calls[0].arg",
     "expected true or false"},
    {"integer argument of the wrong kind",
     R"([ { "target": "P", "component": "CallProbe", "call": "SetCount", "arg": 1.5 } ])", "CallHolder.calls[0].arg",
     "expected an integer"},
    {"integer argument out of range",
     R"([ { "target": "P", "component": "CallProbe", "call": "Nudge", "arg": 3000000000 } ])",
     "CallHolder.calls[0].arg", "out of range"},
    {"number argument of the wrong kind",
     R"([ { "target": "P", "component": "CallProbe", "call": "SetSpeed", "arg": "fast" } ])", "CallHolder.calls[0].arg",
     "expected a number"},
    {"string argument of the wrong kind",
     R"([ { "target": "P", "component": "CallProbe", "call": "SetLabel", "arg": 3 } ])", "CallHolder.calls[0].arg",
     "expected a string"},
    {"unknown enum name", R"([ { "target": "P", "component": "CallProbe", "call": "SetMode", "arg": "Medium" } ])",
     "CallHolder.calls[0].arg", "unknown Mode name \"Medium\""},
    {"object argument of the wrong kind",
     R"([ { "target": "P", "component": "CallProbe", "call": "Show", "arg": true } ])", "CallHolder.calls[0].arg",
     "expected an object path"},
    {"component argument naming an unknown type",
     R"([ { "target": "P", "component": "CallProbe", "call": "Pair", "arg": "Q:Nope" } ])", "CallHolder.calls[0].arg",
     "unknown component type \"Nope\""},
    {"asset argument of the wrong kind", R"([ { "target": "P", "component": "CallProbe", "call": "Read", "arg": 5 } ])",
     "CallHolder.calls[0].arg", "expected an asset path"},
    {"built-in argument of the wrong kind", R"([ { "target": "Lamp", "call": "SetActive", "arg": "no" } ])",
     "CallHolder.calls[0].arg", "expected true or false"},
    {"missing argument", R"([ { "target": "P", "component": "CallProbe", "call": "SetSpeed" } ])",
     "CallHolder.calls[0].arg", "SetSpeed needs an argument (number)"},
    {"argument to an operation without one",
     R"([ { "target": "P", "component": "CallProbe", "call": "Ping", "arg": true } ])", "CallHolder.calls[0].arg",
     "Ping takes no argument"},
    {"unknown component type", R"([ { "target": "P", "component": "Nope", "call": "Ping" } ])",
     "CallHolder.calls[0].component", "unknown component type \"Nope\""},
    {"missing target", R"([ { "component": "CallProbe", "call": "Ping" } ])", "CallHolder.calls[0].target",
     "a call needs a target"},
    {"empty target", R"([ { "target": "", "component": "CallProbe", "call": "Ping" } ])", "CallHolder.calls[0].target",
     "a call needs a target"},
    {"target that is not a path", R"([ { "target": 3, "component": "CallProbe", "call": "Ping" } ])",
     "CallHolder.calls[0].target", "expected an object path"},
    {"component type written in the target", R"([ { "target": "P:CallProbe", "call": "Ping" } ])",
     "CallHolder.calls[0].target", "with \"component\""},
    {"missing operation", R"([ { "target": "P", "component": "CallProbe" } ])", "CallHolder.calls[0].call",
     "needs an operation name"},
    {"unknown key", R"([ { "target": "P", "component": "CallProbe", "call": "Ping", "args": 1 } ])",
     "CallHolder.calls[0].args", "unknown key in a call"},
    {"entry that is not an object", R"([ "Ping" ])", "CallHolder.calls[0]", "expected a call"},
    {"list that is not a list", R"({ "target": "P", "call": "Ping" })", "CallHolder.calls", "expected a list"},
};

// Checks the parts of the error and also the assembled text, which must contain for example
// "scenes/calls/inline.json: object A: field CallHolder.calls[0].arg: ".
void ExpectError(const SceneDataError& e, const char* file, const char* object, const char* field, const char* detail) {
  EXPECT_EQ(e.File(), file);
  EXPECT_EQ(e.ObjectPath(), object);
  EXPECT_EQ(e.Field(), field);
  EXPECT_NE(e.Detail().find(detail), std::string::npos) << e.what();
  EXPECT_NE(std::string(e.what()).find(std::string(file) + ": object " + object + ": field " + field + ": "),
            std::string::npos)
      << e.what();
}

TEST_F(CallListTest, BadEntriesFailWhenTheFileIsRead) {
  for (const auto& c : kParseErrors) {
    SCOPED_TRACE(c.name);
    try {
      // Nothing is instantiated here, so an error that appeared only during the build would count
      // as a failure.
      SceneData::ParseTemplate(kInline, WithCalls(c.calls));
      // Reached when nothing was thrown. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const SceneDataError& e) {
      ExpectError(e, kInline, c.object, c.field, c.detail);
    }
  }
}

TEST_F(CallListTest, BadEntriesInStructsAndOverrides) {
  try {
    SceneData::ParseTemplate(kInline, R"({ "objects": [ { "name": "A", "components": [ { "type": "CallHolder",
        "stages": [ { "name": "one" }, { "onDone": [ { "target": ".", "component": "CallProbe", "call": "Pnig" } ] } ] } ] } ] })");
    ADD_FAILURE() << "no error";
  } catch (const SceneDataError& e) {
    ExpectError(e, kInline, "A", "CallHolder.stages[1].onDone[0].call", "unknown operation \"Pnig\"");
  }
  try {
    // The bad override is reported against the file that wrote it, not panel.json, but with the
    // path of the object it changes, R/Panel/Button. The argument is the string "2", which isn't
    // converted to an integer.
    SceneData::ParseTemplate(kInline,
                             R"({ "objects": [ { "name": "R", "children": [ { "template": "scenes/calls/panel.json",
        "overrides": { "Button": { "components": { "CallHolder": { "calls": [
          { "target": "Panel/Button", "component": "CallProbe", "call": "SetCount", "arg": "2" } ] } } } } } ] } ] })");
    ADD_FAILURE() << "no error";
  } catch (const SceneDataError& e) {
    ExpectError(e, kInline, "R/Panel/Button", "CallHolder.calls[0].arg", "expected an integer");
  }
}

// Targets and references only exist once the load is built; a failed build leaves nothing behind.
const ErrorCase kBuildErrors[] = {
    {"target path to nothing",
     R"([ { "target": "P", "component": "CallProbe", "call": "Ping" }, { "target": "Nowhere", "call": "SetActive", "arg": true } ])",
     "CallHolder.calls[1].target", "dangling reference \"Nowhere\": no object \"Nowhere\" under /Parent/A"},
    {"absolute target path to nothing", R"([ { "target": "/Gone/P", "component": "CallProbe", "call": "Ping" } ])",
     "CallHolder.calls[0].target", "no object /Gone/P"},
    {"target without the component", R"([ { "target": "Lamp", "component": "CallProbe", "call": "Ping" } ])",
     "CallHolder.calls[0].target", "dangling reference \"Lamp\": no CallProbe on /Parent/A/Lamp"},
    {"target with a component of another type", R"([ { "target": "Q", "component": "LoudProbe", "call": "Shout" } ])",
     "CallHolder.calls[0].target", "no LoudProbe on /Parent/A/Q"},
    {"object argument to nothing", R"([ { "target": "P", "component": "CallProbe", "call": "Show", "arg": "Gone" } ])",
     "CallHolder.calls[0].arg", "dangling reference \"Gone\""},
    {"component argument without the component",
     R"([ { "target": "P", "component": "CallProbe", "call": "Notify", "arg": "Lamp" } ])", "CallHolder.calls[0].arg",
     "no IReceiver on /Parent/A/Lamp"},
    {"asset argument that fails to load",
     R"([ { "target": "P", "component": "CallProbe", "call": "Read", "arg": "scenes/calls/none.txt" } ])",
     "CallHolder.calls[0].arg", "no note at scenes/calls/none.txt"},
};

TEST_F(CallListTest, MissingTargetsFailWhenTheLoadIsBuilt) {
  SceneObject* parent = scene_.CreateObject("Parent");
  for (const auto& c : kBuildErrors) {
    SCOPED_TRACE(c.name);
    // Outside the try, so a list that already fails to parse makes the test fail instead of
    // passing as a build error.
    auto t = SceneData::ParseTemplate(kInline, WithCalls(c.calls));  // reads fine
    try {
      SceneData::Instantiate(*t, parent);
      ADD_FAILURE() << "no error";
    } catch (const SceneDataError& e) {
      ExpectError(e, kInline, c.object, c.field, c.detail);
    }
    // The failed build must take back its objects, including those made before the fault was
    // found. The next case builds another A under the same parent.
    EXPECT_EQ(parent->Find("A"), nullptr);
  }
}

}  // namespace
}  // namespace engine
