/*
 * Moves a popup between hidden and shown and keeps its locked and visible flags in step with the
 * view's transitions. Show and Hide only build tasks, whose completions settle the flags and run
 * the handlers. ShowPopupAsync and HidePopupAsync are the way in for other code: they go through
 * the popup service, which keeps one popup active at a time.
 */
#include "level_framework/popup.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "core/scene_camera.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "level_framework/scene_camera_controller.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

// Unlike sound, the popup service is required, so its absence throws instead of being skipped.
IPopupsController& Popups() {
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  if (!popups) throw std::runtime_error("No popups controller registered");
  return *popups;
}

}  // namespace

void Popup::Awake() {
  _actor = RequireActor(*this);
  _view = GetComponent<NolvexProject::View>();
  _hintController = GetComponent<IHint>();
}

void Popup::Start() {
  engine::Camera* camera = engine::Camera::Main();
  if (!camera || camera->Aspect() >= SceneCameraController::kReferenceAspect) return;
  // The scene camera widened its view for the narrow screen; shrink the popup by as much.
  ISceneCameraController* sceneCamera = Context::Resolve<ISceneCameraController>();
  if (!sceneCamera) return;
  // A view widened to 1.25 times the reference size gives a scale of 1 / 1.25 = 0.8. The size is
  // read once, here, so a later change of the camera does not rescale the popup.
  const float scale = SceneCameraController::kReferenceSize / sceneCamera->OrthoSize();
  Owner()->SetLocalScale({scale, scale, 1});
}

Actor* Popup::Actor() const {
  if (!_actor) _actor = RequireActor(const_cast<Popup&>(*this));
  return _actor.Get();
}

View* Popup::View() const {
  if (!_view) _view = GetComponent<NolvexProject::View>();
  return _view.Get();
}

View& Popup::TheView() const {
  NolvexProject::View* view = View();
  if (!view) throw std::runtime_error("Popup on " + Owner()->Path() + " has no view");
  return *view;
}

TaskPtr Popup::Show() {
  NolvexProject::View& view = TheView();
  // Checked first so that a broken popup neither marks its stage nor stays locked.
  if (!view.ShowAction()) throw std::logic_error("Please provide transition controller");
  if (hintStage) {
    if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->CompleteStage(hintStage->Name());
  }
  // Locked as soon as the task is built, not when it runs; only the completion unlocks it, so the
  // returned task has to be executed.
  _locked = true;
  PlaySound("PopupShow");
  engine::Handle<Popup> self(this);
  return view.Show()->OnComplete([self] {
    Popup* popup = self.Get();
    if (!popup) return;
    // The show handler runs with the popup already unlocked but not yet marked visible.
    popup->_locked = false;
    if (popup->_onShowHandler) popup->_onShowHandler();
    popup->_visible = true;
  });
}

TaskPtr Popup::Hide() {
  NolvexProject::View& view = TheView();
  if (!view.HideAction()) throw std::logic_error("Please provide transition controller");
  _locked = true;
  engine::Handle<Popup> self(this);
  TaskPtr task = view.Hide()->OnComplete([self] {
    Popup* popup = self.Get();
    if (!popup) return;
    // The close handlers run while the popup still counts as locked and visible; both flags drop
    // after the last one.
    popup->_onCloseHandler.Invoke();
    popup->_locked = false;
    popup->_visible = false;
  });
  PlaySound("PopupHide");
  return task;
}

void Popup::OnShow(Action handler) {
  _onShowHandler = std::move(handler);
}

void Popup::OnClose(Action handler) {
  _onCloseHandler.Add(std::move(handler));
}

void Popup::ShowPopupAsync() {
  Owner()->SetActive(true);
  IPopupsController& popups = Popups();
  if (popups.ActivePopup() == this) return;
  // The open popup closes completely (camera, panel) before this one opens as the first.
  engine::Handle<Popup> self(this);
  // The popup may be destroyed while the other one closes, hence the handle; the service is also
  // resolved again at that point.
  popups.ClosePopup()->OnComplete([self] {
    if (Popup* popup = self.Get()) Popups().ShowPopup(popup);
  });
}

void Popup::HidePopupAsync() {
  IPopupsController& popups = Popups();
  // Does nothing when another popup is the active one, so a late call can't close someone else's
  // panel.
  if (popups.ActivePopup() == this) popups.ClosePopup();
}

}  // namespace BriskoGames::NolvexProject
