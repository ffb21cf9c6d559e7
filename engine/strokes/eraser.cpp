/*
 * Builds the soft eraser's geometry. eraser_blur turns width and hardness into a feather radius.
 * eraser_ribbon lets ribbon::place_rings refill the workspace with rings along the path, then lays
 * 17 vertices across each ring, with coverage falling from the solid core to the rim.
 * ribbon::join_rings then connects consecutive rings into triangles.
 */
#include "strokes/eraser.h"

#include <algorithm>
#include <cmath>

namespace scrivel::soft_eraser {
namespace {

constexpr uint32_t kVerticesAcross = 17;
constexpr uint32_t kMaxBodySegments = 6000;

float smoothstep_unit(float t) {
  return t * t * (3 - 2 * t);
}

}  // namespace

float eraser_blur(float width, float hardness) {
  const float blur = width * (1 - hardness) * 0.35f;
  if (!std::isfinite(blur)) return 40;
  return std::min(blur, 40.0f);
}

void eraser_ribbon(std::span<const StrokePoint> points, float width, float blur,
                   ribbon::Workspace& workspace, Mesh<StrokeVertex>& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  if (points.size() < 2 || !std::isfinite(width) || !std::isfinite(blur)) return;
  const float radius = width / 2 + 1.5f * blur;
  if (!(radius > 0)) return;
  // The core is a fraction of the radius. For width 10 and blur 1 the radius is 6.5 and the core
  // is 3.5/6.5 ≈ 0.54. The 0.99 cap keeps 1 − core from being zero below.
  const float core = std::min(std::max(width / 2 - 1.5f * blur, 0.0f) / radius, 0.99f);
  const float length = ribbon::path_length(points);
  if (!std::isfinite(length)) return;
  // There is about one segment per radius of path, with radii under 0.5 counted as 0.5, clamped to
  // between 1 and 6000 segments.
  const float segments = std::trunc(length / std::max(radius, 0.5f));
  const uint32_t body_segments = uint32_t(std::clamp(segments, 1.0f, float(kMaxBodySegments)));
  ribbon::place_rings(points, radius, body_segments, workspace);

  mesh.vertices.reserve(workspace.rings.size() * kVerticesAcross);
  for (const ribbon::Ring& ring : workspace.rings) {
    for (uint32_t k = 0; k < kVerticesAcross; ++k) {
      // u runs from −1 to 1, with u = 0 at k = 8. Coverage is 1 wherever |u| ≤ core and falls by
      // smoothstep to 0 at the rim.
      const float u = -1 + 2 * float(k) / float(kVerticesAcross - 1);
      const float coverage =
          smoothstep_unit(std::clamp((1 - std::fabs(u)) / (1 - core), 0.0f, 1.0f));
      mesh.vertices.push_back({ring.x + ring.nx * u * ring.half_width,
                               ring.y + ring.ny * u * ring.half_width, 1, 1, 1, coverage});
    }
  }
  ribbon::join_rings(uint32_t(workspace.rings.size()), kVerticesAcross, mesh.indices);
}

}  // namespace scrivel::soft_eraser
