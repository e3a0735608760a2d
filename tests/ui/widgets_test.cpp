// The widgets, built from a small template on an overlay canvas and tapped through the event
// system: the press animation and its lock, the check box bound to a preference, the state list,
// the language marks, the link's address filter and the invisible touch areas.
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/events.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/activity.h"
#include "engine/event_system.h"
#include "engine/input.h"
#include "engine/localization.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/touch_handlers.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::SystemLanguage;
using engine::Vec2;

constexpr float kStep = 0.04f;  // a 0.15 s tween ends in its fourth frame (0.16 s)
// The frame of the click already plays one step, so a tween started by a click in frame c is over
// in frame c + kTweenFrames - 1. A click in frame 10 ends its growth in frame 13, after 4 x 0.04 s
// = 0.16 s.
constexpr int64_t kTweenFrames = 4;

// One entry of the scene's log. Keeping the frame beside the text lets a test check when something
// happened as well as its order.
struct Heard {
  int64_t frame;
  std::string what;
};
// The probes are created from scene data and have no path to the fixture, so they write through
// this pointer. It points at the log of the living WidgetScene, which means that two such scenes
// must not exist at the same time.
std::vector<Heard>* gHeard = nullptr;

// Without a living scene the text is dropped, so a late call from a component cannot reach a log
// that is gone.
void Note(std::string what) {
  if (gHeard) gHeard->push_back({engine::Time::FrameCount(), std::move(what)});
}

// What the widgets' call lists reach.
class WidgetProbe final : public engine::Component {
 public:
  void Hit() { Note("hit"); }
  // The state is put into the text, so a call that passes the wrong value shows up as a different
  // entry.
  void Got(bool state) { Note(state ? "got true" : "got false"); }
  void Fixed(int value) { Note("fixed " + std::to_string(value)); }
};

// The object that takes the taps nothing under the pointer takes.
class FallbackClicks final : public engine::Component, public engine::IPointerClickHandler {
 public:
  // An entry here means that the tapped object had no click handling of its own, which is how the
  // touch area test tells the two kinds apart.
  void OnPointerClick(const engine::PointerEventData&) override { Note("fallback click"); }
};

using Testing::Replace;

constexpr const char* kLanguages = R"({ "languages": [
  { "name": "English", "texts": {} }, { "name": "Russian", "texts": {} } ] })";

// Widgets on a 540 x 960 overlay canvas; positions are from the screen's centre. PROPERTY is the
// check box's preference name.
constexpr std::string_view kWidgets = R"({"objects": [
  {"name": "UI", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}, {"type": "WidgetProbe"}],
   "children": [
     {"name": "Button",
      "components": [{"type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [0, 300]},
                     {"type": "UiImage"},
                     {"type": "InterfaceButton",
                      "_events": [{"target": "/UI", "component": "WidgetProbe", "call": "Hit"}]}]},
     {"name": "Box",
      "components": [{"type": "RectTransform", "sizeDelta": [84, 84], "anchoredPosition": [0, 100]},
                     {"type": "UiImage"},
                     {"type": "Checkbox", "_preferencesPropertyName": "PROPERTY",
                      "_checkmarkActor": "/UI/Box/Mark", "_checkmarkTransform": "/UI/Box/Mark",
                      "_onStateChanged": [
                        {"target": "/UI", "component": "WidgetProbe", "call": "Got"},
                        {"target": "/UI", "component": "WidgetProbe", "call": "Got", "arg": false},
                        {"target": "/UI", "component": "WidgetProbe", "call": "Fixed", "arg": 7},
                        {"target": "/UI", "component": "WidgetProbe", "call": "Hit"}]}],
      "children": [
        {"name": "Mark", "components": [{"type": "RectTransform", "sizeDelta": [60, 60]},
                                        {"type": "UiImage", "raycastTarget": false}, {"type": "Actor"}]}]},
     {"name": "Link",
      "components": [{"type": "RectTransform", "sizeDelta": [200, 80], "anchoredPosition": [0, -100]},
                     {"type": "UiImage"}, {"type": "UIExternalLink", "urlAndroid": "https://example.com/privacy"}]},
     {"name": "English",
      "components": [{"type": "RectTransform", "sizeDelta": [200, 80], "anchoredPosition": [-135, -230]},
                     {"type": "UiImage"},
                     {"type": "UILanguageButton", "_language": "English", "_mark": "/UI/English/Mark"}],
      "children": [{"name": "Mark", "components": [{"type": "RectTransform"}, {"type": "Actor"}]}]},
     {"name": "Russian",
      "components": [{"type": "RectTransform", "sizeDelta": [200, 80], "anchoredPosition": [135, -230]},
                     {"type": "UiImage"},
                     {"type": "UILanguageButton", "_language": "Russian", "_mark": "/UI/Russian/Mark"}],
      "children": [{"name": "Mark", "components": [{"type": "RectTransform"}, {"type": "Actor"}]}]},
     {"name": "Touchable",
      "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [-150, -380]},
                     {"type": "UITouchable"}]},
     {"name": "Switcher",
      "components": [{"type": "RectTransform", "sizeDelta": [100, 100], "anchoredPosition": [150, -380]},
                     {"type": "UISoundsSwitcher"}]}]},
  {"name": "Fallback", "components": [{"type": "FallbackClicks"}]}]})";

// Adds half the canvas size to a position measured from the centre. Screen(-135, -230) gives the
// point (135, 250).
Vec2 Screen(float x, float y) {
  return {270 + x, 480 + y};
}
// These points repeat the anchoredPosition values in the template. Moving a widget there without
// changing its constant makes the taps miss it.
const Vec2 kButton = Screen(0, 300);
const Vec2 kBox = Screen(0, 100);
const Vec2 kLink = Screen(0, -100);
const Vec2 kEnglish = Screen(-135, -230);
const Vec2 kTouchable = Screen(-150, -380);
const Vec2 kSwitcher = Screen(150, -380);

// A complete world for one test or one table row: engine, services, widgets and pointer, with a
// log of what they did. Cases in a loop build a new one each time, so no lock, scale or preference
// change has to be undone by hand.
struct WidgetScene {
  // The property name ends up in the check box's template entry. The seed runs once the
  // preferences are resolved but before the widgets are built, so the check box finds the seeded
  // value when it first reads its preference.
  explicit WidgetScene(const std::string& property = "SoundsEnabled",
                       const std::function<void(IPreferencesController&)>& seed = {})
      : core(kStep) {
    gHeard = &heard;
    // Sounds go into the same log as the probe calls, so the tests can compare their order, such
    // as the click sound coming before the state list.
    sounds.note = [](const std::string& name) { Note("sound " + name); };
    // The localization is reached through static calls and outlives the scene, so it is reset here
    // as well as in the destructor. The table has to be set before the language is chosen below.
    engine::Localization::Reset();
    engine::Localization::SetTable(engine::TranslationTable::Parse(kLanguages, "test languages"));
    translations = core.engine.GetScene().CreateObject("Translations")->AddComponent<TranslationsController>();
    // The test's own services are put in place before the widgets are built, so that whatever a
    // widget looks up while it is being enabled is already the right one.
    Replace<ITranslationsController>(translations);
    Replace<IAudioController>(&sounds);
    // Fixes the starting language, on which the language tests rely when they expect the English
    // mark to be shown first.
    translations->ChangeLanguage(SystemLanguage::English);
    // The preferences are resolved rather than replaced, so the tests read and write the same
    // object that the check box is bound to.
    preferences = Context::Resolve<IPreferencesController>();
    if (seed) seed(*preferences);
    std::string text(kWidgets);
    // The 8 is the length of the word PROPERTY. The first match is enough because the template
    // contains the word once.
    text.replace(text.find("PROPERTY"), 8, property);
    auto data = engine::SceneData::ParseTemplate("tests/widgets.json", text);
    engine::SceneData::Build(*data, core.engine.GetScene().Root());
    // The fallback is part of the template, so it can be looked up only after the build.
    events.SetFallbackObject(Find("/Fallback"));
    button = Get<InterfaceButton>("/UI/Button");
    box = Get<Checkbox>("/UI/Box");
    mark = Find("/UI/Box/Mark");
    // One frame is played before the test takes over, and whatever was noted up to then is thrown
    // away, so the counts in the tests start from nothing.
    Frame();
    heard.clear();
  }
  // The body runs before the members are destroyed, so notes made while the scene is being taken
  // down are already dropped.
  ~WidgetScene() {
    gHeard = nullptr;
    engine::Localization::Reset();
  }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  int64_t FrameCount() { return core.FrameCount(); }

  void Frame(std::function<void(engine::InputState&)> change = {}) { pointer.Frame(std::move(change)); }
  // A count of zero plays nothing, which the locked-widget test uses when its second tap follows
  // directly on the first.
  void Frames(int64_t n) {
    for (int64_t i = 0; i < n; ++i) Frame();
  }
  // A press and a release on the next two frames; returns the frame of the release (the click).
  int64_t Tap(Vec2 p) {
    pointer.Tap(p);
    return FrameCount();
  }
  // Compares the whole text and returns the frames in the order heard. Something noted twice in
  // one frame appears twice, and something not heard gives an empty list.
  std::vector<int64_t> FramesOf(const std::string& what) const {
    std::vector<int64_t> out;
    for (const Heard& h : heard) {
      if (h.what == what) out.push_back(h.frame);
    }
    return out;
  }
  // Taking heard.size() before an action and passing it here afterwards returns just what that
  // action caused.
  std::vector<std::string> HeardSince(std::size_t from) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < heard.size(); ++i) out.push_back(heard[i].what);
    return out;
  }

  // The order of these members matters, because they are built from top to bottom and destroyed in
  // reverse. The log, the sounds and the capture outlive the core that reports to them, while the
  // UI, event system and pointer need the core's engine and go before it.
  std::vector<Heard> heard;
  Testing::RecordingSounds sounds;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // From here on the pointers are borrowed. The constructor body fills them in, and they must not
  // be used after the core is gone.
  TranslationsController* translations = nullptr;
  IPreferencesController* preferences = nullptr;
  InterfaceButton* button = nullptr;
  Checkbox* box = nullptr;
  engine::SceneObject* mark = nullptr;
};

class WidgetsTest : public ::testing::Test {
 protected:
  // Templates name component types and methods as text, so the types have to be registered before
  // the first scene is parsed. Once for the whole suite is enough.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterTranslationTypes();
    engine::RegisterUiTypes();
    RegisterTouchTypes();
    RegisterWidgetTypes();
    // The names given here are the ones that the call lists in the template use under "call".
    engine::TypeRegistry::Component<WidgetProbe>("WidgetProbe")
        .Method("Hit", &WidgetProbe::Hit)
        .Method("Got", &WidgetProbe::Got)
        .Method("Fixed", &WidgetProbe::Fixed);
    engine::TypeRegistry::Component<FallbackClicks>("FallbackClicks");
  }
  // Both of these are static state that would carry over into the next test. The opener set by the
  // link test also holds a reference to a local vector, so it must not stay set. The test's scenes
  // are local to its body and already destroyed at this point.
  void TearDown() override {
    engine::Activity::SetOpener(nullptr);
    engine::SceneData::ClearCache();
  }
};

// The animation is expected to change x and y alike and to leave z at 1. The tolerance on x and y
// allows for the rounding of summed float steps.
void ExpectScale(const engine::SceneObject* object, float scale) {
  EXPECT_NEAR(object->LocalScale().x, scale, 1e-4f);
  EXPECT_NEAR(object->LocalScale().y, scale, 1e-4f);
  EXPECT_FLOAT_EQ(object->LocalScale().z, 1);
}

// ---- InterfaceButton ----

TEST_F(WidgetsTest, TwoQuickTapsOnAButtonRunItsListOnceWhenTheGrowthEnds) {
  WidgetScene s;
  const engine::SceneObject* t = s.button->Owner();
  const int64_t click = s.Tap(kButton);
  EXPECT_EQ(s.FramesOf("sound Click"), std::vector<int64_t>{click});
  EXPECT_TRUE(s.button->Locked());
  s.Tap(kButton);  // lands 0.08 s into the growth
  float largest = 1;
  // The second tap has used two of the three frames left, so the loop plays the one in which the
  // growth ends.
  while (s.FrameCount() < click + kTweenFrames - 1) {
    s.Frame();
    largest = std::max(largest, t->LocalScale().x);
  }
  // The growth has played 0.16 s in the frame of the click plus three more.
  EXPECT_EQ(s.FramesOf("hit"), std::vector<int64_t>{click + kTweenFrames - 1});
  EXPECT_EQ(s.FramesOf("sound Click").size(), 1u);
  ExpectScale(t, 1.1f);
  // The button is free again at its largest size, while the shrink back is still to come.
  EXPECT_FALSE(s.button->Locked());
  EXPECT_LE(largest, 1.1f + 1e-4f);
  s.Frames(kTweenFrames);
  ExpectScale(t, 1);
  // Counted again after the shrink, to show that the tap made during the growth was dropped and
  // not kept for later.
  EXPECT_EQ(s.FramesOf("hit").size(), 1u);
}

// A tap is taken again only once the lock is off: for a button from the end of the growth, for a
// check box from the end of the shrink back.
TEST_F(WidgetsTest, ATapWhileAWidgetIsLockedIsIgnored) {
  // A gap cannot be smaller than 2, because the second tap itself takes two frames. With
  // kTweenFrames at 4 the button rows use gaps of 2, 3 and 4, and the check box rows 3, 7 and 8.
  struct Case {
    const char* what;
    Vec2 at;
    int64_t gap;  // frames from the first click to the second
    std::size_t accepted;
  };
  const Case cases[] = {
      {"button, early in the growth", kButton, 2, 1},
      {"button, in the frame its list runs", kButton, kTweenFrames - 1, 1},
      {"button, right after its list ran", kButton, kTweenFrames, 2},
      {"check box, as it toggles", kBox, kTweenFrames - 1, 1},
      {"check box, while it shrinks back", kBox, 2 * kTweenFrames - 1, 1},
      {"check box, after the shrink", kBox, 2 * kTweenFrames, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetScene s;
    const int64_t first = s.Tap(c.at);
    // The tap that follows adds its own two frames. For a gap of 7, five frames pass here and the
    // second click lands in frame first + 7.
    s.Frames(c.gap - 2);
    ASSERT_EQ(s.Tap(c.at), first + c.gap);
    // Twelve frames are more than the eight that a full growth and shrink take, so an accepted
    // second tap has run its list before the counting.
    s.Frames(3 * kTweenFrames);
    EXPECT_EQ(s.FramesOf("sound Click").size(), c.accepted);
    // A tap in the very frame in which the lock comes off is still refused, since clicks are
    // handled before the tween ends in that frame. That is why a gap of 3 gives one hit on the
    // button and a gap of 4 gives two.
    EXPECT_EQ(s.FramesOf("hit").size(), c.accepted);  // both lists end with a Hit
  }
}

TEST_F(WidgetsTest, EnablingAButtonResetsItsScaleAndLock) {
  struct Case {
    const char* what;
    std::function<void(InterfaceButton*)> off, on;
  };
  const Case cases[] = {
      {"component", [](InterfaceButton* b) { b->SetEnabled(false); }, [](InterfaceButton* b) { b->SetEnabled(true); }},
      {"object", [](InterfaceButton* b) { b->Owner()->SetActive(false); },
       [](InterfaceButton* b) { b->Owner()->SetActive(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetScene s;
    s.Tap(kButton);
    s.Frame();
    // Makes sure the button really is in mid-growth. Otherwise the reset checks below would also
    // pass on a button that had not been touched.
    ASSERT_TRUE(s.button->Locked());
    ASSERT_GT(s.button->Owner()->LocalScale().x, 1.0f);
    c.off(s.button);
    // Switching off already releases the lock, while the scale is checked only after switching on
    // again.
    EXPECT_FALSE(s.button->Locked());
    c.on(s.button);
    EXPECT_FALSE(s.button->Locked());
    ExpectScale(s.button->Owner(), 1);
    // The next tap is taken at once.
    s.Tap(kButton);
    // The button plays its sound at the click and not at the end of the growth, so the second
    // sound can be expected without further frames.
    EXPECT_EQ(s.FramesOf("sound Click").size(), 2u);
    s.Frames(3 * kTweenFrames);
    ExpectScale(s.button->Owner(), 1);
  }
}

// ---- Checkbox ----

TEST_F(WidgetsTest, ACheckBoxShowsItsPreferenceAndATapFlipsAndStoresIt) {
  // The read function calls the preference's own getter instead of going through the looked-up
  // property, so a name wired to the wrong preference would be noticed. The stored values are
  // mixed to cover flips in both directions.
  struct Case {
    const char* property;
    bool stored;
    std::function<bool(const IPreferencesController&)> read;
  };
  using P = IPreferencesController;
  const Case cases[] = {
      {"SoundsEnabled", false, [](const P& p) { return p.SoundsEnabled(); }},
      {"MusicEnabled", true, [](const P& p) { return p.MusicEnabled(); }},
      {"TutorialEnabled", false, [](const P& p) { return p.TutorialEnabled(); }},
      {"NotificationsEnabled", true, [](const P& p) { return p.NotificationsEnabled(); }},
      {"UserRated", false, [](const P& p) { return p.UserRated(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    const BoolPreferenceProperty* property = FindBoolPreferenceProperty(c.property);
    ASSERT_NE(property, nullptr);
    // The seed is called inside the constructor, so capturing the loop's locals by reference is
    // fine.
    WidgetScene s(c.property, [&](P& p) { property->Set(p, c.stored); });
    ASSERT_EQ(c.read(*s.preferences), c.stored);
    EXPECT_EQ(s.box->Checked(), c.stored);
    EXPECT_EQ(s.mark->ActiveSelf(), c.stored);

    const int64_t click = s.Tap(kBox);
    EXPECT_TRUE(s.FramesOf("sound Click").empty()) << "the sound comes with the toggle";
    // At the click the box has merely started its animation. The stored value changes when the
    // growth ends, three frames later.
    EXPECT_EQ(c.read(*s.preferences), c.stored);
    s.Frames(kTweenFrames - 1);
    const int64_t toggled = click + kTweenFrames - 1;
    EXPECT_EQ(s.FramesOf("sound Click"), std::vector<int64_t>{toggled});
    EXPECT_EQ(c.read(*s.preferences), !c.stored);
    EXPECT_EQ(s.box->Checked(), !c.stored);
    EXPECT_EQ(s.mark->ActiveSelf(), !c.stored);
    // The check box animates its mark, whereas the button scales its own object.
    ExpectScale(s.mark, 1.1f);
    // When the new state is false, the log has two "got false" entries in this frame, one from the
    // entry that takes the state and one from the entry fixed to false. Comparing the first covers
    // both directions.
    EXPECT_EQ(s.FramesOf(!c.stored ? "got true" : "got false").front(), toggled);
    // Unlike the button, the box stays locked through the shrink, so it cannot be flipped again
    // before the mark is back at its normal size.
    EXPECT_TRUE(s.box->Locked());
    s.Frames(kTweenFrames);
    ExpectScale(s.mark, 1);
    EXPECT_FALSE(s.box->Locked());
  }
}

TEST_F(WidgetsTest, TheStateListPassesTheNewStateOnlyToBoolCallsWrittenWithoutAnArgument) {
  WidgetScene s("SoundsEnabled", [](IPreferencesController& p) { p.SetSoundsEnabled(false); });
  // The first entry takes the state; the others keep their fixed arguments.
  s.Tap(kBox);
  s.Frames(kTweenFrames);
  EXPECT_EQ(s.HeardSince(0), (std::vector<std::string>{"sound Click", "got true", "got false", "fixed 7", "hit"}));
  // The list ran in frame click + 3 and the shrink ends in click + 7. These frames lead to click +
  // 8, so the next tap is accepted.
  s.Frames(kTweenFrames);
  const std::size_t mark = s.heard.size();
  s.Tap(kBox);
  s.Frames(kTweenFrames);
  // Compared with the first tap, just the entry that takes the state has changed, from "got true"
  // to "got false". The second "got false" is the fixed argument and is the same both times.
  EXPECT_EQ(s.HeardSince(mark), (std::vector<std::string>{"sound Click", "got false", "got false", "fixed 7", "hit"}));
  EXPECT_FALSE(s.preferences->SoundsEnabled());
}

TEST_F(WidgetsTest, CheckedShowsTheMarkWithoutWritingThePreference) {
  WidgetScene s("MusicEnabled", [](IPreferencesController& p) { p.SetMusicEnabled(true); });
  // The stored value is true, so showing false makes the box and its preference differ, and each
  // can be checked separately.
  s.box->SetChecked(false);
  EXPECT_FALSE(s.box->Checked());
  EXPECT_FALSE(s.mark->ActiveSelf());
  EXPECT_TRUE(s.preferences->MusicEnabled());
  // The next enable reads the preference again.
  s.box->SetEnabled(false);
  s.box->SetEnabled(true);
  EXPECT_TRUE(s.box->Checked());
  EXPECT_TRUE(s.mark->ActiveSelf());
}

TEST_F(WidgetsTest, ACheckBoxNamingNoBooleanPreferenceIsLoggedOnceAndDoesNothing) {
  // The lookup wants the exact name: "soundsEnabled" differs from a valid one in its first
  // letter's case alone and is still refused.
  for (const char* name : {"Sounds", "soundsEnabled", "CrystalsBalance", "PlayTime", ""}) {
    SCOPED_TRACE(std::string("name \"") + name + "\"");
    EXPECT_EQ(FindBoolPreferenceProperty(name), nullptr);
    WidgetScene s(name);
    const std::string expected = "Checkbox on /UI/Box: \"" + std::string(name) + "\" is not a boolean preference";
    EXPECT_EQ(s.log.Count(engine::LogLevel::Error, expected), 1);
    EXPECT_FALSE(s.box->Bound());
    // The mark's state is recorded instead of assumed, since the point is that neither taps nor
    // enabling change it.
    const bool shown = s.mark->ActiveSelf();
    s.Tap(kBox);
    s.Frames(2 * kTweenFrames);
    s.box->SetEnabled(false);
    s.box->SetEnabled(true);
    s.Tap(kBox);
    s.Frames(2);
    // An unbound box gives no click sound and runs no list, even though its four entries are
    // valid.
    EXPECT_TRUE(s.heard.empty());
    EXPECT_FALSE(s.box->Locked());
    EXPECT_EQ(s.mark->ActiveSelf(), shown);
    ExpectScale(s.mark, 1);
    // The shorter text matches other errors about this box too, so one match means that enabling
    // it again and tapping it logged nothing more.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "Checkbox on /UI/Box"), 1);
  }
}

TEST_F(WidgetsTest, AStateListEntryTakingAnotherKindStillNeedsItsArgument) {
  WidgetScene s;
  // Fixed takes a number, so the box's bool state cannot stand in for the argument that is left
  // out.
  const std::string bad = R"({"objects": [{"name": "Bad", "components": [{"type": "Checkbox",
    "_onStateChanged": [{"target": "/UI", "component": "WidgetProbe", "call": "Fixed"}]}]}]})";
  try {
    engine::SceneData::ParseTemplate("tests/bad_checkbox.json", bad);
    // Without this line the test would pass silently if the template were accepted.
    ADD_FAILURE() << "expected a scene data error";
  } catch (const engine::SceneDataError& e) {
    // The error has to point at the entry by its index, so that someone editing a long list can
    // find it.
    EXPECT_NE(e.Field().find("_onStateChanged[0]"), std::string::npos) << e.Field();
    EXPECT_NE(e.Detail().find("needs an argument"), std::string::npos) << e.Detail();
  }
}

// ---- UILanguageButton ----

TEST_F(WidgetsTest, TheLanguageMarkMovesAtOnceWhenTheLanguageChanges) {
  WidgetScene s;
  engine::SceneObject* english = s.Find("/UI/English/Mark");
  engine::SceneObject* russian = s.Find("/UI/Russian/Mark");
  EXPECT_TRUE(english->ActiveSelf());
  EXPECT_FALSE(russian->ActiveSelf());

  s.translations->ChangeLanguage(SystemLanguage::Russian);
  // No frame is played in between, so the marks must have moved within the ChangeLanguage call
  // itself.
  EXPECT_FALSE(english->ActiveSelf());
  EXPECT_TRUE(russian->ActiveSelf());
  s.translations->ChangeLanguage();  // the next one: English again
  EXPECT_TRUE(english->ActiveSelf());
  EXPECT_FALSE(russian->ActiveSelf());

  // A tap on a mark's button changes nothing.
  s.Tap(kEnglish);
  s.Tap(kEnglish);
  EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  EXPECT_TRUE(english->ActiveSelf());
}

TEST_F(WidgetsTest, ADisabledLanguageButtonStopsListeningAndCatchesUpWhenEnabled) {
  WidgetScene s;
  // The handler count belongs to the concrete controller and not to the interface, hence the cast
  // and the check that it worked.
  auto* bus = dynamic_cast<DefaultEventsController*>(Context::Resolve<IEventsController>());
  ASSERT_NE(bus, nullptr);
  const std::size_t listening = bus->HandlerCount(Events::TranslationChanged);
  auto* button = s.Get<UILanguageButton>("/UI/Russian");
  engine::SceneObject* russian = s.Find("/UI/Russian/Mark");
  button->SetEnabled(false);
  // Compared with the count taken before, because the other language button is still listening.
  EXPECT_EQ(bus->HandlerCount(Events::TranslationChanged), listening - 1);
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  // The change happened while the button was not listening, so its mark is out of date until it is
  // enabled.
  EXPECT_FALSE(russian->ActiveSelf());
  button->SetEnabled(true);
  EXPECT_TRUE(russian->ActiveSelf());
  // The same count as at the start shows that enabling subscribed the button once and left no
  // double handler behind.
  EXPECT_EQ(bus->HandlerCount(Events::TranslationChanged), listening);
}

// ---- UIExternalLink ----

TEST_F(WidgetsTest, ALinkOpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"mailto:support@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WidgetScene s;
    std::vector<std::string> opened;
    // Takes the place of the real opener, so nothing leaves the test. It records the address and
    // reports success.
    engine::Activity::SetOpener([&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    // The address is set after the scene is built, which works because the link uses the value it
    // holds at the time of the click.
    s.Get<UIExternalLink>("/UI/Link")->urlAndroid = c.url;
    s.Tap(kLink);
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    // A refused address must leave a trace in the log, and an accepted one must not.
    EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "refused to open"), c.opened ? 0 : 1);
  }
}

// ---- touch areas ----

TEST_F(WidgetsTest, TouchAreasDrawNothingButTakeThePointer) {
  // Both areas are hit by the pointer, but they differ in what happens to a click: the plain one
  // has no use for it, so the fallback receives it, while the switcher keeps it.
  struct Case {
    const char* path;
    Vec2 at;
    bool takesClicks;
  };
  const Case cases[] = {{"/UI/Touchable", kTouchable, false}, {"/UI/Switcher", kSwitcher, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WidgetScene s;
    auto* graphic = s.Get<engine::Graphic>(c.path);
    // Forces a new build, so the empty mesh checked below is the outcome of drawing and not just a
    // mesh that was not built yet.
    graphic->SetVerticesDirty();
    graphic->RebuildNow();
    EXPECT_TRUE(graphic->Mesh().Vertices().empty());
    EXPECT_TRUE(graphic->Mesh().Indices().empty());
    // An image of the same scene does build its quad.
    auto* image = s.Get<engine::UiImage>("/UI/Button");
    image->RebuildNow();
    EXPECT_EQ(image->Mesh().Vertices().size(), 4u);

    std::vector<engine::RaycastResult> hits;
    s.events.RaycastAll(c.at, hits);
    // Stops the test here when nothing was hit, because front() must not be called on an empty
    // list.
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().Object(), graphic->Owner());
    // The sounds switcher keeps the tap from falling through to the fallback.
    s.Tap(c.at);
    EXPECT_EQ(s.FramesOf("fallback click").size(), c.takesClicks ? 0u : 1u);
    // With the target switched off, the same point hits nothing, so the earlier hit came from this
    // graphic and no other widget lies beneath it.
    graphic->SetRaycastTarget(false);
    hits.clear();
    s.events.RaycastAll(c.at, hits);
    EXPECT_TRUE(hits.empty());
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
