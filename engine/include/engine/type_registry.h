#pragma once
// Types known by name: components that scene data creates, plain structs and enums that their
// fields hold. Fields are bound by name from scene files (see scene_data.h).
//
// A component registers itself once at start-up, before any scene data is read. A public static
// Describe member lists the fields; being a member, it may name private ones:
//
//   class Lock : public engine::Component {
//    public:
//     static void Describe(engine::TypeBuilder<Lock>& type) {
//       type.Field("_code", &Lock::_code).Field("_door", &Lock::_door);
//     }
//    private:
//     std::vector<int> _code;
//     engine::Handle<Door> _door;
//   };
//   engine::TypeRegistry::Component<Lock>("Lock");  // runs Lock::Describe when there is one
//
// Public fields can be chained instead: TypeRegistry::Component<Marker>("Marker").Field("size",
// &Marker::size). Plain structs (list elements, nested settings) register the same way with
// Struct<T>, a derived type takes its registered base's fields with Base<B>(), and an enum
// gets a name table:
//   engine::TypeRegistry::Enum<Side>("Side", {{"Left", Side::Left}, {"Right", Side::Right}});
// Registering the same type under the same name again is harmless (fields are replaced by name).
//
// Field types: 32/64-bit integers, float, double, bool, std::string, registered enums, Vec2,
// Vec3, Color, std::vector of any of these, registered structs, Handle<SceneObject>, Handle<T>
// of a component class or interface, std::shared_ptr<T> of a data asset that has an Assets
// loader, and CallList (call_list.h). Each C++ type is read by one ValueType.
//
// A component type also has a table of operations that scene call lists name (call_list.h):
// public methods and property setters with no argument or one, the argument read by the same
// readers as a field of its type (bool, integers, float, string, enum, SceneObject* or
// Handle<SceneObject>, T* or Handle<T> of a component, std::shared_ptr<T> of an asset):
//   type.Method("Open", &Lock::Open).Method("SetCode", &Lock::SetCode)
//       .Method("SetDisabled", [](Lock& lock, bool value) { lock.disabled = value; });
// A return value is dropped. Every component also offers SetEnabled(bool), and every scene
// object SetActive(bool), without registration. Base<B>() takes B's operations too.
//
// A field that no template may leave empty (a reference, a list, a string, an asset) is
// registered with Required instead of Field; a component built with it empty fails the load
// with the file, the object path and the field. Checks of a component's own (names that must
// match another file, say) go in OnBound, which runs once the load has bound every field:
//   type.Required("_door", &Lock::_door)
//       .OnBound([](Lock& lock, engine::LoadCheck& check) {
//         if (lock._code.size() > 8) check.Fail("_code", "at most 8 digits");
//       });
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class CallList;

// What a value reader reports to and asks of the load that runs it. A null destination means
// the data is only being checked (a template is parsed before anything is built).
class ValueReader {
 public:
  virtual ~ValueReader() = default;
  // Throws SceneDataError naming the file, the object path and the field being read.
  [[noreturn]] virtual void Fail(const std::string& detail) = 0;
  // Element paths for messages: "_calls[2].target".
  virtual void EnterField(std::string_view name) = 0;
  virtual void EnterIndex(std::size_t index) = 0;
  virtual void Leave() = 0;
  // References are resolved once the whole load is built. typeFilter is the registered
  // component name after "path:", or empty; set returns false when the component doesn't fit.
  virtual void DeferObjectRef(std::string path, std::function<void(SceneObject*)> set) = 0;
  virtual void DeferComponentRef(std::string path, std::string typeFilter, std::string wanted,
                                 std::function<bool(engine::Component*)> set) = 0;
  // Where the value being read was written, as messages name it ("file: object A: field B").
  virtual std::string Location() const { return {}; }
};

// Reads one C++ value type from JSON into `out` (or only checks it when out is null).
struct ValueType {
  void (*read)(void* out, const nlohmann::json& value, ValueReader& reader);
  // True for an unset reference or asset and an empty list or string; null for types that are
  // never empty.
  bool (*empty)(const void* value) = nullptr;
};

// What an OnBound check reports to the load that runs it.
class LoadCheck {
 public:
  virtual ~LoadCheck() = default;
  // Throws SceneDataError naming the file, the object path, the field (of the checked type)
  // and `detail`.
  [[noreturn]] virtual void Fail(const std::string& field, const std::string& detail) = 0;
};

template <class V>
const ValueType& ValueTypeOf();

struct FieldInfo {
  std::string name;
  const ValueType* type = nullptr;
  std::function<void*(void*)> address;  // the owning instance (as its registered type) to the member
  bool required = false;                // a load fails when the built value is empty
};

// Runs on a built component (as its registered type, see TypeInfo::Self).
using BoundCheck = std::function<void(void* self, LoadCheck& check)>;

// One operation of a component type (or a built-in one of scene objects) that a call list can
// name.
struct MethodInfo {
  std::string name;
  const ValueType* arg = nullptr;               // null: the operation takes no argument
  std::string (*argLabel)() = nullptr;          // the argument's kind, for messages
  std::shared_ptr<void> (*newArg)() = nullptr;  // a default argument for arg to read into
  // Calls the operation on a target of the registered type; arg is what newArg made (null
  // without an argument). Throws std::logic_error for a target of another type.
  std::function<void(Tracked& target, void* arg)> invoke;
};

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, int64_t>> values;
};

class TypeInfo {
 public:
  TypeInfo(std::string name, std::type_index type) : name_(std::move(name)), type_(type) {}

  const std::string& Name() const { return name_; }
  std::type_index Type() const { return type_; }
  bool IsComponent() const { return create_ != nullptr; }
  const std::vector<std::shared_ptr<const FieldInfo>>& Fields() const { return fields_; }
  std::shared_ptr<const FieldInfo> FindField(std::string_view name) const;
  // The type's own operations, in registration order.
  const std::vector<std::shared_ptr<const MethodInfo>>& Methods() const { return methods_; }
  // An own operation, else (components) one that every component offers; null when none.
  std::shared_ptr<const MethodInfo> FindMethod(std::string_view name) const;

  // In registration order, a base's first.
  const std::vector<BoundCheck>& BoundChecks() const { return checks_; }

  // Components only. Create adds one through SceneObject::AddComponent<T>, so execution order
  // and per-frame callbacks are those of T.
  engine::Component* Create(SceneObject& object) const { return create_(object); }
  // True when the component is a T (or derives from it).
  bool IsInstance(const engine::Component& c) const { return is_(c); }
  // The address that FieldInfo::address expects for this component.
  void* Self(engine::Component& c) const { return self_(c); }

 private:
  friend class TypeRegistry;
  template <class T>
  friend class TypeBuilder;
  void SetField(std::shared_ptr<const FieldInfo> field);
  void SetMethod(std::shared_ptr<const MethodInfo> method);

  std::string name_;
  std::type_index type_;
  std::vector<std::shared_ptr<const FieldInfo>> fields_;
  std::vector<std::shared_ptr<const MethodInfo>> methods_;
  std::vector<BoundCheck> checks_;
  engine::Component* (*create_)(SceneObject&) = nullptr;
  void* (*self_)(engine::Component&) = nullptr;
  bool (*is_)(const engine::Component&) = nullptr;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo* info) : info_(info) {}

  // A member of T or of one of its bases.
  template <class C, class V>
  TypeBuilder& Field(std::string name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the member belongs to another type");
    info_->SetField(
        std::make_shared<FieldInfo>(FieldInfo{std::move(name), &ValueTypeOf<V>(), [member](void* self) -> void* {
                                                return &(static_cast<T*>(self)->*member);
                                              }}));
    return *this;
  }

  // The same, for a field that a template must not leave empty.
  template <class C, class V>
  TypeBuilder& Required(std::string name, V C::*member);

  // `check(T&, LoadCheck&)` on every T a load builds, once all its fields and references are
  // bound and before anything of the load wakes.
  template <class F>
  TypeBuilder& OnBound(F check) {
    info_->checks_.push_back(
        [check = std::move(check)](void* self, LoadCheck& report) { check(*static_cast<T*>(self), report); });
    return *this;
  }

  // An operation for call lists: a member function of T (or of a base), or a callable whose
  // first parameter is T& (or a base); either takes at most one more argument. The same name
  // again replaces the operation.
  template <class F>
  TypeBuilder& Method(std::string name, F fn);

  // Every field and operation registered so far for the base type B.
  template <class B>
  TypeBuilder& Base();

 private:
  TypeInfo* info_;
};

class TypeRegistry {
 public:
  template <class T>
  static TypeBuilder<T> Component(std::string name) {
    static_assert(std::is_base_of_v<engine::Component, T>, "components derive from engine::Component");
    TypeInfo* info = Register(std::move(name), typeid(T), true);
    info->create_ = [](SceneObject& o) -> engine::Component* { return o.AddComponent<T>(); };
    info->self_ = [](engine::Component& c) -> void* { return static_cast<void*>(dynamic_cast<T*>(&c)); };
    info->is_ = [](const engine::Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    return Describe<T>(info);
  }

  template <class T>
  static TypeBuilder<T> Struct(std::string name) {
    static_assert(std::is_class_v<T> && std::is_default_constructible_v<T>, "structs are default constructible");
    return Describe<T>(Register(std::move(name), typeid(T), false));
  }

  template <class E>
  static void Enum(std::string name, std::initializer_list<std::pair<std::string_view, E>> values) {
    static_assert(std::is_enum_v<E>);
    std::vector<std::pair<std::string, int64_t>> table;
    for (const auto& [n, v] : values) table.emplace_back(std::string(n), static_cast<int64_t>(v));
    RegisterEnum(std::move(name), typeid(E), std::move(table));
  }

  // Null when nothing is registered under that name / for that type.
  static std::shared_ptr<const TypeInfo> FindComponentType(std::string_view name);
  static std::shared_ptr<const TypeInfo> FindType(std::type_index type);
  static const EnumInfo* FindEnum(std::type_index type);

  // The registered name of a component's own class; empty when it is not registered.
  static std::string_view NameOf(const engine::Component& component);
  // Adds a component by type name; throws std::invalid_argument for an unknown name.
  static engine::Component* AddComponent(SceneObject& object, std::string_view typeName);
  // The first live component on the object that is of the named type (or derives from it).
  static engine::Component* GetComponent(const SceneObject& object, std::string_view typeName);

  template <class E>
  static std::string_view EnumName(E value) {
    if (const EnumInfo* info = FindEnum(typeid(E))) {
      for (const auto& [n, v] : info->values) {
        if (v == static_cast<int64_t>(value)) return n;
      }
    }
    return {};
  }
  template <class E>
  static std::optional<E> EnumValue(std::string_view name) {
    if (const EnumInfo* info = FindEnum(typeid(E))) {
      for (const auto& [n, v] : info->values) {
        if (n == name) return static_cast<E>(v);
      }
    }
    return std::nullopt;
  }

  // A readable name for messages: the registered name, else the C++ class name.
  static std::string Label(std::type_index type);

  // Operations that every component / every scene object offers without registration.
  static const std::vector<std::shared_ptr<const MethodInfo>>& ComponentMethods();
  static const std::vector<std::shared_ptr<const MethodInfo>>& ObjectMethods();
  // Null when a scene object has no operation of that name.
  static std::shared_ptr<const MethodInfo> FindObjectMethod(std::string_view name);

 private:
  static TypeInfo* Register(std::string name, std::type_index type, bool component);
  static void RegisterEnum(std::string name, std::type_index type, std::vector<std::pair<std::string, int64_t>> values);

  template <class T>
  static TypeBuilder<T> Describe(TypeInfo* info) {
    TypeBuilder<T> builder(info);
    // Registering again describes the type again: its checks are not doubled.
    info->checks_.clear();
    if constexpr (requires(TypeBuilder<T> & b) { T::Describe(b); }) T::Describe(builder);
    return builder;
  }
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "B is a base of T");
  auto base = TypeRegistry::FindType(typeid(B));
  if (!base) throw std::logic_error("register " + TypeRegistry::Label(typeid(B)) + " before the types derived from it");
  for (const auto& f : base->Fields()) {
    info_->SetField(std::make_shared<FieldInfo>(
        FieldInfo{f->name, f->type, [a = f->address](void* self) { return a(static_cast<B*>(static_cast<T*>(self))); },
                  f->required}));
  }
  for (const auto& check : base->BoundChecks()) {
    info_->checks_.push_back(
        [check](void* self, LoadCheck& report) { check(static_cast<B*>(static_cast<T*>(self)), report); });
  }
  // An operation casts its target to B, which a T is.
  for (const auto& m : base->Methods()) info_->SetMethod(m);
  return *this;
}

// ---- readers ----

namespace detail {

template <class V>
struct VectorTraits : std::false_type {};
template <class U, class A>
struct VectorTraits<std::vector<U, A>> : std::true_type {
  using Element = U;
};
template <class V>
struct HandleTraits : std::false_type {};
template <class U>
struct HandleTraits<Handle<U>> : std::true_type {
  using Target = U;
};
template <class V>
struct SharedTraits : std::false_type {};
template <class U>
struct SharedTraits<std::shared_ptr<U>> : std::true_type {
  using Target = U;
};
template <class>
inline constexpr bool kUnsupported = false;

void ReadBool(bool* out, const nlohmann::json& j, ValueReader& r);
void ReadInteger(int64_t* out, const nlohmann::json& j, ValueReader& r, int64_t min, int64_t max);
void ReadNumber(double* out, const nlohmann::json& j, ValueReader& r);
void ReadString(std::string* out, const nlohmann::json& j, ValueReader& r);
void ReadVec2(Vec2* out, const nlohmann::json& j, ValueReader& r);
void ReadVec3(Vec3* out, const nlohmann::json& j, ValueReader& r);
void ReadColor(Color* out, const nlohmann::json& j, ValueReader& r);
void ReadEnum(std::type_index type, int64_t* out, const nlohmann::json& j, ValueReader& r);
// Checks that the value is a list and returns its length.
std::size_t ReadList(const nlohmann::json& j, ValueReader& r);
const nlohmann::json& ListElement(const nlohmann::json& j, std::size_t index);
void ReadStruct(std::type_index type, void* out, const nlohmann::json& j, ValueReader& r);
// A null set only checks; an empty reference calls set(nullptr) at once.
void ReadObjectRef(const nlohmann::json& j, ValueReader& r, std::function<void(SceneObject*)> set);
void ReadComponentRef(const nlohmann::json& j, ValueReader& r, std::string wanted,
                      std::function<bool(engine::Component*)> set);
// The asset path, empty for an empty reference.
std::string ReadAssetPath(const nlohmann::json& j, ValueReader& r);
// In call_list.cpp.
void ReadCallList(CallList* out, const nlohmann::json& j, ValueReader& r);

template <class V>
void ReadValue(void* out, const nlohmann::json& j, ValueReader& r) {
  V* v = static_cast<V*>(out);
  if constexpr (std::is_same_v<V, bool>) {
    ReadBool(v, j, r);
  } else if constexpr (std::is_integral_v<V>) {
    static_assert(sizeof(V) <= sizeof(int64_t));
    constexpr int64_t lo = static_cast<int64_t>(std::numeric_limits<V>::min());
    constexpr int64_t hi = sizeof(V) == sizeof(int64_t) ? std::numeric_limits<int64_t>::max()
                                                        : static_cast<int64_t>(std::numeric_limits<V>::max());
    int64_t x = 0;
    ReadInteger(v ? &x : nullptr, j, r, lo, hi);
    if (v) *v = static_cast<V>(x);
  } else if constexpr (std::is_floating_point_v<V>) {
    double x = 0;
    ReadNumber(v ? &x : nullptr, j, r);
    if (v) *v = static_cast<V>(x);
  } else if constexpr (std::is_same_v<V, std::string>) {
    ReadString(v, j, r);
  } else if constexpr (std::is_same_v<V, Vec2>) {
    ReadVec2(v, j, r);
  } else if constexpr (std::is_same_v<V, Vec3>) {
    ReadVec3(v, j, r);
  } else if constexpr (std::is_same_v<V, Color>) {
    ReadColor(v, j, r);
  } else if constexpr (std::is_enum_v<V>) {
    int64_t x = 0;
    ReadEnum(typeid(V), v ? &x : nullptr, j, r);
    if (v) *v = static_cast<V>(x);
  } else if constexpr (VectorTraits<V>::value) {
    using U = typename VectorTraits<V>::Element;
    std::size_t n = ReadList(j, r);
    if (v) {
      v->clear();
      v->resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
      r.EnterIndex(i);
      if constexpr (std::is_same_v<U, bool>) {  // no element addresses in a vector<bool>
        bool b = false;
        ReadBool(v ? &b : nullptr, ListElement(j, i), r);
        if (v) (*v)[i] = b;
      } else {
        ReadValue<U>(v ? &(*v)[i] : nullptr, ListElement(j, i), r);
      }
      r.Leave();
    }
  } else if constexpr (HandleTraits<V>::value) {
    using U = typename HandleTraits<V>::Target;
    if constexpr (std::is_same_v<U, SceneObject>) {
      std::function<void(SceneObject*)> set;
      if (v) set = [v](SceneObject* o) { *v = Handle<SceneObject>(o); };
      ReadObjectRef(j, r, std::move(set));
    } else {
      std::function<bool(engine::Component*)> set;
      if (v) {
        set = [v](engine::Component* c) {
          if (!c) {
            v->Reset();
            return true;
          }
          U* u = dynamic_cast<U*>(c);
          if (!u) return false;
          *v = Handle<U>(u);
          return true;
        };
      }
      ReadComponentRef(j, r, TypeRegistry::Label(typeid(U)), std::move(set));
    }
  } else if constexpr (SharedTraits<V>::value) {
    using U = typename SharedTraits<V>::Target;
    std::string path = ReadAssetPath(j, r);
    if (!Assets::HasLoader<U>()) r.Fail("no asset loader for " + TypeRegistry::Label(typeid(U)));
    if (v) {
      if (path.empty()) {
        v->reset();
      } else {
        try {
          *v = Assets::Load<U>(path);
        } catch (const std::exception& e) {
          r.Fail("asset \"" + path + "\" failed to load: " + e.what());
        }
      }
    }
  } else if constexpr (std::is_same_v<V, CallList>) {
    ReadCallList(v, j, r);
  } else if constexpr (std::is_class_v<V> && std::is_default_constructible_v<V>) {
    ReadStruct(typeid(V), out, j, r);
  } else {
    static_assert(kUnsupported<V>, "this field type can't be bound from scene data");
  }
}

}  // namespace detail

namespace detail {

template <class V>
bool IsEmpty(const void* value) {
  const V& v = *static_cast<const V*>(value);
  if constexpr (HandleTraits<V>::value) {
    return !v;
  } else if constexpr (SharedTraits<V>::value) {
    return v == nullptr;
  } else if constexpr (std::is_same_v<V, CallList>) {
    return v.Empty();
  } else {
    return v.empty();
  }
}

template <class V>
constexpr bool kCanBeEmpty = VectorTraits<V>::value || HandleTraits<V>::value || SharedTraits<V>::value ||
                             std::is_same_v<V, std::string> || std::is_same_v<V, CallList>;

}  // namespace detail

template <class T>
template <class C, class V>
TypeBuilder<T>& TypeBuilder<T>::Required(std::string name, V C::*member) {
  static_assert(detail::kCanBeEmpty<V>, "only references, lists, strings, assets and call lists can be required");
  Field(name, member);
  auto field = std::make_shared<FieldInfo>(*info_->FindField(name));
  field->required = true;
  info_->SetField(std::move(field));
  return *this;
}

template <class V>
const ValueType& ValueTypeOf() {
  if constexpr (detail::kCanBeEmpty<V>) {
    static const ValueType type{&detail::ReadValue<V>, &detail::IsEmpty<V>};
    return type;
  } else {
    static const ValueType type{&detail::ReadValue<V>};
    return type;
  }
}

// ---- operations ----

namespace detail {

template <class M>
struct MemberFunctionTraits;
template <class R, class C, class... A>
struct MemberFunctionTraits<R (C::*)(A...)> {
  using Class = C;
  using Params = std::tuple<A...>;
};
template <class R, class C, class... A>
struct MemberFunctionTraits<R (C::*)(A...) const> : MemberFunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberFunctionTraits<R (C::*)(A...) noexcept> : MemberFunctionTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct MemberFunctionTraits<R (C::*)(A...) const noexcept> : MemberFunctionTraits<R (C::*)(A...)> {};

template <class Tuple>
struct TupleTail;
template <class Head, class... Rest>
struct TupleTail<std::tuple<Head, Rest...>> {
  using First = Head;
  using Type = std::tuple<Rest...>;
};

// Target: the class the operation runs on; Params: the arguments after the target.
template <class F, bool = std::is_member_function_pointer_v<F>>
struct OperationTraits {
  using M = MemberFunctionTraits<decltype(&F::operator())>;
  static_assert(std::tuple_size_v<typename M::Params> >= 1, "a callable operation takes the target first");
  using Target = std::remove_reference_t<typename TupleTail<typename M::Params>::First>;
  using Params = typename TupleTail<typename M::Params>::Type;
};
template <class F>
struct OperationTraits<F, true> {
  using Target = typename MemberFunctionTraits<F>::Class;
  using Params = typename MemberFunctionTraits<F>::Params;
};

// How an argument is kept between load and call: pointers to scene things as checked handles.
template <class P>
struct StoredArgument {
  using Decayed = std::remove_cvref_t<P>;
  static_assert(!std::is_rvalue_reference_v<P> &&
                    (!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>),
                "an operation takes its argument by value or by const reference");
  static constexpr bool kPointer = std::is_pointer_v<Decayed> && std::is_class_v<std::remove_pointer_t<Decayed>>;
  using Type = std::conditional_t<kPointer, Handle<std::remove_cv_t<std::remove_pointer_t<Decayed>>>, Decayed>;

  static decltype(auto) Pass(const Type& stored) {
    if constexpr (kPointer) {
      return static_cast<Decayed>(stored.Get());
    } else {
      return (stored);
    }
  }
};

template <class V>
std::string ArgumentLabel() {
  if constexpr (std::is_same_v<V, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<V>) {
    return "integer";
  } else if constexpr (std::is_floating_point_v<V>) {
    return "number";
  } else if constexpr (std::is_same_v<V, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<V, Handle<SceneObject>>) {
    return "object";
  } else if constexpr (HandleTraits<V>::value) {
    return TypeRegistry::Label(typeid(typename HandleTraits<V>::Target));
  } else if constexpr (SharedTraits<V>::value) {
    return TypeRegistry::Label(typeid(typename SharedTraits<V>::Target)) + " asset";
  } else {
    return TypeRegistry::Label(typeid(V));
  }
}

template <class T>
T& OperationTarget(Tracked& target) {
  auto* self = dynamic_cast<T*>(&target);
  if (!self) throw std::logic_error("operation of " + TypeRegistry::Label(typeid(T)) + " called on another type");
  return *self;
}

template <class T, class F>
std::shared_ptr<MethodInfo> MakeMethod(std::string name, F fn) {
  using Traits = OperationTraits<F>;
  using Params = typename Traits::Params;
  static_assert(std::is_base_of_v<std::remove_cv_t<typename Traits::Target>, T>,
                "the operation belongs to another type");
  static_assert(std::tuple_size_v<Params> <= 1, "an operation takes at most one argument");
  auto m = std::make_shared<MethodInfo>();
  m->name = std::move(name);
  if constexpr (std::tuple_size_v<Params> == 0) {
    m->invoke = [fn](Tracked& target, void*) { std::invoke(fn, OperationTarget<T>(target)); };
  } else {
    using Arg = StoredArgument<std::tuple_element_t<0, Params>>;
    using S = typename Arg::Type;
    m->arg = &ValueTypeOf<S>();
    m->argLabel = &ArgumentLabel<S>;
    m->newArg = []() -> std::shared_ptr<void> { return std::make_shared<S>(); };
    m->invoke = [fn](Tracked& target, void* arg) {
      std::invoke(fn, OperationTarget<T>(target), Arg::Pass(*static_cast<const S*>(arg)));
    };
  }
  return m;
}

}  // namespace detail

template <class T>
template <class F>
TypeBuilder<T>& TypeBuilder<T>::Method(std::string name, F fn) {
  static_assert(std::is_base_of_v<engine::Component, T>, "only components have operations");
  info_->SetMethod(detail::MakeMethod<T>(std::move(name), std::move(fn)));
  return *this;
}

}  // namespace engine
