/*
 * Checks resize_lanczos3, resize_nearest and soften on small images that image_of builds from a
 * per-pixel function. Each test reads pixels back through at, and expect_near allows one unit of
 * error per channel. The tests cover flat colour at many target sizes, averaging of a fine
 * checker, the rule that fully transparent pixels lend no colour, nearest-pixel mapping, the
 * weights of the soften kernel, and the empty result for unusable input.
 */
#include "image/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "export_fixture.h"

namespace scrivel::image_ops {
namespace {

using testing_support::image_of;

// Pixels are stored row-major as RGBA, at byte (y·width + x)·4. The size_t cast keeps the product
// out of uint32 overflow. Nothing checks bounds, so x and y must lie inside the image.
std::array<uint8_t, 4> at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void expect_near(std::array<uint8_t, 4> actual, std::array<uint8_t, 4> expected) {
  // The uint8_t values are promoted to int, so the difference can go negative before abs is taken.
  for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(actual[c] - expected[c]), 1) << "channel " << c;
}

using Resize = RgbaImage (*)(const RgbaImage&, uint32_t, uint32_t);

// Targets include an upscale, a downscale, a single pixel, and 50 by 3, which keeps the width and
// squashes only the height from 30.
TEST(Resample, FlatPicturesStayFlatAtAnySize) {
  const std::array<uint8_t, 4> colour = {200, 90, 30, 160};
  const RgbaImage flat = image_of(50, 30, [&](uint32_t, uint32_t) { return colour; });
  for (Resize resize : {&resize_lanczos3, &resize_nearest})
    for (auto [w, h] : {std::pair{408u, 245u}, {17u, 11u}, {1u, 1u}, {50u, 3u}}) {
      const RgbaImage out = resize(flat, w, h);
      ASSERT_EQ(out.width, w);
      ASSERT_EQ(out.height, h);
      ASSERT_EQ(out.pixels.size(), size_t(w) * h * 4);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) expect_near(at(out, x, y), colour);
    }
  const RgbaImage soft = soften(flat);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 50; ++x) expect_near(at(soft, x, y), colour);
}

// Halving a 0/255 checker averages neighbouring pairs into mid grey.
TEST(Resample, LanczosHalvingAFineCheckerGivesGrey) {
  const RgbaImage checker = image_of(64, 64, [](uint32_t x, uint32_t y) {
    const uint8_t v = (x + y) % 2 ? 255 : 0;
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  const RgbaImage half = resize_lanczos3(checker, 32, 32);
  // Within the filter's reach of the border the cut-off lobes tip the balance a little.
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      // Inner pixels lie at least three pixels from every edge. Pixels closer to an edge get a
      // looser ±8 check, on the red channel only.
      const bool inner = std::min({x, y, 31 - x, 31 - y}) >= 3;
      const auto grey = at(half, x, y);
      if (inner)
        expect_near(grey, {128, 128, 128, 255});
      else
        EXPECT_NEAR(grey[0], 128, 8) << x << "," << y;
    }
}

// The right half is red with alpha 0, so weighting by alpha must keep any of that red out of a
// visible pixel.
TEST(Resample, TransparentPixelsLendNoColour) {
  // Blue on the left, "transparent red" on the right: no visible pixel may turn purple.
  const RgbaImage picture = image_of(40, 8, [](uint32_t x, uint32_t) {
    return x < 20 ? std::array<uint8_t, 4>{0, 0, 255, 255} : std::array<uint8_t, 4>{255, 0, 0, 0};
  });
  for (const RgbaImage& out :
       {resize_lanczos3(picture, 13, 5), resize_lanczos3(picture, 97, 21), soften(picture)})
    for (size_t i = 0; i < out.pixels.size(); i += 4)
      if (out.pixels[i + 3] > 0) {
        EXPECT_EQ(out.pixels[i], 0) << i;
        EXPECT_EQ(out.pixels[i + 2], 255) << i;
      }
}

// In the 2 by 2 to 4 by 4 case, each source pixel fills a 2 by 2 block. In the 6 to 3 case, output
// centres fall at (x + 0.5)·2 = 1, 3 and 5, so those source pixels are copied.
TEST(Resample, NearestCopiesThePixelUnderEachCentre) {
  const RgbaImage two = image_of(2, 2, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), 7, 255};
  });
  const RgbaImage four = resize_nearest(two, 4, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(at(four, x, y), (std::array<uint8_t, 4>{uint8_t(x / 2), uint8_t(y / 2), 7, 255}));
  const RgbaImage wide = image_of(6, 1, [](uint32_t x, uint32_t) {
    return std::array<uint8_t, 4>{uint8_t(x), 0, 0, 255};
  });
  const RgbaImage three = resize_nearest(wide, 3, 1);
  EXPECT_EQ(at(three, 0, 0)[0], 1);
  EXPECT_EQ(at(three, 1, 0)[0], 3);
  EXPECT_EQ(at(three, 2, 0)[0], 5);
}

// 0.98 is 2·0.7². The raw weights are 1, e^(−1/0.98) ≈ 0.3604 and e^(−4/0.98) ≈ 0.0169, which sum
// to about 1.7546 and give the normalised 0.5699 and 0.2054. Three pixels out, the weight is about
// 0.0001, so the value rounds to 0.
TEST(Resample, SoftenSpreadsAPointLikeAGaussianOfSigmaPointSeven) {
  const RgbaImage dot = image_of(9, 9, [](uint32_t x, uint32_t y) {
    const uint8_t v = x == 4 && y == 4 ? 255 : 0;
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  const RgbaImage soft = soften(dot);
  // Normalised 1-D weights of exp(-x²/0.98): centre 0.5699, first neighbour 0.2054.
  EXPECT_NEAR(at(soft, 4, 4)[0], 255 * 0.5699 * 0.5699, 1);
  EXPECT_NEAR(at(soft, 5, 4)[0], 255 * 0.5699 * 0.2054, 1);
  EXPECT_NEAR(at(soft, 5, 5)[0], 255 * 0.2054 * 0.2054, 1);
  EXPECT_EQ(at(soft, 7, 4)[0], 0);
}

// A target width of 0 gives an empty picture. So does a buffer holding one pixel while the image
// claims to be 1 by 5.
TEST(Resample, UnusableInputGivesAnEmptyPicture) {
  const RgbaImage one = image_of(1, 1, [](uint32_t, uint32_t) {
    return std::array<uint8_t, 4>{1, 2, 3, 4};
  });
  RgbaImage short_buffer = one;
  short_buffer.height = 5;
  for (Resize resize : {&resize_lanczos3, &resize_nearest}) {
    EXPECT_TRUE(resize(one, 0, 4).pixels.empty());
    EXPECT_TRUE(resize(short_buffer, 4, 4).pixels.empty());
  }
  EXPECT_TRUE(soften(short_buffer).pixels.empty());
}

}  // namespace
}  // namespace scrivel::image_ops
