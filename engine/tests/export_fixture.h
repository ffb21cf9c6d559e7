// Pictures and GIF bytes for the animated-export tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "image/gif_encode.h"
#include "image/gif_palette.h"
#include "image/image.h"

namespace scrivel::testing_support {

// A width x height picture whose pixel (x, y) is pixel(x, y) as {r, g, b, a}.
RgbaImage image_of(uint32_t width, uint32_t height, auto&& pixel) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> p = pixel(x, y);
      std::copy(p.begin(), p.end(), &image.pixels[(size_t(y) * width + x) * 4]);
    }
  return image;
}

// A looping GIF of the frames mapped onto the palette, as an export writes it.
inline std::vector<uint8_t> gif_of(const gif_export::GifPalette& palette,
                                   const std::vector<RgbaImage>& frames, bool transparent,
                                   uint32_t fps) {
  using namespace gif_export;
  MemorySink sink;
  auto encoder =
      std::get<GifEncoder>(GifEncoder::open(sink, frames[0].width, frames[0].height, palette.rgb));
  EXPECT_EQ(encoder.write_repeat_forever(), std::nullopt);
  std::vector<uint8_t> indices;
  for (const RgbaImage& frame : frames) {
    palette.map_frame(frame, transparent, indices);
    EXPECT_EQ(encoder.write_frame(indices, frame_delay_centiseconds(fps), transparent),
              std::nullopt);
  }
  EXPECT_EQ(encoder.finish(), std::nullopt);
  return sink.take();
}

}  // namespace scrivel::testing_support
