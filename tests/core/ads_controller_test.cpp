// The ads service: the interstitial counting rule, readiness, the callbacks of shown ads and the
// frames they arrive in, failed loads, the development adapter and the promotion button.
#include "core/ads_controller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ads_internal.h"
#include "core_scene.h"
#include "engine/activity.h"
#include "engine/ads_sdk.h"
#include "engine/engine.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

// Seconds per frame. With a fixed step the waits below are exact frame counts: 50 frames are 1 s,
// 150 are 3 s and 250 are 5 s.
constexpr float kStep = 0.02f;
// The first frame has no length, so 56 frames are needed and 4 are spare.
constexpr int kReadyFrames = 60;  // initialisation (5 frames) and the first loads (50)
constexpr int kLoadFrames = 50;
// How long the tests let an interstitial stand before they click its close button.
constexpr int kCloseFrames = 150;
// The length of a rewarded video: its completion arrives exactly this many frames after the show.
constexpr int kVideoFrames = 250;

AdsSettings TestSettings() {
  return {"unit/banner", "unit/interstitial", "unit/rewarded", {"test-device"}};
}

// Holds an adapter with its SDK and engine, all on the fixed step. The member order matters: the
// SDK is built on the engine and the adapter points to the SDK, so they are destroyed in the
// reverse order. The trace comes first and outlives them all, because recorded actions write to
// it.
class AdNetworkTest : public ::testing::Test {
 protected:
  AdNetworkTest()
      : engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep}),
        sdk(engine),
        ads(std::make_unique<AdNetworkController>(TestSettings(), &sdk)) {}

  // The number of the frame run last, to compare with the frames stored in the trace.
  int64_t Frame() { return engine.Clock().frameCount; }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine.Frame();
  }
  // Makes an action that notes its name in the trace when called, so tests can check whether, in
  // what order and in which frame callbacks came.
  Action Record(std::string what) {
    return [this, what] { trace.Add(what); };
  }
  // Shows the interstitial that is due: three chances counted, then the show.
  void ShowDueInterstitial(Action onComplete) {
    // Starting from a count of 0, this loop brings the ad exactly to the point of being due.
    for (int i = 0; i < AdNetworkController::INTERSTITIAL_FREQUENTY; ++i) ads->PerformInterstitial();
    ads->ShowInterstitial(std::move(onComplete));
  }

  Trace trace;
  engine::Engine engine;
  engine::AdsSdk sdk;
  std::unique_ptr<AdNetworkController> ads;
};

// The count goes 1, 2, 3, and the third chance answers true. Showing with nothing loaded runs the
// action but leaves the count at 3, so later chances still answer true.
TEST_F(AdNetworkTest, ThreeChancesMakeAnInterstitialDueAndItStaysDueUntilAnAdIsShown) {
  // The interstitial is not loaded yet: every due show calls back at once and shows nothing.
  EXPECT_FALSE(ads->PerformInterstitial());
  EXPECT_FALSE(ads->PerformInterstitial());
  EXPECT_TRUE(ads->PerformInterstitial());
  ads->ShowInterstitial(Record("complete"));
  EXPECT_EQ(trace.events.size(), 1u) << "at once";
  EXPECT_FALSE(sdk.FullScreenAdShowing());
  EXPECT_EQ(ads->InterstitialCounter(), 3) << "not touched";
  EXPECT_TRUE(ads->PerformInterstitial());
  EXPECT_TRUE(ads->PerformInterstitial());

  // Once one is loaded, the next due show shows it and counting starts over.
  Run(kReadyFrames);
  ASSERT_TRUE(ads->InterstitialReady());
  ads->ShowInterstitial(Record("shown"));
  EXPECT_TRUE(sdk.FullScreenAdShowing());
  EXPECT_EQ(ads->InterstitialCounter(), 0);
  // -1 means the action has not run: with an ad on screen it waits for the close.
  EXPECT_EQ(trace.FirstFrameOf("shown"), -1);
  std::vector<bool> answers;
  // Counting starts again from 0, so chances one and two answer false, three and four true.
  for (int i = 0; i < 4; ++i) answers.push_back(ads->PerformInterstitial());
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
}

TEST_F(AdNetworkTest, AnInterstitialThatIsNotDueCallsBackAtOnceEvenWhenLoaded) {
  Run(kReadyFrames);
  ASSERT_TRUE(ads->InterstitialReady());
  // Two chances are one short of due, so the loaded ad must not be shown.
  ads->PerformInterstitial();
  ads->PerformInterstitial();
  ads->ShowInterstitial(Record("complete"));
  EXPECT_EQ(trace.events.size(), 1u);
  EXPECT_FALSE(sdk.FullScreenAdShowing());
  EXPECT_EQ(ads->InterstitialCounter(), 2);
  EXPECT_TRUE(ads->InterstitialReady()) << "kept for later";
  ads->ShowInterstitial(nullptr);  // no action is fine
}

TEST_F(AdNetworkTest, ARewardedVideoResetsTheCount) {
  Run(kReadyFrames);
  ads->PerformInterstitial();
  ads->PerformInterstitial();
  ASSERT_TRUE(ads->RewardedVideoReady());
  // The count stood at 2. Had the video not set it back to 0, the first chance below would already
  // answer true.
  ads->ShowRewardedVideo(nullptr, nullptr);
  EXPECT_EQ(ads->InterstitialCounter(), 0);
  std::vector<bool> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(ads->PerformInterstitial());
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
}

TEST_F(AdNetworkTest, NothingIsReadyBeforeTheSdkHasInitialisedAndLoaded) {
  EXPECT_EQ(sdk.GetRequestConfiguration().testDeviceIds, std::vector<std::string>{"test-device"});
  EXPECT_FALSE(sdk.Initialized());
  EXPECT_FALSE(ads->RewardedVideoReady());
  EXPECT_FALSE(ads->InterstitialReady());
  // These calls come before the first frame, while the SDK is not yet initialised. They must do no
  // harm, and the video's actions must not be kept for later.
  ads->ShowBanner();
  ads->HideBanner();
  ads->ShowRewardedVideo(Record("complete"), Record("closed"));
  Run(6);  // 0.1 s after the first frame, which has no length
  EXPECT_TRUE(sdk.Initialized());
  EXPECT_FALSE(ads->RewardedVideoReady()) << "requested, still loading";
  EXPECT_EQ(sdk.BannersOnScreen(), 0);
  // Together with the 6 frames above this makes 56, just enough for the first loads to finish.
  Run(kLoadFrames);
  EXPECT_TRUE(ads->RewardedVideoReady());
  EXPECT_TRUE(ads->InterstitialReady());
  // The hide above came before there was a banner, and the banner still appears once it has
  // loaded.
  EXPECT_EQ(sdk.BannersOnScreen(), 1);
  EXPECT_TRUE(trace.events.empty()) << "a show while nothing was loaded never calls back";
}

// After loading, hide and show take effect at once, with no frame run in between.
TEST_F(AdNetworkTest, BannerFollowsShowAndHide) {
  Run(kReadyFrames);
  ads->HideBanner();
  EXPECT_EQ(sdk.BannersOnScreen(), 0);
  ads->ShowBanner();
  EXPECT_EQ(sdk.BannersOnScreen(), 1);
}

TEST_F(AdNetworkTest, RewardedVideoCallsCompleteAtItsEndAndClosedAtTheClick) {
  Run(kReadyFrames);
  // Taken before the show, so the completion can be checked to the exact frame: shown + 250.
  int64_t shown = Frame();
  ads->ShowRewardedVideo(Record("complete"), Record("closed"));
  EXPECT_TRUE(sdk.FullScreenAdShowing());
  EXPECT_EQ(sdk.FullScreenAdKind(), engine::AdKind::RewardedVideo);
  EXPECT_TRUE(trace.events.empty()) << "nothing inside the call";
  Run(kVideoFrames);
  EXPECT_EQ(trace.FirstFrameOf("complete"), shown + kVideoFrames);
  EXPECT_EQ(trace.FirstFrameOf("closed"), -1);
  // The extra frames prove that closing depends on the click and not on time. The click is
  // delivered in the next frame, so "closed" carries the number of the single frame run after it.
  Run(7);
  ASSERT_TRUE(sdk.ClickClose());
  Run(1);
  EXPECT_EQ(trace.FirstFrameOf("closed"), Frame());
  EXPECT_EQ(trace.events.size(), 2u);

  // A new video is requested at the close.
  EXPECT_FALSE(ads->RewardedVideoReady());
  // The new request went out in the frame of the close, so one load time later a video is ready
  // again.
  Run(kLoadFrames);
  EXPECT_TRUE(ads->RewardedVideoReady());
}

// A missing completion action is no reason to skip the video. It plays to its end and the close is
// the only event.
TEST_F(AdNetworkTest, RewardedVideoWithoutACompletionActionCallsOnlyClosed) {
  Run(kReadyFrames);
  ads->ShowRewardedVideo(nullptr, Record("closed"));
  EXPECT_TRUE(sdk.FullScreenAdShowing()) << "the video plays";
  Run(kVideoFrames);
  ASSERT_TRUE(sdk.ClickClose());
  Run(1);
  EXPECT_EQ(trace.events.size(), 1u);
  EXPECT_EQ(trace.FirstFrameOf("closed"), Frame());
}

TEST_F(AdNetworkTest, AVideoLeftBeforeItsEndCallsOnlyClosed) {
  Run(kReadyFrames);
  ads->ShowRewardedVideo(Record("complete"), Record("closed"));
  // The video is left after 125 of its 250 frames. The full length run afterwards goes well past
  // its normal end, so a completion that was only delayed would show up.
  Run(kVideoFrames / 2);
  ASSERT_TRUE(sdk.Dismiss());
  Run(kVideoFrames);
  EXPECT_EQ(trace.FirstFrameOf("complete"), -1);
  EXPECT_NE(trace.FirstFrameOf("closed"), -1);
}

TEST_F(AdNetworkTest, HandlersStaySetUntilTheNextShowReplacesThem) {
  Run(kReadyFrames);
  ads->ShowRewardedVideo(Record("first complete"), Record("first closed"));
  Run(kVideoFrames);
  sdk.ClickClose();
  // One frame delivers the close and the other 50 load the next video.
  Run(kLoadFrames + 1);
  // The empty closed action has to overwrite the old one. If it did not, "first closed" would
  // appear a second time at the end of the list.
  ads->ShowRewardedVideo(Record("second complete"), nullptr);
  Run(kVideoFrames);
  sdk.ClickClose();
  Run(1);
  std::vector<std::string> names;
  for (const auto& e : trace.events) names.push_back(e.second);
  EXPECT_EQ(names, (std::vector<std::string>{"first complete", "first closed", "second complete"}))
      << "an empty closed action replaces the first one";
}

TEST_F(AdNetworkTest, AShownInterstitialCompletesAtItsCloseAndANewOneIsRequested) {
  Run(kReadyFrames);
  ShowDueInterstitial(Record("complete"));
  EXPECT_TRUE(sdk.FullScreenAdShowing());
  EXPECT_EQ(sdk.FullScreenAdKind(), engine::AdKind::Interstitial);
  // The ad on screen is used up, and the next one is requested only at its close.
  EXPECT_FALSE(ads->InterstitialReady());
  Run(kCloseFrames);
  EXPECT_TRUE(trace.events.empty()) << "completes only when closed";
  // The close is a real click on the button.
  engine::Rect button = sdk.CloseButtonRect();
  engine::Vec2 centre{button.x + button.width / 2, button.y + button.height / 2};
  // The hook feeds a press and a release into the input phase of one frame, which makes a whole
  // click at the middle of the button. It is removed right after that frame so that later frames
  // are not clicked too.
  int hook = engine.AddHook(engine::FramePhase::Input, [this, centre] {
    engine.Input().MouseButton(0, true, centre);
    engine.Input().MouseButton(0, false, centre);
  });
  Run(1);
  engine.RemoveHook(hook);
  EXPECT_EQ(trace.FirstFrameOf("complete"), Frame());
  EXPECT_FALSE(sdk.FullScreenAdShowing());
  Run(kLoadFrames);
  EXPECT_TRUE(ads->InterstitialReady());
}

TEST_F(AdNetworkTest, FailedLoadsAreNotRetriedUntilTheNextClose) {
  // With fill off the first loads fail. Turning it on again changes nothing by itself, because a
  // load is next requested at a close and no ad is open to be closed.
  sdk.SetFill(false);
  Run(kReadyFrames);
  sdk.SetFill(true);
  // Time enough for two loads, had any been requested.
  Run(kLoadFrames * 2);
  EXPECT_FALSE(ads->RewardedVideoReady());
  EXPECT_FALSE(ads->InterstitialReady());
  EXPECT_EQ(sdk.BannersOnScreen(), 0);
  // The two kinds differ when nothing is loaded: the video drops both its actions, while the
  // interstitial runs its action so that the game can go on.
  ads->ShowRewardedVideo(Record("complete"), Record("closed"));
  ShowDueInterstitial(Record("interstitial done"));
  EXPECT_EQ(trace.events.size(), 1u) << "the interstitial calls back at once";
  EXPECT_EQ(trace.events[0].second, "interstitial done");
  EXPECT_FALSE(sdk.FullScreenAdShowing());
  // No interstitial was shown, so the count stays at three and the ad remains due.
  EXPECT_EQ(ads->InterstitialCounter(), AdNetworkController::INTERSTITIAL_FREQUENTY) << "a video was not shown";
  // A full video length passes to catch callbacks that might still come late.
  Run(kVideoFrames);
  EXPECT_EQ(trace.events.size(), 1u);
}

TEST_F(AdNetworkTest, AnAdapterGoneBeforeTheSdkAnswersIsNotCalled) {
  // The adapter goes before the first frame, while the SDK has yet to initialise. The SDK must
  // finish on its own without calling the adapter, and no banner appears.
  ads.reset();
  Run(kReadyFrames);
  EXPECT_TRUE(sdk.Initialized());
  EXPECT_EQ(sdk.BannersOnScreen(), 0);
}

TEST_F(AdNetworkTest, AnAdapterGoneWhileItsVideoIsShownIsNotCalled) {
  Run(kReadyFrames);
  ads->ShowRewardedVideo(Record("complete"), Record("closed"));
  // The video stays with the SDK and runs on to its end and close, but neither action may reach
  // the game once the adapter is gone.
  ads.reset();
  Run(kVideoFrames);
  sdk.ClickClose();
  Run(1);
  EXPECT_TRUE(trace.events.empty());
}

TEST(AdNetworkWithoutSdk, StaysOffAndCallsBackAtOnce) {
  // The capture starts before the adapter is built, because the error is logged by its
  // constructor.
  LogCapture log;
  engine::Engine engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep});
  AdNetworkController ads(TestSettings(), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "no ads SDK"), 1);
  EXPECT_FALSE(ads.RewardedVideoReady());
  EXPECT_FALSE(ads.InterstitialReady());
  ads.ShowBanner();
  ads.HideBanner();
  bool done = false;
  // Three chances make the ad due, so this covers the path that would otherwise show one. The
  // action still runs at once and the game is not left waiting.
  for (int i = 0; i < 3; ++i) ads.PerformInterstitial();
  ads.ShowInterstitial([&done] { done = true; });
  EXPECT_TRUE(done);
}

// ---- The development adapter ----

TEST(DebugAds, LogsAndAnswersAtOnce) {
  LogCapture log;
  DebugAdsController ads;
  EXPECT_TRUE(ads.RewardedVideoReady());
  EXPECT_FALSE(ads.InterstitialReady());
  ads.ShowBanner();
  ads.HideBanner();

  std::vector<std::string> order;
  // Read inside the completion action: 1 means the log line was written before the call, and -1
  // would mean the action never ran.
  int logged = -1;
  ads.ShowRewardedVideo(
      [&] {
        logged = log.Count(engine::LogLevel::Info, "Watch rewarded video ad");
        order.push_back("complete");
      },
      [&] { order.push_back("closed"); });
  EXPECT_EQ(order, (std::vector<std::string>{"complete", "closed"})) << "both inside the call";
  EXPECT_EQ(logged, 1) << "logged first";
  // Empty actions are allowed, and this second show is logged too, hence the count of 2 below.
  ads.ShowRewardedVideo(nullptr, nullptr);

  // Five chances go past the three at which the network adapter answers true.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(ads.PerformInterstitial()) << "never due";
  bool done = false;
  ads.ShowInterstitial([&done] { done = true; });
  EXPECT_TRUE(done);
  ads.ShowInterstitial(nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Info, "Show banner"), 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Info, "Hide banner"), 1);
  EXPECT_EQ(log.Count(engine::LogLevel::Info, "Watch rewarded video ad"), 2);
}

// ---- Settings and the choice of adapter ----

class AdsSettingsTest : public ::testing::Test {
 protected:
  // The settings subfolder is made up front because opening a file for writing does not create
  // folders. The folder also serves as the engine's asset folder in the tests that build an
  // adapter.
  AdsSettingsTest() : dir(std::filesystem::temp_directory_path() / ("nolvex-ads-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir / "settings");
  }
  ~AdsSettingsTest() override { std::filesystem::remove_all(dir); }
  std::filesystem::path Write(const std::string& text) {
    std::filesystem::path file = dir / AdsSettings::kAssetPath;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file) << text;
    return file;
  }
  std::filesystem::path dir;
};

TEST_F(AdsSettingsTest, ReadsTheUnitsAndTestDevices) {
  AdsSettings s =
      AdsSettings::Read(Write(R"({"bannerUnitId": "b", "interstitialUnitId": "i", "rewardedVideoUnitId": "r",
               "testDeviceIds": ["device-1"]})"));
  EXPECT_EQ(s.bannerUnitId, "b");
  EXPECT_EQ(s.interstitialUnitId, "i");
  EXPECT_EQ(s.rewardedVideoUnitId, "r");
  EXPECT_EQ(s.testDeviceIds, std::vector<std::string>{"device-1"});
}

TEST_F(AdsSettingsTest, BadFilesFailNamingTheFileAndTheKey) {
  // Each case pairs a file's text with a part that the message must contain. "[]" is valid JSON
  // but has no keys, so the first required key is reported. A number for a unit, a plain string
  // for the device list and a number inside that list are each blamed on their key.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{", "parse"},
      {"[]", "\"bannerUnitId\""},
      {R"({"interstitialUnitId": "i", "rewardedVideoUnitId": "r"})", "\"bannerUnitId\""},
      {R"({"bannerUnitId": 5, "interstitialUnitId": "i", "rewardedVideoUnitId": "r"})", "\"bannerUnitId\""},
      {R"({"bannerUnitId": "b", "interstitialUnitId": "i", "rewardedVideoUnitId": "r", "testDeviceIds": "x"})",
       "\"testDeviceIds\""},
      {R"({"bannerUnitId": "b", "interstitialUnitId": "i", "rewardedVideoUnitId": "r", "testDeviceIds": [1]})",
       "\"testDeviceIds\""},
  };
  for (const auto& [text, part] : cases) {
    std::filesystem::path file = Write(text);
    try {
      AdsSettings::Read(file);
      // Reached only when Read accepted the bad text. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
  EXPECT_THROW(AdsSettings::Read(dir / "missing.json"), std::runtime_error);
}

TEST_F(AdsSettingsTest, TheDevelopmentEnvironmentGetsTheDebugAdapter) {
  // No settings file is written, so the development adapter must be chosen without needing one.
  engine::Engine engine(engine::EngineOptions{.headless = true, .devEnvironment = true, .assetDir = dir});
  std::shared_ptr<IAdsController> ads = CreateAdsController();
  EXPECT_NE(dynamic_cast<DebugAdsController*>(ads.get()), nullptr);
}

TEST_F(AdsSettingsTest, OtherwiseTheNetworkAdapterWithTheBuildsSettings) {
  Write(R"({"bannerUnitId": "b", "interstitialUnitId": "i", "rewardedVideoUnitId": "r",
           "testDeviceIds": ["device-1"]})");
  engine::Engine engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep, .assetDir = dir});
  // CreateAdsController takes no arguments, so the engine and the SDK must exist before it is
  // called. The device id found in the SDK afterwards shows that the settings file was read and
  // passed on.
  engine::AdsSdk sdk(engine);
  std::shared_ptr<IAdsController> ads = CreateAdsController();
  ASSERT_NE(dynamic_cast<AdNetworkController*>(ads.get()), nullptr);
  EXPECT_EQ(sdk.GetRequestConfiguration().testDeviceIds, std::vector<std::string>{"device-1"});
  for (int i = 0; i < kReadyFrames; ++i) engine.Frame();
  EXPECT_TRUE(ads->RewardedVideoReady());
}

TEST_F(AdsSettingsTest, WithoutItsSettingsTheGameRunsWithoutAds) {
  LogCapture log;
  engine::Engine engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = kStep, .assetDir = dir});
  engine::AdsSdk sdk(engine);
  // The settings file is missing on purpose. An adapter is still returned, so callers need no null
  // check, but it logs one error and never gets an ad ready.
  std::shared_ptr<IAdsController> ads = CreateAdsController();
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "ads are off"), 1);
  for (int i = 0; i < kReadyFrames; ++i) engine.Frame();
  EXPECT_FALSE(ads->RewardedVideoReady());
  EXPECT_FALSE(ads->InterstitialReady());
}

// ---- The promotion button ----

TEST(InternalAds, TheButtonOpensTheSceneSetLink) {
  // The type has to be registered before it can be looked up or added by name.
  RegisterAdsTypes();
  auto type = engine::TypeRegistry::FindComponentType("InternalAdsController");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->FindField("_androidLinkUrl"), nullptr);
  ASSERT_NE(type->FindMethod("OnAdsButtonPressed"), nullptr);

  std::vector<std::string> opened;
  // Replaces the real opener, so no link leaves the test and the address is kept for checking.
  engine::Activity::SetOpener([&opened](const std::string& a) {
    opened.push_back(a);
    return true;
  });
  engine::Engine engine(engine::EngineOptions{.headless = true});
  engine::SceneObject* button = engine.GetScene().CreateObject("Promo");
  auto* promo =
      static_cast<InternalAdsController*>(engine::TypeRegistry::AddComponent(*button, "InternalAdsController"));
  // The link is written through the type's field description, by name, the way scene data sets it.
  auto field = type->FindField("_androidLinkUrl");
  *static_cast<std::string*>(field->address(type->Self(*promo))) = "market://details?id=com.example.other";
  promo->OnAdsButtonPressed();
  // The opener refers to the local list above, so it is taken out before that list goes out of
  // scope.
  engine::Activity::SetOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=com.example.other"});
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
