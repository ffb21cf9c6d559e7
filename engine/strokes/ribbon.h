// Soft ribbons: a strip of cross-section rings along the arc length of a path, with round ends
// made of narrowing rings. The soft eraser and the blend brush colour the rings' vertices; this
// unit places the rings and joins them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/document.h"

namespace scrivel::ribbon {

// Rings added before the first and after the last body ring for each round end.
inline constexpr uint32_t kCapRings = 6;

// One cross-section: its centre, its unit normal (the path direction turned left) and its
// half-width; `segment` and `fraction` locate it on the input points (clamped to the path).
struct Ring {
  float x = 0, y = 0, nx = 0, ny = 0;
  float half_width = 0;
  uint32_t segment = 0;
  float fraction = 0;
};

struct Workspace {
  std::vector<float> cumulative;  // arc length at each input point
  std::vector<Ring> rings;
};

// Total length of the polyline.
float path_length(std::span<const StrokePoint> points);

// The rings of a ribbon of the given half-width (into workspace.rings): kCapRings cap rings,
// body_segments + 1 body rings evenly spread over the length, kCapRings cap rings. A cap ring at
// cap parameter c ∈ (0, 1] lies c·half_width beyond the end and is √(1 − c²) as wide. Directions
// come from the points half_width before and after the ring. Nothing with fewer than two points.
void place_rings(std::span<const StrokePoint> points, float half_width, uint32_t body_segments,
                 Workspace& workspace);

// Indices joining `ring_count` rings of `across` vertices each (ring-major) into quads.
void join_rings(uint32_t ring_count, uint32_t across, std::vector<uint32_t>& indices);

}  // namespace scrivel::ribbon
