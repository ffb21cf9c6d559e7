/*
 * Tests the JSON helpers in `scrivel::json`. `append_f32` writes the shortest float text.
 * `ObjectReader` reads typed fields strictly and reports errors naming the field, and `parse`
 * reports failures with an offset and refuses lone UTF-16 surrogate escapes. The writer replaces
 * broken UTF-8 with U+FFFD. Outside Emscripten builds, `format_f32_portable` is compared byte for
 * byte against `std::to_chars` over fixed and pseudo-random floats.
 */
#include "data/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace scrivel::json {
namespace {

// NaN and both infinities are written as `null`, since JSON has no such numbers. The smallest
// denormal still gets its shortest form, `1e-45`.
TEST(JsonTest, FloatsAreShortestTextThatReadsBack) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},      {1.0f, "1"},         {-2.5f, "-2.5"},
      {0.45f, "0.45"},    {1e20f, "1e+20"},    {NAN, "null"},
      {INFINITY, "null"}, {-INFINITY, "null"}, {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    std::string text;
    append_f32(text, c.value);
    EXPECT_EQ(text, c.text);
    // Only finite values are read back, because `null` cannot parse to a float.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value);
    }
  }
}

// Reads fail on values the target type cannot hold exactly: −1 or 1.5 into `uint32_t`, 300 into
// `uint8_t`, 5000000000 into `uint32_t`. The last one fits in `uint64_t`.
TEST(JsonTest, StrictScalarReads) {
  rapidjson::Document doc;
  std::string error;
  ASSERT_TRUE(
      parse(R"({"n":5,"neg":-1,"frac":1.5,"big":300,"huge":5000000000,"s":"x","b":true,"z":null})",
            doc, error));
  ObjectReader reader(doc, error);
  uint32_t u = 0;
  uint8_t small = 0;
  uint64_t wide = 0;
  float f = 0;
  EXPECT_TRUE(reader.required("n", u));
  EXPECT_EQ(u, 5u);
  // `error` holds the message of the latest failure, naming the field in backticks.
  EXPECT_FALSE(reader.required("neg", u));
  EXPECT_EQ(error, "invalid value for field `neg`");
  EXPECT_FALSE(reader.required("frac", u));
  EXPECT_FALSE(reader.required("big", small));
  EXPECT_FALSE(reader.required("huge", u));
  EXPECT_TRUE(reader.required("huge", wide));
  // An integer JSON value reads into a float, but a string does not, and neither does a number
  // into a bool.
  EXPECT_TRUE(reader.required("n", f));
  EXPECT_EQ(f, 5.0f);
  EXPECT_FALSE(reader.required("s", f));
  EXPECT_FALSE(reader.required("missing", f));
  EXPECT_EQ(error, "missing field `missing`");
  bool flag = false;
  EXPECT_FALSE(reader.required("n", flag));
  EXPECT_TRUE(reader.required("b", flag));
  // A JSON `null` resets an optional to empty. An absent field leaves the variable untouched, so
  // 12 stays 12.
  std::optional<float> maybe = 1.0f;
  EXPECT_TRUE(reader.optional("z", maybe));
  EXPECT_FALSE(maybe.has_value());
  float with_default = 12;
  EXPECT_TRUE(reader.optional("absent", with_default));
  EXPECT_EQ(with_default, 12.0f);
}

// A truncated object fails with a message containing "offset". Empty input fails as well.
TEST(JsonTest, ParseErrorsCarryTheOffset) {
  rapidjson::Document doc;
  std::string error;
  EXPECT_FALSE(parse("{\"a\":", doc, error));
  EXPECT_NE(error.find("offset"), std::string::npos);
  EXPECT_FALSE(parse("", doc, error));
}

// A surrogate is half of a UTF-16 pair: alone it is no character and UTF-8 cannot hold it, so a
// text holding one, of either kind, is refused.
TEST(JsonTest, LoneSurrogateEscapesAreRefused) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"(["\udc00"])", false},       {R"(["\udfff"])", false},
      {R"(["\ud800"])", false},       {R"(["a\ud800b"])", false},
      {R"(["\ud800\u0041"])", false}, {R"(["\udc00\ud800"])", false},
      {R"({"\udc00":1})", false},     {R"(["\ud83d\ude00\udc00"])", false},
      {R"(["\ud83d\ude00"])", true},  {R"(["\\udc00"])", true},
      {R"(["\u00e9\u2028"])", true},  {R"(["\\\ud83d\ude00"])", true},
  };
  for (const auto& c : cases) {
    rapidjson::Document doc;
    std::string error;
    EXPECT_EQ(parse(c.text, doc, error), c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_NE(error.find("at offset"), std::string::npos) << c.text;
    } else {
      // Every accepted string must have become valid UTF-8 in the parsed document.
      EXPECT_TRUE(is_valid_utf8({doc[0].GetString(), doc[0].GetStringLength()})) << c.text;
    }
  }
}

// Whatever bytes a text holds, the writer writes valid UTF-8: each broken sequence becomes one
// U+FFFD, in values, keys and values copied from a parsed document alike.
TEST(JsonTest, WriterNeverWritesInvalidUtf8) {
  // A cut-off sequence at the end (`a\xE2\x82`) yields one U+FFFD. In the other broken cases, each
  // byte yields its own U+FFFD.
  const struct {
    std::string text, written;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"\xED\xB0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},
      {"\xC0\x80z", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // `is_valid_utf8` must agree with whether a case is expected to pass through unchanged.
    EXPECT_EQ(is_valid_utf8(c.text), c.text == c.written) << c.text;
    const std::string direct = to_text([&](Writer& w) {
      w.StartObject();
      write_key(w, c.text);
      write_string(w, c.text);
      w.EndObject();
    });
    EXPECT_EQ(direct, "{\"" + c.written + "\":\"" + c.written + "\"}");
    rapidjson::Document doc;
    doc.SetObject();
    // The same raw text goes into a DOM value and is written via `Accept`, so sanitising must
    // happen in the writer itself, not only in `write_key`/`write_string`.
    doc.AddMember(rapidjson::Value(c.text.c_str(), doc.GetAllocator()),
                  rapidjson::Value(c.text.c_str(), doc.GetAllocator()), doc.GetAllocator());
    EXPECT_EQ(to_text([&](Writer& w) { doc.Accept(w); }), direct);
  }
}

}  // namespace
}  // namespace scrivel::json

namespace scrivel::json {
namespace {

#if !defined(__EMSCRIPTEN__)
// `std::to_chars` without a precision gives the shortest round-trip text, which is the reference
// here. The test is compiled out under Emscripten.
TEST(JsonTest, PortableFloatTextMatchesToChars) {
  uint32_t state = 12345;
  const auto check = [](float value) {
    char expected[32], actual[32];
    const size_t expected_length =
        size_t(std::to_chars(expected, expected + 32, value).ptr - expected);
    const size_t actual_length = format_f32_portable(value, actual);
    ASSERT_EQ(std::string(actual, actual_length), std::string(expected, expected_length));
  };
  for (float v : {0.0f, -0.0f, 1.0f, 0.1f, 1e5f, 1e-5f, 123456792.0f, 3.4028235e38f, 1e-45f, 1e-38f,
                  0.45f, 100.0f, 1e20f, 65536.0f})
    check(v);
  for (int i = 0; i < 200000; ++i) {
    // A fixed linear congruential step, so any failure reproduces with the same seed.
    state = state * 1664525u + 1013904223u;
    float value;
    // Reinterprets the 32 bits as a float to reach arbitrary exponents and mantissas. NaN and
    // infinity patterns are skipped.
    std::memcpy(&value, &state, sizeof value);
    if (std::isfinite(value)) check(value);
    // Values with two decimals between 0 and 999.99.
    check(float(int(state % 100000)) / 100.0f);
    // `state >> 8` keeps 24 bits, a full float mantissa, scaled by 2^-12 into the range 0 to about
    // 4096.
    check(std::ldexp(float(state >> 8), -12));  // canvas coordinates with full mantissas
  }
}
#endif

}  // namespace
}  // namespace scrivel::json
