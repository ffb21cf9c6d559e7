#include "data/jpeg_encode.h"

#include <algorithm>
#include <climits>

// The one copy of the stb writer in the program, kept private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb/stb_image_write.h"

namespace scrivel::jpeg {
namespace {

// JPEG frame headers hold 16-bit sizes; the writer indexes pixels with an int.
constexpr uint32_t kMaxSide = 65535;
constexpr uint64_t kMaxBytes = INT_MAX;

void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> encode(const RgbaImage& image, int quality) {
  if (!has_valid_pixels(image) || image.width > kMaxSide || image.height > kMaxSide ||
      image.pixels.size() > kMaxBytes)
    return {};
  // The writer reads 0 as its own default quality; here 0 means the lowest.
  const int clamped = std::clamp(quality, 1, 100);
  std::vector<uint8_t> out;
  // With four components the writer takes red, green and blue and skips alpha.
  if (!stbi_write_jpg_to_func(append, &out, int(image.width), int(image.height), 4,
                              image.pixels.data(), clamped))
    return {};
  return out;
}

}  // namespace scrivel::jpeg
