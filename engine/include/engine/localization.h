#pragma once
// Localization: the translation table (languages in table order, each with its texts by key), the
// current language and the translation of a key.
//
// The table is data under the asset folder. translations/languages.json lists the languages in the
// order the game cycles through them; each entry names a language of the SystemLanguage list, may
// be disabled (kept in the table, skipped when cycling), and gives its texts either inline or as a
// file of the same folder holding one flat object of key -> text:
//
//   { "languages": [
//       { "name": "English", "texts": "English.json" },
//       { "name": "Russian", "texts": "Russian.json" },
//       { "name": "German", "disabled": true, "texts": { "MenuQuit": "Beenden" } } ] }
//
// The current language is kept by name and stored in the engine's key-value store, so the
// player's choice survives a restart; without a stored choice it is the table's first enabled
// language. A key the current language lacks translates to the key itself (a warning is logged
// once per key and language), so a gap shows on screen instead of an empty label.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// The languages a phone may report, by their English names.
enum class SystemLanguage : int32_t {
  Afrikaans,
  Arabic,
  Basque,
  Belarusian,
  Bulgarian,
  Catalan,
  Chinese,
  ChineseSimplified,
  ChineseTraditional,
  Croatian,
  Czech,
  Danish,
  Dutch,
  English,
  Estonian,
  Finnish,
  French,
  German,
  Greek,
  Hebrew,
  Hindi,
  Hungarian,
  Icelandic,
  Indonesian,
  Italian,
  Japanese,
  Korean,
  Latvian,
  Lithuanian,
  Norwegian,
  Persian,
  Polish,
  Portuguese,
  Romanian,
  Russian,
  Serbian,
  Slovak,
  Slovenian,
  Spanish,
  Swedish,
  Thai,
  Turkish,
  Ukrainian,
  Urdu,
  Vietnamese,
  Unknown,
};

// The enumeration name ("English"); empty for a value outside the list.
std::string_view LanguageName(SystemLanguage language);
// Exact, case-sensitive match of an enumeration name.
std::optional<SystemLanguage> LanguageFromName(std::string_view name);
// Languages written right to left (Arabic, Hebrew, Persian, Urdu).
bool IsRightToLeft(std::string_view languageName);

// Reorders a right-to-left text for a renderer that lays glyphs out left to right: the characters
// of each line are reversed and paired brackets mirrored, while runs of digits (with the . , : that
// join them) and placeholders such as {0:D2} keep their order, so numbers and format patterns
// still read correctly. Letters are not reshaped.
std::string FixRightToLeft(std::string_view text);

class TranslationTable {
 public:
  struct Language {
    std::string name;
    bool disabled = false;
    std::unordered_map<std::string, std::string> texts;
  };

  // A table in the form of languages.json, with inline texts or texts in files relative to
  // `folder`. Throws std::runtime_error naming `source` (and the language file) when the data is
  // bad: not JSON, a language that is not a SystemLanguage name, a language listed twice, a text
  // that is not a string.
  static std::shared_ptr<TranslationTable> Parse(std::string_view json, const std::string& source,
                                                 const std::filesystem::path& folder = {});
  static std::shared_ptr<TranslationTable> LoadFile(const std::filesystem::path& file);

  const std::vector<Language>& Languages() const { return languages_; }
  const Language* Find(std::string_view name) const;
  // Null when the language or the key is missing.
  const std::string* Text(std::string_view language, std::string_view key) const;

 private:
  std::vector<Language> languages_;
};

class Localization {
 public:
  static constexpr const char* kTablePath = "translations/languages.json";
  static constexpr const char* kStoreKey = "Localization.CurrentLanguage";

  // The table, loaded through Assets from kTablePath on first use. A table that fails to load is
  // logged as an error and replaced by an empty one, so the game goes on showing keys.
  static const TranslationTable& Table();
  // Uses this table instead (tests, tools); null goes back to loading kTablePath.
  static void SetTable(std::shared_ptr<const TranslationTable> table);

  // Language names in table order; with skipDisabled, only the enabled ones.
  static std::vector<std::string> Languages(bool skipDisabled);
  static std::string CurrentLanguage();
  // Any name is accepted, also one the table lacks (it then translates every key to itself).
  static void SetCurrentLanguage(std::string_view name);

  // The text of the key in the current language, right-to-left fixed when the language is
  // written that way and fixRightToLeft is set.
  static std::string Translate(std::string_view key, bool fixRightToLeft = true);
  static bool HasTranslation(std::string_view key);

  // Forgets the table, the current language and the warnings already given (tests).
  static void Reset();
};

// Implemented by components that show a text, so that a localized label can write to any of them
// without knowing its class (the interface's text components).
class ITextComponent {
 public:
  virtual ~ITextComponent() = default;
  virtual const std::string& Text() const = 0;
  virtual void SetText(std::string text) = 0;
};

// Registers the SystemLanguage enumeration (for language fields in scene data) and the table's
// asset loader. Safe to call again.
void RegisterLocalizationTypes();

}  // namespace engine
