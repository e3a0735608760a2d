/*
 * Reads a JSON list of calls into entries and later runs them on their targets. Each entry's keys
 * are checked first, then its method is found by name through the type registry, its argument is
 * parsed, and its target is left to a deferred setter that fills in a handle afterwards. Invoke
 * fetches the target from that handle at each call, so a target that has gone by then is logged
 * and skipped. Reading relies on the reader's Fail not returning, because the lines after a failed
 * check use the checked value.
 */
#include "engine/call_list.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/log.h"
#include "engine/object.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Keeps error messages short: text over 60 bytes becomes its first 57 plus three dots, so the
// result is at most 60.
std::string Shown(const json& j) {
  std::string text = j.dump();
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

std::string Known(const std::vector<std::shared_ptr<const MethodInfo>>& own,
                  const std::vector<std::shared_ptr<const MethodInfo>>& builtIn) {
  std::string known;
  for (const auto* list : {&own, &builtIn}) {
    for (const auto& m : *list) known += (known.empty() ? "" : ", ") + m->name;
  }
  return known;
}

// Reads one key of an entry, entering it in the reader's path.
struct Key {
  // Enter and Leave are paired by scope, so the path is also restored when a failure unwinds.
  // Copying is deleted because a copy would leave twice.
  Key(ValueReader& reader, std::string_view name) : r(reader) { r.EnterField(name); }
  ~Key() { r.Leave(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ValueReader& r;
};

}  // namespace

std::string CallList::Entry::Describe() const {
  // An entry without a type is a call on the scene object itself and shows the bare method name.
  std::string what = type_ ? type_->Name() + "." + method_->name : method_->name;
  Tracked* target = target_.Get();
  std::string where;
  // Casting a null target gives null, so a gone target, like a component without an owner, falls
  // to the last branch and shows the path text from the file.
  if (auto* o = dynamic_cast<SceneObject*>(target)) {
    where = o->Path();
  } else if (auto* c = dynamic_cast<Component*>(target); c && c->Owner()) {
    where = c->Owner()->Path();
  } else {
    where = "\"" + targetText_ + "\" (gone)";
  }
  return what + " on " + where;
}

void CallList::Invoke() const {
  // By index: a call may run code that reads this list, but entries are never added while it runs.
  for (std::size_t i = 0; i < entries_.size(); ++i) Invoke(i);
}

bool CallList::Invoke(std::size_t index) const {
  // Outside the try: an index out of range throws to the caller, unlike a failure inside the
  // called method.
  const Entry& e = entries_.at(index);
  Tracked* target = e.target_.Get();
  if (!target) {
    Log::Warning(e.location_ + ": call " + e.Describe() + " skipped: its target is gone");
    return false;
  }
  // An exception ends only this call: it is logged and false is returned, so the loop in Invoke()
  // goes on to the next entry.
  try {
    e.method_->invoke(*target, e.arg_.get());
    return true;
  } catch (...) {
    Log::Exception(e.location_ + ": call " + e.Describe(), std::current_exception());
    return false;
  }
}

namespace detail {

// With a null out this only checks the JSON: the same errors are raised, but nothing is stored and
// no target is deferred.
void ReadCallList(CallList* out, const json& j, ValueReader& r) {
  std::size_t n = ReadList(j, r);
  if (out) {
    // Resizing alone would keep old entries, with their previous targets and arguments.
    out->entries_.clear();
    out->entries_.resize(n);  // sized once: the deferred target setters keep pointers to entries
  }
  for (std::size_t i = 0; i < n; ++i) {
    r.EnterIndex(i);
    const json& item = ListElement(j, i);
    CallList::Entry* e = out ? &out->entries_[i] : nullptr;
    if (!item.is_object()) {
      r.Fail("expected a call { \"target\": ..., \"component\": ..., \"call\": ..., \"arg\": ... }, got " +
             Shown(item));
    }
    // Unknown keys are looked for first, so a misspelt "args" is reported as such and not as a
    // missing argument.
    for (const auto& [key, value] : item.items()) {
      if (key != "target" && key != "component" && key != "call" && key != "arg") {
        Key k(r, key);
        r.Fail("unknown key in a call (known: target, component, call, arg)");
      }
    }

    auto target = item.find("target");
    {
      Key k(r, "target");
      if (target == item.end() || target->is_null() ||
          (target->is_string() && target->get_ref<const std::string&>().empty())) {
        r.Fail("a call needs a target object path (\".\" is the file's root)");
      }
      if (!target->is_string()) r.Fail("expected an object path, got " + Shown(*target));
      if (target->get_ref<const std::string&>().find(':') != std::string::npos) {
        r.Fail("name the target's component type with \"component\", not in the path");
      }
    }

    std::shared_ptr<const TypeInfo> type;
    // Without this key type stays null, which selects the scene object methods below.
    if (auto component = item.find("component"); component != item.end()) {
      Key k(r, "component");
      if (!component->is_string()) r.Fail("expected a component type name, got " + Shown(*component));
      type = TypeRegistry::FindComponentType(component->get<std::string>());
      if (!type) r.Fail("unknown component type " + Shown(*component));
    }

    std::shared_ptr<const MethodInfo> method;
    {
      Key k(r, "call");
      auto call = item.find("call");
      if (call == item.end()) r.Fail("a call needs an operation name");
      if (!call->is_string()) r.Fail("expected an operation name, got " + Shown(*call));
      const auto& name = call->get_ref<const std::string&>();
      if (type) {
        method = type->FindMethod(name);
        if (!method) {
          r.Fail("unknown operation \"" + name + "\" of " + type->Name() +
                 " (known: " + Known(type->Methods(), TypeRegistry::ComponentMethods()) + ")");
        }
      } else {
        method = TypeRegistry::FindObjectMethod(name);
        if (!method) {
          r.Fail("unknown operation \"" + name + "\" of a scene object (known: " +
                 Known(TypeRegistry::ObjectMethods(), {}) + "); name a component with \"component\"");
        }
      }
    }

    auto arg = item.find("arg");
    if (method->arg) {
      Key k(r, "arg");
      if (arg == item.end()) r.Fail(method->name + " needs an argument (" + method->argLabel() + ")");
      // When only checking, read gets a null destination and must still validate the JSON.
      std::shared_ptr<void> value = e ? method->newArg() : nullptr;
      method->arg->read(value.get(), *arg, r);
      if (e) e->arg_ = std::move(value);
    } else if (arg != item.end()) {
      Key k(r, "arg");
      r.Fail(method->name + " takes no argument");
    }

    if (e) {
      e->type_ = type;
      e->method_ = method;
      // Taken before "target" is entered again, while the reader's path stands at the entry
      // itself.
      e->location_ = r.Location();
      e->targetText_ = target->get<std::string>();
      Key k(r, "target");
      if (type) {
        r.DeferComponentRef(e->targetText_, {}, type->Name(), [e, type](Component* c) {
          // Returning false refuses a missing component or one of another type, and the handle
          // stays unset.
          if (!c || !type->IsInstance(*c)) return false;
          e->target_ = Handle<Tracked>(c);
          return true;
        });
      } else {
        r.DeferObjectRef(e->targetText_, [e](SceneObject* o) { e->target_ = Handle<Tracked>(o); });
      }
    }
    r.Leave();
  }
}

}  // namespace detail
}  // namespace engine
