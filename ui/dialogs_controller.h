#pragma once
// The dialog stack: named dialogs shown one above the other over the current screen, behind one
// shared backdrop, with a queue of dialogs that wait until none is visible. While a dialog is up
// the stack is a back-key layer.
#include <cstddef>
#include <string>
#include <vector>

#include "core/interface.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// One entry of the dialog list, set in the scene.
struct DialogData {
  std::string name;  // what ShowDialog is called with
  engine::Handle<View> view;
};

class DialogsController final : public engine::Component, public IDialogsController, public IInterfacePopup {
 public:
  DialogsController();

  // The last one created; null once it is gone.
  static DialogsController* Default();

  void Awake() override;
  void Start() override;

  // Throws std::runtime_error "Dialog not found" for a name not in the list; the flags are then
  // as they were before the call.
  TaskPtr ShowDialog(const std::string& name, bool waitForOtherClose) override;
  // Closes the named dialog (a list name, as ShowDialog takes) wherever it is in the stack. A
  // dialog that is not shown, or is already hiding, is left alone: no task, nothing changes.
  // Throws std::runtime_error "Dialog not found" for a name not in the list, changing nothing.
  TaskPtr CloseDialog(const std::string& name) override;
  bool DialogOpened(const std::string& name) override;
  // Whether a press on `object` may act now: it lies in none of the listed dialogs, or in the one
  // in front. A dialog behind another, hiding or hidden takes no presses, so a press that lands
  // as its dialog closes is dropped rather than acting on whatever is shown then.
  bool AcceptsPress(const engine::SceneObject& object) const;
  // The object name of the dialog in front; empty when none is visible.
  std::string TopDialogName() const;
  bool Busy() const override { return _busy; }
  bool AnyDialogVisible() const override { return _anyDialogVisible; }

  // The back key closes the top dialog, except the two that must be answered.
  void HidePopup() override;
  bool SupportTriggerType(InterfaceTriggerType triggerType) override;

 private:
  friend void RegisterShellTypes();

  View* FindDialog(const std::string& name) const;
  // Takes the visible dialog at `index` off the stack and runs its hide transition.
  TaskPtr Close(std::size_t index);
  void CheckDialogsQueue();
  void PlaySound(const char* name) const;

  static engine::Handle<DialogsController> _default;
  engine::Handle<View> _hoverView;
  void BringInFront(View& view);
  std::vector<DialogData> _dialogs;
  std::vector<engine::Handle<View>> _visibleDialogs;  // back = the dialog in front
  IInterfaceController* _interfaceController = nullptr;
  std::vector<std::string> _dialogsQueue;  // oldest first, no duplicates
  bool _busy = false;
  bool _anyDialogVisible = false;
};

}  // namespace BriskoGames::NolvexProject
