/*
 * Exercises KeyValueStore against real files: reading back, deleting, flushing, being killed in
 * mid-write, and opening a path that holds something else or cannot be written. The usual course
 * is to write through one store, flush or destroy it, then open a second one on the same path and
 * compare. The fixture gives each test its own folder, and the Warnings helper catches what the
 * log says while stores open. The last test goes through Engine::Store() instead, to check that a
 * failure to open is remembered.
 */
#include "engine/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The folder's name joins the process id and the test's name, so tests run side by side in
// separate processes do not share a store. The constructor only clears the folder and does not
// create it, so a test that opens file_ straight away also relies on the store making its folder.
class StorageTest : public ::testing::Test {
 protected:
  StorageTest() {
    dir_ = fs::temp_directory_path() / ("nolvex-store-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "store.sqlite";
  }
  ~StorageTest() override { fs::remove_all(dir_); }
  fs::path dir_, file_;
};

TEST_F(StorageTest, ChangesReadBackAtOnceAndPersistOnlyAfterFlush) {
  {
    KeyValueStore store(file_);
    store.Set("Preferences", R"({"a":1})");
    store.Set("Unflushed", "x");
    EXPECT_EQ(store.GetString("Preferences"), R"({"a":1})");
    store.Flush();
    store.Set("Later", "y");
    // The destructor flushes what is left, as a clean exit does.
  }
  KeyValueStore reopened(file_);
  EXPECT_EQ(reopened.GetString("Preferences"), R"({"a":1})");
  EXPECT_EQ(reopened.GetString("Later"), "y");
  EXPECT_FALSE(reopened.Has("Missing"));
  EXPECT_EQ(reopened.GetString("Missing", "fallback"), "fallback");
}

TEST_F(StorageTest, DeleteAndDeleteAll) {
  KeyValueStore store(file_);
  store.Set("a", "1");
  store.Set("b", "2");
  store.Set("c", "3");
  store.Flush();
  store.Delete("b");
  EXPECT_FALSE(store.Has("b"));
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a", "c"}));
  store.Flush();
  // Clearing and setting wait for the same flush, so they must reach the file in this order; the
  // other way round the clearing would take "d" with it.
  store.DeleteAll();
  store.Set("d", "4");
  EXPECT_FALSE(store.Has("a"));
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"d"}));
  store.Flush();
  KeyValueStore reopened(file_);
  EXPECT_EQ(reopened.Keys(), (std::vector<std::string>{"d"}));
}

TEST_F(StorageTest, KeysAndValuesAreDataNotSql) {
  KeyValueStore store(file_);
  const std::string nasty = "x'); DROP TABLE kv; --";
  store.Set(nasty, nasty);
  // The length is given because the text holds a zero byte: without it the string would end after
  // "nul", 3 bytes instead of 8.
  store.Set("quote\"d", std::string("nul\0byte", 8));
  store.Flush();
  KeyValueStore reopened(file_);
  EXPECT_EQ(reopened.GetString(nasty), nasty);
  EXPECT_EQ(reopened.GetString("quote\"d"), std::string("nul\0byte", 8));
}

TEST_F(StorageTest, InMemoryStoreNeedsNoFile) {
  KeyValueStore store({});
  store.Set("k", "v");
  store.Flush();
  EXPECT_EQ(store.GetString("k"), "v");
}

// A process killed at any moment leaves every key with a whole value from some flush.
TEST_F(StorageTest, KilledWriterNeverLeavesHalfARecord) {
  fs::create_directories(dir_);
  for (int round = 0; round < 5; ++round) {
    // The child never leaves its loop, so it ends only by the kill and runs no destructor that
    // could flush for it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KeyValueStore store(file_);
      for (int i = 0;; ++i) {
        // Length and letter both come from i, so the parent can rebuild the value from the counter
        // alone: i = 9 gives 1000 + 2 * 500 = 2000 times 'j'.
        std::string value(1000 + (i % 7) * 500, static_cast<char>('a' + i % 26));
        store.Set("record", value);
        store.Set("counter", std::to_string(i));
        store.Set("check", std::to_string(value.size()));
        store.Flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 15));
    ::kill(child, SIGKILL);
    // The child must be reaped before the store is opened, so that it has surely stopped writing
    // and its file locks are gone.
    int status = 0;
    ::waitpid(child, &status, 0);

    KeyValueStore store(file_);
    if (!store.Has("record")) continue;  // killed before the first commit
    std::string record = store.GetString("record");
    ASSERT_EQ(std::to_string(record.size()), store.GetString("check")) << "keys of one flush commit together";
    int i = std::stoi(store.GetString("counter"));
    EXPECT_EQ(record, std::string(1000 + (i % 7) * 500, static_cast<char>('a' + i % 26)));
  }
}

// ---- a store file that cannot be opened ----

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another program's database file, holding `sql`.
void WriteDatabase(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The files beside the store that the store moved aside, by name.
std::vector<fs::path> SetAside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("store.sqlite.unreadable-")) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Collects log entries for as long as it lives. entries is declared before id, so it exists by the
// time the sink is added, and the sink is removed before entries goes. The sink keeps the address
// of this object, which therefore must stay where it was made.
struct Warnings {
  Warnings() : id(Log::AddSink([this](const LogEntry& e) { entries.push_back(e); })) { Log::SetEcho(false); }
  ~Warnings() {
    Log::RemoveSink(id);
    Log::SetEcho(true);
  }
  std::vector<LogEntry> entries;
  int id;
};

TEST_F(StorageTest, AnUnreadableStoreIsKeptUnderADatedNameAndANewOneIsStarted) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases = {
      {"cut in half",
       [](const fs::path& file) {
         {
           // The inner scope has to close the store first, or its last flush would come after the
           // cut.
           KeyValueStore store(file);
           for (int i = 0; i < 40; ++i) store.Set("Progress.Level" + std::to_string(i), std::string(900, 'x'));
         }
         fs::resize_file(file, fs::file_size(file) / 2);
       }},
      {"random bytes",
       [](const fs::path& file) {
         std::mt19937 random(7);
         std::string bytes(8192, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         std::ofstream(file, std::ios::binary) << bytes;
       }},
      {"cut inside its header",
       [](const fs::path& file) {
         {
           KeyValueStore store(file);
           store.Set("a", "1");
         }
         // An SQLite file begins with a header of 100 bytes, so 40 bytes hold only part of it.
         fs::resize_file(file, 40);
       }},
      {"a folder in its place", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
      {"a table of another layout",
       [](const fs::path& file) {
         WriteDatabase(file, "CREATE TABLE kv (id INTEGER, data BLOB); INSERT INTO kv VALUES (1, x'00')");
       }},
      {"another program's tables",
       [](const fs::path& file) {
         WriteDatabase(file, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('hi')");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.spoil(file_);
    const bool folder = fs::is_directory(file_);
    const std::string before = folder ? std::string() : Contents(file_);
    // Made after the spoiling, so that entries from the stores opened there are not counted.
    Warnings log;
    {
      KeyValueStore store(file_);
      EXPECT_TRUE(store.Keys().empty());
      store.Set("Preferences", R"({"a":1})");
      store.Flush();
    }
    KeyValueStore reopened(file_);
    EXPECT_EQ(reopened.GetString("Preferences"), R"({"a":1})");
    const std::vector<fs::path> aside = SetAside(dir_);
    ASSERT_EQ(aside.size(), 1u);
    if (folder) {
      EXPECT_TRUE(fs::is_directory(aside[0] / "inside"));
    } else {
      EXPECT_TRUE(Contents(aside[0]) == before) << "kept as it was";
    }
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
    EXPECT_NE(log.entries[0].text.find(file_.string() + " could not be read"), std::string::npos)
        << log.entries[0].text;
    EXPECT_NE(log.entries[0].text.find("kept as " + aside[0].string()), std::string::npos) << log.entries[0].text;
  }
}

TEST_F(StorageTest, AStoreSetAsideIsNeverOverwrittenByTheNextOne) {
  fs::create_directories(dir_);
  Warnings log;
  for (const char* text : {"first", "second", "third"}) {
    // The temporary stream is closed at the end of this statement, before the store opens the
    // file. It also overwrites whatever the round before left there.
    std::ofstream(file_, std::ios::binary) << "not a store: " << text << std::string(600, '.');
    KeyValueStore store(file_);
  }
  const std::vector<fs::path> aside = SetAside(dir_);
  ASSERT_EQ(aside.size(), 3u);
  std::vector<std::string> kept;
  // "not a store: " is 13 characters long, so the six after it tell the files apart; the dots fill
  // up the shorter words, as in "first.".
  for (const fs::path& file : aside) kept.push_back(Contents(file).substr(13, 6));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first.", "second", "third."}));
  EXPECT_EQ(log.entries.size(), 3u);
}

TEST_F(StorageTest, AFolderThatCannotBeWrittenIsNamedInOneError) {
  // Not even root may make files under /proc.
  for (const fs::path& file : {fs::path("/proc/self/store.sqlite"), fs::path("/proc/self/nolvex/store.sqlite")}) {
    SCOPED_TRACE(file.string());
    Warnings log;
    try {
      KeyValueStore store(file);
      ADD_FAILURE() << "opened";
    } catch (const StoreUnavailable& e) {
      EXPECT_NE(std::string(e.what()).find("the data folder " + file.parent_path().string() + " cannot be written: "),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(log.entries.empty());
  }
}

TEST_F(StorageTest, TheEngineOpensAFailingStoreOnceAndRepeatsItsError) {
  Engine engine(EngineOptions{.headless = true, .dataDir = "/proc/self"});
  // The handlers catch by reference, so these are the addresses of the exception objects
  // themselves. They are compared and never read through.
  std::vector<const void*> errors;
  for (int i = 0; i < 2; ++i) {
    try {
      engine.Store();
    } catch (const StoreUnavailable& e) {
      errors.push_back(&e);
    }
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], errors[1]) << "the same error, not a second open";
}

}  // namespace
}  // namespace engine
