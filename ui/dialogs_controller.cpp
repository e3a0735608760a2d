#include "ui/dialogs_controller.h"

#include <algorithm>
#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "engine/object.h"

namespace BriskoGames::NolvexProject {

engine::Handle<DialogsController> DialogsController::_default;

DialogsController::DialogsController() {
  _default = this;
}

DialogsController* DialogsController::Default() {
  return _default.Get();
}

void DialogsController::Awake() {
  _visibleDialogs.clear();
  _dialogsQueue.clear();
  _interfaceController = Context::Resolve<IInterfaceController>();
}

void DialogsController::Start() {
  // Hidden at once: a dialog's hide transition is for closing it, not for the first frame.
  for (const DialogData& dialog : _dialogs) {
    if (View* view = dialog.view.Get()) view->Actor()->Hide();
  }
}

View* DialogsController::FindDialog(const std::string& name) const {
  for (const DialogData& dialog : _dialogs) {
    if (dialog.name == name) return dialog.view.Get();
  }
  return nullptr;
}

void DialogsController::PlaySound(const char* name) const {
  // Scenes without the sound service (tests, tools) stay silent.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

TaskPtr DialogsController::ShowDialog(const std::string& name, bool waitForOtherClose) {
  // Looked up before the flags are set, so an unknown name leaves no stuck state behind.
  View* view = FindDialog(name);
  if (!view) throw std::runtime_error("Dialog not found");
  _busy = true;
  _anyDialogVisible = true;

  if (_visibleDialogs.empty()) {
    std::erase(_dialogsQueue, name);
    if (View* hover = _hoverView.Get()) hover->Show()->Execute(TaskContext::Global);
  } else if (waitForOtherClose) {
    if (std::find(_dialogsQueue.begin(), _dialogsQueue.end(), name) == _dialogsQueue.end()) {
      _dialogsQueue.push_back(name);
    }
    return nullptr;
  }

  BringInFront(*view);
  _visibleDialogs.emplace_back(view);
  if (_interfaceController) _interfaceController->RegisterPopup(this);
  PlaySound("DialogShow");

  engine::Handle<DialogsController> self(this);
  return view->Show()
      ->OnComplete([self] {
        if (DialogsController* dialogs = self.Get()) dialogs->_busy = false;
      })
      ->Execute(TaskContext::Global);
}

TaskPtr DialogsController::CloseDialog(const std::string& name) {
  View* view = FindDialog(name);
  if (!view) throw std::runtime_error("Dialog not found");
  for (std::size_t i = _visibleDialogs.size(); i-- > 0;) {
    if (_visibleDialogs[i].Get() == view) return Close(i);
  }
  return nullptr;
}

TaskPtr DialogsController::Close(std::size_t index) {
  _busy = true;
  View* view = _visibleDialogs[index].Get();
  _visibleDialogs.erase(_visibleDialogs.begin() + static_cast<std::ptrdiff_t>(index));
  // A destroyed view is dropped on the way.
  std::erase_if(_visibleDialogs, [](const engine::Handle<View>& dialog) { return !dialog; });
  TaskPtr hide = view->Hide();
  if (_visibleDialogs.empty()) {
    if (View* hover = _hoverView.Get()) hover->Hide()->Execute(TaskContext::Global);
  }
  if (_interfaceController) _interfaceController->RemovePopup(this);
  PlaySound("DialogHide");

  engine::Handle<DialogsController> self(this);
  return hide
      ->OnComplete([self] {
        DialogsController* dialogs = self.Get();
        if (!dialogs) return;
        dialogs->_busy = false;
        dialogs->_anyDialogVisible = false;
        dialogs->CheckDialogsQueue();
      })
      ->Execute(TaskContext::Global);
}

void DialogsController::CheckDialogsQueue() {
  if (_dialogsQueue.empty()) return;
  // Taken off the queue here, not only when it lands on an empty stack: a queued dialog shown
  // over another one would otherwise come back once it is closed.
  const std::string name = _dialogsQueue.front();
  _dialogsQueue.erase(_dialogsQueue.begin());
  ShowDialog(name, false);
}

void DialogsController::BringInFront(View& view) {
  // The dialog shown last is the one in front, for the eye and the finger as for the back key:
  // one shown over a dialog that lies later among the siblings (the diary under the level's end)
  // would otherwise be drawn behind it, and touches would reach neither.
  engine::SceneObject* object = view.Owner();
  int front = -1;
  for (const engine::Handle<View>& shown : _visibleDialogs) {
    const View* other = shown.Get();
    if (other && other != &view && other->Owner()->Parent() == object->Parent()) {
      front = std::max(front, other->Owner()->SiblingIndex());
    }
  }
  if (front > object->SiblingIndex()) object->SetSiblingIndex(front);
}

bool DialogsController::DialogOpened(const std::string& name) {
  if (_visibleDialogs.empty()) return false;
  const View* top = _visibleDialogs.back().Get();
  return top && top->Owner()->Name() == name;
}

bool DialogsController::AcceptsPress(const engine::SceneObject& object) const {
  for (const engine::SceneObject* o = &object; o; o = o->Parent()) {
    for (const DialogData& dialog : _dialogs) {
      const View* view = dialog.view.Get();
      if (view && view->Owner() == o) return !_visibleDialogs.empty() && _visibleDialogs.back().Get() == view;
    }
  }
  return true;
}

std::string DialogsController::TopDialogName() const {
  if (_visibleDialogs.empty()) return {};
  const View* top = _visibleDialogs.back().Get();
  return top ? top->Owner()->Name() : std::string();
}

void DialogsController::HidePopup() {
  while (!_visibleDialogs.empty() && !_visibleDialogs.back()) _visibleDialogs.pop_back();
  if (_visibleDialogs.empty()) {
    // Left on the layer stack under another layer when its dialog closed: step off now instead
    // of failing on every later back press.
    if (_interfaceController) _interfaceController->RemovePopup(this);
    return;
  }
  const std::string topName = _visibleDialogs.back()->Owner()->Name();
  // These two must be answered with their own buttons.
  if (topName == "PrivacyPolicy" || topName == "LevelComplete") return;
  Close(_visibleDialogs.size() - 1);
}

bool DialogsController::SupportTriggerType(InterfaceTriggerType triggerType) {
  return triggerType == InterfaceTriggerType::Escape;
}

}  // namespace BriskoGames::NolvexProject
