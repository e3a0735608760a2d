#pragma once
// The list of levels, each level's stored progress, and the one level that exists at a time.
//
// A level is its index in the scene-set list of template paths, comics included; a path with
// "Levels" in it is a room, any other a comic. The loaded level is the single child of the
// controller's own object ("/LevelContainer"), placed at (0, kRoomHeight) for a room and at 0 for a comic.
// Progress is one record per index, "Progress.Level017" = {"id":17,"state":2}; a state only rises.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/data.h"
#include "core/levels.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {
class SceneObject;
}

namespace BriskoGames::NolvexProject {

class LevelController;

// The stored progress of one level.
struct LevelData final : IData {
  int32_t id = 0;
  int32_t state = 0;  // a LevelState

  // id from the first argument when it is a 32-bit integer; then OPENED for index 0, CLOSED for
  // every other.
  void SetupDefaults(const DataArgs& args) override;
  void Fields(FieldVisitor& field) override {
    field("id", id);
    field("state", state);
  }
};

// A combinable event without arguments. It holds a do-nothing listener from creation on, so
// raising it never finds it empty; a listener is removed by the id that Add gave it.
class LevelResolvedEvent {
 public:
  LevelResolvedEvent();

  // An empty listener adds nothing and gets 0.
  int Add(Action listener);
  void Remove(int id);
  // The listeners present when the call began, in the order added.
  void Invoke() const;
  std::size_t Count() const { return _listeners.size(); }

 private:
  std::vector<std::pair<int, Action>> _listeners;
  int _nextId = 0;
};

class LevelsController final : public engine::Component, public ILevelsController {
 public:
  static constexpr std::string_view LEVEL_DATA_KEY = "Progress.Level{0:D3}";
  // Rooms stand on the inventory bar, their door and floor clear of it on 9:16 and taller
  // screens; comics fill the screen.
  static constexpr float kRoomHeight = 1.4f;

  // The last one created; the analytics component reaches the level list through it.
  static LevelsController* Default() { return _default.Get(); }
  // Whether the next level's pictures are still being decoded ahead.
  bool LookingAhead() const { return _prefetch && !_prefetch->Done(); }
  // "Progress.Level017"; a negative index keeps its sign ("Progress.Level-001").
  static std::string LevelDataKey(int levelId);

  LevelsController();

  void Start() override;

  int Progress() override;
  int CompletedLevelsCount() override;
  int TotalLevelsCount() const override { return static_cast<int>(_levels.size()); }
  int NextLevelId() const override;
  // The index after the last level of the list when that one is open (its record is written by
  // finishing the last level), else the highest open index of the list; -1 when none.
  int ContinueLevelId() override;
  int CurrentLevelId() const override;
  std::string CurrentLevelPath() const override;
  // A room when no level is loaded.
  LevelType CurrentLevelType() const override;
  // 0 when no level is loaded.
  int64_t LevelPlayTime() const override;
  // Throws std::out_of_range for an index outside the list.
  TaskPtr LoadLevel(int id) override;
  TaskPtr UnloadLevel() override;
  TaskPtr ReloadLevel() override;
  void ActivateLevel() override;
  // Writes nothing (and says so) with no level loaded; after the last level it opens the index
  // past the list, for the rooms still to come.
  void OpenNextLevel() override;
  // These two write nothing (and say so in the log) for an index outside the list, such as the
  // -1 of no loaded level or the one after the last level.
  void ResolveCurrentLevel() override;
  void ChangeLevelState(int levelId, LevelState state) override;
  // Every index reads OPENED in the development environment and in a development build.
  LevelState GetLevelState(int levelId) override;
  LevelType GetLevelType(int id) const override;
  // Also for the index just past the list: the number of the next room to come.
  int GetNameLevelId(int id) const override;
  bool LevelExist(int id) const override;

  // Runs inside ResolveCurrentLevel, before the state is written: a listener still reads the
  // level's previous state.
  LevelResolvedEvent OnLevelResolved;

  // The level loaded last, while it exists.
  LevelController* LoadedLevel() const { return _levelController.Get(); }

 private:
  friend void RegisterLevelTypes();

  IDataProcessor& DataProcessor();
  engine::SceneObject& Container() const;
  const std::string& LevelPath(int id) const;
  // The stored state, whatever the environment, of any index.
  LevelState StoredLevelState(int levelId);
  // Raises the stored state of any index; no list check.
  void WriteLevelState(int levelId, LevelState state);
  static engine::Routine LoadRoutine(engine::Handle<LevelsController> self, std::string path);
  static engine::Routine UnloadRoutine(engine::Handle<LevelsController> self);
  // Starts decoding the pictures of the level the player will most likely play next, so its load
  // finds them ready.
  void PrefetchLevel(int id);
  static engine::Routine LookAheadRoutine(engine::Handle<LevelsController> self);

  static engine::Handle<LevelsController> _default;

  IDataProcessor* _dataProcessor = nullptr;
  engine::Handle<LevelController> _levelController;
  int32_t _levelId = 0;
  engine::Handle<engine::SceneObject> _levelsContainer;  // the controller's own object when unset
  std::vector<std::string> _levels;
  std::unique_ptr<engine::SpritePrefetch> _prefetch;
  std::string _prefetchPath;
};

// Makes the level list, the level start, the portal and the level enums known to scene data.
// Level scripts register themselves; they take LevelController's fields through its Describe.
void RegisterLevelTypes();

}  // namespace BriskoGames::NolvexProject
