#pragma once
// The persistent key-value store of strings: one SQLite database in the player's data folder.
// Writes are held in memory (and read back from there) until Flush, which commits them all in
// one transaction, so a crash keeps either the old or the new value of a key, never half.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The data folder cannot hold a store: it cannot be written, or the store in it is in use or
// cannot be written while it can be read. The message is one line naming the folder.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyValueStore {
 public:
  // An empty path keeps the store in memory only (tests, a run without a data folder).
  // A file that is not a store of this layout (damaged, foreign, a folder) is moved aside to
  // "<file>.unreadable-<local date and time>" (never over an earlier one), with its side files,
  // and a new store is started in its place; one warning names both. Throws StoreUnavailable when
  // the folder cannot be written or no store can be opened there.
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
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  using Database = std::unique_ptr<sqlite3, Closer>;
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  struct Opened {
    Database db;
    int code = 0;       // SQLite's result code of the step that failed
    std::string error;  // empty when the store is usable
  };
  // Opens and checks the store at `name`; a failure closes whatever it opened.
  static Opened Open(const std::string& name, bool onDisk);
  void Exec(const char* sql);
  std::optional<std::string> ReadStored(std::string_view key) const;

  std::filesystem::path file_;
  Database db_;
  // Prepared once: a read is made for every record the game looks at, most of them at start-up.
  // After db_, so it is finalized before the database closes.
  mutable std::unique_ptr<sqlite3_stmt, Finalizer> read_;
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
