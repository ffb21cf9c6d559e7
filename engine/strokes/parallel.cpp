#include "strokes/parallel.h"

#include <algorithm>
#include <cmath>

namespace scrivel::parallel {

void expand(std::span<const StrokePoint> points, const std::optional<ParallelStrokes>& group,
            std::vector<std::vector<StrokePoint>>& copies) {
  const bool alone = !group || group->count <= 1 || group->spacing == 0;
  const uint32_t count = alone ? 1 : std::min(group->count, kMaxCopies);
  copies.resize(count);
  for (std::vector<StrokePoint>& copy : copies) copy.assign(points.begin(), points.end());
  if (alone || points.empty()) return;
  // Where the path gives no direction the previous normal stays; before any, copies coincide.
  float nx = 0, ny = 0;
  const size_t last = points.size() - 1;
  for (size_t i = 0; i < points.size(); ++i) {
    const StrokePoint& a = points[i == 0 ? 0 : i - 1];
    const StrokePoint& b = points[std::min(i + 1, last)];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length >= 0.001f) {
      nx = -dy / length;
      ny = dx / length;
    }
    for (uint32_t k = 0; k < count; ++k) {
      const float offset = group->spacing * (float(k) - float(count - 1) / 2);
      copies[k][i].x += offset * nx;
      copies[k][i].y += offset * ny;
    }
  }
}

}  // namespace scrivel::parallel
