/*
 * Checks that scene and template JSON becomes live objects with bound fields, and that bad input
 * is reported by file, object and field. Probe components are described to the type registry by
 * Field calls at registration or by a static Describe. The fixture repeats that registration
 * before each test, sets the asset root and empties the caches and the shared event log. Tests of
 * the loader then parse or load a template, build it and compare fields, handles and logged
 * callbacks. One table of errors is found while parsing, the other only while building.
 */
#include "engine/scene_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/animator.h"
#include "engine/call_list.h"
#include "engine/engine.h"
#include "engine/renderers.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

enum class Side { Left, Right, Up };

// A struct bound as a nested value and as a list element, not as a component. Registration gives
// only its name, so the fields come from Describe.
struct Step {
  std::string label;
  int count = 0;
  Side side = Side::Left;
  Vec2 offset;
  Handle<SceneObject> object;
  static void Describe(TypeBuilder<Step>& t) {
    t.Field("label", &Step::label)
        .Field("count", &Step::count)
        .Field("side", &Step::side)
        .Field("offset", &Step::offset)
        .Field("object", &Step::object);
  }
};

// An asset, not a described type: fields hold it by shared pointer, and the loader set up in
// RegisterProbes turns the path in the JSON into an instance.
struct Note {
  std::string text;
};

class IToggle {
 public:
  virtual ~IToggle() = default;
  virtual void Toggle() = 0;
};

// Shared by the probes, the OnBound check and the tests. The vector lives as long as the process,
// so entries stay until someone clears them.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// IToggle is the second base, so its part lies at another address than the Component part. A
// handle to the interface needs a converted pointer, not the component's address reused.
struct TargetProbe : Component, IToggle {
  std::string label;
  void Toggle() override {}
  void Awake() override { Events().push_back("awake " + label); }
  void OnDestroy() override { Events().push_back("destroy " + label); }
};

struct TintProbe : Component {
  Color color;
};

struct LinkerProbe : Component {
  Handle<SceneObject> object;
  Handle<TargetProbe> target;
};

class KindsProbe : public Component {
 public:
  // Being a member, Describe may take the address of the private _secret. The value is bound
  // through that pointer to member and read back through Secret().
  static void Describe(TypeBuilder<KindsProbe>& t) {
    t.Field("i32", &KindsProbe::i32)
        .Field("i64", &KindsProbe::i64)
        .Field("f", &KindsProbe::f)
        .Field("d", &KindsProbe::d)
        .Field("b", &KindsProbe::b)
        .Field("s", &KindsProbe::s)
        .Field("side", &KindsProbe::side)
        .Field("v2", &KindsProbe::v2)
        .Field("v3", &KindsProbe::v3)
        .Field("hex", &KindsProbe::hex)
        .Field("rgb", &KindsProbe::rgb)
        .Field("ints", &KindsProbe::ints)
        .Field("sides", &KindsProbe::sides)
        .Field("flags", &KindsProbe::flags)
        .Field("grid", &KindsProbe::grid)
        .Field("step", &KindsProbe::step)
        .Field("steps", &KindsProbe::steps)
        .Field("object", &KindsProbe::object)
        .Field("objects", &KindsProbe::objects)
        .Field("target", &KindsProbe::target)
        .Field("toggle", &KindsProbe::toggle)
        .Field("note", &KindsProbe::note)
        .Field("noNote", &KindsProbe::noNote)
        .Field("none", &KindsProbe::none)
        .Field("_secret", &KindsProbe::_secret);
  }
  int Secret() const { return _secret; }

  int32_t i32 = 0;
  int64_t i64 = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  std::string s;
  Side side = Side::Left;
  Vec2 v2;
  Vec3 v3;
  Color hex, rgb;
  std::vector<int> ints;
  std::vector<Side> sides;
  std::vector<bool> flags;
  std::vector<std::vector<float>> grid;
  Step step;
  std::vector<Step> steps;
  Handle<SceneObject> object;
  std::vector<Handle<SceneObject>> objects;
  Handle<TargetProbe> target;
  Handle<IToggle> toggle;
  std::shared_ptr<Note> note;
  // Starts non-null, so a null after loading shows that the load cleared the field; with a null
  // default the check would prove nothing.
  std::shared_ptr<Note> noNote = std::make_shared<Note>();
  Handle<TargetProbe> none;

 private:
  int _secret = 0;
};

// Logs its label and what its fields hold when it wakes.
struct RecorderProbe : Component {
  std::string label;
  Handle<RecorderProbe> peer;
  // Reads the peer's label and not just its handle, so "early>late" shows that the reference and
  // the other component's own fields were both bound before this ran. An unbound peer logs "-".
  void Awake() override { Events().push_back(label + ">" + (peer ? peer->label : std::string("-"))); }
  void Start() override { Events().push_back("start " + label); }
  static void Describe(TypeBuilder<RecorderProbe>& t) {
    t.Field("label", &RecorderProbe::label).Field("peer", &RecorderProbe::peer);
  }
};

struct EarlyProbe : RecorderProbe {
  // A lower value wakes earlier, whatever the position in the file.
  static constexpr int kExecutionOrder = -100;
};

// Required references, lists and strings beside an optional one, and a check of its own that a
// title is not "untitled".
struct RequiredProbe : Component {
  Handle<TargetProbe> target;
  std::vector<std::string> names;
  std::string title;
  std::string note;  // optional
  void Awake() override { Events().push_back("awake required"); }
  // Required fields are tested for being empty once references are bound, while note may stay
  // empty. The OnBound check runs after that test and before any Awake.
  static void Describe(TypeBuilder<RequiredProbe>& t) {
    t.Required("target", &RequiredProbe::target)
        .Required("names", &RequiredProbe::names)
        .Required("title", &RequiredProbe::title)
        .Field("note", &RequiredProbe::note)
        .OnBound([](RequiredProbe& probe, LoadCheck& check) {
          // Fail does not return here: the build error with this title has a target labelled "a"
          // and expects no events, while running on would log "bound to a".
          if (probe.title == "untitled") check.Fail("title", "a title is needed");
          // The target is used without a null test, which relies on the required fields having
          // been checked first.
          if (!probe.target->label.empty()) Events().push_back("bound to " + probe.target->label);
        });
  }
};

// Takes its base's required fields and check.
struct DerivedRequiredProbe : RequiredProbe {};

// Runs before each test in the same process, so registering the same type under the same name
// again has to be accepted.
void RegisterProbes() {
  TypeRegistry::Enum<Side>("Side", {{"Left", Side::Left}, {"Right", Side::Right}, {"Up", Side::Up}});
  TypeRegistry::Struct<Step>("Step");
  TypeRegistry::Component<TargetProbe>("TargetProbe").Field("label", &TargetProbe::label);
  TypeRegistry::Component<TintProbe>("TintProbe").Field("color", &TintProbe::color);
  TypeRegistry::Component<LinkerProbe>("LinkerProbe")
      .Field("object", &LinkerProbe::object)
      .Field("target", &LinkerProbe::target);
  TypeRegistry::Component<KindsProbe>("KindsProbe");
  TypeRegistry::Component<RecorderProbe>("RecorderProbe");
  TypeRegistry::Component<EarlyProbe>("EarlyProbe").Base<RecorderProbe>();
  TypeRegistry::Component<RequiredProbe>("RequiredProbe");
  TypeRegistry::Component<DerivedRequiredProbe>("DerivedRequiredProbe").Base<RequiredProbe>();
  // A failure is reported by throwing; the build turns it into a SceneDataError that names the
  // field and keeps this text in its detail. The message holds the path as written, not the
  // resolved one, so a test can compare it on any machine.
  Assets::RegisterLoader<Note>([](const std::string& path) {
    std::ifstream in(Assets::Resolve(path));
    if (!in) throw std::runtime_error("no note at " + path);
    std::stringstream text;
    text << in.rdbuf();
    return std::make_shared<Note>(Note{text.str()});
  });
}

class SceneDataTest : public ::testing::Test {
 protected:
  // Types and the asset root must be in place before a test parses or loads. Both caches are
  // emptied so that no asset or template of an earlier test is reused.
  void SetUp() override {
    RegisterProbes();
    Assets::SetRoot(NOLVEX_TEST_DATA);
    Assets::ClearCache();
    SceneData::ClearCache();
    // The previous fixture's engine is destroyed after its TearDown, and awake TargetProbes log
    // "destroy" events then. Clearing the log in TearDown would be too early.
    Events().clear();
  }
  void TearDown() override {
    Assets::SetRoot({});
    SceneData::ClearCache();
  }

  // Declared before scene_, because members are initialised in this order and the reference is
  // taken from the finished engine.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f}};
  Scene& scene_ = engine_.GetScene();
};

template <class T>
T* On(Scene& scene, const char* path) {
  SceneObject* o = scene.Find(path);
  return o ? o->GetComponent<T>() : nullptr;
}

// Compares one loaded object in turn: its own properties, plain values, lists and structs, then
// references and assets. List sizes are asserted before indexing, so a short list ends the test
// instead of being read past its end.
TEST_F(SceneDataTest, EveryFieldKindBinds) {
  auto roots = SceneData::LoadScene(scene_, "scenes/kinds.json");
  ASSERT_EQ(roots.size(), 1u);
  SceneObject* o = roots[0];
  EXPECT_EQ(o->Path(), "/Kinds");
  EXPECT_EQ(o->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(o->LocalEulerAngles(), Vec3(0, 0, 30));
  EXPECT_EQ(o->LocalScale(), Vec3(2, 3, 1));
  EXPECT_EQ(o->Tag(), "MainCamera");
  EXPECT_EQ(o->Layer(), 5);

  auto* k = o->GetComponent<KindsProbe>();
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(k->Enabled());
  EXPECT_EQ(k->i32, -7);
  // Above 2147483647, the most a 32-bit integer holds, so the value must not be narrowed on the
  // way.
  EXPECT_EQ(k->i64, 9000000000LL);
  EXPECT_FLOAT_EQ(k->f, 1.5f);
  EXPECT_DOUBLE_EQ(k->d, 0.25);
  EXPECT_TRUE(k->b);
  EXPECT_EQ(k->s, "hello");
  EXPECT_EQ(k->side, Side::Right);
  EXPECT_EQ(k->v2, (Vec2{1, 2}));
  EXPECT_EQ(k->v3, Vec3(1, 2, 3));
  // Hex colours are bytes divided by 255. The expected bytes are 255, 128, 0 and 64, so green is
  // about 0.502 and alpha about 0.251.
  EXPECT_EQ(k->hex, (Color{1, 128 / 255.0f, 0, 64 / 255.0f}));
  EXPECT_EQ(k->rgb, (Color{0, 0.5f, 1, 1}));
  EXPECT_EQ(k->ints, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(k->sides, (std::vector<Side>{Side::Up, Side::Left}));
  // std::vector<bool> packs its elements and hands out proxies, so a binder cannot write through
  // an element's address as it can for other lists.
  EXPECT_EQ(k->flags, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(k->grid, (std::vector<std::vector<float>>{{1}, {2, 3}}));
  EXPECT_EQ(k->step.count, 4);
  EXPECT_EQ(k->step.side, Side::Up);
  EXPECT_EQ(k->step.label, "");  // unset keys keep the struct's defaults

  SceneObject* child = scene_.Find("/Kinds/Child");
  ASSERT_EQ(k->steps.size(), 2u);
  EXPECT_EQ(k->steps[0].label, "a");
  EXPECT_EQ(k->steps[0].count, 1);
  EXPECT_EQ(k->steps[0].object.Get(), child);
  EXPECT_EQ(k->steps[1].side, Side::Right);
  EXPECT_EQ(k->steps[1].offset, (Vec2{1, -1}));
  EXPECT_FALSE(k->steps[1].object);

  EXPECT_EQ(k->object.Get(), child);
  ASSERT_EQ(k->objects.size(), 3u);
  EXPECT_EQ(k->objects[0].Get(), child);
  EXPECT_EQ(k->objects[1].Get(), o);
  // An empty reference keeps its place in the list: the size stays 3 and the other indexes do not
  // shift.
  EXPECT_FALSE(k->objects[2]);
  EXPECT_EQ(k->target.Get(), o->GetComponent<TargetProbe>());  // "." is the file's root
  // The expected pointer is the IToggle part of the child's TargetProbe, which is what a handle to
  // the interface has to hold.
  EXPECT_EQ(k->toggle.Get(), static_cast<IToggle*>(child->GetComponent<TargetProbe>()));
  ASSERT_TRUE(k->note);
  EXPECT_EQ(k->note->text, "hello note\n");
  // Shared pointers compare by address, so a second Note with equal text would fail here.
  EXPECT_EQ(k->note, Assets::Load<Note>("scenes/notes/hello.txt"));  // through the asset cache
  EXPECT_FALSE(k->noNote);
  EXPECT_FALSE(k->none);
  EXPECT_EQ(k->Secret(), 42);
}

// The room includes a door directly and another through a frame. The included file gives the
// values, and the including entry's keys and overrides replace them. References follow another
// rule: each is read from the file it is written in, so one component can hold an object chosen by
// room.json and a target chosen by door.json.
TEST_F(SceneDataTest, SubTemplatesWithOverridesAndReferences) {
  auto roots = SceneData::LoadScene(scene_, "scenes/room.json");
  ASSERT_EQ(roots.size(), 2u);
  SceneObject* front = scene_.Find("/Room/FrontDoor");
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->LocalPosition(), Vec3(0, 1, 0));  // the entry's key beats the included root's
  EXPECT_EQ(front->GetComponent<TargetProbe>()->label, "door");

  // Overrides patch properties and fields; unpatched fields keep the template's values.
  SceneObject* lock = scene_.Find("/Room/FrontDoor/Lock");
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->ActiveSelf());
  EXPECT_EQ(lock->LocalPosition(), Vec3(0.5f, 0, 0));
  EXPECT_EQ(lock->GetComponent<TintProbe>()->color, (Color{1, 0, 0, 1}));
  auto* lockLink = lock->GetComponent<LinkerProbe>();
  EXPECT_EQ(lockLink->object.Get(), scene_.Find("/Room/Back"));           // written in room.json: from its anchor
  EXPECT_EQ(lockLink->target.Get(), front->GetComponent<TargetProbe>());  // written in door.json: from the door

  // An appended child, its relative references read from the including file.
  auto* sticker = On<LinkerProbe>(scene_, "/Room/FrontDoor/Sticker");
  ASSERT_NE(sticker, nullptr);
  EXPECT_EQ(sticker->object.Get(), scene_.Find("/Hud"));
  EXPECT_EQ(sticker->target.Get(), On<TargetProbe>(scene_, "/Room/Back"));

  // An include inside an include, patched two levels down.
  EXPECT_EQ(scene_.Find("/Room/Frame/Door")->LocalPosition(), Vec3(0, 2, 0));
  EXPECT_EQ(On<TintProbe>(scene_, "/Room/Frame/Door/Lock")->color, (Color{0, 1, 0, 1}));
  auto* innerLink = On<LinkerProbe>(scene_, "/Room/Frame/Door/Lock");
  EXPECT_EQ(innerLink->object.Get(), scene_.Find("/Room/Frame/Door/Knob"));
  EXPECT_EQ(innerLink->target.Get(), On<TargetProbe>(scene_, "/Room/Frame/Door"));

  // Absolute references into the same load, also to an inactive object.
  auto* hud = On<LinkerProbe>(scene_, "/Hud");
  EXPECT_EQ(hud->object.Get(), lock);
  EXPECT_EQ(hud->target.Get(), On<TargetProbe>(scene_, "/Room/Frame/Door"));

  // Overrides never change the shared template.
  SceneObject* plain = SceneData::Instantiate(*SceneData::LoadTemplate("scenes/props/door.json"), scene_.Root());
  // A fresh door still has a white tint, an active lock and two children, although the front door
  // got a red, inactive lock and an added sticker.
  EXPECT_EQ(plain->Find("Lock")->GetComponent<TintProbe>()->color, Color::White());
  EXPECT_TRUE(plain->Find("Lock")->ActiveSelf());
  EXPECT_EQ(plain->ChildCount(), 2u);
}

// The template is parsed and built after the room, so the leading slash has to reach objects
// outside its own load. Without the slash the path would be looked for under the new object.
TEST_F(SceneDataTest, AbsoluteReferenceReachesTheLoadedScene) {
  SceneData::LoadScene(scene_, "scenes/room.json");
  auto t = SceneData::ParseTemplate("scenes/inline.json", R"({ "objects": [ { "name": "Probe",
      "components": [ { "type": "LinkerProbe", "object": "/Room/Back", "target": "/Room/Back:TargetProbe" } ] } ] })");
  SceneObject* parent = scene_.CreateObject("Holder");
  SceneObject* probe = SceneData::Instantiate(*t, parent);
  EXPECT_EQ(probe->Parent(), parent);
  auto* link = probe->GetComponent<LinkerProbe>();
  EXPECT_EQ(link->object.Get(), scene_.Find("/Room/Back"));
  EXPECT_EQ(link->target.Get(), On<TargetProbe>(scene_, "/Room/Back"));
}

TEST_F(SceneDataTest, InstantiateKeepsLocalTransformAndWakesInsideTheCall) {
  SceneObject* parent = scene_.CreateObject("Parent");
  parent->SetLocalPosition({10, 0, 0});
  auto t = SceneData::LoadTemplate("scenes/props/frame.json");
  // Equal pointers mean that one parsed template is shared; the leading "./" makes no difference
  // to the cache.
  EXPECT_EQ(t, SceneData::LoadTemplate("./scenes/props/frame.json"));  // cached by path
  SceneObject* frame = SceneData::Instantiate(*t, parent);
  SceneObject* door = frame->Find("Door");
  EXPECT_EQ(door->LocalPosition(), Vec3(0, 2, 0));
  // The parent's (10,0,0) plus the door's local (0,2,0) gives (10,2,0). The local value is kept,
  // unlike with SetParent, which keeps the world position.
  EXPECT_EQ(door->Position(), Vec3(10, 2, 0));
  // No frame has run yet, so this event was logged inside Instantiate and the caller gets objects
  // that are already awake.
  EXPECT_EQ(Events(), (std::vector<std::string>{"awake door"}));
}

TEST_F(SceneDataTest, WakeUpFollowsExecutionOrderWithFieldsBound) {
  SceneData::LoadScene(scene_, "scenes/order.json");
  // The early registry inside the sub-template wakes first; every Awake already sees its peer
  // bound, also when the peer comes later in the file.
  EXPECT_EQ(Events(), (std::vector<std::string>{"early>late", "level>late", "late>level"}));
  // Loading stops at Awake. The Start calls wait for the first frame and keep the order of waking.
  engine_.Frame();
  EXPECT_EQ(Events(), (std::vector<std::string>{"early>late", "level>late", "late>level", "start early", "start level",
                                                "start late"}));
}

class FramesProbe : public Component {
 public:
  std::vector<std::shared_ptr<Sprite>> frames;
};

// The render types must be registered before parsing, since an unknown component type is a parse
// error. Nothing is built here: the paths come from the parsed template alone.
TEST_F(SceneDataTest, AssetPathsListWhatBuildingWillLoadOnceEachInFileOrder) {
  RegisterRenderTypes();
  TypeRegistry::Component<FramesProbe>("FramesProbe").Field("frames", &FramesProbe::frames);
  auto t = SceneData::ParseTemplate("scenes/inline.json", R"({ "objects": [
    { "name": "Room", "components": [ { "type": "SpriteRenderer", "sprite": "sprites/lamp.json" } ],
      "children": [
        { "name": "Twin", "components": [ { "type": "SpriteRenderer", "sprite": "sprites/lamp.json" } ] },
        { "name": "Quad", "components": [ { "type": "SpriteRenderer", "sprite": "sprites/quad.png" } ] },
        { "name": "Bare", "components": [ { "type": "SpriteRenderer" } ] },
        { "name": "Lock", "components": [ { "type": "FramesProbe",
            "frames": [ "sprites/quad.png", "sprites/quad_left.json" ] } ] } ] } ] })");
  // Room gives lamp.json, Twin repeats it, Quad gives quad.png, Bare names no sprite, and Lock
  // repeats quad.png before adding quad_left.json. Single fields and lists are both searched, and
  // three paths remain.
  EXPECT_EQ(SceneData::AssetPathsOf<Sprite>(*t),
            (std::vector<std::string>{"sprites/lamp.json", "sprites/quad.png", "sprites/quad_left.json"}));
  EXPECT_TRUE(SceneData::AssetPathsOf<AnimatorController>(*t).empty());
}

// An animator switches to sprites that no renderer field names. The template itself names only
// quad.png; the other two paths come from looking into the controller file.
TEST_F(SceneDataTest, PicturePathsAddTheSpritesThatAnimatorsSwitchTo) {
  RegisterRenderTypes();
  RegisterAnimatorTypes();
  auto t = SceneData::ParseTemplate("scenes/inline.json", R"({ "objects": [
    { "name": "Sign", "components": [ { "type": "Animator", "controller": "scenes/animator/pictures.json" } ],
      "children": [
        { "name": "Face", "components": [ { "type": "SpriteRenderer", "sprite": "sprites/quad.png" } ] } ] } ] })");
  // Inline clips and clip files alike, each picture once, so they can be decoded before the build.
  EXPECT_EQ(SceneData::PicturePathsOf(*t),
            (std::vector<std::string>{"sprites/quad.png", "scenes/animator/sprites/a.json",
                                      "scenes/animator/sprites/b.json"}));
  // A controller already loaded holds its pictures.
  Assets::Load<AnimatorController>("scenes/animator/pictures.json");
  // The same call now gives one path instead of three, because sprites of a controller in the
  // asset cache are left out. A caller who wants them has to ask before loading the controller.
  EXPECT_EQ(SceneData::PicturePathsOf(*t), (std::vector<std::string>{"sprites/quad.png"}));
  // What cannot be read is left to the load to report.
  EXPECT_TRUE(AnimatorController::SpritePaths("scenes/animator/none.json").empty());
}

TEST_F(SceneDataTest, EnumsByName) {
  EXPECT_EQ(TypeRegistry::EnumName(Side::Up), "Up");
  EXPECT_EQ(TypeRegistry::EnumValue<Side>("Right"), Side::Right);
  EXPECT_FALSE(TypeRegistry::EnumValue<Side>("right"));  // names are exact
}

TEST_F(SceneDataTest, ComponentsByTypeName) {
  SceneObject* o = scene_.CreateObject("O");
  Component* early = TypeRegistry::AddComponent(*o, "EarlyProbe");
  ASSERT_NE(dynamic_cast<EarlyProbe*>(early), nullptr);
  EXPECT_EQ(early->ExecutionOrder(), -100);  // made through AddComponent<T>
  EXPECT_EQ(TypeRegistry::NameOf(*early), "EarlyProbe");
  EXPECT_EQ(TypeRegistry::GetComponent(*o, "RecorderProbe"), early);  // by base type too
  EXPECT_EQ(TypeRegistry::GetComponent(*o, "TintProbe"), nullptr);
  // An unknown name throws std::invalid_argument here, while in a parsed file it becomes a
  // SceneDataError that names the object and the field.
  EXPECT_THROW(TypeRegistry::AddComponent(*o, "Nope"), std::invalid_argument);

  struct Unregistered : Component {};
  EXPECT_EQ(TypeRegistry::NameOf(*o->AddComponent<Unregistered>()), "");
  // Names and classes pair one to one. TintProbe already has a name from RegisterProbes, and in
  // the next call that name is already taken, so each call breaks one side of the rule.
  EXPECT_THROW(TypeRegistry::Component<TintProbe>("OtherName"), std::logic_error);
  EXPECT_THROW(TypeRegistry::Component<Unregistered>("TintProbe"), std::logic_error);
}

// One row of an error table, used by the parse test and the build test. A row gives either text or
// load; file, object and field must match exactly.
struct ErrorCase {
  const char* name;
  const char* text;  // parsed as kInline; null: load `load`
  const char* load;
  // The file that holds the error, which can differ from the one asked for: loading cycle_a.json
  // is reported at cycle_b.json.
  const char* file;
  // Names joined by slashes from the template's root, with no leading slash and no scene parent.
  // Empty when the error belongs to the whole file.
  const char* object;
  // For a component, its type and then the path to the value, with list positions from 0: the
  // second step's count is "KindsProbe.steps[1].count". An object's own keys stand alone, as in
  // "active".
  const char* field;
  const char* detail;  // a part of the message's detail
};

// The name given to text parsed from memory. It counts as a path for includes: the row whose text
// includes this same path is reported as a cycle.
constexpr const char* kInline = "scenes/errors/inline.json";

const ErrorCase kErrors[] = {
    {"bad JSON", "{ \"objects\": [\n  { \"name\": \"A\", }\n] }", nullptr, kInline, "", "", "line 2"},
    {"unknown key on an object",
     R"({ "objects": [ { "name": "A", "children": [ { "name": "B", "positon": [0, 0] } ] } ] })", nullptr, kInline,
     "A/B", "positon", "unknown key"},
    {"unknown component type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })", nullptr,
     kInline, "A", "components[0].type", "Nope"},
    {"unknown field",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TintProbe", "colour": "#fff" } ] } ] })", nullptr,
     kInline, "A", "TintProbe.colour", "unknown field"},
    {"wrong value type",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "KindsProbe", "i32": "7" } ] } ] })", nullptr, kInline,
     "A", "KindsProbe.i32", "expected an integer"},
    {"integer out of range",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "KindsProbe", "i32": 3000000000 } ] } ] })", nullptr,
     kInline, "A", "KindsProbe.i32", "out of range"},
    {"bad colour",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TintProbe", "color": "#12345" } ] } ] })", nullptr,
     kInline, "A", "TintProbe.color", "colour"},
    {"wrong type in a list of structs",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "KindsProbe", "steps": [ {}, { "count": 1.5 } ] } ] } ] })",
     nullptr, kInline, "A", "KindsProbe.steps[1].count", "expected an integer"},
    {"unknown field of a struct",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "KindsProbe", "step": { "cnt": 1 } } ] } ] })", nullptr,
     kInline, "A", "KindsProbe.step.cnt", "unknown field of Step"},
    {"unknown enum name",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "KindsProbe", "side": "Down" } ] } ] })", nullptr,
     kInline, "A", "KindsProbe.side", "unknown Side name \"Down\""},
    {"wrong property type", R"({ "objects": [ { "name": "A", "active": "yes" } ] })", nullptr, kInline, "A", "active",
     "expected true or false"},
    {"object without a name", R"({ "objects": [ { "name": "A", "children": [ { "active": true } ] } ] })", nullptr,
     kInline, "A", "children[0].name", "needs a name"},
    {"unknown type in a reference",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "LinkerProbe", "target": "B:Nope" } ] } ] })", nullptr,
     kInline, "A", "LinkerProbe.target", "unknown component type"},
    {"missing include file",
     R"({ "objects": [ { "name": "A", "children": [ { "template": "scenes/props/nope.json", "name": "Gone" } ] } ] })",
     nullptr, kInline, "A/Gone", "template", "missing template file"},
    {"include of a file of two roots",
     R"({ "objects": [ { "name": "A", "children": [ { "template": "scenes/errors/two_roots.json", "name": "T" } ] } ] })",
     nullptr, kInline, "A/T", "template", "exactly one root"},
    {"include cycle", nullptr, "scenes/errors/cycle_a.json", "scenes/errors/cycle_b.json", "B/Back", "template",
     "include cycle: scenes/errors/cycle_a.json -> scenes/errors/cycle_b.json -> scenes/errors/cycle_a.json"},
    {"include of itself",
     R"({ "objects": [ { "name": "A", "children": [ { "template": "scenes/errors/inline.json", "name": "Me" } ] } ] })",
     nullptr, kInline, "A/Me", "template", "include cycle"},
    {"override of a missing object",
     R"({ "objects": [ { "template": "scenes/props/door.json", "overrides": { "Latch": { "active": false } } } ] })",
     nullptr, kInline, "Door", "overrides[\"Latch\"]", "no object \"Latch\""},
    {"override of a missing component",
     R"({ "objects": [ { "template": "scenes/props/door.json", "overrides": { "Knob": { "components": { "TintProbe": {} } } } } ] })",
     nullptr, kInline, "Door/Knob", "components.TintProbe", "no TintProbe component"},
    {"override with a bad field",
     R"({ "objects": [ { "template": "scenes/props/door.json", "name": "D", "overrides": { "Lock": { "components": { "TintProbe": { "color": 3 } } } } } ] })",
     nullptr, kInline, "D/Lock", "TintProbe.color", "expected a colour"},
    {"missing file", nullptr, "scenes/errors/nope.json", "scenes/errors/nope.json", "", "", "missing file"},
};

// Neither parse call takes a scene, so each row has to fail on the files and the registered types
// alone.
TEST_F(SceneDataTest, ParseErrorsNameFileObjectAndField) {
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.name);
    try {
      if (c.text) {
        SceneData::ParseTemplate(kInline, c.text);
      } else {
        SceneData::LoadTemplate(c.load);
      }
      ADD_FAILURE() << "no error";
    } catch (const SceneDataError& e) {
      EXPECT_EQ(e.File(), c.file);
      EXPECT_EQ(e.ObjectPath(), c.object);
      EXPECT_EQ(e.Field(), c.field);
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.what();
      std::string what = e.what();
      // An empty object or field is found at position 0, so this check asks nothing of rows
      // without one.
      for (const char* part : {c.file, c.object, c.field}) EXPECT_NE(what.find(part), std::string::npos) << what;
    }
  }
  // Nothing that failed was cached: the cycle is reported again.
  EXPECT_THROW(SceneData::LoadTemplate("scenes/errors/cycle_b.json"), SceneDataError);
}

// Errors that only show once the objects exist; the load leaves nothing behind.
const ErrorCase kBuildErrors[] = {
    {"dangling relative reference",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" } ], "children": [
          { "name": "B", "components": [ { "type": "LinkerProbe", "object": "C" } ] } ] } ] })",
     nullptr, kInline, "A/B", "LinkerProbe.object", "dangling reference \"C\""},
    {"dangling absolute reference",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" } ], "children": [
          { "name": "B", "components": [ { "type": "KindsProbe", "steps": [ { "object": "/Nowhere" } ] } ] } ] } ] })",
     nullptr, kInline, "A/B", "KindsProbe.steps[0].object", "no object /Nowhere"},
    {"reference to an object without the component",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "LinkerProbe", "target": "B" } ], "children": [ { "name": "B" } ] } ] })",
     nullptr, kInline, "A", "LinkerProbe.target", "no TargetProbe on /Parent/A/B"},
    {"reference naming a type that is not there",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "LinkerProbe", "target": ".:EarlyProbe" } ] } ] })",
     nullptr, kInline, "A", "LinkerProbe.target", "no EarlyProbe that is a TargetProbe on /Parent/A"},
    {"asset that fails to load",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "KindsProbe", "note": "scenes/notes/none.txt" } ] } ] })",
     nullptr, kInline, "A", "KindsProbe.note", "no note at scenes/notes/none.txt"},
    {"override reference written in the including file",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" } ], "children": [
          { "template": "scenes/props/door.json", "overrides": { "Lock": { "components": { "LinkerProbe": { "object": "Knob" } } } } } ] } ] })",
     nullptr, kInline, "A/Door/Lock", "LinkerProbe.object", "no object \"Knob\" under /Parent/A"},
    {"required reference left out",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" } ], "children": [
          { "name": "B", "components": [ { "type": "RequiredProbe", "names": [ "n" ], "title": "t" } ] } ] } ] })",
     nullptr, kInline, "A/B", "RequiredProbe.target", "a required field is empty"},
    {"required reference written empty",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "RequiredProbe", "target": "", "names": [ "n" ], "title": "t" } ] } ] })",
     nullptr, kInline, "A", "RequiredProbe.target", "a required field is empty"},
    {"required list empty",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "RequiredProbe", "target": ".", "names": [], "title": "t" } ] } ] })",
     nullptr, kInline, "A", "RequiredProbe.names", "a required field is empty"},
    {"required string empty",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "RequiredProbe", "target": ".", "names": [ "n" ], "title": "" } ] } ] })",
     nullptr, kInline, "A", "RequiredProbe.title", "a required field is empty"},
    {"required field of a base left out",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "DerivedRequiredProbe", "target": ".", "title": "t" } ] } ] })",
     nullptr, kInline, "A", "DerivedRequiredProbe.names", "a required field is empty"},
    {"a type's own check",
     R"({ "objects": [ { "name": "A", "components": [ { "type": "TargetProbe", "label": "a" },
          { "type": "DerivedRequiredProbe", "target": ".", "names": [ "n" ], "title": "untitled" } ] } ] })",
     nullptr, kInline, "A", "DerivedRequiredProbe.title", "a title is needed"},
    {"instantiating a template of two roots", nullptr, "scenes/errors/two_roots.json", "scenes/errors/two_roots.json",
     "", "", "exactly one root"},
};

// The parent's name matters: details spell out live paths such as "/Parent/A/B", while ObjectPath
// stays relative to the template, as "A/B". In the override row the door does have a Knob, but the
// reference is written in the including file, so it is looked for under A and not under the door.
TEST_F(SceneDataTest, BuildErrorsLeaveNothingBehind) {
  SceneObject* parent = scene_.CreateObject("Parent");
  for (const auto& c : kBuildErrors) {
    SCOPED_TRACE(c.name);
    Events().clear();
    // Kept outside the try block, so a row that already fails to parse breaks the test instead of
    // passing as a build error.
    auto t = c.text ? SceneData::ParseTemplate(kInline, c.text) : SceneData::LoadTemplate(c.load);
    try {
      SceneData::Instantiate(*t, parent);
      ADD_FAILURE() << "no error";
    } catch (const SceneDataError& e) {
      EXPECT_EQ(e.File(), c.file);
      EXPECT_EQ(e.ObjectPath(), c.object);
      EXPECT_EQ(e.Field(), c.field);
      EXPECT_NE(e.Detail().find(c.detail), std::string::npos) << e.what();
    }
    // Lookups lose the object at once, before any frame. The destruction itself is deferred, so
    // the child count is checked only after the frame below.
    EXPECT_EQ(parent->Find("A"), nullptr);
    EXPECT_EQ(parent->GetComponentInChildren<Component>(), nullptr);
    engine_.Frame();
    EXPECT_EQ(parent->ChildCount(), 0u);
    // Each row with inline text has a TargetProbe labelled "a", so waking too early would show as
    // "awake a" and tearing down an awake object as "destroy a".
    EXPECT_TRUE(Events().empty());  // nothing woke, so nothing was destroyed with callbacks
  }
}

// C names its target as "B", which is its sibling: a relative reference starts at the file's root,
// here A, and not at the object that holds the component.
TEST_F(SceneDataTest, RequiredFieldsBoundAnywhereInTheLoadPassAndOptionalOnesMayStayEmpty) {
  SceneObject* parent = scene_.CreateObject("Parent");
  auto t = SceneData::ParseTemplate(kInline, R"({ "objects": [ { "name": "A", "children": [
      { "name": "B", "components": [ { "type": "TargetProbe", "label": "b" } ] },
      { "name": "C", "components": [ { "type": "RequiredProbe", "target": "B", "names": [ "n" ], "title": "t" } ] }
    ] } ] })");
  // Values and references are set first, then the checks run, then the components wake. C's check
  // can log "bound to b" because B's label is already there.
  SceneObject* a = SceneData::Instantiate(*t, parent);
  RequiredProbe* probe = a->Find("C")->GetComponent<RequiredProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->target.Get(), a->Find("B")->GetComponent<TargetProbe>());
  EXPECT_TRUE(probe->note.empty());
  // The check saw the reference bound, and ran before anything woke.
  EXPECT_EQ(Events(), (std::vector<std::string>{"bound to b", "awake b", "awake required"}));
}

// Being required needs a way to tell that a field is empty. The field's type carries it as a
// function that takes the field's address, so it can be called without knowing the type.
TEST_F(SceneDataTest, OnlyFieldsThatCanBeEmptyCanBeRequired) {
  struct Flags : Component {
    std::shared_ptr<Note> note;
    CallList calls;
  };
  // This name is used by no other test: the class is local to this function, and another class
  // under the same name would throw.
  TypeRegistry::Component<Flags>("RequiredFlagsProbe").Required("note", &Flags::note).Required("calls", &Flags::calls);
  const auto type = TypeRegistry::FindComponentType("RequiredFlagsProbe");
  for (const char* name : {"note", "calls"}) {
    auto field = type->FindField(name);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->required) << name;
    // Asserted, not just expected, because the function is called below and a null one would crash
    // the test.
    ASSERT_NE(field->type->empty, nullptr) << name;
  }
  Flags empty;
  EXPECT_TRUE(type->FindField("note")->type->empty(&empty.note));
  EXPECT_TRUE(type->FindField("calls")->type->empty(&empty.calls));
}

// The line break after "a level" is needed, or the line comment would run to the end of the text.
// Standard JSON has no comments, so the parser has to accept them as an addition.
TEST_F(SceneDataTest, CommentsAreAllowed) {
  auto t = SceneData::ParseTemplate(kInline, "// a level\n{ \"objects\": [ /* one */ { \"name\": \"A\" } ] }");
  EXPECT_EQ(t->RootCount(), 1u);
  EXPECT_EQ(t->RootName(0), "A");
}

}  // namespace
}  // namespace engine
