/*
 * Runs a scene object's show and hide transitions, which are shared action objects held in two
 * fields. Each entry point puts its action through the same null check, then either asks it for a
 * task or has it apply the end state directly. Show and Hide hand the task back unexecuted, while
 * the Async pair execute it in the Level context. The sprite and image variants add a cached
 * renderer, which the fade actions fetch through Renderer.
 */
#include "level_framework/view.h"

#include <stdexcept>

#include "engine/object.h"

namespace BriskoGames::NolvexProject {

void View::Describe(engine::TypeBuilder<View>& type) {
  type.Field("_showAction", &View::_showAction)
      .Field("_hideAction", &View::_hideAction)
      .Method("ShowAsync", &View::ShowAsync)
      .Method("HideAsync", &View::HideAsync)
      .Method("ShowInstantly", &View::ShowInstantly)
      .Method("HideInstantly", &View::HideInstantly);
}

void View::Awake() {
  _actor = RequireActor(*this);
}

Actor* View::Actor() const {
  // Instant transitions may reach a view whose object has never been active, so never woke
  // and never added its Actor.
  if (!_actor) _actor = RequireActor(const_cast<View&>(*this));
  return _actor.Get();
}

const ViewAction& View::Require(const std::shared_ptr<ViewAction>& action) const {
  if (!action) throw std::logic_error("Please provide transition controller");
  return *action;
}

TaskPtr View::Show() {
  // Looked up before the activation, so a missing action throws while the object is still as it
  // was.
  const ViewAction& action = Require(_showAction);
  Owner()->SetActive(true);
  return action.CreateTask(this);
}

TaskPtr View::Hide() {
  return Require(_hideAction).CreateTask(this);
}

void View::ShowAsync() {
  Show()->Execute(TaskContext::Level);
}

void View::HideAsync() {
  Hide()->Execute(TaskContext::Level);
}

void View::ShowInstantly() {
  Require(_showAction).ExecuteInstantly(this);
}

void View::HideInstantly() {
  Require(_hideAction).ExecuteInstantly(this);
}

void SpriteView::Describe(engine::TypeBuilder<SpriteView>& type) {
  type.Base<View>();
}

void SpriteView::Awake() {
  // This override replaces the base wake-up, so without the call the Actor would not be taken
  // here.
  View::Awake();
  _renderer = GetComponent<engine::SpriteRenderer>();
}

engine::SpriteRenderer* SpriteView::Renderer() const {
  if (!_renderer) _renderer = GetComponent<engine::SpriteRenderer>();
  return _renderer.Get();
}

const std::shared_ptr<engine::Sprite>& SpriteView::Sprite() const {
  // The result is a reference, so the no-renderer case needs an empty pointer that outlives the
  // call.
  static const std::shared_ptr<engine::Sprite> kNone;
  engine::SpriteRenderer* renderer = Renderer();
  return renderer ? renderer->GetSprite() : kNone;
}

void SpriteView::SetSprite(std::shared_ptr<engine::Sprite> sprite) {
  if (engine::SpriteRenderer* renderer = Renderer()) renderer->SetSprite(std::move(sprite));
}

void ImageView::Describe(engine::TypeBuilder<ImageView>& type) {
  type.Base<View>();
}

void ImageView::Awake() {
  View::Awake();
  _renderer = GetComponent<engine::UiImage>();
}

engine::UiImage* ImageView::Renderer() const {
  if (!_renderer) _renderer = GetComponent<engine::UiImage>();
  return _renderer.Get();
}

}  // namespace BriskoGames::NolvexProject
