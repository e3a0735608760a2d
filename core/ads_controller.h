#pragma once
// The ads service: a banner at the bottom of the screen during play, an interstitial between
// levels every few level starts, and rewarded videos that the player chooses to watch.
//
// The game sees only IAdsController. The development environment (--dev) gets DebugAdsController,
// which logs and answers at once; otherwise AdNetworkController drives the ads SDK. Both are
// plain objects created at start-up and kept by the registry.
//
// Every callback runs on the main thread: the debug adapter's inside the call, the network
// adapter's from the SDK's frame hook in a later frame.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/action.h"

namespace engine {
class AdsSdk;
class BannerView;
class InterstitialAd;
class RewardedVideoAd;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class IAdsController {
 public:
  virtual ~IAdsController() = default;

  virtual bool RewardedVideoReady() const = 0;
  virtual bool InterstitialReady() const = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  // onComplete runs when the video was watched to the end, onClosed when it leaves the screen;
  // either may be empty. A video that is not loaded never calls back, so callers waiting for
  // onClosed check RewardedVideoReady first.
  virtual void ShowRewardedVideo(Action onComplete, Action onClosed) = 0;
  // onComplete runs when the interstitial closes, or at once when none is shown.
  virtual void ShowInterstitial(Action onComplete) = 0;
  // Counts one chance for an interstitial and answers whether one is due.
  virtual bool PerformInterstitial() = 0;
};

// The ad units of the build, read from a small settings file in the asset folder:
//   {"bannerUnitId": "...", "interstitialUnitId": "...", "rewardedVideoUnitId": "...",
//    "testDeviceIds": ["..."]}
struct AdsSettings {
  static constexpr const char* kAssetPath = "settings/ads.json";

  std::string bannerUnitId;
  std::string interstitialUnitId;
  std::string rewardedVideoUnitId;
  std::vector<std::string> testDeviceIds;

  // Throws std::runtime_error naming the file when it is missing or malformed.
  static AdsSettings Read(const std::filesystem::path& file);
  // The settings at kAssetPath. When they can't be read, the error is logged and every unit is
  // empty: the SDK then fails each load, and the game runs without ads.
  static AdsSettings FromAssets();
};

class DebugAdsController final : public IAdsController {
 public:
  bool RewardedVideoReady() const override { return true; }
  bool InterstitialReady() const override { return false; }
  void ShowBanner() override;
  void HideBanner() override;
  void ShowRewardedVideo(Action onComplete, Action onClosed) override;
  void ShowInterstitial(Action onComplete) override;
  bool PerformInterstitial() override { return false; }
};

class AdNetworkController final : public IAdsController {
 public:
  // Counted chances after which an interstitial is due.
  static const int32_t INTERSTITIAL_FREQUENTY;

  // Configures and initialises the SDK; the ads are requested once it has initialised. Without
  // an SDK the error is logged and the adapter stays as before initialisation: nothing is ready
  // and the banner calls do nothing.
  explicit AdNetworkController(AdsSettings settings, engine::AdsSdk* sdk);
  ~AdNetworkController() override;
  AdNetworkController(const AdNetworkController&) = delete;
  AdNetworkController& operator=(const AdNetworkController&) = delete;

  bool RewardedVideoReady() const override;
  bool InterstitialReady() const override;
  void ShowBanner() override;
  void HideBanner() override;
  void ShowRewardedVideo(Action onComplete, Action onClosed) override;
  void ShowInterstitial(Action onComplete) override;
  bool PerformInterstitial() override;

  int32_t InterstitialCounter() const { return _interstitialCounter; }

 private:
  void RequestBanner();
  void RequestInterstitial();
  void RequestRewardedVideo();
  void OnInterstitialClosed();
  void OnRewardedVideoClosed();
  void OnRewardedVideoReward();
  // Wraps a step so that it does nothing once this adapter is gone; the SDK's shared rewarded
  // video and its initialisation may call back after that.
  Action Guard(void (AdNetworkController::*step)());

  AdsSettings _settings;
  engine::AdsSdk* _sdk;
  std::unique_ptr<engine::BannerView> _bannerAd;
  std::unique_ptr<engine::InterstitialAd> _interstitialAd;
  std::shared_ptr<engine::RewardedVideoAd> _rewardedVideoAd;
  int32_t _interstitialCounter = 0;
  Action _onInterstitialClosedHandler;
  Action _onRewardedVideoClosedHandler;
  Action _onRewardedVideoCompleteHandler;
  std::shared_ptr<char> _alive = std::make_shared<char>();
};

// The adapter for this run: DebugAdsController in the development environment, else an
// AdNetworkController over the installed SDK with the settings from the asset folder.
std::shared_ptr<IAdsController> CreateAdsController();

}  // namespace BriskoGames::NolvexProject
