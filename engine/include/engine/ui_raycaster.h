#pragma once
// What the pointer touches on a canvas, for the event system (event_system.h).
//
// A GraphicRaycaster sits on a canvas and answers for the graphics whose nearest canvas it is
// (a nested canvas takes a raycaster of its own). Interface raycasters answer before the
// scene's physics raycasters, so an interface drawn over the room takes the pointer; among
// canvases the higher sorting order answers first. A graphic is hit when it is a raycast target,
// enabled on an active object, drawn (not culled), its rectangle holds the point, and the raycast
// filters at and above it let the point through (a canvas group that does not block raycasts,
// an image's transparent pixel, a clipping mask the point is outside of). Hits come front to
// back: the graphic drawn last first.
//
// The raycaster joins the current engine's event system when it is enabled; the interface's
// per-frame update joins those enabled before the event system was made.
#include <vector>

#include "engine/event_system.h"
#include "engine/ui_canvas.h"

namespace engine {

class GraphicRaycaster : public UiBehaviour, public IPointerRaycaster {
 public:
  static constexpr int kUiPriority = 100;

  int RaycastPriority() const override { return kUiPriority; }
  float RaycastDepth() const override;
  void Raycast(Vec2 screenPoint, std::vector<RaycastResult>& out) override;
  Canvas* TargetCanvas() const { return GetComponent<Canvas>(); }

  // Registers the enabled raycasters of the system's scene with it (again, harmlessly).
  static void JoinAll(EventSystem& system);

  void OnEnable() override;
  void OnDisable() override;
  ~GraphicRaycaster() override;

 private:
  void Leave();
  EventSystem* joined_ = nullptr;
};

}  // namespace engine
