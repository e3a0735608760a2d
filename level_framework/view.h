#pragma once
// Views: scene objects shown and hidden through transitions that scene data picks (view
// actions, view_actions.h). Show and Hide hand back a task that has not run yet, so the caller
// chains completion handlers or delays before executing it; ShowAsync and HideAsync run it in
// the Level context at once, for scene call lists.
#include <memory>

#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/renderers.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "engine/ui_image.h"
#include "level_framework/actor.h"
#include "level_framework/view_actions.h"

namespace BriskoGames::NolvexProject {

// Needs an Actor on its object and adds one when there is none.
class View : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<View>& type);

  void Awake() override;

  // Taken at wake-up; a view that has never been active finds (or adds) it on first use.
  NolvexProject::Actor* Actor() const;

  // Each of the six below throws std::logic_error "Please provide transition controller" and
  // changes nothing when the action it needs is missing.
  // Activates the object at once, even if the task never runs.
  TaskPtr Show();
  // Never deactivates the object by itself; a hide action may.
  TaskPtr Hide();
  // The transition's task, executed in the Level context (for scene call lists).
  void ShowAsync();
  void HideAsync();
  // The end state at once; ShowInstantly leaves an inactive object inactive.
  void ShowInstantly();
  void HideInstantly();

  const std::shared_ptr<ViewAction>& ShowAction() const { return _showAction; }
  const std::shared_ptr<ViewAction>& HideAction() const { return _hideAction; }

 protected:
  mutable engine::Handle<NolvexProject::Actor> _actor;
  std::shared_ptr<ViewAction> _showAction;
  std::shared_ptr<ViewAction> _hideAction;

 private:
  const ViewAction& Require(const std::shared_ptr<ViewAction>& action) const;
};

// A view drawn by the sprite renderer of its object.
class SpriteView : public View {
 public:
  static void Describe(engine::TypeBuilder<SpriteView>& type);

  void Awake() override;

  // Taken at wake-up, or on first use before it.
  engine::SpriteRenderer* Renderer() const;
  const std::shared_ptr<engine::Sprite>& Sprite() const;
  void SetSprite(std::shared_ptr<engine::Sprite> sprite);

 private:
  mutable engine::Handle<engine::SpriteRenderer> _renderer;
};

// A view drawn by the interface image of its object.
class ImageView : public View {
 public:
  static void Describe(engine::TypeBuilder<ImageView>& type);

  void Awake() override;

  // Taken at wake-up, or on first use before it.
  engine::UiImage* Renderer() const;

 private:
  mutable engine::Handle<engine::UiImage> _renderer;
};

// Makes the views, view actions (and their asset loader), view groups and toggles, the lock and
// the power lines known to scene data. Call once at start-up, after the engine's render,
// particle and ease types; calling again is harmless.
void RegisterViewTypes();

}  // namespace BriskoGames::NolvexProject
