// Pixel operations on straight RGBA images: the triangle resize, the watermark overlay and the
// small base64 PNGs of thumbnails and previews.
#pragma once

#include <cstdint>
#include <string>

#include "data/image.h"

namespace scrivel::image_ops {

// The image resized to width x height with the separable triangle (tent) filter, whose support
// widens with the reduction so every source pixel counts when shrinking. Colours are weighted
// by alpha, so transparent pixels do not darken their neighbours. Empty (0 x 0) when the image
// or the target size is empty or the pixels do not match the size.
RgbaImage resize_triangle(const RgbaImage& image, uint32_t width, uint32_t height);

// The watermark for a width x height output: the embedded mark resized to 26 % of the width
// (64 px up to the picture's own width), recoloured to grey with alpha x 0.55, placed 3 % of the
// shorter side from the top-left corner.
struct Overlay {
  RgbaImage image;
  int x = 0, y = 0;
};
Overlay make_watermark_overlay(uint32_t width, uint32_t height);

// Lays the overlay over the image where it falls inside it (straight alpha "over"); overlay
// pixels of alpha up to 0.004 leave the image alone.
void blend_overlay(RgbaImage& image, const Overlay& overlay);

// The base64 PNG of the image reduced, when larger, to fit clamp(max_size, 16, 512) pixels on
// its longer side (triangle filter, each side at least 1 px). Empty for an empty image.
std::string downscale_png_b64(const RgbaImage& image, uint32_t max_size);

// The embedded watermark picture, decoded on first use (1622 x 244).
const RgbaImage& watermark_picture();

}  // namespace scrivel::image_ops
