#pragma once
// Comic levels: entries of the level list that tell the story in pictures instead of a puzzle.
// ComicsController steps through pages (ComicsScene) of panels (ComicsFrame), one tap a panel;
// Comics001Controller is the intro, played by an animator whose clips call Complete at the end.
// Either writes its progress at the end and starts the next level, or returns to the menu.
#include <string>
#include <vector>

#include "core/tasks.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"
#include "level_framework/level_controller.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

class IAdsController;
class ICharactersController;
class IGatesController;
class ILevelsHelper;
class IScreensController;
class ITasksController;

// One panel: its sprites wait unseen (black and clear, so a panel not shown yet leaves the dark
// page showing rather than a black box), light up when the panel is shown and dim when the next
// one is.
class ComicsFrame final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<ComicsFrame>& type);

  static constexpr engine::Color kUnshown{0, 0, 0, 0};

  // Every sprite black and clear at once; the texts are left as they are.
  void Fade();
  // Sprites to white and texts to the activated colour over the duration; a running Level task
  // that ends on the frame after its count of frame time reaches the duration.
  TaskPtr Activate();
  // The same toward the deactivated colour, sprites and texts alike.
  TaskPtr Deactivate();

  float Duration() const { return _duration; }

 private:
  TaskPtr ChangeColors(engine::Color spriteColor, engine::Color textColor);

  engine::Color _activatedTextColor = engine::Color::White();
  engine::Color _deactivatedColor = engine::Color::Clear();
  float _duration = 0.3f;
  std::vector<engine::Handle<engine::SpriteRenderer>> _sprites;
  std::vector<engine::Handle<engine::TextRenderer>> _textMeshes;
};

// A page of panels, shown and hidden through its view transitions.
class ComicsScene final : public View {
 public:
  // The width a page is drawn for; it is scaled to the width the camera sees.
  static constexpr float kPageWidth = 9.6f;

  static void Describe(engine::TypeBuilder<ComicsScene>& type);

  // Fits the page to the visible width and blacks out every panel, each time the page is shown.
  void OnEnable() override;

  // Dims the current panel and shows the next one: true with its running task, or false (and no
  // task) when every panel has been shown.
  bool SwitchFrame(TaskPtr& frameTask);

  int CurrentFrameIndex() const { return _currentFrameIndex; }

 private:
  std::vector<engine::Handle<ComicsFrame>> _frames;
  engine::Handle<ComicsFrame> _currentFrame;
  int _currentFrameIndex = 0;
};

// The general comic: every tap shows the next panel, page after page.
class ComicsController final : public LevelController {
 public:
  // Where the next page waits before its show transition brings it in.
  static constexpr engine::Vec3 kNextScenePosition{9.7f, 0, 0};

  static void Describe(engine::TypeBuilder<ComicsController>& type);

  void OnEnable() override;
  void Activate() override;

  int CurrentSceneIndex() const { return _currentSceneIndex; }
  bool Locked() const { return _locked; }

 private:
  void Step();
  void Finish();
  void PlayFrameSounds();

  std::vector<engine::Handle<ComicsScene>> _scenes;
  int _currentSceneIndex = 0;
  engine::Handle<TapHandler> _tapHandler;
  int _nextLevelId = -1;
  bool _locked = false;
  IScreensController* _screensController = nullptr;
  IGatesController* _gatesController = nullptr;
  ITasksController* _tasksController = nullptr;
  ICharactersController* _charactersController = nullptr;
  IAdsController* _adsController = nullptr;
  ILevelsHelper* _levelsHelper = nullptr;
};

// The intro comic at level index 0, played by its animator.
class Comics001Controller final : public LevelController {
 public:
  static void Describe(engine::TypeBuilder<Comics001Controller>& type);

  void Start() override;
  void Activate() override;
  // The intro animation's last event: progress, then the first room.
  void Complete();

 private:
  engine::Handle<engine::Animator> _animator;
  engine::Handle<TapHandler> _scene01TapHandler;
  bool _dialog01Shown = false;
  ILevelsHelper* _levelsHelper = nullptr;
};

// Marks the text block of a panel; it has no behaviour.
class ComicsTextMargin final : public engine::Component {};

// Makes the comic types known to scene data, with the view, level, animator and translation types
// they build on. Calling again is harmless.
void RegisterComicsTypes();

}  // namespace BriskoGames::NolvexProject
