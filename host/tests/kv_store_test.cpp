/*
 * Exercises the key-value store against a real file in a temporary folder. load_kv_file reads the
 * file into data, and a KvStore is built from that data and its options. set and remove then
 * change the data, and a writer saves it after the coalescing delay. The fixture swaps in a write
 * function that still replaces the file but counts finished writes, so tests poll that count
 * instead of guessing at timing. Destroying a store writes any change still waiting, which lets a
 * test close a block and then read the file.
 */
#include "core/kv_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/file_io.h"
#include "temp_folder.h"

namespace scrivel::host {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_whole_file;
using testing_support::write_whole_file;

// Split into two literals because "e" is a hex digit: without the split, the escape before it
// would swallow it. A round trip must give back these exact bytes.
constexpr std::string_view kWordWithCheckMark =
    "gr\xC3\xBC\xC3\x9F"
    "e \xE2\x9C\x93";

// Each test gets its own folder and store path. writes_ is atomic because the store's writer calls
// write_file while the test thread polls the count.
class KvStoreTest : public ::testing::Test {
 protected:
  // A store whose writes are made for real and counted.
  std::unique_ptr<KvStore> open_store(std::chrono::milliseconds delay = 200ms) {
    // The store is built from whatever the file held. EXPECT rather than ASSERT means a load error
    // fails the test but still returns a store over the returned data.
    KvLoad load = load_kv_file(file_);
    EXPECT_EQ(load.error, "");
    KvStoreOptions options;
    // Tests pass 0ms when they want each change written without waiting out a window.
    options.coalesce_delay = delay;
    // Counted once the write is complete, so a test that waits for a count can read the file.
    options.write_file = [this](const fs::path& file, std::string_view text) {
      auto result = write_file_replacing(file, text);
      ++writes_;
      return result;
    };
    // The lambda captures this, so a store must not outlive the fixture; every test here holds it
    // in a local inside the test body.
    return std::make_unique<KvStore>(file_, std::move(load.data), options);
  }

  testing_support::TempFolder temp_;
  fs::path file_ = temp_.path() / "kv.json";
  std::atomic<int> writes_ = 0;
};

// Waits (up to a generous limit, for loaded machines) until `count` reaches `expected`.
bool wait_for_count(const std::atomic<int>& count, int expected) {
  // 500 rounds of 10 ms allow about five seconds. The count is checked once more after the loop,
  // so a value reached during the last sleep still counts.
  for (int i = 0; i < 500 && count < expected; ++i) std::this_thread::sleep_for(10ms);
  return count >= expected;
}

// The sets arrive out of order and "alpha"/"z" is set twice. The expected text has instances and
// keys sorted by byte value, so "A" precedes "z", and the later value wins. The file is read only
// after the scope ends, once the closing write is done.
TEST_F(KvStoreTest, WritesInstancesAndKeysInAscendingOrder) {
  {
    auto store = open_store(0ms);
    store->set("zeta", "b", "2");
    store->set("alpha", "z", "last");
    store->set("alpha", "A", "upper before lower");
    store->set("zeta", "a", "1");
    store->set("alpha", "z", "replaced");
  }
  EXPECT_EQ(read_whole_file(file_),
            "{\"alpha\":{\"A\":\"upper before lower\",\"z\":\"replaced\"},"
            "\"zeta\":{\"a\":\"1\",\"b\":\"2\"}}");
  EXPECT_FALSE(fs::exists(temp_.path() / "kv.json.tmp"));
}

TEST_F(KvStoreTest, NonAsciiValuesSurviveARestart) {
  {
    auto store = open_store();
    // set returns nullopt when it accepts the change. Both values are set well inside the 200 ms
    // window.
    EXPECT_EQ(store->set("selftest", "key", kWordWithCheckMark), std::nullopt);
    // The quote, backslash, newline and tab must be escaped in the file and read back unchanged.
    EXPECT_EQ(store->set("i18n", "app-language", "\"quoted\"\\\n\t"), std::nullopt);
  }  // closing writes the change still waiting
  auto reopened = open_store();
  EXPECT_EQ(reopened->get("selftest", "key"), kWordWithCheckMark);
  EXPECT_EQ(reopened->get("i18n", "app-language"), "\"quoted\"\\\n\t");
  // A missing key in a known instance and a missing instance both give nullopt, not an empty
  // string.
  EXPECT_EQ(reopened->get("i18n", "missing"), std::nullopt);
  EXPECT_EQ(reopened->get("missing", "key"), std::nullopt);
}

TEST_F(KvStoreTest, ABurstOfChangesCostsOneWrite) {
  // A longer window than the real 200 ms keeps the burst inside it on a loaded machine.
  auto store = open_store(1000ms);
  // Ten sets about 4 ms apart span roughly 40 ms, far inside the 1000 ms window, so they must fold
  // into a single write.
  for (int i = 0; i < 10; ++i) {
    store->set("default", "key-" + std::to_string(i), std::to_string(i));
    std::this_thread::sleep_for(4ms);
  }
  ASSERT_TRUE(wait_for_count(writes_, 1));
  // 1200 ms is longer than the window, so any second write caused by the burst would have happened
  // by now.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(writes_, 1);
  // The one write held all ten keys, key-0 through key-9.
  EXPECT_EQ(load_kv_file(file_).data.at("default").size(), 10u);
}

// Removing a key counts as a change even when the key is absent. An instance emptied by a remove
// stays in the file as an empty object.
TEST_F(KvStoreTest, RemovingAMissingKeyStillWritesAndKeepsTheInstance) {
  write_whole_file(file_, "{\"tips\":{\"only\":\"1\"}}");
  {
    auto store = open_store(0ms);
    store->remove("tips", "only");
    // Waiting for each write before the next call keeps the removes from being coalesced into one
    // write.
    ASSERT_TRUE(wait_for_count(writes_, 1));
    EXPECT_EQ(read_whole_file(file_), "{\"tips\":{}}");
    store->remove("tips", "never-there");
    ASSERT_TRUE(wait_for_count(writes_, 2));
    store->remove("no-such-instance", "key");  // does not create the instance
  }
  EXPECT_EQ(writes_, 3);  // one write per call, none more
  EXPECT_EQ(read_whole_file(file_), "{\"tips\":{}}");
}

// The bad files cover, in order: a non-string value, a non-object instance, a non-object top
// level, truncated JSON and an invalid byte inside a string. Each must load with no error and
// empty data, and the file must be moved to kv.corrupt.json.
TEST_F(KvStoreTest, UnparsableFilesAreMovedAsideAndTheStoreStartsEmpty) {
  const std::string bad_files[] = {
      "{\"default\":{\"count\":3}}",  // a number where a text belongs
      "{\"default\":\"text\"}",      "[]",
      "{\"default\":{\"a\":\"b\"}",  "{\"default\":{\"a\":\"\xFF\"}}",
  };
  // Written once before the loop, so the first round shows an existing corrupt copy is
  // overwritten.
  write_whole_file(temp_.path() / "kv.corrupt.json", "older corrupt file");
  for (const std::string& bad : bad_files) {
    SCOPED_TRACE(bad);
    write_whole_file(file_, bad);
    ::testing::internal::CaptureStderr();
    const KvLoad load = load_kv_file(file_);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(load.error, "");
    EXPECT_TRUE(load.data.empty());
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(read_whole_file(temp_.path() / "kv.corrupt.json"), bad);
    // rfind from position 0 matches only at the start, so this asserts a prefix; the reason inside
    // the parentheses is not checked.
    EXPECT_EQ(diagnostics.rfind("[kv] " + file_.string() + " unreadable (", 0), 0u) << diagnostics;
    // 18 is the length of "), starting empty\n", so this checks the line's exact ending.
    EXPECT_EQ(diagnostics.substr(diagnostics.size() - 18), "), starting empty\n");
  }
}

// A missing file is treated as a first run: empty data and no error. A path that exists but cannot
// be read yields an error and, unlike unparsable content, is left in place.
TEST_F(KvStoreTest, MissingFileIsEmptyUnreadableFileIsAnError) {
  const KvLoad missing = load_kv_file(file_);
  EXPECT_EQ(missing.error, "");
  EXPECT_TRUE(missing.data.empty());

  fs::create_directories(file_);  // a folder cannot be read as the store file
  const KvLoad unreadable = load_kv_file(file_);
  // The error combines the operation, the path and the system's message for reading a directory.
  EXPECT_EQ(unreadable.error, "read " + file_.string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(file_));
}

// Items in the secure-store instance are dropped on load with one diagnostic line. set and remove
// on that instance return error text, snapshot omits them, and the next write leaves them out of
// the file.
TEST_F(KvStoreTest, SecureItemsNeverReachTheFileOrTheSnapshot) {
  write_whole_file(file_, "{\"default\":{\"a\":\"1\"},\"secure-store\":{\"token\":\"secret\"}}");
  ::testing::internal::CaptureStderr();
  {
    auto store = open_store(0ms);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[kv] dropped the secure items found in " + file_.string() + "\n");
    EXPECT_EQ(store->set("secure-store", "token", "secret"),
              "kv_set: secure items are not kept in the key-value store");
    EXPECT_EQ(store->remove("secure-store", "token"),
              "kv_remove: secure items are not kept in the key-value store");
    EXPECT_EQ(store->snapshot(), (KvData{{"default", {{"a", "1"}}}}));
    store->set("default", "b", "2");
  }
  EXPECT_EQ(read_whole_file(file_), "{\"default\":{\"a\":\"1\",\"b\":\"2\"}}");
}

// Invalid bytes in the value, the instance or the key are each refused with error text, and
// nothing reaches the data.
TEST_F(KvStoreTest, RefusesTextThatIsNotUtf8) {
  auto store = open_store(0ms);
  EXPECT_EQ(store->set("default", "key", "\xC3"), "kv_set: text is not valid UTF-8");
  EXPECT_EQ(store->set("default\xFF", "key", "v"), "kv_set: text is not valid UTF-8");
  EXPECT_EQ(store->remove("default", "\xFF"), "kv_remove: text is not valid UTF-8");
  EXPECT_TRUE(store->snapshot().empty());
}

// The write function fails with no_space_on_device while fail is set and otherwise writes for
// real; attempts counts both kinds. After the failure the file keeps its old text, and the next
// write carries both b and c, so the failed change stayed in memory.
TEST_F(KvStoreTest, AFailedWriteIsReportedAndRetriedWithTheNextChange) {
  write_whole_file(file_, "{\"default\":{\"a\":\"1\"}}");
  KvLoad load = load_kv_file(file_);
  // Atomic because the writer reads it from its own thread.
  std::atomic<bool> fail = true;
  std::atomic<int> attempts = 0;
  KvStoreOptions options;
  options.coalesce_delay = 0ms;
  options.write_file = [&](const fs::path& file, std::string_view text) {
    const std::error_code error = fail ? std::make_error_code(std::errc::no_space_on_device)
                                       : write_file_replacing(file, text);
    ++attempts;
    return error;
  };
  KvStore store(file_, std::move(load.data), options);

  ::testing::internal::CaptureStderr();
  store.set("default", "b", "2");
  ASSERT_TRUE(wait_for_count(attempts, 1));
  EXPECT_EQ(read_whole_file(file_), "{\"default\":{\"a\":\"1\"}}");

  // Cleared only after the first attempt is counted, so that attempt is sure to have failed.
  fail = false;
  store.set("default", "c", "3");
  ASSERT_TRUE(wait_for_count(attempts, 2));
  EXPECT_EQ(read_whole_file(file_), "{\"default\":{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"}}");
  // The writer reported the first attempt before it made the second.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[kv] write " + file_.string() + ": No space left on device\n");
}

}  // namespace
}  // namespace scrivel::host
