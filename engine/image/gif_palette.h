// The one global palette of an exported GIF, built from one frame, and the mapping of every frame
// onto it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/image.h"

namespace scrivel::gif_export {

// Entry 0 is the transparent index (black); colours use entries 1..255.
inline constexpr uint32_t kGifPaletteEntries = 256;
inline constexpr uint32_t kGifMaxColours = kGifPaletteEntries - 1;
// Colours of a pixel whose palette match is at least this far (weighted squared distance) are
// offset by the blue-noise pattern before a second look-up.
inline constexpr int kDitherThreshold = 82;

// 2·Δr² + 4·Δg² + 3·Δb².
inline int weighted_distance(int r0, int g0, int b0, int r1, int g1, int b1) {
  return 2 * (r0 - r1) * (r0 - r1) + 4 * (g0 - g1) * (g0 - g1) + 3 * (b0 - b1) * (b0 - b1);
}

struct GifPalette {
  std::array<uint8_t, kGifPaletteEntries * 3> rgb{};  // entries 0..255, unused ones black
  uint32_t colours = 0;                               // entries 1..colours hold colours
  bool quantised = false;                             // NeuQuant chose the colours
  std::vector<uint8_t> lookup;  // palette index per (r5 << 10) | (g5 << 5) | b5

  // The distinct colours of the pixels with alpha above 0 in (r, g, b) order when there are at
  // most 255, else 255 NeuQuant colours. No colours for an image whose pixels do not match its
  // size.
  static GifPalette build(const RgbaImage& image);

  // One palette index per pixel into `indices` (resized to width·height). With `transparent`,
  // pixels of alpha 0 take index 0. All 0 for an image whose pixels do not match its size.
  void map_frame(const RgbaImage& image, bool transparent, std::vector<uint8_t>& indices) const;
};

// Alpha to 0 or 255 in place: above 249 opaque, below 6 transparent, otherwise opaque where
// alpha/255 exceeds the pixel's blue-noise threshold. An image whose pixels do not match its size
// is left alone.
void dither_alpha_1bit(RgbaImage& image);

}  // namespace scrivel::gif_export
