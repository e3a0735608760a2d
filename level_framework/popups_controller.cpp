#include "level_framework/popups_controller.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "core/dialog_services.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/log.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {

engine::Routine YieldOnce() {
  co_yield nullptr;
}

// For requests that have nothing to do: callers still get a task to wait on.
TaskPtr Nothing() {
  return AsyncTask::Create(YieldOnce())->Execute(TaskContext::Level);
}

// Checked before anything changes, so that a popup that can't move leaves the service as it was.
void RequireTransition(const std::shared_ptr<ViewAction>& action) {
  if (!action) throw std::logic_error("Please provide transition controller");
}

View& ViewOf(const Popup& popup) {
  View* view = popup.View();
  if (!view) throw std::runtime_error("Popup on " + popup.Owner()->Path() + " has no view");
  return *view;
}

void HideButton(const engine::Handle<Actor>& button) {
  if (Actor* actor = button.Get()) actor->Hide();
}

}  // namespace

void PopupsController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
  _sceneCameraController = Context::Resolve<ISceneCameraController>();
  _informationDialogController = Context::Resolve<IInformationDialogController>();
  _interfaceController = Context::Resolve<IInterfaceController>();
}

IDialogsController& PopupsController::Dialogs() {
  return Context::Resolve(_dialogsController);
}

ISceneCameraController& PopupsController::Camera() {
  return Context::Resolve(_sceneCameraController);
}

IInformationDialogController& PopupsController::InformationDialog() {
  return Context::Resolve(_informationDialogController);
}

IInterfaceController& PopupsController::Interface() {
  return Context::Resolve(_interfaceController);
}

View& PopupsController::Panel() const {
  View* panel = _panel.Get();
  if (!panel) throw std::runtime_error("PopupsController on " + Owner()->Path() + " has no panel");
  return *panel;
}

Popup* PopupsController::ActivePopup() {
  return _popups.empty() ? nullptr : _popups.back().Get();
}

TaskPtr PopupsController::ShowPopup(Popup* popup) {
  if (!popup) throw std::invalid_argument("ShowPopup needs a popup");
  // Only scene data brings them back.
  HideButton(_hintButtonActor);
  HideButton(_infoButtonActor);
  if (std::find(_popups.begin(), _popups.end(), engine::Handle<Popup>(popup)) != _popups.end()) return Nothing();

  RequireTransition(ViewOf(*popup).ShowAction());
  Popup* open = ActivePopup();
  if (open) {
    RequireTransition(ViewOf(*open).HideAction());
  } else {
    RequireTransition(Panel().ShowAction());
  }

  // Every shown popup registers, the replacing ones too; only the last close removes one.
  Interface().RegisterPopup(this);
  if (!open) {
    _popups.clear();  // a destroyed popup may be left over
    ISceneCameraController& camera = Camera();
    camera.FadeOut();
    camera.LockInput();
    Panel().Show()->Execute(TaskContext::Level);
    _popups.emplace_back(popup);
    return popup->Show()->Execute(TaskContext::Level);
  }

  // The new popup is locked and active at once; it moves in only when the old one has gone,
  // after the old one's close handlers.
  TaskPtr show = popup->Show();
  _popups.pop_back();
  open->Hide()->OnComplete([show] { show->Execute(TaskContext::Level); })->Execute(TaskContext::Level);
  _popups.emplace_back(popup);
  return show;
}

TaskPtr PopupsController::ClosePopup() {
  if (_popups.empty()) return Nothing();
  Popup* top = _popups.back().Get();
  if (top) RequireTransition(ViewOf(*top).HideAction());
  if (_popups.size() == 1) RequireTransition(Panel().HideAction());

  _popups.pop_back();
  if (_popups.empty()) {
    ISceneCameraController& camera = Camera();
    camera.FadeIn();
    camera.UnlockInput();
    Panel().Hide()->Execute(TaskContext::Level);
    Interface().RemovePopup(this);
  }
  if (!top) return Nothing();  // destroyed with its level
  return top->Hide()->Execute(TaskContext::Level);
}

void PopupsController::Reset() {
  _popups.clear();
  Panel().HideInstantly();
}

void PopupsController::HidePopup() {
  Popup* top = ActivePopup();
  if (top && !top->Locked()) ClosePopup();
}

void PopupsController::ShowHelp() {
  Popup* popup = ActivePopup();
  if (!popup) {
    engine::Log::Warning("PopupsController: help asked for with no popup open");
    return;
  }
  InformationDialog().SetInfo(popup->InfoPrefab());
  Dialogs().ShowDialog("Information", false);
}

void PopupsController::ShowHint() {
  Dialogs().ShowDialog("Hint", false);
}

void PopupsController::TriggerShowHint() {
  Popup* popup = ActivePopup();
  if (!popup) {
    engine::Log::Warning("PopupsController: hint triggered with no popup open");
    return;
  }
  IHint* hint = popup->Hint();
  if (!hint) {
    engine::Log::Warning("PopupsController: popup " + popup->Owner()->Path() + " has no hint");
    return;
  }
  hint->ShowHint();
}

}  // namespace BriskoGames::NolvexProject
