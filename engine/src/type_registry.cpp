/*
 * Keeps process-wide tables that describe C++ types, their fields, methods and enum names, and
 * uses them to turn JSON values into C++ values. Registration fills the tables, and lookups by
 * name or by type then share the same TypeInfo objects. The readers check the shape of a JSON
 * value first, report a mismatch through ValueReader::Fail, and store through an out pointer or a
 * setter. A null out pointer or empty setter means the value is checked but not stored. ReadStruct
 * joins both halves: it looks up a key's field and calls that field's own reader, so structs can
 * nest. The code after a Fail call relies on Fail not returning.
 */
#include "engine/type_registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using json = nlohmann::json;

// types holds an entry for each registered class, and components indexes the component ones among
// them by name, sharing the same TypeInfo. std::less<> lets a string_view be looked up without
// building a string.
struct Registry {
  std::map<std::string, std::shared_ptr<TypeInfo>, std::less<>> components;
  std::map<std::type_index, std::shared_ptr<TypeInfo>> types;
  std::map<std::type_index, EnumInfo> enums;
};

// The tables are built on the first call, so registration that runs from a static initialiser
// elsewhere finds them ready whatever the initialisation order.
Registry& Types() {
  static Registry registry;
  return registry;
}

// Gives the class name without namespaces, so engine::Door becomes Door. If demangling fails, the
// raw type name is used instead.
std::string ShortClassName(std::type_index type) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so it must be released with std::free and not
  // delete.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && out ? std::string(out.get()) : std::string(type.name());
  if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

// The value as written, shortened for a message.
std::string Shown(const json& j) {
  std::string text = j.dump();
  // 57 bytes plus three dots make 60: a text of 61 bytes is cut, one of exactly 60 stays whole.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// Both null and "" mean "no reference" to the reference and asset path readers.
bool IsEmptyRef(const json& j) {
  return j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty());
}

float Channel(const json& j, ValueReader& r) {
  if (!j.is_number()) r.Fail("expected a colour channel number 0..1, got " + Shown(j));
  double v = j.get<double>();
  if (v < 0 || v > 1) r.Fail("colour channel " + Shown(j) + " is outside 0..1");
  return static_cast<float>(v);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- TypeInfo / TypeRegistry ----

std::shared_ptr<const FieldInfo> TypeInfo::FindField(std::string_view name) const {
  for (const auto& f : fields_) {
    if (f->name == name) return f;
  }
  return nullptr;
}

// The type's own methods are searched before the shared component ones, so a type can replace
// SetEnabled with its own version.
std::shared_ptr<const MethodInfo> TypeInfo::FindMethod(std::string_view name) const {
  for (const auto& m : methods_) {
    if (m->name == name) return m;
  }
  if (IsComponent()) {
    for (const auto& m : TypeRegistry::ComponentMethods()) {
      if (m->name == name) return m;
    }
  }
  return nullptr;
}

// A method of the same name is replaced in place and keeps its position. Anyone still holding the
// old shared_ptr keeps the old description.
void TypeInfo::SetMethod(std::shared_ptr<const MethodInfo> method) {
  for (auto& m : methods_) {
    if (m->name == method->name) {
      m = std::move(method);
      return;
    }
  }
  methods_.push_back(std::move(method));
}

void TypeInfo::SetField(std::shared_ptr<const FieldInfo> field) {
  // A component entry's own keys can't be fields.
  if (IsComponent() && (field->name == "type" || field->name == "enabled")) {
    throw std::logic_error("component " + name_ + " can't have a field named \"" + field->name + "\"");
  }
  for (auto& f : fields_) {
    if (f->name == field->name) {
      f = std::move(field);
      return;
    }
  }
  fields_.push_back(std::move(field));
}

// Registering a type again under the same name returns the existing entry, so repeated calls are
// harmless; a different name throws. Both checks come before the first insertion, so a refused
// registration leaves the tables as they were. The registry owns the returned TypeInfo.
TypeInfo* TypeRegistry::Register(std::string name, std::type_index type, bool component) {
  Registry& reg = Types();
  if (auto it = reg.types.find(type); it != reg.types.end()) {
    if (it->second->Name() != name) {
      throw std::logic_error(ShortClassName(type) + " is already registered as " + it->second->Name());
    }
    return it->second.get();
  }
  if (component && reg.components.count(name)) {
    throw std::logic_error("two component types registered as " + name);
  }
  // name is copied here because it is moved into the component table below.
  auto info = std::make_shared<TypeInfo>(name, type);
  reg.types.emplace(type, info);
  if (component) reg.components.emplace(std::move(name), info);
  return info.get();
}

// A second registration of the same enum replaces its names. std::map keeps its nodes in place, so
// a pointer from FindEnum survives the adding of other enums.
void TypeRegistry::RegisterEnum(std::string name, std::type_index type,
                                std::vector<std::pair<std::string, int64_t>> values) {
  Types().enums[type] = EnumInfo{std::move(name), std::move(values)};
}

std::shared_ptr<const TypeInfo> TypeRegistry::FindComponentType(std::string_view name) {
  auto& map = Types().components;
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

std::shared_ptr<const TypeInfo> TypeRegistry::FindType(std::type_index type) {
  auto& map = Types().types;
  auto it = map.find(type);
  return it == map.end() ? nullptr : it->second;
}

const EnumInfo* TypeRegistry::FindEnum(std::type_index type) {
  auto& map = Types().enums;
  auto it = map.find(type);
  return it == map.end() ? nullptr : &it->second;
}

// Matches the exact class: a component whose own class isn't registered gives an empty view, even
// when its base class is registered.
std::string_view TypeRegistry::NameOf(const engine::Component& component) {
  auto& map = Types().types;
  auto it = map.find(std::type_index(typeid(component)));
  return it == map.end() || !it->second->IsComponent() ? std::string_view{} : std::string_view(it->second->Name());
}

engine::Component* TypeRegistry::AddComponent(SceneObject& object, std::string_view typeName) {
  auto info = FindComponentType(typeName);
  if (!info) throw std::invalid_argument("unknown component type " + std::string(typeName));
  return info->Create(object);
}

// An unknown type name gives null here, while AddComponent throws for it. Otherwise the first
// component that IsInstance accepts is returned.
engine::Component* TypeRegistry::GetComponent(const SceneObject& object, std::string_view typeName) {
  auto info = FindComponentType(typeName);
  if (!info) return nullptr;
  for (engine::Component* c : object.GetComponents<engine::Component>()) {
    if (info->IsInstance(*c)) return c;
  }
  return nullptr;
}

const std::vector<std::shared_ptr<const MethodInfo>>& TypeRegistry::ComponentMethods() {
  static const std::vector<std::shared_ptr<const MethodInfo>> methods{
      detail::MakeMethod<engine::Component>("SetEnabled", &engine::Component::SetEnabled)};
  return methods;
}

const std::vector<std::shared_ptr<const MethodInfo>>& TypeRegistry::ObjectMethods() {
  static const std::vector<std::shared_ptr<const MethodInfo>> methods{
      detail::MakeMethod<SceneObject>("SetActive", &SceneObject::SetActive)};
  return methods;
}

std::shared_ptr<const MethodInfo> TypeRegistry::FindObjectMethod(std::string_view name) {
  for (const auto& m : ObjectMethods()) {
    if (m->name == name) return m;
  }
  return nullptr;
}

// Tries the registered type name, then the enum name, then the bare class name, so unregistered
// types get a label too.
std::string TypeRegistry::Label(std::type_index type) {
  if (auto info = FindType(type)) return info->Name();
  if (const EnumInfo* e = FindEnum(type)) return e->name;
  return ShortClassName(type);
}

// ---- readers ----

namespace detail {

void ReadBool(bool* out, const json& j, ValueReader& r) {
  if (!j.is_boolean()) r.Fail("expected true or false, got " + Shown(j));
  if (out) *out = j.get<bool>();
}

// Accepts JSON integers within min..max, both ends included. A number written as 3.0 is a float in
// JSON terms here and is refused.
void ReadInteger(int64_t* out, const json& j, ValueReader& r, int64_t min, int64_t max) {
  if (!j.is_number_integer()) r.Fail("expected an integer, got " + Shown(j));
  // Checked as unsigned before the conversion below, which would wrap: 18446744073709551615
  // becomes -1 as an int64_t and could pass a range that allows -1.
  bool tooBig = j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(max);
  int64_t v = j.get<int64_t>();
  if (tooBig || v < min || v > max) r.Fail("integer " + Shown(j) + " is out of range");
  if (out) *out = v;
}

void ReadNumber(double* out, const json& j, ValueReader& r) {
  if (!j.is_number()) r.Fail("expected a number, got " + Shown(j));
  if (out) *out = j.get<double>();
}

void ReadString(std::string* out, const json& j, ValueReader& r) {
  if (!j.is_string()) r.Fail("expected a string, got " + Shown(j));
  if (out) *out = j.get<std::string>();
}

void ReadVec2(Vec2* out, const json& j, ValueReader& r) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
    r.Fail("expected [x, y], got " + Shown(j));
  }
  if (out) *out = {j[0].get<float>(), j[1].get<float>()};
}

// Two numbers are enough: [4, 5] gives (4, 5, 0).
void ReadVec3(Vec3* out, const json& j, ValueReader& r) {
  bool ok = j.is_array() && (j.size() == 2 || j.size() == 3);
  for (std::size_t i = 0; ok && i < j.size(); ++i) ok = j[i].is_number();
  if (!ok) r.Fail("expected [x, y, z], got " + Shown(j));
  if (out) *out = {j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : 0.0f};
}

// Takes hex text or an array of 3 or 4 channels. Array channels run from 0 to 1, so [255, 0, 0] is
// refused. Alpha is 1 when left out.
void ReadColor(Color* out, const json& j, ValueReader& r) {
  Color c;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
    float channels[4] = {1, 1, 1, 1};
    // The accepted lengths 7 and 9 leave an even number of characters after '#', so s[i + 1]
    // exists. i takes 1, 3, 5, 7 and i / 2 gives channels 0 to 3: "#ff8000" becomes 1, 128/255
    // (about 0.502), 0, with alpha left at 1.
    for (std::size_t i = 1; ok && i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      ok = hi >= 0 && lo >= 0;
      if (ok) channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    if (!ok) r.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + Shown(j));
    c = {channels[0], channels[1], channels[2], channels[3]};
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    c = {Channel(j[0], r), Channel(j[1], r), Channel(j[2], r), j.size() == 4 ? Channel(j[3], r) : 1.0f};
  } else {
    r.Fail("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)], got " + Shown(j));
  }
  if (out) *out = c;
}

void ReadEnum(std::type_index type, int64_t* out, const json& j, ValueReader& r) {
  const EnumInfo* info = TypeRegistry::FindEnum(type);
  if (!info) r.Fail("enum type " + ShortClassName(type) + " has no registered names");
  if (!j.is_string()) r.Fail("expected a name of " + info->name + ", got " + Shown(j));
  const auto& name = j.get_ref<const std::string&>();
  // Collects the names passed over, so that the failure message can list the accepted ones.
  std::string known;
  for (const auto& [n, v] : info->values) {
    if (n == name) {
      if (out) *out = v;
      return;
    }
    known += (known.empty() ? "" : ", ") + n;
  }
  r.Fail("unknown " + info->name + " name \"" + name + "\" (known: " + known + ")");
}

std::size_t ReadList(const json& j, ValueReader& r) {
  if (!j.is_array()) r.Fail("expected a list, got " + Shown(j));
  return j.size();
}

// index must be below the size ReadList returned, as operator[] on a const json array does no
// bounds check.
const json& ListElement(const json& j, std::size_t index) {
  return j[index];
}

// Fields whose keys are absent keep the values they had in out. An unknown key is a failure, not
// skipped.
void ReadStruct(std::type_index type, void* out, const json& j, ValueReader& r) {
  auto info = TypeRegistry::FindType(type);
  if (!info) r.Fail("struct type " + ShortClassName(type) + " is not registered");
  if (!j.is_object()) r.Fail("expected an object of " + info->Name() + " fields, got " + Shown(j));
  for (const auto& [key, value] : j.items()) {
    auto field = info->FindField(key);
    // The key is entered before it is checked, so a failure about an unknown field is raised with
    // that key as the current one.
    r.EnterField(key);
    if (!field) r.Fail("unknown field of " + info->Name());
    field->type->read(out ? field->address(out) : nullptr, value, r);
    r.Leave();
  }
}

// An empty reference is set to null at once. A path is handed to the reader together with its
// setter, and isn't looked up here.
void ReadObjectRef(const json& j, ValueReader& r, std::function<void(SceneObject*)> set) {
  if (IsEmptyRef(j)) {
    if (set) set(nullptr);
    return;
  }
  if (!j.is_string()) r.Fail("expected an object path, got " + Shown(j));
  if (set) r.DeferObjectRef(j.get<std::string>(), std::move(set));
}

// The text after the last colon names a component type: "Room/Door:Hinge" splits into path
// "Room/Door" and filter "Hinge". Without a colon the filter stays empty. The type name is checked
// here even when there is no setter; finding the component is deferred.
void ReadComponentRef(const json& j, ValueReader& r, std::string wanted, std::function<bool(engine::Component*)> set) {
  if (IsEmptyRef(j)) {
    if (set) set(nullptr);
    return;
  }
  if (!j.is_string()) r.Fail("expected an object path to a " + wanted + ", got " + Shown(j));
  std::string path = j.get<std::string>();
  std::string filter;
  if (auto colon = path.rfind(':'); colon != std::string::npos) {
    filter = path.substr(colon + 1);
    path.resize(colon);
    if (!TypeRegistry::FindComponentType(filter)) r.Fail("unknown component type \"" + filter + "\" in reference");
  }
  if (set) r.DeferComponentRef(std::move(path), std::move(filter), std::move(wanted), std::move(set));
}

std::string ReadAssetPath(const json& j, ValueReader& r) {
  if (IsEmptyRef(j)) return {};
  if (!j.is_string()) r.Fail("expected an asset path, got " + Shown(j));
  return j.get<std::string>();
}

}  // namespace detail
}  // namespace engine
