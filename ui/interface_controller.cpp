#include "ui/interface_controller.h"

#include <exception>

#include "engine/ads_sdk.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui_canvas.h"

namespace BriskoGames::NolvexProject {

float InterfaceController::ScaleFor(int screenWidth, int screenHeight) {
  // The main camera's aspect is the screen's. Compared in integers so that the reference aspect
  // itself (9:16) counts as narrow.
  const bool wide =
      static_cast<long long>(screenWidth) * kReferenceHeight > static_cast<long long>(screenHeight) * kReferenceWidth;
  return wide ? static_cast<float>(screenHeight) / kReferenceHeight : static_cast<float>(screenWidth) / kReferenceWidth;
}

void InterfaceController::Awake() {
  // A rule rather than a number: the scaler asks it again whenever the window is resized.
  if (auto* scaler = GetComponent<engine::CanvasScaler>()) {
    scaler->SetScaleRule(&InterfaceController::ScaleFor);
  } else {
    engine::Log::Warning("InterfaceController on " + Owner()->Path() + " has no canvas scaler to set");
  }
}

void InterfaceController::LateUpdate() {
  if (!engine::Input::State().BackKeyUp()) return;
  // A full-screen ad is in front of every layer: the key leaves the ad (without its reward), as
  // on a phone, and the layers under it stay.
  if (engine::AdsSdk* ads = engine::AdsSdk::Current(); ads && ads->FullScreenAdShowing()) {
    ads->Dismiss();
    return;
  }
  if (_popups.empty()) return;
  // A failing layer must not stop the frame or the next back press.
  try {
    HidePopup(InterfaceTriggerType::Escape);
  } catch (...) {
    engine::Log::Exception("InterfaceController back key", std::current_exception());
  }
}

void InterfaceController::RegisterPopup(IInterfacePopup* popup) {
  _popups.push_back({popup, engine::Handle<IInterfacePopup>(popup)});
}

void InterfaceController::RemovePopup(IInterfacePopup* popup) {
  if (!_popups.empty() && _popups.back().popup == popup) _popups.pop_back();
}

void InterfaceController::HidePopup(InterfaceTriggerType triggerType) {
  if (_popups.empty()) return;
  const Layer top = _popups.back();
  if (top.handle.IsStale()) {
    // Destroyed without removing itself; it can never close, so it must not block the rest.
    engine::Log::Warning("InterfaceController: a destroyed layer was on top; dropped");
    _popups.pop_back();
    return;
  }
  if (top.popup && top.popup->SupportTriggerType(triggerType)) top.popup->HidePopup();
}

std::vector<IInterfacePopup*> InterfaceController::Popups() const {
  std::vector<IInterfacePopup*> out;
  out.reserve(_popups.size());
  for (const Layer& layer : _popups) out.push_back(layer.popup);
  return out;
}

}  // namespace BriskoGames::NolvexProject
