/*
 * Binds the dialog controllers, the level button and the market link to the names scene data knows
 * them by. A chain opens with the component's name, then adds the members a scene may fill in and
 * the handlers its buttons may call. The strings are the contract: a C++ member can be renamed by
 * changing the pointer alone, but a changed string no longer matches scenes that use the old one.
 */
#include "engine/type_registry.h"
#include "ui/hint_dialogs.h"
#include "ui/rate_dialog.h"
#include "ui/small_dialogs.h"

namespace BriskoGames::NolvexProject {

// LevelsDialogController and LevelButton keep their bound fields private and declare this function
// a friend; without that line the member pointers would not compile.
void RegisterDialogTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Component<HintDialogController>("HintDialogController")
      .Method("OnClose", &HintDialogController::OnClose)
      .Method("OnShow", &HintDialogController::OnShow);
  TypeRegistry::Component<StoreDialogController>("StoreDialogController")
      .Field("_videoOffer", &StoreDialogController::_videoOffer)
      .Field("_fewRewardLabel", &StoreDialogController::_fewRewardLabel)
      .Method("OnClose", &StoreDialogController::OnClose)
      .Method("PurchaseCrystalsFew", &StoreDialogController::PurchaseCrystalsFew);

  TypeRegistry::Component<SettingsDialogController>("SettingsDialogController")
      .Method("OnClose", &SettingsDialogController::OnClose)
      .Method("OnSwitchLanguage", &SettingsDialogController::OnSwitchLanguage)
      .Method("OnReadPrivacyPolicy", &SettingsDialogController::OnReadPrivacyPolicy);
  TypeRegistry::Component<PrivacyPolicyDialogController>("PrivacyPolicyDialogController")
      .Method("OnAgree", &PrivacyPolicyDialogController::OnAgree)
      .Method("OnReadPrivacyPolicy", &PrivacyPolicyDialogController::OnReadPrivacyPolicy);
  // BuildButtons throws without _content and loads its buttons from the two template paths, so
  // these three are bound as Required. The layout numbers have defaults in the class: 4 columns,
  // spacing 20, padding 24.
  TypeRegistry::Component<LevelsDialogController>("LevelsDialogController")
      .Required("_content", &LevelsDialogController::_content)
      .Required("_levelButtonTemplate", &LevelsDialogController::_levelButtonTemplate)
      .Required("_comicButtonTemplate", &LevelsDialogController::_comicButtonTemplate)
      .Field("_columns", &LevelsDialogController::_columns)
      .Field("_spacing", &LevelsDialogController::_spacing)
      .Field("_padding", &LevelsDialogController::_padding)
      .Method("OnClose", &LevelsDialogController::OnClose);
  // For buttons built by the level list, SetLevelId replaces whatever _levelId the template
  // carries.
  TypeRegistry::Component<LevelButton>("LevelButton")
      .Field("_levelId", &LevelButton::_levelId)
      .Field("_markActor", &LevelButton::_markActor)
      .Field("_disabledSprite", &LevelButton::_disabledSprite)
      .Field("_activeSprite", &LevelButton::_activeSprite)
      .Method("OnPlay", &LevelButton::OnPlay);
  TypeRegistry::Component<HelpDialogController>("HelpDialogController")
      .Method("OnClose", &HelpDialogController::OnClose);
  // _contentTransform is the parent SetInfo builds under; SetInfo throws while it is unset.
  TypeRegistry::Component<InformationDialogController>("InformationDialogController")
      .Field("_contentTransform", &InformationDialogController::_contentTransform)
      .Method("OnClose", &InformationDialogController::OnClose);
  // SetText throws while _descriptionMesh is unset.
  TypeRegistry::Component<EntityDescriptionDialogController>("EntityDescriptionDialogController")
      .Field("_descriptionMesh", &EntityDescriptionDialogController::_descriptionMesh)
      .Method("OnClose", &EntityDescriptionDialogController::OnClose);
  // The class adds no members of its own, so the name is all there is to bind.
  TypeRegistry::Component<ConsentDialogController>("ConsentDialogController");

  TypeRegistry::Component<RateDialogController>("RateDialogController")
      .Field("_tabRate", &RateDialogController::_tabRate)
      .Field("_tabThanks", &RateDialogController::_tabThanks)
      .Field("_tabEmail", &RateDialogController::_tabEmail)
      .Method("Rate", &RateDialogController::Rate)
      .Method("RateOnMarket", &RateDialogController::RateOnMarket)
      .Method("Email", &RateDialogController::Email)
      .Method("Later", &RateDialogController::Later);
  TypeRegistry::Component<UIMarketLink>("UIMarketLink")
      .Field("bundleId", &UIMarketLink::bundleId)
      .Field("utmSource", &UIMarketLink::utmSource);
}

}  // namespace BriskoGames::NolvexProject
