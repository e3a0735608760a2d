// Hint scenario files: what a good file holds, how scene data names one stage of it, and every
// way a file can be wrong.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core_scene.h"
#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/hints.h"
#include "scene_lookup.h"

namespace BriskoGames::NolvexProject {
namespace {

// Checks how hint scenarios are built from JSON files, from references of the form file#stage, and
// directly in code. Tests load through the asset system or hand JSON text to HintsScenario::Parse,
// then compare the resulting stages or the exact exception message. The component here gives scene
// data two stage fields and a scenario field to fill. The fixture registers the types once for the
// suite, then points the asset root at the test data and empties both caches before each test, so
// no test sees objects an earlier one loaded.
class StageHolder final : public engine::Component {
 public:
  std::shared_ptr<HintStage> stage;
  std::shared_ptr<HintStage> again;
  std::shared_ptr<HintsScenario> scenario;
};

class HintsDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    RegisterHintTypes();
    // These strings are the names scene JSON must use: the template in the bad reference test has
    // "type": "StageHolder" and a "stage" key. Renaming one here breaks that data.
    engine::TypeRegistry::Component<StageHolder>("StageHolder")
        .Field("stage", &StageHolder::stage)
        .Field("again", &StageHolder::again)
        .Field("scenario", &StageHolder::scenario);
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
  // One test moves the root to the game's own assets, so root and caches are reset here whatever
  // the test did.
  void TearDown() override {
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// "no error" matches no expected message, so a load that wrongly succeeds fails the caller's
// comparison. An exception not derived from std::exception passes straight through.
std::string ErrorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(HintsDataTest, AScenarioFileHoldsItsStagesInOrderWithTheirFields) {
  auto scenario = engine::Assets::Load<HintsScenario>("hints/level001.json");
  const auto& stages = scenario->Stages();
  // Fatal on purpose: the checks below index up to stages[4].
  ASSERT_EQ(stages.size(), 6u);
  std::vector<std::string> names;
  for (const auto& stage : stages) names.push_back(stage->Name());
  // Order is the file's order, and a repeated name is accepted: OpenBox is both first and last.
  EXPECT_EQ(names, (std::vector<std::string>{"OpenBox", "PutGear", "UseKey", "ReadNote", "SolveBoard", "OpenBox"}));

  // The cast checks that the "type" text chose the concrete class. The assert after each cast
  // stops the test before a null pointer is used.
  auto* tap = dynamic_cast<TapHintStage*>(stages[0].get());
  ASSERT_NE(tap, nullptr);
  // The {LevelPath} placeholder is still in the loaded path; loading does not substitute it.
  EXPECT_EQ(tap->Path(), "{LevelPath}/Box");
  EXPECT_EQ(tap->RequiredPopupPath(), "");
  auto* move = dynamic_cast<MoveHintStage*>(stages[1].get());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->PathFrom(), "{LevelPath}/Gear");
  EXPECT_EQ(move->PathTo(), "{LevelPath}/Clock");
  EXPECT_EQ(move->RequiredPopupPath(), "");  // left out
  auto* use = dynamic_cast<UseHintStage*>(stages[2].get());
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->Path(), "{LevelPath}/BoxPopup/Lock");
  EXPECT_EQ(use->ItemName(), "Key");
  EXPECT_EQ(use->RequiredPopupPath(), "{LevelPath}/BoxPopup");
  auto* popup = dynamic_cast<PopupHintStage*>(stages[3].get());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->ItemName(), "Note");
  auto* trigger = dynamic_cast<TriggerHintStage*>(stages[4].get());
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->Path(), "{LevelPath}/BoardPopup");
}

TEST_F(HintsDataTest, AStageReferenceIsTheVeryStageTheScenarioHolds) {
  auto scenario = engine::Assets::Load<HintsScenario>("hints/level001.json");
  // Comparing shared pointers compares addresses, so an equal copy of the stage would fail here.
  EXPECT_EQ(engine::Assets::Load<HintStage>("hints/level001.json#UseKey"), scenario->Stages()[2]);
  // Of two stages with one name, the first.
  EXPECT_EQ(engine::Assets::Load<HintStage>("hints/level001.json#OpenBox"), scenario->Stages()[0]);
}

TEST_F(HintsDataTest, SceneFieldsNameAStageOrAWholeScenario) {
  // Declared before the scene, so it is destroyed after it and still exists while the scene is
  // torn down.
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  auto* object = engine::SceneData::Instantiate(*engine::SceneData::LoadTemplate("hints/scene_fields.json"), nullptr);
  auto* holder = object->GetComponent<StageHolder>();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->scenario, nullptr);
  EXPECT_EQ(holder->scenario, engine::Assets::Load<HintsScenario>("hints/level001.json"));
  EXPECT_EQ(holder->stage, holder->scenario->Stages()[2]);
  EXPECT_EQ(holder->again, holder->scenario->Stages()[0]);
}

TEST_F(HintsDataTest, TheSampleScenarioOfTheGameLoads) {
  // Replaces the root set by SetUp, so this reads the shipped sample and not the test data.
  engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  auto scenario = engine::Assets::Load<HintsScenario>("hints/example.json");
  EXPECT_FALSE(scenario->Stages().empty());
}

// The limit is inclusive: 128 stages parse, and one more is refused with the actual count in the
// message.
TEST_F(HintsDataTest, AFullScenarioOf128StagesLoads) {
  std::string stages;
  for (int i = 0; i < 128; ++i) {
    // Every entry but the first is preceded by a comma. For i = 7 this appends ,{"type":
    // "PopupHintStage", "name": "S7", "itemName": "Key"}.
    stages += std::string(i ? "," : "") + R"({"type": "PopupHintStage", "name": "S)" + std::to_string(i) +
              R"(", "itemName": "Key"})";
  }
  EXPECT_EQ(HintsScenario::Parse("full.json", R"({"stages": [)" + stages + "]}")->Stages().size(), 128u);
  stages += R"(, {"type": "PopupHintStage", "name": "S128", "itemName": "Key"})";
  EXPECT_EQ(ErrorOf([&] { HintsScenario::Parse("full.json", R"({"stages": [)" + stages + "]}"); }),
            "full.json: 129 stages, more than the 128 a scenario can hold");
}

struct BadFile {
  const char* what;
  std::string text;
  // Empty when the text after the file name comes from the JSON parser; then just the "f.json: "
  // prefix is checked.
  std::string error;  // the whole message
};

TEST_F(HintsDataTest, ABadFileFailsNamingTheFileAndTheStage) {
  const std::string tap = R"({"type": "TapHintStage", "name": "OpenBox", "path": "/Box"})";
  // The bad stage follows a good one, so errors must report stages[1], counting from zero. For
  // example, stages("3") gives a list of the OpenBox stage and the number 3.
  auto stages = [&](const std::string& bad) { return R"({"stages": [)" + tap + ", " + bad + "]}"; };
  // Messages grow more specific as more is known: the file alone for top-level faults, the index
  // while the stage has no usable name, then index and name, as in stages[1] "A".
  const std::vector<BadFile> cases = {
      {"not JSON", "{\"stages\": [", ""},
      {"not an object", "[]", R"(f.json: expected an object with a "stages" list)"},
      {"no stages", "{}", R"(f.json: no "stages" list)"},
      {"stages not a list", R"({"stages": {}})", R"(f.json: no "stages" list)"},
      {"unknown key at the top", R"({"stages": [], "stage": []})", R"(f.json: unknown key "stage")"},
      {"a stage not an object", stages("3"), "f.json: stages[1]: expected an object"},
      {"no type", stages(R"({"name": "A", "path": "/A"})"),
       R"(f.json: stages[1]: no "type": TapHintStage, MoveHintStage, UseHintStage, PopupHintStage or TriggerHintStage)"},
      {"unknown type", stages(R"({"type": "TapStage", "name": "A", "path": "/A"})"),
       R"(f.json: stages[1]: unknown type "TapStage": expected TapHintStage, MoveHintStage, UseHintStage, )"
       R"(PopupHintStage or TriggerHintStage)"},
      {"no name", stages(R"({"type": "TapHintStage", "path": "/A"})"), R"(f.json: stages[1]: no "name")"},
      {"empty name", stages(R"({"type": "TapHintStage", "name": "", "path": "/A"})"),
       R"(f.json: stages[1]: an empty "name")"},
      {"name not text", stages(R"({"type": "TapHintStage", "name": 7, "path": "/A"})"),
       R"(f.json: stages[1]: "name" is not a string)"},
      {"unknown key", stages(R"({"type": "TapHintStage", "name": "A", "path": "/A", "itemName": "Key"})"),
       R"(f.json: stages[1] "A": unknown key "itemName" for a TapHintStage)"},
      {"popup stage with a popup path",
       stages(R"({"type": "PopupHintStage", "name": "A", "itemName": "Key", "requiredPopupPath": "/P"})"),
       R"(f.json: stages[1] "A": unknown key "requiredPopupPath" for a PopupHintStage)"},
      {"tap without path", stages(R"({"type": "TapHintStage", "name": "A"})"),
       R"(f.json: stages[1] "A": a TapHintStage needs "path")"},
      {"tap with an empty path", stages(R"({"type": "TapHintStage", "name": "A", "path": ""})"),
       R"(f.json: stages[1] "A": a TapHintStage needs "path")"},
      {"move without its end", stages(R"({"type": "MoveHintStage", "name": "A", "pathFrom": "/A"})"),
       R"(f.json: stages[1] "A": a MoveHintStage needs "pathTo")"},
      {"use without item", stages(R"({"type": "UseHintStage", "name": "A", "path": "/A"})"),
       R"(f.json: stages[1] "A": a UseHintStage needs "itemName")"},
      {"popup without item", stages(R"({"type": "PopupHintStage", "name": "A"})"),
       R"(f.json: stages[1] "A": a PopupHintStage needs "itemName")"},
      {"trigger without path", stages(R"({"type": "TriggerHintStage", "name": "A"})"),
       R"(f.json: stages[1] "A": a TriggerHintStage needs "path")"},
      {"path not text", stages(R"({"type": "TriggerHintStage", "name": "A", "path": ["/A"]})"),
       R"(f.json: stages[1] "A": "path" is not a string)"},
      {"popup path not text", stages(R"({"type": "TapHintStage", "name": "A", "path": "/A", "requiredPopupPath": 1})"),
       R"(f.json: stages[1] "A": "requiredPopupPath" is not a string)"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = ErrorOf([&] { HintsScenario::Parse("f.json", c.text); });
    if (c.error.empty()) {
      // Searching backwards from position 0 can match just at the start, so this is a prefix test.
      EXPECT_EQ(error.rfind("f.json: ", 0), 0u) << error;  // the parser's own words follow
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(HintsDataTest, ABadReferenceFailsNamingTheFile) {
  // Faults found in a scenario file are reported with its resolved path, which depends on the
  // asset root, so the expected text is computed. Faults in the reference itself quote it as
  // written.
  const std::string file = engine::Assets::Resolve("hints/level001.json").string();
  const std::string missing = engine::Assets::Resolve("hints/none.json").string();
  struct Case {
    const char* reference;
    std::string error;
  };
  // Stage names are case-sensitive: "openbox" does not find OpenBox.
  const std::vector<Case> cases = {
      {"hints/level001.json#Nothing", file + R"(: no stage "Nothing" in the scenario)"},
      {"hints/level001.json#openbox", file + R"(: no stage "openbox" in the scenario)"},
      {"hints/level001.json#", R"(hints/level001.json#: no stage name after "#")"},
      {"hints/level001.json",
       R"(hints/level001.json: a hint stage is named in its scenario file: "hints/level001.json#<stage name>")"},
      {"hints/none.json#OpenBox", missing + ": cannot read the hint scenario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(ErrorOf([&] { engine::Assets::Load<HintStage>(c.reference); }), c.error);
  }
}

TEST_F(HintsDataTest, ABadReferenceInSceneDataNamesTheField) {
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  // Parsing stays outside the try block because the template itself is valid; the stage reference
  // must fail when the object is instantiated.
  auto data = engine::SceneData::ParseTemplate(
      "tests/holder.json",
      R"({"objects": [{"name": "Holder", "components": [{"type": "StageHolder", "stage": "hints/level001.json#Nope"}]}]})");
  try {
    engine::SceneData::Instantiate(*data, nullptr);
    FAIL() << "loaded";
  } catch (const engine::SceneDataError& e) {
    // The error names the scene file holding the reference, not the scenario file. Field and
    // detail are matched by substring, leaving the surrounding wording free.
    EXPECT_EQ(e.File(), "tests/holder.json");
    EXPECT_NE(e.Field().find("stage"), std::string::npos) << e.Field();
    EXPECT_NE(e.Detail().find(R"(no stage "Nope")"), std::string::npos) << e.Detail();
  }
}

TEST_F(HintsDataTest, AScenarioBuiltInCodeKeepsTheSameLimits) {
  // All 129 entries share one valid stage, so the count is the sole reason to refuse them.
  std::vector<std::shared_ptr<HintStage>> stages(129, std::make_shared<PopupHintStage>("A", "Key"));
  // The braces matter: with parentheses the statement would declare a new variable called stages
  // instead of building a scenario from the list.
  EXPECT_THROW(HintsScenario{stages}, std::invalid_argument);
  // Back within the limit, so the null entry alone must cause the second throw.
  stages.resize(2);
  stages[1] = nullptr;
  EXPECT_THROW(HintsScenario{stages}, std::invalid_argument);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
