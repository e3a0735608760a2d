#pragma once
// The real main scene with the engine's systems as the game builds them, a room started through
// the level list as the levels dialog starts it, and one finger through the real input path.
// The sound service is the real one behind a recorder, so a test sees what the room asked for.
// A room's test holds only its puzzle on top of this.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "engine/ads_sdk.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/characters.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/tutorial.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject::Testing {

struct RoomStart {
  bool tutorial = true;
  bool sounds = true;
};

class RoomFixture {
 public:
  static constexpr float kStep = 1.0f / 30;
  static constexpr int kFramesPerSecond = 30;

  // A seed fixes the random source, as --seed does.
  explicit RoomFixture(std::optional<uint64_t> seed = std::nullopt)
      : engine_(Options(data_.path, seed)), renderer_(engine::Renderer::CreateHeadless(540, 960)) {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    ui_.Attach(*renderer_);
    Preferences().SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    sounds.real = Context::Resolve<IAudioController>();
    Replace<IAudioController>(&sounds);
    Frames(5);
  }
  virtual ~RoomFixture() = default;
  RoomFixture(const RoomFixture&) = delete;
  RoomFixture& operator=(const RoomFixture&) = delete;

  // Level `levelId` of the list started as the levels dialog starts it, with these settings;
  // returns at once (the cover closes first).
  void PlayLevel(int levelId, RoomStart start = {}) {
    Preferences().SetTutorialEnabled(start.tutorial);
    Preferences().SetSoundsEnabled(start.sounds);
    if (auto* audio = engine_.GetScene().FindObjectOfType<AudioController>()) audio->UpdateState();
    sounds.Clear();
    Context::Resolve<ILevelsHelper>()->PlayLevel(levelId, false);
  }
  // Level `levelId` started as PlayLevel does, and frames until it is activated: a visit of its
  // own, so the room of the visit before is not taken for it. Its controller, at `path`.
  template <class T>
  T& EnterAfresh(int levelId, const std::string& path, RoomStart start = {}) {
    auto room = [this, &path]() -> T* {
      engine::SceneObject* level = engine_.GetScene().Find(path);
      return level ? level->GetComponent<T>() : nullptr;
    };
    const engine::ObjectId before = room() ? room()->Id() : engine::ObjectId{};
    PlayLevel(levelId, start);
    Until("the room has started", [&room, before] {
      T* now = room();
      return now && now->Id() != before && now->LevelTimerActivated();
    });
    return *room();
  }
  // The level loaded and activated, once it is.
  LevelController* ActiveLevel() const {
    LevelsController* levels = LevelsController::Default();
    LevelController* level = levels ? levels->LoadedLevel() : nullptr;
    return level && level->LevelTimerActivated() ? level : nullptr;
  }

  IPreferencesController& Preferences() { return *Context::Resolve<IPreferencesController>(); }
  engine::Engine& Engine() { return engine_; }
  engine::Scene& Scene() { return engine_.GetScene(); }
  engine::SceneObject* Find(const std::string& path) {
    engine::SceneObject* object = engine_.GetScene().Find(path);
    if (!object) throw std::runtime_error("no " + path);
    return object;
  }
  template <class T>
  T& Get(const std::string& path) {
    T* component = Find(path)->GetComponent<T>();
    if (!component) throw std::runtime_error("no such component on " + path);
    return *component;
  }

  void Frame() { pointer.Frame(); }
  void Frames(int n) { pointer.Frames(n); }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * kFramesPerSecond))); }
  // Frames until `done`, for at most `seconds` of game time; whether it came.
  bool RunUntil(const std::function<bool()>& done, float seconds = 10) {
    for (int i = 0; i < static_cast<int>(seconds * kFramesPerSecond); ++i) {
      if (done()) return true;
      pointer.Frame();
    }
    return done();
  }
  // As RunUntil, but throws, naming what never came.
  void Until(const std::string& what, const std::function<bool()>& done, float seconds = 10) {
    if (!RunUntil(done, seconds)) throw std::runtime_error("still waiting: " + what);
  }

  engine::Vec2 ScreenOf(const std::string& path) {
    std::optional<engine::Vec2> at = engine::Probes::ScreenPointOf(*Find(path));
    if (!at) throw std::runtime_error(path + " is not on screen");
    return *at;
  }
  engine::Vec2 ScreenOf(engine::Vec3 world) { return engine::Camera::Main()->WorldToScreenPoint(world); }
  void Tap(const std::string& path) { pointer.Tap(ScreenOf(path)); }
  void Tap(engine::Vec2 at) { pointer.Tap(at); }
  // Pressed at `from`, moved evenly to `to` over `steps` frames, let go in the next.
  void Drag(engine::Vec2 from, engine::Vec2 to, int steps = 8) {
    pointer.Press(from);
    for (int i = 1; i <= steps; ++i) pointer.MoveTo(from + (to - from) * (static_cast<float>(i) / steps));
    pointer.Release();
  }
  void Drag(const std::string& from, const std::string& to, int steps = 8) {
    Drag(ScreenOf(from), ScreenOf(to), steps);
  }
  void BackKey() { pointer.BackKey(); }
  // The opening talk read out, a tap on the room closing each bubble: `lines` of it, each of
  // which must come and after which no one speaks, or (by default) as many as come within a
  // second of the last.
  void ReadTheTalk(int lines = -1) {
    const engine::SceneObject* speakers = Find("/UI/Screens/Game/Characters");
    const auto speaking = [speakers] { return !speakers->GetComponentsInChildren<Character>().empty(); };
    for (int line = 0; line < (lines < 0 ? 8 : lines); ++line) {
      if (lines < 0 && !RunUntil(speaking, 1)) return;
      Until("line " + std::to_string(line) + " of the talk", speaking, 2);
      Seconds(0.6f);
      Tap(engine::Vec2{270, 560});
    }
    if (lines >= 0)
      Until(
          "the end of the talk", [&speaking] { return !speaking(); }, 2);
  }

  DialogsController& Dialogs() { return *DialogsController::Default(); }
  std::string TopDialog() { return Dialogs().TopDialogName(); }
  bool DialogShown(const std::string& name) { return Dialogs().DialogOpened(name); }
  // The uid of the tutorial record up, or "".
  std::string ShownRecord() {
    TutorialRecord* record = engine_.GetScene().FindObjectOfType<TutorialController>()->ActiveRecord();
    return record ? record->Uid() : "";
  }

  // A room template of the test data ("rooms/null_room.json", "{DATA}" standing for the test
  // data folder) placed under the game screen as a load leaves a room, not yet activated.
  engine::SceneObject* PlaceTestRoom(const std::string& file) {
    Context::Resolve<IScreensController>()->Switch("Game");
    Seconds(1);
    std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / file);
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    const std::string blank = "{DATA}";
    for (std::size_t at = json.find(blank); at != std::string::npos; at = json.find(blank)) {
      json.replace(at, blank.size(), NOLVEX_TEST_DATA);
    }
    auto room = engine::SceneData::ParseTemplate(file, json);
    engine::SceneObject* object = engine::SceneData::Instantiate(*room, Find("/LevelContainer"));
    object->SetLocalPosition({0, LevelsController::kRoomHeight, 0});
    Frames(2);
    return object;
  }

  // The inventory bar's cells, numbered from 1 as the scene names them.
  static std::string CellPath(int n) { return "/UI/Screens/Game/Inventory/Cells/Cell0" + std::to_string(n); }
  InventoryCell& Cell(int n) { return Get<InventoryCell>(CellPath(n)); }
  // Frames until an icon has landed in cell `n`.
  void Land(int n) {
    Until("the icon lands in cell " + std::to_string(n),
          [this, n] { return Cell(n).Entity() && !Cell(n).Flight().IsActive(); });
  }
  // Every cell of the bar but the last taken by a stand-in item made under `parent`; the first.
  Entity* FillBarButOne(engine::SceneObject* parent, int cells) {
    IInventoryController& inventory = *Context::Resolve<IInventoryController>();
    Entity* first = nullptr;
    for (int n = 1; n < cells; ++n) {
      auto* filler = engine_.GetScene().CreateObject("Filler" + std::to_string(n), parent)->AddComponent<Entity>();
      if (!inventory.PickupEntity(filler)) throw std::runtime_error("the bar has no cell " + std::to_string(n));
      if (!first) first = filler;
    }
    return first;
  }

  // With NOLVEX_SHOTS set, a picture of this frame in that folder.
  void Shot(const std::string& name) {
    const char* dir = std::getenv("NOLVEX_SHOTS");
    if (!dir) return;
    renderer_->DrawFrame(engine_.GetScene());
    renderer_->SaveScreenshot(std::filesystem::path(dir) / (name + ".png"));
  }

 private:
  static engine::EngineOptions Options(const std::filesystem::path& data, std::optional<uint64_t> seed) {
    engine::EngineOptions options{
        .headless = true, .fixedDeltaTime = kStep, .dataDir = data, .assetDir = NOLVEX_ASSET_DIR};
    if (seed) {
      options.seed = *seed;
      options.seedGiven = true;
    }
    return options;
  }

  TempDir data_;

 public:
  // Before the engine: the scene still calls it while it is torn down.
  RecordingSounds sounds;

 private:
  engine::Engine engine_;
  engine::AdsSdk ads_{engine_};
  engine::AudioSystem audio_{engine_};  // silent headless, but sounds still take their time
  engine::PhysicsWorld2D physics_{engine_};
  bool animators_ = (engine::Animators::Install(engine_), true);
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  std::unique_ptr<engine::Renderer> renderer_;

 public:
  PointerDriver pointer{engine_};
};

}  // namespace BriskoGames::NolvexProject::Testing
