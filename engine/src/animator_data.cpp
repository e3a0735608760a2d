// Controller and clip files, and the registration of animators for scene data.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {

using json = nlohmann::json;

namespace {

// Cuts long values so that a message stays on one line: a dump of 61 or more characters becomes
// its first 57 plus "...", 60 in all.
std::string Shown(const json& j) {
  std::string text = j.dump();
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// Walks one file, keeping the key path for messages.
class DataReader final : public ValueReader {
 public:
  explicit DataReader(std::string file) : file_(std::move(file)) {}
  // Starts with a key path already in place. No mark is pushed for it, so Leave can't take it
  // away; ArgumentFor uses this to report under "arg".
  DataReader(std::string file, std::string key) : file_(std::move(file)), key_(std::move(key)) {}

  [[noreturn]] void Fail(const std::string& detail) override { throw AnimationDataError(file_, key_, detail); }
  // Each Enter stores the path's length before it appends, and Leave cuts back to that length.
  // Going into "states", index 2 and "clip" gives "states[2].clip" with marks 0, 6 and 9; one
  // Leave cuts to 9 characters, "states[2]". Storing lengths keeps this right for names that
  // contain dots or brackets.
  void EnterField(std::string_view name) override {
    marks_.push_back(key_.size());
    if (!key_.empty()) key_ += '.';
    key_ += name;
  }
  void EnterIndex(std::size_t index) override {
    marks_.push_back(key_.size());
    key_ += "[" + std::to_string(index) + "]";
  }
  // Needs an Enter before it that has not been left yet, since back() on an empty list is
  // undefined. Key and Index keep the pairs matched.
  void Leave() override {
    key_.resize(marks_.back());
    marks_.pop_back();
  }
  // A controller is shared by every object that uses it, so there is no object to resolve from.
  void DeferObjectRef(std::string, std::function<void(SceneObject*)>) override {
    Fail("an animation event's argument can't be a scene reference");
  }
  void DeferComponentRef(std::string, std::string, std::string, std::function<bool(Component*)>) override {
    Fail("an animation event's argument can't be a scene reference");
  }
  // The result can serve as the file name of a later reader, which then puts its own key behind
  // it; events keep it for that purpose.
  std::string Location() const override { return key_.empty() ? file_ : file_ + ": " + key_; }

  const std::string& File() const { return file_; }

 private:
  std::string file_;
  std::string key_;
  std::vector<std::size_t> marks_;
};

// Holds a field entered for as long as the object lives. Fail throws, and the exception has its
// own copy of the path by the time this destructor shortens it. Give it a variable name: an
// unnamed temporary would leave the field again before the value is read.
struct Key {
  Key(ValueReader& reader, std::string_view name) : r(reader) { r.EnterField(name); }
  ~Key() { r.Leave(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ValueReader& r;
};

// The same guard for list elements. Nested guards are destroyed in reverse order, which is the
// order the reader's marks need.
struct Index {
  Index(ValueReader& reader, std::size_t i) : r(reader) { r.EnterIndex(i); }
  ~Index() { r.Leave(); }
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
  ValueReader& r;
};

// Makes sure of an object before the callers look keys up in it, then stops at the first key not
// listed. That key is entered before failing, so the message points at the misspelt name itself
// and lists the accepted ones.
void CheckKeys(DataReader& r, const json& j, std::initializer_list<std::string_view> known, const char* what) {
  if (!j.is_object()) r.Fail(std::string("expected ") + what + " {...}, got " + Shown(j));
  for (const auto& [key, value] : j.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    std::string list;
    for (auto k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    Key k(r, key);
    r.Fail("unknown key (known: " + list + ")");
  }
}

// The finite check comes after the narrowing to float, so a number that fits a double but not a
// float, such as 1e39, is refused too. The lower bound is inclusive: with a min of 0, a time of 0
// passes and -0.1 fails.
float Number(DataReader& r, const json& j, float min = -1e30f) {
  if (!j.is_number()) r.Fail("expected a number, got " + Shown(j));
  float v = j.get<float>();
  if (!std::isfinite(v)) r.Fail("expected a finite number");
  if (v < min) r.Fail("must be at least " + Shown(json(min)));
  return v;
}

// Refuses the empty string as well as other types, so the callers never look up or load an empty
// name.
std::string Text(DataReader& r, const json& j) {
  if (!j.is_string() || j.get_ref<const std::string&>().empty()) r.Fail("expected a name, got " + Shown(j));
  return j.get<std::string>();
}

// Reads the file whole and accepts comments in the JSON. Read and syntax errors both become
// AnimationDataError with an empty key, because no position in the data is known yet.
json ReadFile(const std::string& path) {
  std::ifstream in(Assets::Resolve(path));
  if (!in) throw AnimationDataError(path, "", "cannot read " + Assets::Resolve(path).string());
  std::stringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    throw AnimationDataError(path, "", e.what());
  }
}

// Uses the same parser settings as ReadFile, so text from memory and text from a file are accepted
// alike.
json ParseText(const std::string& path, std::string_view text) {
  try {
    return json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    throw AnimationDataError(path, "", e.what());
  }
}

// The keys are views of string literals, which live as long as the program. A new property needs
// an entry here, a case in ReadValue and its name in the message of ReadCurve.
const std::map<std::string_view, AnimatedProperty>& PropertyNames() {
  static const std::map<std::string_view, AnimatedProperty> names{
      {"position", AnimatedProperty::Position}, {"rotation", AnimatedProperty::Rotation},
      {"scale", AnimatedProperty::Scale},       {"color", AnimatedProperty::Color},
      {"alpha", AnimatedProperty::Alpha},       {"sprite", AnimatedProperty::Sprite},
      {"active", AnimatedProperty::Active}};
  return names;
}

// Declared early because the Load and Parse functions call it, while its body refers back to those
// Load functions.
void RegisterLoaders();

}  // namespace

// The base class is initialised before the members, so the message is put together from the
// arguments before they are moved away. An empty key leaves out its part: "a.json: detail" instead
// of "a.json: states[0]: detail".
AnimationDataError::AnimationDataError(std::string file, std::string key, std::string detail)
    : std::runtime_error(file + ": " + (key.empty() ? "" : key + ": ") + detail),
      file_(std::move(file)),
      key_(std::move(key)),
      detail_(std::move(detail)) {}

// Builds clips and controllers by filling their members directly. ReadController calls ReadClip
// for clips written inside a state, ReadClip calls ReadCurve and ReadEvent, and ReadCurve calls
// ReadValue for each key. Errors go through Fail, which throws, so a half-filled object never
// reaches a caller.
struct AnimationParser {
  // The value of one key; returns how many numbers it gave (axes).
  static int ReadValue(DataReader& r, AnimatedProperty property, const json& j, AnimationKey& key) {
    switch (property) {
      case AnimatedProperty::Position:
      case AnimatedProperty::Scale: {
        // A single number counts as one axis while [x, y] counts as two, so ReadCurve can tell the
        // two forms of scale apart and refuse a curve that mixes them.
        if (property == AnimatedProperty::Scale && j.is_number()) {
          key.value[0] = Number(r, j);
          return 1;
        }
        if (!j.is_array() || j.size() < 2 || j.size() > 3) {
          r.Fail(std::string("expected ") + (property == AnimatedProperty::Scale ? "a number, " : "") +
                 "[x, y] or [x, y, z], got " + Shown(j));
        }
        for (std::size_t i = 0; i < j.size(); ++i) {
          Index at(r, i);
          key.value[i] = Number(r, j[i]);
        }
        return static_cast<int>(j.size());
      }
      case AnimatedProperty::Rotation:
      case AnimatedProperty::Alpha: key.value[0] = Number(r, j); return 1;
      case AnimatedProperty::Color: {
        Color c;
        detail::ReadColor(&c, j, r);
        key.value[0] = c.r, key.value[1] = c.g, key.value[2] = c.b, key.value[3] = c.a;
        return 4;
      }
      case AnimatedProperty::Active:
        if (!j.is_boolean()) r.Fail("expected true or false, got " + Shown(j));
        key.value[0] = j.get<bool>() ? 1.0f : 0.0f;
        return 1;
      case AnimatedProperty::Sprite: {
        // A null is a valid key: it leaves key.sprite as it was constructed.
        if (j.is_null()) return 1;  // no sprite
        std::string path = Text(r, j);
        // A load error knows nothing of this file, so it is reported again under the key that
        // named the sprite.
        try {
          key.sprite = Assets::Load<Sprite>(path);
        } catch (const std::exception& e) {
          r.Fail("sprite \"" + path + "\" failed to load: " + e.what());
        }
        return 1;
      }
    }
    return 1;
  }

  // Reads the property before the keys, whatever their order in the file, because the property
  // decides how ReadValue takes each key's value.
  static ClipCurve ReadCurve(DataReader& r, const json& j) {
    CheckKeys(r, j, {"path", "property", "keys"}, "a curve");
    ClipCurve curve;
    if (auto p = j.find("path"); p != j.end()) {
      Key k(r, "path");
      // Checked here and not through Text, so that an empty path is accepted.
      if (!p->is_string()) r.Fail("expected an object path relative to the animator, got " + Shown(*p));
      curve.path = p->get<std::string>();
    }
    {
      Key k(r, "property");
      auto p = j.find("property");
      if (p == j.end()) r.Fail("a curve needs a property");
      // A missing name and a value that isn't a string both end at end(), so one message covers
      // them.
      auto it = p->is_string() ? PropertyNames().find(p->get_ref<const std::string&>()) : PropertyNames().end();
      if (it == PropertyNames().end()) {
        r.Fail("unknown property " + Shown(*p) + " (known: position, rotation, scale, color, alpha, sprite, active)");
      }
      curve.property = it->second;
    }
    Key k(r, "keys");
    auto keys = j.find("keys");
    // At least one key is required: ReadClip reads the last key's time without checking for an
    // empty list.
    if (keys == j.end() || !keys->is_array() || keys->empty()) r.Fail("a curve needs a list of [time, value] keys");
    for (std::size_t i = 0; i < keys->size(); ++i) {
      Index at(r, i);
      const json& item = (*keys)[i];
      if (!item.is_array() || item.size() != 2) r.Fail("expected [time, value], got " + Shown(item));
      AnimationKey key;
      {
        Index t(r, 0);
        key.time = Number(r, item[0], 0);
        // Compares with the key stored just before. Equal times pass, so 0, 0.5, 0.5, 1 is in
        // order, while 0.5 followed by 0.4 fails.
        if (!curve.keys.empty() && key.time < curve.keys.back().time) r.Fail("keys must be in time order");
      }
      int axes;
      {
        Index v(r, 1);
        axes = ReadValue(r, curve.property, item[1], key);
      }
      // The first key fixes the number of axes for the whole curve. After [1, 2], a key of [1, 2,
      // 3] is refused, with the path on the key as a whole since the guard for its value has
      // closed.
      if (i == 0) {
        curve.axes = axes;
      } else if (axes != curve.axes) {
        r.Fail("every key of a curve gives the same number of values");
      }
      curve.keys.push_back(std::move(key));
    }
    return curve;
  }

  // An event comes in two forms. With a component type, the operation is looked up and its
  // argument decoded here, so mistakes show at load. Without one, only the name and the raw
  // argument are kept, and ArgumentFor decodes the argument once a method is known.
  static AnimationEvent ReadEvent(DataReader& r, const json& j) {
    CheckKeys(r, j, {"time", "call", "component", "arg"}, "an event");
    AnimationEvent event;
    // Taken while the reader stands on the event, for example "walk.json: events[1]". ArgumentFor
    // can report this place long after the reader is gone.
    event.location = r.Location();
    {
      Key k(r, "time");
      auto t = j.find("time");
      if (t == j.end()) r.Fail("an event needs a time");
      event.time = Number(r, *t, 0);
    }
    {
      Key k(r, "call");
      auto c = j.find("call");
      if (c == j.end()) r.Fail("an event needs the operation to call");
      event.call = Text(r, *c);
    }
    auto arg = j.find("arg");
    if (auto c = j.find("component"); c != j.end()) {
      {
        Key k(r, "component");
        if (!c->is_string()) r.Fail("expected a component type name, got " + Shown(*c));
        event.component = TypeRegistry::FindComponentType(c->get<std::string>());
        if (!event.component) r.Fail("unknown component type " + Shown(*c));
      }
      {
        // An unknown operation is reported under "call" and not under "component", since the
        // component type was found.
        Key k(r, "call");
        event.method = event.component->FindMethod(event.call);
        if (!event.method) r.Fail("unknown operation \"" + event.call + "\" of " + event.component->Name());
      }
      // A method without an argument has a null arg here. Both mismatches are refused: an argument
      // missing where one is needed, and one given where none is taken.
      if (event.method->arg) {
        Key k(r, "arg");
        if (arg == j.end()) r.Fail(event.call + " needs an argument (" + event.method->argLabel() + ")");
        event.arg = event.method->newArg();
        event.method->arg->read(event.arg.get(), *arg, r);
      } else if (arg != j.end()) {
        Key k(r, "arg");
        r.Fail(event.call + " takes no argument");
      }
    }
    // The event needs a copy of its own, because the parsed document is a local of Load or Parse
    // and is destroyed when that returns.
    if (arg != j.end()) event.argData = std::make_shared<const json>(*arg);
    return event;
  }

  // Serves clip files and clips written inside a controller alike; only the reader's starting path
  // differs.
  static std::shared_ptr<AnimationClip> ReadClip(DataReader& r, const json& j) {
    CheckKeys(r, j, {"length", "loop", "curves", "events"}, "a clip");
    auto clip = std::make_shared<AnimationClip>();
    if (auto l = j.find("loop"); l != j.end()) {
      Key k(r, "loop");
      if (!l->is_boolean()) r.Fail("expected true or false, got " + Shown(*l));
      clip->loop_ = l->get<bool>();
    }
    float last = 0;
    if (auto c = j.find("curves"); c != j.end()) {
      Key k(r, "curves");
      if (!c->is_array()) r.Fail("expected a list of curves");
      for (std::size_t i = 0; i < c->size(); ++i) {
        Index at(r, i);
        clip->curves_.push_back(ReadCurve(r, (*c)[i]));
        // ReadCurve has made sure that the keys are in time order and not empty, so the last one
        // is the curve's latest.
        last = std::max(last, clip->curves_.back().keys.back().time);
      }
    }
    if (auto e = j.find("events"); e != j.end()) {
      Key k(r, "events");
      if (!e->is_array()) r.Fail("expected a list of events");
      for (std::size_t i = 0; i < e->size(); ++i) {
        Index at(r, i);
        clip->events_.push_back(ReadEvent(r, (*e)[i]));
        last = std::max(last, clip->events_.back().time);
      }
    }
    // Without a "length" the clip ends at its latest key or event. With keys up to 0.8 and an
    // event at 1.0 the length is 1.0; a given length of 1.5 is kept and one of 0.9 is refused.
    // Both sides of that comparison went through Number, so equal figures in the file compare
    // equal as floats.
    clip->length_ = last;
    if (auto l = j.find("length"); l != j.end()) {
      Key k(r, "length");
      clip->length_ = Number(r, *l, 0);
      if (clip->length_ < last) r.Fail("a key or event comes after the clip's end (" + Shown(json(last)) + " s)");
    }
    // Events may stand in any order in the file. The stable sort keeps those with equal times in
    // file order, and since it runs after the reading, the indices in messages and locations are
    // those of the file.
    std::stable_sort(clip->events_.begin(), clip->events_.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return clip;
  }

  // The order of the sections matters: transitions hold indices into the states and parameters, so
  // both lists must be filled first, and the bindings come last because they need every state's
  // clip.
  static std::shared_ptr<AnimatorController> ReadController(DataReader& r, const json& j) {
    CheckKeys(r, j, {"parameters", "states", "defaultState", "transitions"}, "a controller");
    auto c = std::make_shared<AnimatorController>();
    c->path_ = r.File();
    using Type = AnimatorController::ParameterType;
    if (auto p = j.find("parameters"); p != j.end()) {
      Key k(r, "parameters");
      if (!p->is_object()) r.Fail("expected { \"name\": \"trigger\" | \"bool\" | true | false }");
      // The JSON library keeps an object's keys sorted, so parameter indices follow the alphabet
      // and not the order in the file.
      for (const auto& [name, kind] : p->items()) {
        Key n(r, name);
        AnimatorController::Parameter param{name, Type::Trigger, false};
        // A plain true or false declares a bool and gives its default at once; "bool" declares one
        // that starts false. Other kinds of value compare unequal to both strings and end in the
        // failure below.
        if (kind.is_boolean()) {
          param.type = Type::Bool;
          param.defaultValue = kind.get<bool>();
        } else if (kind == "bool") {
          param.type = Type::Bool;
        } else if (kind != "trigger") {
          r.Fail("expected \"trigger\", \"bool\", true or false, got " + Shown(kind));
        }
        c->parameters_.push_back(std::move(param));
      }
    }

    {
      Key k(r, "states");
      auto s = j.find("states");
      if (s == j.end() || !s->is_array() || s->empty()) r.Fail("a controller needs a list of states");
      for (std::size_t i = 0; i < s->size(); ++i) {
        Index at(r, i);
        const json& item = (*s)[i];
        CheckKeys(r, item, {"name", "clip", "speed"}, "a state");
        AnimatorController::State state;
        {
          Key n(r, "name");
          auto name = item.find("name");
          if (name == item.end()) r.Fail("a state needs a name");
          state.name = Text(r, *name);
          // The name is reserved because stateIndex takes "*" as any state before it looks at the
          // list.
          if (state.name == "*") r.Fail("\"*\" stands for any state in transitions");
          // The state being read is not in the list until the end of this round, so it can't match
          // itself.
          if (c->FindState(state.name) >= 0) r.Fail("two states named \"" + state.name + "\"");
        }
        if (auto sp = item.find("speed"); sp != item.end()) {
          Key n(r, "speed");
          // No lower bound is given, so zero and negative speeds are accepted.
          state.speed = Number(r, *sp);
        }
        // A state may have no clip, either by leaving the key out or by null. The binding loop
        // below skips such states.
        if (auto clip = item.find("clip"); clip != item.end() && !clip->is_null()) {
          Key n(r, "clip");
          if (clip->is_string()) {
            std::string path = Text(r, *clip);
            try {
              // A clip named by path comes through the asset loader, which ends in
              // AnimationClip::Load with a reader of its own. That reader's message, with its own
              // key path, becomes part of this one.
              state.clip = Assets::Load<AnimationClip>(path);
            } catch (const std::exception& e) {
              r.Fail("clip \"" + path + "\" failed to load: " + e.what());
            }
          } else {
            // An inline clip is read with the same reader, so its errors carry on from the state,
            // as in "states[0].clip.curves[1]".
            state.clip = ReadClip(r, *clip);
          }
        }
        c->states_.push_back(std::move(state));
      }
    }

    if (auto d = j.find("defaultState"); d != j.end()) {
      Key k(r, "defaultState");
      c->defaultState_ = c->FindState(Text(r, *d));
      if (c->defaultState_ < 0) r.Fail("no state named " + Shown(*d));
    }

    // Turns a state name into its index. Only "from" passes any as true; in "to", a "*" is looked
    // up like other names and fails, as no state can have it.
    auto stateIndex = [&](const json& item, const char* key, bool any) {
      Key k(r, key);
      auto v = item.find(key);
      if (v == item.end()) r.Fail(std::string("a transition needs \"") + key + "\"");
      std::string name = Text(r, *v);
      if (any && name == "*") return AnimatorController::kAnyState;
      int index = c->FindState(name);
      if (index < 0) r.Fail("no state named \"" + name + "\"");
      return index;
    };
    // The key must be present, since indexing a const JSON object with a missing key is undefined;
    // the callers test with contains first. The type check keeps a bool from being used as a
    // trigger and the other way round.
    auto parameter = [&](const json& item, const char* key, Type type) {
      Key k(r, key);
      std::string name = Text(r, item[key]);
      int index = c->FindParameter(name);
      if (index < 0) r.Fail("no parameter named \"" + name + "\"");
      if (c->parameters_[index].type != type) {
        r.Fail("\"" + name + "\" is not a " + (type == Type::Trigger ? "trigger" : "bool"));
      }
      return index;
    };
    if (auto t = j.find("transitions"); t != j.end()) {
      Key k(r, "transitions");
      if (!t->is_array()) r.Fail("expected a list of transitions");
      for (std::size_t i = 0; i < t->size(); ++i) {
        Index at(r, i);
        const json& item = (*t)[i];
        CheckKeys(r, item, {"from", "to", "trigger", "bool", "value", "exitTime", "duration"}, "a transition");
        AnimatorController::Transition tr;
        tr.from = stateIndex(item, "from", true);
        tr.to = stateIndex(item, "to", false);
        if (item.contains("trigger")) tr.trigger = parameter(item, "trigger", Type::Trigger);
        if (item.contains("bool")) tr.boolean = parameter(item, "bool", Type::Bool);
        if (auto v = item.find("value"); v != item.end()) {
          Key n(r, "value");
          // The test relies on "bool" having been read just above, with a negative index meaning
          // that there is no bool condition.
          if (tr.boolean < 0) r.Fail("a value goes with a \"bool\" condition");
          if (!v->is_boolean()) r.Fail("expected true or false, got " + Shown(*v));
          tr.value = v->get<bool>();
        }
        if (auto e = item.find("exitTime"); e != item.end()) {
          Key n(r, "exitTime");
          tr.exitTime = Number(r, *e, 0);
        }
        if (auto d = item.find("duration"); d != item.end()) {
          Key n(r, "duration");
          tr.duration = Number(r, *d, 0);
        }
        // A transition without a condition is refused at load.
        if (tr.trigger < 0 && tr.boolean < 0 && !tr.exitTime) {
          r.Fail("a transition needs a trigger, a bool or an exit time");
        }
        c->transitions_.push_back(tr);
      }
    }

    // One binding per animated value, whichever states key it.
    for (auto& state : c->states_) {
      if (!state.clip) continue;
      for (const auto& curve : state.clip->Curves()) {
        auto it = std::find_if(c->bindings_.begin(), c->bindings_.end(), [&](const AnimatorController::Binding& b) {
          return b.path == curve.path && b.property == curve.property;
        });
        if (it == c->bindings_.end()) {
          c->bindings_.push_back({curve.path, curve.property});
          // push_back may have moved the list, so the iterator has to be taken again before the
          // index is worked out from it.
          it = c->bindings_.end() - 1;
        }
        state.curveBindings.push_back(static_cast<int>(it - c->bindings_.begin()));
      }
    }
    return c;
  }
};

// Decodes the kept JSON for the given method, with a new value at each call, and returns null for
// a method that takes no argument. The event's location stands in for the file name, so an error
// reads like "walk.json: events[1]: arg: ...".
std::shared_ptr<void> AnimationEvent::ArgumentFor(const MethodInfo& m) const {
  DataReader r(location, "arg");
  if (!m.arg) {
    if (argData) r.Fail(call + " takes no argument");
    return nullptr;
  }
  if (!argData) r.Fail(call + " needs an argument (" + m.argLabel() + ")");
  auto value = m.newArg();
  m.arg->read(value.get(), *argData, r);
  return value;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& path) {
  json j = ReadFile(path);
  // Must come before ReadClip, because sprite keys load their sprites while the clip is being
  // read.
  RegisterLoaders();
  DataReader r(path);
  return AnimationParser::ReadClip(r, j);
}

// Nothing is read from the path: it only names the source in errors and event locations.
std::shared_ptr<AnimationClip> AnimationClip::Parse(const std::string& path, std::string_view text) {
  json j = ParseText(path, text);
  RegisterLoaders();
  DataReader r(path);
  return AnimationParser::ReadClip(r, j);
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& path) {
  json j = ReadFile(path);
  RegisterLoaders();
  DataReader r(path);
  return AnimationParser::ReadController(r, j);
}

// The path also becomes the controller's own path, just as if it had been loaded from a file.
std::shared_ptr<AnimatorController> AnimatorController::Parse(const std::string& path, std::string_view text) {
  json j = ParseText(path, text);
  RegisterLoaders();
  DataReader r(path);
  return AnimationParser::ReadController(r, j);
}

// Lists the sprites a controller would use without building clips or loading pictures. It walks
// the raw JSON leniently: entries of the wrong shape are skipped, and a file that can't be read or
// parsed just adds nothing. Each path appears once, in the order first met.
std::vector<std::string> AnimatorController::SpritePaths(const std::string& path) {
  std::vector<std::string> out;
  auto addClip = [&out](const json& clip) {
    auto curves = clip.find("curves");
    if (curves == clip.end() || !curves->is_array()) return;
    for (const json& curve : *curves) {
      // The object test has to come first, because value() throws on other JSON types.
      if (!curve.is_object() || curve.value("property", json()) != "sprite") continue;
      auto keys = curve.find("keys");
      if (keys == curve.end() || !keys->is_array()) continue;
      for (const json& key : *keys) {
        // Null keys, which mean no sprite, are dropped here along with malformed ones.
        if (!key.is_array() || key.size() < 2 || !key[1].is_string()) continue;
        const std::string& sprite = key[1].get_ref<const std::string&>();
        if (!sprite.empty() && std::find(out.begin(), out.end(), sprite) == out.end()) out.push_back(sprite);
      }
    }
  };
  try {
    const json controller = ReadFile(path);
    auto states = controller.find("states");
    if (states == controller.end() || !states->is_array()) return out;
    for (const json& state : *states) {
      if (!state.is_object()) continue;
      auto clip = state.find("clip");
      if (clip == state.end()) continue;
      if (clip->is_object()) addClip(*clip);
      if (clip->is_string()) {
        // The inner try limits the damage to one clip file, so the remaining states are still
        // searched.
        try {
          addClip(ReadFile(clip->get<std::string>()));
        } catch (const AnimationDataError&) {
          // Reported by the real load.
        }
      }
    }
  } catch (const AnimationDataError&) {
    // Reported by the real load.
  }
  return out;
}

// Returns the index or -1. ReadController also calls this while it fills the list, to find
// duplicates and resolve names.
int AnimatorController::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Can be called any number of times, and each Load and Parse here does so. Testing for a loader
// first leaves one that is already registered in place.
void RegisterLoaders() {
  if (!Assets::HasLoader<Sprite>()) RegisterSpriteLoader();
  if (!Assets::HasLoader<AnimationClip>()) {
    Assets::RegisterLoader<AnimationClip>([](const std::string& path) { return AnimationClip::Load(path); });
  }
  if (!Assets::HasLoader<AnimatorController>()) {
    Assets::RegisterLoader<AnimatorController>([](const std::string& path) { return AnimatorController::Load(path); });
  }
}

}  // namespace

// Registration is what makes a name usable from data: the methods listed here are the ones that an
// event naming the Animator component can find.
void RegisterAnimatorTypes() {
  RegisterLoaders();
  TypeRegistry::Component<Animator>("Animator")
      .Field("controller", &Animator::controller_)
      .Field("speed", &Animator::speed_)
      .Method("SetTrigger", &Animator::SetTrigger)
      .Method("ResetTrigger", &Animator::ResetTrigger)
      .Method("SetSpeed", &Animator::SetSpeed)
      .Method("Stop", &Animator::Stop);
}

}  // namespace engine
