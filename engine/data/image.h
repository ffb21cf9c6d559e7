// A picture as the encoders and image operations take it.
#pragma once

#include <cstdint>
#include <vector>

namespace scrivel {

// Straight (not premultiplied) RGBA8 with tight rows, top row first.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// True when the image has pixels and exactly width x height x 4 bytes of them.
inline bool has_valid_pixels(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 &&
         uint64_t(image.width) * image.height * 4 == image.pixels.size();
}

}  // namespace scrivel
