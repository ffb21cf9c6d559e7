#include "strokes/bristles.h"

#include <algorithm>
#include <cmath>

#include "data/random.h"
#include "strokes/path_walk.h"

namespace scrivel::bristle {

void build(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
           uint32_t count, Workspace& workspace, tess::Mesh& mesh) {
  mesh.clear();
  workspace.hair_points.clear();
  workspace.hair_ends.clear();
  if (points.size() < 2 || count == 0 || !std::isfinite(width)) return;
  count = std::min(count, kMaxBristles);
  const auto end_hair = [&] {
    const uint32_t end = uint32_t(workspace.hair_points.size());
    if (end > (workspace.hair_ends.empty() ? 0 : workspace.hair_ends.back()))
      workspace.hair_ends.push_back(end);
  };
  // One generator for the whole brush, drawn in this order for each bristle in turn: its offset,
  // its gap probability, then one draw per point it walks.
  Mulberry32 rng(stroke_seed(seed_point.x, seed_point.y));
  for (uint32_t b = 0; b < count; ++b) {
    const float across = count == 1 ? 0.0f : float(b) / float(count - 1) - 0.5f;
    const float offset = width * across + width * (rng.next() - 0.5f) * 0.12f;
    const float gap = 2 * std::fabs(across) * 0.07f + 0.01f + 0.03f * rng.next();
    for (size_t i = 0; i < points.size(); ++i) {
      const path_walk::Normal normal = path_walk::local_normal(points, i, {});
      // A point where the path gives no direction neither breaks nor carries the hair.
      if (normal.x == 0 && normal.y == 0) continue;
      if (rng.next() < gap) {
        end_hair();
        continue;
      }
      const float reach = offset * std::clamp(points[i].pressure, 0.0f, 1.0f);
      workspace.hair_points.push_back(
          {points[i].x + reach * normal.x, points[i].y + reach * normal.y});
    }
    end_hair();
  }
  if (workspace.hair_points.empty()) return;
  const tess::StrokeStyle style{.width = 1,
                                .cap = tess::LineCap::kRound,
                                .join = tess::LineJoin::kRound,
                                .miter_limit = 4,
                                .tolerance = 0.1f};
  if (tess::stroke_polylines(workspace.hair_points, workspace.hair_ends, style, workspace.tess,
                             mesh) != tess::TessStatus::kOk)
    mesh.clear();
}

}  // namespace scrivel::bristle
