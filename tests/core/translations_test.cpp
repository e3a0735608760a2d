// The translation service: switching in table order, handlers before bus listeners, handler
// removal by an equal handler, labels that follow the language, the safe format path, and the
// keys that code builds against the game's English table.
#include "core/translations.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/context.h"
#include "core/events.h"
#include "core/tasks_controller.h"
#include "core_scene.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

using engine::Localization;
using engine::SystemLanguage;

// Three languages cover the cases the cycling tests need: English first, German in the middle but
// disabled, Russian last. "Broken" opens a placeholder and never closes it, so formatting it must
// fail, while "Room" takes one argument. German has "Door" alone.
constexpr const char* kTable = R"({ "languages": [
  { "name": "English", "texts": { "Door": "Door", "Room": "Room {0}", "Broken": "Room {0" } },
  { "name": "German", "disabled": true, "texts": { "Door": "Tür" } },
  { "name": "Russian", "texts": { "Door": "Дверь", "Room": "Комната {0}", "Broken": "Комната {0" } } ] })";

// An interface text component, as the interface layer will provide.
class FakeUiText final : public engine::Component, public engine::ITextComponent {
 public:
  const std::string& Text() const override { return _text; }
  void SetText(std::string text) override { _text = std::move(text); }

 private:
  std::string _text;
};

// Loads the table the game ships. NOLVEX_ASSET_DIR is a macro that the build has to define as the
// asset directory; the path below it comes from Localization, so tests and game read the same
// file.
std::shared_ptr<const engine::TranslationTable> GameTable() {
  return engine::TranslationTable::LoadFile(std::filesystem::path(NOLVEX_ASSET_DIR) / Localization::kTablePath);
}

// Each test builds one of these: a headless engine with just enough objects for the service to
// start. Member order matters. The log comes before the engine, so it already captures while the
// engine is built and outlives it. The two raw pointers are borrowed from the running scene and
// must not be used after the engine is gone.
struct TranslationsScene {
  explicit TranslationsScene(std::string_view table = kTable)
      : TranslationsScene(engine::TranslationTable::Parse(table, "test table")) {}
  explicit TranslationsScene(std::shared_ptr<const engine::TranslationTable> table)
      : engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30}) {
    // Localization is reached through static calls, so a language chosen by an earlier test would
    // still be current here. It is cleared first, and the table is in place before any component
    // exists that could read it.
    Localization::Reset();
    Localization::SetTable(std::move(table));
    engine::Scene& scene = engine.GetScene();
    // Components added between this call and EndConstruction start together when the bracket
    // closes, so the order of the lines below does not decide which one finds the others.
    scene.BeginConstruction();
    scene.CreateObject("RemoteSettings")->AddComponent<Config>();
    scene.CreateObject("Tasks")->AddComponent<TasksController>();
    translations = scene.CreateObject("Translations")->AddComponent<TranslationsController>();
    scene.CreateObject("Context")->AddComponent<Context>();
    scene.EndConstruction();
    // The start-up table registers the service once it lists it; until then the test does.
    try {
      // The result is dropped because the call is only a probe: std::runtime_error is taken to
      // mean that nothing is registered under the interface. An exception of another type would
      // escape and fail the test.
      Context::Resolve<ITranslationsController>();
    } catch (const std::runtime_error&) {
      Context::Set<ITranslationsController>(translations);
    }
    events = Context::Resolve<IEventsController>();
  }
  // A destructor body runs before the members are destroyed, so the static state is cleared while
  // the engine and its components are still alive.
  ~TranslationsScene() { Localization::Reset(); }

  LogCapture log;  // start-up may name objects this small scene lacks
  engine::Engine engine;
  TranslationsController* translations = nullptr;
  IEventsController* events = nullptr;
};

// The cast needs the exact type: an event that carried the language as a string or an int would
// throw std::bad_any_cast here, so this helper also checks the payload's type.
std::string Name(const std::any& language) {
  return std::string(engine::LanguageName(std::any_cast<SystemLanguage>(language)));
}

// No language is chosen here, so the test also fixes the starting point that the others rely on:
// after a reset, the test table begins in English.
TEST(Translations, TheServiceIsTheComponentOnTranslations) {
  TranslationsScene s;
  EXPECT_EQ(Context::Resolve<ITranslationsController>(), s.translations);
  EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  EXPECT_EQ(s.translations->GetTranslatedText("Door"), "Door");
}

// Russian is the last entry, so the first step wraps round to English. The second step starts at
// English, passes over disabled German and lands on Russian.
TEST(Translations, NextLanguageCyclesTheEnabledLanguagesInTableOrder) {
  TranslationsScene s;
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  s.translations->ChangeLanguage();
  EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  s.translations->ChangeLanguage();
  EXPECT_EQ(s.translations->Language(), SystemLanguage::Russian);
  EXPECT_EQ(s.translations->GetTranslatedText("Door"), "Дверь");
}

// A disabled or unlisted language can still be set directly; only the step to the next one ignores
// it. German sits between English and Russian, so going on from its own place would give Russian.
// The expected English shows that the search restarts at the top of the table.
TEST(Translations, FromADisabledOrUnlistedLanguageNextIsTheFirstEnabled) {
  TranslationsScene s;
  for (SystemLanguage start : {SystemLanguage::German, SystemLanguage::French}) {
    s.translations->ChangeLanguage(start);
    EXPECT_EQ(s.translations->Language(), start);
    s.translations->ChangeLanguage();
    EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  }
}

// A table with no enabled language loads without complaint. The failure comes at the first request
// for the next language, as a std::logic_error rather than a silent stay on the current one.
TEST(Translations, NextLanguageNeedsAnEnabledLanguage) {
  TranslationsScene s(R"({ "languages": [ { "name": "English", "disabled": true } ] })");
  EXPECT_THROW(s.translations->ChangeLanguage(), std::logic_error);
}

// The current language is held as a name, and setting it does not check that name against the
// enumeration. The mismatch surfaces when Language() has to turn the name into a SystemLanguage.
TEST(Translations, ACurrentNameOutsideTheEnumerationMakesLanguageFail) {
  TranslationsScene s;
  Localization::SetCurrentLanguage("Klingon");
  EXPECT_THROW(s.translations->Language(), std::runtime_error);
}

// The lookup neither throws nor returns empty text, so a gap in the table appears on screen as the
// key.
TEST(Translations, AMissingKeyShowsWhatThePlatformGivesTheKeyItself) {
  TranslationsScene s;
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  EXPECT_EQ(s.translations->GetTranslatedText("NoSuchKey"), "NoSuchKey");
}

// Both callbacks append to one vector, so its order is the order of the calls. The handler gets no
// argument and reads the current language itself; "handler Russian" therefore also proves that the
// switch is complete before the first handler runs.
TEST(Translations, EveryChangeRunsTheSwitchHandlersBeforeTheBusListeners) {
  TranslationsScene s;
  std::vector<std::string> order;
  s.translations->AddOnSwitchLanguageHandler([&] { order.push_back("handler " + Localization::CurrentLanguage()); });
  s.events->RegisterHandler(Events::TranslationChanged, EventHandler([&](const std::any& language) {
                              order.push_back("event " + Name(language));
                            }));

  s.translations->ChangeLanguage(SystemLanguage::Russian);
  s.translations->ChangeLanguage();
  EXPECT_EQ(order, (std::vector<std::string>{"handler Russian", "event Russian", "handler English", "event English"}));
}

// Gives the tests a handler bound to an object and a method. Two such handlers made separately
// from the same pair compare equal, which lets a caller remove one without having kept it.
class Listener {
 public:
  explicit Listener(int* count) : _count(count) {}
  void OnSwitch() { ++*_count; }

 private:
  int* _count;
};

// Traces the handler list. It starts with one no-op, and two equal copies make 3. One removal
// leaves a single copy, so the next change raises count to 1; a count of 2 would mean nothing was
// removed, and 0 that both copies went.
TEST(Translations, AnEqualHandlerRemovesTheLastOccurrenceOnly) {
  TranslationsScene s;
  int count = 0;
  Listener listener(&count);
  s.translations->AddOnSwitchLanguageHandler(LanguageSwitchHandler::Of(&listener, &Listener::OnSwitch));
  s.translations->AddOnSwitchLanguageHandler(LanguageSwitchHandler::Of(&listener, &Listener::OnSwitch));
  EXPECT_EQ(s.translations->SwitchHandlerCount(), 3u);  // the no-op and two copies
  s.translations->RemoveOnSwitchLanguageHandler(LanguageSwitchHandler::Of(&listener, &Listener::OnSwitch));
  s.translations->ChangeLanguage();
  EXPECT_EQ(count, 1);

  // A lambda is equal only to its own copies.
  int lambdaCount = 0;
  // The handler removed two lines below has the same body, but each lambda expression is a
  // separate object, so it matches nothing and the removal does nothing. The counter still reaches
  // 1, and only removing this very handler takes it off the list.
  LanguageSwitchHandler lambda([&] { ++lambdaCount; });
  s.translations->AddOnSwitchLanguageHandler(lambda);
  s.translations->RemoveOnSwitchLanguageHandler(LanguageSwitchHandler([&] { ++lambdaCount; }));
  s.translations->ChangeLanguage();
  EXPECT_EQ(lambdaCount, 1);
  s.translations->RemoveOnSwitchLanguageHandler(lambda);
  s.translations->RemoveOnSwitchLanguageHandler(LanguageSwitchHandler::Of(&listener, &Listener::OnSwitch));
  // Only one listener copy was left, so this second removal finds no match and must be harmless.
  // The list goes from 3 to 2 with the lambda, to 1 with the listener, and stays there.
  s.translations->RemoveOnSwitchLanguageHandler(LanguageSwitchHandler::Of(&listener, &Listener::OnSwitch));
  EXPECT_EQ(s.translations->SwitchHandlerCount(), 1u);  // the no-op stays
}

TEST(Translations, ABrokenTranslationIsShownUnformattedWithAWarning) {
  TranslationsScene s;
  EXPECT_EQ(FormatTranslatedText(*s.translations, "Room", 12), "Room 12");
  EXPECT_EQ(FormatTranslatedText(*s.translations, "Broken", 12), "Room {0");
  // Exactly one warning for two calls: the well-formed "Room" text logs nothing that matches, and
  // the broken one is reported once with its raw text, so the faulty entry can be found in the
  // table.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "Room {0"), 1);
}

TEST(MultilangLabel, FollowsTheLanguageOnEveryTextComponentOfItsObject) {
  TranslationsScene s;
  engine::SceneObject* object = s.engine.GetScene().CreateObject("Label");
  s.engine.GetScene().BeginConstruction();
  auto* mesh = object->AddComponent<engine::TextRenderer>();
  // A second text component of a different class: the label has to reach both through
  // ITextComponent, not just the first it finds or the engine's own renderer.
  auto* ui = object->AddComponent<FakeUiText>();
  auto* label = object->AddComponent<MultilangLabel>();
  // The key must be set before EndConstruction. The label writes its first text when construction
  // ends, as the checks right after it show.
  label->translationKey = "Door";
  s.engine.GetScene().EndConstruction();
  EXPECT_EQ(mesh->Text(), "Door");
  EXPECT_EQ(ui->Text(), "Door");

  s.translations->ChangeLanguage(SystemLanguage::Russian);
  EXPECT_EQ(mesh->Text(), "Дверь");
  EXPECT_EQ(ui->Text(), "Дверь");
}

TEST(MultilangLabel, ADisabledLabelCatchesUpWhenEnabledAgain) {
  TranslationsScene s;
  engine::SceneObject* object = s.engine.GetScene().CreateObject("Label");
  s.engine.GetScene().BeginConstruction();
  auto* mesh = object->AddComponent<engine::TextRenderer>();
  auto* label = object->AddComponent<MultilangLabel>();
  label->translationKey = "Door";
  s.engine.GetScene().EndConstruction();
  // The count is taken from the live list, not written as a number, so the test holds whatever
  // other handlers the scene has registered.
  std::size_t withLabel = s.translations->SwitchHandlerCount();

  // An inactive label leaves the handler list, so the change to Russian passes it by and the old
  // text stays. Activation registers it again and also refreshes the text at once; without that
  // refresh it would show "Door" until the next change.
  object->SetActive(false);
  EXPECT_EQ(s.translations->SwitchHandlerCount(), withLabel - 1);
  s.translations->ChangeLanguage(SystemLanguage::Russian);
  EXPECT_EQ(mesh->Text(), "Door");
  object->SetActive(true);
  EXPECT_EQ(mesh->Text(), "Дверь");
  EXPECT_EQ(s.translations->SwitchHandlerCount(), withLabel);
}

TEST(MultilangLabel, SceneDataCreatesItWithItsKey) {
  TranslationsScene s;
  // Both registrations must come before the template is instantiated, since the data names its
  // component types as strings.
  engine::RegisterRenderTypes();
  RegisterTranslationTypes();
  auto data = engine::SceneData::ParseTemplate("label.json", R"({ "objects": [ { "name": "Title",
    "components": [ { "type": "TextRenderer" }, { "type": "MultilangLabel", "translationKey": "Door" } ] } ] })");
  engine::SceneObject* title = engine::SceneData::Instantiate(*data, nullptr);
  EXPECT_EQ(title->GetComponent<engine::TextRenderer>()->Text(), "Door");
  EXPECT_EQ(engine::TypeRegistry::EnumValue<SystemLanguage>("Russian"), SystemLanguage::Russian);
}

// Level numbers are padded to three digits, facts and diary records to two, and the line number
// after # is not padded and can be 0. A wrong width would build a key the table lacks, and the
// player would see the key itself.
TEST(TranslationKeys, PatternsCarryTheirNumbersWithTheRightDigits) {
  EXPECT_EQ(TranslationKeys::DialogLine(1, 0), "DialogsLevel001#0");
  EXPECT_EQ(TranslationKeys::DialogLine(51, 3), "DialogsLevel051#3");
  EXPECT_EQ(TranslationKeys::Fact(7), "Fact.07");
  EXPECT_EQ(TranslationKeys::Fact(12), "Fact.12");
  EXPECT_EQ(TranslationKeys::DiaryRecordTitle(3), "DiaryRecord03Title");
  EXPECT_EQ(TranslationKeys::DiaryRecordText(12), "DiaryRecord12Text");
}

// Needs no engine, only the static table, so it resets Localization by hand at both ends. The
// expected total is 206 keys; without that check, a builder that dropped a group would let the
// loop pass by testing less. Text() returns null for a missing key, unlike the service, which
// falls back to the key. EXPECT keeps going, so one run lists every gap.
TEST(GameTranslations, EveryKeyTheCodeBuildsAndEveryTutorialMessageHasAText) {
  Localization::Reset();
  Localization::SetTable(GameTable());
  std::vector<std::string> keys = TranslationKeys::AllBuiltKeys();
  for (std::string_view key : TranslationKeys::TutorialMessages) keys.emplace_back(key);
  EXPECT_EQ(keys.size(), 42u + 7u + 100u + 40u + 9u + 8u);
  for (const std::string& language : Localization::Languages(false)) {
    for (const std::string& key : keys) {
      EXPECT_NE(Localization::Table().Text(language, key), nullptr) << language << " lacks " << key;
    }
  }
  Localization::Reset();
}

TEST(GameTranslations, TheFormattedTextsTakeTheirArguments) {
  TranslationsScene s(GameTable());
  EXPECT_EQ(s.translations->Language(), SystemLanguage::English);
  // 3725 s of play: 1 h, 2 min, 5 s.
  EXPECT_EQ(FormatTranslatedText(*s.translations, "LevelCompleteDialog.LevelTime", int64_t{1}, int64_t{2}, int64_t{5}),
            "Room time: 1:02:05");
  EXPECT_EQ(FormatTranslatedText(*s.translations, "GameLevelId", 12), "Room 12");
  EXPECT_EQ(FormatTranslatedText(*s.translations, "MenuNextLevel", 12), "Continue: level 12");
  EXPECT_EQ(FormatTranslatedText(*s.translations, "MenuProgress", 40), "Progress: 40%");
  EXPECT_EQ(FormatTranslatedText(*s.translations, "ShopFewReward", 3), "Watch a video and get 3 crystals");
  // Without this check a bad pattern could hide behind the fallback to raw text. The time text
  // above also shows that the table's pattern pads minutes and seconds to two digits: 2 and 5
  // become 02 and 05.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "Format"), 0);
  s.translations->ChangeLanguage();
  EXPECT_EQ(s.translations->Language(), SystemLanguage::Russian);
  EXPECT_EQ(FormatTranslatedText(*s.translations, "GameLevelId", 12), "Комната 12");
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
