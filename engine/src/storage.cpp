#include "engine/storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "engine/engine.h"

namespace engine {
namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, std::string_view text) {
    // Values are bound, never spliced into the SQL text.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail("bind");
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("step");
    return false;
  }
  std::string Column(int index) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))) : std::string();
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("key-value store: ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : file_(file) {
  std::string name = file.empty() ? std::string(":memory:") : file.string();
  if (!file.empty() && file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("key-value store: can't open " + name + ": " + message);
  }
  sqlite3_busy_timeout(db_, 2000);
  if (!file.empty()) {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
  }
  Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
}

KeyValueStore::~KeyValueStore() {
  try {
    Flush();
  } catch (...) {
    // Nothing sensible to do while closing; the last committed state stays on disk.
  }
  sqlite3_close(db_);
}

void KeyValueStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string("key-value store: ") + message);
  }
}

std::optional<std::string> KeyValueStore::ReadStored(std::string_view key) const {
  Statement s(db_, "SELECT value FROM kv WHERE key = ?1");
  s.Bind(1, key);
  if (s.Step()) return s.Column(0);
  return std::nullopt;
}

std::optional<std::string> KeyValueStore::Get(std::string_view key) const {
  if (auto it = pending_.find(key); it != pending_.end()) return it->second;
  if (clearAll_) return std::nullopt;
  return ReadStored(key);
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view fallback) const {
  auto v = Get(key);
  return v ? *v : std::string(fallback);
}

void KeyValueStore::Set(std::string_view key, std::string_view value) {
  pending_.insert_or_assign(std::string(key), std::string(value));
}

void KeyValueStore::Delete(std::string_view key) {
  pending_.insert_or_assign(std::string(key), std::nullopt);
}

void KeyValueStore::DeleteAll() {
  pending_.clear();
  clearAll_ = true;
}

void KeyValueStore::Flush() {
  if (pending_.empty() && !clearAll_) return;
  Exec("BEGIN IMMEDIATE");
  try {
    if (clearAll_) Exec("DELETE FROM kv");
    Statement upsert(db_, "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    Statement remove(db_, "DELETE FROM kv WHERE key = ?1");
    for (const auto& [key, value] : pending_) {
      Statement& s = value ? upsert : remove;
      s.Reset();
      s.Bind(1, key);
      if (value) s.Bind(2, *value);
      s.Step();
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  pending_.clear();
  clearAll_ = false;
}

std::vector<std::string> KeyValueStore::Keys() const {
  std::vector<std::string> keys;
  if (!clearAll_) {
    Statement s(db_, "SELECT key FROM kv ORDER BY key");
    while (s.Step()) keys.push_back(s.Column(0));
  }
  for (const auto& [key, value] : pending_) {
    auto it = std::lower_bound(keys.begin(), keys.end(), key);
    bool present = it != keys.end() && *it == key;
    if (value && !present) keys.insert(it, key);
    if (!value && present) keys.erase(it);
  }
  return keys;
}

KeyValueStore& Storage::Current() {
  return Engine::Get().Store();
}

}  // namespace engine
