// The GIF writer's output read back by giflib.
#include <gtest/gtest.h>

#include <functional>

#include "../export_fixture.h"
#include "data/random.h"
#include "gif_decode_fixture.h"

namespace scrivel::gif_export {
namespace {

using testing_support::decode_gif;
using testing_support::gif_of;
using testing_support::image_of;

// Each frame's indices are compared pixel by pixel with the RGBA picture through the decoded
// global palette.
TEST(GifEncoder, DecodesWithGiflibToTheFramesWritten) {
  // Two frames of a three-colour picture with a transparent hole that moves.
  auto frame = [](uint32_t shift) {
    return image_of(37, 23, [shift](uint32_t x, uint32_t y) {
      // frame(0) has its holes at x = 0, 9, 18…; frame(4) at x = 5, 14, 23…
      if ((x + shift) % 9 == 0) return std::array<uint8_t, 4>{0, 0, 0, 0};
      return (x + y) % 3 == 0   ? std::array<uint8_t, 4>{250, 20, 20, 255}
             : (x + y) % 3 == 1 ? std::array<uint8_t, 4>{20, 250, 20, 255}
                                : std::array<uint8_t, 4>{20, 20, 250, 255};
    });
  };
  const std::vector<RgbaImage> frames = {frame(0), frame(4)};
  // Built from the first frame only; the second uses the same three colours, so one palette serves
  // both.
  const GifPalette palette = GifPalette::build(frames[0]);
  ASSERT_EQ(palette.colours, 3u);
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    const auto decoded = decode_gif(gif_of(palette, frames, transparent, 15));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.width, 37);
    EXPECT_EQ(decoded.height, 23);
    EXPECT_TRUE(decoded.loops_forever);
    EXPECT_EQ(decoded.palette, std::vector<uint8_t>(palette.rgb.begin(), palette.rgb.end()));
    ASSERT_EQ(decoded.frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
      const auto& out = decoded.frames[f];
      EXPECT_EQ(out.delay, 7);
      // With transparency the holes take index 0; without it their indices are left unchecked
      // below.
      EXPECT_EQ(out.transparent_index, transparent ? 0 : -1);
      // Background disposal clears each frame's area before the next is drawn, so a hole does not
      // show the frame before it; without transparency every pixel is overwritten anyway.
      EXPECT_EQ(out.disposal, transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT);
      ASSERT_EQ(out.indices.size(), 37u * 23u);
      for (size_t i = 0; i < out.indices.size(); ++i) {
        const uint8_t* pixel = &frames[f].pixels[i * 4];
        if (pixel[3] == 0) {
          if (transparent) {
            ASSERT_EQ(out.indices[i], 0) << i;
          }
          continue;
        }
        // An opaque pixel's index must lead to its exact RGB in the decoded global palette.
        const uint8_t* colour = &decoded.palette[out.indices[i] * 3];
        ASSERT_TRUE(std::equal(colour, colour + 3, pixel)) << "frame " << f << " pixel " << i;
      }
    }
  }
}

// Index streams that drive the compressor through code widening and table resets.
TEST(GifEncoder, LzwStreamsDecodeExactly) {
  // Fixed seed: the noise cases are the same on every run.
  Mulberry32 random(3);
  struct Case {
    const char* name;
    uint32_t width, height;
    std::function<uint8_t(uint32_t)> index;
  };
  // From a single pixel, through 216 000 equal indices, full 8-bit noise and three-symbol noise,
  // to ramps that hold each index for three pixels.
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, [](uint32_t) { return uint8_t(7); }},
      {"one long run", 1080, 200, [](uint32_t) { return uint8_t(255); }},
      {"noise", 300, 200, [&](uint32_t) { return uint8_t(random.next() * 256); }},
      {"few-symbol noise", 517, 311, [&](uint32_t) { return uint8_t(random.next() * 3); }},
      {"ramps", 640, 64, [](uint32_t i) { return uint8_t(i / 3 % 256); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Widened to size_t before multiplying.
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = c.index(i);
    MemorySink sink;
    auto encoder = std::get<GifEncoder>(GifEncoder::open(sink, c.width, c.height, {}));
    ASSERT_EQ(encoder.write_frame(indices, 2, false), std::nullopt);
    ASSERT_EQ(encoder.finish(), std::nullopt);
    const auto decoded = decode_gif(sink.bytes());
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.frames.size(), 1u);
    // EXPECT_TRUE on == keeps a failure from printing whole index vectors.
    EXPECT_TRUE(decoded.frames[0].indices == indices);
  }
}

}  // namespace
}  // namespace scrivel::gif_export
