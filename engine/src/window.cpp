/*
 * Connects the engine to an SDL window, or to an offscreen renderer when the options ask for
 * headless. With a window, the constructor starts SDL video, makes window and renderer, and adds
 * two hooks to the engine: in the Input phase queued SDL events become input state and engine
 * notifications, and in the Draw phase the scene is drawn and presented. A headless object adds no
 * hooks, so its pictures are drawn on demand by Capture. Teardown runs in reverse: hooks,
 * renderer, window, then video.
 */
#include "engine/window.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// Some keys share a result: Android's back button acts as Escape, and the keypad's Enter as
// Return. A key not listed gives no value, and Handle drops its event.
std::optional<Key> KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_SPACE: return Key::Space;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_F1: return Key::F1;
    case SDLK_F12: return Key::F12;
    default: return std::nullopt;
  }
}

// Left, right and middle, in the order the input state numbers them.
int ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // Other buttons, such as the side buttons of a mouse, are ignored by Handle.
    default: return -1;
  }
}

// Starting SDL's video costs as much as the rest of a windowed start-up: the display check keeps
// the start it made for the window that follows.
bool videoHeldByCheck = false;

}  // namespace

bool Window::DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display, and SDL is not started at all in that
  // case.
  if ((!x || !*x) && (!wayland || !*wayland)) return false;
  if (videoHeldByCheck) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  videoHeldByCheck = true;
  return true;
}

Window::Window(Engine& engine) : engine_(engine) {
  if (!Assets::HasLoader<Sprite>()) RegisterSpriteLoader();
  if (engine_.Options().headless) {
    renderer_ = Renderer::CreateHeadless(engine_.ScreenWidth(), engine_.ScreenHeight());
    return;
  }
  // SDL counts the starts of a subsystem. Taking over the check's start instead of adding one lets
  // the single quit in the destructor balance it.
  if (videoHeldByCheck) {
    videoHeldByCheck = false;  // the window takes over the check's start
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
  }
  videoStarted_ = true;
  window_ = SDL_CreateWindow("Nolvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, engine_.ScreenWidth(),
                             engine_.ScreenHeight(), SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window_) {
    // The destructor does not run when a constructor throws, so each failure undoes its own steps.
    // The message is copied first because the cleanup calls may replace SDL's error text.
    std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot open the window: " + error);
  }
  SDL_Renderer* sdlRenderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // Falls back to software drawing where no accelerated renderer can be made.
  if (!sdlRenderer) sdlRenderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer) {
    std::string error = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("cannot make the window's renderer: " + error);
  }
  renderer_.reset(new Renderer(sdlRenderer, nullptr));
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdlRenderer, &w, &h);
  // The real output can differ from the size asked for, and the engine follows it. An empty size
  // is ignored, which leaves the engine's own size in place.
  if (w > 0 && h > 0) engine_.SetScreenSize(w, h);
  UpdateRefreshRate();
  ApplySettings();
  // Both hooks capture this, so they must be removed before the object goes. They are added last,
  // when nothing that throws above can leave them behind.
  inputHook_ = engine_.AddHook(FramePhase::Input, [this] { PumpEvents(); });
  drawHook_ = engine_.AddHook(FramePhase::Draw, [this] { DrawAndPresent(); });
}

Window::~Window() {
  if (inputHook_) engine_.RemoveHook(inputHook_);
  if (drawHook_) engine_.RemoveHook(drawHook_);
  renderer_.reset();  // the renderer goes before its window
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::UpdateRefreshRate() {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  // SDL reports a rate of 0 when it is unknown; the engine then keeps the rate it has.
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    engine_.SetRefreshRate(mode.refresh_rate);
}

void Window::ApplySettings() {
  // Any positive count becomes 1. The setting is compared with the one last applied, so calling
  // this every frame reaches SDL only on a change.
  int vsync = engine_.VSyncCount() > 0 ? 1 : 0;
  if (vsync != appliedVSync_) {
    renderer_->SetVSync(vsync != 0);
    appliedVSync_ = vsync;
  }
  int off = engine_.SleepTimeout() == Application::kNeverSleep ? 1 : 0;
  if (off != screenSaverOff_) {
    // SDL keeps the screen awake by default; only a game that asks for it should.
    if (off) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
    screenSaverOff_ = off;
  }
}

void Window::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
}

void Window::Handle(const SDL_Event& e) {
  InputState& input = engine_.Input();
  // SDL counts rows down from the top; the engine counts pixels up from the bottom.
  auto screen = [this](int x, int y) {
    // With a height of 720, row 0 becomes 719 and row 719 becomes 0.
    return Vec2{static_cast<float>(x), static_cast<float>(engine_.ScreenHeight() - 1 - y)};
  };
  switch (e.type) {
    case SDL_QUIT: engine_.RequestQuit(0); break;
    case SDL_MOUSEMOTION: input.MouseMove(screen(e.motion.x, e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = ButtonOf(e.button.button);
      if (button >= 0) input.MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, screen(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports its amounts reversed, and the sign turns them back.
      float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      input.Wheel({e.wheel.preciseX * sign, e.wheel.preciseY * sign});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (auto key = KeyOf(e.key.keysym.sym)) input.KeyChange(*key, e.type == SDL_KEYDOWN);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          int w = 0, h = 0;
          SDL_GetRendererOutputSize(SDL_GetRenderer(window_), &w, &h);
          if (w > 0 && h > 0) {
            engine_.SetScreenSize(w, h);
            renderer_->Resize(w, h);
          }
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: engine_.NotifyFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: engine_.NotifyFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // The flag keeps pause and resume in pairs. SDL also sends RESTORED when a maximized
          // window returns to normal size, which must not resume an engine that was never paused.
          if (!minimized_) {
            minimized_ = true;
            engine_.NotifyPause(true);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (minimized_) {
            minimized_ = false;
            engine_.NotifyPause(false);
          }
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: UpdateRefreshRate(); break;
        default: break;
      }
      break;
    default: break;
  }
}

void Window::DrawAndPresent() {
  // Applied before drawing, so a vsync or sleep setting changed during the frame already holds for
  // this present.
  ApplySettings();
  renderer_->DrawFrame(engine_.GetScene());
  renderer_->Present();
}

Image Window::Capture() {
  // The count is tested first because before any drawing the last drawn frame number means
  // nothing. A headless picture of the current frame is reused; a window draws again, since after
  // a present its back buffer can no longer be relied on.
  bool drawnThisFrame = renderer_->FramesDrawn() > 0 && renderer_->LastDrawnEngineFrame() == engine_.Clock().frameCount;
  if (!Headless() || !drawnThisFrame) renderer_->DrawFrame(engine_.GetScene());
  return renderer_->ReadPixels();
}

void Window::SaveScreenshot(const std::filesystem::path& file) {
  Capture().SavePng(file);
}

}  // namespace engine
