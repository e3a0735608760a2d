#pragma once
// The platform window: where frames are shown and where input comes from.
//
// Windowed (the engine is not headless): a resizable window titled "Nolvex" of the engine's screen
// size. It joins the frame loop with two hooks: in the Input phase it pumps SDL events into the
// engine's InputState (mouse in y-up screen pixels, the top row being y = height - 1; wheel;
// keys; focus; minimize; resize; quit), and in the Draw phase it draws the scene and presents it,
// following the vsync setting.
//
// Headless: no window, no event pump and no per-frame drawing; an offscreen renderer of the screen
// size draws only when a screenshot is asked for.
//
//   engine::Engine engine(options);
//   engine::Window window(engine);   // before the first frame; the engine must outlive it
//   engine.Run();
//   window.SaveScreenshot("shot.png");
#include <filesystem>
#include <memory>

#include "engine/renderer.h"
#include "engine/sprite.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

class Engine;

class Window {
 public:
  // Throws std::runtime_error when the window or its renderer cannot be made.
  explicit Window(Engine& engine);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A display to open a window on: DISPLAY or WAYLAND_DISPLAY is set and SDL video starts.
  static bool DisplayAvailable();

  bool Headless() const { return window_ == nullptr; }
  Renderer& GetRenderer() { return *renderer_; }

  // The scene as drawn, RGBA top row first. Headless, the scene is drawn first unless it was
  // already drawn this frame; windowed, it is drawn again now (what was presented is gone).
  Image Capture();
  // Capture() written as a PNG; throws std::runtime_error when the file cannot be written.
  void SaveScreenshot(const std::filesystem::path& file);

 private:
  void PumpEvents();
  void Handle(const SDL_Event& event);
  void DrawAndPresent();
  void ApplySettings();
  void UpdateRefreshRate();

  Engine& engine_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  int inputHook_ = 0;
  int drawHook_ = 0;
  int appliedVSync_ = -1;
  int screenSaverOff_ = -1;
  bool minimized_ = false;
  bool videoStarted_ = false;
};

}  // namespace engine
