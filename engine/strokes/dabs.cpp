/*
 * Places untextured dabs along a path. path_walk::walk_dabs calls back with each place, and
 * next_dab turns it into a centre, pressure and size. It draws from one Mulberry32 seeded from the
 * seed point, so the same seed point gives the same dabs in every frame. round_dabs appends one
 * circle instance per dab. square_dabs adds a turned square per dab to one path, which is filled
 * once at the end.
 */
#include "strokes/dabs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"
#include "strokes/path_walk.h"

namespace scrivel::dabs {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Where a dab sits and how big it is; the draws of the stroke's generator in a fixed order:
// the sideways scatter (only when the brush scatters), then the size.
struct Dab {
  float x = 0, y = 0, pressure = 0, size = 1;
};

Dab next_dab(std::span<const StrokePoint> points, const path_walk::DabPlace& place, float width,
             const BrushRender& brush, Mulberry32& rng) {
  const StrokePoint& a = points[place.segment];
  const StrokePoint& b = points[place.segment + 1];
  Dab dab;
  // Pressure is interpolated linearly between the segment's two end points by the place's fraction
  // along it.
  dab.pressure = a.pressure + (b.pressure - a.pressure) * place.fraction();
  const float scatter = width * brush.scatter.value_or(0);
  float offset = 0;
  // The scatter draw is taken only when scatter is positive, so a brush without scatter uses one
  // draw fewer per dab.
  if (scatter > 0) offset = scatter * (2 * rng.next() - 1);
  // Example: sizeJitter 0.2 with a draw of 0.75 gives 1 + 0.2·0.5 = 1.1.
  float size = 1 + brush.sizeJitter.value_or(0) * (2 * rng.next() - 1);
  if (!std::isfinite(size)) size = 0.1f;
  // The 0.1 floor keeps a large jitter from giving zero or negative sizes.
  dab.size = std::max(size, 0.1f);
  // The centre moves place.distance along (dx, dy) from the segment start, then the scatter offset
  // along the perpendicular (−dy, dx).
  dab.x = a.x + place.dx * place.distance - place.dy * offset;
  dab.y = a.y + place.dy * place.distance + place.dx * offset;
  return dab;
}

float step_of(float width, const BrushRender& brush) {
  // With the default spacing of 0.3, width 10 asks for a 3 px step before bounded_step bounds it.
  return width * brush.spacing.value_or(0.3f);
}

}  // namespace

void round_dabs(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
                const BrushRender& brush, const Color& color, float opacity, uint32_t max_dabs,
                std::vector<CircleInstance>& out) {
  out.clear();
  if (points.empty() || max_dabs == 0 || !std::isfinite(width)) return;
  const float alpha = color.a * opacity * brush.opacityMultiplier;
  const auto circle = [&](float x, float y, float radius) {
    out.push_back({x, y, radius, 0, color.r, color.g, color.b, alpha});
  };
  if (points.size() == 1) {
    // A single point uses no generator draws, so the scatter and size jitter do not apply to it.
    circle(points[0].x, points[0].y, width * points[0].pressure / 2);
    return;
  }
  Mulberry32 rng(stroke_seed(seed_point.x, seed_point.y));
  // The step is passed through bounded_step with max_dabs, the same bound the walk is given.
  const float step = path_walk::bounded_step(points, step_of(width, brush), max_dabs);
  path_walk::walk_dabs(points, step, max_dabs, [&](const path_walk::DabPlace& place) {
    const Dab dab = next_dab(points, place, width, brush, rng);
    circle(dab.x, dab.y, width * dab.pressure * dab.size / 2);
  });
}

void square_dabs(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
                 const BrushRender& brush, SquareWorkspace& workspace, tess::Mesh& mesh) {
  mesh.clear();
  workspace.path.clear();
  if (points.size() < 2 || !std::isfinite(width)) return;
  Mulberry32 rng(stroke_seed(seed_point.x, seed_point.y));
  const float angle_jitter = brush.angleJitter.value_or(0);
  const float step = path_walk::bounded_step(points, step_of(width, brush), kMaxSquares);
  path_walk::walk_dabs(points, step, kMaxSquares, [&](const path_walk::DabPlace& place) {
    const Dab dab = next_dab(points, place, width, brush, rng);
    const float half = width * dab.pressure * dab.size / 2;
    // The angle draw comes after the size draw and advances the generator.
    const float angle = angle_jitter > 0 ? angle_jitter * kTwoPi * rng.next() : 0.0f;
    const float c = std::cos(angle) * half, s = std::sin(angle) * half;
    // Corners (±1, ±1)·half turned by the angle, in one turning direction.
    workspace.path.move_to(dab.x - c + s, dab.y - s - c);
    workspace.path.line_to(dab.x + c + s, dab.y + s - c);
    workspace.path.line_to(dab.x + c - s, dab.y + s + c);
    workspace.path.line_to(dab.x - c - s, dab.y - s + c);
    workspace.path.close();
  });
  // The squares are filled together at tolerance 0.1. Any status other than kOk leaves an empty
  // mesh rather than a partial one.
  if (tess::fill_path(workspace.path, 0.1f, workspace.tess, mesh) != tess::TessStatus::kOk)
    mesh.clear();
}

}  // namespace scrivel::dabs
