// The GIF frame workload shared by the engine benchmark and the side-by-side native/wasm driver
// (tools/bench/gif_workload.cpp): a drawing-like 1080 x 1080 frame (paper, a soft gradient,
// anti-aliased coloured strokes) through palette building, mapping and LZW compression.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/gif_encode.h"
#include "image/gif_palette.h"

namespace scrivel::bench {

inline RgbaImage drawing_like_frame(uint32_t side) {
  RgbaImage frame{side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &frame.pixels[(size_t(y) * side + x) * 4];
      const bool sky = y < side / 3;
      p[0] = sky ? uint8_t(150 + 60 * y / side) : 232;
      p[1] = sky ? uint8_t(190 + 40 * y / side) : 228;
      p[2] = sky ? 240 : 223;
      p[3] = 255;
    }
  // Wavy strokes 4..14 px wide with a soft edge, in a handful of colours.
  const uint8_t colours[6][3] = {{26, 43, 60},   {220, 60, 70}, {40, 160, 90},
                                 {250, 200, 40}, {90, 70, 200}, {30, 30, 30}};
  for (int s = 0; s < 60; ++s) {
    const float width = 4 + float(s % 6) * 2;
    const float base_y = float(side) * (0.05f + 0.9f * float(s) / 60);
    const uint8_t* colour = colours[s % 6];
    for (float t = 0; t < float(side); t += 1.5f) {
      const float cx = t, cy = base_y + 40 * std::sin(t * 0.01f + float(s));
      const int x0 = std::max(0, int(cx - width)), x1 = std::min(int(side) - 1, int(cx + width));
      const int y0 = std::max(0, int(cy - width)), y1 = std::min(int(side) - 1, int(cy + width));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float d = std::hypot(float(x) - cx, float(y) - cy);
          const float coverage = std::clamp(width / 2 - d + 0.5f, 0.0f, 1.0f);
          if (coverage <= 0) continue;
          uint8_t* p = &frame.pixels[(size_t(y) * side + size_t(x)) * 4];
          for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::lround(float(p[c]) + (float(colour[c]) - float(p[c])) * coverage));
        }
    }
  }
  return frame;
}

// One exported GIF frame's CPU work; returns the compressed size so nothing is optimised away.
inline size_t encode_gif_frame(const RgbaImage& frame, std::vector<uint8_t>& indices,
                               gif_export::LzwTable& table, std::vector<uint8_t>& codes) {
  const auto palette = gif_export::GifPalette::build(frame);
  palette.map_frame(frame, false, indices);
  gif_export::lzw_compress(indices, table, codes);
  return codes.size();
}

}  // namespace scrivel::bench
