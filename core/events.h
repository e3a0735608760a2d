#pragma once
// The event bus: handlers registered per id and called with one untyped argument when the id is
// triggered, so that parts which do not know each other can react to each other.
//
//   void BalanceLabel::OnBalance(const std::any& delta) { Show(std::any_cast<int>(delta)); }
//   bus->RegisterHandler(Events::BalanceChanged, EventHandler::Of(this, &BalanceLabel::OnBalance));
//   bus->RemoveHandler(Events::BalanceChanged, EventHandler::Of(this, &BalanceLabel::OnBalance));
//
// Ids are uids (core/uid.h): Events::LevelReady never matches the plain integer 2.
#include <any>
#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/uid.h"

namespace BriskoGames::NolvexProject {

// Bus ids, with the argument each carries.
enum class Events : int {
  DiaryStateUpdate = 0,    // bool: the diary has unread records
  TranslationChanged = 1,  // the new current language
  LevelReady = 2,          // int: the loaded level's index
  BalanceChanged = 3,      // int: new crystal balance minus old
};
constexpr auto NamesOf(Events) {
  return std::array{"DiaryStateUpdate", "TranslationChanged", "LevelReady", "BalanceChanged"};
}

using EventId = Uid;

// A bus handler. Handlers made by Of from the same object and member function are equal, so one
// built anew removes the registered one; any other handler is equal only to its own copies.
class EventHandler {
 public:
  // The empty handler: registering or removing it changes nothing.
  EventHandler() = default;
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, EventHandler> && std::invocable<F&, const std::any&>)
      EventHandler(F function) {  // implicit: a lambda passes as a handler
    std::function<void(const std::any&)> wrapped(std::move(function));
    if (wrapped) _target = std::make_shared<FunctionTarget>(std::move(wrapped));
  }

  // Calls object->method(argument). Throws std::invalid_argument "Handler can't be null" for a
  // null object or method.
  template <class T, class Method>
  requires std::is_member_function_pointer_v<Method> && std::invocable<Method, T*, const std::any&>
  static EventHandler Of(T* object, Method method) {
    if (!object || !method) throw std::invalid_argument("Handler can't be null");
    EventHandler handler;
    handler._target = std::make_shared<MemberTarget<T, Method>>(object, method);
    return handler;
  }

  explicit operator bool() const { return _target != nullptr; }
  void operator()(const std::any& argument) const {
    if (_target) _target->Invoke(argument);
  }

  friend bool operator==(const EventHandler& a, const EventHandler& b) {
    if (a._target == b._target) return true;
    return a._target && b._target && a._target->Equals(*b._target);
  }

 private:
  struct Target {
    virtual ~Target() = default;
    virtual void Invoke(const std::any& argument) const = 0;
    virtual bool Equals(const Target& other) const { return this == &other; }
  };

  struct FunctionTarget final : Target {
    explicit FunctionTarget(std::function<void(const std::any&)> f) : function(std::move(f)) {}
    void Invoke(const std::any& argument) const override { function(argument); }
    std::function<void(const std::any&)> function;
  };

  template <class T, class Method>
  struct MemberTarget final : Target {
    MemberTarget(T* o, Method m) : object(o), method(m) {}
    void Invoke(const std::any& argument) const override { std::invoke(method, object, argument); }
    bool Equals(const Target& other) const override {
      const auto* same = dynamic_cast<const MemberTarget*>(&other);
      return same && same->object == object && same->method == method;
    }
    T* object;
    Method method;
  };

  std::shared_ptr<const Target> _target;
};

// Handlers of one id. Starts as a single no-op; adding appends, removing takes out the last equal
// handler. A run calls the handlers present when it began.
class EventChain {
 public:
  EventChain();

  void Add(EventHandler handler);
  void Remove(const EventHandler& handler);
  // Stops at a handler that throws: the ones after it do not run.
  void Invoke(const std::any& argument) const;
  std::size_t Count() const { return _handlers->size(); }

 private:
  std::shared_ptr<const std::vector<EventHandler>> _handlers;
};

class IEventsController {
 public:
  virtual ~IEventsController() = default;

  virtual void RemoveHandler(const EventId& id, const EventHandler& handler) = 0;
  virtual void RegisterHandler(const EventId& id, const EventHandler& handler) = 0;
  // Calls the id's handlers in registration order, synchronously.
  virtual void TriggerEvent(const EventId& id, const std::any& argument) = 0;
};

class DefaultEventsController final : public IEventsController {
 public:
  void RemoveHandler(const EventId& id, const EventHandler& handler) override;
  void RegisterHandler(const EventId& id, const EventHandler& handler) override;
  void TriggerEvent(const EventId& id, const std::any& argument) override;

  // Handlers in the id's chain, its no-op included; 0 before the id's first use.
  std::size_t HandlerCount(const EventId& id) const;

 private:
  // Every operation creates the chain of an id it meets for the first time.
  EventChain& ChainOf(const EventId& id);

  std::unordered_map<EventId, EventChain> _events;
};

class GameEvents {
 public:
  GameEvents() = delete;

  // Run after every save of the preferences.
  static HandlerChain<> OnPreferencesChanged;
};

}  // namespace BriskoGames::NolvexProject
