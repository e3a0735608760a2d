#pragma once
// The back-key layer stack's interfaces. They live in core so that the start-up table can
// register the shell's services; the components that implement them live in ui/ and
// level_framework/.
namespace BriskoGames::NolvexProject {

enum class InterfaceTriggerType {
  Escape = 0,  // the back key was released
  Tap = 1,     // a click on the scene that no scene object took
};

// A closable layer: the dialog stack, the room's popups, a tutorial record, a talking character.
class IInterfacePopup {
 public:
  virtual ~IInterfacePopup() = default;
  virtual void HidePopup() = 0;
  virtual bool SupportTriggerType(InterfaceTriggerType triggerType) = 0;
};

class IInterfaceController {
 public:
  virtual ~IInterfaceController() = default;
  virtual void RegisterPopup(IInterfacePopup* popup) = 0;
  // Pops the top layer only when it is `popup`.
  virtual void RemovePopup(IInterfacePopup* popup) = 0;
  // Asks the top layer to close when it accepts the trigger.
  virtual void HidePopup(InterfaceTriggerType triggerType) = 0;
};

}  // namespace BriskoGames::NolvexProject
