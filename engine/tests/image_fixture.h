// Test images as project files carry them: PNG or JPEG bytes encoded here, as base64 text.
#pragma once

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb/stb_image_write.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scrivel::testing_support {

enum class ImageFormat { Png, Jpeg };

// Straight RGBA rows, top first, encoded (JPEG at quality 95).
inline std::vector<uint8_t> encode_image(int width, int height,
                                         std::span<const uint8_t> straight_rgba,
                                         ImageFormat format) {
  std::vector<uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (format == ImageFormat::Jpeg)
    stbi_write_jpg_to_func(append, &out, width, height, 4, straight_rgba.data(), 95);
  else
    stbi_write_png_to_func(append, &out, width, height, 4, straight_rgba.data(), width * 4);
  return out;
}

// Standard base64 with padding.
inline std::string base64_text(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (n > 1) group |= uint32_t(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

}  // namespace scrivel::testing_support
