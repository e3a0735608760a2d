#pragma once
// Persisted records: small objects stored as JSON text under a fixed key in the key-value store.
//
// A record lists its fields once, in declaration order, and that list is its stored form:
//
//   struct LevelData final : IData {
//     int32_t id = 0;
//     int32_t state = 0;
//     void SetupDefaults(const DataArgs& args) override;
//     void Fields(FieldVisitor& field) override {
//       field("id", id);
//       field("state", state);
//     }
//   };
//   auto level = processor->Load<LevelData>("Progress.Level017", 17);  // {"id":17,"state":0}
//
// The text is one JSON object, keys in field order, no white space, booleans as true/false and
// integers in decimal. Reading ignores keys it does not know and leaves fields whose keys are
// missing as the constructor left them (zero or false): defaults belong to SetupDefaults, which
// runs only for a record with nothing usable stored.
#include <any>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace BriskoGames::NolvexProject {

// The arguments given to Load, handed to SetupDefaults (a level record takes its id from them).
using DataArgs = std::vector<std::any>;

// Sees a record's fields one by one, in declaration order.
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void operator()(std::string_view name, bool& value) = 0;
  virtual void operator()(std::string_view name, int32_t& value) = 0;
  virtual void operator()(std::string_view name, int64_t& value) = 0;
};

class IData {
 public:
  virtual ~IData() = default;

  // Fills a record for which nothing usable is stored.
  virtual void SetupDefaults(const DataArgs& args) = 0;
  // Visits every stored field in declaration order; the visitor may read or write them.
  virtual void Fields(FieldVisitor& field) = 0;
};

template <class T>
concept DataRecord = std::derived_from<T, IData> && std::default_initializable<T> && std::movable<T>;

// The record's stored text.
std::string ToJson(const IData& data);

// Outcome of reading stored text into a record.
struct ReadResult {
  bool ok = false;
  std::string error;  // why the text is unusable, when not ok
};
// Reads fields from JSON text into a record just constructed. Text that is not a JSON object, or
// a known key whose value does not fit its field, makes the whole text unusable.
ReadResult FromJson(std::string_view text, IData& data);

class IDataProcessor {
 public:
  virtual ~IDataProcessor() = default;

  // Stores the record's text under the key and flushes the store.
  template <DataRecord T>
  void Save(std::string_view key, const T& data) {
    SaveRecord(key, data);
  }

  // The stored record, or a new one filled by SetupDefaults(args) when none is stored (not saved
  // here).
  template <DataRecord T, class... Args>
  T Load(std::string_view key, Args&&... args) {
    T data;
    if (!LoadRecord(key, data)) {
      data = T();
      data.SetupDefaults(DataArgs{std::any(std::forward<Args>(args))...});
    }
    return data;
  }

 protected:
  virtual void SaveRecord(std::string_view key, const IData& data) = 0;
  // Fills data (just constructed) from the stored text; false when nothing usable is stored,
  // leaving data in no particular state.
  virtual bool LoadRecord(std::string_view key, IData& data) = 0;
};

// Records in the engine's persistent store.
//
// Unlike a plain deserialiser, a stored text that is unusable does not stop the game: Load logs a
// warning, moves the text to "<key>.corrupt" and gives a fresh record with its defaults. The
// side key is set, not flushed, so it is committed together with the next save of the good
// record; until then the bad text is still under its own key, so a crash in between loses nothing.
// A later corruption of the same key replaces the earlier side copy.
class PreferencesDataProcessor final : public IDataProcessor {
 public:
  static constexpr std::string_view kCorruptSuffix = ".corrupt";

  // The last one created; the daily bonus reaches storage through it rather than the registry.
  static PreferencesDataProcessor* Default() { return _default; }

  PreferencesDataProcessor();
  ~PreferencesDataProcessor() override;
  PreferencesDataProcessor(const PreferencesDataProcessor&) = delete;
  PreferencesDataProcessor& operator=(const PreferencesDataProcessor&) = delete;

 protected:
  void SaveRecord(std::string_view key, const IData& data) override;
  bool LoadRecord(std::string_view key, IData& data) override;

 private:
  static PreferencesDataProcessor* _default;
};

}  // namespace BriskoGames::NolvexProject
