// The menu and the in-room screen: the menu's texts in both languages and across language
// switches, the privacy check after start, the buttons of the game's own menu template, leaving
// the game, and the diary's unread mark. Levels, dialogs and preferences are fakes; the
// translations are the real service over the game's tables.
#include "ui/screen_controllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/events.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/translations.h"
#include "engine/activity.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/localization.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "interface_test_support.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::SystemLanguage;
using Testing::Replace;

// Runs the two screen controllers against a scene whose services are fakes, except the
// translations, and checks what the player would see or set off. ScreensScene puts every service
// into the registry before it builds the scene data, since the menu asks for them as soon as it
// becomes active. A test then changes a field of a fake, toggles a screen or taps a button, steps
// frames where the result needs time, and reads back label texts or the lists the recording fakes
// keep. The menu reads its numbers when it is shown or the language is switched, so changing a
// fake's field alone alters no text.
constexpr float kStep = 1.0f / 30;
// A button's press animation (0.15 s) with slack.
constexpr int kPressFrames = 10;

// The game's menu over a canvas like the main scene's, and a small game screen with its mark.
constexpr const char* kScene = R"({
  "objects": [
    { "name": "UI",
      "components": [
        { "type": "Canvas" },
        { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
          "screenMatchMode": "Expand" },
        { "type": "GraphicRaycaster" }
      ],
      "children": [
        { "template": "ui/menu_screen.json" },
        { "name": "Game",
          "components": [
            { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
            { "type": "Actor" },
            { "type": "GameScreenController", "_diaryHasUnreadMarkActor": "Game/Mark" }
          ],
          "children": [
            { "name": "Mark", "active": false, "components": [ { "type": "RectTransform" }, { "type": "Actor" } ] }
          ] }
      ] }
  ]
})";

// The continue and progress the menu reads; the rooms played.
class MenuLevels final : public ILevelsController {
 public:
  // Reads a plain field at the time of the call, so a test can move the progress on between two
  // shows of the menu.
  int Progress() override { return progress; }
  int CompletedLevelsCount() override { return 0; }
  int TotalLevelsCount() const override { return 100; }
  int NextLevelId() const override { return continueId + 1; }
  int ContinueLevelId() override { return continueId; }
  int CurrentLevelId() const override { return continueId; }
  std::string CurrentLevelPath() const override { return {}; }
  LevelType CurrentLevelType() const override { return LevelType::Level; }
  int64_t LevelPlayTime() const override { return 0; }
  // The three tasks are null because no test here loads a room. A test that makes the controllers
  // wait on one needs a real task instead.
  TaskPtr LoadLevel(int) override { return nullptr; }
  TaskPtr UnloadLevel() override { return nullptr; }
  TaskPtr ReloadLevel() override { return nullptr; }
  void ActivateLevel() override {}
  void OpenNextLevel() override {}
  void ResolveCurrentLevel() override {}
  void ChangeLevelState(int, LevelState) override {}
  LevelState GetLevelState(int) override { return LevelState::OPENED; }
  // An id of -1 is not in the comics set and so comes back as Level, while LevelExist refuses it.
  // The "nothing is open" case therefore cannot be told from the type alone.
  LevelType GetLevelType(int id) const override { return comics.contains(id) ? LevelType::Comics : LevelType::Level; }
  // As the real list counts: 1 + the rooms before the level.
  int GetNameLevelId(int id) const override {
    // Each index below id adds 1 unless it is a comic. With comics 0 and 5, id 12 looks at 0 to
    // 11, finds 10 rooms and gives 11. A negative id skips the loop and gives 1.
    int rooms = 0;
    for (int i = 0; i < id; ++i) rooms += !comics.contains(i);
    return 1 + rooms;
  }
  bool LevelExist(int id) const override { return id >= 0 && id < 100; }

  // Drives the continue, current and next ids together, the last as continueId + 1.
  int continueId = 0;
  int progress = 0;
  std::set<int> comics = {0};  // the intro comic, as in the main scene
};

class RecordingLevelsHelper final : public ILevelsHelper {
 public:
  void PlayLevel(int levelId, bool previousSkipped) override {
    // The flag becomes part of the text, so expecting plain "12" also checks that previousSkipped
    // was false.
    played.push_back(std::to_string(levelId) + (previousSkipped ? " skipped" : ""));
  }
  std::vector<std::string> played;
};

// Waits one step and then writes down the frame it woke in, as a yardstick for code that should
// wait just as long. Both pointers are used after the wait, so what they point at must live until
// then.
engine::Routine OneStepLater(CoreTests::CoreScene* core, int64_t* frame) {
  co_yield nullptr;
  *frame = core->FrameCount();
}

// Reaches the serialized field through the type registry, by the name scene data would use, and
// returns a reference so the caller can assign to it. The cast holds only while the field is an
// int, and the Context type must be registered before the call.
int& PrivacyVersionOf(Context& context) {
  auto type = engine::TypeRegistry::FindComponentType("Context");
  auto field = type->FindField("_privacyPolicyVersion");
  return *static_cast<int*>(field->address(type->Self(context)));
}

struct ScreensScene {
  // The defaults describe a quiet start: only the intro comic is open, and the confirmed privacy
  // version equals the current one, so no dialog comes up unless a test asks for it.
  explicit ScreensScene(int continueId = 0, int confirmedPrivacy = 1, int privacyVersion = 1) : core(kStep) {
    levels.continueId = continueId;
    preferences.confirmedPrivacyVersion = confirmedPrivacy;
    // Written before the first frame, because the menu compares the versions once it has started.
    PrivacyVersionOf(*core.context) = privacyVersion;
    // The same size as the scaler's reference resolution, so the canvas scale is 1 and a
    // rectangle's centre needs no conversion to be tapped.
    core.engine.SetScreenSize(720, 1280);
    // The localization state is global. It is cleared here and again in the destructor, so a
    // language chosen by one test does not reach the next.
    engine::Localization::Reset();
    engine::Scene& scene = core.engine.GetScene();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    // Set outright, so the expected English texts do not depend on which language the service
    // would pick by itself.
    translations->ChangeLanguage(SystemLanguage::English);
    Replace<ILevelsController>(&levels);
    Replace<ILevelsHelper>(&helper);
    Replace<IDialogsController>(&dialogs);
    Replace<IPreferencesController>(&preferences);
    // Built after all the Replace calls. The menu already listens for language switches at this
    // point, before a single frame: the continue-text test relies on that.
    auto data = engine::SceneData::ParseTemplate("tests/screens_scene.json", kScene);
    engine::SceneData::Build(*data, scene.Root());
    menu = Get<MenuScreenController>("/UI/Menu");
    game = Get<GameScreenController>("/UI/Game");
  }
  // Runs before the members are destroyed, so the scene and the translations component still exist
  // while the tables are dropped.
  ~ScreensScene() { engine::Localization::Reset(); }

  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  std::string Text(const std::string& path) { return Get<engine::UiText>(path)->Text(); }
  std::string ContinueText() { return Text("/UI/Menu/ContinueButton/Label"); }
  std::string ProgressText() { return Text("/UI/Menu/ProgressText"); }
  // Reads the mark's own flag, not whether it can be seen, so the answer still means something
  // while the game screen above it is inactive.
  bool MarkShown() { return Find("/UI/Game/Mark")->ActiveSelf(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) core.engine.Frame();
  }
  // Goes through the real input path: a tap at the centre of the button's rectangle, then 10
  // frames of 1/30 s, about 0.33 s, for the press animation to end and the handler to run.
  // Anything drawn over the button would take the tap instead.
  void Press(const std::string& path) {
    pointer.Tap(Testing::CentreOf(*Get<engine::RectTransform>(path)));
    Frames(kPressFrames);
  }
  void DiaryState(bool unread) {
    // The payload must be a bool inside the std::any, since any_cast matches the exact type and an
    // int holding 1 would not do.
    Context::Resolve<IEventsController>()->TriggerEvent(Events::DiaryStateUpdate, std::any(unread));
  }

  MenuLevels levels;  // the fakes outlive the registry that points at them
  RecordingLevelsHelper helper;
  Testing::RecordingDialogs dialogs;
  Testing::FakePreferences preferences;
  // Declared before core, so the capture is in place while the scene is built and still there
  // while it is torn down.
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  // The UI, the event system and the pointer hold on to core's engine, so they must come after
  // core: they are then destroyed before it.
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // These three point at components the scene owns. They are valid as long as core is and are
  // never deleted here.
  TranslationsController* translations = nullptr;
  MenuScreenController* menu = nullptr;
  GameScreenController* game = nullptr;
};

class ScreenControllersTest : public ::testing::Test {
 protected:
  // The type registry is shared by the whole process, so the types are registered once for the
  // suite and not for each test.
  static void SetUpTestSuite() {
    Testing::RegisterInterfaceTemplateTypes();
    RegisterFlowTypes();
  }
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  // The background handler of the quit test captures that test's locals by reference, so it must
  // go before anything can call it again. The asset root and both caches are reset as well,
  // because another suite may load different files under the same relative paths.
  void TearDown() override {
    engine::Activity::SetMoveToBackHandler(nullptr);
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// ---- registration ----

TEST_F(ScreenControllersTest, TheScreenControllersAreKnownWithTheirFieldsAndHandlers) {
  const std::vector<Testing::RegisteredType> cases = {
      {"MenuScreenController",
       {"_progressTextMesh", "_nextLevelTextMesh", "_dailyBonusController"},
       {"OnContinue", "OnLevels", "OnSettings", "OnQuit"}},
      {"GameScreenController", {"_diaryHasUnreadMarkActor"}, {"OnPause", "OnDiary"}},
  };
  for (const auto& c : cases) Testing::ExpectRegistered(c);
}

// ---- the menu's texts ----

TEST_F(ScreenControllersTest, TheContinueTextNamesTheRoomToContinueOrTheStory) {
  struct Case {
    int continueId;
    SystemLanguage language;
    std::string text;
  };
  // With the default comics of just 0, the room number equals the index: for 12, the indices 0 to
  // 11 hold 11 rooms, plus 1 is 12. The next test pulls the two apart.
  const std::vector<Case> cases = {
      {0, SystemLanguage::English, "Start the story"},   // only the intro comic is open
      {-1, SystemLanguage::English, "Start the story"},  // nothing is open
      {12, SystemLanguage::English, "Continue: level 12"},     {1, SystemLanguage::English, "Continue: level 1"},
      {12, SystemLanguage::Russian, "Продолжить: уровень 12"}, {0, SystemLanguage::Russian, "Начать историю"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.continueId) + " in " + std::string(engine::LanguageName(c.language)));
    ScreensScene s(c.continueId);
    s.translations->ChangeLanguage(c.language);
    EXPECT_EQ(s.ContinueText(), c.text);
  }
}

TEST_F(ScreenControllersTest, TheContinueTextNamesTheRoomNumberNotTheLevelIndex) {
  // Comics at 0 and 5: index 12 is the eleventh room, index 6 the fifth.
  for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{
           {12, "Continue: level 11"}, {6, "Continue: level 5"}, {4, "Continue: level 4"}}) {
    SCOPED_TRACE(index);
    ScreensScene s(index);
    // The scene was built while 0 was the only comic, so index 12 reads "level 12" until the menu
    // is shown again. With 5 added it becomes 12 - 2 + 1 = 11, and index 6 becomes 5. Index 4
    // keeps its number, as the second comic comes after it.
    s.levels.comics = {0, 5};
    // Shown again: the texts are written afresh.
    s.Find("/UI/Menu")->SetActive(false);
    s.Find("/UI/Menu")->SetActive(true);
    EXPECT_EQ(s.ContinueText(), text);
  }
}

TEST_F(ScreenControllersTest, TheProgressTextShowsThePercentOfResolvedRooms) {
  ScreensScene s;
  s.levels.progress = 37;
  // English is already the language. Choosing it again still rewrites the texts, and that is how
  // the new progress gets into the label here.
  s.translations->ChangeLanguage(SystemLanguage::English);
  EXPECT_EQ(s.ProgressText(), "Progress: 37%");
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  EXPECT_EQ(s.ProgressText(), "Пройдено: 37%");
}

TEST_F(ScreenControllersTest, TheTextsFollowTheProgressEachTimeTheMenuIsShown) {
  ScreensScene s(3);
  s.Frames(2);
  EXPECT_EQ(s.ContinueText(), "Continue: level 3");
  s.Find("/UI/Menu")->SetActive(false);
  s.levels.continueId = 4;
  s.levels.progress = 5;
  EXPECT_EQ(s.ContinueText(), "Continue: level 3") << "not while the game screen is up";
  s.Find("/UI/Menu")->SetActive(true);
  // No frame is stepped after SetActive, so the texts have to be written while the menu is being
  // activated, not in a later update.
  EXPECT_EQ(s.ContinueText(), "Continue: level 4");
  EXPECT_EQ(s.ProgressText(), "Progress: 5%");
}

TEST_F(ScreenControllersTest, ALanguageSwitchRewritesTheShownMenuAtOnceAndAHiddenOneWhenItIsShown) {
  ScreensScene s(12);
  s.levels.progress = 40;
  s.Frames(2);
  // While shown: both texts at once.
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  // Read without a frame in between: the switch itself calls the menu's handler.
  EXPECT_EQ(s.ContinueText(), "Продолжить: уровень 12");
  EXPECT_EQ(s.ProgressText(), "Пройдено: 40%");
  // While the game screen is up: the menu keeps its texts until it is shown again.
  const std::size_t handlersWhileShown = s.translations->SwitchHandlerCount();
  s.Find("/UI/Menu")->SetActive(false);
  s.translations->ChangeLanguage(SystemLanguage::English);
  EXPECT_EQ(s.ContinueText(), "Продолжить: уровень 12");
  EXPECT_EQ(s.ProgressText(), "Пройдено: 40%");
  s.Find("/UI/Menu")->SetActive(true);
  EXPECT_EQ(s.ContinueText(), "Continue: level 12");
  EXPECT_EQ(s.ProgressText(), "Progress: 40%");
  // If hiding left its handler behind, the second show would add another and the count would be
  // one higher than before.
  EXPECT_EQ(s.translations->SwitchHandlerCount(), handlersWhileShown) << "one handler per show, no more";
}

// ---- the privacy check ----

TEST_F(ScreenControllersTest, ThePrivacyPolicyIsAskedForOneStepAfterStartOnlyWhenItsVersionRose) {
  struct Case {
    int confirmed;
    int version;
    bool asked;
  };
  // The dialog is due when the version is greater than the confirmed one, as in 0 to 1 and 2 to 3.
  // Equal versions and a confirmed version ahead of the current one, 3 against 2, stay silent.
  for (const Case& c : {Case{1, 1, false}, Case{0, 1, true}, Case{2, 3, true}, Case{3, 2, false}}) {
    SCOPED_TRACE("confirmed " + std::to_string(c.confirmed) + ", version " + std::to_string(c.version));
    ScreensScene s(0, c.confirmed, c.version);
    // A task that waits one step, executed in the frame of the menu's start.
    int64_t shownFrame = -1, oneStepFrame = -1;
    // Notes the frame in which the dialog is asked for, to be compared with the yardstick task
    // below.
    s.dialogs.note = [&](const std::string&) { shownFrame = s.core.FrameCount(); };
    // The probe starts in the next frame, the one in which the menu starts, and takes the same
    // task route. Comparing the two frames keeps the test valid even if the scheduler's own delay
    // changes.
    s.core.driver->At(s.core.FrameCount() + 1,
                      [&] { AsyncTask::Create(OneStepLater(&s.core, &oneStepFrame))->Execute(TaskContext::Global); });
    s.Frames(10);
    // Both frames begin at -1. Without this check, a probe that never ran would equal a dialog
    // that was never noted.
    ASSERT_GT(oneStepFrame, 0);
    EXPECT_EQ(s.dialogs.shown, c.asked ? std::vector<std::string>{"PrivacyPolicy"} : std::vector<std::string>{})
        << "once per start";
    if (c.asked) {
      EXPECT_EQ(shownFrame, oneStepFrame);
    }
  }
}

// ---- the menu's buttons ----

TEST_F(ScreenControllersTest, TheMenuButtonsPlayTheContinueRoomAndOpenTheirDialogs) {
  struct Case {
    const char* button;
    std::vector<std::string> played;
    std::vector<std::string> shown;
  };
  // Both lists are compared for every button, so a case also fails if Continue opens a dialog or
  // Levels starts a room.
  const std::vector<Case> cases = {
      {"ContinueButton", {"12"}, {}},
      {"LevelsButton", {}, {"Levels"}},
      {"SettingsButton", {}, {"Settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ScreensScene s(12);
    s.Find("/UI/Game")->SetActive(false);  // drawn over the menu otherwise
    s.Frames(2);
    s.Press(std::string("/UI/Menu/") + c.button);
    EXPECT_EQ(s.helper.played, c.played);
    EXPECT_EQ(s.dialogs.shown, c.shown);
  }
}

TEST_F(ScreenControllersTest, QuitSendsTheGameToTheBackgroundThenEndsIt) {
  ScreensScene s;
  s.Find("/UI/Game")->SetActive(false);
  s.Frames(2);
  // Holds the quit flag as it was at each call of the handler. A single false proves two things:
  // the handler ran once, and it ran before the quit was requested.
  std::vector<bool> quitWhenSentBack;
  engine::Activity::SetMoveToBackHandler([&] { quitWhenSentBack.push_back(s.core.engine.QuitRequested()); });
  s.Press("/UI/Menu/QuitButton");
  EXPECT_EQ(quitWhenSentBack, std::vector<bool>{false});
  EXPECT_TRUE(s.core.engine.QuitRequested());
}

TEST_F(ScreenControllersTest, AFailingMoveToTheBackgroundReachesTheCallerAndTheGameGoesOn) {
  ScreensScene s;
  engine::Activity::SetMoveToBackHandler([] { throw std::runtime_error("no activity"); });
  // Called directly rather than through a press, so the exception arrives here and not in the code
  // that dispatches input.
  EXPECT_THROW(s.menu->OnQuit(), std::runtime_error);
  // Holds because the move to the background comes first: when it throws, the quit request after
  // it is never reached.
  EXPECT_FALSE(s.core.engine.QuitRequested());
}

// ---- the game screen ----

TEST_F(ScreenControllersTest, TheUnreadMarkFollowsTheDiaryWhileTheGameScreenIsShown) {
  ScreensScene s;
  s.Frames(2);
  s.DiaryState(true);
  // The event reaches the screen inside TriggerEvent, so no frame is needed before the mark is
  // read.
  EXPECT_TRUE(s.MarkShown());
  s.DiaryState(false);
  EXPECT_FALSE(s.MarkShown());
  s.DiaryState(true);
  // Hidden: the screen does not listen, whichever way the diary goes.
  s.Find("/UI/Game")->SetActive(false);
  s.DiaryState(false);
  EXPECT_TRUE(s.MarkShown());
  s.Find("/UI/Game")->SetActive(true);
  // Sent again after the screen is back, which shows that it listens once more. The same event had
  // no effect while it was hidden.
  s.DiaryState(false);
  EXPECT_FALSE(s.MarkShown());
  s.Find("/UI/Game")->SetActive(false);
  s.DiaryState(true);
  EXPECT_FALSE(s.MarkShown());
}

TEST_F(ScreenControllersTest, ThePauseAndDiaryHandlersOpenTheirDialogs) {
  ScreensScene s;
  s.Frames(2);
  // The small game screen of this scene has no buttons, so the handlers are called by hand. The
  // next test covers how the real template binds them.
  s.game->OnPause();
  s.game->OnDiary();
  EXPECT_EQ(s.dialogs.shown, (std::vector<std::string>{"Pause", "Diary"}));
}

// The game screen's template needs the room services to build; its bindings are read from the file.
TEST_F(ScreenControllersTest, TheGameScreenTemplateBindsItsButtonsAndMarkToTheController) {
  std::ifstream file(std::string(NOLVEX_ASSET_DIR) + "/ui/game_screen.json");
  ASSERT_TRUE(file);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The arguments after the text mean no callback, throw on a syntax error and accept comments in
  // the file.
  const nlohmann::json data = nlohmann::json::parse(text, nullptr, true, true);
  // Operator [] on a const value has no fallback, so each key read this way must be present in the
  // template. Optional parts are read with value() instead.
  const nlohmann::json& root = data["objects"][0];
  ASSERT_EQ(root["name"], "Game");
  std::string mark;
  for (const auto& component : root["components"]) {
    if (component["type"] == "GameScreenController") mark = component["_diaryHasUnreadMarkActor"];
  }
  EXPECT_EQ(mark, "DiaryButton/Icon/UnreadMark");
  std::vector<std::string> calls;
  for (const auto& child : root["children"]) {
    // The double slash in the pointer is an empty key inside "overrides", followed by the
    // component path. Children without such an override yield an empty array and add no calls.
    const nlohmann::json events =
        child.value("/overrides//components/InterfaceButton/_events"_json_pointer, nlohmann::json::array());
    for (const auto& entry : events) {
      // Folds button, component, method and target into one string, such as "PauseButton
      // GameScreenController.OnPause on .", so a single search checks all four. The order of the
      // children and any further bindings do not matter.
      calls.push_back(child["name"].get<std::string>() + " " + entry["component"].get<std::string>() + "." +
                      entry["call"].get<std::string>() + " on " + entry["target"].get<std::string>());
    }
  }
  EXPECT_NE(std::find(calls.begin(), calls.end(), "PauseButton GameScreenController.OnPause on ."), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DiaryButton GameScreenController.OnDiary on ."), calls.end());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
