/*
 * Loads the ad unit ids from JSON and puts ads on screen through one of two adapters chosen at
 * start-up. In the network adapter, SDK initialisation triggers the first requests, and each
 * closed interstitial or rewarded video runs the caller's stored handler and then requests the
 * next one. PerformInterstitial raises a counter that ShowInterstitial checks, and showing either
 * kind sets it back to 0. Callbacks given to the SDK hold only a weak reference to _alive, so they
 * do nothing once the adapter is destroyed.
 */
#include "core/ads_controller.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "engine/ads_sdk.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace BriskoGames::NolvexProject {

// ---- AdsSettings ----

AdsSettings AdsSettings::Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("ads settings " + file.string() + ": cannot open the file");
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("ads settings " + file.string() + ": " + e.what());
  }
  // contains is asked before j[key] because operator[] on a non-const json object would insert a
  // missing key as null. An empty string passes.
  auto text = [&](const char* key) -> std::string {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
      throw std::runtime_error("ads settings " + file.string() + ": \"" + key + "\" must be a string");
    return j[key].get<std::string>();
  };
  AdsSettings s;
  s.bannerUnitId = text("bannerUnitId");
  s.interstitialUnitId = text("interstitialUnitId");
  s.rewardedVideoUnitId = text("rewardedVideoUnitId");
  // Optional: without the key the list stays empty. j is known to be an object here, or the first
  // text call would have thrown.
  if (j.contains("testDeviceIds")) {
    const auto& ids = j["testDeviceIds"];
    bool ok = ids.is_array();
    // Stops at the first entry that is not a string, so ["a", 5] fails at index 1. Checking first
    // keeps the conversion below from throwing an error that does not name the file.
    for (std::size_t i = 0; ok && i < ids.size(); ++i) ok = ids[i].is_string();
    if (!ok)
      throw std::runtime_error("ads settings " + file.string() + ": \"testDeviceIds\" must be a list of strings");
    s.testDeviceIds = ids.get<std::vector<std::string>>();
  }
  return s;
}

AdsSettings AdsSettings::FromAssets() {
  try {
    return Read(engine::Assets::Resolve(kAssetPath));
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(e.what()) + "; ads are off");
    return {};
  }
}

// ---- DebugAdsController ----

void DebugAdsController::ShowBanner() {
  engine::Log::Info("Show banner");
}

void DebugAdsController::HideBanner() {
  engine::Log::Info("Hide banner");
}

void DebugAdsController::ShowRewardedVideo(Action onComplete, Action onClosed) {
  engine::Log::Info("Watch rewarded video ad");
  if (onComplete) onComplete();
  if (onClosed) onClosed();
}

void DebugAdsController::ShowInterstitial(Action onComplete) {
  if (onComplete) onComplete();
}

// ---- AdNetworkController ----

const int32_t AdNetworkController::INTERSTITIAL_FREQUENTY = 3;

AdNetworkController::AdNetworkController(AdsSettings settings, engine::AdsSdk* sdk)
    : _settings(std::move(settings)),
      _sdk(sdk),
      _onInterstitialClosedHandler([] {}),
      _onRewardedVideoClosedHandler([] {}),
      _onRewardedVideoCompleteHandler([] {}) {
  // Returning here leaves the three ad pointers null. The ready checks and the banner calls test
  // them, so none of them reaches the null SDK.
  if (!_sdk) {
    engine::Log::Error("AdNetworkController: no ads SDK is installed; ads are off");
    return;
  }
  // Set before Initialize, so the requests made from its callback already run with the test
  // devices.
  _sdk->SetRequestConfiguration(engine::RequestConfiguration{_settings.testDeviceIds});
  // The token is captured weakly: a shared copy would keep it from expiring, and the check would
  // always pass.
  _sdk->Initialize([alive = std::weak_ptr<char>(_alive), this] {
    if (alive.expired()) return;
    RequestBanner();
    RequestInterstitial();
    RequestRewardedVideo();
  });
}

AdNetworkController::~AdNetworkController() = default;

// The check and the call are two steps, so this holds only while the callbacks and the destructor
// run on the same thread.
Action AdNetworkController::Guard(void (AdNetworkController::*step)()) {
  return [alive = std::weak_ptr<char>(_alive), this, step] {
    if (!alive.expired()) (this->*step)();
  };
}

void AdNetworkController::RequestBanner() {
  _bannerAd = std::make_unique<engine::BannerView>(*_sdk, _settings.bannerUnitId, engine::AdSize::SmartBanner,
                                                   engine::AdPosition::Bottom);
  _bannerAd->LoadAd(engine::AdRequest{});
}

// Builds a new ad object for each request, so the closed handler has to be set again each time,
// before loading starts.
void AdNetworkController::RequestInterstitial() {
  _interstitialAd = std::make_unique<engine::InterstitialAd>(*_sdk, _settings.interstitialUnitId);
  _interstitialAd->SetOnClosed(Guard(&AdNetworkController::OnInterstitialClosed));
  _interstitialAd->LoadAd(engine::AdRequest{});
}

void AdNetworkController::RequestRewardedVideo() {
  // The SDK's video object is fetched and given its handlers once; later calls only load it again.
  if (!_rewardedVideoAd) {
    _rewardedVideoAd = _sdk->RewardedVideo();
    _rewardedVideoAd->SetOnClosed(Guard(&AdNetworkController::OnRewardedVideoClosed));
    Action reward = Guard(&AdNetworkController::OnRewardedVideoReward);
    // The reward's amount and type are not used.
    _rewardedVideoAd->SetOnRewarded([reward](const engine::Reward&) { reward(); });
  }
  _rewardedVideoAd->LoadAd(engine::AdRequest{}, _settings.rewardedVideoUnitId);
}

bool AdNetworkController::RewardedVideoReady() const {
  return _rewardedVideoAd && _rewardedVideoAd->IsLoaded();
}

bool AdNetworkController::InterstitialReady() const {
  return _interstitialAd && _interstitialAd->IsLoaded();
}

void AdNetworkController::ShowBanner() {
  if (_bannerAd) _bannerAd->Show();
}

void AdNetworkController::HideBanner() {
  if (_bannerAd) _bannerAd->Hide();
}

void AdNetworkController::ShowRewardedVideo(Action onComplete, Action onClosed) {
  if (!RewardedVideoReady()) return;
  // A video counts as a break too: the next interstitial is again three chances away.
  _interstitialCounter = 0;
  // Both handlers are stored before Show, so they are in place whenever the SDK calls back.
  _onRewardedVideoClosedHandler = std::move(onClosed);
  _onRewardedVideoCompleteHandler = std::move(onComplete);
  _rewardedVideoAd->Show();
}

void AdNetworkController::ShowInterstitial(Action onComplete) {
  // At a count of 2 the caller goes on at once. At 3 with no ad loaded it also goes on, but the
  // count stays, so the next call can show one without further chances.
  if (_interstitialCounter < INTERSTITIAL_FREQUENTY || !InterstitialReady()) {
    if (onComplete) onComplete();
    return;
  }
  _interstitialCounter = 0;
  _onInterstitialClosedHandler = std::move(onComplete);
  _interstitialAd->Show();
}

// From 0 the answers are false, false, true, and they stay true until a shown ad resets the
// counter.
bool AdNetworkController::PerformInterstitial() {
  _interstitialCounter += 1;
  return _interstitialCounter >= INTERSTITIAL_FREQUENTY;
}

void AdNetworkController::OnInterstitialClosed() {
  // Copied first: the handler may show the next ad and replace itself.
  Action handler = _onInterstitialClosedHandler;
  if (handler) handler();
  _interstitialAd.reset();
  RequestInterstitial();
}

void AdNetworkController::OnRewardedVideoClosed() {
  Action handler = _onRewardedVideoClosedHandler;
  if (handler) handler();
  RequestRewardedVideo();
}

void AdNetworkController::OnRewardedVideoReward() {
  // Only the reward is handled here; the next load is left to OnRewardedVideoClosed.
  Action handler = _onRewardedVideoCompleteHandler;
  if (handler) handler();
}

std::shared_ptr<IAdsController> CreateAdsController() {
  // The settings file is read only on the network path, so a development run does not need one.
  if (engine::Application::IsDevEnvironment()) return std::make_shared<DebugAdsController>();
  return std::make_shared<AdNetworkController>(AdsSettings::FromAssets(), engine::AdsSdk::Current());
}

}  // namespace BriskoGames::NolvexProject
