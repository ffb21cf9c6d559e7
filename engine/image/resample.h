// Resizing and softening of exported frames. Colours are filtered weighted by their alpha, so
// transparent pixels (whose colour means nothing) never bleed into their neighbours.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace scrivel::image_ops {

// Lanczos (a = 3), separable; when shrinking, the filter widens by the scale factor so every
// source pixel contributes. Each function gives an empty image for a size of 0 or an image whose
// pixels do not match its size.
RgbaImage resize_lanczos3(const RgbaImage& image, uint32_t width, uint32_t height);

// Each output pixel copies the source pixel under its centre.
RgbaImage resize_nearest(const RgbaImage& image, uint32_t width, uint32_t height);

// A light Gaussian blur (sigma 0.7, 5 taps each way), edges clamped.
RgbaImage soften(const RgbaImage& image);

}  // namespace scrivel::image_ops
