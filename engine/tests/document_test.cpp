/*
 * Checks colour text parsing and formatting, canvas size clamping with its log line, and the
 * sharing rules of StrokeList. Small helpers number each stroke by its first point's x, so a list
 * can be compared as a plain vector of ints. The list tests check that copies share stroke storage
 * yet never see each other's appends, in-place changes or erasures.
 */
#include "data/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace scrivel {
namespace {

// Six or eight hex digits with at most one leading '#' parse, in upper or lower case. Three or
// seven digits, no digits, a non-hex letter, a doubled '#' or a non-ASCII byte all fail. In the
// eight-digit form the last pair is alpha, so 80 gives 128/255.
TEST(ColorTest, ParsesHexForms) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  const Case cases[] = {
      {"#1A2B3C", Color{0x1A / 255.f, 0x2B / 255.f, 0x3C / 255.f, 1}},
      {"1a2b3c", Color{0x1A / 255.f, 0x2B / 255.f, 0x3C / 255.f, 1}},
      {"#1A2B3C80", Color{0x1A / 255.f, 0x2B / 255.f, 0x3C / 255.f, 128 / 255.f}},
      {"#123", std::nullopt},
      {"#1234567", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12345G", std::nullopt},
      {"##123456", std::nullopt},
      {"#12345\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Color::from_hex(c.text), c.expected) << c.text;
  }
}

TEST(ColorTest, FormatsStrokeAndBackgroundText) {
  // Channels round to nearest with halves going up: 0.5 × 255 = 127.5 becomes 0x80. to_hex drops
  // alpha entirely.
  EXPECT_EQ((Color{1, 0, 0.5f, 0.5f}.to_hex()), "#FF0080");
  // to_hex_alpha omits alpha when it is 1 and appends it otherwise. Out-of-range values clamp, so
  // −2 and NaN give 00 and 7 gives FF.
  EXPECT_EQ((Color{1, 1, 1, 1}.to_hex_alpha()), "#FFFFFF");
  EXPECT_EQ((Color{1, 1, 1, 0.5f}.to_hex_alpha()), "#FFFFFF80");
  EXPECT_EQ((Color{-2, NAN, 7, 0}.to_hex_alpha()), "#0000FF00");
}

TEST(CanvasTest, ClampsSidesAndLogs) {
  testing::internal::CaptureStderr();
  // Both sides are clamped into 1..8192, and one stderr line names the requested and the clamped
  // size.
  EXPECT_EQ(clamp_canvas_dims(0, 10000), (CanvasSize{1, 8192}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ENGINE] canvas 0x10000 out of bounds \u2014 clamped to 1x8192\n");
  testing::internal::CaptureStderr();
  // Sides already at the limits come back unchanged and nothing is logged.
  EXPECT_EQ(clamp_canvas_dims(8192, 1), (CanvasSize{8192, 1}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Strokes numbered by their first point's x, so a list reads back as its numbers.
StrokeData numbered(int n) {
  // The point's x carries the number n and y is 0.
  StrokeData stroke;
  stroke.points.push_back(StrokePoint{float(n), 0});
  return stroke;
}
StrokeList numbered_list(int count) {
  StrokeList list;
  for (int n = 0; n < count; ++n) list.push_back(numbered(n));
  return list;
}
// Reads each stroke's number back; this relies on every stroke having at least one point.
std::vector<int> numbers(const StrokeList& list) {
  std::vector<int> out;
  for (const StrokeData& stroke : list) out.push_back(int(stroke.points[0].x));
  return out;
}
std::vector<int> iota(int from, int to) {
  std::vector<int> out;
  for (int n = from; n < to; ++n) out.push_back(n);
  return out;
}

// Copies share strokes, and a change to one copy never shows in another: appends at the end of
// a partly filled storage chunk, at a chunk's edge and past it, and changes inside a chunk.
TEST(StrokeListTest, CopiesShareStrokesAndChangeApart) {
  // Counts on either side of 64 and past 128, each followed by 70 appends, put the end of the
  // shared part at different places in the storage.
  for (const int count : {0, 1, 63, 64, 65, 130}) {
    const StrokeList original = numbered_list(count);
    StrokeList appended = original;
    for (int n = count; n < count + 70; ++n) appended.push_back(numbered(n));
    StrokeList copy = appended;
    copy.push_back(numbered(-1));
    EXPECT_EQ(numbers(original), iota(0, count)) << count;
    EXPECT_EQ(numbers(appended), iota(0, count + 70)) << count;
    ASSERT_EQ(copy.size(), size_t(count) + 71) << count;
    EXPECT_EQ(copy.back().points[0].x, -1) << count;
    // Equal addresses show that the copy holds the same stroke objects, not duplicates.
    for (int i = 0; i < count; ++i) ASSERT_EQ(&original[i], &copy[i]) << count << " " << i;
    // Both copies now append where the other one sees a stroke of its own.
    StrokeList sibling = original;
    sibling.push_back(numbered(-2));
    EXPECT_EQ(sibling.back().points[0].x, -2) << count;
    EXPECT_EQ(appended.size(), size_t(count) + 70) << count;
    // appended still sees its own stroke at index count, not sibling's −2.
    EXPECT_EQ(appended[size_t(count)].points[0].x, float(count)) << count;
    EXPECT_EQ(numbers(original), iota(0, count)) << count;
    appended.push_back(numbered(-3));
    EXPECT_EQ(copy.back().points[0].x, -1) << count;
    EXPECT_EQ(appended.back().points[0].x, -3) << count;

    StrokeList changed = copy;
    const size_t at = size_t(count) + 3;
    // mutate gives a writable stroke in this list only; copy keeps x equal to at.
    changed.mutate(at).points[0].x = 1000;
    EXPECT_EQ(copy[at].points[0].x, float(at)) << count;
    EXPECT_EQ(changed[at].points[0].x, 1000) << count;
    EXPECT_EQ(&changed[at - 1], &copy[at - 1]) << "untouched strokes stay shared";
    EXPECT_NE(changed, copy);
    changed.mutate(at).points[0].x = float(at);
    EXPECT_EQ(changed, copy) << "lists compare by their strokes' values";
  }
}

TEST(StrokeListTest, EraseIfKeepsOrderAndLeavesCopiesAlone) {
  const StrokeList original = numbered_list(150);
  StrokeList odd = original;
  // Erasing the 75 even numbers from 0..149 returns the count removed and keeps the odd numbers in
  // their order.
  EXPECT_EQ(odd.erase_if([](const StrokeData& s) { return int(s.points[0].x) % 2 == 0; }), 75u);
  std::vector<int> expected;
  for (int n = 1; n < 150; n += 2) expected.push_back(n);
  EXPECT_EQ(numbers(odd), expected);
  EXPECT_EQ(numbers(original), iota(0, 150));
  odd.push_back(numbered(150));
  EXPECT_EQ(odd.size(), 76u);

  StrokeList none = original;
  EXPECT_EQ(none.erase_if([](const StrokeData&) { return true; }), 150u);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(original.size(), 150u);
  // at checks bounds and throws std::out_of_range on the emptied list, while the original still
  // answers for index 149.
  EXPECT_THROW((void)none.at(0), std::out_of_range);
  EXPECT_EQ(original.at(149).points[0].x, 149);
}

}  // namespace
}  // namespace scrivel
