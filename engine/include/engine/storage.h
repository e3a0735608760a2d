#pragma once
// The persistent key-value store of strings: one SQLite database in the player's data folder.
// Writes are held in memory (and read back from there) until Flush, which commits them all in
// one transaction, so a crash keeps either the old or the new value of a key, never half.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace engine {

class KeyValueStore {
 public:
  // An empty path keeps the store in memory only (tests, a run without a data folder).
  explicit KeyValueStore(const std::filesystem::path& file);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<std::string> Get(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  bool Has(std::string_view key) const { return Get(key).has_value(); }
  void Set(std::string_view key, std::string_view value);
  void Delete(std::string_view key);
  void DeleteAll();
  // Commits every change since the last flush; throws std::runtime_error when the database fails.
  void Flush();
  std::vector<std::string> Keys() const;
  const std::filesystem::path& File() const { return file_; }

 private:
  void Exec(const char* sql);
  std::optional<std::string> ReadStored(std::string_view key) const;

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::map<std::string, std::optional<std::string>, std::less<>> pending_;  // nullopt: deleted
  bool clearAll_ = false;
};

// The store of the running engine, opened on first use at <data folder>/store.sqlite.
class Storage {
 public:
  static KeyValueStore& Current();
  static constexpr const char* kFileName = "store.sqlite";
};

}  // namespace engine
