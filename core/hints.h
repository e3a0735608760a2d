#pragma once
// The paid hints' service interface and the highlight effect's.
#include <string>

#include "core/action.h"
#include "engine/math.h"

namespace BriskoGames::NolvexProject {

class HintsScenario;

// One named step of a room's hint scenario, a data asset. Rooms, items, targets and popups complete
// stages by name; a bought hint shows the first open one.
class HintStage {
 public:
  virtual ~HintStage() = default;
  const std::string& Name() const { return _name; }
  virtual void Show() const = 0;

 protected:
  std::string _name;
};

class IHintsController {
 public:
  virtual ~IHintsController() = default;
  // A null scenario leaves the stage list empty.
  virtual void SetupScenario(const HintsScenario* scenario) = 0;
  virtual void GetHint() = 0;
  virtual void CompleteStage(const std::string& name) = 0;
  virtual void ResetStage(const std::string& name) = 0;
  virtual void HighlightSceneObject(const std::string& path) = 0;
  virtual void HighlightInventoryItem(const std::string& name) = 0;
  virtual void PreparePopup(const std::string& requiredPopupPath, Action onComplete) = 0;
  // `path` with every "{LevelPath}" replaced by the loaded level's scene path.
  virtual std::string BuildPath(const std::string& path) = 0;
};

class IHintsHighlight {
 public:
  virtual ~IHintsHighlight() = default;
  virtual void Show(engine::Vec2 position, Action onComplete) = 0;
};

}  // namespace BriskoGames::NolvexProject
