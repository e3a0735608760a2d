#include "engine/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;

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
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KeyValueStore store(file_);
      for (int i = 0;; ++i) {
        std::string value(1000 + (i % 7) * 500, static_cast<char>('a' + i % 26));
        store.Set("record", value);
        store.Set("counter", std::to_string(i));
        store.Set("check", std::to_string(value.size()));
        store.Flush();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 15));
    ::kill(child, SIGKILL);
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

}  // namespace
}  // namespace engine
