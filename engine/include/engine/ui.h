#pragma once
// The interface layer: canvases of rect transforms, graphics, images and texts, clipping and
// masks, layout, scroll views and the graphic raycaster (the ui_*.h headers), joined to the
// frame loop by a UiSystem.
//
//   engine::Engine engine(options);
//   engine::RegisterUiTypes();         // before scene data names interface components
//   engine::UiSystem ui(engine);       // the per-frame update and the probes
//   engine::Window window(engine);
//   ui.Attach(window.GetRenderer());   // the canvases draw after the cameras
//
// Each frame, after the late updates (FramePhase::LateUpdate hooks), the UiSystem updates the
// interface: scalers follow the screen size, root canvases fit the screen, every canvas's
// rectangles are brought up to date (parent and child changes are told), and the canvas
// registry runs its layout, clipping and graphic rebuilds. Drawing (an overlay pass of the
// renderer) runs the update first when the frame has not had it (else only the rebuilds that
// changes since then asked for), then draws root canvases and
// canvases that override sorting, lower sorting order first, ties in hierarchy order, each
// canvas's graphics and particle systems (particles.h) in hierarchy order.
//
// Probes for scripted sessions (probes.h): the locator "ui" places an object with a rectangle
// under a canvas at the centre of its rectangle on screen; the text reader "ui" reads the
// object's UiText, else the first active UiText below it.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Engine;
class Renderer;

class UiSystem {
 public:
  explicit UiSystem(Engine& engine);
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // The interface of the current engine; null when none was made.
  static UiSystem* Current();

  // Draws the canvases on this renderer after its cameras. The pass does nothing once this
  // system is gone, so the renderer may outlive it (and it may outlive the renderer).
  void Attach(Renderer& renderer);
  void Detach(Renderer& renderer);

  void Update();
  void Draw(Renderer& renderer);
  // Graphics drawn by the last Draw.
  int DrawnGraphics() const { return drawn_; }

 private:
  Engine& engine_;
  int hook_ = 0;
  int64_t updatedFrame_ = -1;
  int drawn_ = 0;
  std::shared_ptr<UiSystem*> alive_;
  std::vector<std::pair<Renderer*, int>> overlays_;
};

// Registers the interface components, their fields and enums with the type registry (and the
// sprite loader). Safe to call again.
void RegisterUiTypes();

}  // namespace engine
