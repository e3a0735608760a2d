#include "engine/ads_sdk.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"

namespace engine {

namespace detail {

enum class AdPhase : uint8_t { Idle, Loading, Loaded, Failed, Showing };

// Seconds left of a delay that counts from the frame after the one it started in, so a call made
// early or late in a frame waits the same number of frames.
struct Countdown {
  double left = 0;
  int64_t startFrame = 0;
};

struct AdState {
  AdKind kind = AdKind::Banner;
  std::string unitId;
  AdPhase phase = AdPhase::Idle;
  bool destroyed = false;
  Countdown load;
  // Banners only.
  bool visible = true;
  AdSize size = AdSize::SmartBanner;
  AdPosition position = AdPosition::Bottom;

  std::function<void()> onLoaded, onOpening, onClosed;
  std::function<void(const std::string&)> onFailedToLoad;
  std::function<void(const Reward&)> onRewarded;

  bool OnScreenBanner() const { return kind == AdKind::Banner && !destroyed && visible && phase == AdPhase::Loaded; }
};

struct AdsNetwork {
  AdsNetwork(Engine& e, AdsSdkSettings s) : engine(e), settings(s) {}

  Engine& engine;
  AdsSdkSettings settings;
  int hook = 0;
  RequestConfiguration configuration;
  bool fill = true;

  bool initializing = false;
  bool initialized = false;
  Countdown init;
  std::vector<std::function<void()>> initCallbacks;

  std::vector<std::weak_ptr<AdState>> ads;
  std::shared_ptr<RewardedVideoAd> rewardedVideo;

  // The full-screen ad being shown.
  std::shared_ptr<AdState> showing;
  Countdown showCountdown;
  bool closeVisible = false;
  bool pressedOnClose = false;

  std::vector<std::function<void()>> events;

  int64_t Frame() const { return engine.Clock().frameCount; }
  Countdown Start(float seconds) const { return {seconds, Frame()}; }
  bool Advance(Countdown& c) const {
    constexpr double kEpsilon = 1e-5;  // float frame steps never add up to a delay exactly
    if (c.startFrame < Frame()) c.left -= engine.Clock().unscaledDeltaTime;
    return c.left <= kEpsilon;
  }

  void Register(const std::shared_ptr<AdState>& ad) { ads.push_back(ad); }

  template <class Call>
  void Post(const std::shared_ptr<AdState>& ad, Call call) {
    events.push_back([weak = std::weak_ptr<AdState>(ad), call = std::move(call)] {
      std::shared_ptr<AdState> state = weak.lock();
      if (state && !state->destroyed) call(*state);
    });
  }
  void PostLoaded(const std::shared_ptr<AdState>& ad) {
    Post(ad, [](AdState& s) {
      auto handler = s.onLoaded;  // a handler may drop the ad it belongs to
      if (handler) handler();
    });
  }
  void PostFailed(const std::shared_ptr<AdState>& ad, std::string error) {
    Post(ad, [error = std::move(error)](AdState& s) {
      auto handler = s.onFailedToLoad;
      if (handler) handler(error);
    });
  }
  void PostOpening(const std::shared_ptr<AdState>& ad) {
    Post(ad, [](AdState& s) {
      auto handler = s.onOpening;
      if (handler) handler();
    });
  }
  void PostRewarded(const std::shared_ptr<AdState>& ad) {
    Post(ad, [](AdState& s) {
      auto handler = s.onRewarded;
      if (handler) handler(Reward{"Reward", 1});
    });
  }
  void PostClosed(const std::shared_ptr<AdState>& ad) {
    Post(ad, [](AdState& s) {
      auto handler = s.onClosed;
      if (handler) handler();
    });
  }

  void StartLoad(const std::shared_ptr<AdState>& ad) {
    if (ad->phase == AdPhase::Showing) {
      Log::Warning("Ads: an ad can't load while it is shown (" + ad->unitId + ")");
      return;
    }
    ad->phase = AdPhase::Loading;
    ad->load = Start(settings.loadSeconds);
  }

  void StartShow(const std::shared_ptr<AdState>& ad) {
    if (ad->phase != AdPhase::Loaded) {
      Log::Warning("Ads: show of an ad that is not loaded (" + ad->unitId + ")");
      return;
    }
    if (showing) {
      Log::Warning("Ads: show while another ad covers the screen (" + ad->unitId + ")");
      return;
    }
    ad->phase = AdPhase::Showing;
    showing = ad;
    showCountdown = Start(ad->kind == AdKind::RewardedVideo ? settings.videoSeconds : settings.closeDelaySeconds);
    closeVisible = false;
    pressedOnClose = false;
    PostOpening(ad);
  }

  // The shown ad leaves the screen; a shown ad is used up and must load again.
  void EndShow(bool notify) {
    std::shared_ptr<AdState> ad = std::move(showing);
    showing.reset();
    closeVisible = false;
    pressedOnClose = false;
    if (!ad) return;
    ad->phase = AdPhase::Idle;
    if (notify) PostClosed(ad);
  }

  Rect CloseRect() const {
    float scale = engine.ScreenDpi() / 160.0f;
    float size = 48 * scale, margin = 16 * scale;
    float w = static_cast<float>(engine.ScreenWidth()), h = static_cast<float>(engine.ScreenHeight());
    return {w - margin - size, h - margin - size, size, size};
  }

  void ReadCloseClick() {
    const InputState& input = engine.Input();
    Rect button = CloseRect();
    // A click is a press and a release both on the button, as on any phone button. The press
    // is where touch 0 began: a quick click may have moved on and ended within the same frame.
    if (input.GetMouseButtonDown(0)) {
      Touch touch = input.GetTouch(0);
      pressedOnClose = button.Contains(touch.position - touch.deltaPosition);
    }
    if (input.GetMouseButtonUp(0)) {
      bool click = pressedOnClose && button.Contains(input.MousePosition());
      pressedOnClose = false;
      if (click) EndShow(true);
    }
  }

  void Step() {
    std::erase_if(ads, [](const std::weak_ptr<AdState>& w) { return w.expired(); });

    if (initializing && Advance(init)) {
      initializing = false;
      initialized = true;
      for (auto& callback : initCallbacks) events.push_back(std::move(callback));
      initCallbacks.clear();
    }

    for (const auto& weak : ads) {
      std::shared_ptr<AdState> ad = weak.lock();
      if (!ad || ad->destroyed || ad->phase != AdPhase::Loading || !Advance(ad->load)) continue;
      if (ad->unitId.empty()) {
        ad->phase = AdPhase::Failed;
        PostFailed(ad, "invalid ad unit id");
      } else if (!fill) {
        ad->phase = AdPhase::Failed;
        PostFailed(ad, "no fill");
      } else {
        ad->phase = AdPhase::Loaded;
        PostLoaded(ad);
      }
    }

    if (showing) {
      if (!closeVisible && Advance(showCountdown)) {
        closeVisible = true;
        if (showing->kind == AdKind::RewardedVideo) PostRewarded(showing);
      } else if (closeVisible) {
        ReadCloseClick();
      }
    }

    // Handlers run after the step, so what they start (a new load, a show) waits for a later
    // frame; whatever they post is delivered at the next hook.
    std::vector<std::function<void()>> batch;
    batch.swap(events);
    for (const auto& event : batch) Scene::Guarded("an ads SDK callback", event);
  }
};

}  // namespace detail

namespace {

AdsSdk* gCurrentSdk = nullptr;

constexpr Color kBannerColor{0.16f, 0.20f, 0.28f, 1};
constexpr Color kInterstitialColor{0.10f, 0.12f, 0.18f, 1};
constexpr Color kVideoColor{0.16f, 0.10f, 0.22f, 1};
constexpr Color kButtonColor{0.85f, 0.85f, 0.88f, 1};
constexpr Color kMarkColor{0.12f, 0.12f, 0.14f, 1};
constexpr Color kTextColor{0.92f, 0.92f, 0.95f, 1};
constexpr Color kBarColor{0.95f, 0.75f, 0.25f, 1};

void FillRect(Renderer& r, Rect rect, Color c) {
  const Vertex v[4] = {{{rect.x, rect.y}, c},
                       {{rect.x + rect.width, rect.y}, c},
                       {{rect.x + rect.width, rect.y + rect.height}, c},
                       {{rect.x, rect.y + rect.height}, c}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  r.DrawMesh(nullptr, v, idx);
}

// A bar of the given thickness from a to b.
void Line(Renderer& r, Vec2 a, Vec2 b, float thickness, Color c) {
  Vec2 d = b - a;
  float length = d.Length();
  if (length <= 0) return;
  Vec2 n{-d.y / length * thickness / 2, d.x / length * thickness / 2};
  const Vertex v[4] = {{a + n, c}, {b + n, c}, {b - n, c}, {a - n, c}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  r.DrawMesh(nullptr, v, idx);
}

void Label(Renderer& r, const std::string& text, float linePixels, Vec2 centre, Color c) {
  TextImage img = r.Text(text, false, linePixels, TextAlign::Center);
  if (!img.texture) return;
  float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
  float x0 = std::round(centre.x - w / 2), y0 = std::round(centre.y - h / 2);
  const Vertex v[4] = {
      {{x0, y0 + h}, c, {0, 0}}, {{x0 + w, y0 + h}, c, {1, 0}}, {{x0 + w, y0}, c, {1, 1}}, {{x0, y0}, c, {0, 1}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  r.DrawMesh(img.texture, v, idx);
}

}  // namespace

// ---- AdsSdk ----

AdsSdk::AdsSdk(Engine& engine, AdsSdkSettings settings)
    : network_(std::make_shared<detail::AdsNetwork>(engine, settings)), previous_(gCurrentSdk) {
  gCurrentSdk = this;
  network_->hook = engine.AddHook(FramePhase::Update, [network = network_.get()] { network->Step(); });
}

AdsSdk::~AdsSdk() {
  network_->engine.RemoveHook(network_->hook);
  if (gCurrentSdk == this) gCurrentSdk = previous_;
}

AdsSdk* AdsSdk::Current() {
  return gCurrentSdk;
}

void AdsSdk::SetRequestConfiguration(RequestConfiguration configuration) {
  network_->configuration = std::move(configuration);
}

const RequestConfiguration& AdsSdk::GetRequestConfiguration() const {
  return network_->configuration;
}

void AdsSdk::Initialize(std::function<void()> onComplete) {
  detail::AdsNetwork& n = *network_;
  if (!onComplete) onComplete = [] {};
  if (n.initialized) {
    n.events.push_back(std::move(onComplete));
    return;
  }
  if (!n.initializing) {
    n.initializing = true;
    n.init = n.Start(n.settings.initSeconds);
  }
  n.initCallbacks.push_back(std::move(onComplete));
}

bool AdsSdk::Initialized() const {
  return network_->initialized;
}

std::shared_ptr<RewardedVideoAd> AdsSdk::RewardedVideo() {
  if (!network_->rewardedVideo) network_->rewardedVideo.reset(new RewardedVideoAd(network_));
  return network_->rewardedVideo;
}

const AdsSdkSettings& AdsSdk::Settings() const {
  return network_->settings;
}
void AdsSdk::SetFill(bool fill) {
  network_->fill = fill;
}
int AdsSdk::BannersOnScreen() const {
  int count = 0;
  for (const auto& weak : network_->ads) {
    std::shared_ptr<detail::AdState> ad = weak.lock();
    if (ad && ad->OnScreenBanner()) ++count;
  }
  return count;
}

bool AdsSdk::FullScreenAdShowing() const {
  return network_->showing != nullptr;
}
AdKind AdsSdk::FullScreenAdKind() const {
  return network_->showing ? network_->showing->kind : AdKind::Interstitial;
}
bool AdsSdk::CloseButtonVisible() const {
  return network_->showing && network_->closeVisible;
}
Rect AdsSdk::CloseButtonRect() const {
  return network_->showing ? network_->CloseRect() : Rect{};
}

float AdsSdk::CountdownLeft() const {
  const detail::AdsNetwork& n = *network_;
  if (!n.showing || n.closeVisible) return 0;
  return static_cast<float>(std::max(0.0, n.showCountdown.left));
}

bool AdsSdk::ClickClose() {
  if (!CloseButtonVisible()) return false;
  network_->EndShow(true);
  return true;
}

bool AdsSdk::Dismiss() {
  if (!network_->showing) return false;
  network_->EndShow(true);
  return true;
}

bool AdsSdk::TakesPoint(Vec2 screenPoint) const {
  const detail::AdsNetwork& n = *network_;
  if (n.showing) return true;
  for (const auto& weak : n.ads) {
    std::shared_ptr<detail::AdState> ad = weak.lock();
    if (!ad || !ad->OnScreenBanner()) continue;
    if (BannerRect(ad->size, ad->position, n.engine.ScreenWidth(), n.engine.ScreenHeight(), n.engine.ScreenDpi())
            .Contains(screenPoint)) {
      return true;
    }
  }
  return false;
}

Rect AdsSdk::BannerRect(AdSize size, AdPosition position, int screenWidth, int screenHeight, float dpi) {
  float scale = dpi > 0 ? dpi / 160.0f : 1.0f;
  float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
  float bannerW, bannerH;
  if (size == AdSize::SmartBanner) {
    float heightDp = h / scale;
    bannerW = w;
    bannerH = (heightDp <= 400 ? 32 : heightDp <= 720 ? 50 : 90) * scale;
  } else {
    bannerW = std::min(w, 320 * scale);
    bannerH = 50 * scale;
  }
  float x = std::round((w - bannerW) / 2);
  float y = position == AdPosition::Bottom ? 0 : h - bannerH;
  return {x, y, bannerW, bannerH};
}

void AdsSdk::Draw(Renderer& renderer) const {
  const detail::AdsNetwork& n = *network_;
  float scale = n.engine.ScreenDpi() / 160.0f;
  float w = static_cast<float>(renderer.Width()), h = static_cast<float>(renderer.Height());

  for (const auto& weak : n.ads) {
    std::shared_ptr<detail::AdState> ad = weak.lock();
    if (!ad || !ad->OnScreenBanner()) continue;
    Rect r = BannerRect(ad->size, ad->position, renderer.Width(), renderer.Height(), n.engine.ScreenDpi());
    FillRect(renderer, r, kBannerColor);
    Label(renderer, "Test ad: banner", std::min(r.height * 0.4f, 20 * scale), {r.x + r.width / 2, r.y + r.height / 2},
          kTextColor);
  }

  if (!n.showing) return;
  bool video = n.showing->kind == AdKind::RewardedVideo;
  FillRect(renderer, {0, 0, w, h}, video ? kVideoColor : kInterstitialColor);
  Label(renderer, video ? "Test ad: rewarded video" : "Test ad: interstitial", 28 * scale, {w / 2, h / 2 + 24 * scale},
        kTextColor);
  Label(renderer, n.showing->unitId, 16 * scale, {w / 2, h / 2 - 20 * scale}, kTextColor);

  if (video) {
    float total = std::max(n.settings.videoSeconds, 0.001f);
    float played =
        n.closeVisible ? 1.0f : std::clamp(1.0f - static_cast<float>(n.showCountdown.left) / total, 0.0f, 1.0f);
    FillRect(renderer, {0, 0, w * played, 8 * scale}, kBarColor);
  }

  Rect button = n.CloseRect();
  if (n.closeVisible) {
    FillRect(renderer, button, kButtonColor);
    float inset = button.width * 0.28f, t = std::max(2.0f, button.width * 0.09f);
    Line(renderer, {button.x + inset, button.y + inset},
         {button.x + button.width - inset, button.y + button.height - inset}, t, kMarkColor);
    Line(renderer, {button.x + inset, button.y + button.height - inset},
         {button.x + button.width - inset, button.y + inset}, t, kMarkColor);
  } else {
    int seconds = static_cast<int>(std::ceil(std::max(0.0, n.showCountdown.left) - 1e-5));
    std::string text = (video ? "Reward in " : "Close in ") + std::to_string(std::max(seconds, 1));
    Label(renderer, text, 18 * scale, {button.x + button.width / 2 - 40 * scale, button.y + button.height / 2},
          kTextColor);
  }
}

// ---- BannerView ----

BannerView::BannerView(AdsSdk& sdk, std::string adUnitId, AdSize size, AdPosition position)
    : state_(std::make_shared<detail::AdState>()), network_(sdk.network_), size_(size), position_(position) {
  state_->kind = AdKind::Banner;
  state_->unitId = std::move(adUnitId);
  state_->size = size;
  state_->position = position;
  sdk.network_->Register(state_);
}

BannerView::~BannerView() {
  state_->destroyed = true;
}

void BannerView::SetOnLoaded(std::function<void()> handler) {
  state_->onLoaded = std::move(handler);
}
void BannerView::SetOnFailedToLoad(std::function<void(const std::string&)> handler) {
  state_->onFailedToLoad = std::move(handler);
}

void BannerView::LoadAd(const AdRequest&) {
  if (auto network = network_.lock()) network->StartLoad(state_);
}

bool BannerView::IsLoaded() const {
  return !network_.expired() && state_->phase == detail::AdPhase::Loaded;
}
void BannerView::Show() {
  state_->visible = true;
}
void BannerView::Hide() {
  state_->visible = false;
}
bool BannerView::Visible() const {
  return state_->visible;
}

Rect BannerView::ScreenRect() const {
  auto network = network_.lock();
  if (!network) return {};
  return AdsSdk::BannerRect(size_, position_, network->engine.ScreenWidth(), network->engine.ScreenHeight(),
                            network->engine.ScreenDpi());
}

// ---- InterstitialAd ----

InterstitialAd::InterstitialAd(AdsSdk& sdk, std::string adUnitId)
    : state_(std::make_shared<detail::AdState>()), network_(sdk.network_) {
  state_->kind = AdKind::Interstitial;
  state_->unitId = std::move(adUnitId);
  sdk.network_->Register(state_);
}

InterstitialAd::~InterstitialAd() {
  state_->destroyed = true;
  auto network = network_.lock();
  if (network && network->showing == state_) network->EndShow(false);
}

void InterstitialAd::SetOnLoaded(std::function<void()> handler) {
  state_->onLoaded = std::move(handler);
}
void InterstitialAd::SetOnFailedToLoad(std::function<void(const std::string&)> handler) {
  state_->onFailedToLoad = std::move(handler);
}
void InterstitialAd::SetOnOpening(std::function<void()> handler) {
  state_->onOpening = std::move(handler);
}
void InterstitialAd::SetOnClosed(std::function<void()> handler) {
  state_->onClosed = std::move(handler);
}

void InterstitialAd::LoadAd(const AdRequest&) {
  if (auto network = network_.lock()) network->StartLoad(state_);
}

bool InterstitialAd::IsLoaded() const {
  return !network_.expired() && state_->phase == detail::AdPhase::Loaded;
}

void InterstitialAd::Show() {
  if (auto network = network_.lock()) network->StartShow(state_);
}

// ---- RewardedVideoAd ----

RewardedVideoAd::RewardedVideoAd(const std::shared_ptr<detail::AdsNetwork>& network)
    : state_(std::make_shared<detail::AdState>()), network_(network) {
  state_->kind = AdKind::RewardedVideo;
  network->Register(state_);
}

RewardedVideoAd::~RewardedVideoAd() {
  state_->destroyed = true;
}

void RewardedVideoAd::SetOnLoaded(std::function<void()> handler) {
  state_->onLoaded = std::move(handler);
}
void RewardedVideoAd::SetOnFailedToLoad(std::function<void(const std::string&)> handler) {
  state_->onFailedToLoad = std::move(handler);
}
void RewardedVideoAd::SetOnOpening(std::function<void()> handler) {
  state_->onOpening = std::move(handler);
}
void RewardedVideoAd::SetOnRewarded(std::function<void(const Reward&)> handler) {
  state_->onRewarded = std::move(handler);
}
void RewardedVideoAd::SetOnClosed(std::function<void()> handler) {
  state_->onClosed = std::move(handler);
}

void RewardedVideoAd::LoadAd(const AdRequest&, std::string adUnitId) {
  auto network = network_.lock();
  if (!network) return;
  if (state_->phase != detail::AdPhase::Showing) state_->unitId = std::move(adUnitId);
  network->StartLoad(state_);
}

bool RewardedVideoAd::IsLoaded() const {
  return !network_.expired() && state_->phase == detail::AdPhase::Loaded;
}

void RewardedVideoAd::Show() {
  if (auto network = network_.lock()) network->StartShow(state_);
}

}  // namespace engine
