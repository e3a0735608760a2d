#pragma once
// The two dialogs that trade a rewarded video for help: "Hint" shows the open popup's solution,
// "Shop" earns crystals. Their handlers are bound to the dialogs' buttons in scene data.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/ui_text.h"

namespace BriskoGames::NolvexProject {

class IAdsController;
class IDialogsController;
class ITranslationsController;

class HintDialogController final : public engine::Component {
 public:
  void Start() override;

  void OnClose();
  // Closes the dialog, then plays the video; the hint comes when the video closes.
  void OnShow();

 private:
  friend void RegisterDialogTypes();

  // The hint is given when the video leaves the screen, watched to its end or not. With no video
  // loaded the ads service calls nothing back, so no hint is given.
  void ShowHintVideo();

  IAdsController* _adsController = nullptr;
  IDialogsController* _dialogsController = nullptr;
};

class StoreDialogController final : public engine::Component {
 public:
  void Awake() override;
  // Refreshes the video offer and its reward text each time the shop is shown.
  void OnEnable() override;

  void OnClose();
  void PurchaseCrystalsFew();

 private:
  friend void RegisterDialogTypes();

  IDialogsController* _dialogsController = nullptr;
  IAdsController* _adsController = nullptr;
  engine::Handle<engine::SceneObject> _videoOffer;  // optional; up only while a video is ready
  ITranslationsController* _translationsController = nullptr;
  engine::Handle<engine::UiText> _fewRewardLabel;
};

// Makes every dialog controller of the game's small dialogs known to scene data, with their
// scene-set fields and their button handlers as call-list operations: "HintDialogController",
// "StoreDialogController", "SettingsDialogController", "PrivacyPolicyDialogController",
// "LevelsDialogController", "LevelButton", "HelpDialogController", "InformationDialogController",
// "EntityDescriptionDialogController", "ConsentDialogController", "RateDialogController"
// (Rate takes the number of stars) and "UIMarketLink". Needs the interface types
// (engine::RegisterUiTypes) and the actor (RegisterViewTypes) registered first; calling again is
// harmless.
void RegisterDialogTypes();

}  // namespace BriskoGames::NolvexProject
