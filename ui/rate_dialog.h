#pragma once
// The rating prompt: five stars; a high rating leads to the store page, a low one to a mail to
// the developers. Later moves the prompt on by some levels. And the store link that any screen
// may carry.
#include <string>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class IDialogsController;
class IPreferencesController;

class RateDialogController final : public engine::Component {
 public:
  // The mail goes to the support address (link settings) as "mailto:{0}?subject={1}".
  static constexpr const char* kMailSubject = "Bug Report";

  // The game's page in the app store (link settings).
  static const std::string& MARKET_LINK();

  void Start() override;
  // Back to the stars each time the dialog is shown.
  void OnEnable() override;

  // 4 or 5 stars: the thanks tab; fewer: the mail tab. A number outside 1..5 counts as the
  // nearest of them.
  void Rate(int stars);
  // Both count as rated, also when the phone refuses the address (it is logged).
  void RateOnMarket();
  void Email();
  void Later();

 private:
  friend void RegisterDialogTypes();

  static void SetActive(const engine::Handle<engine::SceneObject>& tab, bool active);

  IDialogsController* _dialogsController = nullptr;
  IPreferencesController* _preferencesController = nullptr;
  engine::Handle<engine::SceneObject> _tabRate;
  engine::Handle<engine::SceneObject> _tabThanks;
  engine::Handle<engine::SceneObject> _tabEmail;
};

// Opens an app's page in the store on a click.
class UIMarketLink final : public engine::Component, public engine::IPointerClickHandler {
 public:
  static constexpr const char* kFormat = "market://details?id={0}&referrer=utm_source%3D{1}";

  // The address a click opens; both values are percent-encoded into it.
  std::string Address() const;
  void OnPointerClick(const engine::PointerEventData& data) override;

  std::string bundleId;
  std::string utmSource;
};

}  // namespace BriskoGames::NolvexProject
