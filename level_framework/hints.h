#pragma once
// Paid hints: a room's hint scenario, the service behind the hint button and the sparkle that
// marks what to touch.
//
// A scenario is a data file under the asset folder, one per room ("hints/level001.json"):
//
//   { "stages": [                                         // in hint order, at most 128
//       { "type": "TapHintStage", "name": "OpenBox",      // every stage: a kind and a name
//         "path": "{LevelPath}/Box", "requiredPopupPath": "" },
//       { "type": "MoveHintStage", "name": "PutGear",
//         "pathFrom": "{LevelPath}/Gear", "pathTo": "{LevelPath}/Clock", "requiredPopupPath": "" },
//       { "type": "UseHintStage", "name": "UseKey", "path": "{LevelPath}/Door", "itemName": "Key",
//         "requiredPopupPath": "{LevelPath}/DoorPopup" },
//       { "type": "PopupHintStage", "name": "LookAtNote", "itemName": "Note" },
//       { "type": "TriggerHintStage", "name": "SolveBoard", "path": "{LevelPath}/BoardPopup" } ] }
//
// "path", "pathFrom" and "pathTo" are scene paths, "{LevelPath}" standing for the loaded level's
// own path; "itemName" is the beginning of an item's object name; "requiredPopupPath" may be left
// out or empty (no popup: any open one is closed). Any other key, a missing name, a missing path
// or item name, an unknown kind or more than 128 stages fail the load with the file and the stage.
//
// A field of type std::shared_ptr<HintsScenario> names the file; a std::shared_ptr<HintStage>
// field names one stage of it as "hints/level001.json#OpenBox" (the first stage of that name),
// and gets the very object the scenario holds.
#include <any>
#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/action.h"
#include "core/hints.h"
#include "core/popups.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/type_registry.h"

namespace engine {
class ParticleSystem;
class RectTransform;
class SceneObject;
class UiImage;
class UiText;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class IEventsController;
class IPreferencesController;

// A stage that may have nothing to show at the moment: then a hint neither shows it nor costs a
// crystal.
class IConditionalHintStage {
 public:
  virtual ~IConditionalHintStage() = default;
  virtual bool CanShow() const = 0;
};

// Opens the popup it needs, then marks the object at `path`.
class TapHintStage final : public HintStage {
 public:
  TapHintStage(std::string name, std::string path, std::string requiredPopupPath);
  void Show() const override;

  const std::string& Path() const { return _path; }
  const std::string& RequiredPopupPath() const { return _requiredPopupPath; }

 private:
  std::string _path;
  std::string _requiredPopupPath;
};

// Opens the popup it needs, then marks where to drag from and where to.
class MoveHintStage final : public HintStage {
 public:
  MoveHintStage(std::string name, std::string pathFrom, std::string pathTo, std::string requiredPopupPath);
  void Show() const override;

  const std::string& PathFrom() const { return _pathFrom; }
  const std::string& PathTo() const { return _pathTo; }
  const std::string& RequiredPopupPath() const { return _requiredPopupPath; }

 private:
  std::string _pathFrom;
  std::string _pathTo;
  std::string _requiredPopupPath;
};

// Opens the popup it needs, then marks the object and the inventory item to use on it. Nothing to
// show while the item is not held.
class UseHintStage final : public HintStage, public IConditionalHintStage {
 public:
  UseHintStage(std::string name, std::string path, std::string itemName, std::string requiredPopupPath);
  void Show() const override;
  bool CanShow() const override;

  const std::string& Path() const { return _path; }
  const std::string& ItemName() const { return _itemName; }
  const std::string& RequiredPopupPath() const { return _requiredPopupPath; }

 private:
  std::string _path;
  std::string _itemName;
  std::string _requiredPopupPath;
};

// Marks an inventory item to look at; nothing to show while it is not held.
class PopupHintStage final : public HintStage, public IConditionalHintStage {
 public:
  PopupHintStage(std::string name, std::string itemName);
  void Show() const override;
  bool CanShow() const override;

  const std::string& ItemName() const { return _itemName; }

 private:
  std::string _itemName;
};

// The object at `path` solves itself through its IHint; nothing to show when it has none.
class TriggerHintStage final : public HintStage, public IConditionalHintStage {
 public:
  TriggerHintStage(std::string name, std::string path);
  void Show() const override;
  bool CanShow() const override;

  const std::string& Path() const { return _path; }

 private:
  IHint* FindHint() const;

  std::string _path;
};

class HintsScenario {
 public:
  // The size of the service's marker array.
  static constexpr std::size_t kMaxStages = 128;

  // Throws std::invalid_argument for more than kMaxStages stages or a null one.
  explicit HintsScenario(std::vector<std::shared_ptr<HintStage>> stages);

  const std::vector<std::shared_ptr<HintStage>>& Stages() const { return _stages; }
  // The first stage of that name; null when none.
  std::shared_ptr<HintStage> FindStage(std::string_view name) const;

  // Reads a scenario file (see the top of this file); throws std::runtime_error naming the file
  // and the stage.
  static std::shared_ptr<HintsScenario> LoadFile(const std::string& assetPath);
  // The same, from text; `file` names it in messages.
  static std::shared_ptr<HintsScenario> Parse(const std::string& file, std::string_view text);
  // "hints/level001.json#OpenBox": the stage object of the loaded (and shared) scenario.
  static std::shared_ptr<HintStage> LoadStage(const std::string& reference);

 private:
  std::vector<std::shared_ptr<HintStage>> _stages;
};

// On each highlight template: spins its particle system at a position until the particles are
// gone. A UI highlight places itself by its anchored position, a scene one by its world position.
class ParticlesHighlight final : public engine::Component, public IHintsHighlight {
 public:
  static constexpr float kSpinSpeed = 720;       // degrees per second
  static constexpr float kEmissionDuration = 2;  // seconds, then the particles run out

  void Awake() override;
  void Show(engine::Vec2 position, Action onComplete) override;

 private:
  friend void RegisterHintTypes();

  engine::Routine Animate(Action onComplete);

  engine::Handle<engine::ParticleSystem> _particleSystem;
  engine::Handle<engine::RectTransform> _transform;  // only on a UI highlight
  float _animationTimer = 0;
};

// The hint service on "/UI/Hints": the hint button, the crystal balance display and the hint
// highlights of the game screen.
class HintsController final : public engine::Component, public IHintsController {
 public:
  static constexpr float TIME_TO_RELOAD = 5;  // seconds of real time after a paid hint
  static constexpr std::size_t kHighlightsCount = 3;

  HintsController();

  // The last one created; null once it is gone.
  static HintsController* Default();

  // Raised after every paid hint.
  HandlerChain<> OnHintUsed;

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void SetupScenario(const HintsScenario* scenario) override;
  void GetHint() override;
  void CompleteStage(const std::string& name) override;
  void ResetStage(const std::string& name) override;
  void HighlightSceneObject(const std::string& path) override;
  void HighlightInventoryItem(const std::string& name) override;
  void PreparePopup(const std::string& requiredPopupPath, Action onComplete) override;
  std::string BuildPath(const std::string& path) override;

  // The balance display's action: the shop.
  void OnBalanceClick();

  // For diagnostics and tests.
  bool HintReady() const { return _hintReady; }
  const std::vector<std::shared_ptr<HintStage>>& Stages() const { return _stages; }
  bool StageCompleted(std::size_t index) const { return index < _stagesMarkers.size() && _stagesMarkers[index]; }
  std::size_t FreeHighlights() const { return _highlightsQueue.size(); }
  std::size_t FreeSceneHighlights() const { return _sceneHighlightsQueue.size(); }

 private:
  friend void RegisterHintTypes();
  using HighlightQueue = std::deque<engine::Handle<IHintsHighlight>>;

  void FillQueue(HighlightQueue& queue, const std::string& prefab, engine::SceneObject* parent, bool atOrigin);
  // The first live highlight, taken off the queue; null when none is free.
  static IHintsHighlight* Take(HighlightQueue& queue);
  void ShowHighlight(HighlightQueue& queue, engine::Vec2 position);
  const HintStage* FirstOpenStage() const;
  // One crystal off; never below zero.
  void Charge();
  void FinishPaidHint();
  void StartCooldown();
  void OnBalanceChanged(const std::any& delta);
  void ShowBalance();
  void ShowShop();
  void PlaySound(std::string_view name) const;

  static engine::Handle<HintsController> _default;
  std::vector<std::shared_ptr<HintStage>> _stages;
  std::array<bool, HintsScenario::kMaxStages> _stagesMarkers{};
  HighlightQueue _highlightsQueue;
  HighlightQueue _sceneHighlightsQueue;
  std::string _highlighPrefab;        // template path of a UI highlight
  std::string _sceneHighlightPrefab;  // template path of a scene highlight
  engine::Handle<engine::SceneObject> _sceneTransform;
  engine::Handle<engine::UiText> _balanceLabel;
  IPreferencesController* _preferencesController = nullptr;
  engine::Handle<engine::ParticleSystem> _addCrystalsEffect;
  engine::Handle<engine::ParticleSystem> _removeCrystalsEffect;
  engine::Handle<engine::ParticleSystem> _reloadEffect;
  engine::Handle<engine::UiImage> _buttonImage;
  float _lastActivationTime = 0;
  bool _hintReady = false;
  IEventsController* _eventsController = nullptr;
};

// Makes "HintsController" and "ParticlesHighlight" known to scene data, with their fields and the
// operations GetHint and OnBalanceClick (buttons), CompleteStage and ResetStage (room call lists),
// and registers the HintsScenario and HintStage loaders.
void RegisterHintTypes();

}  // namespace BriskoGames::NolvexProject
