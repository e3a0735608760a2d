#include "app/game_app.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "app/demo_board.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "core/register_types.h"
#include "engine/ads_sdk.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/ease.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/storage.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "level_framework/analytics_events.h"
#include "level_framework/comics.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/hints.h"
#include "level_framework/inventory.h"
#include "level_framework/jap_puzzle.h"
#include "level_framework/keyboard.h"
#include "level_framework/levels_controller.h"
#include "level_framework/maze_puzzle.h"
#include "level_framework/popups_controller.h"
#include "level_framework/power_puzzle.h"
#include "level_framework/rolling_digit_lock.h"
#include "level_framework/scene_camera_controller.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/tutorial.h"
#include "level_framework/view.h"
#include "levels/rooms_001_020/register_rooms.h"
#include "levels/rooms_021_040/register_rooms.h"
#include "levels/rooms_041_060/register_rooms.h"
#include "ui/daily_bonus_dialog.h"
#include "ui/dialogs_controller.h"
#include "ui/diary.h"
#include "ui/fallback_input_module.h"
#include "ui/hint_dialogs.h"
#include "ui/hover_gates.h"
#include "ui/lightweight_image.h"
#include "ui/lightweight_scroll_rect.h"
#include "ui/screen_controllers.h"
#include "ui/screens_controller.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

engine::EngineOptions EngineOptionsFrom(const Options& o) {
  engine::EngineOptions e;
  e.headless = o.headless;
  e.fixedDeltaTime = o.fixedDt;
  e.seed = o.seed.value_or(0);
  e.seedGiven = o.seed.has_value();
  e.devEnvironment = o.dev;
#ifndef NDEBUG
  e.devBuild = true;
#endif
  e.dataDir = o.dataDir;
  e.assetDir = o.assetDir;
  e.shapeCacheDir = NOLVEX_SHAPE_CACHE_DIR;
  e.screenWidth = o.width;
  e.screenHeight = o.height;
  return e;
}

}  // namespace

void RegisterGameTypes() {
  engine::RegisterRenderTypes();
  engine::RegisterParticleTypes();
  engine::RegisterUiTypes();
  engine::RegisterAnimatorTypes();
  engine::RegisterEaseTypes();
  engine::RegisterPhysicsTypes();
  RegisterCoreTypes();
  RegisterTouchTypes();
  RegisterPathDragTypes();
  RegisterViewTypes();
  RegisterPopupTypes();
  RegisterJapPuzzleTypes();
  RegisterKeyboardTypes();
  RegisterMazePuzzleTypes();
  RegisterPowerPuzzleTypes();
  RegisterRollingDigitLockTypes();
  RegisterHintTypes();
  RegisterInventoryTypes();
  RegisterLevelTypes();
  RegisterComicsTypes();
  RegisterAnalyticsTypes();
  RegisterSceneCameraTypes();
  RegisterTutorialTypes();
  RegisterShellTypes();
  RegisterWidgetTypes();
  RegisterDiaryTypes();
  RegisterDemoTypes();
  RegisterRooms001To020Types();
  RegisterRooms021To040Types();
  RegisterRooms041To060Types();
  RegisterFallbackInputTypes();
  RegisterGatesTypes();
  RegisterDialogTypes();
  RegisterFlowTypes();
  RegisterReminderTypes();
  RegisterLightweightScrollTypes();
  UI::RegisterLightweightImageTypes();
}

int RunGame(const Options& options) {
  // A script that cannot be read stops the run before anything starts.
  std::optional<Script> script;
  if (!options.script.empty()) {
    try {
      script = LoadScript(options.script);
    } catch (const ScriptError& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  if (ec) {
    std::cerr << "nolvex: cannot create the data folder " << options.dataDir.string() << ": " << ec.message() << "\n";
    return 1;
  }

  engine::Engine engine(EngineOptionsFrom(options));
  // Opened before anything can save. A data folder that cannot be written stops the game with
  // one line: running on would lose every change the player makes.
  try {
    engine.Store();
  } catch (const engine::StoreUnavailable& e) {
    std::cerr << "nolvex: " << e.what() << "; the game stops so that no progress is lost\n";
    return 1;
  }
  // Before the main scene: the registry's wake-up creates the ads adapter over it.
  engine::AdsSdk adsSdk(engine);
  engine::AudioSystem audio(engine);  // SDL2_mixer in a window; silent headless or without a device
  engine::PhysicsWorld2D physics(engine);
  engine::Animators::Install(engine);  // before particles join the same phase: animated emitters move first
  // Joins the input phase at the first frame, after the window's pump and scripted input.
  engine::EventSystem eventSystem(engine);
  engine::UiSystem ui(engine);
  // Scripts read stored records by key; the store opens on first use.
  engine::Probes::Register("record", [](std::string_view key) { return engine::Storage::Current().Get(key); });
  engine::Probes::Register("screen", [&engine](std::string_view) -> std::optional<std::string> {
    auto* screens = engine.GetScene().FindObjectOfType<ScreensController>();
    if (!screens || screens->CurrentScreenName().empty()) return std::nullopt;
    return screens->CurrentScreenName();
  });
  engine::Probes::Register("dialog", [](std::string_view) -> std::optional<std::string> {
    DialogsController* dialogs = DialogsController::Default();
    if (!dialogs || dialogs->TopDialogName().empty()) return std::nullopt;
    return dialogs->TopDialogName();
  });
  RegisterGameTypes();

  // The main scene first: when it is broken the game does not start, and no window opens.
  try {
    // Its pictures decode on several threads first; building the scene then finds them ready.
    engine::PreloadSprites(engine::SceneData::PicturePathsOf(*engine::SceneData::LoadTemplate(options.scene)));
    engine::SceneData::LoadScene(engine.GetScene(), options.scene);
  } catch (const std::exception& e) {
    std::cerr << "nolvex: the scene cannot be loaded: " << e.what() << "\n";
    return 1;
  }

  if (!options.headless && !engine::Window::DisplayAvailable()) {
    std::cerr << "nolvex: no display to open a window on; use --headless to run without one\n";
    return 1;
  }
  std::unique_ptr<engine::Window> window;
  try {
    window = std::make_unique<engine::Window>(engine);
    ui.Attach(window->GetRenderer());  // before the ads, so an ad draws over the interface
    window->GetRenderer().AddOverlay([&adsSdk](engine::Renderer& r) { adsSdk.Draw(r); });
  } catch (const std::exception& e) {
    std::cerr << "nolvex: " << e.what() << "\n";
    return 1;
  }

  auto saveScreenshot = [&window](const std::filesystem::path& file) -> std::string {
    try {
      window->SaveScreenshot(file);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  };

  // Added after the window, so scripted input follows the window's event pump in each frame.
  std::unique_ptr<ScriptRunner> runner;
  if (script) {
    ScriptRunnerSettings settings;
    settings.quitWhenDone = options.frames == 0;
    settings.screenshot = saveScreenshot;
    runner = std::make_unique<ScriptRunner>(engine, std::move(*script), std::move(settings));
  }

  engine.Run(options.frames);

  int exitCode = engine.ExitCode();
  if (!options.screenshot.empty()) {
    std::string error = saveScreenshot(options.screenshot);
    if (!error.empty()) {
      std::cerr << "nolvex: screenshot " << options.screenshot.string() << " failed: " << error << "\n";
      exitCode = 1;
    }
  }
  if (runner) {
    if (!engine.QuitRequested()) {
      runner->Abandon("the run ended after " + std::to_string(options.frames) + " frames, before this step finished");
    } else {
      runner->Abandon("the game quit before this step finished");
    }
    if (runner->Failed()) {
      std::cerr << runner->Failure() << "\n";
      return 1;
    }
  }
  return exitCode;
}

}  // namespace BriskoGames::NolvexProject
