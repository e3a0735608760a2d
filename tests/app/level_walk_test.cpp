// One process walking a long level list, as a player who plays on and on does: what a level loads
// is let go when it unloads (pictures, their textures, sounds), memory stays flat, and the sounds
// a level left playing, loops too, give their sources back, so every sound still plays.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/levels.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/levels_controller.h"
#include "main_scene_levels.h"
#include "resident_memory.h"
#include "temp_dir.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr std::size_t kWalkedAtLeast = 84;  // level entries, over all rounds

class LevelWalkTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& levels) {
    engine_ = std::make_unique<engine::Engine>(engine::EngineOptions{.headless = true,
                                                                     .fixedDeltaTime = 1.0f / 30,
                                                                     .devEnvironment = true,
                                                                     .dataDir = data_.path,
                                                                     .assetDir = NOLVEX_ASSET_DIR});
    audio_ = std::make_unique<engine::AudioSystem>(*engine_, engine::AudioOutput::Silent);
    physics_ = std::make_unique<engine::PhysicsWorld2D>(*engine_);
    events_ = std::make_unique<engine::EventSystem>(*engine_);
    ui_ = std::make_unique<engine::UiSystem>(*engine_);
    renderer_ = engine::Renderer::CreateHeadless(270, 480);
    ui_->Attach(*renderer_);
    RegisterGameTypes();
    engine::Scene& scene = engine_->GetScene();
    scene.BeginConstruction();
    engine::SceneData::Build(
        *engine::SceneData::ParseTemplate("scenes/main.json", Testing::MainSceneWithLevels(levels)), scene.Root());
    scene.EndConstruction();
    Frames(30);
    levels_ = Context::Resolve<ILevelsController>();
    sounds_ = engine_->GetScene().FindObjectOfType<AudioController>();
  }
  ~LevelWalkTest() override {
    renderer_.reset();
    ui_.reset();
    events_.reset();
    physics_.reset();
    audio_.reset();
    engine_.reset();
    engine::SceneData::ClearCache();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) engine_->Frame();
  }
  // Straight from one level into the next through the level list, as the road between two rooms
  // does once the cover has closed: nothing else stops the level's tasks on the way.
  void Enter(int id) {
    bool loaded = false;
    levels_->LoadLevel(id)->OnComplete([&loaded] { loaded = true; });
    for (int i = 0; i < 300 && !loaded; ++i) engine_->Frame();
    ASSERT_TRUE(loaded) << "level " << id;
    levels_->ActivateLevel();
    Frames(20);
    renderer_->DrawFrame(engine_->GetScene());
  }
  // Resident memory once the look-ahead at the next level has decoded its pictures and the heap
  // has given back what was freed, as after a level's unload: read at a moment of its own, it
  // would count the look-ahead half done one time and whole the next.
  double SettledMb() {
    LevelsController* levels = LevelsController::Default();
    for (int i = 0; i < 500 && levels && levels->LookingAhead(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine_->Frame();
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return Testing::ResidentMb();
  }
  // Sources of the sound pool that play nothing.
  int FreeSources() const {
    int free = 0;
    for (engine::AudioSource* source : sounds_->Owner()->GetComponentsInChildren<engine::AudioSource>(true)) {
      free += !source->Clip();
    }
    return free;
  }
  // Plays every sound record once; the names of those that found no source or task.
  std::vector<std::string> Unplayed() {
    std::vector<std::string> unplayed;
    for (const auto& record : sounds_->Records()) {
      auto task = std::static_pointer_cast<PlaySoundTask>(sounds_->Play(record->Name()));
      if (!task->Source()) unplayed.push_back(record->Name());
      sounds_->Stop(record->Name());
      Frames(2);
    }
    return unplayed;
  }

  Testing::TempDir data_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::AudioSystem> audio_;
  std::unique_ptr<engine::PhysicsWorld2D> physics_;
  std::unique_ptr<engine::EventSystem> events_;
  std::unique_ptr<engine::UiSystem> ui_;
  std::unique_ptr<engine::Renderer> renderer_;
  ILevelsController* levels_ = nullptr;
  AudioController* sounds_ = nullptr;
};

// The listed levels over and over (at least three rounds, more while the list is short): every
// later round holds the same assets, pictures and textures as the second at the same level (with
// nothing let go, the early rounds' levels would hold less than the later rounds'), and resident
// memory stays within 1.2 x of the first round's. Three rounds of a long list already walk a
// hundred levels or more; more would only make the walk slower as rooms are added.
// The second round is the measure because what shows once in a game (the rating prompt at its
// level) keeps its own few pictures from then on.
TEST_F(LevelWalkTest, WalkingTheListOverAndOverKeepsMemoryFlat) {
  const std::vector<std::string> listed = Testing::MainSceneLevels();
  ASSERT_GE(listed.size(), 2u);
  std::vector<std::string> levels;
  const int rounds = std::max<int>(3, static_cast<int>((kWalkedAtLeast + listed.size() - 1) / listed.size()));
  for (int round = 0; round < rounds; ++round) levels.insert(levels.end(), listed.begin(), listed.end());
  Start(levels);
  const int count = static_cast<int>(listed.size());
  struct Held {
    std::size_t assets, pictureBytes, textures;
  };
  std::vector<Held> secondRound;
  double firstRoundMb = 0;
  // The last level first, so that the first round starts as every later one does (what the
  // start-up left behind is gone by then, however long it took).
  Enter(static_cast<int>(levels.size()) - 1);
  if (HasFatalFailure()) return;
  for (int id = 0; id < static_cast<int>(levels.size()); ++id) {
    Enter(id);
    if (HasFatalFailure()) return;
    const Held now{engine::Assets::LoadedCount(), engine::Assets::LoadedPictureBytes(),
                   renderer_->PictureTextureCount()};
    if (id < count) {
      if (id == count - 1) firstRoundMb = SettledMb();
      continue;
    }
    if (id < 2 * count) {
      secondRound.push_back(now);
      continue;
    }
    const Held& then = secondRound[static_cast<std::size_t>(id % count)];
    SCOPED_TRACE("level " + std::to_string(id) + " (" + levels[static_cast<std::size_t>(id)] + ")");
    EXPECT_EQ(now.assets, then.assets);
    EXPECT_EQ(now.pictureBytes, then.pictureBytes);
    EXPECT_EQ(now.textures, then.textures);
  }
  EXPECT_LT(SettledMb(), 1.2 * firstRoundMb) << "first round " << firstRoundMb << " MB";
  EXPECT_EQ(Unplayed(), std::vector<std::string>{});
}

// A room that starts a loop when it begins (room 3's plank drag) entered and left far more often
// than there are sources: each time its loop gives the source back, and every sound still plays.
TEST_F(LevelWalkTest, ALoopLeftPlayingGivesItsSourceBackWhenItsLevelUnloads) {
  Start(std::vector<std::string>(40, "Levels/Level003.json"));
  const int free = FreeSources();
  ASSERT_GT(free, 4);
  int loops = 0;
  for (int id = 0; id < 40; ++id) {
    Enter(id);
    if (HasFatalFailure()) return;
    loops = 0;
    for (const auto& task : sounds_->ExecutingTasks()) loops += task->Name() == "WoodDragLoop";
    ASSERT_EQ(loops, 1) << "entry " << id;
    ASSERT_EQ(FreeSources(), free - 1) << "entry " << id << ": only the loop of the room in play holds a source";
  }
  std::vector<std::string> warnings;
  const int sink = engine::Log::AddSink([&warnings](const engine::LogEntry& e) {
    if (e.level != engine::LogLevel::Info) warnings.push_back(e.text);
  });
  EXPECT_EQ(Unplayed(), std::vector<std::string>{});
  engine::Log::RemoveSink(sink);
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
