#include "engine/storage.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  // A statement kept by its owner for reuse: reset when done with, not finalized.
  Statement(sqlite3* db, sqlite3_stmt* kept) : db_(db), stmt_(kept), kept_(true) {}
  ~Statement() {
    if (kept_) {
      // However the use ended: a statement left mid-read would hold the read transaction open.
      Reset();
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  sqlite3_stmt* Release() {
    kept_ = true;
    return stmt_;
  }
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
  bool kept_ = false;
};

namespace fs = std::filesystem;

// Failures that tell nothing about the file's contents: a good store may be there, which we may
// only be unable to use just now or from here.
bool AboutAccess(int code) {
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_PROTOCOL:
    case SQLITE_INTERRUPT: return true;
    default: return false;
  }
}

StoreUnavailable Unavailable(const fs::path& folder, const std::string& reason) {
  return StoreUnavailable("the data folder " + folder.string() + " cannot be written: " + reason);
}

// Whether a new file can be made in the folder (permissions, a read-only mount, a full disk).
bool FolderWritable(const fs::path& folder) {
  const fs::path probe = folder / (".write-check-" + std::to_string(::getpid()));
  std::FILE* f = std::fopen(probe.c_str(), "wx");
  if (!f) return false;
  std::fclose(f);
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

fs::path WithSuffix(fs::path path, const std::string& suffix) {
  path += suffix;
  return path;
}

bool Taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Moves the unreadable store and its side files to a dated name that nothing holds yet.
fs::path MoveAside(const fs::path& file, const fs::path& folder) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path aside;
  for (int n = 1;; ++n) {
    aside = WithSuffix(file, ".unreadable-" + std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : ""));
    if (!Taken(aside) && !Taken(WithSuffix(aside, "-wal")) && !Taken(WithSuffix(aside, "-shm"))) break;
  }
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) throw Unavailable(folder, "cannot move the unreadable " + file.string() + " aside: " + ec.message());
  // A journal left beside a new store would be replayed into it.
  for (const char* side : {"-wal", "-shm"}) {
    const fs::path from = WithSuffix(file, side);
    if (!Taken(from)) continue;
    fs::rename(from, WithSuffix(aside, side), ec);
    if (ec && !fs::remove(from, ec)) throw Unavailable(folder, "cannot move " + from.string() + " aside");
  }
  return aside;
}

}  // namespace

void KeyValueStore::Closer::operator()(sqlite3* db) const {
  sqlite3_close(db);
}

KeyValueStore::Opened KeyValueStore::Open(const std::string& name, bool onDisk) {
  Opened out;
  sqlite3* raw = nullptr;
  out.code = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  out.db.reset(raw);  // closed on every way out below, the failed open included
  if (out.code != SQLITE_OK) {
    out.error = raw ? sqlite3_errmsg(raw) : "out of memory";
    out.db.reset();
    return out;
  }
  sqlite3* db = out.db.get();
  sqlite3_busy_timeout(db, 2000);
  std::string value;  // the first column of the last row of the last statement
  auto run = [&](const char* sql) {
    value.clear();
    char* message = nullptr;
    auto row = [](void* target, int columns, char** values, char**) {
      if (columns > 0 && values[0]) *static_cast<std::string*>(target) = values[0];
      return 0;
    };
    out.code = sqlite3_exec(db, sql, row, &value, &message);
    if (out.code != SQLITE_OK) out.error = message ? message : sqlite3_errstr(out.code);
    sqlite3_free(message);
    return out.code == SQLITE_OK;
  };
  auto failed = [&] {
    out.db.reset();
    return std::move(out);
  };
  auto fail = [&](int code, std::string error) {
    out.code = code;
    out.error = std::move(error);
    return failed();
  };
  // Each step reads more of the file: its header, every page, then the one table it must hold.
  // Only then is anything written, so a file that is not ours is set aside as it was.
  if (!run("PRAGMA quick_check")) return failed();
  if (value != "ok") return fail(SQLITE_CORRUPT, "it is damaged: " + value);
  if (!run("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, ', ') "
           "FROM pragma_table_info('kv')")) {
    return failed();
  }
  const bool fresh = value.empty();
  if (fresh) {
    if (!run("SELECT count(*) FROM sqlite_master WHERE type = 'table'")) return failed();
    if (value != "0") return fail(SQLITE_FORMAT, "it holds other tables and not the store's");
  } else if (value != "key TEXT 1 1, value TEXT 1 0") {
    return fail(SQLITE_FORMAT, "its table has another layout (" + value + ")");
  }
  if (onDisk && !(run("PRAGMA journal_mode=WAL") && run("PRAGMA synchronous=FULL"))) return failed();
  if (fresh && !run("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")) return failed();
  return out;
}

KeyValueStore::KeyValueStore(const fs::path& file) : file_(file) {
  if (file.empty()) {
    Opened opened = Open(":memory:", false);
    if (!opened.db) throw StoreUnavailable("key-value store: cannot make a store in memory: " + opened.error);
    db_ = std::move(opened.db);
    return;
  }
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Unavailable(folder, ec.message());

  const fs::file_status status = fs::status(file, ec);
  const bool present = fs::exists(status);
  Opened opened;
  if (present && !fs::is_regular_file(status)) {
    opened.code = SQLITE_CANTOPEN;
    opened.error = "it is not a file";
  } else {
    opened = Open(file.string(), true);
  }
  if (opened.db) {
    db_ = std::move(opened.db);
    return;
  }
  if (!present || AboutAccess(opened.code) || !FolderWritable(folder)) throw Unavailable(folder, opened.error);

  // What cannot be read is kept for a look later; the player goes on with a new store.
  const fs::path aside = MoveAside(file, folder);
  Opened fresh = Open(file.string(), true);
  if (!fresh.db) throw Unavailable(folder, fresh.error);
  db_ = std::move(fresh.db);
  Log::Warning("the saved game " + file.string() + " could not be read (" + opened.error + "); it was kept as " +
               aside.string() + " and a new one was started");
}

KeyValueStore::~KeyValueStore() {
  try {
    Flush();
  } catch (...) {
    // Nothing sensible to do while closing; the last committed state stays on disk.
  }
}

void KeyValueStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string("key-value store: ") + message);
  }
}

void KeyValueStore::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

std::optional<std::string> KeyValueStore::ReadStored(std::string_view key) const {
  if (!read_) read_.reset(Statement(db_.get(), "SELECT value FROM kv WHERE key = ?1").Release());
  Statement s(db_.get(), read_.get());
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
    Statement upsert(db_.get(),
                     "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    Statement remove(db_.get(), "DELETE FROM kv WHERE key = ?1");
    for (const auto& [key, value] : pending_) {
      Statement& s = value ? upsert : remove;
      s.Reset();
      s.Bind(1, key);
      if (value) s.Bind(2, *value);
      s.Step();
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  pending_.clear();
  clearAll_ = false;
}

std::vector<std::string> KeyValueStore::Keys() const {
  std::vector<std::string> keys;
  if (!clearAll_) {
    Statement s(db_.get(), "SELECT key FROM kv ORDER BY key");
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
