/*
 * Collects mouse and key events into held states and one-frame pressed and released flags, which
 * BeginFrame clears, and presents mouse button 0 as a single touch.
 */
#include "engine/input.h"

namespace engine {

void InputState::BeginFrame() {
  pressed_.fill(false);
  released_.fill(false);
  keyPressed_.fill(false);
  keyReleased_.fill(false);
  wheel_ = {};
  frameStartMouse_ = mouse_;
  // A touch that ended last frame is gone now.
  if (!held_[0]) touchActive_ = false;
}

void InputState::MouseMove(Vec2 position) {
  mouse_ = position;
}

void InputState::MouseButton(int button, bool down, Vec2 position) {
  if (!Valid(button)) return;
  mouse_ = position;
  // Only a change of state counts, so a repeated down event sets no new press.
  if (down && !held_[button]) {
    held_[button] = true;
    pressed_[button] = true;
    if (button == 0) {
      touchActive_ = true;
      // The touch delta starts at the press point, leaving out earlier mouse movement.
      frameStartMouse_ = position;
    }
  } else if (!down && held_[button]) {
    held_[button] = false;
    released_[button] = true;
  }
}

void InputState::Wheel(Vec2 delta) {
  wheel_ += delta;
}

void InputState::KeyChange(Key key, bool down) {
  std::size_t i = Index(key);
  if (down && !keyHeld_[i]) {
    keyHeld_[i] = true;
    keyPressed_[i] = true;
  } else if (!down && keyHeld_[i]) {
    keyHeld_[i] = false;
    keyReleased_[i] = true;
  }
}

Touch InputState::GetTouch(int index) const {
  Touch t;
  if (index != 0 || !touchActive_) return t;
  t.fingerId = 0;
  t.position = mouse_;
  t.deltaPosition = mouse_ - frameStartMouse_;
  // A press and release within one frame reads as Began, and the next BeginFrame removes the
  // touch.
  if (pressed_[0]) {
    t.phase = TouchPhase::Began;
  } else if (released_[0]) {
    t.phase = TouchPhase::Ended;
  } else if (t.deltaPosition.x != 0 || t.deltaPosition.y != 0) {
    t.phase = TouchPhase::Moved;
  } else {
    t.phase = TouchPhase::Stationary;
  }
  return t;
}

}  // namespace engine
