// The rating prompt, built from the game's template under a dialog stack over a canvas, with the
// real preferences: the tabs, the stars, Later, the store page and the mail, and the store link
// widget. Addresses go to a test opener, never to the desktop.
#include "ui/rate_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/interface.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/activity.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/input.h"
#include "engine/localization.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/hint_dialogs.h"
#include "ui/interface_controller.h"
#include "ui/link_settings.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

// Each test builds a RateScene, opens the dialog by name through the dialogs controller, then
// drives it either by direct calls on the rating controller or by taps sent through the input
// system. Results are read back from three places: which tabs are active, what the preferences
// hold, and which addresses reached the opener. The fixture prepares what a scene needs before it
// can be built, the registered component types and the asset root, and drops the shared caches
// afterwards. Opener, localization, asset root and link settings are process-wide, so a test that
// changes one must leave it as the next scene expects.
constexpr float kStep = 1.0f / 30;
// At 1/30 s a frame, 20 frames are about 0.67 s of engine time.
constexpr int kSettleFrames = 20;  // a press's growth and a dialog's transition, with slack

// The "view" path must match where the template's root object lands, /UI/Dialogs/Rate, which the
// tests also use. StoreLink sits outside Dialogs, so it can be pressed without opening the dialog.
constexpr const char* kScene = R"({ "objects": [
  { "name": "UI",
    "components": [
      { "type": "Canvas" },
      { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
        "screenMatchMode": "Expand" },
      { "type": "GraphicRaycaster" }, { "type": "InterfaceController" } ],
    "children": [
      { "name": "Dialogs",
        "components": [
          { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
          { "type": "DialogsController", "_dialogs": [ { "name": "Rate", "view": "/UI/Dialogs/Rate" } ] } ],
        "children": [ { "template": "ui/rate_dialog.json" } ] },
      { "name": "StoreLink",
        "components": [
          { "type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [0, -560] },
          { "type": "UiImage" },
          { "type": "UIMarketLink", "bundleId": "com.briskogames.other", "utmSource": "nolvex" } ] } ] } ] })";

// Written out in full rather than read from the settings, so a changed store id in the game's
// assets fails the tests.
constexpr const char* kMarket = "market://details?id=com.briskogames.nolvex";
// The space in the subject is expected percent-encoded, as %20.
constexpr const char* kMail = "mailto:support@briskogames.example?subject=Bug%20Report";

using Testing::Replace;

// One complete running scene per instance. Member order matters: the UI, event and pointer helpers
// take core.engine, so core must be declared before them and is destroyed after them. The raw
// pointers refer to objects held elsewhere and are filled in by the constructor.
struct RateScene {
  RateScene() : core(kStep) {
    // Equal to the scaler's reference resolution, so the canvas scale is 1 and layout units are
    // pixels.
    core.engine.SetScreenSize(720, 1280);
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    preferences = Context::Resolve<IPreferencesController>();
    // The address is recorded before the answer is given, so a refused one still shows up in
    // opened. accept is read at call time, which lets a test change it after the scene is built.
    engine::Activity::SetOpener([this](const std::string& address) {
      opened.push_back(address);
      return accept;
    });
    // Both controllers are put in the context before EndConstruction, so code that runs when
    // construction ends can already resolve them.
    scene.BeginConstruction();
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/rate_scene.json", kScene), scene.Root());
    Replace<IInterfaceController>(Testing::GetOrThrow<InterfaceController>(scene, "/UI"));
    dialogs = Testing::GetOrThrow<DialogsController>(scene, "/UI/Dialogs");
    Replace<IDialogsController>(dialogs);
    rate = Testing::GetOrThrow<RateDialogController>(scene, "/UI/Dialogs/Rate");
    scene.EndConstruction();
    Frames(3);
  }
  ~RateScene() {
    // The opener captures this, so it has to go before the members it writes to are destroyed.
    engine::Activity::SetOpener(nullptr);
    engine::Localization::Reset();
  }

  // False also when a parent is inactive, so a tab counts as down once its dialog is hidden. A
  // path that doesn't exist throws instead of passing for inactive.
  bool Active(const std::string& path) {
    return Testing::FindOrThrow(core.engine.GetScene(), path)->ActiveInHierarchy();
  }
  // Which tabs are up: "rate", "thanks", "mail", in that order.
  std::vector<std::string> Tabs() {
    // Comparing the whole list checks both that the expected tab is up and that the other two are
    // down.
    std::vector<std::string> up;
    if (Active("/UI/Dialogs/Rate/Panel/TabRate")) up.push_back("rate");
    if (Active("/UI/Dialogs/Rate/Panel/TabThanks")) up.push_back("thanks");
    if (Active("/UI/Dialogs/Rate/Panel/TabEmail")) up.push_back("mail");
    return up;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  void Settle() { Frames(kSettleFrames); }
  void Open() {
    dialogs->ShowDialog("Rate", false);
    Settle();
  }
  bool Shown() { return dialogs->DialogOpened("Rate"); }
  // Taps the centre of the rectangle on screen, so the press takes the same route as a player's
  // finger instead of calling the button's handler.
  void Press(const std::string& path) {
    pointer.Tap(Testing::CentreOf(*Testing::GetOrThrow<engine::RectTransform>(core.engine.GetScene(), path)));
    Settle();
  }

  std::vector<std::string> opened;
  bool accept = true;  // what the phone answers
  // Declared before core, so it is listening while the engine and scene are built and until they
  // are gone.
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  TranslationsController* translations = nullptr;
  IPreferencesController* preferences = nullptr;
  DialogsController* dialogs = nullptr;
  RateDialogController* rate = nullptr;
};

class RateDialogTest : public ::testing::Test {
 protected:
  // The scene JSON names its components by type, so these registrations must come before the first
  // RateScene.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterTranslationTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterShellTypes();
    RegisterWidgetTypes();
    RegisterDialogTypes();
  }
  // Needed before the scene is built, because kScene pulls in ui/rate_dialog.json from the assets.
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  void TearDown() override {
    engine::Activity::SetOpener(nullptr);
    // Without this, link settings loaded under one asset root could carry over into the next test.
    LinkSettings::ClearCache();
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

TEST_F(RateDialogTest, TheDialogOpensOnTheStarsEveryTime) {
  RateScene s;
  s.Open();
  EXPECT_EQ(s.Tabs(), std::vector<std::string>{"rate"});
  s.rate->Rate(2);
  EXPECT_EQ(s.Tabs(), std::vector<std::string>{"mail"});
  s.dialogs->CloseDialog("Rate");  // the back key: no preference changes
  s.Settle();
  EXPECT_FALSE(s.preferences->UserRated());
  s.Open();
  EXPECT_EQ(s.Tabs(), std::vector<std::string>{"rate"});
}

// All nine cases share one scene, so each also relies on reopening to bring the stars back. For
// example, 6 counts as 5 and gives thanks, while -7 counts as 1 and asks for a mail.
TEST_F(RateDialogTest, FourOrFiveStarsThankAndThreeOrFewerAskForAMail) {
  struct Case {
    int stars;
    const char* tab;
  };
  // Outside 1..5 counts as the nearest end.
  const Case cases[] = {{1, "mail"}, {2, "mail"},  {3, "mail"},   {4, "thanks"},  {5, "thanks"},
                        {0, "mail"}, {-7, "mail"}, {6, "thanks"}, {100, "thanks"}};
  RateScene s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stars);
    s.Open();
    s.rate->Rate(c.stars);
    EXPECT_EQ(s.Tabs(), std::vector<std::string>{c.tab});
    EXPECT_TRUE(s.Shown()) << "rating alone keeps the dialog up";
    EXPECT_FALSE(s.preferences->UserRated());
    s.dialogs->CloseDialog("Rate");
    s.Settle();
  }
}

TEST_F(RateDialogTest, EachStarButtonRatesWithItsOwnNumber) {
  for (int star = 1; star <= 5; ++star) {
    SCOPED_TRACE(star);
    RateScene s;
    s.Open();
    // Goes through the button, unlike the direct Rate calls above, so it catches a star wired to
    // the wrong number. The check tells apart the two sides of the limit: Star3 leads to mail,
    // Star4 to thanks.
    s.Press("/UI/Dialogs/Rate/Panel/TabRate/Stars/Star" + std::to_string(star));
    EXPECT_EQ(s.Tabs(), std::vector<std::string>{star > 3 ? "thanks" : "mail"});
  }
}

// The levels add up within one scene: with frequency 10, three presses take 15 to 25, 35 and 45,
// while frequency 15 reaches 45 in two.
TEST_F(RateDialogTest, LaterMovesTheRateLevelOnByTheFrequencyAndCloses) {
  struct Case {
    int frequency;
    std::vector<int> levels;  // after each Later, from 15
  };
  const Case cases[] = {{15, {30, 45}}, {10, {25, 35, 45}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    RateScene s;
    // Set after the scene is built, so the dialog must look the frequency up when Later is
    // pressed.
    s.core.config->SetRateFrequency(c.frequency);
    s.preferences->SetRateNotificationLevel(15);
    for (int level : c.levels) {
      s.Open();
      s.Press("/UI/Dialogs/Rate/Panel/TabRate/LaterButton");
      EXPECT_EQ(s.preferences->RateNotificationLevel(), level);
      // Press has already waited for the closing transition, so the object itself must be inactive
      // by now.
      EXPECT_FALSE(s.Active("/UI/Dialogs/Rate"));
    }
    EXPECT_FALSE(s.preferences->UserRated());
    EXPECT_TRUE(s.opened.empty());
  }
}

TEST_F(RateDialogTest, TheStoreAndTheMailButtonsOpenTheirAddressCloseAndCountAsRated) {
  struct Case {
    int stars;
    const char* button;
    const char* address;
    bool phoneTakesIt;
  };
  const Case cases[] = {
      {5, "/UI/Dialogs/Rate/Panel/TabThanks/MarketButton", kMarket, true},
      {2, "/UI/Dialogs/Rate/Panel/TabEmail/EmailButton", kMail, true},
      // Never sent, or no mail program: rated all the same.
      {1, "/UI/Dialogs/Rate/Panel/TabEmail/EmailButton", kMail, false},
      {4, "/UI/Dialogs/Rate/Panel/TabThanks/MarketButton", kMarket, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    RateScene s;
    s.accept = c.phoneTakesIt;
    s.preferences->SetRateNotificationLevel(15);
    s.Open();
    s.Press("/UI/Dialogs/Rate/Panel/TabRate/Stars/Star" + std::to_string(c.stars));
    s.Press(c.button);
    // Exactly one entry, so a button that opened its address twice would fail.
    EXPECT_EQ(s.opened, std::vector<std::string>{c.address});
    EXPECT_TRUE(s.preferences->UserRated());
    // Rating leaves the level where it was, unlike Later, which would have moved it.
    EXPECT_EQ(s.preferences->RateNotificationLevel(), 15);
    EXPECT_FALSE(s.Active("/UI/Dialogs/Rate"));
    // Stored at once: the record read afresh has it.
    PreferencesController reread;
    EXPECT_TRUE(reread.UserRated());
  }
}

TEST_F(RateDialogTest, TheStorePageIsTheGamesLinkSetting) {
  EXPECT_EQ(RateDialogController::MARKET_LINK(), kMarket);
  // Builds the mail address from the loaded support address and the dialog's own subject, so
  // either one changing shows up here.
  EXPECT_EQ(engine::Activity::MailAddress(LinkSettings::Load().supportEmail, RateDialogController::kMailSubject),
            kMail);
}

// With the link settings broken the buttons still close the dialog and count, and say why nothing
// opened; nothing is handed to the phone and nothing throws.
TEST_F(RateDialogTest, ARefusedOrMissingAddressIsLoggedAndNeverStopsTheDialog) {
  for (bool mail : {false, true}) {
    SCOPED_TRACE(mail ? "mail" : "store");
    Testing::TempDir dir;
    std::filesystem::create_directories(dir.path / "settings");
    // Valid JSON, but with neither a store link nor a support address. The temporary stream closes
    // at the end of the statement, so the file is complete before anything reads it.
    std::ofstream(dir.path / "settings" / "links.json") << R"({"privacyPolicyUrl": "https://a.example/p"})";
    RateScene s;
    // Switched after the scene is built: the dialog template still comes from the real assets, and
    // the links are then looked up in the temporary folder.
    engine::Assets::SetRoot(dir.path);
    s.Open();
    if (mail) {
      s.rate->Rate(1);
      // Called directly rather than pressed, so an exception from the handler itself is what the
      // check sees.
      EXPECT_NO_THROW(s.rate->Email());
    } else {
      s.rate->Rate(5);
      EXPECT_NO_THROW(s.rate->RateOnMarket());
    }
    s.Settle();
    EXPECT_TRUE(s.opened.empty());
    EXPECT_TRUE(s.preferences->UserRated());
    EXPECT_FALSE(s.Active("/UI/Dialogs/Rate"));
    // The log belongs to this pass's scene, so the counts cover one button: one error naming the
    // settings file and one warning for the address that could not be opened.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "links.json"), 1);
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, mail ? "no support mail address" : "refused to open"), 1);
    // The next pass builds its scene from the real assets, and this pass's temporary folder is
    // about to go away.
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  }
}

// The whole utm_source=value pair is itself the value of referrer, so its equals sign becomes %3D.
// In "a&b=c" the ampersand must become %26, or it would start a new parameter. An empty source
// still keeps the referrer part.
TEST_F(RateDialogTest, AStoreLinkOpensTheStorePageOfItsAppWithItsReferrer) {
  struct Case {
    const char* bundleId;
    const char* utmSource;
    const char* address;
  };
  const Case cases[] = {
      {"com.briskogames.other", "nolvex", "market://details?id=com.briskogames.other&referrer=utm_source%3Dnolvex"},
      {"com.briskogames.other", "menu banner",
       "market://details?id=com.briskogames.other&referrer=utm_source%3Dmenu%20banner"},
      {"com.briskogames.other", "a&b=c", "market://details?id=com.briskogames.other&referrer=utm_source%3Da%26b%3Dc"},
      {"com.briskogames.other", "", "market://details?id=com.briskogames.other&referrer=utm_source%3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utmSource);
    RateScene s;
    auto* link = Testing::GetOrThrow<UIMarketLink>(s.core.engine.GetScene(), "/UI/StoreLink");
    // Overwrites what the scene JSON set, so the address must be put together from the current
    // fields and not kept from construction.
    link->bundleId = c.bundleId;
    link->utmSource = c.utmSource;
    EXPECT_EQ(link->Address(), c.address);
    // Checks that a real tap hands over the same address that Address() returned.
    s.Press("/UI/StoreLink");
    EXPECT_EQ(s.opened, std::vector<std::string>{c.address});
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
