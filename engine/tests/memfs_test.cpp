/*
 * Checks a process-wide in-memory file table. put stores bytes under a normalised key, take
 * returns and removes them, list gives the keys under a folder, and the rename and removal calls
 * return an error string on failure. open hands out a reader holding a copy, and create returns a
 * writer that empties the file and appends to it.
 */
#include "data/memfs.h"

#include <gtest/gtest.h>

namespace scrivel::memfs {
namespace {

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The table is process-wide: every test works below its own folder and cleans up.
class MemfsTest : public testing::Test {
 protected:
  void TearDown() override { remove_dir_all("t"); }
};

TEST_F(MemfsTest, KeysIgnoreTrailingSlashesOnly) {
  // Only a trailing slash is dropped; leading and doubled slashes and letter case stay as given.
  put("t/a/b/", bytes("x"));
  EXPECT_EQ(take("t/a/b"), bytes("x"));
  EXPECT_EQ(key("/t//a/"), "/t//a");
  EXPECT_EQ(key("t/A"), "t/A");
  EXPECT_EQ(key("t/\xFF"
                "a"),
            "t/\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(key("t/\xC3\xA9"), "t/\xC3\xA9");
  EXPECT_EQ(key("t/\xED\xA0\x80"), "t/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST_F(MemfsTest, ListsFullKeysAtAnyDepthInByteOrder) {
  // t/exportsX is not under t/exports and the partial name t/exp lists nothing, so listing matches
  // whole path segments.
  put("t/exports/sub/f2.png", bytes("2"));
  put("t/exports/f1.png", bytes("1"));
  put("t/exportsX/f3.png", bytes("3"));
  EXPECT_EQ(list("t/exports"),
            (std::vector<std::string>{"t/exports/f1.png", "t/exports/sub/f2.png"}));
  EXPECT_EQ(list("t/exports/"), list("t/exports"));
  EXPECT_TRUE(list("t/exp").empty());
}

TEST_F(MemfsTest, TakeRenameRemoveAndTotals) {
  const uint64_t before = total_bytes();
  // take of a missing key is empty, and a successful take removes the file, so the total falls by
  // its 10 bytes.
  EXPECT_FALSE(take("t/missing"));
  put("t/a", Bytes(10, 1));
  put("t/b", Bytes(5, 2));
  EXPECT_EQ(total_bytes() - before, 15u);
  EXPECT_EQ(take("t/a")->size(), 10u);
  EXPECT_EQ(total_bytes() - before, 5u);

  put("t/c", bytes("old"));
  // On success rename returns no error and replaces the existing 3-byte t/c with t/b's 5 bytes.
  EXPECT_FALSE(rename("t/b", "t/c"));
  EXPECT_EQ(take("t/c")->size(), 5u);
  EXPECT_EQ(rename("t/nope", "t/c"), "memfs: t/nope not found");
  EXPECT_FALSE(take("t/c"));
  EXPECT_EQ(remove_file("t/nope"), "memfs: t/nope not found");
  put("t/d/e", bytes("1"));
  put("t/d/f/g", bytes("1"));
  remove_dir_all("t/d");
  EXPECT_TRUE(list("t/d").empty());
}

TEST_F(MemfsTest, ReadersCopyAndWritersAppend) {
  EXPECT_EQ(open("t/none").error, "memfs: t/none not found");
  FileWriter writer = create("t/w");
  writer.write(reinterpret_cast<const uint8_t*>("ab"), 2);
  // The reader's copy holds only the bytes written so far.
  auto opened = open("t/w");
  ASSERT_TRUE(opened.reader);
  writer.write(reinterpret_cast<const uint8_t*>("cd"), 2);
  EXPECT_EQ(opened.reader->bytes(), bytes("ab"));  // the reader keeps its copy
  uint8_t buffer[8];
  EXPECT_EQ(opened.reader->read(buffer, 8), 2u);
  EXPECT_EQ(opened.reader->read(buffer, 8), 0u);
  EXPECT_EQ(take("t/w"), bytes("abcd"));
  // The write after the take starts a new file holding only the new byte.
  writer.write(reinterpret_cast<const uint8_t*>("e"), 1);  // recreated after removal
  EXPECT_EQ(take("t/w"), bytes("e"));
  put("t/x", bytes("full"));
  // create empties an existing key even when nothing is written.
  create("t/x");
  EXPECT_EQ(take("t/x"), bytes(""));
}

}  // namespace
}  // namespace scrivel::memfs
