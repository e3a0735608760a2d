/*
 * Turns a session script, written as lines of text or as a JSON list, into the ScriptStep values
 * that a runner plays. Both forms end in one grammar: LineParser splits a line into tokens when it
 * is built, and Parse then reads them from left to right, while a JSON object is first rewritten
 * as such a line. LoadScript reads the file, picks the form by its extension and refuses a script
 * without steps. Mistakes in a script are thrown as ScriptError, so the caller gets a whole script
 * or none.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>

namespace BriskoGames::NolvexProject {
namespace {

// One word of a line, its outer quotes and escapes already removed. The flag keeps what the text
// alone has lost: it tells the bare word none from a quoted "none", and Accept and Number turn
// quoted tokens down.
struct Token {
  std::string text;
  bool quoted = false;
  std::size_t begin = 0, end = 0;  // where it was written in the line
};

// Keeps a view of the line and a reference to the name, so both must outlive the parser. tokens_
// is filled once and then left alone, which keeps the references handed out by Next valid while
// parsing goes on.
class LineParser {
 public:
  LineParser(std::string_view line, int lineNumber, const std::string& name)
      : line_(line), lineNumber_(lineNumber), name_(name) {
    Tokenize();
  }

  bool Empty() const { return tokens_.empty(); }
  ScriptStep Parse();

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw ScriptError("script " + name_ + " line " + std::to_string(lineNumber_) + ": " + reason);
  }
  void Tokenize();
  bool AtEnd() const { return next_ >= tokens_.size(); }
  const Token& Next(const char* what) {
    if (AtEnd()) Fail(std::string("expected ") + what + " after '" + Written(0, tokens_.size()) + "'");
    return tokens_[next_++];
  }
  // The next token if it is this bare word.
  bool Accept(std::string_view word) {
    if (AtEnd() || tokens_[next_].quoted || tokens_[next_].text != word) return false;
    ++next_;
    return true;
  }
  void Expect(std::string_view word) {
    if (!Accept(word)) {
      Fail("expected '" + std::string(word) + "'" + (AtEnd() ? " at the end" : ", not '" + tokens_[next_].text + "'"));
    }
  }
  void ExpectEnd() {
    if (!AtEnd()) Fail("unexpected '" + Written(next_, tokens_.size()) + "'");
  }
  std::string Written(std::size_t from, std::size_t to) const {
    // The text is cut from the source line, so quotes and inner spacing come back as typed. An
    // empty range must return early, because to - 1 would index outside tokens_.
    if (from >= to) return "";
    return std::string(line_.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin));
  }
  static std::optional<float> Number(const Token& t) {
    // The whole token has to be a finite number: for 2s the conversion stops after the 2 and the
    // token is refused, as are inf, nan and values too large for a float. Negative numbers pass,
    // so callers check their own range.
    if (t.quoted || t.text.empty() || t.text.front() == '+') return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    if (ec != std::errc() || end != t.text.data() + t.text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  }

  ScriptTarget Target();
  std::string Path(const char* what);
  float Seconds(const char* what);
  int Frames(const Token& count);
  ScriptCondition Condition();
  std::optional<std::string> Value();

  std::string_view line_;
  int lineNumber_;
  const std::string& name_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
};

void LineParser::Tokenize() {
  std::size_t i = 0;
  while (i < line_.size()) {
    char c = line_[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // This is reached only where a token would begin; a # inside a word or inside quotes is an
    // ordinary character.
    if (c == '#') break;  // a comment runs to the end of the line
    Token t;
    t.begin = i;
    if (c == '"' || c == '\'') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line_.size()) {
        char q = line_[i++];
        if (q == c) {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, whatever it is: an escaped quote does not
        // close the text, and an escaped n is just the letter n.
        if (q == '\\' && i < line_.size()) q = line_[i++];
        t.text += q;
      }
      if (!closed) Fail(std::string("the text quoted with ") + c + " is not closed");
    } else {
      while (i < line_.size() && line_[i] != ' ' && line_[i] != '\t' && line_[i] != '\r') t.text += line_[i++];
    }
    t.end = i;
    tokens_.push_back(std::move(t));
  }
}

std::string LineParser::Path(const char* what) {
  const Token& t = Next(what);
  if (t.text.empty() || t.text.front() != '/') {
    Fail(std::string("expected ") + what + " starting with '/', not '" + t.text + "'");
  }
  return t.text;
}

ScriptTarget LineParser::Target() {
  const Token& t = Next("an object path or a point 'X Y'");
  ScriptTarget target;
  // A leading number settles for a point and makes the second number compulsory: tap 100 200 gives
  // the point (100, 200). path then stays empty, which is what IsPoint tests.
  if (auto x = Number(t)) {
    const Token& yt = Next("the point's y");
    auto y = Number(yt);
    if (!y) Fail("expected the point's y, not '" + yt.text + "'");
    target.point = {*x, *y};
    return target;
  }
  if (t.text.empty() || t.text.front() != '/') {
    Fail("expected an object path starting with '/' or a point 'X Y', not '" + t.text + "'");
  }
  target.path = t.text;
  return target;
}

// "2s", "2 s", "2 seconds", "0.5sec".
float LineParser::Seconds(const char* what) {
  const Token& t = Next(what);
  std::optional<float> v;
  // First tries a unit attached to the number: 0.5sec ends with sec and leaves 0.5. A suffix that
  // leaves no number is passed over and the next one tried. The size test stops a lone unit from
  // being cut down to an empty text.
  for (std::string_view unit : {"seconds", "second", "sec", "s"}) {
    if (!t.quoted && t.text.size() > unit.size() && t.text.ends_with(unit)) {
      Token bare = t;
      bare.text.resize(t.text.size() - unit.size());
      v = Number(bare);
      if (v) break;
    }
  }
  if (!v) {
    // A bare number must be followed by its unit as a separate word; seconds are not assumed.
    v = Number(t);
    if (!v) Fail(std::string("expected ") + what + ", not '" + t.text + "'");
    if (!(Accept("s") || Accept("sec") || Accept("second") || Accept("seconds"))) {
      Fail("'" + t.text + "' needs a unit: '" + t.text + "s'");
    }
  }
  if (*v < 0) Fail("a time cannot be negative");
  if (*v > kMaxSeconds) Fail("a time cannot be longer than an hour (3600 s), not '" + t.text + "'");
  return *v;
}

int LineParser::Frames(const Token& count) {
  auto v = Number(count);
  // The upper bound keeps the cast within a 32-bit int. 2.5 fails the floor test, and 0 and
  // negative counts fail the lower bound.
  if (!v || *v != std::floor(*v) || *v < 1 || *v > 1e9f) {
    Fail("expected a whole number of frames from 1, not '" + count.text + "'");
  }
  return static_cast<int>(*v);
}

std::optional<std::string> LineParser::Value() {
  const Token& t = Next("the expected value");
  if (!t.quoted && t.text == "none") return std::nullopt;
  return t.text;
}

ScriptCondition LineParser::Condition() {
  std::size_t first = next_;
  ScriptCondition c;
  const Token& word = Next("a condition");
  const std::string& w = word.quoted ? std::string() : word.text;
  if (w == "active" || w == "inactive" || w == "exists" || w == "missing") {
    c.kind = w == "active"     ? ConditionKind::Active
             : w == "inactive" ? ConditionKind::Inactive
             : w == "exists"   ? ConditionKind::Exists
                               : ConditionKind::Missing;
    c.path = Path("an object path");
  } else if (w == "enabled" || w == "disabled") {
    c.kind = w == "enabled" ? ConditionKind::Enabled : ConditionKind::Disabled;
    std::string spec = Path("a component '/Path:TypeName'");
    // Splitting at the last colon lets a path contain colons, but not a type name. The colon must
    // be at index 2 or later, leaving at least one character after the slash: /A:Door gives /A and
    // Door, while /:Door and /A: are refused.
    auto colon = spec.rfind(':');
    if (colon == std::string::npos || colon + 1 == spec.size() || colon < 2) {
      Fail("expected a component '/Path:TypeName', not '" + spec + "'");
    }
    c.path = spec.substr(0, colon);
    c.typeName = spec.substr(colon + 1);
  } else if (w == "text") {
    c.kind = ConditionKind::Text;
    c.path = Path("an object path");
    Expect("is");
    c.expected = Value();
  } else if (w == "screen" || w == "dialog") {
    c.kind = ConditionKind::Probe;
    c.probe = w;
    Expect("is");
    c.expected = Value();
  } else if (w == "record") {
    c.kind = ConditionKind::Probe;
    c.probe = w;
    c.argument = Next("the record's key").text;
    Expect("is");
    c.expected = Value();
  } else {
    Fail("unknown condition '" + word.text +
         "' (active, inactive, exists, missing, enabled, disabled, text, screen, dialog, record)");
  }
  // next_ now stands just behind the condition, so a within clause that follows is not part of
  // this text.
  c.text = Written(first, next_);
  return c;
}

ScriptStep LineParser::Parse() {
  ScriptStep s;
  s.line = lineNumber_;
  s.text = Written(0, tokens_.size());
  const Token& word = Next("a step");
  const std::string& w = word.quoted ? std::string() : word.text;
  if (w == "tap") {
    s.kind = StepKind::Tap;
    s.from = Target();
  } else if (w == "drag") {
    s.kind = StepKind::Drag;
    s.from = Target();
    Expect("to");
    s.to = Target();
    s.frames = kDefaultDragFrames;
    if (Accept("in")) {
      s.frames = Frames(Next("a number of frames"));
      if (!Accept("frames") && !Accept("frame")) Fail("expected 'frames' after the number");
    }
  } else if (w == "back") {
    s.kind = StepKind::Back;
  } else if (w == "wait") {
    // Three forms share this word. until is tried first; then the token after the number is looked
    // at without consuming anything, because the 10 in wait 10 frames does not yet tell frames
    // from seconds.
    if (Accept("until")) {
      s.kind = StepKind::WaitUntil;
      s.condition = Condition();
      s.seconds = kDefaultWaitLimit;
      if (Accept("within")) s.seconds = Seconds("a time limit such as '5s'");
    } else if (!AtEnd() && next_ + 1 < tokens_.size() &&
               (tokens_[next_ + 1].text == "frames" || tokens_[next_ + 1].text == "frame")) {
      s.kind = StepKind::WaitFrames;
      s.frames = Frames(Next("a number of frames"));
      ++next_;
    } else {
      s.kind = StepKind::WaitSeconds;
      s.seconds = Seconds("a time such as '2s' or '10 frames'");
    }
  } else if (w == "assert") {
    s.kind = StepKind::Assert;
    s.condition = Condition();
  } else if (w == "screenshot") {
    s.kind = StepKind::Screenshot;
    s.file = Next("a file name").text;
  } else if (w == "enter") {
    s.kind = StepKind::EnterLevel;
    Expect("level");
    const Token& index = Next("the level's index");
    auto v = Number(index);
    if (!v || *v != std::floor(*v) || *v < 0 || *v > 1e6f) {
      Fail("expected the level's index, a whole number from 0, not '" + index.text + "'");
    }
    s.level = static_cast<int>(*v);
  } else {
    Fail("unknown step '" + word.text + "' (tap, drag, back, wait, assert, screenshot, enter)");
  }
  ExpectEnd();
  return s;
}

// Undoes what the quoted branch of Tokenize does, so a text put into a rewritten line comes out of
// the parser unchanged.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The line on which each item of the top-level JSON list begins (comments allowed).
std::vector<int> ItemLines(std::string_view text) {
  std::vector<int> lines;
  int line = 1, depth = 0;
  bool expectItem = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      // Newlines in a block comment are counted here, since the main loop never sees them. The
      // scan stops on the star, and one more step moves to the slash.
      for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
        if (text[i] == '\n') ++line;
      }
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (depth == 1 && c == ',') {
      expectItem = true;
      continue;
    }
    // The first character after the opening bracket or a comma that is neither blank nor comment
    // begins an item. This has to run before depth changes below, or an item that is an object
    // would already be at depth 2. The test for ] keeps an empty list from producing a line.
    if (depth == 1 && expectItem && c != ']') {
      lines.push_back(line);
      expectItem = false;
    }
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '[' || c == '{') {
      if (++depth == 1) expectItem = true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return lines;
}

// One JSON step object as the same step written as a line of text.
std::string ObjectAsLine(const nlohmann::json& item, const std::function<void(const std::string&)>& fail) {
  // fail must throw and not return: the code after a failed check goes on as if the check had
  // passed, and would read values of the wrong type or keys that are absent.
  auto target = [&](const nlohmann::json& v, const char* key) -> std::string {
    // Quoting keeps a path with spaces in one token, and keeps the string "10 20" from being read
    // as a point; only the array [10, 20] becomes one.
    if (v.is_string()) return Quote(v.get<std::string>());
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
      std::ostringstream s;
      s << v[0].get<double>() << ' ' << v[1].get<double>();
      return s.str();
    }
    fail(std::string("\"") + key + "\" needs an object path or a point [x, y]");
    return "";
  };
  auto seconds = [&](const nlohmann::json& v, const char* key) -> std::string {
    if (v.is_number()) {
      std::ostringstream s;
      s << v.get<double>() << 's';
      return s.str();
    }
    // A string goes in unquoted so that its words are parsed: {"wait": "10 frames"} becomes wait
    // 10 frames, a count and not a time.
    if (v.is_string()) return v.get<std::string>();
    fail(std::string("\"") + key + "\" needs a number of seconds");
    return "";
  };
  auto text = [&](const nlohmann::json& v, const char* key) -> std::string {
    if (!v.is_string()) fail(std::string("\"") + key + "\" needs a text");
    return v.get<std::string>();
  };

  static const char* const kKinds[] = {"tap",        "drag",   "back",       "wait",
                                       "wait_until", "assert", "screenshot", "enter_level"};
  std::string kind;
  for (const char* k : kKinds) {
    if (!item.contains(k)) continue;
    if (!kind.empty()) fail("a step has one kind, not both \"" + kind + "\" and \"" + k + "\"");
    kind = k;
  }
  if (kind.empty()) {
    fail("a step object needs one of tap, drag, back, wait, wait_until, assert, screenshot, enter_level");
  }
  // Reports a misspelt option instead of dropping it; a drag with a mistyped "frames" would
  // otherwise run with the default count unnoticed.
  auto allowed = [&](std::initializer_list<const char*> extra) {
    for (const auto& [key, value] : item.items()) {
      bool ok = key == kind;
      for (const char* e : extra) ok = ok || key == e;
      if (!ok) fail("unknown key \"" + key + "\" in a " + kind + " step");
    }
  };
  const nlohmann::json& v = item.at(kind);
  if (kind == "tap") {
    allowed({});
    return "tap " + target(v, "tap");
  }
  if (kind == "drag") {
    allowed({"to", "frames"});
    if (!item.contains("to")) fail("a drag step needs \"to\"");
    // For example, {"drag": [10, 20], "to": "/Slot", "frames": 8} becomes drag 10 20 to "/Slot" in
    // 8 frames. The range of the count is left to Frames.
    std::string line = "drag " + target(v, "drag") + " to " + target(item["to"], "to");
    if (item.contains("frames")) {
      if (!item["frames"].is_number_integer()) fail("\"frames\" needs a whole number");
      line += " in " + std::to_string(item["frames"].get<int64_t>()) + " frames";
    }
    return line;
  }
  if (kind == "back") {
    allowed({});
    if (v != true) fail("write a back step as {\"back\": true}");
    return "back";
  }
  if (kind == "wait") {
    allowed({});
    return "wait " + seconds(v, "wait");
  }
  if (kind == "wait_until") {
    allowed({"within"});
    std::string line = "wait until " + text(v, "wait_until");
    if (item.contains("within")) line += " within " + seconds(item["within"], "within");
    return line;
  }
  if (kind == "assert") {
    allowed({});
    return "assert " + text(v, "assert");
  }
  if (kind == "enter_level") {
    allowed({});
    if (!v.is_number_integer()) fail("\"enter_level\" needs the level's index, a whole number");
    return "enter level " + std::to_string(v.get<int64_t>());
  }
  // Of the kinds in kKinds only screenshot is left here. A kind added to that list needs its own
  // branch above, or its value would be taken for a file name.
  allowed({});
  return "screenshot " + Quote(text(v, "screenshot"));
}

}  // namespace

std::string ScriptTarget::Describe() const {
  if (!IsPoint()) return path;
  std::ostringstream s;
  s << "(" << point.x << ", " << point.y << ")";
  return s.str();
}

Script ParseScriptText(std::string_view text, std::string name) {
  Script script;
  script.name = std::move(name);
  int lineNumber = 0;
  std::size_t pos = 0;
  // The test allows pos to equal the size, so the text after the last newline gets its own pass,
  // even when empty. Blank and comment lines are counted but add no step, which keeps the numbers
  // equal to those in the file.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    ++lineNumber;
    LineParser parser(text.substr(pos, end - pos), lineNumber, script.name);
    if (!parser.Empty()) script.steps.push_back(parser.Parse());
    pos = end + 1;
  }
  return script;
}

Script ParseScriptJson(std::string_view text, std::string name) {
  Script script;
  script.name = std::move(name);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::parse_error& e) {
    std::size_t upTo = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
    std::string what = e.what();
    if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
    throw ScriptError("script " + script.name + " line " + std::to_string(line) + ": bad JSON: " + what);
  }
  if (!doc.is_array()) throw ScriptError("script " + script.name + " line 1: a JSON script is a list of steps");
  std::vector<int> lines = ItemLines(text);
  for (std::size_t i = 0; i < doc.size(); ++i) {
    int line = i < lines.size() ? lines[i] : 0;
    auto fail = [&](const std::string& reason) {
      throw ScriptError("script " + script.name + " line " + std::to_string(line) + ": " + reason);
    };
    const nlohmann::json& item = doc[i];
    std::string asLine;
    if (item.is_string()) {
      asLine = item.get<std::string>();
    } else if (item.is_object()) {
      asLine = ObjectAsLine(item, fail);
    } else {
      fail("a step is a text or an object");
    }
    LineParser parser(asLine, line, script.name);
    // A string such as "# note" holds no token. In a JSON list that is an error, while the text
    // form skips such a line.
    if (parser.Empty()) fail("empty step");
    script.steps.push_back(parser.Parse());
  }
  return script;
}

Script LoadScript(const std::filesystem::path& file) {
  const std::string name = file.string();
  auto fail = [&name](const std::string& reason) { throw ScriptError("script " + name + ": " + reason); };
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) fail("cannot read the file: it is a folder");
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read the file");
  // Read in pieces up to the limit: a device such as /dev/zero never ends.
  std::string content;
  char buffer[1 << 16];
  // The last piece usually comes up short and makes the read fail, yet gcount still tells how many
  // bytes arrived. The loop ends once a read delivers nothing.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxScriptBytes) {
      fail("the file is longer than " + std::to_string(kMaxScriptBytes / 1024) + " KiB; a script is a list of steps");
    }
  }
  if (in.bad()) fail("cannot read the file");
  // The comparison is case-sensitive, so a name ending in .JSON is read as text.
  Script script = file.extension() == ".json" ? ParseScriptJson(content, name) : ParseScriptText(content, name);
  // Nothing to play would never finish.
  if (script.steps.empty()) fail("no steps: the script is empty or holds only comments");
  return script;
}

}  // namespace BriskoGames::NolvexProject
