#pragma once
// Settings of the pointer-event layer that scene components may adjust at start-up. The pointer
// layer reads them when it decides what a press has become.

namespace engine {

class EventSystemSettings {
 public:
  static constexpr int kDefaultDragThreshold = 10;

  // How far, in screen pixels, a press must move before it counts as a drag.
  static int DragThreshold() { return dragThreshold_; }
  static void SetDragThreshold(int pixels) { dragThreshold_ = pixels < 0 ? 0 : pixels; }
  static void Reset() { dragThreshold_ = kDefaultDragThreshold; }

 private:
  static inline int dragThreshold_ = kDefaultDragThreshold;
};

}  // namespace engine
