/*
 * Checks how session scripts turn into steps, from text, from JSON and from files on disk. The two
 * Describe helpers flatten a parsed step and its condition into one line, so a table row can state
 * the expected result as a plain string. The success tests compare that line, the step's source
 * line and its kept wording; the error tests catch ScriptError and compare its message, file name
 * and line number included. The tests that load files work in a temporary folder of their own,
 * since LoadScript takes a path and chooses the format from it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"

namespace BriskoGames::NolvexProject {
namespace {

// Writes a condition as one line that keeps apart the parts the parser split: 'record Preferences'
// becomes 'probe record[Preferences]', with the key taken from argument. Empty parts are left out,
// so a part the parser filled by mistake shows up as a difference.
std::string Describe(const ScriptCondition& c) {
  // Indexed by the numeric value of ConditionKind, so the names must stand in the order of the
  // enum. A kind added there needs its name here at the same place, or the lookup gives a wrong
  // name or reads past the end.
  static const char* const kNames[] = {"active",  "inactive", "exists", "missing",
                                       "enabled", "disabled", "text",   "probe"};
  std::string out = kNames[static_cast<int>(c.kind)];
  if (!c.path.empty()) out += " " + c.path;
  if (!c.typeName.empty()) out += ":" + c.typeName;
  if (!c.probe.empty()) out += " " + c.probe;
  if (!c.argument.empty()) out += "[" + c.argument + "]";
  if (c.kind == ConditionKind::Text || c.kind == ConditionKind::Probe) {
    out += c.expected ? " = <" + *c.expected + ">" : " = none";
  }
  return out;
}

// Prints the fields that matter for the step's kind and calls the overload above for the condition
// of a wait or an assert. The switch has no default, so a kind without a case gives an empty
// string, which no table row expects.
std::string Describe(const ScriptStep& s) {
  std::ostringstream o;
  switch (s.kind) {
    case StepKind::Tap: o << "tap " << s.from.Describe(); break;
    // The frame count is printed even when the script gives none, so the rows also pin the
    // default: a drag without 'in' takes 5 frames.
    case StepKind::Drag: o << "drag " << s.from.Describe() << " to " << s.to.Describe() << " in " << s.frames; break;
    case StepKind::Back: o << "back"; break;
    // The stream drops trailing zeros, so 2 seconds prints as 2 while 1.5 stays 1.5.
    case StepKind::WaitSeconds: o << "wait " << s.seconds << "s"; break;
    case StepKind::WaitFrames: o << "wait " << s.frames << " frames"; break;
    // The limit is printed too, which pins its default: 'wait until' without 'within' gets 10
    // seconds.
    case StepKind::WaitUntil: o << "until " << Describe(s.condition) << " within " << s.seconds; break;
    case StepKind::Assert: o << "assert " << Describe(s.condition); break;
    case StepKind::Screenshot: o << "screenshot " << s.file.string(); break;
    case StepKind::EnterLevel: o << "enter level " << s.level; break;
  }
  return o.str();
}

// One step in both spellings, with the single Describe line that both must give.
struct StepCase {
  const char* text;  // one line of a text script
  const char* json;  // the same step as a JSON object
  const char* parsed;
};

// Optional parts appear with and without their value, and waits with several spellings of the
// unit. 'wait 1 frame' is expected as 'wait 1 frames' because Describe has no singular.
const StepCase kSteps[] = {
    {"tap /UI/Menu/Play", R"({"tap": "/UI/Menu/Play"})", "tap /UI/Menu/Play"},
    {"tap \"/Level/Big Door\"", R"({"tap": "/Level/Big Door"})", "tap /Level/Big Door"},
    {"tap 270 480.5", R"({"tap": [270, 480.5]})", "tap (270, 480.5)"},
    {"drag /Level/Key to /Level/Door", R"({"drag": "/Level/Key", "to": "/Level/Door"})",
     "drag /Level/Key to /Level/Door in 5"},
    {"drag 10 20 to /Level/Door in 12 frames", R"({"drag": [10, 20], "to": "/Level/Door", "frames": 12})",
     "drag (10, 20) to /Level/Door in 12"},
    {"back", R"({"back": true})", "back"},
    {"wait 1.5s", R"({"wait": 1.5})", "wait 1.5s"},
    {"wait 2 seconds", R"({"wait": "2 seconds"})", "wait 2s"},
    {"wait 0.25 s", R"({"wait": "0.25s"})", "wait 0.25s"},
    {"wait 10 frames", R"({"wait": "10 frames"})", "wait 10 frames"},
    {"wait 1 frame", R"({"wait": "1 frame"})", "wait 1 frames"},
    {"wait until active /UI/Dialogs/Rate", R"({"wait_until": "active /UI/Dialogs/Rate"})",
     "until active /UI/Dialogs/Rate within 10"},
    {"wait until screen is Game within 3s", R"({"wait_until": "screen is Game", "within": 3})",
     "until probe screen = <Game> within 3"},
    {"assert active /UI", R"({"assert": "active /UI"})", "assert active /UI"},
    {"assert inactive /UI/Cover", R"({"assert": "inactive /UI/Cover"})", "assert inactive /UI/Cover"},
    {"assert exists /Level", R"({"assert": "exists /Level"})", "assert exists /Level"},
    {"assert missing /Level/Key", R"({"assert": "missing /Level/Key"})", "assert missing /Level/Key"},
    {"assert enabled /Level/Key:TapHandler", R"({"assert": "enabled /Level/Key:TapHandler"})",
     "assert enabled /Level/Key:TapHandler"},
    {"assert disabled /Level/Key:TapHandler", R"({"assert": "disabled /Level/Key:TapHandler"})",
     "assert disabled /Level/Key:TapHandler"},
    {"assert text /UI/Title is \"Room 1\"", R"({"assert": "text /UI/Title is \"Room 1\""})",
     "assert text /UI/Title = <Room 1>"},
    {"assert text /UI/Title is ''", R"({"assert": "text /UI/Title is ''"})", "assert text /UI/Title = <>"},
    {"assert screen is Menu", R"({"assert": "screen is Menu"})", "assert probe screen = <Menu>"},
    {"assert dialog is none", R"({"assert": "dialog is none"})", "assert probe dialog = none"},
    {"assert dialog is \"none\"", R"({"assert": "dialog is \"none\""})", "assert probe dialog = <none>"},
    {"assert record Preferences is '{\"Sounds\":true}'", R"({"assert": "record Preferences is '{\"Sounds\":true}'"})",
     "assert probe record[Preferences] = <{\"Sounds\":true}>"},
    {"screenshot out/room.png", R"({"screenshot": "out/room.png"})", "screenshot out/room.png"},
    {"enter level 4", R"({"enter_level": 4})", "enter level 4"},
    {"enter level 0", R"({"enter_level": 0})", "enter level 0"},
};

// Parses each row three ways and expects the same description from each, so a step the text parser
// learns must work in JSON too before its row passes.
TEST(ScriptParse, EveryStepKindInTextAndJson) {
  for (const StepCase& c : kSteps) {
    Script text = ParseScriptText(c.text, "t.txt");
    // An ASSERT, since the next lines index steps[0] and would read outside an empty vector.
    ASSERT_EQ(text.steps.size(), 1u) << c.text;
    EXPECT_EQ(Describe(text.steps[0]), c.parsed) << c.text;
    EXPECT_EQ(text.steps[0].line, 1);

    // The row holds a single object, while a JSON script must be a list, so it is wrapped in
    // brackets.
    Script json = ParseScriptJson(std::string("[") + c.json + "]", "t.json");
    ASSERT_EQ(json.steps.size(), 1u) << c.json;
    EXPECT_EQ(Describe(json.steps[0]), c.parsed) << c.json;

    // A JSON list may also hold the text form of a step.
    {
      // Builds the JSON string by hand: quotes and backslashes get a backslash in front so that
      // they survive the JSON parser. The row tap "/Level/Big Door" becomes ["tap \"/Level/Big
      // Door\""].
      std::string quoted = "[\"";
      for (const char* p = c.text; *p; ++p) {
        if (*p == '"' || *p == '\\') quoted += '\\';
        quoted += *p;
      }
      Script asText = ParseScriptJson(quoted + "\"]", "t.json");
      ASSERT_EQ(asText.steps.size(), 1u) << c.text;
      EXPECT_EQ(Describe(asText.steps[0]), c.parsed) << c.text;
    }
  }
}

TEST(ScriptParse, CommentsBlankLinesAndLineNumbers) {
  Script s = ParseScriptText(
      "# a session\n"
      "\n"
      "tap /UI/Play   # start\n"
      "   \t\n"
      "wait 2s\r\n"
      "assert text /UI/Label is \"a # b\"\n",
      "s.txt");
  ASSERT_EQ(s.steps.size(), 3u);
  EXPECT_EQ(s.steps[0].line, 3);
  // The kept wording ends before the comment and the spaces in front of it.
  EXPECT_EQ(s.steps[0].text, "tap /UI/Play");
  EXPECT_EQ(s.steps[1].line, 5);
  EXPECT_EQ(s.steps[2].line, 6);
  // A # inside quotes belongs to the text; cutting there would leave the quote open.
  EXPECT_EQ(Describe(s.steps[2]), "assert text /UI/Label = <a # b>");
  // The condition keeps its source wording, quotes included but without 'assert', which is the
  // form the runner's failure messages quote.
  EXPECT_EQ(s.steps[2].condition.text, "text /UI/Label is \"a # b\"");
}

// JSON scripts may hold comments in both styles, and these count in the line numbers just as blank
// lines do.
TEST(ScriptParse, JsonItemsKnowTheirLines) {
  Script s = ParseScriptJson(
      "// a session\n"
      "[\n"
      "  {\"tap\": \"/UI/Play\"},\n"
      "  /* then */ \"wait 2s\",\n"
      "\n"
      "  {\n"
      "    \"assert\": \"screen is Game\"\n"
      "  }\n"
      "]\n",
      "s.json");
  ASSERT_EQ(s.steps.size(), 3u);
  EXPECT_EQ(s.steps[0].line, 3);
  EXPECT_EQ(s.steps[1].line, 4);
  EXPECT_EQ(s.steps[2].line, 6);
}

// Pins the full wording of each message, so a change of wording in the parser has to be made here
// as well.
TEST(ScriptParse, TextErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"tap /A\ntapp /B",
       "script e.txt line 2: unknown step 'tapp' (tap, drag, back, wait, assert, screenshot, enter)"},
      {"tap", "script e.txt line 1: expected an object path or a point 'X Y' after 'tap'"},
      {"tap Play", "script e.txt line 1: expected an object path starting with '/' or a point 'X Y', not 'Play'"},
      {"tap 10", "script e.txt line 1: expected the point's y after 'tap 10'"},
      {"tap 10 y", "script e.txt line 1: expected the point's y, not 'y'"},
      {"tap /A /B", "script e.txt line 1: unexpected '/B'"},
      {"drag /A /B", "script e.txt line 1: expected 'to', not '/B'"},
      {"drag /A to /B in 0 frames", "script e.txt line 1: expected a whole number of frames from 1, not '0'"},
      {"drag /A to /B in 3", "script e.txt line 1: expected 'frames' after the number"},
      {"back now", "script e.txt line 1: unexpected 'now'"},
      {"\n\nwait 2", "script e.txt line 3: '2' needs a unit: '2s'"},
      {"wait soon", "script e.txt line 1: expected a time such as '2s' or '10 frames', not 'soon'"},
      {"wait -1s", "script e.txt line 1: a time cannot be negative"},
      {"wait 1.5 frames", "script e.txt line 1: expected a whole number of frames from 1, not '1.5'"},
      {"wait until", "script e.txt line 1: expected a condition after 'wait until'"},
      {"wait until active /A within",
       "script e.txt line 1: expected a time limit such as '5s' after 'wait until active /A within'"},
      {"assert shiny /A",
       "script e.txt line 1: unknown condition 'shiny' (active, inactive, exists, missing, enabled, disabled, text, "
       "screen, dialog, record)"},
      {"assert active A", "script e.txt line 1: expected an object path starting with '/', not 'A'"},
      {"assert enabled /A", "script e.txt line 1: expected a component '/Path:TypeName', not '/A'"},
      {"assert enabled /A:", "script e.txt line 1: expected a component '/Path:TypeName', not '/A:'"},
      {"assert text /A \"x\"", "script e.txt line 1: expected 'is', not 'x'"},
      {"assert screen is", "script e.txt line 1: expected the expected value after 'assert screen is'"},
      {"assert screen is Game now", "script e.txt line 1: unexpected 'now'"},
      {"assert record is x", "script e.txt line 1: expected 'is', not 'x'"},
      {"assert text /A is \"open", "script e.txt line 1: the text quoted with \" is not closed"},
      {"screenshot", "script e.txt line 1: expected a file name after 'screenshot'"},
      {"enter 4", "script e.txt line 1: expected 'level', not '4'"},
      {"enter level", "script e.txt line 1: expected the level's index after 'enter level'"},
      {"enter level -1", "script e.txt line 1: expected the level's index, a whole number from 0, not '-1'"},
      {"enter level 2.5", "script e.txt line 1: expected the level's index, a whole number from 0, not '2.5'"},
      {"enter level 4 now", "script e.txt line 1: unexpected 'now'"},
  };
  for (const Case& c : cases) {
    try {
      ParseScriptText(c.script, "e.txt");
      // Reached only when nothing was thrown. ADD_FAILURE does not stop the test, so the rows
      // after it still run.
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const ScriptError& e) {
      // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// Mistakes in the JSON structure have messages of their own, while a step or condition given as
// text is reported in the wording of text scripts, as with 'wait 2' and 'shown /A'.
TEST(ScriptParse, JsonErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  // Rows spread over several lines show that the number is the item's own: 42 stands on the third
  // line of its script.
  const Case cases[] = {
      {"{\"tap\": \"/A\"}", "script e.json line 1: a JSON script is a list of steps"},
      {"[\n  \"tap /A\",\n  42\n]", "script e.json line 3: a step is a text or an object"},
      {"[\n  {\"tap\": \"/A\", \"to\": \"/B\"}\n]", "script e.json line 2: unknown key \"to\" in a tap step"},
      {"[\n\n  {\"jump\": 1}]",
       "script e.json line 3: a step object needs one of tap, drag, back, wait, wait_until, "
       "assert, screenshot, enter_level"},
      {"[{\"tap\": \"/A\", \"back\": true}]",
       "script e.json line 1: a step has one kind, not both \"tap\" and \"back\""},
      {"[{\"tap\": 5}]", "script e.json line 1: \"tap\" needs an object path or a point [x, y]"},
      {"[{\"drag\": \"/A\"}]", "script e.json line 1: a drag step needs \"to\""},
      {"[{\"back\": false}]", "script e.json line 1: write a back step as {\"back\": true}"},
      {"[{\"enter_level\": \"4\"}]", "script e.json line 1: \"enter_level\" needs the level's index, a whole number"},
      {"[\"tap /A\",\n \"wait 2\"]", "script e.json line 2: '2' needs a unit: '2s'"},
      {"[\"tap /A\",\n \"\"]", "script e.json line 2: empty step"},
      {"[{\"assert\": \"shown /A\"}]",
       "script e.json line 1: unknown condition 'shown' (active, inactive, exists, missing, enabled, disabled, text, "
       "screen, dialog, record)"},
  };
  for (const Case& c : cases) {
    try {
      ParseScriptJson(c.script, "e.json");
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  try {
    ParseScriptJson("[\n  \"tap /A\",\n  {\"tap\": \n]", "e.json");
    ADD_FAILURE() << "bad JSON accepted";
  } catch (const ScriptError& e) {
    // rfind with position 0 can match only at the very beginning, so a result of 0 means the
    // message starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("script e.json line 4: bad JSON: ", 0), 0u) << e.what();
  }
}

TEST(ScriptParse, LoadPicksTheFormatByExtension) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("nolvex_script_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The unnamed stream closes at the end of the statement, so the text is written before
  // LoadScript opens the file.
  std::ofstream(dir / "a.txt") << "tap /A\nback\n";
  std::ofstream(dir / "a.json") << "[\"tap /A\", {\"back\": true}]";
  EXPECT_EQ(LoadScript(dir / "a.txt").steps.size(), 2u);
  EXPECT_EQ(LoadScript(dir / "a.json").steps.size(), 2u);
  // The script's name is the path as given, and the error messages begin with it.
  EXPECT_EQ(LoadScript(dir / "a.json").name, (dir / "a.json").string());
  try {
    LoadScript(dir / "none.txt");
    ADD_FAILURE();
  } catch (const ScriptError& e) {
    // There is no line number, as no line has been read when the file cannot be opened.
    EXPECT_EQ(std::string(e.what()), "script " + (dir / "none.txt").string() + ": cannot read the file");
  }
  std::filesystem::remove_all(dir);
}

// Each of these would have run the game for ever (or read until memory ran out).
TEST(ScriptParse, ScriptsThatWouldNeverEndAreRefused) {
  auto dir = std::filesystem::temp_directory_path() / ("nolvex_endless_" + std::to_string(::getpid()));
  // Creates dir as well, and in it a folder to pass where a script is expected.
  std::filesystem::create_directories(dir / "a folder");
  struct Case {
    const char* file;  // under dir, or an absolute path
    std::string content;
    std::string error;  // after "script FILE"
  };
  // /dev/zero has no end, so the size limit has to stop the reading itself; long.txt is one byte
  // over that limit. 'wait 3601 s' quotes 3601 alone since its unit is a separate word, and JSON
  // numbers are quoted from their parsed value, 1e30 as 1e+30s.
  const Case cases[] = {
      {"empty.txt", "", ": no steps: the script is empty or holds only comments"},
      {"comments.txt", "# only a note\n\n   # and another\n", ": no steps: the script is empty or holds only comments"},
      {"empty.json", "// nothing\n[\n]\n", ": no steps: the script is empty or holds only comments"},
      {"a folder", "", ": cannot read the file: it is a folder"},
      {"/dev/zero", "", ": the file is longer than 1024 KiB; a script is a list of steps"},
      {"long.txt", std::string(kMaxScriptBytes + 1, '\n'),
       ": the file is longer than 1024 KiB; a script is a list of steps"},
      {"wait.txt", "tap /A\nwait 1e30s\n", " line 2: a time cannot be longer than an hour (3600 s), not '1e30s'"},
      {"within.txt", "wait until active /A within 1e30s\n",
       " line 1: a time cannot be longer than an hour (3600 s), not '1e30s'"},
      {"hour.txt", "wait 3601 s\n", " line 1: a time cannot be longer than an hour (3600 s), not '3601'"},
      {"wait.json", "[{\"wait\": 1e30}]", " line 1: a time cannot be longer than an hour (3600 s), not '1e+30s'"},
      {"within.json", "[{\"wait_until\": \"active /A\", \"within\": 1e30}]",
       " line 1: a time cannot be longer than an hour (3600 s), not '1e+30s'"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = c.file[0] == '/' ? std::filesystem::path(c.file) : dir / c.file;
    // Names the file in a failure, which would otherwise point at the same line for each row.
    SCOPED_TRACE(file.string());
    if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
    // Makes the empty file for empty.txt. 'a folder' has no content either but exists already, and
    // an absolute path is left alone.
    if (c.content.empty() && c.file[0] != '/' && !std::filesystem::exists(file)) std::ofstream{file};
    try {
      LoadScript(file);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
      // Put together here because the path depends on the temporary folder and the process id.
      EXPECT_EQ(std::string(e.what()), "script " + file.string() + c.error);
    }
  }
  // The longest wait there may be is still a wait.
  EXPECT_FLOAT_EQ(ParseScriptText("wait 3600s", "t.txt").steps[0].seconds, 3600);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject
