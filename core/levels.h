#pragma once
// The level list's, the level start's and the portal's service interfaces.
#include <cstdint>
#include <string>

#include "core/tasks.h"

namespace BriskoGames::NolvexProject {

// Stored as an integer; a stored state only ever rises.
enum class LevelState { CLOSED = 0, OPENED = 1, RESOLVED = 2 };

enum class LevelType { Level = 0, Comics = 1 };

class ILevelsController {
 public:
  virtual ~ILevelsController() = default;
  virtual int Progress() = 0;
  virtual int CompletedLevelsCount() = 0;
  virtual int TotalLevelsCount() const = 0;
  virtual int NextLevelId() const = 0;
  virtual int ContinueLevelId() = 0;
  virtual int CurrentLevelId() const = 0;
  // Throws "Invalid count of loaded levels" unless exactly one level is loaded.
  virtual std::string CurrentLevelPath() const = 0;
  virtual LevelType CurrentLevelType() const = 0;
  virtual int64_t LevelPlayTime() const = 0;
  virtual TaskPtr LoadLevel(int id) = 0;
  virtual TaskPtr UnloadLevel() = 0;
  virtual TaskPtr ReloadLevel() = 0;
  virtual void ActivateLevel() = 0;
  virtual void OpenNextLevel() = 0;
  virtual void ResolveCurrentLevel() = 0;
  virtual void ChangeLevelState(int levelId, LevelState state) = 0;
  virtual LevelState GetLevelState(int levelId) = 0;
  virtual LevelType GetLevelType(int id) const = 0;
  // The room number the player sees.
  virtual int GetNameLevelId(int id) const = 0;
  virtual bool LevelExist(int id) const = 0;
};

class ILevelsHelper {
 public:
  virtual ~ILevelsHelper() = default;
  virtual void PlayLevel(int levelId, bool previousSkipped) = 0;
};

class IPortalController {
 public:
  virtual ~IPortalController() = default;
  virtual void Show() = 0;
  virtual void Activate() = 0;
  virtual void Reset() = 0;
};

}  // namespace BriskoGames::NolvexProject
