/*
 * Passes the link filled in from scene data to the engine's activity when the button is pressed.
 */
#include "core/ads_internal.h"

#include "engine/activity.h"

namespace BriskoGames::NolvexProject {

void InternalAdsController::OnAdsButtonPressed() {
  engine::Activity::OpenUrl(_androidLinkUrl);
}

void RegisterAdsTypes() {
  engine::TypeRegistry::Component<InternalAdsController>("InternalAdsController");
}

}  // namespace BriskoGames::NolvexProject
