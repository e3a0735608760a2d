#pragma once
// Listener lists of interface widgets (a scrollbar's value, a scroll view's position, a graphic's
// cull state). Code adds listeners and removes them by the id it was given.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace engine {

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;

  int AddListener(Listener listener) {
    int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t ListenerCount() const { return listeners_.size(); }

  // Every listener present when the call starts, in the order added; one that throws is logged
  // and the rest still hear the event.
  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (const Entry& e : snapshot) {
      try {
        e.listener(args...);
      } catch (...) {
        Log::Exception("an interface event listener", std::current_exception());
      }
    }
  }

 private:
  struct Entry {
    int id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

}  // namespace engine
