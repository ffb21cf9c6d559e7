// The pictures the PNG benchmarks encode, shared by the engine benchmark (ours beside libpng)
// and the side-by-side native/wasm driver (tools/bench): a drawing (antialiased strokes, some
// translucent, on flat paper) at full HD and a 512 x 512 thumbnail of one. Built with integer
// randomness and correctly rounded arithmetic only, so both builds encode the same pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "image/image_ops.h"

namespace scrivel::bench {

class BenchRandom {
 public:
  explicit BenchRandom(uint32_t seed) : state_(seed | 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 4294967296.0;
  }

 private:
  uint32_t state_;
};

inline RgbaImage drawing_picture(uint32_t width, uint32_t height, uint32_t seed = 1) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0xF4;
    image.pixels[i + 1] = 0xF1;
    image.pixels[i + 2] = 0xEA;
    image.pixels[i + 3] = 0xFF;
  }
  static constexpr uint8_t kInks[][3] = {{0x1A, 0x2B, 0x3C}, {0xD9, 0x48, 0x3B}, {0x2E, 0x86, 0x4B},
                                         {0x3B, 0x5B, 0xDB}, {0xF2, 0xB1, 0x34}, {0x11, 0x11, 0x11},
                                         {0x8E, 0x44, 0xAD}, {0x7F, 0x8C, 0x8D}};
  BenchRandom random(seed);
  std::vector<float> coverage;
  const double w = width, h = height;
  for (int stroke = 0; stroke < 70; ++stroke) {
    const uint8_t* ink = kInks[size_t(random.next() * 8)];
    const double opacity = random.next() < 0.3 ? 0.6 : 1.0;
    const double radius = 1.2 + 10 * random.next() * random.next();
    // A chain of quadratic curves wandering from a random start.
    std::vector<double> xs, ys;
    double x = random.next() * w, y = random.next() * h;
    xs.push_back(x);
    ys.push_back(y);
    for (int piece = 0; piece < 4; ++piece) {
      const double cx = x + (random.next() - 0.5) * 0.3 * w,
                   cy = y + (random.next() - 0.5) * 0.3 * h;
      const double ex = cx + (random.next() - 0.5) * 0.3 * w,
                   ey = cy + (random.next() - 0.5) * 0.3 * h;
      for (int step = 1; step <= 32; ++step) {
        const double t = step / 32.0, u = 1 - t;
        xs.push_back(u * u * x + 2 * u * t * cx + t * t * ex);
        ys.push_back(u * u * y + 2 * u * t * cy + t * t * ey);
      }
      x = ex;
      y = ey;
    }
    // The stroke's coverage in its bounding box (round caps and joins), then laid over once.
    const double reach = radius + 1;
    const int left = std::max(0, int(*std::min_element(xs.begin(), xs.end()) - reach));
    const int top = std::max(0, int(*std::min_element(ys.begin(), ys.end()) - reach));
    const int right =
        std::min(int(width), int(*std::max_element(xs.begin(), xs.end()) + reach) + 1);
    const int bottom =
        std::min(int(height), int(*std::max_element(ys.begin(), ys.end()) + reach) + 1);
    if (left >= right || top >= bottom) continue;
    const int box_width = right - left;
    coverage.assign(size_t(box_width) * size_t(bottom - top), 0.0f);
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      const double ax = xs[i], ay = ys[i], dx = xs[i + 1] - ax, dy = ys[i + 1] - ay;
      const double length2 = dx * dx + dy * dy;
      const int x0 = std::max(left, int(std::min(ax, ax + dx) - reach));
      const int x1 = std::min(right - 1, int(std::max(ax, ax + dx) + reach));
      const int y0 = std::max(top, int(std::min(ay, ay + dy) - reach));
      const int y1 = std::min(bottom - 1, int(std::max(ay, ay + dy) + reach));
      for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
          const double rx = px + 0.5 - ax, ry = py + 0.5 - ay;
          const double t = length2 > 0 ? std::clamp((rx * dx + ry * dy) / length2, 0.0, 1.0) : 0;
          const double ex = rx - t * dx, ey = ry - t * dy;
          const double value = std::clamp(radius - std::sqrt(ex * ex + ey * ey) + 0.5, 0.0, 1.0);
          float& cell = coverage[size_t(py - top) * box_width + size_t(px - left)];
          cell = std::max(cell, float(value));
        }
      }
    }
    for (int py = top; py < bottom; ++py) {
      for (int px = left; px < right; ++px) {
        const double a = coverage[size_t(py - top) * box_width + size_t(px - left)] * opacity;
        if (a <= 0) continue;
        uint8_t* p = &image.pixels[(size_t(py) * width + size_t(px)) * 4];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(a * ink[c] + (1 - a) * p[c] + 0.5);
      }
    }
  }
  return image;
}

// A thumbnail of a drawing, as the interface shows them.
inline RgbaImage thumbnail_picture() {
  return image_ops::resize_triangle(drawing_picture(1080, 1080, 2), 512, 512);
}

}  // namespace scrivel::bench
