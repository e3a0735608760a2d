// The preferences service: first run, the stored text, write-through on every change, the offer
// level that follows Config, the balance event and its order, and a stored record that can't be read.
#include "core/preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/events.h"
#include "core/type_names.h"
#include "core_scene.h"
#include "engine/engine.h"
#include "engine/storage.h"
#include "temp_dir.h"

namespace BriskoGames::NolvexProject::CoreTests {
namespace {

// Runs the preferences service against a real database file in a temporary folder and checks two
// things: what the getters return and the exact text committed to the file. The fixture builds a
// GameRun first, a test may then seed the store or set Config, and Preferences() comes last
// because creating the service loads the record. Restart() ends the run and starts another on the
// same folder, so whatever carries over came from the file. Many expected texts are this default
// record with one field swapped. Change handlers sit in a global event that outlives a run, so
// they have to be cleared separately.
constexpr const char* kDefaultText =
    R"({"userRated":false,"rateNotificationLevel":15,"rateRequestsCount":0,"soundsEnabled":true,)"
    R"("musicEnabled":true,"tutorialEnabled":true,"diaryRecord01Read":false,"diaryRecord02Read":false,)"
    R"("diaryRecord03Read":false,"diaryRecord04Read":false,"notificationsEnabled":true,)"
    R"("lastConfirmedPrivacyVersion":0,"playTime":0,"crystalsBalance":3})";

// Swaps the first match only. If the text is not there, the test is marked as failed and the input
// comes back unchanged, so a misspelt key can't turn into a wrong expectation without notice.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

using Testing::TempDir;

// The registry lists its services by full type name, so callers pass FullTypeName<T>() and not a
// short name.
bool Registered(const std::string& key) {
  const auto& keys = Context::Instance()->RegisteredKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Registers a fresh service under T, in place of one the start-up table may have made already.
template <class T>
void Replace(std::shared_ptr<T> service) {
  // Remove runs only for a type that is registered, and Set then finds the key free.
  if (Registered(FullTypeName<T>())) Context::Remove<T>();
  Context::Set<T>(std::move(service));
}

// One run of the game's start-up on a data folder: Config, the scheduler, the registry and the
// storage service. The preferences come later, so that a test can seed the store first.
struct GameRun {
  // Services are registered only after the scene that holds the Context component is complete. The
  // storage service is replaced in any case, while an events controller that start-up has already
  // made is kept.
  explicit GameRun(const std::filesystem::path& dataDir)
      : engine(engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30.0f, .dataDir = dataDir}) {
    engine::Scene& scene = engine.GetScene();
    scene.BeginConstruction();
    config = scene.CreateObject("RemoteSettings")->AddComponent<Config>();
    scene.CreateObject("Tasks")->AddComponent<TasksController>();
    scene.CreateObject("Context")->AddComponent<Context>();
    scene.EndConstruction();
    Replace<IDataProcessor>(std::make_shared<PreferencesDataProcessor>());
    if (!Registered(FullTypeName<IEventsController>())) {
      Context::Set<IEventsController>(std::make_shared<DefaultEventsController>());
    }
  }

  // Created the way the start-up does: it loads the record at once.
  IPreferencesController& Preferences() {
    // Each call makes a new service, which reads the store again, and drops the one registered
    // before. Don't use a reference from an earlier call after this.
    Replace<IPreferencesController>(std::make_shared<PreferencesController>());
    return *Context::Resolve<IPreferencesController>();
  }

  // The engine owns the scene that config points into, so config is valid only as long as this
  // run.
  engine::Engine engine;
  Config* config = nullptr;
};

class PreferencesTest : public ::testing::Test {
 protected:
  // Handlers are cleared before the run starts, so one left by another test can't be called during
  // this one.
  PreferencesTest() {
    GameEvents::OnPreferencesChanged.Clear();
    run = std::make_unique<GameRun>(dir.path);
  }
  // The run ends first, then the handlers go. They capture locals of the test body by reference,
  // and those are already destroyed here, so a handler left behind would touch dead objects at the
  // next change.
  ~PreferencesTest() override {
    run.reset();
    GameEvents::OnPreferencesChanged.Clear();
  }

  void Restart() {
    // make_unique builds the new run before the assignment would destroy the old one. Without this
    // reset two engines would be alive on the same folder at once. References to the old run's
    // services end here.
    run.reset();
    run = std::make_unique<GameRun>(dir.path);
  }
  engine::KeyValueStore& Store() { return engine::Storage::Current(); }
  void Seed(const std::string& text) {
    Store().Set("Preferences", text);
    // Flush commits the seed, so Committed() can see it before the service has saved anything.
    Store().Flush();
  }
  // What another connection reads from the database file: only committed writes.
  std::optional<std::string> Committed(const std::string& key = "Preferences") {
    engine::KeyValueStore reader(dir.path / engine::Storage::kFileName);
    // An empty optional means that the key isn't in the file, which differs from a record stored
    // as an empty text.
    return reader.Get(key);
  }

  // Declared before run because members are destroyed in reverse order: the folder has to outlast
  // the engine that keeps its database there.
  TempDir dir;
  std::unique_ptr<GameRun> run;
};

TEST_F(PreferencesTest, FirstRunHoldsTheDefaultsAndWritesNothing) {
  IPreferencesController& prefs = run->Preferences();
  EXPECT_EQ(prefs.CrystalsBalance(), 3);
  EXPECT_TRUE(prefs.SoundsEnabled());
  EXPECT_TRUE(prefs.MusicEnabled());
  EXPECT_TRUE(prefs.TutorialEnabled());
  EXPECT_TRUE(prefs.NotificationsEnabled());
  EXPECT_FALSE(prefs.UserRated());
  EXPECT_EQ(prefs.RateNotificationLevel(), 15);
  EXPECT_EQ(prefs.ConfirmedPrivacyVersion(), 0);
  EXPECT_EQ(prefs.PlayTime(), 0);
  // Checks the live store right after loading. The restart that follows then shows that ending the
  // run doesn't write the defaults either.
  EXPECT_TRUE(Store().Keys().empty());
  Restart();
  EXPECT_FALSE(Committed().has_value());
}

TEST_F(PreferencesTest, FirstChangeWritesTheDefaultRecordExactly) {
  run->Preferences().SetSoundsEnabled(false);
  // Spelled out in full instead of being built from kDefaultText, so the expected text here
  // doesn't depend on that constant.
  EXPECT_EQ(Committed(),
            R"({"userRated":false,"rateNotificationLevel":15,"rateRequestsCount":0,"soundsEnabled":false,)"
            R"("musicEnabled":true,"tutorialEnabled":true,"diaryRecord01Read":false,"diaryRecord02Read":false,)"
            R"("diaryRecord03Read":false,"diaryRecord04Read":false,"notificationsEnabled":true,)"
            R"("lastConfirmedPrivacyVersion":0,"playTime":0,"crystalsBalance":3})");
}

TEST_F(PreferencesTest, EveryChangeSavesItsOwnFieldAtOnceAndAnnouncesIt) {
  // from and to are the field's text in the default record before and after the change. The rate
  // request case has a reads that returns true, so that change is checked through the stored text
  // alone.
  struct Case {
    const char* name;
    std::function<void(IPreferencesController&)> change;
    std::function<bool(const IPreferencesController&)> reads;
    const char* from;
    const char* to;
  };
  using P = IPreferencesController;
  const std::vector<Case> cases = {
      {"sounds", [](P& p) { p.SetSoundsEnabled(false); }, [](const P& p) { return !p.SoundsEnabled(); },
       R"("soundsEnabled":true)", R"("soundsEnabled":false)"},
      {"music", [](P& p) { p.SetMusicEnabled(false); }, [](const P& p) { return !p.MusicEnabled(); },
       R"("musicEnabled":true)", R"("musicEnabled":false)"},
      {"tutorial", [](P& p) { p.SetTutorialEnabled(false); }, [](const P& p) { return !p.TutorialEnabled(); },
       R"("tutorialEnabled":true)", R"("tutorialEnabled":false)"},
      {"notifications", [](P& p) { p.SetNotificationsEnabled(false); },
       [](const P& p) { return !p.NotificationsEnabled(); }, R"("notificationsEnabled":true)",
       R"("notificationsEnabled":false)"},
      {"rated", [](P& p) { p.SetUserRated(true); }, [](const P& p) { return p.UserRated(); }, R"("userRated":false)",
       R"("userRated":true)"},
      {"offer level", [](P& p) { p.SetRateNotificationLevel(40); },
       [](const P& p) { return p.RateNotificationLevel() == 40; }, R"("rateNotificationLevel":15)",
       R"("rateNotificationLevel":40)"},
      {"privacy", [](P& p) { p.SetConfirmedPrivacyVersion(2); },
       [](const P& p) { return p.ConfirmedPrivacyVersion() == 2; }, R"("lastConfirmedPrivacyVersion":0)",
       R"("lastConfirmedPrivacyVersion":2)"},
      {"play time", [](P& p) { p.IncreasePlayTime(75); }, [](const P& p) { return p.PlayTime() == 75; },
       R"("playTime":0)", R"("playTime":75)"},
      {"balance", [](P& p) { p.SetCrystalsBalance(10); }, [](const P& p) { return p.CrystalsBalance() == 10; },
       R"("crystalsBalance":3)", R"("crystalsBalance":10)"},
      {"rate requests", [](P& p) { p.IncreateRateRequestsCount(); }, [](const P&) { return true; },
       R"("rateRequestsCount":0)", R"("rateRequestsCount":1)"},
      // The same value still saves.
      {"music unchanged", [](P& p) { p.SetMusicEnabled(true); }, [](const P& p) { return p.MusicEnabled(); },
       R"("musicEnabled":true)", R"("musicEnabled":true)"},
      {"balance unchanged", [](P& p) { p.SetCrystalsBalance(3); }, [](const P& p) { return p.CrystalsBalance() == 3; },
       R"("crystalsBalance":3)", R"("crystalsBalance":3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // The folder survives Restart(), so the record of the previous case would load here. An empty
    // store also gives the two unchanged cases their meaning: a full record can be there
    // afterwards only if the setter saved it.
    Store().DeleteAll();
    Store().Flush();
    // The previous case's handler refers to a vector that went out of scope with its loop pass.
    GameEvents::OnPreferencesChanged.Clear();
    IPreferencesController& prefs = run->Preferences();
    std::vector<std::optional<std::string>> seenAtAnnouncement;
    // Reads the file while the announcement is being made. The text matches the expected one only
    // if the commit came first.
    GameEvents::OnPreferencesChanged.Add([&] { seenAtAnnouncement.push_back(Committed()); });
    c.change(prefs);
    EXPECT_TRUE(c.reads(prefs));
    std::string expected = Replaced(kDefaultText, c.from, c.to);
    EXPECT_EQ(Committed(), expected);
    // Announced once, after the record was committed.
    ASSERT_EQ(seenAtAnnouncement.size(), 1u);
    EXPECT_EQ(seenAtAnnouncement.front(), expected);
  }
}

TEST_F(PreferencesTest, OfferLevelFollowsConfigUntilTheFirstRatingRequest) {
  struct Case {
    const char* stored;  // nullptr: first run
    int rateFirstLevel;
    int level;
  };
  // With no rating request counted, Config wins: stored 30 and Config 15 give 15. With a count of
  // 1 the stored 30 stays. A record without the count behaves like a count of 0, so Config's 20
  // replaces 30.
  const Case cases[] = {
      {R"({"rateRequestsCount":0,"rateNotificationLevel":30})", 15, 15},
      {R"({"rateRequestsCount":1,"rateNotificationLevel":30})", 15, 30},
      {R"({"rateNotificationLevel":30})", 20, 20},
      {nullptr, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "first run");
    Restart();
    Store().DeleteAll();
    if (c.stored) Store().Set("Preferences", c.stored);
    Store().Flush();
    // Has to come before Preferences(), because the level is chosen while the record loads.
    run->config->SetRateFirstLevel(c.rateFirstLevel);
    IPreferencesController& prefs = run->Preferences();
    EXPECT_EQ(prefs.RateNotificationLevel(), c.level);
    // The level loaded is in memory only until the next save.
    EXPECT_EQ(Committed(), c.stored ? std::optional<std::string>(c.stored) : std::nullopt);
    // Changing an unrelated field saves the whole record, and the level chosen at load goes with
    // it.
    prefs.SetSoundsEnabled(false);
    // The comma ends the number, so a level of 15 can't match a stored 150.
    EXPECT_NE(Committed()->find("\"rateNotificationLevel\":" + std::to_string(c.level) + ","), std::string::npos);
  }
}

TEST_F(PreferencesTest, TheBalanceNeverGoesBelowZero) {
  IPreferencesController& prefs = run->Preferences();
  ASSERT_EQ(prefs.CrystalsBalance(), 3);
  std::vector<int> deltas;
  Context::Resolve<IEventsController>()->RegisterHandler(
      Events::BalanceChanged, [&](const std::any& delta) { deltas.push_back(std::any_cast<int>(delta)); });
  // From 3, a request for -2 stops at 0 and the event carries -3, not -5. The next line asks for 0
  // - 1 = -1, stops at 0 again and still raises an event, with 0.
  prefs.SetCrystalsBalance(-2);
  prefs.SetCrystalsBalance(prefs.CrystalsBalance() - 1);
  EXPECT_EQ(prefs.CrystalsBalance(), 0);
  // The balance is the last field of the record, so the closing brace pins the whole number.
  EXPECT_NE(Committed()->find(R"("crystalsBalance":0})"), std::string::npos);
  EXPECT_EQ(deltas, (std::vector<int>{-3, 0})) << "the change announced is the one made";
}

TEST_F(PreferencesTest, GainsStopAtTheLargestBalanceInsteadOfWrapping) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  struct Case {
    int balance, amount, sum;
  };
  // The cases stand on both sides of the limit: 2147483642 + 5 just reaches 2147483647, and + 6
  // would pass it by one and stays there. A negative amount stops at zero, so 2 - 5 gives 0 and
  // not -3.
  for (const Case& c :
       {Case{3, 5, 8}, Case{kLargest - 5, 5, kLargest}, Case{kLargest - 5, 6, kLargest},
        Case{kLargest, kLargest, kLargest}, Case{2, -5, 0}, Case{0, std::numeric_limits<int>::min(), 0}}) {
    EXPECT_EQ(AddedBalance(c.balance, c.amount), c.sum) << c.balance << " + " << c.amount;
  }
  IPreferencesController& prefs = run->Preferences();
  prefs.SetCrystalsBalance(kLargest);
  // Takes the same limit through the service: the balance is already the largest int, so adding 5
  // has to leave it unchanged in memory and in the file.
  AddCrystals(prefs, 5);
  EXPECT_EQ(prefs.CrystalsBalance(), kLargest);
  EXPECT_NE(Committed()->find(R"("crystalsBalance":2147483647})"), std::string::npos);
}

TEST_F(PreferencesTest, AStoredBalanceLoadsInTheSetterRange) {
  struct Case {
    const char* stored;
    int loaded;
  };
  // A negative stored balance loads as 0, the same floor the setter keeps, down to the lowest
  // 32-bit value. Zero and the largest value load unchanged.
  for (const Case& c : {Case{"-5", 0}, Case{"-2147483648", 0}, Case{"0", 0}, Case{"2147483647", 2147483647}}) {
    Seed(Replaced(kDefaultText, R"("crystalsBalance":3)", std::string(R"("crystalsBalance":)") + c.stored));
    // No restart is needed between cases: Preferences() builds a new service, which reads the
    // record just seeded.
    EXPECT_EQ(run->Preferences().CrystalsBalance(), c.loaded) << c.stored;
  }
}

TEST_F(PreferencesTest, BalanceChangeSavesAnnouncesThenRaisesTheDifference) {
  Seed(Replaced(kDefaultText, R"("crystalsBalance":3)", R"("crystalsBalance":5)"));
  IPreferencesController& prefs = run->Preferences();
  ASSERT_EQ(prefs.CrystalsBalance(), 5);
  std::vector<std::string> log;
  // Returns the text from the balance key to the end of the record. It needs a committed record
  // that has the key: otherwise find gives npos and substr throws.
  auto stored = [&] {
    std::string text = Committed().value_or("");
    return text.substr(text.find("\"crystalsBalance\":"));
  };
  GameEvents::OnPreferencesChanged.Add([&] { log.push_back("changed " + stored()); });
  Context::Resolve<IEventsController>()->RegisterHandler(Events::BalanceChanged, [&](const std::any& delta) {
    log.push_back("balance " + std::to_string(std::any_cast<int>(delta)) + " " + stored());
  });

  // Starting from 5, the steps are 5 to 4 (-1), 4 to 4 (0) and 4 to 9 (+5). Each logs two lines,
  // and both already show the new balance in the file, so the commit comes before either notice.
  prefs.SetCrystalsBalance(4);
  prefs.SetCrystalsBalance(4);
  prefs.SetCrystalsBalance(9);
  EXPECT_EQ(log, (std::vector<std::string>{
                     R"(changed "crystalsBalance":4})",
                     R"(balance -1 "crystalsBalance":4})",
                     R"(changed "crystalsBalance":4})",
                     R"(balance 0 "crystalsBalance":4})",
                     R"(changed "crystalsBalance":9})",
                     R"(balance 5 "crystalsBalance":9})",
                 }));
}

TEST_F(PreferencesTest, PlayTimeAddsUpInSixtyFourBits) {
  struct Case {
    int64_t stored;
    int64_t added;
    int64_t total;
  };
  // The second case crosses the 32-bit limit: 2147483647 + 1 must give 2147483648 and not a
  // negative number. The third starts beyond that limit, so loading has to be 64-bit too.
  const Case cases[] = {
      {100, 75, 175},
      {2147483647, 1, 2147483648},
      {5000000000, 75, 5000000075},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Restart();
    Seed(Replaced(kDefaultText, R"("playTime":0)", "\"playTime\":" + std::to_string(c.stored)));
    IPreferencesController& prefs = run->Preferences();
    EXPECT_EQ(prefs.PlayTime(), c.stored);
    prefs.IncreasePlayTime(c.added);
    EXPECT_EQ(Committed(), Replaced(kDefaultText, R"("playTime":0)", "\"playTime\":" + std::to_string(c.total)));
    // Loads the sum back in a new run, which shows that it survives reading as well as writing.
    Restart();
    EXPECT_EQ(run->Preferences().PlayTime(), c.total);
  }
}

TEST_F(PreferencesTest, MissingKeysReadAsOffOrZeroAndUnknownKeysAreIgnored) {
  // Once a record exists, a missing key reads as false or 0; the defaults are for a missing
  // record. The musicEnabled inside legacy is nested and must not count as the real key. The
  // request count of 2 keeps the stored level of 30.
  Seed(R"({"rateRequestsCount":2,"rateNotificationLevel":30,"soundsEnabled":true,"crystalsBalance":7,)"
       R"("legacy":{"musicEnabled":true},"musicVolume":0.5,"list":[true]})");
  IPreferencesController& prefs = run->Preferences();
  EXPECT_TRUE(prefs.SoundsEnabled());
  EXPECT_FALSE(prefs.MusicEnabled());  // not the default true
  EXPECT_FALSE(prefs.TutorialEnabled());
  EXPECT_FALSE(prefs.NotificationsEnabled());
  EXPECT_EQ(prefs.CrystalsBalance(), 7);
  EXPECT_EQ(prefs.RateNotificationLevel(), 30);
  EXPECT_EQ(prefs.PlayTime(), 0);
  // The next save writes the known fields only.
  prefs.SetUserRated(true);
  EXPECT_EQ(Committed(),
            R"({"userRated":true,"rateNotificationLevel":30,"rateRequestsCount":2,"soundsEnabled":true,)"
            R"("musicEnabled":false,"tutorialEnabled":false,"diaryRecord01Read":false,"diaryRecord02Read":false,)"
            R"("diaryRecord03Read":false,"diaryRecord04Read":false,"notificationsEnabled":false,)"
            R"("lastConfirmedPrivacyVersion":0,"playTime":0,"crystalsBalance":7})");
}

TEST_F(PreferencesTest, EveryFieldSurvivesARestart) {
  IPreferencesController& prefs = run->Preferences();
  prefs.SetSoundsEnabled(false);
  prefs.SetMusicEnabled(false);
  prefs.SetTutorialEnabled(false);
  prefs.SetNotificationsEnabled(false);
  prefs.SetUserRated(true);
  // Without a counted request, the next load would replace the level of 45 with the one from
  // Config.
  prefs.IncreateRateRequestsCount();
  prefs.SetRateNotificationLevel(45);
  prefs.SetConfirmedPrivacyVersion(3);
  // 3 << 32 is 12884901888. Its low 32 bits are all zero, so a value cut to 32 bits would come
  // back as 0.
  prefs.IncreasePlayTime(int64_t{3} << 32);
  prefs.SetCrystalsBalance(12);
  Restart();
  // The restart destroyed the service behind prefs, so the checks need a new reference.
  IPreferencesController& again = run->Preferences();
  EXPECT_FALSE(again.SoundsEnabled());
  EXPECT_FALSE(again.MusicEnabled());
  EXPECT_FALSE(again.TutorialEnabled());
  EXPECT_FALSE(again.NotificationsEnabled());
  EXPECT_TRUE(again.UserRated());
  EXPECT_EQ(again.RateNotificationLevel(), 45);  // a rating request was made, so it is kept
  EXPECT_EQ(again.ConfirmedPrivacyVersion(), 3);
  EXPECT_EQ(again.PlayTime(), int64_t{3} << 32);
  EXPECT_EQ(again.CrystalsBalance(), 12);
}

TEST_F(PreferencesTest, UnreadableRecordStartsWithDefaultsAndTheNextSaveMendsIt) {
  // In order: JSON cut short, text that isn't JSON, an array instead of an object, a string where
  // a number belongs, and an integer field written with an exponent.
  const std::string cases[] = {
      "{\"userRated\":true,\"crystalsBal", "\x01\x02 garbage",    R"(["userRated",true])",
      R"({"crystalsBalance":"lots"})",     R"({"playTime":1e3})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Restart();
    // Also removes the Preferences.corrupt copy left by the previous case, so the check below sees
    // only what this one wrote.
    Store().DeleteAll();
    Seed(text);
    LogCapture log;
    // A pointer, because the service is assigned inside ASSERT_NO_THROW and a reference can't be
    // bound after its declaration.
    IPreferencesController* prefs = nullptr;
    ASSERT_NO_THROW(prefs = &run->Preferences());
    EXPECT_EQ(prefs->CrystalsBalance(), 3);
    EXPECT_TRUE(prefs->MusicEnabled());
    EXPECT_EQ(prefs->RateNotificationLevel(), 15);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "\"Preferences.corrupt\""), 1);
    prefs->SetSoundsEnabled(false);
    // The bad record claimed other values, such as userRated true in the first case. None of them
    // may leak in: the saved text is the defaults plus this one change.
    EXPECT_EQ(Committed(), Replaced(kDefaultText, R"("soundsEnabled":true)", R"("soundsEnabled":false)"));
    EXPECT_EQ(Committed("Preferences.corrupt"), text);
    // The mended record loads quietly.
    Restart();
    // A second capture, so the warning from the damaged load isn't counted against the mended one.
    LogCapture quiet;
    EXPECT_FALSE(run->Preferences().SoundsEnabled());
    EXPECT_EQ(quiet.Count(engine::LogLevel::Warning, "Preferences"), 0);
  }
}

TEST_F(PreferencesTest, DefaultIsTheServiceInTheRegistry) {
  IPreferencesController& prefs = run->Preferences();
  // Default() has to give the very object in the registry, not an equal copy. Once the run is gone
  // it gives null, so callers have to check for that.
  EXPECT_EQ(PreferencesController::Default(), &prefs);
  // A service gone with its run is never handed out.
  run.reset();
  EXPECT_EQ(PreferencesController::Default(), nullptr);
  Restart();
}

TEST_F(PreferencesTest, CreatingItWithoutTheStorageServiceFails) {
  // The service looks for its storage while it is being constructed, so the removal has to come
  // first.
  Context::Remove<IDataProcessor>();
  try {
    PreferencesController prefs;
    // Reached only if the constructor returned without throwing.
    FAIL() << "created without IDataProcessor";
  } catch (const std::runtime_error& error) {
    // The message names the missing type in full, with dots between the namespaces instead of C++
    // colons.
    EXPECT_STREQ(error.what(), "Can't resolve object: BriskoGames.NolvexProject.IDataProcessor");
  }
}

TEST_F(PreferencesTest, BooleanPropertiesAreFoundByNameAndSetThroughTheService) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  const std::vector<Case> cases = {
      {"SoundsEnabled", R"("soundsEnabled":true)", R"("soundsEnabled":false)"},
      {"MusicEnabled", R"("musicEnabled":true)", R"("musicEnabled":false)"},
      {"TutorialEnabled", R"("tutorialEnabled":true)", R"("tutorialEnabled":false)"},
      {"NotificationsEnabled", R"("notificationsEnabled":true)", R"("notificationsEnabled":false)"},
      {"UserRated", R"("userRated":false)", R"("userRated":true)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Store().DeleteAll();
    Store().Flush();
    GameEvents::OnPreferencesChanged.Clear();
    IPreferencesController& prefs = run->Preferences();
    const BoolPreferenceProperty* property = FindBoolPreferenceProperty(c.name);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->name, c.name);
    // Flipping the current value works for both kinds of default: UserRated starts false and goes
    // to true, the other four start true and go to false.
    const bool before = property->Get(prefs);
    int announced = 0;
    GameEvents::OnPreferencesChanged.Add([&] { ++announced; });
    property->Set(prefs, !before);
    EXPECT_EQ(property->Get(prefs), !before);
    // Compares the whole record, so a property wired to the wrong field fails even if its own Get
    // and Set agree.
    EXPECT_EQ(Committed(), Replaced(kDefaultText, c.from, c.to));
    EXPECT_EQ(announced, 1);
  }
}

TEST_F(PreferencesTest, OtherNamesFindNoBooleanProperty) {
  // The lookup takes exact names of boolean properties only. Properties of other types, the stored
  // key's lower-case spelling, a shortened name and a trailing space all give null.
  for (const char* name : {"CrystalsBalance", "PlayTime", "RateNotificationLevel", "ConfirmedPrivacyVersion",
                           "soundsEnabled", "Sounds", "SoundsEnabled ", ""}) {
    // The added quotes make a trailing space visible in a failure message.
    SCOPED_TRACE(std::string("\"") + name + "\"");
    EXPECT_EQ(FindBoolPreferenceProperty(name), nullptr);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject::CoreTests
