/*
 * Describes the popup and its controller to the type registry: each Describe lists the fields and
 * methods reached by name, and RegisterPopupTypes adds the two component names.
 */
#include "engine/type_registry.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"

namespace BriskoGames::NolvexProject {

// The stage's asset loader is looked up when a file naming a stage is read, not here.
void Popup::Describe(engine::TypeBuilder<Popup>& type) {
  // hintStage is keyed without the leading underscore that the two fields before it carry.
  type.Field("_infoPrefab", &Popup::_infoPrefab)
      .Field("_nameTranslationKey", &Popup::_nameTranslationKey)
      .Field("hintStage", &Popup::hintStage)
      .Method("ShowPopupAsync", &Popup::ShowPopupAsync)
      .Method("HidePopupAsync", &Popup::HidePopupAsync);
}

void PopupsController::Describe(engine::TypeBuilder<PopupsController>& type) {
  type.Field("_panel", &PopupsController::_panel)
      .Field("_infoButtonActor", &PopupsController::_infoButtonActor)
      .Field("_hintButtonActor", &PopupsController::_hintButtonActor)
      .Method("OnClosePopup", &PopupsController::OnClosePopup)
      .Method("ShowHelp", &PopupsController::ShowHelp)
      .Method("ShowHint", &PopupsController::ShowHint)
      .Method("TriggerShowHint", &PopupsController::TriggerShowHint);
}

// Unlike RegisterLevelTypes, this calls no other registration function, so whoever calls it has to
// register the types these fields refer to.
void RegisterPopupTypes() {
  engine::TypeRegistry::Component<Popup>("Popup");
  engine::TypeRegistry::Component<PopupsController>("PopupsController");
}

}  // namespace BriskoGames::NolvexProject
