#pragma once
// The service registry. Every service is reached through it, keyed by the type named by the
// caller (not the stored object's class): a service set under IAudioController is found only by
// Resolve<IAudioController>().
//
// At its wake-up the registry composes the application from the start-up table in context.cpp,
// so it wakes before every other component of the scene.
#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/type_names.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace BriskoGames::NolvexProject {

class Context final : public engine::Component {
 public:
  static constexpr int kExecutionOrder = -32000;

  // The stored registry; when none is stored or it was destroyed, the one in the loaded scene.
  static Context* Instance();

  // The service registered under T; an empty entry gives nullptr. Throws std::runtime_error
  // "Can't resolve object: <full name of T>" when T is not registered.
  template <class T>
  static T* Resolve();
  // `cached`, resolved first when still empty, for a handler that may run before its
  // component's start; throws std::runtime_error "No <full name of T> registered" for an empty
  // entry.
  template <class T>
  static T& Resolve(T*& cached);
  // A scene component, not owned. Throws "Dependency already exist" when T is registered.
  template <class T>
  static void Set(T* instance);
  // A plain-object service, kept alive by the registry.
  template <class T>
  static void Set(std::shared_ptr<T> instance);
  // Throws "Dependency not exist" when T is not registered.
  template <class T>
  static void Remove();
  static int PrivacyPolicyVersion();

  // Full names of the registered keys, in registration order.
  const std::vector<std::string>& RegisteredKeys() const { return _keys; }

  void Awake() override;

 private:
  friend void RegisterCoreTypes();  // binds the scene-set field

  struct Entry {
    std::any object;              // T*, for the key T
    std::shared_ptr<void> owned;  // plain objects only
  };

  static Context& Require();

  template <class T>
  void Store(T* object, std::shared_ptr<void> owned);
  template <class T>
  T* Lookup() const;
  template <class T>
  void Erase();

  void RegisterServices();
  // Start-up table entries: a component of a class on the object at a path, whatever component
  // on it implements the key, or a new plain object.
  template <class Key, class Class>
  void RegisterComponent(std::string_view path);
  template <class Key>
  void RegisterInterface(std::string_view path);
  template <class Key>
  void RegisterNew(std::shared_ptr<Key> service);

  int _privacyPolicyVersion = 0;
  static engine::Handle<Context> _instance;
  std::unordered_map<std::type_index, Entry> _cache;
  std::vector<std::string> _keys;
};

template <class T>
T* Context::Resolve() {
  Context* context = Instance();
  if (!context) throw std::runtime_error("Can't resolve object: " + FullTypeName<T>());
  return context->Lookup<T>();
}

template <class T>
T& Context::Resolve(T*& cached) {
  if (!cached) cached = Resolve<T>();
  if (!cached) throw std::runtime_error("No " + FullTypeName<T>() + " registered");
  return *cached;
}

template <class T>
void Context::Set(T* instance) {
  Require().Store<T>(instance, nullptr);
}

template <class T>
void Context::Set(std::shared_ptr<T> instance) {
  T* object = instance.get();
  Require().Store<T>(object, std::move(instance));
}

template <class T>
void Context::Remove() {
  Require().Erase<T>();
}

template <class T>
void Context::Store(T* object, std::shared_ptr<void> owned) {
  auto [it, added] = _cache.try_emplace(std::type_index(typeid(T)));
  if (!added) throw std::runtime_error("Dependency already exist");
  it->second.object = object;
  it->second.owned = std::move(owned);
  _keys.push_back(FullTypeName<T>());
}

template <class T>
T* Context::Lookup() const {
  auto it = _cache.find(std::type_index(typeid(T)));
  if (it == _cache.end()) throw std::runtime_error("Can't resolve object: " + FullTypeName<T>());
  return std::any_cast<T*>(it->second.object);
}

template <class T>
void Context::Erase() {
  auto it = _cache.find(std::type_index(typeid(T)));
  if (it == _cache.end()) throw std::runtime_error("Dependency not exist");
  _cache.erase(it);
  std::erase(_keys, FullTypeName<T>());
}

}  // namespace BriskoGames::NolvexProject
