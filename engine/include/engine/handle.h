#pragma once
// Generation-checked references to scene things. A level unload destroys objects that rooms,
// tasks and routines still point at; a handle to a destroyed thing reads as missing instead of
// dangling.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine {

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live thing
  bool IsNull() const { return generation == 0; }
  friend bool operator==(ObjectId, ObjectId) = default;
};

class Tracked;

// One slot per live tracked thing; a slot's generation rises when it is freed, so old ids miss.
class HandleTable {
 public:
  static ObjectId Register(Tracked* thing);
  static void Unregister(ObjectId id);
  static Tracked* Lookup(ObjectId id);
  static std::size_t LiveCount();
};

// Base of everything a handle can name (scene objects and components).
class Tracked {
 public:
  Tracked() : id_(HandleTable::Register(this)) {}
  virtual ~Tracked() { HandleTable::Unregister(id_); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

  ObjectId Id() const { return id_; }

 private:
  ObjectId id_;
};

// A checked reference. T may be any class or interface of a tracked thing: the pointer is kept
// as given and handed out only while the id still names a live thing.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  template <class U>
  Handle(U* thing) : ptr_(thing), id_(thing ? IdOf(thing) : ObjectId{}) {}
  template <class U>
  Handle(const Handle<U>& other) : ptr_(other.Get()), id_(ptr_ ? other.Id() : ObjectId{}) {}

  T* Get() const { return (ptr_ && HandleTable::Lookup(id_)) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  ObjectId Id() const { return id_; }
  // True when the handle named something that is gone (a destroyed object), as opposed to empty.
  bool IsStale() const { return !id_.IsNull() && !HandleTable::Lookup(id_); }
  void Reset() { *this = Handle(); }

  friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

 private:
  template <class U>
  static ObjectId IdOf(U* thing) {
    if constexpr (std::is_base_of_v<Tracked, U>) {
      return static_cast<const Tracked*>(thing)->Id();
    } else {
      auto* tracked = dynamic_cast<const Tracked*>(thing);
      return tracked ? tracked->Id() : ObjectId{};
    }
  }

  T* ptr_ = nullptr;
  ObjectId id_;
};

// True when the thing is absent or destroyed (the engine's notion of "missing").
template <class T>
bool IsMissing(const Handle<T>& h) {
  return h.Get() == nullptr;
}

}  // namespace engine
