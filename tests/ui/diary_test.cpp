// The diary: the level-17 gate and the records shown by their levels, the read flags stored on the
// first click (with the button's lock and press animation), the record page and the unread
// announcement, the scroll tweens, and the real dialog layout tapped and drawn headless. Set
// NOLVEX_SHOTS to a folder to keep the pictures.
#include "ui/diary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/data.h"
#include "core/events.h"
#include "core/levels.h"
#include "core/register_types.h"
#include "core/screens.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/assets.h"
#include "engine/ease.h"
#include "engine/event_system.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/localization.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/storage.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_scroll.h"
#include "engine/ui_text.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

constexpr float kStep = 0.04f;     // a 0.15 s press tween ends in its fourth frame (0.16 s)
constexpr int kGrowthFrames = 4;   // from a click to the record opening
constexpr int kScrollSettle = 45;  // frames after which every scroll tween has ended (1.8 s)
// These equal the "#ff0000" and "#00ff00" that DiaryTemplate writes into each record, so the label
// tests compare a parsed colour with a constant. Change both places together.
const engine::Color kUnread{1, 0, 0, 1};
const engine::Color kRead{0, 1, 0, 1};

using Testing::Replace;

// The engine's store, as the real processor keeps it, with the reads and writes counted.
class CountingProcessor final : public IDataProcessor {
 public:
  // Counts writes per key, so a test can tell a second write of the same flag from one that never
  // happened; the stored text would look the same either way.
  std::map<std::string, int> saves;

 protected:
  void SaveRecord(std::string_view key, const IData& data) override {
    ++saves[std::string(key)];
    engine::Storage::Current().Set(key, ToJson(data));
    engine::Storage::Current().Flush();
  }
  // A key that was never stored gives false before the text is parsed. Malformed text gives false
  // as well, through the parser's ok flag.
  bool LoadRecord(std::string_view key, IData& data) override {
    auto text = engine::Storage::Current().Get(key);
    return text && FromJson(*text, data).ok;
  }
};

// Pads to two digits: 3 gives "03" and 12 gives "12". Object names, translation keys and expected
// texts here share it, so they agree with each other.
std::string TwoDigits(int id) {
  return engine::Format("{0:D2}", id);
}

// "Title 03" and "Text 03" for the keys of records 1 to 20.
std::shared_ptr<engine::TranslationTable> RecordTexts() {
  nlohmann::json texts = nlohmann::json::object();
  // The texts end at record 20. A test that opens a page with a higher id needs this bound raised,
  // or it has no text to compare.
  for (int id = 1; id <= 20; ++id) {
    texts["DiaryRecord" + TwoDigits(id) + "Title"] = "Title " + TwoDigits(id);
    texts["DiaryRecord" + TwoDigits(id) + "Text"] = "Text " + TwoDigits(id);
  }
  // The table is dumped to text and parsed again, so these texts go through the table's own parser
  // instead of being put into it by hand.
  nlohmann::json table = {{"languages", {{{"name", "English"}, {"texts", texts}}}}};
  return engine::TranslationTable::Parse(table.dump(), "diary test texts");
}

// The order of these specs in the vector becomes the order of the list and of the controller's
// _records, which is the order the unread search follows.
struct RecordSpec {
  int levelId;
  int recordId;
};

// A diary without art: the three tabs, a 200-unit contents view over a 600-unit list and a
// 200-unit record view over a 600-unit text, so both scroll views have room to move.
std::string DiaryTemplate(const std::vector<RecordSpec>& records) {
  using nlohmann::json;
  // Puts the rectangle and the Actor in front of the components passed in, so the Contents tab
  // ends up as RectTransform, Actor, ScrollRect. The 200-unit height is what makes the tab a
  // window on its taller content.
  auto tab = [](const char* name, json components, json children, bool active) {
    json rect = {{"type", "RectTransform"}, {"sizeDelta", {500, 200}}};
    components.insert(components.begin(), {rect, {{"type", "Actor"}}});
    return json{{"name", name}, {"active", active}, {"components", components}, {"children", children}};
  };
  auto scroll = [](const std::string& content) {
    return json{{"type", "ScrollRect"},
                {"content", content},
                {"horizontal", false},
                {"movementType", "Clamped"},
                {"inertia", false}};
  };
  // Anchored to the parent's top edge and stretched across its width, with the pivot at the top.
  // The content is 600 units high in a 200-unit view, which leaves 400 units to scroll. With
  // content no higher than the view, the scroll test would have no movement to measure.
  auto tall = [](json more) {
    json rect = {{"type", "RectTransform"},
                 {"anchorMin", {0, 1}},
                 {"anchorMax", {1, 1}},
                 {"pivot", {0.5, 1}},
                 {"sizeDelta", {0, 600}}};
    more.insert(more.begin(), rect);
    return more;
  };
  // The two arrays are filled in the same loop so that the controller's paths match the objects'
  // names and order. A path that differs from its object's name would leave that record
  // unresolved.
  json list = json::array();
  json paths = json::array();
  for (const RecordSpec& r : records) {
    const std::string name = "Record" + TwoDigits(r.recordId);
    list.push_back(
        {{"name", name},
         {"components",
          {{{"type", "RectTransform"}, {"sizeDelta", {400, 80}}},
           {{"type", "Actor"}},
           {{"type", "DiaryRecord"},
            {"_levelId", r.levelId},
            {"_recordId", r.recordId},
            {"_unreadColor", "#ff0000"},
            {"_readColor", "#00ff00"}}}},
         {"children", {{{"name", "Label"}, {"components", {{{"type", "RectTransform"}}, {{"type", "UiText"}}}}}}}});
    paths.push_back("Diary/Contents/List/" + name);
  }
  // Paths here start at "Diary", while the tests look objects up from "/UI". Each scroll reference
  // names the tab itself, because the tab carries the ScrollRect. Contents starts active and
  // Message inactive, so a test that finds the message shown proves the controller switched them.
  json diary = {{"name", "Diary"},
                {"components",
                 {{{"type", "RectTransform"}, {"sizeDelta", {600, 900}}},
                  {{"type", "DiaryDialogController"},
                   {"_tabRecord", "Diary/Record"},
                   {"_tabContents", "Diary/Contents"},
                   {"_tabMessage", "Diary/Message"},
                   {"_recordTitle", "Diary/Record/Title"},
                   {"_recordText", "Diary/Record/Text"},
                   {"_records", paths},
                   {"_titleScrollRect", "Diary/Contents"},
                   {"_recordScrollRect", "Diary/Record"}}}},
                {"children",
                 {tab("Message", json::array(), json::array(), false),
                  tab("Contents", {scroll("Diary/Contents/List")},
                      {{{"name", "List"}, {"components", tall(json::array())}, {"children", list}}}, true),
                  tab("Record", {scroll("Diary/Record/Text")},
                      {{{"name", "Title"}, {"components", {{{"type", "RectTransform"}}, {{"type", "UiText"}}}}},
                       {{"name", "Text"}, {"components", tall({{{"type", "UiText"}}})}}},
                      false)}}};
  json root = {{"objects", {{{"name", "UI"}, {"components", {{{"type", "Canvas"}}}}, {"children", {diary}}}}}};
  return root.dump();
}

class DiaryTest : public ::testing::Test {
 protected:
  // The test library calls this once for each suite, and DiaryDialogTest inherits it. The
  // registrations therefore run twice when both suites run in one process, and they have to bear
  // being repeated.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    RegisterViewTypes();
    RegisterWidgetTypes();
    RegisterDiaryTypes();
  }
  // Runs after the test body, when the scenes declared there are already destroyed, so the
  // translation table is not taken away under live labels.
  void TearDown() override {
    engine::SceneData::ClearCache();
    engine::Localization::Reset();
  }
};

// A level left out of states counts as closed in these tests: with no states at all the diary
// shows its message. Records are listed in the order given.
struct DiaryOptions {
  std::vector<RecordSpec> records;
  std::map<int, LevelState> states;
  std::map<std::string, std::string> stored;  // store text before the diary is built
  bool countingProcessor = false;
};

struct DiaryScene {
  // The order matters. Texts, fakes and stored flags are in place before the template is built,
  // because the diary's components read levels and flags as soon as they are shown. A service
  // replaced after the build could leave the first display based on other data.
  explicit DiaryScene(DiaryOptions options) : core(kStep) {
    levels.count = 101;
    levels.states = options.states;
    engine::Localization::Reset();
    engine::Localization::SetTable(RecordTexts());
    translations = core.engine.GetScene().CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    translations->ChangeLanguage(engine::SystemLanguage::English);
    Replace<IAudioController>(&sounds);
    Replace<ILevelsController>(&levels);
    Replace<IDialogsController>(&dialogs);
    // The counter is opt-in. Without it the scene keeps the processor the context already has, so
    // the other tests exercise that one.
    if (options.countingProcessor) Replace<IDataProcessor>(&counting);
    // Registered before the build, so an announcement made during the first opening would be
    // recorded too; the reading test relies on this when it expects none before the page opens.
    // The payload must hold exactly a bool, or any_cast throws. The handler captures this, so a
    // scene must stay where it was constructed.
    Context::Resolve<IEventsController>()->RegisterHandler(
        Events::DiaryStateUpdate, [this](const std::any& arg) { announced.push_back(std::any_cast<bool>(arg)); });
    for (const auto& [key, text] : options.stored) Store().Set(key, text);
    auto data = engine::SceneData::ParseTemplate("tests/diary.json", DiaryTemplate(options.records));
    engine::SceneData::Build(*data, core.engine.GetScene().Root());
    diary = Get<DiaryDialogController>("/UI/Diary");
    Replace<IDiaryDialogController>(diary);
    Frame();  // Start
  }

  engine::KeyValueStore& Store() { return engine::Storage::Current(); }
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  DiaryRecord* Record(int id) { return Get<DiaryRecord>("/UI/Diary/Contents/List/Record" + TwoDigits(id)); }
  engine::UiText* Label(int id) {
    return Get<engine::UiText>("/UI/Diary/Contents/List/Record" + TwoDigits(id) + "/Label");
  }
  // Looks at the tab's own active flag, not at whether its parents are active, so it reports the
  // controller's choice of tab and nothing else.
  bool Shown(const std::string& tab) { return Find("/UI/Diary/" + tab)->ActiveSelf(); }
  engine::ScrollRect* Scroll(const std::string& tab) { return Get<engine::ScrollRect>("/UI/Diary/" + tab); }
  std::string Text(const std::string& path) { return Get<engine::UiText>("/UI/Diary/Record/" + path)->Text(); }
  void Frame() { core.engine.Frame(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The dialog shown again, as the dialog stack does on every opening.
  void Reopen() {
    // No frame runs between the two switches or after them. Tests check the tabs straight after
    // this call, so the choice of tab has to be made during activation, not in a later update.
    diary->Owner()->SetActive(false);
    diary->Owner()->SetActive(true);
  }
  // Calls the handler directly, with no hit test. A record can thus be clicked even while its list
  // is hidden behind the record page, which the repeated-click test needs.
  void Click(int id) { Record(id)->OnPointerClick(engine::PointerEventData{}); }
  // Counts the sounds named "Click". A refused click is expected to be silent, so this equals the
  // number of accepted clicks.
  int Clicks() const { return static_cast<int>(std::count(sounds.plays.begin(), sounds.plays.end(), "Click")); }

  // Members are destroyed in reverse order. The recorders and fakes stand before core so that they
  // outlive the scene whose components hold pointers to them, and log stands before core so that
  // it is already capturing when core starts. Keep ui after core, since it is built from core's
  // engine.
  std::vector<bool> announced;
  Testing::FakeLevels levels;
  Testing::RecordingDialogs dialogs;
  Testing::RecordingSounds sounds;
  CountingProcessor counting;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  TranslationsController* translations = nullptr;
  DiaryDialogController* diary = nullptr;
};

// Stored text is compared with this character for character, so spacing or an extra field in the
// serialized record would fail the tests.
constexpr const char* kReadText = R"({"read":true})";

// ---- the record's data ----

TEST_F(DiaryTest, TheReadFlagIsStoredAsItsOwnJsonObject) {
  DiaryRecordData data;
  // Set to true first, so the false seen below has to come from SetupDefaults and not from the
  // field's initial value.
  data.read = true;
  data.SetupDefaults({});
  EXPECT_EQ(ToJson(data), R"({"read":false})");
  data.read = true;
  EXPECT_EQ(ToJson(data), kReadText);
  DiaryRecordData loaded;
  ASSERT_TRUE(FromJson(kReadText, loaded).ok);
  EXPECT_TRUE(loaded.read);
}

// ---- tabs and visibility ----

TEST_F(DiaryTest, TheListReplacesTheMessageOnlyOnceLevel17IsOpen) {
  struct Case {
    LevelState level17;
    bool contents;
  };
  const Case cases[] = {{LevelState::CLOSED, false}, {LevelState::OPENED, true}, {LevelState::RESOLVED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level17));
    // Every other level open: only level 17 decides.
    std::map<int, LevelState> states;
    for (int level = 0; level <= 100; ++level) states[level] = LevelState::RESOLVED;
    states[17] = c.level17;
    DiaryScene s({.records = {{17, 1}, {30, 2}}, .states = states});
    EXPECT_EQ(s.Shown("Message"), !c.contents);
    EXPECT_EQ(s.Shown("Contents"), c.contents);
    EXPECT_FALSE(s.Shown("Record"));
  }
}

TEST_F(DiaryTest, EachOpeningFollowsTheProgressAndGoesBackToTheList) {
  // Level 17 and level 30 both start closed. Changing the fake's states has no effect on the tabs
  // by itself; each change is followed by Reopen, which makes the diary look again.
  DiaryScene s({.records = {{17, 1}, {30, 2}}, .states = {}});
  ASSERT_TRUE(s.Shown("Message"));
  s.levels.states[17] = LevelState::OPENED;
  s.Reopen();
  EXPECT_TRUE(s.Shown("Contents"));
  EXPECT_FALSE(s.Shown("Message"));
  EXPECT_TRUE(s.Record(1)->Owner()->ActiveSelf());
  EXPECT_FALSE(s.Record(2)->Owner()->ActiveSelf());

  // Opens the page without a click, so there is no press animation to wait for. The dialog is then
  // reopened from the page, to show that the last tab is not remembered.
  s.diary->ReadRecord(1);
  ASSERT_TRUE(s.Shown("Record"));
  s.levels.states[30] = LevelState::OPENED;
  s.Reopen();
  EXPECT_FALSE(s.Shown("Record"));
  EXPECT_TRUE(s.Shown("Contents"));
  EXPECT_TRUE(s.Record(2)->Owner()->ActiveSelf());
}

TEST_F(DiaryTest, ARecordShowsOnlyWhileItsLevelIsOpen) {
  struct Case {
    LevelState state;
    bool shown;
  };
  const Case cases[] = {{LevelState::CLOSED, false}, {LevelState::OPENED, true}, {LevelState::RESOLVED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    // The varied record sits between two open ones, so hiding it must affect neither the record
    // before it nor the one after it.
    DiaryScene s({.records = {{17, 1}, {40, 2}, {41, 3}},
                  .states = {{17, LevelState::RESOLVED}, {40, c.state}, {41, LevelState::OPENED}}});
    EXPECT_TRUE(s.Record(1)->Owner()->ActiveSelf());
    EXPECT_EQ(s.Record(2)->Owner()->ActiveSelf(), c.shown);
    EXPECT_EQ(s.Record(2)->Opened(), c.shown);
    EXPECT_TRUE(s.Record(3)->Owner()->ActiveSelf());
  }
}

TEST_F(DiaryTest, ARecordShowsItsFlagInColourAndWeight) {
  DiaryScene s({.records = {{17, 1}, {18, 2}},
                .states = {{17, LevelState::OPENED}, {18, LevelState::OPENED}},
                .stored = {{"Diary.Record02", kReadText}}});
  struct Case {
    int id;
    bool read;
    engine::Color color;
    engine::FontStyle style;
  };
  const Case cases[] = {{1, false, kUnread, engine::FontStyle::Bold}, {2, true, kRead, engine::FontStyle::Normal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(s.Record(c.id)->Read(), c.read);
    EXPECT_EQ(s.Label(c.id)->GetColor(), c.color);
    EXPECT_EQ(s.Label(c.id)->GetFontStyle(), c.style);
  }
  // A record read since is shown read when the list is shown again.
  s.Click(1);
  s.Frames(kGrowthFrames);
  s.diary->BackToContents();
  EXPECT_EQ(s.Label(1)->GetColor(), kRead);
  EXPECT_EQ(s.Label(1)->GetFontStyle(), engine::FontStyle::Normal);
}

// ---- unread records ----

TEST_F(DiaryTest, HasUnreadRecordsStopsAtTheFirstOpenedUnreadRecord) {
  struct Case {
    const char* what;
    std::vector<int> readIds;  // stored as read after the diary was shown
    std::map<int, LevelState> states;
    bool unread;
    std::vector<int> asked;  // the levels looked at, in list order
  };
  // Records 1, 2 and 3 sit on levels 20, 30 and 40. With record 1 read, level 20 is asked and
  // passed over, then level 30 is asked and record 2 is unread: the answer is true and level 40 is
  // not asked. With level 30 closed and records 1 and 3 read, all three levels are asked and the
  // answer is false.
  const std::map<int, LevelState> allOpen = {
      {17, LevelState::OPENED}, {20, LevelState::OPENED}, {30, LevelState::RESOLVED}, {40, LevelState::OPENED}};
  std::map<int, LevelState> lastClosed = allOpen;
  lastClosed[30] = LevelState::CLOSED;
  const Case cases[] = {
      {"an opened record never clicked", {}, allOpen, true, {20}},
      {"a later one read", {2, 3}, allOpen, true, {20}},
      {"the first one read", {1}, allOpen, true, {20, 30}},
      {"all read", {1, 2, 3}, allOpen, false, {20, 30, 40}},
      {"the unread one's level closed", {1, 3}, lastClosed, false, {20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiaryScene s({.records = {{20, 1}, {30, 2}, {40, 3}}, .states = c.states});
    // Written behind the diary's back, after the records loaded their flags. The right answer can
    // then come only from loading the flags again during the search.
    for (int id : c.readIds) s.Store().Set(DiaryRecord::Key(id), kReadText);
    // Showing the list has already asked about levels. Without this the expected sequence would
    // start with those questions.
    s.levels.asked.clear();
    EXPECT_EQ(s.diary->HasUnreadRecords(), c.unread);
    EXPECT_EQ(s.levels.asked, c.asked);
    // Records after the one that answered keep the flag they had.
    for (int id : c.readIds) {
      // Ids run from 1 in list order, so an id no greater than the number of levels asked belongs
      // to a record the search reached. In "a later one read" one level is asked: records 2 and 3
      // are read in the store but still report unread.
      const bool refreshed = static_cast<std::size_t>(id) <= c.asked.size();
      EXPECT_EQ(s.Record(id)->Read(), refreshed) << id;
    }
  }
}

TEST_F(DiaryTest, ReadingARecordShowsItsPageAndAnnouncesWhatIsLeftUnread) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> stored;
    int clicked;
    bool unreadLeft;
  };
  // The announced value is whether an opened record is still unread after this one. Clicking 2
  // with nothing stored leaves record 1, so it is true; with record 1 stored as read nothing is
  // left, so it is false. Reading an already read record announces as well.
  const Case cases[] = {
      {"the last unread one", {{"Diary.Record01", kReadText}}, 2, false},
      {"one of two unread", {}, 2, true},
      {"one read before", {{"Diary.Record01", kReadText}, {"Diary.Record02", kReadText}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Record 3 is unread but its level is closed: it does not count.
    DiaryScene s({.records = {{17, 1}, {20, 2}, {30, 3}},
                  .states = {{17, LevelState::OPENED}, {20, LevelState::RESOLVED}},
                  .stored = c.stored});
    s.Click(c.clicked);
    // The flag is stored at the click itself, before the animation has run a frame, so it is kept
    // even if the page never gets to open.
    EXPECT_EQ(s.Store().Get(DiaryRecord::Key(c.clicked)), kReadText);
    EXPECT_TRUE(s.announced.empty());  // the page opens when the press has grown
    s.Frames(kGrowthFrames);
    EXPECT_EQ(s.Text("Title"), "Title " + TwoDigits(c.clicked));
    EXPECT_EQ(s.Text("Text"), "Text " + TwoDigits(c.clicked));
    EXPECT_TRUE(s.Shown("Record"));
    EXPECT_FALSE(s.Shown("Contents"));
    // Compares the whole list, so a second announcement for the same page would fail as surely as
    // a wrong value.
    EXPECT_EQ(s.announced, std::vector<bool>{c.unreadLeft});
    EXPECT_FALSE(s.Store().Has(DiaryRecord::Key(3)));
  }
}

TEST_F(DiaryTest, RecordNumbersAreWrittenWithTwoDigits) {
  struct Case {
    int id;
    const char* key;
    const char* title;
    const char* text;
  };
  const Case cases[] = {{3, "Diary.Record03", "Title 03", "Text 03"}, {12, "Diary.Record12", "Title 12", "Text 12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DiaryRecord::Key(c.id), c.key);
    DiaryScene s({.records = {{17, c.id}}, .states = {{17, LevelState::OPENED}}});
    s.Click(c.id);
    s.Frames(kGrowthFrames);
    // Other parts of the game may use the same store, so only keys starting with "Diary" are
    // collected. Finding exactly one shows that no second key, such as one with an unpadded
    // number, was written beside it.
    std::vector<std::string> diaryKeys;
    for (const std::string& key : s.Store().Keys()) {
      if (key.starts_with("Diary")) diaryKeys.push_back(key);
    }
    EXPECT_EQ(diaryKeys, std::vector<std::string>{c.key});
    EXPECT_EQ(s.Store().Get(c.key), kReadText);
    // The translations hold only two-digit keys, so a wrong key would show itself.
    EXPECT_EQ(s.Text("Title"), c.title);
    EXPECT_EQ(s.Text("Text"), c.text);
  }
}

// ---- the click ----

TEST_F(DiaryTest, AClickWhileTheRecordGrowsIsIgnored) {
  struct Case {
    const char* what;
    int gap;  // frames between the two clicks
    int accepted;
  };
  // The gaps lie on both sides of the unlock. Growth ends in frame 4, so a click after 3 frames
  // still meets the lock and one after 4 frames is accepted.
  const Case cases[] = {
      {"at once", 0, 1},
      {"halfway through the growth", 2, 1},
      {"in the frame before it opens", kGrowthFrames - 1, 1},
      {"after it opened", kGrowthFrames, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiaryScene s({.records = {{17, 1}}, .states = {{17, LevelState::OPENED}}, .countingProcessor = true});
    const engine::SceneObject* button = s.Record(1)->Owner();
    s.Click(1);
    EXPECT_TRUE(s.Record(1)->Locked());
    s.Frames(c.gap);
    // In the last case the list is already hidden by the open page and the scale stands at 1.1.
    // The direct call still reaches the record, which accepts it and starts a second press.
    s.Click(1);
    float largest = 1;
    // Sixteen frames are 0.64 s, enough for a late second press to grow and shrink back. The peak
    // must stay at 1.1: a press that multiplied the scale it found would reach 1.21 in the last
    // case.
    for (int i = 0; i < 4 * kGrowthFrames; ++i) {
      s.Frame();
      largest = std::max(largest, button->LocalScale().x);
    }
    EXPECT_EQ(s.Clicks(), c.accepted);
    EXPECT_EQ(s.announced.size(), static_cast<std::size_t>(c.accepted));               // one page opening each
    // The second accepted click finds the flag already set and writes nothing, though it still
    // plays the sound and opens the page.
    EXPECT_EQ(s.counting.saves, (std::map<std::string, int>{{"Diary.Record01", 1}}));  // only the first
    EXPECT_NEAR(largest, 1.1f, 1e-4f);
    EXPECT_NEAR(button->LocalScale().x, 1, 1e-4f);
    EXPECT_NEAR(button->LocalScale().y, 1, 1e-4f);
    EXPECT_FALSE(s.Record(1)->Locked());
  }
}

TEST_F(DiaryTest, TheRecordOpensWhenThePressHasGrown) {
  DiaryScene s({.records = {{17, 1}}, .states = {{17, LevelState::OPENED}}});
  const engine::SceneObject* button = s.Record(1)->Owner();
  s.Click(1);
  // Three frames are 0.12 s, short of the 0.15 s growth. The next frame reaches 0.16 s, and the
  // page opens and the lock is released in that same frame.
  s.Frames(kGrowthFrames - 1);
  EXPECT_FALSE(s.Shown("Record"));
  EXPECT_TRUE(s.Record(1)->Locked());
  s.Frame();
  EXPECT_TRUE(s.Shown("Record"));
  EXPECT_FALSE(s.Record(1)->Locked());
  EXPECT_NEAR(button->LocalScale().x, 1.1f, 1e-4f);
  // The press scales x and y; depth stays as it was.
  EXPECT_FLOAT_EQ(button->LocalScale().z, 1);
}

// ---- scrolling ----

TEST_F(DiaryTest, AScrollViewStartsAtTheBottomAndRisesToTheTopAfterItsDelay) {
  struct Case {
    const char* what;
    const char* tab;
    float delay;
    std::function<void(DiaryScene&)> open;
  };
  const Case cases[] = {
      {"the list, when the dialog opens", "Contents", 1.0f, [](DiaryScene& s) { s.Reopen(); }},
      {"the page, when a record is read", "Record", 0.1f, [](DiaryScene& s) { s.diary->ReadRecord(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiaryScene s({.records = {{17, 1}}, .states = {{17, LevelState::OPENED}}});
    // Without this wait the list's first scroll would still be pending or running, and its
    // movement would mix with the one being measured.
    s.Frames(kScrollSettle);  // the tween of the first opening is over
    c.open(s);
    engine::ScrollRect* scroll = s.Scroll(c.tab);
    // Vertical position 0 is the bottom and 1 the top. This is checked before any frame runs, so
    // the jump to the bottom has to happen in the opening call itself.
    EXPECT_NEAR(scroll->NormalizedPosition().y, 0, 1e-4f);
    EXPECT_NEAR(scroll->NormalizedPosition().x, 0, 1e-4f);
    std::vector<float> at;  // after each frame
    for (int i = 0; i < kScrollSettle; ++i) {
      s.Frame();
      at.push_back(scroll->NormalizedPosition().y);
    }
    // Turns a time into the nearest sampled frame; at[0] is the state after one step. For 1.0 s,
    // 1.0 / 0.04 + 0.5 is 25.5, cut to 25, so index 24. Times under half a step would index before
    // the start.
    auto y = [&](float seconds) { return at[static_cast<std::size_t>(seconds / kStep + 0.5f) - 1]; };
    const float end = c.delay + DiaryDialogController::kScrollDuration;
    EXPECT_NEAR(y(c.delay - kStep), 0, 1e-4f);
    EXPECT_GT(y(c.delay + 2 * kStep), 0.01f);
    // Half-way it is where the library's default ease puts it.
    EXPECT_NEAR(y(c.delay + 0.25f), engine::EaseValue(engine::Tweens::DefaultEase(), 0.5f), 0.1f);
    EXPECT_LT(y(end - 2 * kStep), 0.999f);
    EXPECT_NEAR(y(end + 2 * kStep), 1, 1e-4f);
    EXPECT_NEAR(at.back(), 1, 1e-4f);
  }
}

// ---- the buttons' handlers ----

TEST_F(DiaryTest, CloseAsksTheStackAndBackReturnsToTheList) {
  DiaryScene s({.records = {{17, 1}}, .states = {{17, LevelState::OPENED}}});
  s.diary->ReadRecord(1);
  s.diary->BackToContents();
  EXPECT_FALSE(s.Shown("Record"));
  EXPECT_TRUE(s.Shown("Contents"));
  s.diary->OnClose();
  EXPECT_EQ(s.dialogs.closed, std::vector<std::string>{"Diary"});
}

// ---- the real dialog ----

std::string ReadFile(const std::filesystem::path& file) {
  // A file that can't be opened gives an empty string, not an error here, so a wrong path shows up
  // later, when the scene text is parsed.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sums the three colour channels and ignores alpha, giving 0 for black and 765 for white. A
// threshold of 600 means an average of 200 per channel.
int Brightness(engine::Rgba8 c) {
  return c.r + c.g + c.b;
}

class DiaryDialogTest : public DiaryTest {
 protected:
  // Set before the test body builds its scene, because the renderer, fonts and pictures may look
  // for assets from then on. TearDown puts the empty root back for tests that run later.
  void SetUp() override { engine::Assets::SetRoot(NOLVEX_ASSET_DIR); }
  void TearDown() override {
    DiaryTest::TearDown();
    engine::Assets::SetRoot({});
  }
};

// The game's dialog in place over a dark room, on a 540 x 960 screen, with the real texts.
struct DialogScene {
  // Unlike DiaryScene, this sets no table after the reset, so choosing the language brings in the
  // game's texts. Stored flags again go in before the build, and the renderer is attached before
  // the first frame.
  explicit DialogScene(std::map<int, LevelState> states, std::map<std::string, std::string> stored = {}) : core(kStep) {
    levels.count = 101;
    levels.states = std::move(states);
    engine::Localization::Reset();
    translations = core.engine.GetScene().CreateObject("Translations")->AddComponent<TranslationsController>();
    Replace<ITranslationsController>(translations);
    translations->ChangeLanguage(engine::SystemLanguage::English);
    Replace<IAudioController>(&sounds);
    Replace<ILevelsController>(&levels);
    Replace<IDialogsController>(&dialogs);
    for (const auto& [key, text] : stored) engine::Storage::Current().Set(key, text);
    const std::string text = ReadFile(std::filesystem::path(NOLVEX_TEST_DATA) / "diary" / "diary_scene.json");
    auto data = engine::SceneData::ParseTemplate("diary/diary_scene.json", text);
    engine::SceneData::Build(*data, core.engine.GetScene().Root());
    diary = Testing::GetOrThrow<DiaryDialogController>(core.engine.GetScene(), "/UI/Dialogs/Diary");
    Replace<IDiaryDialogController>(diary);
    ui.Attach(*renderer);
    Frames(kScrollSettle);  // started, and the list scrolled to its top
  }

  engine::SceneObject* Find(const std::string& path) {
    return Testing::FindOrThrow(core.engine.GetScene(), "/UI/Dialogs/Diary/Panel/" + path);
  }
  // Frames go through the pointer driver, so input changes are delivered together with the frame
  // that should see them.
  void Frames(int n, const std::function<void(engine::InputState&)>& change = {}) { pointer.Frames(n, change); }
  // A press and a release at the centre of the object's rectangle, then time for the press
  // animation.
  void Tap(const std::string& path) {
    // The tap goes through the event system, so unlike DiaryScene::Click it needs the object to be
    // visible and uncovered at its centre. Record01 qualifies because the constructor waits until
    // the list is at its top.
    pointer.Tap(Testing::CentreOf(*Find(path)->GetComponent<engine::RectTransform>()));
    Frames(kGrowthFrames + 1);
  }
  engine::Image Draw(const char* name) {
    renderer->DrawFrame(core.engine.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / (std::string("diary_") + name + ".png"));
    }
    return renderer->ReadPixels();
  }

  // As in DiaryScene, the fakes and the log come before core so that they outlive it. The event
  // system and the pointer driver follow core because they are built from its engine.
  Testing::FakeLevels levels;
  Testing::RecordingDialogs dialogs;
  Testing::RecordingSounds sounds;
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  Testing::PointerDriver pointer{core.engine};
  TranslationsController* translations = nullptr;
  DiaryDialogController* diary = nullptr;
};

// OpenUpTo(10) resolves levels 0 to 9, opens 10 and leaves the rest out, so level 17 counts as
// closed and the message shows. OpenUpTo(60) gives the list.
std::map<int, LevelState> OpenUpTo(int last) {
  std::map<int, LevelState> states;
  for (int level = 0; level < last; ++level) states[level] = LevelState::RESOLVED;
  states[last] = LevelState::OPENED;
  return states;
}

TEST_F(DiaryDialogTest, TheDialogListsEveryWrittenRecordOnceInLevelOrder) {
  DialogScene s({});
  int written = 0;
  // Counts titles from 1 up to the first missing number. A gap in the numbering ends the count,
  // and the size check below then fails if the dialog lists records beyond it.
  while (engine::Localization::HasTranslation(engine::Format(DiaryDialogController::kTitleKey, written + 1))) {
    ++written;
  }
  ASSERT_GT(written, 0);
  const auto& records = s.diary->Records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(written));
  const engine::SceneObject* list = s.Find("Contents/Scroll/View/List");
  // Starting one below the gate level lets the first record sit on that level itself. The strict
  // comparison in the loop then rejects two records on one level as well as a wrong order.
  int previousLevel = DiaryDialogController::kContentsLevelId - 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    DiaryRecord* record = records[i].Get();
    ASSERT_NE(record, nullptr) << i;
    const int id = static_cast<int>(i) + 1;
    EXPECT_EQ(record->RecordId(), id);
    EXPECT_TRUE(engine::Localization::HasTranslation(engine::Format(DiaryDialogController::kTextKey, id))) << id;
    // The list's own label names the same record.
    auto* label = record->Owner()->GetComponentInChildren<MultilangLabel>(true);
    ASSERT_NE(label, nullptr) << id;
    EXPECT_EQ(label->translationKey, engine::Format(DiaryDialogController::kTitleKey, id));
    EXPECT_TRUE(record->Owner()->IsChildOf(list)) << id;
    EXPECT_GT(record->LevelId(), previousLevel) << id;
    EXPECT_LE(record->LevelId(), 100) << id;
    previousLevel = record->LevelId();
  }
}

TEST_F(DiaryDialogTest, TappingARecordThenBackThenClose) {
  DialogScene s(OpenUpTo(60));
  ASSERT_TRUE(s.Find("Contents")->ActiveSelf());
  s.Tap("Contents/Scroll/View/List/Record01");
  ASSERT_TRUE(s.Find("Record")->ActiveSelf());
  EXPECT_FALSE(s.Find("Contents")->ActiveSelf());
  EXPECT_EQ(s.Find("Record/Title")->GetComponent<engine::UiText>()->Text(),
            engine::Localization::Translate("DiaryRecord01Title"));
  EXPECT_EQ(engine::Storage::Current().Get("Diary.Record01"), kReadText);
  s.Tap("Record/BackButton");
  EXPECT_TRUE(s.Find("Contents")->ActiveSelf());
  EXPECT_FALSE(s.Find("Record")->ActiveSelf());
  // The recorder notes the request under the dialog's name. The button is looked up beside the
  // tabs, not inside one, so it can be tapped after any change of tab.
  s.Tap("CloseButton");
  EXPECT_EQ(s.dialogs.closed, std::vector<std::string>{"Diary"});
}

// A read record is still there to be read again: its title keeps a text's contrast on its tab
// (4.5 to 1), where a greyed one reads as switched off.
TEST_F(DiaryDialogTest, AReadRecordsTitleStaysReadableOnItsTab) {
  auto luminance = [](engine::Color c) {
    // The standard sRGB to linear conversion, needed because contrast is defined on linear light.
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio possible.
    auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
  };
  DialogScene s(OpenUpTo(60), {{"Diary.Record01", kReadText}});
  engine::SceneObject* record = s.Find("Contents/Scroll/View/List/Record01");
  // Stops here if the stored flag was not picked up; otherwise the unread colour would be measured
  // and the test could pass for the wrong reason.
  ASSERT_TRUE(s.diary->Records()[0].Get()->Read());
  const engine::Color text = record->GetComponentInChildren<engine::UiText>()->GetColor();
  const engine::Color tab = record->GetComponent<engine::UiImage>()->GetColor();
  const float lighter = std::max(luminance(text), luminance(tab)), darker = std::min(luminance(text), luminance(tab));
  EXPECT_GE((lighter + 0.05f) / (darker + 0.05f), 4.5f);
}

// Drawn in its three states; the pictures are for looking at, the checks catch an empty panel.
TEST_F(DiaryDialogTest, DrawsItsThreeTabsOnAPhoneScreen) {
  // Without a font no glyphs are drawn, and the ink count at the end would fail for a reason that
  // has nothing to do with the dialog.
  if (!engine::UiText::FontAvailable()) GTEST_SKIP() << "no font to draw the texts with";
  {
    // Each scene has its own block, so the first is destroyed before the second installs its
    // services and resets the localization.
    DialogScene s(OpenUpTo(10));
    ASSERT_TRUE(s.Find("Message")->ActiveSelf());
    const engine::Image shot = s.Draw("message");
    ASSERT_EQ(shot.width, 540);
    EXPECT_GT(Brightness(shot.At(100, 300)), 600);  // the paper of the panel
    EXPECT_LT(Brightness(shot.At(10, 480)), 200);   // the room beside it
  }
  {
    DialogScene s(OpenUpTo(100), {{"Diary.Record01", kReadText}, {"Diary.Record02", kReadText}});
    ASSERT_TRUE(s.Find("Contents")->ActiveSelf());
    s.Draw("contents");
    auto* list = s.Find("Contents/Scroll")->GetComponent<engine::ScrollRect>();
    // The constructor has already waited out the opening scroll, so no tween pulls the list back
    // from the position set here.
    list->SetNormalizedPosition(Vec2{0, 0});
    s.Frames(1);
    s.Draw("contents_end");
    list->SetNormalizedPosition(Vec2{0, 1});
    s.translations->ChangeLanguage(engine::SystemLanguage::Russian);
    s.Frames(1);
    s.Draw("contents_ru");
    s.translations->ChangeLanguage(engine::SystemLanguage::English);
    s.diary->ReadRecord(1);
    // Gives the page time to finish its rise to the top, so the pixel checks look at the first
    // lines of the text.
    s.Frames(kScrollSettle);
    ASSERT_TRUE(s.Find("Record")->ActiveSelf());
    const engine::Image page = s.Draw("record");
    EXPECT_GT(Brightness(page.At(270, 580)), 600);  // the sheet below the text
    int ink = 0;
    // The area is 255 rows by 420 columns, or 107,100 pixels, so 2,000 dark ones are just under 2
    // percent: enough to tell lines of text from an empty sheet without depending on exact glyph
    // shapes.
    for (int row = 265; row < 520; ++row) {
      for (int x = 60; x < 480; ++x) ink += Brightness(page.At(x, row)) < 300 ? 1 : 0;
    }
    EXPECT_GT(ink, 2000);  // the record's lines
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
