// Baseline JPEG writing of an image's colour channels.
#pragma once

#include <cstdint>
#include <vector>

#include "data/image.h"

namespace scrivel::jpeg {

// Baseline JPEG of the colour channels (alpha dropped); quality clamped to 1..100, 0 counts as
// 1. Empty when the size is 0, does not match the pixels, or is beyond the format (65535 a
// side) or the writer (2 GiB of pixels).
std::vector<uint8_t> encode(const RgbaImage& image, int quality);

}  // namespace scrivel::jpeg
