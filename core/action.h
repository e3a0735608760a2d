#pragma once
// Callbacks and handler chains. A chain starts as a single no-op, so it is always safe to run,
// and adding appends (the same handler added twice runs twice).
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace BriskoGames::NolvexProject {

using Action = std::function<void()>;
template <class T>
using ActionOf = std::function<void(T)>;

template <class... Args>
class HandlerChain {
 public:
  using Handler = std::function<void(Args...)>;

  HandlerChain() { Clear(); }

  // An empty handler adds nothing.
  void Add(Handler handler) {
    if (!handler) return;
    auto next = std::make_shared<std::vector<Handler>>(*_handlers);
    next->push_back(std::move(handler));
    _handlers = std::move(next);
  }

  // Back to the single no-op.
  void Clear() {
    _handlers = std::make_shared<const std::vector<Handler>>(1, Handler([](Args...) {}));
  }

  // Runs the handlers present when the call began: one that adds to or clears the chain changes
  // the next run only.
  void Invoke(Args... args) const {
    std::shared_ptr<const std::vector<Handler>> snapshot = _handlers;
    for (const Handler& handler : *snapshot) handler(args...);
  }

  std::size_t Count() const { return _handlers->size(); }

 private:
  std::shared_ptr<const std::vector<Handler>> _handlers;
};

}  // namespace BriskoGames::NolvexProject
