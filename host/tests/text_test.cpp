/*
 * Checks the text helpers. to_valid_utf8 and is_valid_utf8 must agree on every case, and
 * utf8_prefix cuts by bytes without splitting a character. query_value finds a key in a query
 * string and percent-decodes its value.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace scrivel::host {
namespace {

TEST(TextTest, RepairsInvalidUtf8PerMaximalPart) {
  struct Case {
    std::string_view input;
    std::string_view repaired;
  };
  // Each maximal invalid part becomes one copy of the same three-byte sequence. The truncated case
  // gives one copy, while the overlong, surrogate and out-of-range cases give one per byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8E\xA8", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x8E\xA8"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x9C", "\xEF\xBF\xBD"},              // truncated character: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.repaired) << c.input;
    // An input counts as valid exactly when repairing it changes nothing.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.repaired) << c.input;
  }
}

TEST(TextTest, PrefixNeverCutsACharacter) {
  const std::string_view text = "ab\xE2\x9C\x93";
  // Limits of 5 or more return all five bytes; 4 and 3 would cut the last character, so only "ab"
  // remains.
  EXPECT_EQ(utf8_prefix(text, 10), text);
  EXPECT_EQ(utf8_prefix(text, 5), text);
  EXPECT_EQ(utf8_prefix(text, 4), "ab");
  EXPECT_EQ(utf8_prefix(text, 2), "ab");
}

TEST(TextTest, QueryValuesAreDecodedFirstMatchWins) {
  // Both %XX and + are decoded, + becoming a space.
  EXPECT_EQ(query_value("path=%2Fa%20b%2Fc+d.png&append=1", "path"), "/a b/c d.png");
  EXPECT_EQ(query_value("path=%2Fa%20b&append=1", "append"), "1");
  EXPECT_EQ(query_value("append&path=/x&path=/y", "path"), "/x");
  EXPECT_EQ(query_value("append&path", "path"), std::nullopt);  // pieces without "=" are skipped
  EXPECT_EQ(query_value("xpath=/x", "path"), std::nullopt);
  EXPECT_EQ(query_value("", "path"), std::nullopt);
  EXPECT_EQ(query_value("path=", "path"), "");
  EXPECT_EQ(query_value("path=a=b", "path"), "a=b");
  // A "%" not followed by two hex digits is copied as it is, so "%zz" and the trailing "%4"
  // survive.
  EXPECT_EQ(query_value("path=100%25%zz%4", "path"), "100%%zz%4");  // stray "%" stays
  // Decoded bytes that are not valid UTF-8 are repaired just as to_valid_utf8 repairs them.
  EXPECT_EQ(query_value("path=%C3%A9%FF", "path"), "\xC3\xA9\xEF\xBF\xBD");
}

}  // namespace
}  // namespace scrivel::host
