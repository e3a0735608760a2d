// The hint, shop, settings, privacy, level list, help, information and item description dialogs,
// built from the game's own templates over a canvas like the main scene's, shown through the real
// dialog stack and pressed through the event system. Ads, levels and popups are fakes; the
// preferences and translations are the real services. Set NOLVEX_SHOTS to a folder to keep the
// pictures of the layouts.
#include <gtest/gtest.h>

#include <any>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ads_controller.h"
#include "core/config.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/events.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/activity.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/input.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_image.h"
#include "engine/ui_text.h"
#include "interface_test_support.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/hint_dialogs.h"
#include "ui/interface_controller.h"
#include "ui/lightweight_scroll_rect.h"
#include "ui/link_settings.h"
#include "ui/shell_types.h"
#include "ui/small_dialogs.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::SystemLanguage;
using engine::Vec2;

// Seconds per frame handed to the core scene. At this step kSettleFrames covers 20 / 30 = 0.67 s,
// more than the 0.15 s + 0.3 s = 0.45 s that a press followed by a transition takes. A smaller
// step needs a larger frame count.
constexpr float kStep = 1.0f / 30;
// A press's growth (0.15 s) and a dialog's transition (0.3 s), with slack.
constexpr int kSettleFrames = 20;

const std::string kScene = std::string(NOLVEX_TEST_DATA) + "/dialogs/dialogs_scene.json";
// The two help templates have different root names, LockHelp here and BoardHelp in the next, so a
// test can tell from the child's name which one the Information dialog holds.
const std::string kInfoLock = std::string(NOLVEX_TEST_DATA) + "/dialogs/info_lock.json";
const std::string kInfoBoard = std::string(NOLVEX_TEST_DATA) + "/dialogs/info_board.json";

// Plays nothing: a test finishes the video itself, watched to its end or closed early. A video
// that is not ready never calls back, as the real adapters do.
class FakeAds final : public IAdsController {
 public:
  bool RewardedVideoReady() const override { return ready; }
  bool InterstitialReady() const override { return false; }
  void ShowBanner() override {}
  void HideBanner() override {}
  // The request is counted, and its completion callback noted, before the ready check. A refused
  // video therefore shows as videos == 1 with Playing() false, which differs from a video that
  // nobody asked for. gotCompletion has to be read before the move takes onComplete away.
  void ShowRewardedVideo(Action onComplete, Action onClosed) override {
    ++videos;
    gotCompletion = bool(onComplete);
    if (!ready) return;
    _onComplete = std::move(onComplete);
    _onClosed = std::move(onClosed);
  }
  // Completes within the call, so code that waits for an interstitial goes straight on.
  void ShowInterstitial(Action onComplete) override {
    if (onComplete) onComplete();
  }
  bool PerformInterstitial() override { return false; }

  bool Playing() const { return _onComplete || _onClosed; }
  // Ends the video as a player would: the completion runs first and only if watched, then the
  // close runs in both cases. The callbacks are taken out of the members before they are called,
  // so one that asks for another video can store its own pair without losing it, and a second
  // Finish does nothing.
  void Finish(bool watched) {
    Action complete = std::move(_onComplete), closed = std::move(_onClosed);
    // A moved-from callable need not be empty, and Playing() tests these members, so they are
    // cleared by hand.
    _onComplete = nullptr;
    _onClosed = nullptr;
    if (watched && complete) complete();
    if (closed) closed();
  }

  bool ready = true;
  int videos = 0;
  // Describes the latest request only: the hint dialog passes no completion, the shop does.
  bool gotCompletion = false;

 private:
  Action _onComplete, _onClosed;
};

class FakeLevelsHelper final : public ILevelsHelper {
 public:
  // Starts nothing; the requests are kept in call order so a test can check both that a level was
  // asked for and how many times.
  void PlayLevel(int levelId, bool previousSkipped) override {
    played.push_back({levelId, previousSkipped, engine::Time::FrameCount()});
  }
  struct Played {
    int id;
    bool skipped;
    int64_t frame;
  };
  std::vector<Played> played;
};

// The puzzle of a popup that shows its solution.
class FakeHint final : public engine::Component, public IHint {
 public:
  // A count rather than a flag, so a hint shown twice for one video would be noticed.
  void ShowHint() override { ++shown; }
  int shown = 0;
};

using Testing::Replace;

// Reaches the context's version field through the type registry and returns a reference, so a test
// can assign to it. The two names must match the registration exactly and the field must be an
// int, because the lookups and the cast are used unchecked.
int& PrivacyVersionOf(Context& context) {
  auto type = engine::TypeRegistry::FindComponentType("Context");
  auto field = type->FindField("_privacyPolicyVersion");
  return *static_cast<int*>(field->address(type->Self(context)));
}

// One test's whole world. The constructor fills the fakes, registers the services that do not come
// from the scene, loads the scene with wake-ups held back, registers the controllers found in it,
// and only then lets everything wake. Members are built in declaration order and destroyed in
// reverse, so the order of the fields below matters as much as the order of these steps.
struct DialogScene {
  // The level list is read when the scene wakes: changes to it go in before.
  explicit DialogScene(const std::function<void(Testing::FakeLevels&)>& listed = {}) : core(kStep) {
    // Ids run from 0 to 4 and are shown as 1 to 5, since nameOffset is 1. The caller's listed
    // function runs after these defaults, so whatever it sets wins.
    levels.count = 5;
    levels.nameOffset = 1;
    if (listed) listed(levels);
    // The layout test draws with a headless renderer of the same size; change both together.
    core.engine.SetScreenSize(720, 1280);
    // Localization is state shared by the whole process. It is reset here and again in the
    // destructor, so no scene starts with the texts of the one before.
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    // The texts expected by the tests are English unless a test changes the language itself.
    translations->ChangeLanguage(SystemLanguage::English);
    Replace<IAdsController>(&ads);
    Replace<ILevelsController>(&levels);
    Replace<ILevelsHelper>(&helper);
    Replace<IPopupsController>(&popups);
    preferences = Context::Resolve<IPreferencesController>();
    // Services on the scene's objects are in place before the first wake-up, as the registry's
    // start-up puts them in the game.
    scene.BeginConstruction();
    engine::SceneData::LoadScene(scene, kScene);
    // These controllers are components of the loaded scene, so they can be registered only after
    // LoadScene, and must be before EndConstruction.
    Replace<IInterfaceController>(Get<InterfaceController>("/UI"));
    dialogs = Get<DialogsController>("/UI/Dialogs");
    Replace<IDialogsController>(dialogs);
    Replace<IInformationDialogController>(Get<InformationDialogController>("/UI/Dialogs/Information"));
    Replace<IEntityDescriptionDialogController>(
        Get<EntityDescriptionDialogController>("/UI/Dialogs/EntityDescription"));
    scene.EndConstruction();
    Frames(3);
  }
  ~DialogScene() { engine::Localization::Reset(); }

  // A wrong path throws here, so a test stops at the lookup instead of going on with a null
  // pointer.
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  bool Active(const std::string& path) { return Find(path)->ActiveInHierarchy(); }
  std::string Text(const std::string& path) { return Get<engine::UiText>(path)->Text(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  void Settle() { Frames(kSettleFrames); }
  // Returns only once the opening transition has run out, so the next tap meets a dialog that is
  // standing still.
  void Open(const std::string& name) {
    dialogs->ShowDialog(name, false);
    Settle();
  }
  // A press and a release at the middle of the object's rectangle, on the next two frames.
  void Tap(const std::string& path) { pointer.Tap(Testing::CentreOf(*Get<engine::RectTransform>(path))); }
  void BackKeyFrame() { pointer.BackKey(); }
  // Taps and lets the button's press and what it starts run.
  void Press(const std::string& path) {
    Tap(path);
    Settle();
  }

  FakeAds ads;  // the fakes outlive the registry that points at them
  Testing::FakeLevels levels;
  FakeLevelsHelper helper;
  Testing::RecordingPopups popups;
  // Declared ahead of core, so it exists while core is built and while it is torn down.
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  // This and the next two hold on to core's engine, so they are declared after core and are
  // destroyed before it.
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // Not owned. translations and dialogs are components of the scene and preferences comes from the
  // context, so all three are good only as long as core lives.
  TranslationsController* translations = nullptr;
  IPreferencesController* preferences = nullptr;
  DialogsController* dialogs = nullptr;
};

// Addresses handed to the phone, and whether it took them.
struct Opened {
  Opened() {
    // The opener captures this, so an Opened has to stay where it was built until its destructor
    // takes the opener away.
    engine::Activity::SetOpener([this](const std::string& address) {
      addresses.push_back(address);
      // Reports the address as accepted, as a phone with a browser would.
      return true;
    });
  }
  ~Opened() { engine::Activity::SetOpener(nullptr); }
  std::vector<std::string> addresses;
};

class DialogsTest : public ::testing::Test {
 protected:
  // Runs once before the first test. Templates refer to component types by name, so the types must
  // be registered before any scene is loaded.
  static void SetUpTestSuite() {
    Testing::RegisterInterfaceTemplateTypes();
    RegisterDialogTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  // Runs after the test's own DialogScene is gone, and also when an ASSERT has left the test
  // early. Everything cleared here is shared by the whole process: a root or a link settings cache
  // left behind would change what the next test reads.
  void TearDown() override {
    engine::Activity::SetOpener(nullptr);
    LinkSettings::ClearCache();
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// ---- registration ----

TEST_F(DialogsTest, EveryDialogTypeIsKnownWithItsFieldsAndHandlers) {
  // Each row is a type name, its fields and its handlers. Templates name them with these same
  // strings, as the overrides in the level list test do, so a rename in the code needs the same
  // rename in the data. The consent row has empty lists and checks only that the type is known.
  const std::vector<Testing::RegisteredType> cases = {
      {"HintDialogController", {}, {"OnClose", "OnShow"}},
      {"StoreDialogController", {"_videoOffer", "_fewRewardLabel"}, {"OnClose", "PurchaseCrystalsFew"}},
      {"SettingsDialogController", {}, {"OnClose", "OnSwitchLanguage", "OnReadPrivacyPolicy"}},
      {"PrivacyPolicyDialogController", {}, {"OnAgree", "OnReadPrivacyPolicy"}},
      {"LevelsDialogController",
       {"_content", "_levelButtonTemplate", "_comicButtonTemplate", "_columns", "_spacing", "_padding"},
       {"OnClose"}},
      {"LevelButton", {"_levelId", "_markActor", "_disabledSprite", "_activeSprite"}, {"OnPlay"}},
      {"HelpDialogController", {}, {"OnClose"}},
      {"InformationDialogController", {"_contentTransform"}, {"OnClose"}},
      {"EntityDescriptionDialogController", {"_descriptionMesh"}, {"OnClose"}},
      {"ConsentDialogController", {}, {}},
      {"RateDialogController", {"_tabRate", "_tabThanks", "_tabEmail"}, {"Rate", "RateOnMarket", "Email", "Later"}},
      {"UIMarketLink", {"bundleId", "utmSource"}, {}},
  };
  // Only the star buttons pass an argument: their number of stars.
  for (const auto& c : cases) Testing::ExpectRegistered(c, {{"Rate", &engine::ValueTypeOf<int>()}});
}

// ---- the hint dialog ----

TEST_F(DialogsTest, TheHintButtonClosesTheDialogThenPlaysAVideoWhoseCloseShowsTheHint) {
  // Both endings must give exactly one hint. The dialog hands over a close callback only, so with
  // watched true Finish finds no completion to run and goes on to the same close.
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched to its end" : "closed early");
    DialogScene s;
    engine::Scene& scene = s.core.engine.GetScene();
    // Holding construction back puts the hint and the popup on the board before either of them
    // wakes.
    scene.BeginConstruction();
    engine::SceneObject* board = scene.CreateObject("Board");
    auto* hint = board->AddComponent<FakeHint>();
    // Makes the board the open popup. The hint is reached through the component that sits beside
    // the Popup on the same object.
    s.popups.active = board->AddComponent<Popup>();
    scene.EndConstruction();

    s.Open("Hint");
    s.Tap("/UI/Dialogs/Hint/Panel/ShowButton");
    // Five frames are 0.17 s: past the 0.15 s of the press, well short of the 0.3 s the dialog
    // needs to close. This is the window in which it is already closing but not yet gone.
    s.Frames(5);  // the press has run its list: the dialog is closing
    EXPECT_FALSE(s.dialogs->DialogOpened("Hint"));
    EXPECT_EQ(s.ads.videos, 0) << "the video waits for the dialog to close";
    s.Settle();
    EXPECT_FALSE(s.Active("/UI/Dialogs/Hint"));
    ASSERT_EQ(s.ads.videos, 1);
    EXPECT_FALSE(s.ads.gotCompletion) << "the hint does not wait for the end of the video";
    EXPECT_EQ(hint->shown, 0);
    s.ads.Finish(watched);
    EXPECT_EQ(hint->shown, 1);
  }
}

TEST_F(DialogsTest, WithNoVideoReadyTheHintButtonGivesNoHint) {
  DialogScene s;
  engine::Scene& scene = s.core.engine.GetScene();
  scene.BeginConstruction();
  engine::SceneObject* board = scene.CreateObject("Board");
  auto* hint = board->AddComponent<FakeHint>();
  s.popups.active = board->AddComponent<Popup>();
  scene.EndConstruction();
  s.ads.ready = false;
  s.Open("Hint");
  s.Press("/UI/Dialogs/Hint/Panel/ShowButton");
  // The video is asked for even though none is ready. The fake then drops the callbacks, so
  // nothing is left that could show the hint later, and the dialog closes all the same.
  EXPECT_EQ(s.ads.videos, 1);
  EXPECT_FALSE(s.ads.Playing());
  s.Settle();
  EXPECT_EQ(hint->shown, 0);
  EXPECT_FALSE(s.Active("/UI/Dialogs/Hint"));
}

TEST_F(DialogsTest, TheHintVideoAsksTheGamesPopupServiceForTheHint) {
  DialogScene s;
  // The game's own service, with no popup open: it says so and nothing breaks.
  auto* service = s.core.engine.GetScene().CreateObject("Popups")->AddComponent<PopupsController>();
  // Swapped in after the scene has woken, so the test passes only while the hint looks the service
  // up when it needs it.
  Replace<IPopupsController>(service);
  s.Open("Hint");
  s.Press("/UI/Dialogs/Hint/Panel/ShowButton");
  ASSERT_TRUE(s.ads.Playing());
  // An early close is enough, since the close is what asks for the hint.
  s.ads.Finish(false);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "hint triggered with no popup open"), 1);
}

// ---- the shop ----

TEST_F(DialogsTest, TheShopOffersAVideoOnlyWhileOneIsReadyWithTheRewardInItsText) {
  struct Case {
    bool ready;
    int reward;
    SystemLanguage language;
    std::string label;
  };
  const std::vector<Case> cases = {
      {true, 3, SystemLanguage::English, "Watch a video and get 3 crystals"},
      {true, 5, SystemLanguage::English, "Watch a video and get 5 crystals"},
      {true, 3, SystemLanguage::Russian, "Посмотрите видео и получите кристаллы: 3"},
      {false, 3, SystemLanguage::English, "Watch a video and get 3 crystals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reward) + (c.ready ? " ready" : " not ready"));
    DialogScene s;
    // Language, reward and readiness are all set before the shop opens, because the offer is
    // brought up to date as the shop is shown.
    s.translations->ChangeLanguage(c.language);
    s.core.config->SetFewCrystalsReward(c.reward);
    s.ads.ready = c.ready;
    s.Open("Shop");
    EXPECT_EQ(s.Active("/UI/Dialogs/Shop/Panel/VideoOffer"), c.ready);
    EXPECT_TRUE(s.Active("/UI/Dialogs/Shop/Panel/NoVideo")) << "drawn under the offer";
    // In the last case the offer is hidden and its label is still read: the reward text is filled
    // in whether or not a video is ready.
    EXPECT_EQ(s.Text("/UI/Dialogs/Shop/Panel/VideoOffer/Reward"), c.label);
  }
}

TEST_F(DialogsTest, TheVideoOfferFollowsTheAdsEachTimeTheShopIsShown) {
  DialogScene s;
  // Readiness goes false, true, false over one scene, so both showing and hiding the offer are
  // checked on the same dialog. A shop that asked the ads only at wake-up would fail at the second
  // opening.
  s.ads.ready = false;
  s.Open("Shop");
  EXPECT_FALSE(s.Active("/UI/Dialogs/Shop/Panel/VideoOffer"));
  s.Press("/UI/Dialogs/Shop/Panel/CloseButton");
  ASSERT_FALSE(s.Active("/UI/Dialogs/Shop"));
  s.ads.ready = true;
  s.Open("Shop");
  EXPECT_TRUE(s.Active("/UI/Dialogs/Shop/Panel/VideoOffer"));
  s.dialogs->CloseDialog("Shop");
  s.Settle();
  s.ads.ready = false;
  s.Open("Shop");
  EXPECT_FALSE(s.Active("/UI/Dialogs/Shop/Panel/VideoOffer"));
}

TEST_F(DialogsTest, TheCrystalsVideoAddsTheRewardOnlyWhenWatchedToItsEnd) {
  // With a reward of 3 and a balance of kLargest - 1 there is room for 1 crystal: the balance
  // becomes kLargest and the event carries 1, the amount really added. From kLargest the event is
  // still sent, with 0. After an early close no event is sent at all.
  constexpr int kLargest = std::numeric_limits<int>::max();
  struct Case {
    bool watched;
    int before;
    int balance;
    std::vector<int> changes;
  };
  // A full balance stays full rather than wrapping round.
  const std::vector<Case> cases = {
      {true, 0, 3, {3}}, {false, 0, 0, {}}, {true, kLargest - 1, kLargest, {1}}, {true, kLargest, kLargest, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.watched ? "watched" : "closed early") + " from " + std::to_string(c.before));
    DialogScene s;
    s.core.config->SetFewCrystalsReward(3);
    s.preferences->SetCrystalsBalance(c.before);
    std::vector<int> changes;
    auto* bus = Context::Resolve<IEventsController>();
    // The payload must hold exactly an int; any other type makes any_cast throw.
    EventHandler heard = [&](const std::any& delta) { changes.push_back(std::any_cast<int>(delta)); };
    // Registered after the starting balance is set, so nothing from that setup can end up in
    // changes.
    bus->RegisterHandler(Events::BalanceChanged, heard);
    s.Open("Shop");
    s.Tap("/UI/Dialogs/Shop/Panel/VideoOffer/WatchButton");
    s.Frames(5);
    // The video starts with the close, without waiting for it.
    EXPECT_EQ(s.ads.videos, 1);
    EXPECT_TRUE(s.ads.gotCompletion);
    EXPECT_FALSE(s.dialogs->DialogOpened("Shop"));
    s.Settle();
    EXPECT_FALSE(s.Active("/UI/Dialogs/Shop"));
    // Asking for the video and closing the shop pay nothing; the reward waits for the completion
    // callback.
    EXPECT_EQ(s.preferences->CrystalsBalance(), c.before);
    s.ads.Finish(c.watched);
    EXPECT_EQ(s.preferences->CrystalsBalance(), c.balance);
    EXPECT_EQ(changes, c.changes);
    // heard refers to changes, which is destroyed before the scene at the end of the pass, so it
    // has to leave the bus here.
    bus->RemoveHandler(Events::BalanceChanged, heard);
  }
}

// ---- settings ----

TEST_F(DialogsTest, TheLanguageButtonMovesToTheNextLanguageAndTheTextsFollow) {
  DialogScene s;
  s.Open("Settings");
  EXPECT_EQ(s.Text("/UI/Dialogs/Settings/Panel/Title"), "Settings");
  s.Press("/UI/Dialogs/Settings/Panel/LanguageButton");
  EXPECT_EQ(s.translations->Language(), SystemLanguage::Russian);
  EXPECT_EQ(s.Text("/UI/Dialogs/Settings/Panel/Title"), "Настройки");
  EXPECT_TRUE(s.Active("/UI/Dialogs/Settings/Panel/Russian/Mark"));
  EXPECT_FALSE(s.Active("/UI/Dialogs/Settings/Panel/English/Mark"));
  // The button goes round English and Russian, so the second press wraps back to the first
  // language.
  s.Press("/UI/Dialogs/Settings/Panel/LanguageButton");
  EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  EXPECT_EQ(s.Text("/UI/Dialogs/Settings/Panel/Title"), "Settings");
  EXPECT_TRUE(s.dialogs->DialogOpened("Settings"));
}

TEST_F(DialogsTest, ThePrivacyButtonsOpenThePrivacyPageOfTheLinkSettings) {
  struct Case {
    const char* dialog;
    const char* button;
  };
  const Case cases[] = {{"Settings", "/UI/Dialogs/Settings/Panel/PrivacyButton"},
                        {"PrivacyPolicy", "/UI/Dialogs/PrivacyPolicy/Panel/ReadButton"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    DialogScene s;
    Opened opened;
    s.Open(c.dialog);
    s.Press(c.button);
    // The whole list is compared, so a press that opened the page twice would fail too. The
    // address is the one the link settings test expects from the game's own file.
    EXPECT_EQ(opened.addresses, std::vector<std::string>{"https://briskogames.example/nolvex/privacy-policy"});
    EXPECT_TRUE(s.dialogs->DialogOpened(c.dialog)) << "the dialog stays up";
  }
}

TEST_F(DialogsTest, EveryCloseButtonClosesItsDialog) {
  // PrivacyPolicy is missing on purpose: its agree button is the only way to close it, as the
  // privacy test checks.
  const std::vector<std::string> dialogs = {"Hint", "Shop",        "Settings",         "Levels",
                                            "Help", "Information", "EntityDescription"};
  for (const std::string& name : dialogs) {
    SCOPED_TRACE(name);
    DialogScene s;
    s.Open(name);
    ASSERT_TRUE(s.dialogs->DialogOpened(name));
    s.Press("/UI/Dialogs/" + name + "/Panel/CloseButton");
    EXPECT_FALSE(s.Active("/UI/Dialogs/" + name));
    // An empty name means that no dialog is left on the stack, and Busy() being false that no
    // transition is still running.
    EXPECT_EQ(s.dialogs->TopDialogName(), "");
    EXPECT_FALSE(s.dialogs->Busy());
  }
}

// ---- privacy ----

TEST_F(DialogsTest, AgreeingStoresTheCurrentPrivacyVersionAtOnceAndClosesTheDialog) {
  // Starting from 0, version 1 alone would also pass if the dialog merely added one to the stored
  // number; 3 shows that the context's version is what gets stored.
  for (int version : {1, 3}) {
    SCOPED_TRACE(version);
    DialogScene s;
    PrivacyVersionOf(*s.core.context) = version;
    s.preferences->SetConfirmedPrivacyVersion(0);
    s.Open("PrivacyPolicy");
    // The back key must leave this dialog open, so the check comes after a full settle, when a
    // close it had started would be finished.
    s.BackKeyFrame();
    s.Settle();
    ASSERT_TRUE(s.dialogs->DialogOpened("PrivacyPolicy")) << "only the agree button closes it";
    s.Press("/UI/Dialogs/PrivacyPolicy/Panel/AgreeButton");
    EXPECT_EQ(s.preferences->ConfirmedPrivacyVersion(), version);
    EXPECT_FALSE(s.Active("/UI/Dialogs/PrivacyPolicy"));
    // Stored: the record read afresh, as at the next start, holds it.
    PreferencesController reread;
    EXPECT_EQ(reread.ConfirmedPrivacyVersion(), version);
  }
}

// ---- the level list ----

std::string SpriteOf(DialogScene& s, const std::string& path) {
  // Names the picture by comparing it with the sprites loaded again from their paths, so it relies
  // on Load giving an equal handle for a path already loaded. Any other sprite comes back as
  // "other" and cannot pass for one of the states.
  const auto& sprite = s.Get<engine::UiImage>(path)->GetSprite();
  if (sprite == engine::Assets::Load<engine::Sprite>("sprites/ui/level_open.json")) return "active";
  if (sprite == engine::Assets::Load<engine::Sprite>("sprites/ui/level_closed.json")) return "disabled";
  if (sprite == engine::Assets::Load<engine::Sprite>("sprites/ui/comic_open.json")) return "comic active";
  if (sprite == engine::Assets::Load<engine::Sprite>("sprites/ui/comic_closed.json")) return "comic disabled";
  return "other";
}

TEST_F(DialogsTest, ALevelButtonShowsItsLevelsState) {
  struct Case {
    LevelState state;
    std::string sprite;
    bool touchable;
    bool mark;
  };
  const Case cases[] = {
      {LevelState::CLOSED, "disabled", false, false},
      {LevelState::OPENED, "active", true, false},
      {LevelState::RESOLVED, "active", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    DialogScene s;
    s.levels.states = {{0, LevelState::RESOLVED}, {1, LevelState::OPENED}, {2, c.state}};
    s.Open("Levels");
    // Objects are named after the level id, not the number shown: Level002 carries the label 3.
    const std::string button = "/UI/Dialogs/Levels/Panel/Scroll/Content/Level002";
    EXPECT_EQ(SpriteOf(s, button), c.sprite);
    // A closed level is kept from being played by its image taking no touches, so the press never
    // reaches the button.
    EXPECT_EQ(s.Get<engine::UiImage>(button)->RaycastTarget(), c.touchable);
    EXPECT_EQ(s.Active(button + "/Mark"), c.mark);
    EXPECT_EQ(s.Get<LevelButton>(button)->LevelId(), 2);
  }
}

TEST_F(DialogsTest, AClosedLevelCannotBePlayedUntilItOpensAndTheListIsShownAgain) {
  DialogScene s;
  // The last of the five levels. It has no entry in the fake's states, and such a level counts as
  // closed here.
  const std::string button = "/UI/Dialogs/Levels/Panel/Scroll/Content/Level004";
  s.Open("Levels");
  s.Press(button);
  EXPECT_TRUE(s.helper.played.empty());
  EXPECT_TRUE(s.dialogs->DialogOpened("Levels"));
  EXPECT_EQ(SpriteOf(s, button), "disabled");

  s.levels.ChangeLevelState(4, LevelState::OPENED);
  EXPECT_EQ(SpriteOf(s, button), "disabled") << "read again when the list is shown, not before";
  s.dialogs->CloseDialog("Levels");
  s.Settle();
  s.Open("Levels");
  EXPECT_EQ(SpriteOf(s, button), "active");
  EXPECT_FALSE(s.Active(button + "/Mark"));

  s.Tap(button);
  // As in the hint test, five frames catch the list while it is closing, before the level may
  // start.
  s.Frames(5);
  EXPECT_FALSE(s.dialogs->DialogOpened("Levels"));
  EXPECT_TRUE(s.helper.played.empty()) << "the level waits for the list to close";
  s.Settle();
  ASSERT_EQ(s.helper.played.size(), 1u);
  // The id is passed on, not the 5 written on the button.
  EXPECT_EQ(s.helper.played[0].id, 4);
  EXPECT_FALSE(s.helper.played[0].skipped);
  EXPECT_FALSE(s.Active("/UI/Dialogs/Levels"));
}

TEST_F(DialogsTest, TheLevelListHoldsOneButtonPerLevelInIdOrder) {
  DialogScene s;
  s.Open("Levels");
  // Inactive children are included, so a template or spare button left hidden under Content would
  // break the count.
  auto buttons = s.Find("/UI/Dialogs/Levels/Panel/Scroll/Content")->GetComponentsInChildren<LevelButton>(true);
  ASSERT_EQ(buttons.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(buttons[i]->LevelId(), i);
    // The label is the id plus nameOffset, which is 1 here.
    EXPECT_EQ(buttons[i]->Owner()->Find("Number")->GetComponent<engine::UiText>()->Text(), std::to_string(i + 1));
  }
  // Laid out as a grid: four in the first row, left to right, the fifth under the first.
  auto centre = [](LevelButton* b) {
    // Corners 0 and 2 are opposite each other, so their mean is the centre.
    const auto corners = b->Owner()->GetComponent<engine::RectTransform>()->WorldCorners();
    return Vec2{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  };
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(centre(buttons[i]).y, centre(buttons[0]).y, 0.5f);
    EXPECT_GT(centre(buttons[i]).x, centre(buttons[i - 1]).x + 100);
  }
  EXPECT_NEAR(centre(buttons[4]).x, centre(buttons[0]).x, 0.5f);
  // World y grows upwards, so the row below has the smaller y.
  EXPECT_LT(centre(buttons[4]).y, centre(buttons[0]).y - 100);
}

TEST_F(DialogsTest, AHundredLevelsGetAButtonEachNamedByIndexRoomsWithTheirNumberComicsWithTheirPicture) {
  DialogScene s([](Testing::FakeLevels& list) {
    list.count = 100;
    // An offset other than the default shows that labels come from the levels service: id 4 reads
    // 11, not 5.
    list.nameOffset = 7;
    list.comics = {0, 5, 99};
    // Every level without an entry in states is open, so only the exceptions are listed below.
    list.unlisted = LevelState::OPENED;
    list.states = {{3, LevelState::CLOSED}, {5, LevelState::CLOSED}, {99, LevelState::RESOLVED}};
  });
  s.Open("Levels");
  const std::string content = "/UI/Dialogs/Levels/Panel/Scroll/Content";
  ASSERT_EQ(s.Find(content)->GetComponentsInChildren<LevelButton>(true).size(), 100u);
  for (int id = 0; id < 100; ++id) {
    char name[16];
    // Ids are padded to three digits, so 5 gives /Level005.
    std::snprintf(name, sizeof name, "/Level%03d", id);
    const std::string button = content + name;
    SCOPED_TRACE(button);
    ASSERT_EQ(s.Get<LevelButton>(button)->LevelId(), id);
    if (s.levels.comics.contains(id)) {
      // A comic's button shows a picture and has no number object at all. Find on an object gives
      // null for a missing child, unlike the scene's own Find.
      EXPECT_EQ(s.Find(button)->Find("Number"), nullptr);
      EXPECT_EQ(SpriteOf(s, button), id == 5 ? "comic disabled" : "comic active");
    } else {
      EXPECT_EQ(s.Text(button + "/Number"), std::to_string(id + 7));
      EXPECT_EQ(SpriteOf(s, button), id == 3 ? "disabled" : "active");
    }
  }
  EXPECT_TRUE(s.Active(content + "/Level099/Mark")) << "a resolved comic shows its mark too";
  EXPECT_FALSE(s.Get<engine::UiImage>(content + "/Level005")->RaycastTarget()) << "a closed comic takes no touch";
  // Twenty-five rows of four: far taller than the well, so the list scrolls to the last row.
  auto* scroll = s.Get<LightweightScrollRect>("/UI/Dialogs/Levels/Panel/Scroll");
  // Padding 24 above, 25 rows of 120, 24 gaps of 20 between them and padding 24 below: 24 + 3000 +
  // 480 + 24 = 3528.
  EXPECT_FLOAT_EQ(s.Get<engine::RectTransform>(content)->GetRect().height, 24 + 25 * 120 + 24 * 20 + 24);
  // Looks at the vertical extent only, and wants the whole tile inside the view: one cut by an
  // edge does not count.
  auto inView = [&](const std::string& button) {
    const auto view = scroll->viewRect()->WorldCorners();
    const auto tile = s.Get<engine::RectTransform>(button)->WorldCorners();
    return tile[0].y >= view[0].y && tile[2].y <= view[2].y;
  };
  EXPECT_TRUE(inView(content + "/Level000"));
  EXPECT_FALSE(inView(content + "/Level099"));
  // 0 is the bottom of the list; the frame after it lets the content move before its corners are
  // read.
  scroll->verticalNormalizedPosition(0);
  s.Frames(1);
  EXPECT_TRUE(inView(content + "/Level099"));
  EXPECT_FALSE(inView(content + "/Level000"));
}

TEST_F(DialogsTest, ALevelListWithoutItsContentOrButtonTemplatesFailsTheLoadNamingTheField) {
  DialogScene s;
  for (const std::string field : {"_content", "_levelButtonTemplate", "_comicButtonTemplate"}) {
    SCOPED_TRACE(field);
    // A copy of the game's own template in which only this field differs, so the error can come
    // from nothing else. Parsing stays outside the try: a mistake in this text then fails the test
    // instead of passing for the expected error.
    auto data = engine::SceneData::ParseTemplate(
        "tests/levels_without.json", R"({"objects": [{"template": "ui/levels_dialog.json", "overrides": {"": )"
                                     R"({"components": {"LevelsDialogController": {")" +
                                         field + R"(": ""}}}}}]})");
    try {
      // Only a build that does not throw reaches the next line, which then fails the test.
      engine::SceneData::Build(*data, s.Find("/UI/Dialogs"));
      ADD_FAILURE() << "built";
    } catch (const engine::SceneDataError& e) {
      EXPECT_EQ(e.Field(), "LevelsDialogController." + field);
    }
  }
}

// ---- information and item description ----

TEST_F(DialogsTest, SetInfoTwiceLeavesOnlyTheSecondContentOnceTheFrameHasEnded) {
  DialogScene s;
  auto* information = Context::Resolve<IInformationDialogController>();
  ASSERT_NE(information, nullptr);
  engine::SceneObject* content = s.Find("/UI/Dialogs/Information/Panel/Content");
  information->SetInfo(kInfoLock);
  information->SetInfo(kInfoBoard);
  EXPECT_EQ(content->ChildCount(), 2u) << "the first goes at the end of the frame";
  s.Frames(1);
  ASSERT_EQ(content->ChildCount(), 1u);
  engine::SceneObject* shown = content->Child(0);
  EXPECT_EQ(shown->Name(), "BoardHelp");
  // Moving the content under its new parent must keep its local transform. The rotation of 10 here
  // and the scale of 0.5 below are there to show it if it were reset.
  EXPECT_FLOAT_EQ(shown->LocalEulerAngles().z, 10) << "the template's own local rotation";

  information->SetInfo(kInfoLock);
  s.Frames(1);
  ASSERT_EQ(content->ChildCount(), 1u);
  EXPECT_EQ(content->Child(0)->Name(), "LockHelp");
  EXPECT_FLOAT_EQ(content->Child(0)->LocalScale().x, 0.5f);
  s.Open("Information");
  EXPECT_TRUE(s.Active("/UI/Dialogs/Information/Panel/Content/LockHelp"));
}

TEST_F(DialogsTest, SetInfoWithATemplateThatCannotBeReadKeepsTheContent) {
  DialogScene s;
  auto* information = Context::Resolve<IInformationDialogController>();
  information->SetInfo(kInfoLock);
  s.Frames(1);
  // The new template has to be read before the old content is given up.
  EXPECT_THROW(information->SetInfo(std::string(NOLVEX_TEST_DATA) + "/dialogs/no_such_help.json"), std::exception);
  // Old content leaves at the end of a frame, so checking straight after the throw would prove
  // nothing.
  s.Frames(1);
  engine::SceneObject* content = s.Find("/UI/Dialogs/Information/Panel/Content");
  ASSERT_EQ(content->ChildCount(), 1u);
  EXPECT_EQ(content->Child(0)->Name(), "LockHelp");
}

TEST_F(DialogsTest, TheItemDescriptionShowsTheTextItIsGivenUnchanged) {
  DialogScene s;
  auto* description = Context::Resolve<IEntityDescriptionDialogController>();
  ASSERT_NE(description, nullptr);
  // Passed already translated; a text that happens to be a key stays as it is.
  for (const std::string text : {"A rusty key. It may fit the small lock.", "Dialog.Close", ""}) {
    description->SetText(text);
    EXPECT_EQ(s.Text("/UI/Dialogs/EntityDescription/Panel/Description"), text);
  }
  // Given while the dialog is closed, then read after it opens: showing the dialog must not
  // overwrite the text.
  description->SetText("Старая отвёртка");
  s.Open("EntityDescription");
  EXPECT_EQ(s.Text("/UI/Dialogs/EntityDescription/Panel/Description"), "Старая отвёртка");
}

// ---- link settings ----

TEST_F(DialogsTest, TheGamesLinkSettingsAreWellFormedAddresses) {
  const LinkSettings& links = LinkSettings::Load();
  EXPECT_EQ(links.privacyPolicyUrl, "https://briskogames.example/nolvex/privacy-policy");
  EXPECT_EQ(links.marketLink, "market://details?id=com.briskogames.nolvex");
  EXPECT_EQ(links.supportEmail, "support@briskogames.example");
  // The same object comes back from the second call, so the first result is kept until ClearCache.
  EXPECT_EQ(&LinkSettings::Load(), &links) << "read once";
}

TEST_F(DialogsTest, ABrokenLinkSettingsFileIsReportedWithItsKeyAndCostsOnlyTheLinks) {
  struct Case {
    const char* label;
    const char* text;  // null: no file
    const char* named;
  };
  const Case cases[] = {
      {"no file", nullptr, "cannot open the file"},
      {"not JSON", "{ privacy", "parse"},
      {"a list", "[]", "one object"},
      {"key missing", R"j({"marketLink": "market://details?id=a", "supportEmail": "a@b.example"})j",
       "\"privacyPolicyUrl\""},
      {"not a string",
       R"j({"privacyPolicyUrl": 7, "marketLink": "market://details?id=a", "supportEmail": "a@b.example"})j",
       "\"privacyPolicyUrl\""},
      {"a script address",
       R"j({"privacyPolicyUrl": "javascript:alert(1)", "marketLink": "market://details?id=a", "supportEmail": "a@b.example"})j",
       "\"privacyPolicyUrl\" is not an address"},
      {"a store page with a space",
       R"j({"privacyPolicyUrl": "https://a.example/p", "marketLink": "market://details?id=a b", "supportEmail": "a@b.example"})j",
       "\"marketLink\" is not an address"},
      {"no mail address",
       R"j({"privacyPolicyUrl": "https://a.example/p", "marketLink": "market://details?id=a", "supportEmail": "support"})j",
       "\"supportEmail\" is not a mail address"},
  };
  // Each case is tried twice: Read must throw with the file and the culprit in its message, and
  // Load, which the game uses, must turn the same file into a logged error and empty links.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Testing::TempDir dir;
    std::filesystem::create_directories(dir.path / "settings");
    const std::filesystem::path file = dir.path / "settings" / "links.json";
    // With no text the file is not created, while its folder is still there.
    if (c.text) std::ofstream(file) << c.text;
    try {
      LinkSettings::Read(file);
      ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(file.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
    }

    // In the game: the links are off, loudly, and a tap on one only adds a warning.
    DialogScene s;
    // Switched only after the scene is loaded: this folder holds nothing but settings, so the
    // templates and pictures have to come from the game's assets first.
    engine::Assets::SetRoot(dir.path);
    Opened opened;
    const LinkSettings& links = LinkSettings::Load();
    // In the last two cases the privacy address itself is well formed, yet it is empty here as
    // well: one bad key drops the whole file.
    EXPECT_TRUE(links.privacyPolicyUrl.empty());
    EXPECT_EQ(s.log.Count(engine::LogLevel::Error, file.string()), 1);
    s.Open("Settings");
    s.Press("/UI/Dialogs/Settings/Panel/PrivacyButton");
    EXPECT_TRUE(opened.addresses.empty());
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "refused to open"), 1);
    // A failed read is not kept, so the press reads the file again and logs a second error. For
    // the same reason the loop needs no ClearCache between cases.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Error, file.string()), 2) << "told again at each use";
    EXPECT_TRUE(s.dialogs->DialogOpened("Settings"));
    // The next case loads its scene from the game's assets again.
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  }
}

// ---- layouts ----

// Texts that code fills, that the caller brings (a popup's help), or that are numbers, not words.
bool FilledByCode(const std::string& path) {
  // Matched by how the path ends, or by the Information content, so a new text in any dialog whose
  // path ends the same way counts as filled by code too.
  return path.ends_with("/VideoOffer/Reward") || path.ends_with("/Panel/Description") || path.ends_with("/Number") ||
         path.find("/Information/Panel/Content/") != std::string::npos;
}

TEST_F(DialogsTest, EveryDialogShowsTranslatedTextsThatFitTheirRectangles) {
  const std::vector<std::string> names = {"Hint", "Shop",        "Settings",          "PrivacyPolicy", "Levels",
                                          "Help", "Information", "EntityDescription", "Rate"};
  // One scene serves all dialogs and both languages, so each dialog is closed and settled before
  // the next one opens.
  DialogScene s;
  s.levels.states = {{0, LevelState::RESOLVED}, {1, LevelState::RESOLVED}, {2, LevelState::OPENED}};
  // The information and description dialogs get their content from their callers; without these
  // two calls they would be checked empty.
  Context::Resolve<IInformationDialogController>()->SetInfo(kInfoBoard);
  Context::Resolve<IEntityDescriptionDialogController>()->SetText("An old screwdriver with a worn red handle.");
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(720, 1280);
  s.ui.Attach(*renderer);
  // The language changes while all dialogs are closed, so their texts must have caught up by the
  // time they are shown.
  for (SystemLanguage language : {SystemLanguage::English, SystemLanguage::Russian}) {
    s.translations->ChangeLanguage(language);
    const std::string languageName(engine::LanguageName(language));
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " in " + languageName);
      s.Open(name);
      ASSERT_TRUE(s.dialogs->DialogOpened(name));
      // Drawn on every run, with or without a folder for the pictures, so the drawing itself is
      // exercised as well.
      renderer->DrawFrame(s.core.engine.GetScene());
      if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
        renderer->SaveScreenshot(std::filesystem::path(dir) / (name + "_" + languageName + ".png"));
      }
      Testing::ExpectReadableTexts(*s.Find("/UI/Dialogs/" + name), FilledByCode);
      s.dialogs->CloseDialog(name);
      s.Settle();
    }
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
