// The ads SDK stand-in: initialisation, loads, shows, the close button and the frames in which
// every callback arrives.
#include "engine/ads_sdk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/window.h"

namespace engine {
namespace {

constexpr float kStep = 0.02f;  // 50 frames a second: a 1 s load is 50 frames
constexpr int kLoadFrames = 50;
// The interstitial's countdown is 3 s long, which makes 150 frames counted from the frame in which
// Show was called. The video below runs 5 s, or 250 frames.
constexpr int kCloseFrames = 150;
constexpr int kVideoFrames = 250;

// Callbacks as (frame, what), checked to arrive on the test's thread from the frame loop.
struct Trace {
  std::vector<std::pair<int64_t, std::string>> events;
  std::thread::id mainThread = std::this_thread::get_id();
  bool offThread = false;

  // The callback holds a bare pointer to this trace, so the trace has to stay in place as long as
  // the callback may run. The text is captured by value because the parameter is gone once Record
  // returns.
  std::function<void()> Record(std::string what) {
    return [this, what] { Add(what); };
  }
  // Reads the frame number at the moment of the call. A callback run from inside an SDK call
  // between two frames would carry the number of the frame already finished, which is how the
  // tests tell a late callback from an immediate one.
  void Add(const std::string& what) {
    if (std::this_thread::get_id() != mainThread) offThread = true;
    events.emplace_back(Engine::Get().Clock().frameCount, what);
  }
  // Gives the frame of the first event with this text, or -1 when it has not happened yet.
  int64_t FrameOf(const std::string& what) const {
    for (const auto& [f, w] : events) {
      if (w == what) return f;
    }
    return -1;
  }
  // Keeps duplicates and the order of arrival, so one comparison with a list also shows that
  // nothing came twice.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.second);
    return out;
  }
};

// Drives a headless engine with the SDK attached. Time passes by a fixed step when a test runs a
// frame, so a callback can be pinned to an exact frame number.
class AdsSdkTest : public ::testing::Test {
 protected:
  AdsSdkTest() : engine_(EngineOptions{.headless = true, .fixedDeltaTime = kStep}), sdk_(engine_) {
    // Input fed to a chosen frame, after the frame has cleared the last one's edges.
    engine_.AddHook(FramePhase::Input, [this] {
      // Entries stay in the map after use. The frame counter only goes up, so an entry runs at
      // most once, and one made for the current or a past frame does not run at all.
      auto it = input_.find(engine_.Clock().frameCount);
      if (it != input_.end()) it->second(engine_.Input());
    });
    engine_.Frame();  // frame 1 has no length; tests start between frames 1 and 2
  }

  int64_t Frame() { return engine_.Clock().frameCount; }
  void RunThrough(int64_t frame) {
    while (Frame() < frame) engine_.Frame();
  }
  void Run(int frames) { RunThrough(Frame() + frames); }
  // Puts press and release into the same frame, each with its own position, so a click can begin
  // and end in different places. A second call for the same frame replaces the first.
  void Press(int64_t frame, Vec2 down, Vec2 up) {
    input_[frame] = [down, up](InputState& in) {
      in.MouseButton(0, true, down);
      in.MouseButton(0, false, up);
    };
  }
  static Vec2 Centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

  // An interstitial loaded from now; returns the frame it was loaded in.
  int64_t LoadInterstitial(InterstitialAd& ad) {
    // Needs fill to be on. The check is EXPECT because ASSERT returns without a value and compiles
    // only in functions that return void.
    ad.LoadAd();
    Run(kLoadFrames);
    EXPECT_TRUE(ad.IsLoaded());
    return Frame();
  }

  // The SDK is built from the engine, so the engine has to be declared first; it is then also
  // destroyed after the SDK.
  Engine engine_;
  AdsSdk sdk_;
  std::map<int64_t, std::function<void(InputState&)>> input_;
  Trace trace_;
};

// The delay is 0.1 s, five frames of 0.02 s. Ten are run, so it is the recorded frame and not the
// end of the run that proves the delay.
TEST_F(AdsSdkTest, InitialisationCompletesInAFrameHookAfterItsDelay) {
  EXPECT_EQ(AdsSdk::Current(), &sdk_);
  int64_t start = Frame();
  sdk_.Initialize(trace_.Record("init"));
  EXPECT_TRUE(trace_.events.empty()) << "never inside the call";
  EXPECT_FALSE(sdk_.Initialized());
  Run(10);
  EXPECT_EQ(trace_.FrameOf("init"), start + 5) << "0.1 s at 0.02 s a frame";
  EXPECT_TRUE(sdk_.Initialized());

  // Asked again once initialised: answered at the next hook, still not inside the call.
  sdk_.Initialize(trace_.Record("again"));
  EXPECT_EQ(trace_.FrameOf("again"), -1);
  engine_.Frame();
  EXPECT_EQ(trace_.FrameOf("again"), Frame());
  EXPECT_FALSE(trace_.offThread);
}

// All three outcomes take the same delay. A missing ad unit id is reported after the full second
// too, not from inside LoadAd, and fill is on in that case so that the id alone is the cause.
TEST_F(AdsSdkTest, LoadsSucceedOrFailAfterTheLoadDelay) {
  struct Case {
    const char* name;
    std::string unit;
    bool fill;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"filled", "unit/interstitial", true, "loaded"},
      {"no fill", "unit/interstitial", false, "failed: no fill"},
      {"no ad unit", "", true, "failed: invalid ad unit id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the ad, so the ad is destroyed first, while the trace its callbacks write to
    // still exists.
    Trace trace;
    sdk_.SetFill(c.fill);
    InterstitialAd ad(sdk_, c.unit);
    ad.SetOnLoaded(trace.Record("loaded"));
    ad.SetOnFailedToLoad([&trace](const std::string& error) { trace.Add("failed: " + error); });
    int64_t start = Frame();
    ad.LoadAd();
    Run(kLoadFrames - 1);
    EXPECT_TRUE(trace.events.empty());
    EXPECT_FALSE(ad.IsLoaded());
    engine_.Frame();
    ASSERT_EQ(trace.Names(), std::vector<std::string>{c.expected});
    EXPECT_EQ(trace.events[0].first, start + kLoadFrames);
    EXPECT_EQ(ad.IsLoaded(), c.expected == "loaded");
  }
}

TEST_F(AdsSdkTest, DelaysCountInUnscaledTime) {
  engine_.Clock().timeScale = 0;  // a paused game still loads its ads
  InterstitialAd ad(sdk_, "unit/interstitial");
  ad.LoadAd();
  Run(kLoadFrames);
  EXPECT_TRUE(ad.IsLoaded());
}

TEST_F(AdsSdkTest, InterstitialOffersItsCloseButtonAfterTheCountdownAndClosesOnAClick) {
  InterstitialAd ad(sdk_, "unit/interstitial");
  ad.SetOnOpening(trace_.Record("opening"));
  ad.SetOnClosed(trace_.Record("closed"));
  LoadInterstitial(ad);

  int64_t shown = Frame();
  ad.Show();
  EXPECT_TRUE(sdk_.FullScreenAdShowing());
  EXPECT_EQ(sdk_.FullScreenAdKind(), AdKind::Interstitial);
  EXPECT_FALSE(ad.IsLoaded()) << "a shown ad is used up";
  EXPECT_TRUE(trace_.events.empty());
  engine_.Frame();
  EXPECT_EQ(trace_.FrameOf("opening"), shown + 1);

  // After 149 of the 150 frames, 3 - 2.98 = 0.02 s is left, one step. The tolerance takes up the
  // rounding from adding many small steps.
  RunThrough(shown + kCloseFrames - 1);
  EXPECT_FALSE(sdk_.CloseButtonVisible());
  EXPECT_NEAR(sdk_.CountdownLeft(), kStep, 1e-4);
  EXPECT_FALSE(sdk_.ClickClose()) << "no button to press yet";
  engine_.Frame();
  EXPECT_TRUE(sdk_.CloseButtonVisible());
  EXPECT_EQ(sdk_.CountdownLeft(), 0);

  Rect button = sdk_.CloseButtonRect();
  // Set two frames ahead, so the first frame runs with the button on offer but no input, and shows
  // that the ad does not close by itself.
  Press(Frame() + 2, Centre(button), Centre(button));
  Run(1);
  EXPECT_TRUE(sdk_.FullScreenAdShowing());
  Run(1);
  EXPECT_EQ(trace_.FrameOf("closed"), Frame()) << "closed in the frame of the click";
  EXPECT_FALSE(sdk_.FullScreenAdShowing());
  EXPECT_FALSE(ad.IsLoaded());
  EXPECT_FALSE(trace_.offThread);
}

// The cases share one shown ad, and a refused click leaves it up for the next. The closing case
// has to come last, because after it there is no ad left to click.
TEST_F(AdsSdkTest, OnlyAPressAndReleaseBothOnTheButtonClose) {
  InterstitialAd ad(sdk_, "unit/interstitial");
  ad.SetOnClosed(trace_.Record("closed"));
  LoadInterstitial(ad);
  ad.Show();
  Run(kCloseFrames);
  ASSERT_TRUE(sdk_.CloseButtonVisible());
  Rect button = sdk_.CloseButtonRect();
  Vec2 inside = Centre(button), outside{10, 10};

  struct Case {
    const char* name;
    Vec2 down, up;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"pressed elsewhere, released on the button", outside, inside, false},
      {"pressed on the button, released elsewhere", inside, outside, false},
      {"just outside the button's corner", {button.x - 1, button.y - 1}, {button.x - 1, button.y - 1}, false},
      {"pressed and released on the button", inside, inside, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press(Frame() + 1, c.down, c.up);
    Run(1);
    EXPECT_EQ(trace_.FrameOf("closed") == Frame(), c.closes);
    EXPECT_EQ(sdk_.FullScreenAdShowing(), !c.closes);
  }
}

TEST_F(AdsSdkTest, APressHeldOverFramesClosesAtItsRelease) {
  InterstitialAd ad(sdk_, "unit/interstitial");
  ad.SetOnClosed(trace_.Record("closed"));
  LoadInterstitial(ad);
  ad.Show();
  Run(kCloseFrames);
  Vec2 inside = Centre(sdk_.CloseButtonRect());
  // If the current frame is F, the press comes in F+1 and the release in F+4. The run of three
  // frames ends in F+3 with the button still held.
  input_[Frame() + 1] = [inside](InputState& in) { in.MouseButton(0, true, inside); };
  input_[Frame() + 4] = [inside](InputState& in) { in.MouseButton(0, false, inside); };
  Run(3);
  EXPECT_TRUE(sdk_.FullScreenAdShowing()) << "held, not yet released";
  Run(1);
  EXPECT_EQ(trace_.FrameOf("closed"), Frame());
}

// A video has no separate countdown for its button: reward and button arrive in the same frame,
// 250 after Show, and the ad then stays up until it is closed.
TEST_F(AdsSdkTest, RewardedVideoGrantsItsRewardAtTheEndThenClosesOnAClick) {
  std::shared_ptr<RewardedVideoAd> video = sdk_.RewardedVideo();
  EXPECT_EQ(sdk_.RewardedVideo(), video) << "one shared instance";
  Reward got;
  video->SetOnOpening(trace_.Record("opening"));
  video->SetOnRewarded([this, &got](const Reward& r) {
    got = r;
    trace_.Add("rewarded");
  });
  video->SetOnClosed(trace_.Record("closed"));
  video->LoadAd({}, "unit/rewarded");
  Run(kLoadFrames);
  ASSERT_TRUE(video->IsLoaded());

  int64_t shown = Frame();
  video->Show();
  EXPECT_EQ(sdk_.FullScreenAdKind(), AdKind::RewardedVideo);
  RunThrough(shown + kVideoFrames - 1);
  EXPECT_EQ(trace_.FrameOf("rewarded"), -1);
  EXPECT_FALSE(sdk_.CloseButtonVisible());
  engine_.Frame();
  EXPECT_EQ(trace_.FrameOf("rewarded"), shown + kVideoFrames);
  EXPECT_GT(got.amount, 0);
  EXPECT_TRUE(sdk_.CloseButtonVisible()) << "the button comes with the reward";

  Run(10);
  EXPECT_EQ(trace_.FrameOf("closed"), -1) << "the player closes it, not the SDK";
  EXPECT_TRUE(sdk_.ClickClose());
  // ClickClose accepts the click at once, but called between frames its callback waits for the
  // next one. A pointer click arrives inside a frame and closes the ad in that same frame.
  EXPECT_EQ(trace_.FrameOf("closed"), -1);
  engine_.Frame();
  EXPECT_EQ(trace_.Names(), (std::vector<std::string>{"opening", "rewarded", "closed"}));
  EXPECT_EQ(trace_.FrameOf("closed"), Frame());
  EXPECT_FALSE(video->IsLoaded()) << "the next video needs a new load";
}

TEST_F(AdsSdkTest, AVideoLeftEarlyClosesWithoutAReward) {
  std::shared_ptr<RewardedVideoAd> video = sdk_.RewardedVideo();
  video->SetOnRewarded([this](const Reward&) { trace_.Add("rewarded"); });
  video->SetOnClosed(trace_.Record("closed"));
  video->LoadAd({}, "unit/rewarded");
  Run(kLoadFrames);
  video->Show();
  Run(kVideoFrames / 2);
  EXPECT_TRUE(sdk_.Dismiss());
  // Runs on to 375 frames after Show, well past frame 250 where the reward was due, so a reward
  // that was merely late would still turn up in the list.
  Run(kVideoFrames);
  EXPECT_EQ(trace_.Names(), std::vector<std::string>{"closed"});
  EXPECT_FALSE(sdk_.FullScreenAdShowing());
}

TEST_F(AdsSdkTest, ShowIsRefusedWhenNotLoadedOrWhileAnotherAdIsShown) {
  engine::Log::SetEcho(false);
  std::vector<std::string> warnings;
  // The sink writes to a local list by reference, so it has to be removed before the test returns.
  // The checks below are all EXPECT, which lets a failed one still reach that removal.
  int sink = Log::AddSink([&](const LogEntry& e) {
    if (e.level == LogLevel::Warning) warnings.push_back(e.text);
  });
  InterstitialAd first(sdk_, "unit/one");
  InterstitialAd second(sdk_, "unit/two");
  second.SetOnOpening(trace_.Record("second opening"));
  first.Show();
  EXPECT_FALSE(sdk_.FullScreenAdShowing());
  first.LoadAd();
  second.LoadAd();
  Run(kLoadFrames);
  first.Show();
  second.Show();
  Run(5);
  EXPECT_EQ(trace_.FrameOf("second opening"), -1);
  EXPECT_TRUE(second.IsLoaded()) << "a refused show keeps the ad";
  EXPECT_EQ(warnings.size(), 2u);
  Log::RemoveSink(sink);
  engine::Log::SetEcho(true);
}

TEST_F(AdsSdkTest, AClosedHandlerMayDestroyItsOwnAd) {
  auto ad = std::make_unique<InterstitialAd>(sdk_, "unit/interstitial");
  // The handler drops the ad first and then uses its captured pointer for the note. The callable
  // therefore has to stay alive for the whole call, although the ad it was given to is already
  // gone.
  ad->SetOnClosed([this, &ad] {
    ad.reset();
    trace_.Add("closed");
  });
  LoadInterstitial(*ad);
  ad->Show();
  Run(kCloseFrames);
  ASSERT_TRUE(sdk_.ClickClose());
  Run(2);
  EXPECT_EQ(trace_.Names(), std::vector<std::string>{"closed"});
  EXPECT_EQ(ad, nullptr);
}

// Destroying a shown ad clears the screen at once, without a frame, and drops the opening event
// that Show had left pending.
TEST_F(AdsSdkTest, ADestroyedAdLeavesTheScreenAndNeverCallsBack) {
  auto ad = std::make_unique<InterstitialAd>(sdk_, "unit/interstitial");
  ad->SetOnOpening(trace_.Record("opening"));
  ad->SetOnClosed(trace_.Record("closed"));
  LoadInterstitial(*ad);
  ad->Show();
  ad.reset();  // before its opening event is delivered
  EXPECT_FALSE(sdk_.FullScreenAdShowing());
  Run(kCloseFrames + 5);
  EXPECT_TRUE(trace_.events.empty());
}

// Visible tells what Show and Hide asked for, not what is drawn. A banner counts as on screen when
// it is both visible and loaded, and hiding keeps the load, so showing it again needs no new one.
TEST_F(AdsSdkTest, BannerAppearsOnceLoadedAndFollowsShowAndHide) {
  BannerView banner(sdk_, "unit/banner", AdSize::SmartBanner, AdPosition::Bottom);
  EXPECT_TRUE(banner.Visible()) << "shown from its creation";
  banner.LoadAd();
  EXPECT_EQ(sdk_.BannersOnScreen(), 0);
  Run(kLoadFrames);
  EXPECT_EQ(sdk_.BannersOnScreen(), 1);
  banner.Hide();
  EXPECT_EQ(sdk_.BannersOnScreen(), 0);
  EXPECT_TRUE(banner.IsLoaded());
  banner.Show();
  EXPECT_EQ(sdk_.BannersOnScreen(), 1);
  EXPECT_EQ(banner.ScreenRect(), (Rect{0, 0, 540, 90}));
}

// What the ads take of the screen: a shown banner its strip, a full-screen ad everything.
TEST_F(AdsSdkTest, TheAdsTakeThePointsTheyCover) {
  // Here y counts up from the bottom edge. The strip is 90 high, so 45 lies in it and 100 just
  // above it.
  const Vec2 onStrip{270, 45}, above{270, 100}, top{270, 950};
  EXPECT_FALSE(sdk_.TakesPoint(onStrip)) << "no ad yet";
  BannerView banner(sdk_, "unit/banner", AdSize::SmartBanner, AdPosition::Bottom);
  banner.LoadAd();
  EXPECT_FALSE(sdk_.TakesPoint(onStrip)) << "a banner still loading is not drawn";
  Run(kLoadFrames);
  EXPECT_TRUE(sdk_.TakesPoint(onStrip));
  EXPECT_FALSE(sdk_.TakesPoint(above));
  banner.Hide();
  EXPECT_FALSE(sdk_.TakesPoint(onStrip));

  InterstitialAd interstitial(sdk_, "unit/interstitial");
  LoadInterstitial(interstitial);
  interstitial.Show();
  for (Vec2 p : {onStrip, above, top}) EXPECT_TRUE(sdk_.TakesPoint(p));
  ASSERT_TRUE(sdk_.Dismiss());
  Run(1);
  EXPECT_FALSE(sdk_.TakesPoint(top));

  std::shared_ptr<RewardedVideoAd> video = sdk_.RewardedVideo();
  video->LoadAd({}, "unit/rewarded");
  Run(kLoadFrames);
  video->Show();
  for (Vec2 p : {onStrip, above, top}) EXPECT_TRUE(sdk_.TakesPoint(p));
}

TEST(AdsSdkLayout, BannerRects) {
  struct Case {
    AdSize size;
    AdPosition position;
    int width, height;
    float dpi;
    Rect expected;
  };
  // Banner sizes are in units of 1/160 inch, scaled by dpi / 160. A smart banner's height follows
  // the screen's height in those units: 32 at 400, 50 at 720, 90 at 960. At 1080 by 1920 and 320
  // dpi the scale is 2, the screen is 960 units high and 90 units make 180 pixels. At the top the
  // strip starts at 960 - 90 = 870. A plain banner is centred, (540 - 320) / 2 = 110, or cut to
  // the width of a narrower screen.
  const std::vector<Case> cases = {
      {AdSize::SmartBanner, AdPosition::Bottom, 540, 960, 160, {0, 0, 540, 90}},
      {AdSize::SmartBanner, AdPosition::Bottom, 480, 720, 160, {0, 0, 480, 50}},
      {AdSize::SmartBanner, AdPosition::Bottom, 600, 400, 160, {0, 0, 600, 32}},
      {AdSize::SmartBanner, AdPosition::Bottom, 1080, 1920, 320, {0, 0, 1080, 180}},
      {AdSize::SmartBanner, AdPosition::Top, 540, 960, 160, {0, 870, 540, 90}},
      {AdSize::Banner, AdPosition::Bottom, 540, 960, 160, {110, 0, 320, 50}},
      {AdSize::Banner, AdPosition::Bottom, 300, 960, 160, {0, 0, 300, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdsSdk::BannerRect(c.size, c.position, c.width, c.height, c.dpi), c.expected)
        << c.width << "x" << c.height << " at " << c.dpi << " dpi";
  }
}

TEST(AdsSdkLifetime, AdsOutlivingTheSdkDoNothing) {
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = kStep});
  std::unique_ptr<InterstitialAd> ad;
  std::shared_ptr<RewardedVideoAd> video;
  {
    AdsSdk sdk(engine);
    ad = std::make_unique<InterstitialAd>(sdk, "unit/interstitial");
    video = sdk.RewardedVideo();
    ad->LoadAd();
    video->LoadAd({}, "unit/rewarded");
    // One frame more than the load takes, because an engine's first frame has no length.
    for (int i = 0; i < kLoadFrames + 1; ++i) engine.Frame();
    ASSERT_TRUE(ad->IsLoaded());
  }
  EXPECT_EQ(AdsSdk::Current(), nullptr);
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_FALSE(video->IsLoaded());
  // There is no result to check here: the calls have to return without reaching for the SDK that
  // is gone.
  ad->Show();
  ad->LoadAd();
  video->Show();
  engine.Frame();
}

TEST(AdsSdkDeterminism, TheSameCallsGiveTheSameFramesWithAFixedStep) {
  // Builds engine, SDK and ad anew, so the second run inherits nothing from the first. The events
  // carry their frame numbers, so comparing the two lists compares the timing as well.
  auto run = [] {
    Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30.0f});
    AdsSdk sdk(engine);
    Trace trace;
    InterstitialAd ad(sdk, "unit/interstitial");
    ad.SetOnLoaded([&] {
      trace.Add("loaded");
      ad.Show();
    });
    ad.SetOnOpening(trace.Record("opening"));
    ad.SetOnClosed(trace.Record("closed"));
    sdk.Initialize([&] {
      trace.Add("init");
      ad.LoadAd();
    });
    // Delay, load and countdown add up to 0.1 + 1 + 3 = 4.1 s, about 123 frames at 30 a second, so
    // 400 frames leave room for the whole chain of four events.
    for (int i = 0; i < 400; ++i) {
      engine.Frame();
      if (sdk.CloseButtonVisible()) sdk.ClickClose();
    }
    return trace.events;
  };
  auto first = run();
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(first, run());
}

// ---- Drawing, on the headless renderer that screenshots use ----

::testing::AssertionResult Differs(Rgba8 a, Rgba8 b) {
  // Adds up the differences in red, green and blue and ignores alpha. A sum of up to 12 counts as
  // the same colour: (10, 10, 10) and (14, 14, 14) reach exactly 12 and are equal, and one more
  // step in a channel makes them differ.
  if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "both (" << int(a.r) << ", " << int(a.g) << ", " << int(a.b) << ")";
}

TEST_F(AdsSdkTest, DrawsTheBannerStripAndTheFullScreenAdWithItsCloseButton) {
  Window window(engine_);  // headless: draws only when captured
  window.GetRenderer().AddOverlay([this](Renderer& r) { sdk_.Draw(r); });
  // Image rows count from the top, while ads are placed with y upwards. In an image 960 high, y 5
  // becomes row 954.
  auto at = [](const Image& image, float x, float yUp) {
    return image.At(static_cast<int>(x), image.height - 1 - static_cast<int>(yUp));
  };
  Image empty = window.Capture();
  Rgba8 background = at(empty, 5, 5);

  BannerView banner(sdk_, "unit/banner", AdSize::SmartBanner, AdPosition::Bottom);
  banner.LoadAd();
  Run(kLoadFrames);
  Image shot = window.Capture();
  EXPECT_TRUE(Differs(at(shot, 5, 5), background)) << "the strip at the bottom";
  EXPECT_FALSE(Differs(at(shot, 5, 95), background)) << "nothing above it";
  banner.Hide();
  engine_.Frame();
  EXPECT_FALSE(Differs(at(window.Capture(), 5, 5), background));

  InterstitialAd ad(sdk_, "unit/interstitial");
  LoadInterstitial(ad);
  ad.Show();
  engine_.Frame();
  shot = window.Capture();
  EXPECT_TRUE(Differs(at(shot, 5, 400), background)) << "the panel covers the screen";
  Rgba8 panel = at(shot, 5, 400);
  Rect button = sdk_.CloseButtonRect();
  EXPECT_FALSE(Differs(at(shot, button.x + 3, button.y + 3), panel)) << "no button during the countdown";
  Run(kCloseFrames);
  shot = window.Capture();
  EXPECT_TRUE(Differs(at(shot, button.x + 3, button.y + 3), panel)) << "the button";
  sdk_.ClickClose();
  engine_.Frame();
  EXPECT_FALSE(Differs(at(window.Capture(), 5, 400), background)) << "gone after the close";
}

}  // namespace
}  // namespace engine
