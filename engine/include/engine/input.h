#pragma once
// Raw input: what the platform (or a test, or a scripted session) says happened this frame.
// Screen coordinates are window pixels with the origin at the bottom-left corner and y up.
// The mouse stands in for one finger: its left button is touch 0.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class Key : uint8_t { Escape, Backspace, Return, Space, Tab, Left, Right, Up, Down, F1, F12, Count };

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

class InputState {
 public:
  static constexpr int kMouseButtons = 3;

  // Called by the frame loop before new events arrive: clears the per-frame edges.
  void BeginFrame();

  void MouseMove(Vec2 position);
  void MouseButton(int button, bool down, Vec2 position);
  void Wheel(Vec2 delta);
  void KeyChange(Key key, bool down);
  void Focus(bool focused) { focused_ = focused; }

  Vec2 MousePosition() const { return mouse_; }
  bool GetMouseButton(int button) const { return Valid(button) && held_[button]; }
  bool GetMouseButtonDown(int button) const { return Valid(button) && pressed_[button]; }
  bool GetMouseButtonUp(int button) const { return Valid(button) && released_[button]; }
  Vec2 MouseScrollDelta() const { return wheel_; }
  bool GetKey(Key key) const { return keyHeld_[Index(key)]; }
  bool GetKeyDown(Key key) const { return keyPressed_[Index(key)]; }
  bool GetKeyUp(Key key) const { return keyReleased_[Index(key)]; }
  // The back key was released this frame (Escape or Backspace on desktop).
  bool BackKeyUp() const { return GetKeyUp(Key::Escape) || GetKeyUp(Key::Backspace); }
  bool Focused() const { return focused_; }

  // The mouse's left button as touch 0, with its phase for this frame.
  int TouchCount() const { return touchActive_ ? 1 : 0; }
  Touch GetTouch(int index) const;
  bool MousePresent() const { return true; }

 private:
  static bool Valid(int b) { return b >= 0 && b < kMouseButtons; }
  static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }

  Vec2 mouse_;
  Vec2 frameStartMouse_;
  Vec2 wheel_;
  std::array<bool, kMouseButtons> held_{}, pressed_{}, released_{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> keyHeld_{}, keyPressed_{}, keyReleased_{};
  bool touchActive_ = false;
  bool focused_ = true;
};

}  // namespace engine
