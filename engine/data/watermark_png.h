// The watermark picture's PNG bytes, embedded at build time from assets/watermark.png.
#pragma once

#include <cstdint>
#include <span>

namespace scrivel::embedded {

std::span<const uint8_t> watermark_png();

}  // namespace scrivel::embedded
