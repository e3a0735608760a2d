#pragma once
// Scripted sessions: a list of steps that drive the live game (taps, drags, the back key, waits)
// and check it (conditions on objects, components, texts and the game's probes). The format is
// described in the README; ParseScript* turn text into steps, ScriptRunner plays them.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace BriskoGames::NolvexProject {

// An object by scene path, or a point in window pixels from the top-left corner.
struct ScriptTarget {
  std::string path;  // empty: the point
  engine::Vec2 point;
  bool IsPoint() const { return path.empty(); }
  std::string Describe() const;
};

enum class ConditionKind { Active, Inactive, Exists, Missing, Enabled, Disabled, Text, Probe };

struct ScriptCondition {
  ConditionKind kind = ConditionKind::Exists;
  std::string path;      // object conditions
  std::string typeName;  // Enabled, Disabled: the component's registered type name
  std::string probe;     // Probe: "screen", "dialog" or "record"
  std::string argument;  // Probe: the record's key
  // Text, Probe: the value to match; nothing means "none" (no dialog open, no such record).
  std::optional<std::string> expected;
  std::string text;  // as written, for messages
};

enum class StepKind { Tap, Drag, Back, WaitSeconds, WaitFrames, WaitUntil, Assert, Screenshot, EnterLevel };

struct ScriptStep {
  StepKind kind = StepKind::Back;
  int line = 0;
  ScriptTarget from;           // Tap, Drag
  ScriptTarget to;             // Drag
  int frames = 0;              // WaitFrames; Drag: frames the finger moves
  int level = 0;               // EnterLevel: the level's index in the main scene's list
  float seconds = 0;           // WaitSeconds; WaitUntil: the time limit
  ScriptCondition condition;   // WaitUntil, Assert
  std::filesystem::path file;  // Screenshot
  std::string text;            // the step as written, for messages
};

struct Script {
  std::string name;  // the file, as given on the command line
  std::vector<ScriptStep> steps;
};

// A script that cannot be read; what() reads "script FILE line L: reason".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kDefaultDragFrames = 5;
inline constexpr float kDefaultWaitLimit = 10.0f;
// Longer waits are typing mistakes that would hold a session for ever.
inline constexpr float kMaxSeconds = 3600.0f;
// A script is a page of steps: anything longer is the wrong file (or a device that never ends).
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

Script ParseScriptText(std::string_view text, std::string name);
Script ParseScriptJson(std::string_view text, std::string name);
// JSON when the file name ends in .json, text otherwise. A folder, a file longer than
// kMaxScriptBytes and a script without steps are refused: none of them would ever end.
Script LoadScript(const std::filesystem::path& file);

}  // namespace BriskoGames::NolvexProject
