#include "core/document.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scrivel {
namespace {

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
  EXPECT_EQ((Color{1, 0, 0.5f, 0.5f}.to_hex()), "#FF0080");
  EXPECT_EQ((Color{1, 1, 1, 1}.to_hex_alpha()), "#FFFFFF");
  EXPECT_EQ((Color{1, 1, 1, 0.5f}.to_hex_alpha()), "#FFFFFF80");
  EXPECT_EQ((Color{-2, NAN, 7, 0}.to_hex_alpha()), "#0000FF00");
}

TEST(CanvasTest, ClampsSidesAndLogs) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(clamp_canvas_dims(0, 10000), (CanvasSize{1, 8192}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ENGINE] canvas 0x10000 out of bounds \u2014 clamped to 1x8192\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(clamp_canvas_dims(8192, 1), (CanvasSize{8192, 1}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace scrivel
