#pragma once
// The popup service: opens and closes the room's close-up popups, one at a time. While a popup
// is open the scene camera stays dimmed with its input locked, the dim panel shows behind the
// popup, and the service is a back-key layer that closes the popup unless it is in transition.
#include <vector>

#include "core/interface.h"
#include "core/popups.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class Actor;
class IDialogsController;
class IInformationDialogController;
class ISceneCameraController;
class Popup;
class View;

// On "/UI/Screens/Game/Popups".
class PopupsController final : public engine::Component, public IPopupsController, public IInterfacePopup {
 public:
  static void Describe(engine::TypeBuilder<PopupsController>& type);

  void Start() override;

  Popup* ActivePopup() override;
  bool ShowingPopup() override { return !_popups.empty(); }
  // The popup already open: a task that completes by itself, and nothing else. Another one open:
  // it is replaced, and the returned task is the new popup's show, run once the old one has hidden.
  TaskPtr ShowPopup(Popup* popup) override;
  // No popup open: a task that completes by itself.
  TaskPtr ClosePopup() override;
  // For a level load: forgets the popups and hides the panel at once; the camera and the
  // back-key layers are the load's business.
  void Reset() override;

  // The back key closes the open popup unless it is in transition.
  void HidePopup() override;
  bool SupportTriggerType(InterfaceTriggerType triggerType) override {
    return triggerType == InterfaceTriggerType::Escape;
  }

  // Scene buttons: close, help, hint. Help and the hint's trigger need an open popup (and the
  // trigger one with an IHint); without it they only log a warning.
  void OnClosePopup() { HidePopup(); }
  void ShowHelp();
  void ShowHint();
  void TriggerShowHint() override;

 private:
  // Resolved at start, and on first use when a popup is asked for before the first frame.
  IDialogsController& Dialogs();
  ISceneCameraController& Camera();
  IInformationDialogController& InformationDialog();
  IInterfaceController& Interface();
  View& Panel() const;

  engine::Handle<View> _panel;
  engine::Handle<Actor> _infoButtonActor;
  engine::Handle<Actor> _hintButtonActor;
  IDialogsController* _dialogsController = nullptr;
  ISceneCameraController* _sceneCameraController = nullptr;
  IInformationDialogController* _informationDialogController = nullptr;
  std::vector<engine::Handle<Popup>> _popups;  // never deeper than one
  IInterfaceController* _interfaceController = nullptr;
};

// Makes "Popup" and "PopupsController" and their call-list operations known to scene data. Call
// once at start-up, after RegisterViewTypes(); the hint stage asset loader may come later, as
// long as it is there before a scene that names a stage is read.
void RegisterPopupTypes();

}  // namespace BriskoGames::NolvexProject
