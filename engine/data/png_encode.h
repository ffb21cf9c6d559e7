// PNG writing: 8-bit RGBA (colour type 6), each row with the filter that suits it best, image
// data compressed by our own deflate. The bytes are the same on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/image.h"

namespace scrivel::png {

// PNG bytes of the image; empty when the size is 0 or does not match the pixels.
std::vector<uint8_t> encode(const RgbaImage& image);

// CRC-32 (as PNG chunks and zip use it) of the bytes continued from `crc` (0 for a fresh one).
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace scrivel::png
