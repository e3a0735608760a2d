#pragma once
// One finger (the mouse) driven through the real input path: every call runs one whole frame,
// with its change injected in that frame's input phase, as the window's event pump would.
#include <functional>
#include <utility>

#include "engine/engine.h"
#include "engine/input.h"

namespace BriskoGames::NolvexProject::Testing {

class PointerDriver {
 public:
  explicit PointerDriver(engine::Engine& engine) : engine_(engine) {
    engine_.AddHook(engine::FramePhase::Input, [this] {
      if (inject_) inject_(engine_.Input());
    });
  }
  PointerDriver(const PointerDriver&) = delete;
  PointerDriver& operator=(const PointerDriver&) = delete;

  void Frame(std::function<void(engine::InputState&)> inject = {}) {
    inject_ = std::move(inject);
    engine_.Frame();
    inject_ = nullptr;
  }
  void Press(engine::Vec2 p) {
    Frame([p](engine::InputState& in) {
      in.MouseMove(p);
      in.MouseButton(0, true, p);
    });
  }
  void MoveTo(engine::Vec2 p) {
    Frame([p](engine::InputState& in) { in.MouseMove(p); });
  }
  void Release() {
    Frame([](engine::InputState& in) { in.MouseButton(0, false, in.MousePosition()); });
  }

 private:
  engine::Engine& engine_;
  std::function<void(engine::InputState&)> inject_;
};

}  // namespace BriskoGames::NolvexProject::Testing
