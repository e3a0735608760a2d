#include "level_framework/levels_controller.h"

#include <any>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "core/utilities.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "level_framework/level_controller.h"

namespace BriskoGames::NolvexProject {

void LevelData::SetupDefaults(const DataArgs& args) {
  if (!args.empty()) {
    if (const auto* given = std::any_cast<int32_t>(&args.front())) id = *given;
  }
  state = static_cast<int32_t>(id == 0 ? LevelState::OPENED : LevelState::CLOSED);
}

LevelResolvedEvent::LevelResolvedEvent() {
  Add([] {});
}

int LevelResolvedEvent::Add(Action listener) {
  if (!listener) return 0;
  _listeners.emplace_back(++_nextId, std::move(listener));
  return _nextId;
}

void LevelResolvedEvent::Remove(int id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void LevelResolvedEvent::Invoke() const {
  const auto snapshot = _listeners;
  for (const auto& [id, listener] : snapshot) listener();
}

engine::Handle<LevelsController> LevelsController::_default;

std::string LevelsController::LevelDataKey(int levelId) {
  return engine::Format(LEVEL_DATA_KEY, levelId);
}

LevelsController::LevelsController() {
  _default = this;
}

void LevelsController::Start() {
  // The registry's start-up set 30; play runs at 60.
  engine::Application::SetTargetFrameRate(60);
  if (!_dataProcessor) _dataProcessor = Context::Resolve<IDataProcessor>();
  // Once the menu is up, not before: the first frame is not kept waiting for it.
  AsyncTask::Create(LookAheadRoutine(engine::Handle<LevelsController>(this)))->Execute(TaskContext::Global);
}

engine::Routine LevelsController::LookAheadRoutine(engine::Handle<LevelsController> self) {
  co_yield nullptr;
  if (LevelsController* controller = self.Get()) controller->PrefetchLevel(controller->ContinueLevelId());
}

void LevelsController::PrefetchLevel(int id) {
  if (!LevelExist(id) || _levels[static_cast<std::size_t>(id)] == _prefetchPath) return;
  const std::string& path = _levels[static_cast<std::size_t>(id)];
  try {
    auto data = engine::SceneData::LoadTemplate(path);
    _prefetch = std::make_unique<engine::SpritePrefetch>(engine::SceneData::PicturePathsOf(*data));
    _prefetchPath = path;
  } catch (const std::exception& e) {
    // The load itself reports a broken level, with the cover closed and the player waiting.
    engine::Log::Warning("LevelsController: cannot look ahead into \"" + path + "\": " + e.what());
  }
}

IDataProcessor& LevelsController::DataProcessor() {
  return Context::Resolve(_dataProcessor);
}

engine::SceneObject& LevelsController::Container() const {
  engine::SceneObject* container = _levelsContainer.Get();
  return container ? *container : *Owner();
}

const std::string& LevelsController::LevelPath(int id) const {
  if (!LevelExist(id)) {
    throw std::out_of_range("Level index " + std::to_string(id) + " is outside the list of " +
                            std::to_string(_levels.size()));
  }
  return _levels[static_cast<std::size_t>(id)];
}

int LevelsController::Progress() {
  const int total = TotalLevelsCount();
  if (total == 0) return 0;
  // Single precision, halves to even, as the menu has always shown it.
  const float percent = static_cast<float>(CompletedLevelsCount()) / static_cast<float>(total) * 100.0f;
  return static_cast<int>(std::nearbyint(percent));
}

int LevelsController::CompletedLevelsCount() {
  int count = 0;
  for (int id = 0; id < TotalLevelsCount(); ++id) count += GetLevelState(id) == LevelState::RESOLVED;
  return count;
}

int LevelsController::NextLevelId() const {
  const int next = _levelId + 1;
  return next <= TotalLevelsCount() ? next : -1;
}

int LevelsController::ContinueLevelId() {
  // The level after the last one, opened by finishing or skipping it, is the furthest the player
  // has come: the menu offers it and playing it shows that more rooms are coming. Development
  // runs read every level open, so they continue at the last one of the list.
  const bool development = engine::Application::IsDevEnvironment() || engine::Application::IsDevelopmentBuild();
  if (!development && StoredLevelState(TotalLevelsCount()) == LevelState::OPENED) return TotalLevelsCount();
  for (int id = TotalLevelsCount() - 1; id >= 0; --id) {
    if (GetLevelState(id) == LevelState::OPENED) return id;
  }
  return -1;
}

int LevelsController::CurrentLevelId() const {
  return Owner()->ChildCount() == 1 ? _levelId : -1;
}

std::string LevelsController::CurrentLevelPath() const {
  if (Owner()->ChildCount() != 1) throw std::runtime_error("Invalid count of loaded levels");
  return Extensions::GetPath(Owner()->Child(0));
}

LevelType LevelsController::CurrentLevelType() const {
  const LevelController* level = _levelController.Get();
  return level ? level->LevelType() : LevelType::Level;
}

int64_t LevelsController::LevelPlayTime() const {
  const LevelController* level = _levelController.Get();
  return level ? static_cast<int64_t>(std::nearbyint(level->LevelPlayTime())) : 0;
}

TaskPtr LevelsController::LoadLevel(int id) {
  std::string path = LevelPath(id);
  _levelId = id;
  return AsyncTask::Create(LoadRoutine(this, std::move(path)))->Execute(TaskContext::Level);
}

TaskPtr LevelsController::UnloadLevel() {
  return AsyncTask::Create(UnloadRoutine(this))->Execute(TaskContext::Level);
}

TaskPtr LevelsController::ReloadLevel() {
  return LoadLevel(_levelId);
}

engine::Routine LevelsController::LoadRoutine(engine::Handle<LevelsController> self, std::string path) {
  const auto started = std::chrono::steady_clock::now();
  co_yield UnloadRoutine(self);

  const auto load = engine::Resources::LoadAsync(path);
  while (!load->IsDone()) co_yield nullptr;

  LevelsController* controller = self.Get();
  if (!controller) co_return;
  if (!load->Succeeded()) throw std::runtime_error("Level \"" + path + "\" did not load: " + load->Error());
  // Pictures looked ahead at are ready; the rest decode on several threads at once rather than one
  // by one as the level is built.
  if (controller->_prefetch && controller->_prefetchPath == path) {
    controller->_prefetch->Commit();
    controller->_prefetch.reset();
    controller->_prefetchPath.clear();
  }
  engine::PreloadSprites(engine::SceneData::PicturePathsOf(*load->GetTemplate()));
  engine::SceneObject* object = engine::SceneData::Instantiate(*load->GetTemplate(), &controller->Container());
  LevelController* level = object->GetComponent<LevelController>();
  if (!level) {
    // Nothing half-loaded stays under the container to be counted as the level.
    engine::Destroy(object);
    throw std::runtime_error("Level \"" + path + "\" has no LevelController on its root object");
  }
  controller->_levelController = level;
  object->SetLocalPosition(level->LevelType() == LevelType::Level ? engine::Vec3{0, kRoomHeight, 0}
                                                                  : engine::Vec3{0, 0, 0});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  engine::Log::Info("Load Level Time(seconds): " + engine::Format("{0}", seconds));
  controller->PrefetchLevel(controller->NextLevelId());
  co_yield nullptr;
}

engine::Routine LevelsController::UnloadRoutine(engine::Handle<LevelsController> self) {
  if (LevelsController* controller = self.Get()) {
    engine::SceneObject& container = controller->Container();
    const bool loaded = container.ChildCount() > 0;
    // Gone at the end of the frame.
    for (std::size_t i = 0; i < container.ChildCount(); ++i) engine::Destroy(container.Child(i));
    // Its sounds, loops too, give their sources back to the pool, however the level was left.
    if (loaded) {
      if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->StopAll();
    }
  }
  co_yield nullptr;
  engine::Application::UnloadUnusedAssets();
  co_yield nullptr;
}

void LevelsController::ActivateLevel() {
  LevelController* level = _levelController.Get();
  if (!level) {
    engine::Log::Warning("LevelsController: no level is loaded to activate");
    return;
  }
  engine::Handle<LevelController> handle(level);
  level->Activate();
  if ((level = handle.Get())) level->StartTimeRecord();
}

void LevelsController::OpenNextLevel() {
  const int current = CurrentLevelId();
  if (!LevelExist(current)) {
    engine::Log::Warning("LevelsController: no level is loaded, so no next level is opened");
    return;
  }
  // Also past the end of the list: rooms added later find the one after the last finished room
  // open, and the continue level then names it.
  WriteLevelState(current + 1, LevelState::OPENED);
}

void LevelsController::ResolveCurrentLevel() {
  const int current = CurrentLevelId();
  if (!LevelExist(current)) {
    engine::Log::Warning("LevelsController: no level is loaded to resolve");
    return;
  }
  OnLevelResolved.Invoke();
  ChangeLevelState(current, LevelState::RESOLVED);
}

void LevelsController::ChangeLevelState(int levelId, LevelState state) {
  if (!LevelExist(levelId)) {
    engine::Log::Warning("LevelsController: no level " + std::to_string(levelId) + " in the list of " +
                         std::to_string(TotalLevelsCount()) + "; its state is not written");
    return;
  }
  WriteLevelState(levelId, state);
}

void LevelsController::WriteLevelState(int levelId, LevelState state) {
  const std::string key = LevelDataKey(levelId);
  IDataProcessor& data = DataProcessor();
  LevelData record = data.Load<LevelData>(key, static_cast<int32_t>(levelId));
  if (record.state >= static_cast<int32_t>(state)) return;
  record.state = static_cast<int32_t>(state);
  data.Save(key, record);
}

LevelState LevelsController::GetLevelState(int levelId) {
  if (engine::Application::IsDevEnvironment() || engine::Application::IsDevelopmentBuild()) return LevelState::OPENED;
  return StoredLevelState(levelId);
}

LevelState LevelsController::StoredLevelState(int levelId) {
  return static_cast<LevelState>(
      DataProcessor().Load<LevelData>(LevelDataKey(levelId), static_cast<int32_t>(levelId)).state);
}

LevelType LevelsController::GetLevelType(int id) const {
  return LevelPath(id).find("Levels") != std::string::npos ? LevelType::Level : LevelType::Comics;
}

int LevelsController::GetNameLevelId(int id) const {
  // The index past the list, which finishing the last level opens, names the room still to come.
  if (id != TotalLevelsCount()) LevelPath(id);  // else the index must exist
  int rooms = 0;
  for (int i = 0; i < id; ++i) rooms += _levels[static_cast<std::size_t>(i)].find("Levels") != std::string::npos;
  return 1 + rooms;
}

bool LevelsController::LevelExist(int id) const {
  return id >= 0 && id < TotalLevelsCount();
}

}  // namespace BriskoGames::NolvexProject
