/*
 * Turns records into JSON text and back through one field list per record, and keeps that text in
 * the key-value store. A record's Fields method drives either visitor: Writer appends each value
 * to a string, Reader looks each name up in a parsed document and overwrites the field. Saving
 * converts, sets and flushes; loading reports false both for a missing key and for unusable text,
 * and the caller then applies defaults.
 */
#include "core/data.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/log.h"
#include "engine/storage.h"

namespace BriskoGames::NolvexProject {
namespace {

// Writes the text by hand: field names are identifiers (nothing to escape) and the values are
// booleans and integers, so this is the serialiser's exact output without building a document.
class Writer final : public FieldVisitor {
 public:
  explicit Writer(std::string& out) : _out(out) {}

  void operator()(std::string_view name, bool& value) override {
    Key(name);
    _out += value ? "true" : "false";
  }
  void operator()(std::string_view name, int32_t& value) override { Integer(name, value); }
  void operator()(std::string_view name, int64_t& value) override { Integer(name, value); }

  // The opening brace is written with the first key, so a record without fields still needs one
  // here to become {}.
  void Close() {
    if (_first) _out += '{';
    _out += '}';
  }

 private:
  void Key(std::string_view name) {
    _out += _first ? '{' : ',';
    _first = false;
    _out += '"';
    _out += name;
    _out += "\":";
  }
  void Integer(std::string_view name, int64_t value) {
    Key(name);
    // The longest int64_t, the minimum with its sign, takes 20 characters, so to_chars cannot run
    // out of room.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    _out.append(digits, end);
  }

  std::string& _out;
  bool _first = true;
};

// Holds the parsed document by reference, so the document must outlive the reader. The first
// failure is kept in _error and turns the remaining lookups into misses.
class Reader final : public FieldVisitor {
 public:
  explicit Reader(const nlohmann::json& object) : _object(object) {}

  void operator()(std::string_view name, bool& value) override {
    const nlohmann::json* found = Find(name);
    if (!found) return;
    if (!found->is_boolean()) return Fail(name, "is not true or false");
    value = found->get<bool>();
  }
  void operator()(std::string_view name, int32_t& value) override { Integer(name, value); }
  void operator()(std::string_view name, int64_t& value) override { Integer(name, value); }

  const std::string& Error() const { return _error; }

 private:
  // Nothing more is read once a field failed: the whole text is thrown away.
  const nlohmann::json* Find(std::string_view name) const {
    if (!_error.empty()) return nullptr;
    auto it = _object.find(name);
    return it == _object.end() ? nullptr : &*it;
  }

  template <class Int>
  void Integer(std::string_view name, Int& value) {
    const nlohmann::json* found = Find(name);
    if (!found) return;
    // Unsigned numbers are tested first because is_number_integer is true for them as well, and
    // reading 18446744073709551615 as int64_t would give -1. Compared as uint64_t, 3000000000 is
    // refused for an int32_t field and accepted for an int64_t one.
    if (found->is_number_unsigned()) {
      auto number = found->get<uint64_t>();
      if (number > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return Fail(name, "is out of range");
      value = static_cast<Int>(number);
    } else if (found->is_number_integer()) {
      auto number = found->get<int64_t>();
      if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
        return Fail(name, "is out of range");
      }
      value = static_cast<Int>(number);
    } else {
      // Numbers written with a fraction or exponent land here too: 5.0 is parsed as floating point
      // and is refused.
      Fail(name, "is not an integer");
    }
  }

  void Fail(std::string_view name, std::string_view what) {
    _error = "\"" + std::string(name) + "\" " + std::string(what);
  }

  const nlohmann::json& _object;
  std::string _error;
};

}  // namespace

std::string ToJson(const IData& data) {
  std::string out;
  out.reserve(256);
  Writer writer(out);
  // The writer only reads the fields; the visitor interface is shared with the reader.
  const_cast<IData&>(data).Fields(writer);
  writer.Close();
  return out;
}

ReadResult FromJson(std::string_view text, IData& data) {
  // With exceptions off, a syntax error yields a discarded value instead of a throw.
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return {false, "not JSON"};
  if (!parsed.is_object()) return {false, "not a JSON object"};
  Reader reader(parsed);
  // Fields visited before a failing one have already been written, so after an error the record is
  // a mixture and must be dropped, as Load does by assigning a new T.
  data.Fields(reader);
  if (!reader.Error().empty()) return {false, reader.Error()};
  return {true, {}};
}

PreferencesDataProcessor* PreferencesDataProcessor::_default = nullptr;

PreferencesDataProcessor::PreferencesDataProcessor() {
  _default = this;
}

PreferencesDataProcessor::~PreferencesDataProcessor() {
  // Destroying an older processor must not clear the pointer when a newer one has taken it over.
  if (_default == this) _default = nullptr;
}

void PreferencesDataProcessor::SaveRecord(std::string_view key, const IData& data) {
  engine::KeyValueStore& store = engine::Storage::Current();
  store.Set(key, ToJson(data));
  store.Flush();
}

bool PreferencesDataProcessor::LoadRecord(std::string_view key, IData& data) {
  engine::KeyValueStore& store = engine::Storage::Current();
  std::optional<std::string> text = store.Get(key);
  // Nothing stored is the ordinary first start, so no warning is logged and no side copy is made.
  if (!text) return false;
  ReadResult read = FromJson(*text, data);
  if (read.ok) return true;
  std::string side = std::string(key) + std::string(kCorruptSuffix);
  store.Set(side, *text);
  engine::Log::Warning("Record \"" + std::string(key) + "\" is unreadable (" + read.error +
                       "); using its defaults, the stored text is kept under \"" + side + "\"");
  return false;
}

}  // namespace BriskoGames::NolvexProject
