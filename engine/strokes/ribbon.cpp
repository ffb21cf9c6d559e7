/*
 * Builds the skeleton of a soft ribbon: rings placed by arc length, then triangle indices that
 * join them. place_rings first writes cumulative arc lengths into the workspace. sample_at then
 * finds positions in those lengths by binary search, so the rings fall evenly by length and not by
 * point count. join_rings assumes the caller lays out `across` vertices per ring, ring after ring,
 * in the order of workspace.rings. The workspace vectors are reused between calls so that rebuilds
 * do not allocate.
 */
#include "strokes/ribbon.h"

#include <algorithm>
#include <cmath>

namespace scrivel::ribbon {
namespace {

// A path position plus the segment it lies on and how far along that segment.
struct Sample {
  float x, y;
  uint32_t segment;
  float fraction;
};

// The point at arc length s (clamped to the path).
Sample sample_at(std::span<const StrokePoint> points, std::span<const float> cumulative, float s) {
  // Needs at least two points and matching cumulative lengths; place_rings returns early
  // otherwise.
  const float length = cumulative.back();
  s = std::clamp(s, 0.0f, length);
  // The first point whose arc length exceeds s ends the segment holding s.
  const auto upper = std::upper_bound(cumulative.begin(), cumulative.end(), s);
  size_t end = size_t(upper - cumulative.begin());
  // At s = length, upper_bound returns the end; the clamp maps that to the last segment.
  end = std::clamp<size_t>(end, 1, points.size() - 1);
  const size_t start = end - 1;
  const float span = cumulative[end] - cumulative[start];
  // A zero span gives t 0 instead of a division by zero.
  const float t = span > 0 ? std::clamp((s - cumulative[start]) / span, 0.0f, 1.0f) : 0.0f;
  const StrokePoint& a = points[start];
  const StrokePoint& b = points[end];
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, uint32_t(start), t};
}

}  // namespace

float path_length(std::span<const StrokePoint> points) {
  // Summed in double so long paths lose less precision.
  double length = 0;
  for (size_t i = 1; i < points.size(); ++i)
    length +=
        std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
  return float(length);
}

void place_rings(std::span<const StrokePoint> points, float half_width, uint32_t body_segments,
                 Workspace& workspace) {
  std::vector<Ring>& rings = workspace.rings;
  rings.clear();
  if (points.size() < 2) return;
  std::vector<float>& cumulative = workspace.cumulative;
  cumulative.resize(points.size());
  cumulative[0] = 0;
  for (size_t i = 1; i < points.size(); ++i)
    cumulative[i] = cumulative[i - 1] +
                    std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  const float length = cumulative.back();
  // At least one segment, so the spacing division below never divides by zero.
  body_segments = std::max<uint32_t>(body_segments, 1);
  // Exactly body_segments + 1 body rings plus kCapRings at each end.
  rings.reserve(body_segments + 1 + 2 * kCapRings);

  float nx = 0, ny = 1;  // kept where the path gives no direction
  const auto body_ring = [&](float s) {
    const Sample centre = sample_at(points, cumulative, s);
    // Both neighbours are clamped to the path, so near the ends the direction comes from a shorter
    // span.
    const Sample before = sample_at(points, cumulative, s - half_width);
    const Sample after = sample_at(points, cumulative, s + half_width);
    const float dx = after.x - before.x, dy = after.y - before.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d >= 0.001f) {
      nx = -dy / d;
      ny = dx / d;
    }
    return Ring{centre.x, centre.y, nx, ny, half_width, centre.segment, centre.fraction};
  };
  const auto cap_ring = [half_width](const Ring& end, float c, float outward) {
    // Along the path is the normal turned right.
    const float tx = end.ny * outward, ty = -end.nx * outward;
    Ring ring = end;
    ring.x += tx * c * half_width;
    ring.y += ty * c * half_width;
    // Example: c 0.6 gives 0.8 of the half-width, and c 1 gives 0, a point at the tip.
    ring.half_width = half_width * std::sqrt(std::max(1 - c * c, 0.0f));
    return ring;
  };

  // The body first, so the start cap can take the first body ring's direction.
  const Ring first = body_ring(0);
  for (uint32_t j = 0; j < kCapRings; ++j)
    rings.push_back(cap_ring(first, float(kCapRings - j) / kCapRings, -1));
  for (uint32_t i = 0; i <= body_segments; ++i)
    rings.push_back(body_ring(length * float(i) / float(body_segments)));
  // The last body ring, since no cap rings have been added after it yet.
  const Ring last = rings.back();
  for (uint32_t j = 1; j <= kCapRings; ++j)
    rings.push_back(cap_ring(last, float(j) / kCapRings, 1));
}

void join_rings(uint32_t ring_count, uint32_t across, std::vector<uint32_t>& indices) {
  indices.clear();
  // Fewer than two rings, or fewer than two vertices across, make no quad.
  if (ring_count < 2 || across < 2) return;
  indices.reserve(size_t(ring_count - 1) * (across - 1) * 6);
  for (uint32_t r = 0; r + 1 < ring_count; ++r) {
    const uint32_t a = r * across, b = a + across;
    for (uint32_t k = 0; k + 1 < across; ++k) {
      // Two triangles per quad. Example: 20 rings of 3 vertices give 19·2·6 = 228 indices.
      indices.insert(indices.end(), {a + k, b + k, b + k + 1, a + k, b + k + 1, a + k + 1});
    }
  }
}

}  // namespace scrivel::ribbon
