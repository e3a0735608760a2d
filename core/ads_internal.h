#pragma once
// A button's promotion link: the scene binds OnAdsButtonPressed to a button, and the phone opens
// the link in its browser or store.
#include <string>

#include "engine/component.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class InternalAdsController final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<InternalAdsController>& type) {
    type.Field("_androidLinkUrl", &InternalAdsController::_androidLinkUrl)
        .Method("OnAdsButtonPressed", &InternalAdsController::OnAdsButtonPressed);
  }

  void OnAdsButtonPressed();

  const std::string& AndroidLinkUrl() const { return _androidLinkUrl; }

 private:
  std::string _androidLinkUrl;
};

// Makes the ads components known to scene data by name: "InternalAdsController".
void RegisterAdsTypes();

}  // namespace BriskoGames::NolvexProject
