/*
 * Works out a flood fill on read-back RGBA pixels. `tolerance` turns a requested value into a
 * clamped integer, and `flood_region` grows a 4-connected region from a seed pixel with a scanline
 * stack. `dilate` widens that region pass by pass, and `region_to_rgba` paints its bounding box in
 * one opaque colour. A `Region` holds a mask over the whole image plus a bounding box that every
 * growing step keeps up to date, so later steps only visit the box. The `width` given to `dilate`
 * and `region_to_rgba` must be the image width used by `flood_region`, because the mask is indexed
 * y × width + x. `appear_opacity` and `appear_done` time the result's fade-in.
 */
#include "engine/fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace scrivel::flood_fill {
namespace {

// Signed ints so that channel differences can go negative before `distance` takes their absolute
// values.
struct Premultiplied {
  int r = 0, g = 0, b = 0, a = 0;
};

// Colours are compared premultiplied, so every fully transparent pixel is the same colour
// whatever its colour channels hold.
Premultiplied premultiplied(const uint8_t* pixel) {
  const int a = pixel[3];
  // Rounds to nearest: a colour of 255 at alpha 128 gives (32640 + 127) / 255 = 128.
  return {(pixel[0] * a + 127) / 255, (pixel[1] * a + 127) / 255, (pixel[2] * a + 127) / 255, a};
}

// Sum of absolute differences over the four channels, from 0 for equal colours up to 4 × 255 =
// 1020.
int distance(const Premultiplied& p, const Premultiplied& q) {
  return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a);
}

}  // namespace

int tolerance(std::optional<float> requested) {
  if (!requested || std::isnan(*requested)) return kDefaultTolerance;
  // Clamps before truncating: 40.9 gives 40, −3 gives 0, and 1000 gives 765.
  return int(std::clamp(*requested, 0.0f, float(kMaxTolerance)));
}

std::optional<Region> flood_region(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                   int64_t seed_x, int64_t seed_y, int tolerance) {
  const size_t pixels = size_t(width) * height;
  // A buffer longer than width × height × 4 is accepted and only its first rows are read; a
  // shorter one yields nothing.
  if (width == 0 || height == 0 || rgba.size() < pixels * 4) return std::nullopt;
  if (seed_x < 0 || seed_y < 0 || seed_x >= int64_t(width) || seed_y >= int64_t(height))
    return std::nullopt;
  // Every pixel is compared with this one seed colour, not with its neighbour, so a slow gradient
  // cannot carry the region arbitrarily far.
  const Premultiplied seed = premultiplied(&rgba[(size_t(seed_y) * width + size_t(seed_x)) * 4]);
  Region region;
  // The mask also serves as the visited set. Once a pixel is set, `open` rejects it, so no pixel
  // is filled twice.
  region.mask.assign(pixels, 0);
  region.min_x = uint32_t(seed_x);
  region.max_x = uint32_t(seed_x);
  region.min_y = uint32_t(seed_y);
  region.max_y = uint32_t(seed_y);
  auto open = [&](uint32_t x, uint32_t y) {
    const size_t i = size_t(y) * width + x;
    return !region.mask[i] && distance(premultiplied(&rgba[i * 4]), seed) <= tolerance;
  };
  struct Seed {
    uint32_t x, y;
  };
  // An explicit stack of run starts replaces recursion, so large regions cannot overflow the call
  // stack.
  std::vector<Seed> stack{{uint32_t(seed_x), uint32_t(seed_y)}};
  // Pushes the first pixel of every open run of row y within [left, right].
  auto push_runs = [&](uint32_t left, uint32_t right, uint32_t y) {
    bool in_run = false;
    for (uint32_t x = left; x <= right; ++x) {
      const bool is_open = open(x, y);
      // Only the first pixel of each open run is pushed. The horizontal scan after popping finds
      // the rest of the run, which keeps the stack small.
      if (is_open && !in_run) stack.push_back({x, y});
      in_run = is_open;
    }
  };
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    // Another run may have filled this pixel after it was pushed, so the pixel is checked again.
    if (!open(s.x, s.y)) continue;
    uint32_t left = s.x, right = s.x;
    while (left > 0 && open(left - 1, s.y)) --left;
    while (right + 1 < width && open(right + 1, s.y)) ++right;
    // Fills the whole span [left, right] at once. For example, left 3 and right 7 sets five mask
    // bytes.
    std::fill_n(region.mask.begin() + ptrdiff_t(size_t(s.y) * width + left), right - left + 1, 1);
    region.min_x = std::min(region.min_x, left);
    region.max_x = std::max(region.max_x, right);
    region.min_y = std::min(region.min_y, s.y);
    region.max_y = std::max(region.max_y, s.y);
    // Only the rows directly above and below the span are scanned. Pixels on those rows that lie
    // beyond the span are reached when their own runs are popped and extended.
    if (s.y > 0) push_runs(left, right, s.y - 1);
    if (s.y + 1 < height) push_runs(left, right, s.y + 1);
  }
  // With a non-negative tolerance, the seed matches itself, so the region holds at least the seed
  // pixel.
  return region;
}

void dilate(Region& region, uint32_t width, uint32_t height, uint32_t passes) {
  // Does nothing unless the mask covers exactly width × height pixels.
  if (width == 0 || height == 0 || region.mask.size() != size_t(width) * height) return;
  std::vector<uint8_t> before;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // Neighbours are read from this copy, so pixels added during a pass do not spread again in the
    // same pass; each pass grows the region by exactly one pixel.
    before = region.mask;
    // The scan is the bounding box grown by one pixel and clamped to the image, the only place new
    // pixels can appear.
    const uint32_t x0 = region.min_x > 0 ? region.min_x - 1 : 0;
    const uint32_t y0 = region.min_y > 0 ? region.min_y - 1 : 0;
    const uint32_t x1 = std::min(region.max_x + 1, width - 1);
    const uint32_t y1 = std::min(region.max_y + 1, height - 1);
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t x = x0; x <= x1; ++x) {
        const size_t i = size_t(y) * width + x;
        if (before[i]) continue;
        const bool touches = (x > 0 && before[i - 1]) || (x + 1 < width && before[i + 1]) ||
                             (y > 0 && before[i - width]) || (y + 1 < height && before[i + width]);
        if (!touches) continue;
        region.mask[i] = 1;
        region.min_x = std::min(region.min_x, x);
        region.max_x = std::max(region.max_x, x);
        region.min_y = std::min(region.min_y, y);
        region.max_y = std::max(region.max_y, y);
      }
    }
  }
}

RgbaImage region_to_rgba(const Region& region, uint32_t width, uint32_t rgb) {
  RgbaImage image;
  image.width = region.width();
  image.height = region.height();
  image.pixels.assign(size_t(image.width) * image.height * 4, 0);
  // Splits 0xRRGGBB; for example, 0x336699 gives r 0x33, g 0x66 and b 0x99.
  const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
  for (uint32_t y = 0; y < image.height; ++y) {
    // Start of the mask row for output row y, offset by the box's left edge in the full-image
    // mask.
    const uint8_t* mask = &region.mask[size_t(region.min_y + y) * width + region.min_x];
    uint8_t* out = &image.pixels[size_t(y) * image.width * 4];
    for (uint32_t x = 0; x < image.width; ++x, out += 4) {
      if (!mask[x]) continue;
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = 255;
    }
  }
  return image;
}

float appear_opacity(float clock, float appear_start) {
  const float elapsed = clock - appear_start;
  if (!std::isfinite(elapsed)) return 1;
  // Ease-out: after 0.125 s, a is 0.5, rest is 0.5 and the opacity is 1 − 0.125 = 0.875.
  const float rest = 1 - std::clamp(elapsed / kAppearSeconds, 0.0f, 1.0f);
  return 1 - rest * rest * rest;
}

bool appear_done(float clock, float appear_start) {
  const float elapsed = clock - appear_start;
  // A NaN or infinite difference counts as done, matching `appear_opacity` returning 1 in that
  // case.
  return !std::isfinite(elapsed) || elapsed >= kAppearSeconds;
}

}  // namespace scrivel::flood_fill
