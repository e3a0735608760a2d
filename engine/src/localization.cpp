/*
 * Looks up translated texts by key in the current language. Table loads the translation file on
 * first use, CurrentLanguage settles the language on first use, and Translate combines the two,
 * reordering right-to-left text on request. All of this lives in one shared State, which Reset
 * clears. Parsing is strict and throws on malformed data, while the lookups fall back to an empty
 * table, a default language or the key itself.
 */
#include "engine/localization.h"

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/storage.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// The one list of names; the enumeration registration reads it too.
const std::initializer_list<std::pair<std::string_view, SystemLanguage>> kLanguages = {
    {"Afrikaans", SystemLanguage::Afrikaans},
    {"Arabic", SystemLanguage::Arabic},
    {"Basque", SystemLanguage::Basque},
    {"Belarusian", SystemLanguage::Belarusian},
    {"Bulgarian", SystemLanguage::Bulgarian},
    {"Catalan", SystemLanguage::Catalan},
    {"Chinese", SystemLanguage::Chinese},
    {"ChineseSimplified", SystemLanguage::ChineseSimplified},
    {"ChineseTraditional", SystemLanguage::ChineseTraditional},
    {"Croatian", SystemLanguage::Croatian},
    {"Czech", SystemLanguage::Czech},
    {"Danish", SystemLanguage::Danish},
    {"Dutch", SystemLanguage::Dutch},
    {"English", SystemLanguage::English},
    {"Estonian", SystemLanguage::Estonian},
    {"Finnish", SystemLanguage::Finnish},
    {"French", SystemLanguage::French},
    {"German", SystemLanguage::German},
    {"Greek", SystemLanguage::Greek},
    {"Hebrew", SystemLanguage::Hebrew},
    {"Hindi", SystemLanguage::Hindi},
    {"Hungarian", SystemLanguage::Hungarian},
    {"Icelandic", SystemLanguage::Icelandic},
    {"Indonesian", SystemLanguage::Indonesian},
    {"Italian", SystemLanguage::Italian},
    {"Japanese", SystemLanguage::Japanese},
    {"Korean", SystemLanguage::Korean},
    {"Latvian", SystemLanguage::Latvian},
    {"Lithuanian", SystemLanguage::Lithuanian},
    {"Norwegian", SystemLanguage::Norwegian},
    {"Persian", SystemLanguage::Persian},
    {"Polish", SystemLanguage::Polish},
    {"Portuguese", SystemLanguage::Portuguese},
    {"Romanian", SystemLanguage::Romanian},
    {"Russian", SystemLanguage::Russian},
    {"Serbian", SystemLanguage::Serbian},
    {"Slovak", SystemLanguage::Slovak},
    {"Slovenian", SystemLanguage::Slovenian},
    {"Spanish", SystemLanguage::Spanish},
    {"Swedish", SystemLanguage::Swedish},
    {"Thai", SystemLanguage::Thai},
    {"Turkish", SystemLanguage::Turkish},
    {"Ukrainian", SystemLanguage::Ukrainian},
    {"Urdu", SystemLanguage::Urdu},
    {"Vietnamese", SystemLanguage::Vietnamese},
    {"Unknown", SystemLanguage::Unknown},
};

// A null table or an unset language means "not asked for yet" and is filled in on demand. The
// warned set keeps a missing text from being logged again on every lookup.
struct State {
  std::shared_ptr<const TranslationTable> table;
  std::optional<std::string> current;
  std::set<std::pair<std::string, std::string>> warned;  // (language, key)
};

State& GetState() {
  static State state;
  return state;
}

std::string ReadText(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are, without line-end conversion.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json ParseJson(std::string_view text, const std::string& source) {
  try {
    // The last two arguments turn on exceptions and allow comments in the JSON.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(source + ": " + e.what());
  }
}

// The language's name must be set beforehand, since the error message uses it. One value that
// isn't a string rejects the whole set.
void ReadTexts(const nlohmann::json& texts, const std::string& source, TranslationTable::Language& language) {
  if (!texts.is_object()) throw std::runtime_error(source + ": the texts of " + language.name + " are not an object");
  for (const auto& [key, value] : texts.items()) {
    if (!value.is_string()) throw std::runtime_error(source + ": the text of \"" + key + "\" is not a string");
    language.texts[key] = value.get<std::string>();
  }
}

// One unit of a right-to-left line: kept whole when it is a left-to-right run.
bool IsLatinOrDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reversing a line would leave brackets facing the wrong way, so each single one is swapped for
// its partner.
char Mirrored(char c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    default: return c;
  }
}

// Cuts the line into units and joins them in reverse. Two Hebrew letters, a space and "12" come
// out as "12", the space, the second letter and the first, with the number still readable.
std::string FixLine(std::string_view line) {
  std::vector<std::string> units;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '{') {
      std::size_t close = line.find('}', i);
      std::size_t nested = line.find('{', i + 1);
      // Only a brace pair with no other opening brace inside counts as a placeholder. Otherwise
      // the brace is treated as an ordinary character and mirrored.
      if (close != std::string_view::npos && (nested == std::string_view::npos || nested > close)) {
        units.emplace_back(line.substr(i, close - i + 1));  // a placeholder stays readable
        i = close + 1;
        continue;
      }
    }
    if (IsLatinOrDigit(c)) {
      std::size_t start = i;
      while (i < n) {
        unsigned char d = static_cast<unsigned char>(line[i]);
        // Punctuation joins a run only between two letters or digits: "3.5" stays whole, while the
        // dot in "3." becomes a unit of its own.
        bool joiner = (d == '.' || d == ',' || d == ':') && i + 1 < n &&
                      IsLatinOrDigit(static_cast<unsigned char>(line[i + 1])) && i > start;
        if (!IsLatinOrDigit(d) && !joiner) break;
        ++i;
      }
      units.emplace_back(line.substr(start, i - start));
      continue;
    }
    // The lead byte tells the length of a UTF-8 character, whose bytes must stay in order.
    std::size_t length = 1;
    if (c >= 0xF0)
      length = 4;
    else if (c >= 0xE0)
      length = 3;
    else if (c >= 0xC0)
      length = 2;
    // A character cut off at the end of the line takes just the bytes that are there.
    length = std::min(length, n - i);
    std::string unit(line.substr(i, length));
    if (length == 1) unit[0] = Mirrored(unit[0]);
    units.push_back(std::move(unit));
    i += length;
  }
  std::string out;
  out.reserve(line.size());
  for (auto it = units.rbegin(); it != units.rend(); ++it) out += *it;
  return out;
}

// Without an engine the choice lives in memory only. A storage failure is logged rather than
// thrown, so the switch still holds for this run.
void StoreCurrent(const std::string& name) {
  if (!Engine::Current()) return;
  try {
    KeyValueStore& store = Engine::Get().Store();
    store.Set(Localization::kStoreKey, name);
    store.Flush();
  } catch (const std::exception& e) {
    Log::Warning(std::string("Localization: the language choice was not stored: ") + e.what());
  }
}

}  // namespace

// The view points at a string literal, so it stays valid; a value that isn't in the list gives an
// empty one.
std::string_view LanguageName(SystemLanguage language) {
  for (const auto& [name, value] : kLanguages) {
    if (value == language) return name;
  }
  return {};
}

// The match is exact, including case. "Unknown" is a name in the list, so it gives a value and not
// nullopt.
std::optional<SystemLanguage> LanguageFromName(std::string_view name) {
  for (const auto& [n, value] : kLanguages) {
    if (n == name) return value;
  }
  return std::nullopt;
}

bool IsRightToLeft(std::string_view languageName) {
  return languageName == "Arabic" || languageName == "Hebrew" || languageName == "Persian" || languageName == "Urdu";
}

std::string FixRightToLeft(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    // Each line is reversed by itself, which keeps the lines in their order.
    out += FixLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Builds the whole table or throws; no partly read table gets out. The source is used for error
// messages only, and the folder is the base for texts kept in separate files.
std::shared_ptr<TranslationTable> TranslationTable::Parse(std::string_view json, const std::string& source,
                                                          const std::filesystem::path& folder) {
  nlohmann::json data = ParseJson(json, source);
  if (!data.is_object() || !data.contains("languages") || !data["languages"].is_array()) {
    throw std::runtime_error(source + ": expected an object with a \"languages\" list");
  }
  auto table = std::make_shared<TranslationTable>();
  for (const auto& entry : data["languages"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      throw std::runtime_error(source + ": a language without a name");
    }
    Language language;
    language.name = entry["name"].get<std::string>();
    // Checked against the list of names, so a misspelt language fails on loading instead of never
    // being found.
    if (!LanguageFromName(language.name)) {
      throw std::runtime_error(source + ": \"" + language.name + "\" is not a SystemLanguage name");
    }
    if (table->Find(language.name)) throw std::runtime_error(source + ": " + language.name + " is listed twice");
    if (entry.contains("disabled")) {
      if (!entry["disabled"].is_boolean()) throw std::runtime_error(source + ": \"disabled\" of " + language.name);
      language.disabled = entry["disabled"].get<bool>();
    }
    // A language without texts is still listed, but every lookup in it finds nothing.
    if (entry.contains("texts")) {
      const nlohmann::json& texts = entry["texts"];
      // The texts are either an object given in place or the name of a file holding that object.
      // Errors in such a file are reported under its own path.
      if (texts.is_string()) {
        std::filesystem::path file = folder / texts.get<std::string>();
        ReadTexts(ParseJson(ReadText(file), file.string()), file.string(), language);
      } else {
        ReadTexts(texts, source, language);
      }
    }
    table->languages_.push_back(std::move(language));
  }
  return table;
}

std::shared_ptr<TranslationTable> TranslationTable::LoadFile(const std::filesystem::path& file) {
  return Parse(ReadText(file), file.string(), file.parent_path());
}

// The pointer leads into the table's own list, so it is good only while the table lives and its
// list is unchanged.
const TranslationTable::Language* TranslationTable::Find(std::string_view name) const {
  for (const auto& language : languages_) {
    if (language.name == name) return &language;
  }
  return nullptr;
}

// Null stands for an unknown language as well as for a missing key.
const std::string* TranslationTable::Text(std::string_view language, std::string_view key) const {
  const Language* found = Find(language);
  if (!found) return nullptr;
  auto it = found->texts.find(std::string(key));
  return it == found->texts.end() ? nullptr : &it->second;
}

const TranslationTable& Localization::Table() {
  State& state = GetState();
  if (!state.table) {
    // The loader has to be registered before Assets::Load can be asked for a table.
    RegisterLocalizationTypes();
    try {
      state.table = Assets::Load<TranslationTable>(kTablePath);
    } catch (const std::exception& e) {
      Log::Error(std::string("Localization: no translation table: ") + e.what());
      // The empty table is kept, so a failed load is reported once and not tried again on each
      // lookup.
      state.table = std::make_shared<TranslationTable>();
    }
  }
  return *state.table;
}

// Null makes the next lookup load the file again. The current language stays as it was, even if
// the new table doesn't have it.
void Localization::SetTable(std::shared_ptr<const TranslationTable> table) {
  GetState().table = std::move(table);
}

std::vector<std::string> Localization::Languages(bool skipDisabled) {
  std::vector<std::string> names;
  for (const auto& language : Table().Languages()) {
    if (!skipDisabled || !language.disabled) names.push_back(language.name);
  }
  return names;
}

std::string Localization::CurrentLanguage() {
  State& state = GetState();
  if (!state.current) {
    const TranslationTable& table = Table();
    std::string name;
    if (Engine::Current()) name = Engine::Get().Store().GetString(kStoreKey);
    // A stored language that the table no longer lists is dropped. One that is listed but disabled
    // is still accepted.
    if (name.empty() || !table.Find(name)) {
      name.clear();
      for (const auto& language : table.Languages()) {
        if (!language.disabled) {
          name = language.name;
          break;
        }
      }
      // Reached when every language is disabled or the table is empty: the first listed one
      // serves, or English when there is none.
      if (name.empty()) name = table.Languages().empty() ? "English" : table.Languages().front().name;
    }
    // Remembered for later calls but not written to the store; only SetCurrentLanguage does that.
    state.current = name;
  }
  return *state.current;
}

// The name isn't checked against the table. With one it doesn't hold, Translate hands back the
// keys.
void Localization::SetCurrentLanguage(std::string_view name) {
  State& state = GetState();
  state.current = std::string(name);
  StoreCurrent(*state.current);
}

std::string Localization::Translate(std::string_view key, bool fixRightToLeft) {
  std::string language = CurrentLanguage();
  const std::string* text = Table().Text(language, key);
  if (!text) {
    // The insertion succeeds only the first time for a language and key, so each gap is logged
    // once.
    if (GetState().warned.emplace(language, std::string(key)).second) {
      Log::Warning("Localization: no " + language + " text for \"" + std::string(key) + "\"");
    }
    return std::string(key);
  }
  if (fixRightToLeft && IsRightToLeft(language)) return FixRightToLeft(*text);
  return *text;
}

// Unlike Translate, this logs nothing when the text is missing.
bool Localization::HasTranslation(std::string_view key) {
  return Table().Text(CurrentLanguage(), key) != nullptr;
}

// The store is left alone, so the next CurrentLanguage call reads the saved choice again.
void Localization::Reset() {
  GetState() = State{};
}

void RegisterLocalizationTypes() {
  // A loader registered earlier is kept, which lets Table call this before each load.
  if (!Assets::HasLoader<TranslationTable>()) {
    Assets::RegisterLoader<TranslationTable>(
        [](const std::string& path) { return TranslationTable::LoadFile(Assets::Resolve(path)); });
  }
  TypeRegistry::Enum<SystemLanguage>("SystemLanguage", kLanguages);
}

}  // namespace engine
