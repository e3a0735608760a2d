/*
 * Binds the screen switcher, the dialog stack and their list entries to scene-data names. Small
 * lambdas stand between scene calls and the C++ methods, fixing arguments and dropping results
 * that a scene call has no use for.
 */
#include <string>

#include "engine/type_registry.h"
#include "ui/dialogs_controller.h"
#include "ui/interface_controller.h"
#include "ui/screens_controller.h"
#include "ui/shell_types.h"
#include "ui/ui_controller.h"

namespace BriskoGames::NolvexProject {

void RegisterShellTypes() {
  using engine::TypeRegistry;
  // These are the entries of ScreensController::_screens. Start uses the initial flag and Switch
  // looks the name up.
  TypeRegistry::Struct<ScreenData>("ScreenData")
      .Field("name", &ScreenData::name)
      .Field("initial", &ScreenData::initial)
      .Field("screen", &ScreenData::screen);
  // Switch returns a task, which the lambda drops: a scene call starts the switch and cannot wait
  // for it. An unknown name still throws.
  TypeRegistry::Component<ScreensController>("ScreensController")
      .Field("_screens", &ScreensController::_screens)
      .Method("Switch", [](ScreensController& screens, const std::string& name) { screens.Switch(name); });

  TypeRegistry::Struct<DialogData>("DialogData").Field("name", &DialogData::name).Field("view", &DialogData::view);
  // Scene buttons never wait for other dialogs to close.
  TypeRegistry::Component<DialogsController>("DialogsController")
      .Field("_hoverView", &DialogsController::_hoverView)
      .Field("_dialogs", &DialogsController::_dialogs)
      .Method("ShowDialog",
              [](DialogsController& dialogs, const std::string& name) { dialogs.ShowDialog(name, false); })
      .Method("CloseDialog", [](DialogsController& dialogs, const std::string& name) { dialogs.CloseDialog(name); });

  TypeRegistry::Component<InterfaceController>("InterfaceController");
  TypeRegistry::Component<UIController>("UIController");
}

}  // namespace BriskoGames::NolvexProject
