/*
 * Turns PNG or JPEG bytes into RGBA through stb_image, built here with only those two formats, no
 * file input and a side limit tied to kMaxImageSide. The header is read first, so an oversized
 * picture is refused before any pixel is decoded. The full decode is then forced to four channels,
 * copied into the result, and premultiplied on request. decode_layer_image only unwraps the
 * layer's base64 text before the same path.
 */
#include "data/image_decode.h"

#include <climits>
#include <memory>
#include <optional>

#include "data/base64.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#include "stb/stb_image.h"

namespace scrivel {
namespace {

// Keeps stb's own side limit equal to the header constant, so both checks refuse the same sizes.
static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

struct StbFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

std::variant<DecodedImage, std::string> decode_image(std::span<const uint8_t> bytes,
                                                     AlphaForm form) {
  if (bytes.empty()) return std::string("no image bytes");
  // stb takes the length as an int, so longer input cannot be passed to it.
  if (bytes.size() > size_t(INT_MAX)) return std::string("image data too large");
  const int length = int(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels))
    return std::string("not a readable PNG or JPEG image (") + stbi_failure_reason() + ")";
  // Checked from the header alone. For example, 8192 x 8192 passes the side test but gives
  // 67,108,864 pixels, more than 16,777,216, so it is refused; 4096 x 4096 passes exactly.
  if (width <= 0 || height <= 0 || uint32_t(width) > kMaxImageSide ||
      uint32_t(height) > kMaxImageSide || uint64_t(width) * uint64_t(height) > kMaxImagePixels)
    return "image of " + std::to_string(width) + "x" + std::to_string(height) +
           " px is larger than " + std::to_string(kMaxImageSide) + " px a side or " +
           std::to_string(kMaxImagePixels) + " px in all";
  // The last argument forces RGBA output whatever the source channel count; the deleter frees the
  // buffer on every return.
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4));
  if (!pixels) return std::string("image data is damaged (") + stbi_failure_reason() + ")";

  DecodedImage image;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  const size_t count = size_t(width) * size_t(height);
  image.rgba.assign(pixels.get(), pixels.get() + count * 4);
  if (form == AlphaForm::Straight) return image;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &image.rgba[i * 4];
    const uint32_t alpha = p[3];
    // Fully opaque pixels are unchanged by premultiplying, so they are skipped.
    if (alpha == 255) continue;
    // Adding 127 before dividing by 255 rounds to nearest: colour 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100.
    for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * alpha + 127) / 255);
  }
  return image;
}

std::variant<DecodedImage, std::string> decode_layer_image(const LayerImage& image,
                                                           AlphaForm form) {
  // A placed image with no base64 text reports the same message as empty bytes.
  if (!image.base64) return std::string("no image bytes");
  const std::optional<std::vector<uint8_t>> bytes = base64::decode(*image.base64);
  if (!bytes) return std::string("the base64 text is invalid");
  return decode_image(*bytes, form);
}

}  // namespace scrivel
