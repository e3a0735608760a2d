#pragma once
// A stand-in for a phone's ads SDK: a local simulated ad network with the usual shape of one.
//
// The SDK is initialised with a completion callback; ads are then loaded, queried, shown and
// closed. Banners sit at the top or bottom of the screen; an interstitial or a rewarded video
// covers the whole screen until the player closes it.
//
// Every callback arrives on the main thread from the SDK's frame hook (Update phase), never from
// inside the call that caused it, as a phone SDK posts its events to the main thread. Delays are
// counted in unscaled frame time from the frame after the call, so a paused game (time scale 0)
// still sees its ads load, and a run with a fixed frame step repeats exactly:
//   - Initialize completes after initSeconds; a load succeeds or fails after loadSeconds;
//   - a shown interstitial offers its close button after closeDelaySeconds;
//   - a shown rewarded video plays for videoSeconds, grants its reward at the end, then offers
//     its close button; closing it delivers the closed event.
// The close button takes a press and release inside it (left mouse button, which is touch 0);
// tests press it through ClickClose() or by feeding that click to the engine's input.
//
// Drawing is separate from the simulation: Draw paints the banner strip and the full-screen ad,
// and the app adds it as the last overlay pass of the window's renderer. Headless, nothing is
// painted unless a screenshot asks for a frame; states and timings are the same either way.
//
//   engine::AdsSdk ads(engine);   // after the engine, before anything that initialises it
//   renderer.AddOverlay([&ads](engine::Renderer& r) { ads.Draw(r); });
//
// Ad objects may outlive the SDK (the game's ads adapter lives in the scene, which goes with the
// engine); once the SDK is gone they do nothing and report not loaded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace engine {

class Engine;
class Renderer;

namespace detail {
struct AdsNetwork;
struct AdState;
}  // namespace detail

struct AdsSdkSettings {
  float initSeconds = 0.1f;
  float loadSeconds = 1.0f;
  float closeDelaySeconds = 3.0f;  // interstitial: the countdown before the close button
  float videoSeconds = 5.0f;       // rewarded video: its length, after which the reward is granted
};

// Options of every ad request made after it is set.
struct RequestConfiguration {
  std::vector<std::string> testDeviceIds;
};

// Targeting of one load; the game sends none.
struct AdRequest {};

struct Reward {
  std::string type;
  double amount = 0;
};

enum class AdSize : uint8_t {
  Banner,       // 320 x 50 device-independent pixels
  SmartBanner,  // the full screen width; 32, 50 or 90 dp high as the screen is short, medium or tall
};

enum class AdPosition : uint8_t { Top, Bottom };

enum class AdKind : uint8_t { Banner, Interstitial, RewardedVideo };

class BannerView;
class InterstitialAd;
class RewardedVideoAd;

class AdsSdk {
 public:
  explicit AdsSdk(Engine& engine, AdsSdkSettings settings = {});
  ~AdsSdk();
  AdsSdk(const AdsSdk&) = delete;
  AdsSdk& operator=(const AdsSdk&) = delete;

  // The SDK made last that still exists; null when there is none.
  static AdsSdk* Current();

  void SetRequestConfiguration(RequestConfiguration configuration);
  const RequestConfiguration& GetRequestConfiguration() const;
  // The callback runs once initialisation is complete; a later call is answered the same way.
  void Initialize(std::function<void()> onComplete);
  bool Initialized() const;

  // The single rewarded-video instance of the SDK, shared by every caller.
  std::shared_ptr<RewardedVideoAd> RewardedVideo();

  // Paints the shown banners and the full-screen ad, if any, over the frame.
  void Draw(Renderer& renderer) const;

  // ---- The simulated network and its test hooks ----
  const AdsSdkSettings& Settings() const;
  // While off, every load finishes as failed ("no fill") instead of loaded.
  void SetFill(bool fill);
  // How many banners are on the screen: loaded, shown and not destroyed.
  int BannersOnScreen() const;
  // An interstitial or rewarded video covers the screen now; the game's input is the ad's.
  bool FullScreenAdShowing() const;
  AdKind FullScreenAdKind() const;  // meaningful while FullScreenAdShowing()
  bool CloseButtonVisible() const;
  // Where the close button is (screen pixels, y up), for clicks fed to the input; empty while
  // no full-screen ad is shown.
  Rect CloseButtonRect() const;
  // Seconds left before the close button shows (and, for a video, the reward); 0 once it shows.
  float CountdownLeft() const;
  // A click on the visible close button; false, and nothing happens, while it is not shown.
  // The closed event follows at the next hook, as for a real click.
  bool ClickClose();
  // The player leaves the ad before its end (a phone's back key): closed without a reward.
  bool Dismiss();
  // Whether an ad drawn now covers this screen point (pixels, y up): a shown banner's strip, or
  // anywhere while a full-screen ad is up. A touch that starts there is the ad's, not the game's.
  bool TakesPoint(Vec2 screenPoint) const;
  // Where a banner of this size and position sits on the current screen (pixels, y up).
  static Rect BannerRect(AdSize size, AdPosition position, int screenWidth, int screenHeight, float dpi);

 private:
  friend class BannerView;
  friend class InterstitialAd;
  friend class RewardedVideoAd;
  std::shared_ptr<detail::AdsNetwork> network_;
  AdsSdk* previous_ = nullptr;
};

class BannerView {
 public:
  BannerView(AdsSdk& sdk, std::string adUnitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void SetOnLoaded(std::function<void()> handler);
  void SetOnFailedToLoad(std::function<void(const std::string& error)> handler);

  void LoadAd(const AdRequest& request = {});
  bool IsLoaded() const;
  // A banner is shown from its creation; it appears once loaded.
  void Show();
  void Hide();
  bool Visible() const;
  // Placement on the current screen.
  Rect ScreenRect() const;

 private:
  std::shared_ptr<detail::AdState> state_;
  std::weak_ptr<detail::AdsNetwork> network_;
  AdSize size_;
  AdPosition position_;
};

class InterstitialAd {
 public:
  InterstitialAd(AdsSdk& sdk, std::string adUnitId);
  // Destroying a shown interstitial takes it off the screen without a closed event.
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  void SetOnLoaded(std::function<void()> handler);
  void SetOnFailedToLoad(std::function<void(const std::string& error)> handler);
  void SetOnOpening(std::function<void()> handler);
  void SetOnClosed(std::function<void()> handler);

  void LoadAd(const AdRequest& request = {});
  bool IsLoaded() const;
  // Shows a loaded ad once; it is no longer loaded from then on. Refused (logged) when it is not
  // loaded or another full-screen ad is shown.
  void Show();

 private:
  std::shared_ptr<detail::AdState> state_;
  std::weak_ptr<detail::AdsNetwork> network_;
};

class RewardedVideoAd {
 public:
  ~RewardedVideoAd();
  RewardedVideoAd(const RewardedVideoAd&) = delete;
  RewardedVideoAd& operator=(const RewardedVideoAd&) = delete;

  void SetOnLoaded(std::function<void()> handler);
  void SetOnFailedToLoad(std::function<void(const std::string& error)> handler);
  void SetOnOpening(std::function<void()> handler);
  void SetOnRewarded(std::function<void(const Reward& reward)> handler);
  void SetOnClosed(std::function<void()> handler);

  // The shared instance loads for whichever ad unit the request names.
  void LoadAd(const AdRequest& request, std::string adUnitId);
  bool IsLoaded() const;
  void Show();

 private:
  friend class AdsSdk;
  explicit RewardedVideoAd(const std::shared_ptr<detail::AdsNetwork>& network);
  std::shared_ptr<detail::AdState> state_;
  std::weak_ptr<detail::AdsNetwork> network_;
};

}  // namespace engine
