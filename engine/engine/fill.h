// The flood fill's pixel work: the region of similar colour around a seed pixel, grown over the
// anti-aliased rim of what surrounds it, and the image that paints it. Pure CPU code on read-back
// pixels; the engine queues the read and places the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/image.h"

namespace scrivel::flood_fill {

// The tolerance used when a fill names none.
inline constexpr int kDefaultTolerance = 32;
// The largest tolerance a fill takes; larger ones count as this.
inline constexpr int kMaxTolerance = 765;

// A fill's tolerance: 32 when absent (or not a number), negative becomes 0, at most 765,
// truncated.
int tolerance(std::optional<float> requested);

// The pixels of a region (1 = inside) over the whole image, and their bounding box.
struct Region {
  std::vector<uint8_t> mask;
  uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  uint32_t width() const { return max_x - min_x + 1; }
  uint32_t height() const { return max_y - min_y + 1; }
};

// The 4-connected region of pixels whose premultiplied colour lies within `tolerance` (sum of the
// absolute channel differences, alpha included) of the seed pixel's. Nothing for a seed outside
// the image or pixels that do not cover it.
std::optional<Region> flood_region(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                   int64_t seed_x, int64_t seed_y, int tolerance);

// Grows the region by one pixel towards each of the four neighbours per pass.
void dilate(Region& region, uint32_t width, uint32_t height, uint32_t passes);

// An image of the region's bounding box: `rgb` (0xRRGGBB) fully opaque on region pixels,
// transparent elsewhere. `width` is the width of the image the region was grown on.
RgbaImage region_to_rgba(const Region& region, uint32_t width, uint32_t rgb);

// A fill result fades in over this many seconds of animation clock after it appears.
inline constexpr float kAppearSeconds = 0.25f;
// The opacity of a fill result appearing since `appear_start`: 1 − (1 − a)³ with a the share of
// the fade-in gone by (an ease-out); 1 when the times do not compare.
float appear_opacity(float clock, float appear_start);
// Whether the fade-in is over (also when the times do not compare, so nothing appears forever).
bool appear_done(float clock, float appear_start);

}  // namespace scrivel::flood_fill
