/*
 * Runs the hint and shop dialogs, which both ask the ads service for a rewarded video but hang
 * their gain on different callbacks. The shop uses the first, called for the reward, and the hint
 * uses the second, called when the video closes. Those callbacks capture nothing and look services
 * up when they run, so they work after the dialog is gone.
 */
#include "ui/hint_dialogs.h"

#include <stdexcept>
#include <string>

#include "core/ads_controller.h"
#include "core/config.h"
#include "core/context.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/analytics.h"
#include "engine/log.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kHintDialog = "Hint";
constexpr const char* kShopDialog = "Shop";
// The ads SDK in use, as numbered in the analytics' standard list of networks.
constexpr int kAdsNetwork = 6;

void TriggerShowHint() {
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  // A missing service costs the player the hint but must not break the video's closing callback,
  // so it is logged and not thrown.
  if (!popups) {
    engine::Log::Warning("HintDialogController: no popups service to give the hint");
    return;
  }
  popups->TriggerShowHint();
}

// Read at the moment of use: the tunables may change while the game runs.
int FewCrystalsReward() {
  // The shop label and the payout each call this. If the tunable goes from 10 to 15 while the
  // video plays, the label said 10 and 15 are added.
  Config* config = Context::Resolve<Config>();
  if (!config) throw std::runtime_error("StoreDialogController: no Config registered");
  return config->FewCrystalsReward();
}

}  // namespace

// ---- HintDialogController ----

void HintDialogController::Start() {
  _adsController = Context::Resolve<IAdsController>();
  _dialogsController = Context::Resolve<IDialogsController>();
}

void HintDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kHintDialog);
}

void HintDialogController::OnShow() {
  // The dialog may be destroyed during its hide transition, so the callback holds a handle and not
  // `this`.
  engine::Handle<HintDialogController> self(this);
  TaskPtr close = Context::Resolve(_dialogsController).CloseDialog(kHintDialog);
  if (!close) return;  // not open: nothing was asked for
  close->OnComplete([self] {
    if (HintDialogController* dialog = self.Get()) dialog->ShowHintVideo();
  });
}

void HintDialogController::ShowHintVideo() {
  Context::Resolve(_adsController).ShowRewardedVideo({}, [] { TriggerShowHint(); });
}

// ---- StoreDialogController ----

void StoreDialogController::Awake() {
  // Looked up in Awake and not in Start, because OnEnable uses two of these and the first enable
  // can come before Start.
  _dialogsController = Context::Resolve<IDialogsController>();
  _adsController = Context::Resolve<IAdsController>();
  _translationsController = Context::Resolve<ITranslationsController>();
}

void StoreDialogController::OnEnable() {
  // Readiness is checked only here, so the offer does not change while the shop stays open.
  // Without an ads service it is hidden.
  if (engine::SceneObject* offer = _videoOffer.Get()) {
    offer->SetActive(_adsController && _adsController->RewardedVideoReady());
  }
  if (engine::UiText* label = _fewRewardLabel.Get(); label && _translationsController) {
    label->SetText(FormatTranslatedText(*_translationsController, std::string(TranslationKeys::ShopFewReward),
                                        FewCrystalsReward()));
  }
}

void StoreDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog(kShopDialog);
}

// Unlike HintDialogController::OnShow, this asks for the video at once, without waiting for the
// close task.
void StoreDialogController::PurchaseCrystalsFew() {
  Context::Resolve(_dialogsController).CloseDialog(kShopDialog);
  // The reward is counted through the services, not this dialog, which may be gone by then.
  Context::Resolve(_adsController)
      .ShowRewardedVideo(
          [] {
            IPreferencesController* preferences = Context::Resolve<IPreferencesController>();
            if (!preferences) {
              engine::Log::Error("StoreDialogController: no preferences service; the video's crystals are lost");
              return;
            }
            // The crystals are added before the completed ad is reported; without preferences
            // neither happens.
            AddCrystals(*preferences, FewCrystalsReward());
            engine::Analytics::AdComplete(true, kAdsNetwork);
          },
          {});
  engine::Analytics::AdStart(true, kAdsNetwork);
}

}  // namespace BriskoGames::NolvexProject
