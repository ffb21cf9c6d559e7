// Generated pictures for the encoder and image-operation tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/image.h"

namespace scrivel::testing_support {

// Every pixel the same straight colour.
inline RgbaImage flat_image(uint32_t width, uint32_t height, uint32_t rgba) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c) image.pixels[i + c] = uint8_t(rgba >> (24 - 8 * c));
  return image;
}

// Independent random bytes in every channel (alpha too), from an xorshift sequence.
inline RgbaImage noise_image(uint32_t width, uint32_t height, uint32_t seed) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  uint32_t state = seed | 1;
  for (uint8_t& byte : image.pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = uint8_t(state >> 24);
  }
  return image;
}

// Smooth colour ramps with a few hard-edged discs and alpha falling off to the right: the
// kind of content the row filters and the matcher both have work to do on.
inline RgbaImage drawing_image(uint32_t width, uint32_t height) {
  RgbaImage image = flat_image(width, height, 0xF4F1EAFF);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
      for (uint32_t k = 0; k < 5; ++k) {
        const int64_t cx = int64_t(width) * (k + 1) / 6,
                      cy = int64_t(height) * ((k * 3) % 5 + 1) / 6;
        const int64_t dx = int64_t(x) - cx, dy = int64_t(y) - cy;
        if (dx * dx + dy * dy < int64_t(width) * width / 64) {
          p[0] = uint8_t(40 * k);
          p[1] = 30;
          p[2] = uint8_t(200 - 30 * k);
        }
      }
      p[3] = uint8_t(255 - x * 200 / (width > 1 ? width - 1 : 1));
    }
  }
  return image;
}

// Alternating black and white single pixels, opaque.
inline RgbaImage checker_image(uint32_t width, uint32_t height) {
  RgbaImage image = flat_image(width, height, 0x000000FF);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = (y & 1); x < width; x += 2)
      for (int c = 0; c < 3; ++c) image.pixels[(size_t(y) * width + x) * 4 + c] = 255;
  return image;
}

inline std::string image_name(const RgbaImage& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
}

}  // namespace scrivel::testing_support
