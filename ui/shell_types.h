#pragma once

namespace BriskoGames::NolvexProject {

// Makes the interface shell known to scene data: "ScreenData", "DialogData" and the components
// "ScreensController" (_screens), "DialogsController" (_hoverView, _dialogs),
// "InterfaceController" and "UIController", with the call-list operations
// ScreensController.Switch(name), DialogsController.ShowDialog(name) and
// DialogsController.CloseDialog(name). Calling again is harmless.
void RegisterShellTypes();

}  // namespace BriskoGames::NolvexProject
