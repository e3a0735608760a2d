/*
 * Turns JSON scene files into templates and builds scene objects from them. Parsing checks the
 * values and yields a tree of ObjectSpec with includes copied in and overrides applied. Building
 * creates the objects, reads the stored values into component fields, then binds the references
 * gathered on the way and runs the checks on bound components. That happens inside one
 * construction of the scene, so components wake after their references are set. The template cache
 * and the stack of files being parsed are static and shared by all loads, and mistakes in the data
 * are thrown as SceneDataError naming file, object and field.
 */
#include "engine/scene_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {

// A template as the builder sees it: every value already checked, every include copied in.
namespace scene_data_detail {

using json = nlohmann::json;

// Stays with a value when its template is included elsewhere, so an error found during the build
// still names the file that wrote the value.
struct Origin {
  std::string file;
  std::string object;
};
using OriginPtr = std::shared_ptr<const Origin>;

struct FieldSetting {
  std::shared_ptr<const FieldInfo> field;
  // Kept as JSON because it is read twice or more: once to check it while parsing, then again for
  // every build.
  json value;
  OriginPtr origin;   // where it was written
  std::string label;  // "Lock._code", for messages
  int anchorUp = 0;   // levels from the owning object up to the root of the file it was written in
};

struct ComponentSpec {
  std::shared_ptr<const TypeInfo> type;
  bool enabled = true;
  // SetField keeps at most one setting per field name here.
  std::vector<FieldSetting> fields;
};

struct ObjectSpec {
  std::string name;
  bool active = true;
  Vec3 position;
  Vec3 rotation;
  // The defaults stand for keys that a file leaves out, so an object without a scale is built at
  // 1, 1, 1.
  Vec3 scale{1, 1, 1};
  std::string tag;
  int layer = 0;
  std::vector<ComponentSpec> components;
  std::vector<ObjectSpec> children;
};

}  // namespace scene_data_detail

struct Template::Impl {
  std::string path;
  std::vector<scene_data_detail::ObjectSpec> roots;
};

namespace {

using namespace scene_data_detail;

// Empty parts are left out. With all three given the result reads like "rooms/hall.json: object
// Hall/Door: field Lock._code".
std::string Where(const std::string& file, const std::string& object, const std::string& field) {
  std::string m = file;
  if (!object.empty()) m += ": object " + object;
  if (!field.empty()) m += ": field " + field;
  return m;
}

std::string Message(const std::string& file, const std::string& object, const std::string& field,
                    const std::string& detail) {
  return Where(file, object, field) + ": " + detail;
}

[[noreturn]] void Throw(const std::string& file, const std::string& object, const std::string& field,
                        const std::string& detail) {
  throw SceneDataError(file, object, field, detail);
}

std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    // The test for npos matters: npos + 1 wraps to 0, so substr would return the same path again
    // and the loop would not end.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty and "." segments vanish, so "/a//./b" gives a and b. An empty path gives no segments,
    // which callers take to mean the starting object itself.
    if (!segment.empty() && segment != ".") out.emplace_back(segment);
  }
  return out;
}

std::string NormalizePath(const std::string& path) {
  // Works on the text alone, without touching the disk. "rooms/../props/./door.json" becomes
  // "props/door.json", so different spellings share one cache entry and the cycle check recognises
  // them.
  return std::filesystem::path(path).lexically_normal().generic_string();
}

// A reference read from a field but not bound yet, since its target may be created later in the
// build. Either setObject or setComponent is filled in, and ResolveReferences tells the two kinds
// apart by that.
struct PendingRef {
  std::string text;  // as written, for messages
  std::string path;
  std::string filter;
  std::string wanted;
  std::function<void(SceneObject*)> setObject;
  std::function<bool(Component*)> setComponent;
  SceneObject* anchor = nullptr;
  OriginPtr origin;
  std::string field;
};

// Tracks where in the data a value is being read, for messages, and collects references. With no
// refs list it can serve for checking alone.
class Reader final : public ValueReader {
 public:
  Reader(OriginPtr origin, std::string field, SceneObject* anchor = nullptr, std::vector<PendingRef>* refs = nullptr)
      : origin_(std::move(origin)), field_(std::move(field)), anchor_(anchor), refs_(refs) {}

  [[noreturn]] void Fail(const std::string& detail) override { Throw(origin_->file, origin_->object, field_, detail); }
  void EnterField(std::string_view name) override {
    // marks_ stores the label's length before each step down. From "Lock._codes", EnterIndex(2)
    // saves 11 and makes "Lock._codes[2]"; Leave cuts back to 11 characters. Each Enter therefore
    // needs exactly one Leave.
    marks_.push_back(field_.size());
    if (!field_.empty()) field_ += '.';
    field_ += name;
  }
  void EnterIndex(std::size_t index) override {
    marks_.push_back(field_.size());
    field_ += "[" + std::to_string(index) + "]";
  }
  void Leave() override {
    field_.resize(marks_.back());
    marks_.pop_back();
  }
  void DeferObjectRef(std::string path, std::function<void(SceneObject*)> set) override {
    // Add copies the text before path is moved from on the next line, so the two statements must
    // keep this order.
    PendingRef& ref = Add(path);
    ref.path = std::move(path);
    ref.setObject = std::move(set);
  }
  void DeferComponentRef(std::string path, std::string typeFilter, std::string wanted,
                         std::function<bool(Component*)> set) override {
    PendingRef& ref = Add(typeFilter.empty() ? path : path + ":" + typeFilter);
    ref.path = std::move(path);
    ref.filter = std::move(typeFilter);
    ref.wanted = std::move(wanted);
    ref.setComponent = std::move(set);
  }
  std::string Location() const override { return Where(origin_->file, origin_->object, field_); }

 private:
  PendingRef& Add(const std::string& text) {
    // The checking read in SetField has no list, so a field type's read must not defer a reference
    // when its target is null.
    if (!refs_) throw std::logic_error("reference read outside a build");
    // The returned reference holds only until the next Add, which may reallocate the vector.
    // Callers fill it in straight away.
    PendingRef& ref = refs_->emplace_back();
    ref.text = text;
    ref.anchor = anchor_;
    ref.origin = origin_;
    ref.field = field_;
    return ref;
  }

  OriginPtr origin_;
  std::string field_;
  std::vector<std::size_t> marks_;
  SceneObject* anchor_;
  std::vector<PendingRef>* refs_;
};

OriginPtr MakeOrigin(const std::string& file, const std::string& object) {
  return std::make_shared<const Origin>(Origin{file, object});
}

// ---- parsing ----

std::vector<std::string>& FilesInProgress() {
  static std::vector<std::string> files;
  return files;
}

// Marks a file as being parsed for the guard's lifetime. The destructor runs on exceptions too, so
// a file that failed to parse is not mistaken for a cycle later.
struct InProgressGuard {
  explicit InProgressGuard(const std::string& file) { FilesInProgress().push_back(file); }
  ~InProgressGuard() { FilesInProgress().pop_back(); }
  InProgressGuard(const InProgressGuard&) = delete;
  InProgressGuard& operator=(const InProgressGuard&) = delete;
};

std::map<std::string, std::shared_ptr<const Template>>& TemplateCache() {
  static std::map<std::string, std::shared_ptr<const Template>> cache;
  return cache;
}

std::string CycleText(const std::string& again) {
  std::string chain;
  // If a.json includes b.json, which includes a.json again, the text reads "include cycle: a.json
  // -> b.json -> a.json".
  for (const auto& f : FilesInProgress()) chain += f + " -> ";
  return "include cycle: " + chain + again;
}

struct FileContext {
  std::string file;
  int anchorOffset = 0;  // 1 when the file has several roots: its paths start at the load parent
};

// An object property shared by objects, include entries and overrides; false when the key is
// not one.
bool ReadProperty(ObjectSpec& spec, const std::string& key, const json& value, const FileContext& f,
                  const std::string& objectPath) {
  Reader r(MakeOrigin(f.file, objectPath), key);
  if (key == "name") {
    detail::ReadString(&spec.name, value, r);
    // References use '/' between names and ':' before a type filter, so a name containing either
    // could not be addressed.
    if (spec.name.empty() || spec.name.find_first_of("/:") != std::string::npos) {
      r.Fail("an object name is not empty and has no '/' or ':'");
    }
  } else if (key == "active") {
    detail::ReadBool(&spec.active, value, r);
  } else if (key == "position") {
    detail::ReadVec3(&spec.position, value, r);
  } else if (key == "rotation") {
    if (value.is_number()) {
      // A single number turns the object about z and sets x and y to zero, also where an override
      // replaces a full rotation.
      spec.rotation = {0, 0, value.get<float>()};
    } else {
      // Exactly three elements are required, so a two-element list, which scale accepts, is
      // refused for a rotation.
      if (!value.is_array() || value.size() != 3) r.Fail("expected z degrees or [x, y, z], got " + value.dump());
      detail::ReadVec3(&spec.rotation, value, r);
    }
  } else if (key == "scale") {
    if (value.is_number()) {
      float s = value.get<float>();
      spec.scale = {s, s, s};
    } else {
      detail::ReadVec3(&spec.scale, value, r);
      // A two-element scale always ends with z at 1, even when it overrides a template whose z was
      // different.
      if (value.size() == 2) spec.scale.z = 1;
    }
  } else if (key == "tag") {
    detail::ReadString(&spec.tag, value, r);
  } else if (key == "layer") {
    int64_t layer = 0;
    detail::ReadInteger(&layer, value, r, 0, 31);
    spec.layer = static_cast<int>(layer);
  } else {
    // Not an error yet: the caller may know the key itself, as with "components", and otherwise
    // reports it.
    return false;
  }
  return true;
}

// Checks a field value and keeps it; a later setting of the same field replaces it.
void SetField(ComponentSpec& c, const std::string& key, const json& value, const OriginPtr& origin, int anchorUp) {
  std::string label = c.type->Name() + "." + key;
  Reader r(origin, label);
  // Handled ahead of the field lookup because it sets the component's own switch, not a registered
  // field.
  if (key == "enabled") {
    detail::ReadBool(&c.enabled, value, r);
    return;
  }
  auto field = c.type->FindField(key);
  if (!field) r.Fail("unknown field of " + c.type->Name());
  // The null target makes this a check alone: a malformed value is reported while the file is
  // parsed, before any object exists.
  field->type->read(nullptr, value, r);
  for (auto& s : c.fields) {
    if (s.field->name == key) {
      // The whole setting is replaced, origin and anchor included, so a path written in an
      // override is resolved from the overriding file and not from the included one.
      s = FieldSetting{field, value, origin, label, anchorUp};
      return;
    }
  }
  c.fields.push_back(FieldSetting{field, value, origin, std::move(label), anchorUp});
}

ComponentSpec ParseComponent(const json& j, const FileContext& f, const std::string& objectPath,
                             const std::string& label, int depth) {
  if (!j.is_object()) Throw(f.file, objectPath, label, "expected a component object, got " + j.dump());
  auto type = j.find("type");
  if (type == j.end() || !type->is_string())
    Throw(f.file, objectPath, label + ".type", "a component needs a type name");
  ComponentSpec c;
  c.type = TypeRegistry::FindComponentType(type->get<std::string>());
  if (!c.type) Throw(f.file, objectPath, label + ".type", "unknown component type " + type->dump());
  OriginPtr origin = MakeOrigin(f.file, objectPath);
  for (const auto& [key, value] : j.items()) {
    // depth counts levels below the file's root. For a component on Hall/Door the depth is 1,
    // which leads back to Hall; in a file with several roots the offset makes it 2, which leads to
    // the load parent. Because the count runs upwards from the object, it stays right when the
    // tree is included deeper elsewhere.
    if (key != "type") SetField(c, key, value, origin, depth + f.anchorOffset);
  }
  return c;
}

ObjectSpec ParseObject(const json& j, const FileContext& f, const std::string& parentPath, int depth,
                       const std::string& label);

std::shared_ptr<const Template> LoadInclude(const std::string& include, const FileContext& f,
                                            const std::string& objectPath, const std::string& field) {
  // The path is taken as written, not relative to the including file.
  std::string key = NormalizePath(include);
  const auto& inProgress = FilesInProgress();
  // LoadTemplate also checks for cycles, but doing it here lets the error name the object and
  // field that hold the include.
  if (std::find(inProgress.begin(), inProgress.end(), key) != inProgress.end()) {
    Throw(f.file, objectPath, field, CycleText(key));
  }
  if (!TemplateCache().count(key)) {
    auto file = Assets::Resolve(key);
    std::error_code ec;
    // The overload with an error code returns false on a file system error instead of throwing, so
    // that case is reported as a missing template too.
    if (!std::filesystem::is_regular_file(file, ec)) {
      Throw(f.file, objectPath, field, "missing template file " + Quoted(include) + " (" + file.string() + ")");
    }
  }
  auto t = SceneData::LoadTemplate(key);
  // An include entry stands for one object in its parent's list, so a template with no root or
  // several has no place to go.
  if (t->RootCount() != 1) {
    Throw(f.file, objectPath, field,
          Quoted(include) + " must hold exactly one root object to be included; it holds " +
              std::to_string(t->RootCount()));
  }
  return t;
}

void ApplyOverride(ObjectSpec& root, const std::string& includedFile, const std::string& relPath, const json& patch,
                   const FileContext& f, const std::string& entryPath, int entryDepth) {
  std::string label = "overrides[" + Quoted(relPath) + "]";
  ObjectSpec* target = &root;
  std::string targetPath = entryPath;
  int depth = entryDepth;
  // Follows the names down from the included root and takes the first child that matches. An empty
  // relative path leaves the target at the root itself.
  for (const auto& segment : Segments(relPath)) {
    ObjectSpec* next = nullptr;
    for (auto& child : target->children) {
      if (child.name == segment) {
        next = &child;
        break;
      }
    }
    if (!next) Throw(f.file, entryPath, label, "no object " + Quoted(relPath) + " in " + includedFile);
    target = next;
    targetPath += "/" + segment;
    // Keeps the depth in step with the target. For an entry at depth 1, the override "Door/Lock"
    // ends at depth 3, and its fields anchor three levels up, at the root of the overriding file.
    ++depth;
  }
  if (!patch.is_object()) Throw(f.file, targetPath, label, "expected an object of overrides, got " + patch.dump());
  OriginPtr origin = MakeOrigin(f.file, targetPath);
  for (const auto& [key, value] : patch.items()) {
    // "name" is held back from ReadProperty and so ends in the unknown-key error below: an
    // override cannot rename an object.
    if (key != "name" && ReadProperty(*target, key, value, f, targetPath)) continue;
    if (key == "components") {
      if (!value.is_object()) Throw(f.file, targetPath, key, "expected an object of component overrides by type");
      for (const auto& [typeName, fields] : value.items()) {
        std::string where = "components." + typeName;
        auto type = TypeRegistry::FindComponentType(typeName);
        if (!type) Throw(f.file, targetPath, where, "unknown component type " + Quoted(typeName));
        ComponentSpec* c = nullptr;
        for (auto& candidate : target->components) {
          // The first component of exactly this type is taken; when an object has two of them, the
          // second cannot be reached by an override.
          if (candidate.type == type) {
            c = &candidate;
            break;
          }
        }
        if (!c) Throw(f.file, targetPath, where, "no " + typeName + " component to override");
        if (!fields.is_object()) Throw(f.file, targetPath, where, "expected an object of fields");
        for (const auto& [fieldName, fieldValue] : fields.items()) {
          SetField(*c, fieldName, fieldValue, origin, depth + f.anchorOffset);
        }
      }
    } else if (key == "children") {
      if (!value.is_array()) Throw(f.file, targetPath, key, "expected a list of objects");
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Added objects are parsed in the context of the overriding file and appended after the
        // children the template already has.
        target->children.push_back(
            ParseObject(value[i], f, targetPath, depth + 1, label + ".children[" + std::to_string(i) + "]"));
      }
    } else {
      Throw(f.file, targetPath, key, "unknown key in an override");
    }
  }
}

ObjectSpec ParseInclude(const json& j, const FileContext& f, const std::string& parentPath, int depth,
                        const std::string& label) {
  auto givenName = j.find("name");
  // Used just to place error messages. A name that is not a string is left for ReadProperty to
  // judge below.
  bool named = givenName != j.end() && givenName->is_string();
  std::string where = named ? JoinPath(parentPath, givenName->get<std::string>()) : parentPath;
  std::string field = named ? "template" : label + ".template";
  const json& include = j["template"];
  if (!include.is_string()) Throw(f.file, where, field, "expected a template path, got " + include.dump());
  auto included = LoadInclude(include.get<std::string>(), f, where, field);
  // A copy, so the name, properties and overrides applied below do not reach the cached template
  // or its other includes.
  ObjectSpec spec = included->Data().roots.front();
  for (const auto& [key, value] : j.items()) {
    if (key == "template" || key == "overrides") continue;
    // The entry's own properties replace those of the included root. "components" and "children"
    // are refused here and have to go through overrides.
    if (!ReadProperty(spec, key, value, f, where)) Throw(f.file, where, key, "unknown key on a template include");
  }
  // Computed after the loop because the entry may have renamed the root; without a name of its own
  // it keeps the one from the template.
  std::string path = JoinPath(parentPath, spec.name);
  if (auto overrides = j.find("overrides"); overrides != j.end()) {
    if (!overrides->is_object()) Throw(f.file, path, "overrides", "expected an object keyed by relative path");
    // The JSON library keeps object keys sorted, so overrides apply in key order, not in the order
    // written: "" comes first, then "Door", then "Door/Lock".
    for (const auto& [relPath, patch] : overrides->items()) {
      ApplyOverride(spec, included->Path(), relPath, patch, f, path, depth);
    }
  }
  return spec;
}

ObjectSpec ParseObject(const json& j, const FileContext& f, const std::string& parentPath, int depth,
                       const std::string& label) {
  if (!j.is_object()) Throw(f.file, parentPath, label, "expected an object, got " + j.dump());
  // Comes before the name check because an include may leave the name out and take it from the
  // template.
  if (j.contains("template")) return ParseInclude(j, f, parentPath, depth, label);
  ObjectSpec spec;
  auto name = j.find("name");
  if (name == j.end()) Throw(f.file, parentPath, label + ".name", "an object needs a name");
  // Read ahead of the other keys since the object's path, used in their messages, depends on it. A
  // bad name is therefore reported against the parent's path.
  ReadProperty(spec, "name", *name, f, parentPath);
  std::string path = JoinPath(parentPath, spec.name);
  for (const auto& [key, value] : j.items()) {
    if (key == "name" || ReadProperty(spec, key, value, f, path)) continue;
    if (key == "components") {
      if (!value.is_array()) Throw(f.file, path, key, "expected a list of components");
      for (std::size_t i = 0; i < value.size(); ++i) {
        spec.components.push_back(ParseComponent(value[i], f, path, "components[" + std::to_string(i) + "]", depth));
      }
    } else if (key == "children") {
      if (!value.is_array()) Throw(f.file, path, key, "expected a list of objects");
      for (std::size_t i = 0; i < value.size(); ++i) {
        spec.children.push_back(ParseObject(value[i], f, path, depth + 1, "children[" + std::to_string(i) + "]"));
      }
    } else {
      Throw(f.file, path, key, "unknown key on an object");
    }
  }
  return spec;
}

std::shared_ptr<const Template> Parse(const std::string& path, std::string_view text) {
  // Covers the whole parse, so includes met further down see this file as in progress.
  InProgressGuard guard(path);
  json doc;
  try {
    doc = json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::parse_error& e) {
    Throw(path, "", "", std::string("bad JSON: ") + e.what());
  }
  if (!doc.is_object()) Throw(path, "", "", "expected an object with an \"objects\" list");
  for (const auto& [key, value] : doc.items()) {
    if (key != "objects") Throw(path, "", key, "unknown key in a scene file");
  }
  auto objects = doc.find("objects");
  if (objects == doc.end() || !objects->is_array()) Throw(path, "", "objects", "expected a list of objects");
  auto impl = std::make_unique<Template::Impl>();
  impl->path = path;
  FileContext f{path, objects->size() == 1 ? 0 : 1};
  for (std::size_t i = 0; i < objects->size(); ++i) {
    // Roots have depth 0 and an empty parent path, so paths in messages start with the root's own
    // name.
    impl->roots.push_back(ParseObject((*objects)[i], f, "", 0, "objects[" + std::to_string(i) + "]"));
  }
  return std::make_shared<const Template>(std::move(impl));
}

// ---- building ----

SceneObject* Walk(SceneObject* from, std::string_view path) {
  for (const auto& segment : Segments(path)) {
    from = from->Find(segment);
    // Stops at the first name that is not found. An empty path makes no step and returns the
    // starting object.
    if (!from) return nullptr;
  }
  return from;
}

// A built component's own checks report against the file being built and the object's path in it.
class BoundReport final : public LoadCheck {
 public:
  BoundReport(const std::string& file, const std::string& object, const std::string& type)
      : file_(file), object_(object), type_(type) {}
  [[noreturn]] void Fail(const std::string& field, const std::string& detail) override {
    Throw(file_, object_, field.empty() ? type_ : type_ + "." + field, detail);
  }

 private:
  // These are references, so the strings passed in must outlive the report; CheckBound makes a new
  // one for each component.
  const std::string& file_;
  const std::string& object_;
  const std::string& type_;
};

// Serves one build. BuildRoot must have run for all roots before ResolveReferences, so that one
// root can refer to another, and CheckBound comes last because reference fields are still unbound
// until then.
class Builder {
 public:
  Builder(Scene& scene, std::string file) : scene_(scene), file_(std::move(file)) {}

  void BuildRoot(const ObjectSpec& spec, SceneObject* parent, std::vector<SceneObject*>& created) {
    // Index 0 is the load parent, the anchor for paths from a file with several roots.
    chain_.assign(1, parent);
    Create(spec, parent, &created, spec.name);
  }

  // Once every reference is bound: no required field may be empty, then each type's own checks.
  void CheckBound() {
    for (const auto& built : built_) {
      Component* c = built.component.Get();
      if (!c) continue;
      void* self = built.type->Self(*c);
      for (const auto& field : built.type->Fields()) {
        // The check needs both a required field and a value type that can tell when it is empty;
        // types without such a test are passed over.
        if (field->required && field->type->empty && field->type->empty(field->address(self))) {
          Throw(file_, built.path, built.type->Name() + "." + field->name, "a required field is empty");
        }
      }
      BoundReport report(file_, built.path, built.type->Name());
      for (const auto& check : built.type->BoundChecks()) check(self, report);
    }
  }

  void ResolveReferences() {
    for (auto& ref : refs_) {
      Reader r(ref.origin, ref.field);
      bool absolute = !ref.path.empty() && ref.path[0] == '/';
      // "/Hall/Door" is looked up from the scene root and can reach objects outside this template.
      // "Door/Lock" starts at the anchor, and an empty path names the anchor itself.
      SceneObject* target = absolute ? scene_.Find(ref.path) : Walk(ref.anchor, ref.path);
      if (!target) {
        r.Fail("dangling reference " + Quoted(ref.text) + ": no object " +
               (absolute ? ref.path : Quoted(ref.path) + " under " + ref.anchor->Path()));
      }
      if (ref.setObject) {
        ref.setObject(target);
        continue;
      }
      auto filter = ref.filter.empty() ? nullptr : TypeRegistry::FindComponentType(ref.filter);
      bool bound = false;
      for (Component* c : target->GetComponents<Component>()) {
        if (filter && !filter->IsInstance(*c)) continue;
        // setComponent answers whether it accepted the component. The first one that passes the
        // filter and is accepted wins, and the rest are not tried.
        if ((bound = ref.setComponent(c))) break;
      }
      if (!bound) {
        r.Fail("dangling reference " + Quoted(ref.text) + ": no " + (filter ? ref.filter + " that is a " : "") +
               ref.wanted + " on " + target->Path());
      }
    }
  }

 private:
  void Create(const ObjectSpec& spec, SceneObject* parent, std::vector<SceneObject*>* created,
              const std::string& path) {
    SceneObject* o = scene_.CreateObject(spec.name, parent);
    // Recorded straight after creation, so Build can still clean up a root whose own components or
    // children fail further down.
    if (created) created->push_back(o);
    o->SetLocalPosition(spec.position);
    o->SetLocalEulerAngles(spec.rotation);
    o->SetLocalScale(spec.scale);
    o->SetTag(spec.tag);
    o->SetLayer(spec.layer);
    if (!spec.active) o->SetActive(false);
    chain_.push_back(o);
    for (const auto& cs : spec.components) {
      // The component does not wake here, because Build holds a construction open. Its fields are
      // filled in first.
      Component* c = cs.type->Create(*o);
      if (!cs.enabled) c->SetEnabled(false);
      built_.push_back(Built{Handle<Component>(c), cs.type, path});
      void* self = cs.type->Self(*c);
      for (const auto& fs : cs.fields) {
        // Anchors come from depths counted during parsing, so one outside the chain is a
        // programming mistake and not an error in the scene file.
        if (fs.anchorUp < 0 || static_cast<std::size_t>(fs.anchorUp) >= chain_.size()) {
          throw std::logic_error("scene data anchor out of range");
        }
        // With the chain load parent, Hall, Door, an anchorUp of 1 gives index 3 - 1 - 1 = 1,
        // which is Hall, and 2 gives index 0, the load parent.
        Reader r(fs.origin, fs.label, chain_[chain_.size() - 1 - fs.anchorUp], &refs_);
        fs.field->type->read(fs.field->address(self), fs.value, r);
      }
    }
    // Children get a null list, so the caller receives the roots alone. Popping the chain
    // afterwards restores it for the next sibling.
    for (const auto& child : spec.children) Create(child, o, nullptr, JoinPath(path, child.name));
    chain_.pop_back();
  }

  struct Built {
    Handle<Component> component;
    std::shared_ptr<const TypeInfo> type;
    std::string path;  // in the file being built
  };

  Scene& scene_;
  std::string file_;
  std::vector<Built> built_;
  std::vector<SceneObject*> chain_;  // the load parent, then the objects being built down to here
  std::vector<PendingRef> refs_;
};

}  // namespace

// The base class is initialised before the members, so Message reads the strings before they are
// moved from.
SceneDataError::SceneDataError(std::string file, std::string objectPath, std::string field, std::string detail)
    : std::runtime_error(Message(file, objectPath, field, detail)),
      file_(std::move(file)),
      objectPath_(std::move(objectPath)),
      field_(std::move(field)),
      detail_(std::move(detail)) {}

Template::Template(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
Template::~Template() = default;
const std::string& Template::Path() const {
  return impl_->path;
}
std::size_t Template::RootCount() const {
  return impl_->roots.size();
}
const std::string& Template::RootName(std::size_t index) const {
  // at() throws std::out_of_range for an index past the last root.
  return impl_->roots.at(index).name;
}

std::shared_ptr<const Template> SceneData::LoadTemplate(const std::string& path) {
  std::string key = NormalizePath(path);
  auto& cache = TemplateCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const auto& inProgress = FilesInProgress();
  if (std::find(inProgress.begin(), inProgress.end(), key) != inProgress.end()) {
    Throw(key, "", "template", CycleText(key));
  }
  auto file = Assets::Resolve(key);
  std::ifstream in(file, std::ios::binary);
  if (!in) Throw(key, "", "", "missing file (" + file.string() + ")");
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = Parse(key, text.str());
  // Stored only after a successful parse, so a file that failed is read afresh on the next call.
  cache[key] = parsed;
  return parsed;
}

std::shared_ptr<const Template> SceneData::ParseTemplate(const std::string& path, std::string_view text) {
  // Neither looks in the cache nor adds to it; the path serves for messages and the cycle check.
  // Files included by the text do go through the cache.
  return Parse(NormalizePath(path), text);
}

std::vector<SceneObject*> SceneData::LoadScene(Scene& scene, const std::string& path) {
  return Build(*LoadTemplate(path), scene.Root());
}

std::vector<SceneObject*> SceneData::Build(const Template& data, SceneObject* parent) {
  if (!parent) throw std::invalid_argument("scene data needs an object to build under");
  Scene& scene = parent->GetScene();
  Builder builder(scene, data.Path());
  std::vector<SceneObject*> created;
  scene.BeginConstruction();
  try {
    // References are resolved after this loop has created every root, so the order of objects in a
    // file does not matter to them.
    for (const auto& root : data.Data().roots) builder.BuildRoot(root, parent, created);
    builder.ResolveReferences();
    builder.CheckBound();
  } catch (...) {
    // Nothing of a failed load may wake: switched off, it is skipped when the construction ends.
    for (SceneObject* o : created) {
      o->SetActive(false);
      // This only queues the object; it is freed by the scene's next FlushDestroys. Both calls
      // have to come before EndConstruction, which would otherwise wake the finished components.
      scene.Destroy(o);
    }
    scene.EndConstruction();
    throw;
  }
  // Awake and OnEnable of the active components run in here, so they see bound references, and
  // they have run by the time the roots are returned.
  scene.EndConstruction();
  return created;
}

namespace {

void CollectAssetPaths(const ObjectSpec& spec, const ValueType& type, const ValueType& list,
                       std::vector<std::string>& out) {
  auto add = [&out](const json& value) {
    if (!value.is_string()) return;
    const std::string& path = value.get_ref<const std::string&>();
    // A linear search drops duplicates while keeping the order in which paths were first met.
    if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
  };
  for (const ComponentSpec& component : spec.components) {
    for (const FieldSetting& setting : component.fields) {
      if (!setting.field) continue;
      // Value types are compared by address, so the caller must pass the very instances that the
      // registered fields point to.
      if (setting.field->type == &type) add(setting.value);
      if (setting.field->type == &list && setting.value.is_array()) {
        for (const json& item : setting.value) add(item);
      }
    }
  }
  for (const ObjectSpec& child : spec.children) CollectAssetPaths(child, type, list, out);
}

}  // namespace

std::vector<std::string> SceneData::AssetPaths(const Template& data, const ValueType& type, const ValueType& list) {
  std::vector<std::string> out;
  for (const ObjectSpec& root : data.Data().roots) CollectAssetPaths(root, type, list, out);
  return out;
}

std::vector<std::string> SceneData::PicturePathsOf(const Template& data) {
  // Starts with the sprites that fields name directly, then adds those reached through animator
  // controllers, again without duplicates.
  std::vector<std::string> out = AssetPathsOf<Sprite>(data);
  for (const std::string& controller : AssetPathsOf<AnimatorController>(data)) {
    // A controller already loaded holds its sprites: nothing of it is left to decode.
    if (Assets::IsLoaded<AnimatorController>(controller)) continue;
    for (std::string& sprite : AnimatorController::SpritePaths(controller)) {
      if (std::find(out.begin(), out.end(), sprite) == out.end()) out.push_back(std::move(sprite));
    }
  }
  return out;
}

SceneObject* SceneData::Instantiate(const Template& data, SceneObject* parent) {
  if (!parent) parent = Engine::Get().GetScene().Root();
  // Checked before building, so front() below has an element and no stray roots are created.
  if (data.RootCount() != 1) {
    Throw(data.Path(), "", "",
          "a template to instantiate needs exactly one root object; it holds " + std::to_string(data.RootCount()));
  }
  return Build(data, parent).front();
}

void SceneData::ClearCache() {
  // Templates still held through a shared_ptr stay valid; the next load of a path reads its file
  // again.
  TemplateCache().clear();
}

}  // namespace engine
