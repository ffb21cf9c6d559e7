/*
 * Walks the segments adding up their lengths. Each time the total reaches segLength, the end point
 * of that segment moves sideways along the segment normal by a draw seeded from the first point,
 * and the count starts again.
 */
#include "strokes/discrete.h"

#include <cmath>

#include "data/random.h"

namespace scrivel::discrete {

void apply_discrete(std::span<const StrokePoint> points, const DiscreteEffect& effect,
                    std::vector<StrokePoint>& out) {
  out.assign(points.begin(), points.end());
  if (points.size() < 2 || !(effect.deviation >= 0.01f)) return;
  Mulberry32 random(stroke_seed(points[0].x, points[0].y));
  float travelled = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const StrokePoint& a = points[i - 1];
    const StrokePoint& b = points[i];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Near-zero or non-finite segments are skipped; they add no length and would divide by zero
    // below.
    if (!(length >= 0.001f)) continue;
    travelled += length;
    if (travelled < effect.segLength) continue;
    const float offset = effect.deviation * (2 * random.next() - 1);
    // The normal comes from the input points, so a point already moved does not tilt the next
    // segment's normal.
    out[i].x = b.x - offset * dy / length;
    out[i].y = b.y + offset * dx / length;
    travelled = 0;
  }
}

}  // namespace scrivel::discrete
