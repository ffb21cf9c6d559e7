// Test images as project files carry them: PNG or JPEG bytes of straight RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/jpeg_encode.h"
#include "data/png_encode.h"

namespace scrivel::testing_support {

enum class ImageFormat { Png, Jpeg };

// Straight RGBA rows, top first, encoded (JPEG at quality 95).
inline std::vector<uint8_t> encode_image(int width, int height,
                                         std::span<const uint8_t> straight_rgba,
                                         ImageFormat format) {
  const RgbaImage image{uint32_t(width), uint32_t(height),
                        std::vector<uint8_t>(straight_rgba.begin(), straight_rgba.end())};
  return format == ImageFormat::Jpeg ? jpeg::encode(image, 95) : png::encode(image);
}

}  // namespace scrivel::testing_support
