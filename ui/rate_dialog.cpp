/*
 * Runs the rating dialog and a separate store link that opens on a click. The dialog starts on the
 * stars tab, and Rate swaps it for the thanks or the mail tab. RateOnMarket, Email and Later each
 * close the dialog; the first two mark the player as rated, while Later raises the level stored
 * for the next prompt. Start must have run before these three, as it fetches the controllers they
 * use.
 */
#include "ui/rate_dialog.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/context.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/type_names.h"
#include "engine/activity.h"
#include "engine/format.h"
#include "engine/log.h"
#include "ui/link_settings.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kRateDialog = "Rate";

}  // namespace

// ---- RateDialogController ----

const std::string& RateDialogController::MARKET_LINK() {
  return LinkSettings::Load().marketLink;
}

void RateDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
  _preferencesController = Context::Resolve<IPreferencesController>();
}

// A tab whose handle yields no object is skipped.
void RateDialogController::SetActive(const engine::Handle<engine::SceneObject>& tab, bool active) {
  if (engine::SceneObject* object = tab.Get()) object->SetActive(active);
}

void RateDialogController::OnEnable() {
  SetActive(_tabRate, true);
  SetActive(_tabThanks, false);
  SetActive(_tabEmail, false);
}

void RateDialogController::Rate(int stars) {
  // For example, 0 becomes 1 and shows the mail tab, while 9 becomes 5 and shows the thanks tab.
  stars = std::clamp(stars, 1, 5);
  SetActive(_tabRate, false);
  if (stars > 3) {
    SetActive(_tabThanks, true);
  } else {
    SetActive(_tabEmail, true);
  }
}

void RateDialogController::RateOnMarket() {
  Context::Resolve(_dialogsController).CloseDialog(kRateDialog);
  Context::Resolve(_preferencesController).SetUserRated(true);
  // A refused address is logged by the opener; the player has rated all the same.
  engine::Activity::OpenUrl(MARKET_LINK());
}

void RateDialogController::Email() {
  Context::Resolve(_dialogsController).CloseDialog(kRateDialog);
  const std::string& support = LinkSettings::Load().supportEmail;
  // Without an address the phone would open a mail to nobody.
  if (support.empty()) {
    engine::Log::Warning("RateDialogController: no support mail address; no mail is opened");
  } else {
    engine::Activity::OpenMail(support, kMailSubject);
  }
  // Reached on both branches, so the player counts as rated even when no mail was opened.
  Context::Resolve(_preferencesController).SetUserRated(true);
}

void RateDialogController::Later() {
  IPreferencesController& preferences = Context::Resolve(_preferencesController);
  Config* config = Context::Resolve<Config>();
  // Checked before anything changes, so a throw leaves the stored level as it was and the dialog
  // open.
  if (!config) throw std::runtime_error("RateDialogController: no Config registered");
  // Counts from the stored level: 10 with a frequency of 5 gives 15.
  preferences.SetRateNotificationLevel(preferences.RateNotificationLevel() + config->RateFrequency());
  Context::Resolve(_dialogsController).CloseDialog(kRateDialog);
}

// ---- UIMarketLink ----

std::string UIMarketLink::Address() const {
  // The format already holds the inner equals sign as %3D, so the source stays part of the
  // referrer value.
  return engine::SafeFormat(kFormat, engine::Activity::PercentEncode(bundleId),
                            engine::Activity::PercentEncode(utmSource));
}

void UIMarketLink::OnPointerClick(const engine::PointerEventData&) {
  engine::Activity::OpenUrl(Address());
}

}  // namespace BriskoGames::NolvexProject
