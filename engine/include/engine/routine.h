#pragma once
// Resumable routines. An Enumerator is advanced step by step; each step runs up to the next yield
// and reports what was yielded. Routine is the C++20 coroutine form, so a routine reads as a loop:
//
//   Routine Blink(SpriteRenderer* s) {
//     for (int i = 0; i < 3; ++i) { s->SetEnabled(false); co_yield nullptr; s->SetEnabled(true);
//                                   co_yield WaitForSeconds{0.2f}; }
//   }
//
// Coroutine parameters are copied into the frame, but references and lambda captures are not:
// pass values or handles, and write member routines rather than capturing lambdas.
#include <any>
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine {

class Enumerator;
using EnumeratorPtr = std::shared_ptr<Enumerator>;

// An engine wait: frame routines resume once this much scaled frame time has passed.
// Task instructions treat it as any other value and resume on their next step.
struct WaitForSeconds {
  float seconds = 0;
};

// What one step of a routine yielded.
struct Yielded {
  enum class Kind { Nothing, Nested, Seconds, Value };
  Kind kind = Kind::Nothing;
  EnumeratorPtr nested;  // Kind::Nested
  float seconds = 0;     // Kind::Seconds
  std::any value;        // Kind::Value
};

class Enumerator {
 public:
  virtual ~Enumerator() = default;
  // Runs to the next yield. False when the routine has ended (also on every later call).
  virtual bool MoveNext() = 0;
  // What the last successful MoveNext yielded.
  virtual const Yielded& Current() const = 0;
  // Hand-made enumerators rewind; coroutines cannot and ignore it.
  virtual void Reset() {}
};

class Routine final : public Enumerator {
 public:
  struct promise_type {
    Yielded current;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always yield_value(std::nullptr_t) {
      current = {};
      return {};
    }
    std::suspend_always yield_value(WaitForSeconds w) {
      current = {};
      current.kind = Yielded::Kind::Seconds;
      current.seconds = w.seconds;
      return {};
    }
    std::suspend_always yield_value(EnumeratorPtr nested) {
      current = {};
      current.kind = nested ? Yielded::Kind::Nested : Yielded::Kind::Nothing;
      current.nested = std::move(nested);
      return {};
    }
    // Any enumerator by value (a nested Routine, a hand-made wait) becomes a nested step;
    // anything else is a plain value that lasts one step.
    template <class T>
    std::suspend_always yield_value(T&& v) {
      using D = std::decay_t<T>;
      if constexpr (std::is_base_of_v<Enumerator, D>) {
        return yield_value(EnumeratorPtr(std::make_shared<D>(std::forward<T>(v))));
      } else if constexpr (std::is_convertible_v<D, EnumeratorPtr>) {
        return yield_value(EnumeratorPtr(std::forward<T>(v)));
      } else {
        current = {};
        current.kind = Yielded::Kind::Value;
        current.value = std::forward<T>(v);
        return {};
      }
    }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() override { Destroy(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }

  bool MoveNext() override {
    if (Done()) return false;
    handle_.resume();
    if (handle_.promise().error) {
      auto e = std::exchange(handle_.promise().error, nullptr);
      std::rethrow_exception(e);
    }
    return !handle_.done();
  }
  const Yielded& Current() const override {
    static const Yielded kNothing;
    return handle_ ? handle_.promise().current : kNothing;
  }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

// Wraps a routine for places that share enumerators (nested steps, tasks). An empty routine gives null.
inline EnumeratorPtr MakeEnumerator(Routine&& r) {
  if (!r.Valid()) return nullptr;
  return std::make_shared<Routine>(std::move(r));
}

}  // namespace engine
