#include "strokes/shaggy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"
#include "strokes/path_walk.h"

namespace scrivel::shaggy {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

void build_instances(std::span<const StrokePoint> points, const StrokePoint& seed_point,
                     float width, const BrushRender& brush, const Color& color, float opacity,
                     float t, uint32_t max_dabs, std::vector<CircleInstance>& out) {
  out.clear();
  if (points.size() < 2 || !brush.shaggyLines || !std::isfinite(width)) return;
  const ShaggyLines& lines = *brush.shaggyLines;
  const uint32_t count = std::min(lines.count, kMaxLines);
  if (count == 0) return;
  const uint32_t per_line = max_dabs / count;
  const float step = path_walk::bounded_step(
      points, std::max(width * brush.spacing.value_or(0.15f), 1.5f), per_line);
  const float alpha = color.a * opacity * brush.opacityMultiplier;
  const float size_jitter = brush.sizeJitter.value_or(0);
  const uint32_t seed = stroke_seed(seed_point.x, seed_point.y);
  // The shiver's time term, the same for every disc; a time that is not finite holds still.
  const double shiver = std::isfinite(t) ? kTwoPi * double(t) * double(lines.jitterSpeed) : 0.0;
  for (uint32_t line = 0; line < count; ++line) {
    const float across = count == 1 ? 0.0f : float(line) / float(count - 1) - 0.5f;
    const float base = width * lines.spread * across;
    // The line's phase in one turn, so the per-disc sine runs in single precision.
    const float phase = float(std::fmod(kTwoPi * double(line) / double(count) + shiver, kTwoPi));
    Mulberry32 rng(7919u * line + seed);
    // Normals of the current segment's two ends, carried along as the walk moves on.
    size_t normals_of = SIZE_MAX;
    path_walk::Normal start, end;
    path_walk::walk_dabs(points, step, per_line, [&](const path_walk::DabPlace& place) {
      const size_t j = place.segment;
      if (normals_of != j) {
        start = path_walk::local_normal(points, j, end);
        end = path_walk::local_normal(points, j + 1, start);
        normals_of = j;
      }
      const float u = place.fraction();
      float size = 1 + size_jitter * (2 * rng.next() - 1);
      if (!std::isfinite(size)) size = 0.1f;
      size = std::max(size, 0.1f);
      const float p0 = std::clamp(points[j].pressure, 0.0f, 1.0f);
      const float p1 = std::clamp(points[j + 1].pressure, 0.0f, 1.0f);
      const float radius = size * width * (p0 + u * (p1 - p0)) / 2;
      const float offset =
          base + lines.jitterAmplitude * std::sin(phase + lines.jitterFrequency * (float(j) + u));
      // The normal between the ends, made unit again where the path turns.
      float nx = start.x + (end.x - start.x) * u, ny = start.y + (end.y - start.y) * u;
      const float length = std::sqrt(nx * nx + ny * ny);
      if (length >= 0.001f) {
        nx /= length;
        ny /= length;
      } else {
        nx = start.x;
        ny = start.y;
      }
      const StrokePoint& a = points[j];
      out.push_back({a.x + place.dx * place.distance + nx * offset,
                     a.y + place.dy * place.distance + ny * offset, radius, 0, color.r, color.g,
                     color.b, alpha});
    });
  }
}

}  // namespace scrivel::shaggy
