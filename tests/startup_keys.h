#pragma once
// The keys that the registry's start-up table registers in this build, in table order. A later
// service adds its key here in its table position, and every start-up test follows.
#include <string>
#include <vector>

namespace BriskoGames::NolvexProject::Testing {

inline const std::vector<std::string>& StartUpKeys() {
  static const std::vector<std::string> keys = {
      "BriskoGames.NolvexProject.Config",
      "BriskoGames.NolvexProject.ITasksController",
      "BriskoGames.NolvexProject.IDataProcessor",
      "BriskoGames.NolvexProject.IPreferencesController",
      "BriskoGames.NolvexProject.IEventsController",
      "BriskoGames.NolvexProject.ITranslationsController",
      "BriskoGames.NolvexProject.IAudioController",
      "BriskoGames.NolvexProject.IPortalController",
      "BriskoGames.NolvexProject.ILevelsController",
      "BriskoGames.NolvexProject.IScreensController",
      "BriskoGames.NolvexProject.IDialogsController",
      "BriskoGames.NolvexProject.IGatesController",
      "BriskoGames.NolvexProject.IInventoryController",
      "BriskoGames.NolvexProject.IPopupsController",
      "BriskoGames.NolvexProject.ILevelsHelper",
      "BriskoGames.NolvexProject.ISceneCameraController",
      "BriskoGames.NolvexProject.ICharactersController",
      "BriskoGames.NolvexProject.IInformationDialogController",
      "BriskoGames.NolvexProject.IEntityDescriptionDialogController",
      "BriskoGames.NolvexProject.IDiaryDialogController",
      "BriskoGames.NolvexProject.ITutorialController",
      "BriskoGames.NolvexProject.IInterfaceController",
      "BriskoGames.NolvexProject.IHintsController",
      "BriskoGames.NolvexProject.IAdsController",
  };
  return keys;
}

}  // namespace BriskoGames::NolvexProject::Testing
