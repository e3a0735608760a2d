#pragma once
// One finger (the mouse) and the back key driven through the real input path: every call runs
// one whole frame, with its change injected in that frame's input phase, as the window's event
// pump would.
#include <functional>
#include <utility>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui_rect_transform.h"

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
  // n frames, the change injected in the first one only.
  void Frames(int n, const std::function<void(engine::InputState&)>& inject = {}) {
    for (int i = 0; i < n; ++i) Frame(i == 0 ? inject : nullptr);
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
  // Lets go at p, wherever the last move left the mouse.
  void Release(engine::Vec2 p) {
    Frame([p](engine::InputState& in) { in.MouseButton(0, false, p); });
  }
  // A press and a release on the next two frames.
  void Tap(engine::Vec2 p) {
    Press(p);
    Release();
  }
  // The back key goes down and up within one frame.
  void BackKey() {
    Frame([](engine::InputState& in) {
      in.KeyChange(engine::Key::Escape, true);
      in.KeyChange(engine::Key::Escape, false);
    });
  }

 private:
  engine::Engine& engine_;
  std::function<void(engine::InputState&)> inject_;
};

// Where a finger taps a UI rectangle: the middle of its world corners, in screen pixels.
inline engine::Vec2 CentreOf(const engine::RectTransform& rect) {
  const auto corners = rect.WorldCorners();
  return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
}

}  // namespace BriskoGames::NolvexProject::Testing
