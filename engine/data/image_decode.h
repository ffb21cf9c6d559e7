// Decoding of placed bitmaps (PNG or JPEG bytes) into premultiplied RGBA for the renderer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "data/document.h"

namespace scrivel {

// A decoded bitmap may be at most this many pixels a side and this many pixels in all (64 MiB
// of RGBA): larger pictures are refused before they are decoded.
inline constexpr uint32_t kMaxImageSide = 8192;
inline constexpr uint64_t kMaxImagePixels = 16'777'216;

struct DecodedImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // premultiplied unless asked for straight, rows top first
};

// The renderer takes premultiplied pixels; cutting and re-encoding a picture keeps straight ones,
// which lose nothing where alpha is low.
enum class AlphaForm : uint8_t { Premultiplied, Straight };

// The bitmap of PNG or JPEG bytes, or why it cannot be decoded.
std::variant<DecodedImage, std::string> decode_image(std::span<const uint8_t> bytes,
                                                     AlphaForm form = AlphaForm::Premultiplied);

// The bitmap a layer's placed image carries in its base64 text, or why it has none.
std::variant<DecodedImage, std::string> decode_layer_image(
    const LayerImage& image, AlphaForm form = AlphaForm::Premultiplied);

}  // namespace scrivel
