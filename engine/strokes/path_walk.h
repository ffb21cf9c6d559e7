// Two ways of going along a stroke's points that several builders share: the local normal at a
// point, and the dab walk that places marks at equal steps of arc length.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "data/document.h"

namespace scrivel::path_walk {

struct Normal {
  float x = 0, y = 0;
};

// The normal at point i: the direction from point i − 1 (point 0 for the first) to point i + 1
// (the last point for the last), turned left. Where that direction is shorter than 0.001 px the
// previous normal stays, so pass the normal of point i − 1 (zero before any).
inline Normal local_normal(std::span<const StrokePoint> points, size_t i, Normal previous) {
  const size_t last = points.size() - 1;
  const StrokePoint& a = points[i == 0 ? 0 : i - 1];
  const StrokePoint& b = points[std::min(i + 1, last)];
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length >= 0.001f) || !std::isfinite(length)) return previous;
  return {-dy / length, dx / length};
}

// One place of the dab walk: segment `segment` from points[segment] to points[segment + 1], of
// `length` px in the unit direction (dx, dy), at `distance` px from its start.
struct DabPlace {
  size_t segment = 0;
  float distance = 0, length = 0, dx = 0, dy = 0;
  float fraction() const { return distance / length; }
};

// The dab walk: segments shorter than 0.001 px (or not finite) are skipped; a cursor starts at 0
// on the first segment, a dab sits at every cursor ≤ the segment's length, the cursor grows by
// `step`, and what is left over carries into the next segment. Calls visit(place) for at most
// `max_dabs` dabs; `step` must be at least 1 (callers widen it for long paths, so the dabs still
// reach the end).
template <class Visit>
void walk_dabs(std::span<const StrokePoint> points, float step, uint32_t max_dabs, Visit&& visit) {
  float cursor = 0;
  uint32_t placed = 0;
  for (size_t i = 0; i + 1 < points.size() && placed < max_dabs; ++i) {
    const StrokePoint& a = points[i];
    const StrokePoint& b = points[i + 1];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length >= 0.001f) || !std::isfinite(length)) continue;
    const float dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
    for (; cursor <= length && placed < max_dabs; cursor += step, ++placed)
      visit(DabPlace{i, cursor, length, dx, dy});
    cursor -= length;
  }
}

// The length the dab walk steps along (finite segments of at least 0.001 px).
inline float walked_length(std::span<const StrokePoint> points) {
  double length = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const float segment = std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    if (segment >= 0.001f && std::isfinite(segment)) length += segment;
  }
  return float(length);
}

// A step of at least `step` and 1 px, widened so that `max_dabs` dabs span the whole path.
inline float bounded_step(std::span<const StrokePoint> points, float step, uint32_t max_dabs) {
  if (!std::isfinite(step)) step = 1;
  return std::max({1.0f, step, walked_length(points) / float(std::max(max_dabs, 1u))});
}

}  // namespace scrivel::path_walk
