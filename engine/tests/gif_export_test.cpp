/*
 * Tests the GIF export chain from palette building to encoded bytes. GifPalette::build scans an
 * RGBA image and either keeps its visible colours exactly or quantises them to 255, with index 0
 * reserved as black for transparency. map_frame then turns a frame into palette indices,
 * optionally dithering with blue noise and sending alpha-0 pixels to index 0. dither_alpha_1bit
 * forces every alpha to 0 or 255, and GifEncoder writes index frames to a ByteSink.
 * frame_delay_centiseconds and frame_file_name cover frame timing and still-frame naming.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "data/random.h"
#include "data/siphash.h"
#include "export_fixture.h"
#include "image/blue_noise.h"
#include "image/frame_sequence.h"
#include "image/gif_encode.h"
#include "image/gif_palette.h"

namespace scrivel::gif_export {
namespace {

using testing_support::image_of;

// `count` distinct opaque colours, one pixel each, in a scrambled order.
RgbaImage distinct_colours(uint32_t count) {
  return image_of(count, 1, [&](uint32_t x, uint32_t) {
    const uint32_t i = (x * 97) % count;  // 97 is prime to every count used here
    // The channels are different functions of i, so callers check that colours are distinct.
    // Example with count 200: x = 3 gives i = 291 % 200 = 91 and the pixel {39, 143, 0, 255},
    // since 3367 wraps to 39, 91 / 7 * 11 = 143 and 91 % 13 = 0.
    return std::array<uint8_t, 4>{uint8_t(i * 37), uint8_t(i / 7 * 11), uint8_t(i % 13 * 19), 255};
  });
}

// rgb is a flat array of RGB triples, so entry i is bytes 3i to 3i + 2. They are widened to int so
// the tuple compares with std::make_tuple of ints.
std::tuple<int, int, int> entry(const GifPalette& palette, uint32_t i) {
  return {palette.rgb[i * 3], palette.rgb[i * 3 + 1], palette.rgb[i * 3 + 2]};
}

TEST(GifPalette, FewColoursAreKeptExactlyInRgbOrderAfterTheTransparentEntry) {
  for (uint32_t count : {1u, 200u, 255u}) {
    SCOPED_TRACE(count);
    const RgbaImage image = distinct_colours(count);
    const GifPalette palette = GifPalette::build(image);
    EXPECT_FALSE(palette.quantised);
    ASSERT_EQ(palette.colours, count);
    // A std::set of tuples sorts by red, then green, then blue, which is the order the palette
    // must list colours from index 1.
    std::set<std::tuple<int, int, int>> expected;
    for (uint32_t x = 0; x < count; ++x)
      expected.insert({image.pixels[x * 4], image.pixels[x * 4 + 1], image.pixels[x * 4 + 2]});
    // Guards the fixture itself: if two generated pixels shared a colour, the palette would
    // correctly hold fewer entries.
    ASSERT_EQ(expected.size(), count);
    EXPECT_EQ(entry(palette, 0), std::make_tuple(0, 0, 0));
    uint32_t i = 1;
    for (const auto& colour : expected) EXPECT_EQ(entry(palette, i++), colour);
    // Entries after the last colour must be zero, so the table always spans 256 entries. With
    // count 255 this loop has nothing left to check.
    for (; i < 256; ++i) EXPECT_EQ(entry(palette, i), std::make_tuple(0, 0, 0));

    // Every pixel maps to its own colour, undithered.
    std::vector<uint8_t> indices;
    // With dithering off, an exact palette must give each pixel the entry of its own colour.
    palette.map_frame(image, false, indices);
    for (uint32_t x = 0; x < count; ++x)
      EXPECT_EQ(entry(palette, indices[x]),
                std::make_tuple(int(image.pixels[x * 4]), int(image.pixels[x * 4 + 1]),
                                int(image.pixels[x * 4 + 2])));
  }
}

TEST(GifPalette, ManyColoursAreQuantisedTo255) {
  // 256 distinct colours is one more than the 255 slots left after index 0, so quantising starts
  // there.
  for (uint32_t count : {256u, 300u}) {
    SCOPED_TRACE(count);
    const GifPalette palette = GifPalette::build(distinct_colours(count));
    EXPECT_TRUE(palette.quantised);
    EXPECT_EQ(palette.colours, 255u);
    EXPECT_EQ(entry(palette, 0), std::make_tuple(0, 0, 0));
  }
}

TEST(GifPalette, InvisiblePixelsAddNoColours) {
  // 255 visible colours plus hidden pixels of other colours: still exact.
  RgbaImage image = distinct_colours(255);
  // Fifty alpha-0 pixels in further colours are appended as extra columns of the same single row,
  // raising the width to 305. If they were counted, the total would pass 255 and force quantising.
  const RgbaImage hidden = image_of(50, 1, [](uint32_t x, uint32_t) {
    return std::array<uint8_t, 4>{1, uint8_t(x), 3, 0};
  });
  image.width += hidden.width;
  image.pixels.insert(image.pixels.end(), hidden.pixels.begin(), hidden.pixels.end());
  const GifPalette palette = GifPalette::build(image);
  EXPECT_FALSE(palette.quantised);
  EXPECT_EQ(palette.colours, 255u);
}

// The pruned search of the look-up table against every entry, first entry on ties, on a
// quantised palette (which holds near and equal colours).
TEST(GifPalette, LookupHoldsTheNearestEntryFirstOnTies) {
  // 64 × 64 pixels with 4096 different colours, far more than 255. The palette is therefore
  // quantised and may hold near or equal entries.
  const GifPalette palette = GifPalette::build(image_of(64, 64, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4), 255};
  }));
  ASSERT_TRUE(palette.quantised);
  ASSERT_EQ(palette.lookup.size(), 32768u);
  // The look-up table has one entry per 15-bit key, 5 bits per channel with red highest. Each
  // 5-bit value v becomes v * 255 / 31, so 0 maps to 0, 1 to 8 and 31 to 255.
  for (uint32_t key = 0; key < 32768; ++key) {
    const int r = int(key >> 10) * 255 / 31, g = int((key >> 5) & 31) * 255 / 31,
              b = int(key & 31) * 255 / 31;
    // Brute force over entries 1 to colours. The strict less-than keeps the lowest index among
    // equal distances, and index 0 is never a candidate.
    uint32_t best = 1;
    for (uint32_t i = 2; i <= palette.colours; ++i) {
      const auto [ri, gi, bi] = entry(palette, i);
      const auto [rb, gb, bb] = entry(palette, best);
      if (weighted_distance(ri, gi, bi, r, g, b) < weighted_distance(rb, gb, bb, r, g, b)) best = i;
    }
    ASSERT_EQ(palette.lookup[key], best) << "key " << key;
  }
}

TEST(GifPalette, TransparentPixelsTakeIndexZeroOnlyWithTransparency) {
  // Both pixels have the same RGB and only the second is invisible, so the palette gets one
  // colour, at index 1.
  const RgbaImage image = image_of(2, 1, [](uint32_t x, uint32_t) {
    return x == 0 ? std::array<uint8_t, 4>{200, 10, 10, 255}
                  : std::array<uint8_t, 4>{200, 10, 10, 0};
  });
  const GifPalette palette = GifPalette::build(image);
  ASSERT_EQ(palette.colours, 1u);
  std::vector<uint8_t> indices;
  // With transparency on, the alpha-0 pixel takes index 0. With it off, the same pixel is mapped
  // by its RGB to index 1, and the vector is overwritten rather than appended to.
  palette.map_frame(image, true, indices);
  EXPECT_EQ(indices, (std::vector<uint8_t>{1, 0}));
  palette.map_frame(image, false, indices);
  EXPECT_EQ(indices, (std::vector<uint8_t>{1, 1}));
}

TEST(GifPalette, OnlyColoursFarFromThePaletteAreDithered) {
  const RgbaImage two = image_of(2, 1, [](uint32_t x, uint32_t) {
    const uint8_t v = x ? 255 : 0;
    return std::array<uint8_t, 4>{v, v, v, 255};
  });
  // Sorted RGB order puts black at index 1 and white at index 2, so counting 2s counts white
  // pixels.
  const GifPalette palette = GifPalette::build(two);
  std::vector<uint8_t> indices;
  // Mid grey lies far from black and white: the blue noise mixes both.
  const auto grey = [](uint8_t v) {
    return image_of(64, 64, [v](uint32_t, uint32_t) {
      return std::array<uint8_t, 4>{v, v, v, 255};
    });
  };
  palette.map_frame(grey(128), false, indices);
  const auto whites = std::count(indices.begin(), indices.end(), 2);
  // The white share must fall between a quarter and three quarters of the 4096 pixels.
  EXPECT_GT(whites, 64 * 64 / 4);
  EXPECT_LT(whites, 64 * 64 * 3 / 4);
  // A near-white grey (distance 9·3² = 81, under the threshold) stays flat.
  palette.map_frame(grey(252), false, indices);
  EXPECT_EQ(std::count(indices.begin(), indices.end(), 2), 64 * 64);
}

TEST(GifPalette, PixelsThatDoNotMatchTheSizeAreNotRead) {
  RgbaImage image = distinct_colours(10);
  // The data holds ten pixels, but width × height claims 30.
  image.height = 3;  // claims rows it does not have
  const GifPalette palette = GifPalette::build(image);
  // build reads nothing here, so there are no colours. map_frame still sizes its output to 30
  // entries, all index 0, and dither_alpha_1bit leaves the bytes as they were.
  EXPECT_EQ(palette.colours, 0u);
  std::vector<uint8_t> indices(5, 9);
  palette.map_frame(image, false, indices);
  EXPECT_EQ(indices, std::vector<uint8_t>(30, 0));
  const auto before = image.pixels;
  dither_alpha_1bit(image);
  EXPECT_EQ(image.pixels, before);
}

TEST(GifAlpha, OneBitDitherFollowsTheBlueNoise) {
  struct Case {
    uint8_t alpha;
    int min_opaque, max_opaque;
  };
  // 128/255 exceeds (t + 0.5)/4096 for the thresholds t <= 2055: 2056 of the 4096 cells.
  for (const Case& c : {Case{255, 4096, 4096}, Case{250, 4096, 4096}, Case{249, 4000, 4095},
                        Case{128, 2056, 2056}, Case{6, 1, 200}, Case{5, 0, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(int(c.alpha));
    // The image has 64 × 64 cells, one per blue-noise threshold. The cases pin the ends: alpha 250
    // and above is fully opaque, alpha 5 and below fully clear, while 249 and 6 already depend on
    // the noise.
    RgbaImage image = image_of(64, 64, [&](uint32_t, uint32_t) {
      return std::array<uint8_t, 4>{9, 9, 9, c.alpha};
    });
    dither_alpha_1bit(image);
    int opaque = 0;
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
      // Every alpha must end as exactly 0 or 255.
      ASSERT_TRUE(image.pixels[i] == 0 || image.pixels[i] == 255);
      opaque += image.pixels[i] == 255;
    }
    EXPECT_GE(opaque, c.min_opaque);
    EXPECT_LE(opaque, c.max_opaque);
  }
}

TEST(GifEncoder, FrameDelays) {
  // Delays are 100 / fps rounded to the nearest: 15 fps gives 6.67 → 7, 12 gives 8.33 → 8 and 60
  // gives 1.67 → 2. Zero fps gives 65535, the largest 16-bit delay.
  for (const auto& [fps, delay] : std::vector<std::pair<uint32_t, uint16_t>>{
           {5, 20}, {15, 7}, {12, 8}, {30, 3}, {50, 2}, {60, 2}, {0, 65535}})
    EXPECT_EQ(frame_delay_centiseconds(fps), delay) << fps;
}

TEST(GifEncoder, RefusesBadSizesIndexCountsAndWritesAfterTheEnd) {
  MemorySink sink;
  const std::array<uint8_t, 768> palette{};
  // Zero sides are refused, and so is a width of 65536, one past what a 16-bit GIF dimension field
  // holds. Each returns an error string instead of an encoder.
  for (auto [w, h] : {std::pair{0u, 5u}, {5u, 0u}, {65536u, 1u}})
    EXPECT_EQ(std::get<std::string>(GifEncoder::open(sink, w, h, palette)),
              "size " + std::to_string(w) + "x" + std::to_string(h) + " out of range");
  // A 2 × 2 frame needs exactly 4 indices. write_frame returns an error message or nullopt, and
  // finish returns nullopt on success.
  auto encoder = std::get<GifEncoder>(GifEncoder::open(sink, 2, 2, palette));
  EXPECT_EQ(encoder.write_frame(std::vector<uint8_t>(3), 2, false),
            "frame has 3 indices, expected 4");
  EXPECT_EQ(encoder.finish(), std::nullopt);
  // Once finished, the encoder refuses further frames.
  EXPECT_EQ(encoder.write_frame(std::vector<uint8_t>(4), 2, false), "encoder already finished");
}

TEST(GifEncoder, ReportsSinkErrors) {
  struct FullSink : ByteSink {
    std::optional<std::string> write(std::span<const uint8_t>) override { return "disk full"; }
  } sink;
  // The sink's first failure already comes out of open, so open writes to the sink before any
  // frame is given.
  EXPECT_EQ(std::get<std::string>(GifEncoder::open(sink, 1, 1, {})), "disk full");
}

// A quantised, dithered picture through the whole chain gives the same bytes in every build.
TEST(GifEncoder, OutputIsTheSameInEveryBuild) {
  // Channels wrap at 256 across the 96 × 80 picture, giving well over 255 colours, so the palette
  // is quantised and dithering runs.
  const RgbaImage picture = image_of(96, 80, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{uint8_t(x * 2 + y), uint8_t(y * 3), uint8_t(x * y), 255};
  });
  const GifPalette palette = GifPalette::build(picture);
  ASSERT_TRUE(palette.quantised);
  const auto bytes = testing_support::gif_of(palette, {picture}, false, 15);
  SipHasher13 hash;
  hash.write(bytes.data(), bytes.size());
  // The hash covers every byte of the file. Any change in palette order, quantising, dithering or
  // encoding changes this value.
  EXPECT_EQ(hash.finish(), 17722981366792644521u);
}

TEST(FrameSequence, FileNamesAreNumberedFromZeroWithFiveDigits) {
  EXPECT_EQ(frame_file_name("exports/walk", 0), "exports/walk/frame_00000.jpg");
  EXPECT_EQ(frame_file_name("exports/walk", 29), "exports/walk/frame_00029.jpg");
  // Numbers wider than five digits are written in full, not cut.
  EXPECT_EQ(frame_file_name("x", 123456), "x/frame_123456.jpg");
}

}  // namespace
}  // namespace scrivel::gif_export
