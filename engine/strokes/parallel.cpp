/*
 * Turns one path into `count` copies side by side: each copy starts as the points, and then each
 * point of copy k moves along the path's local normal. The offsets are centred on the path; with
 * count 3 and spacing 2 they are −2, 0 and 2, and an even count leaves no copy on the path itself.
 */
#include "strokes/parallel.h"

#include <algorithm>

#include "strokes/path_walk.h"

namespace scrivel::parallel {

void expand(std::span<const StrokePoint> points, const std::optional<ParallelStrokes>& group,
            std::vector<std::vector<StrokePoint>>& copies) {
  const bool alone = !group || group->count <= 1 || group->spacing == 0;
  const uint32_t count = alone ? 1 : std::min(group->count, kMaxCopies);
  copies.resize(count);
  for (std::vector<StrokePoint>& copy : copies) copy.assign(points.begin(), points.end());
  if (alone || points.empty()) return;
  // Where the path gives no direction the previous normal stays; before any, copies coincide.
  path_walk::Normal normal;
  for (size_t i = 0; i < points.size(); ++i) {
    normal = path_walk::local_normal(points, i, normal);
    for (uint32_t k = 0; k < count; ++k) {
      const float offset = group->spacing * (float(k) - float(count - 1) / 2);
      copies[k][i].x += offset * normal.x;
      copies[k][i].y += offset * normal.y;
    }
  }
}

}  // namespace scrivel::parallel
