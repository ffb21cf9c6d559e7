/*
 * Draws pixel dust: grid cells lit at random according to their distance from the path. Cells in
 * the core are dense, cells fade out to the stroke's edge, and a faint halo reaches 1.6 radii.
 * build_mesh first bounds the candidate cells and stores each cell's nearest segment distance. It
 * then hashes each cell's coordinates with the seed to decide whether the cell is lit, big (2 × 2)
 * and faint. Core cells use the fixed seed, while halo cells use a seed that changes with each
 * sparkle step. The core therefore stays put as the halo twinkles.
 */
#include "strokes/pixel_dust.h"

#include <algorithm>
#include <cmath>

#include "data/random.h"
#include "strokes/pixel.h"

namespace scrivel::pixel_dust {
namespace {

// The distance from (x, y) to the segment a–b.
double segment_distance(double x, double y, const StrokePoint& a, const StrokePoint& b) {
  // Projection onto the segment, clamped to its ends; a zero-length segment measures to a.
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length_squared = dx * dx + dy * dy;
  double along = 0;
  if (length_squared > 0)
    along = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length_squared, 0.0, 1.0);
  return std::hypot(x - (a.x + along * dx), y - (a.y + along * dy));
}

float smoothstep(float u) {
  return u * u * (3 - 2 * u);
}

// The chance that a cell at normalised distance d from the path is lit.
float lit_chance(float d, float density, float core) {
  // Example with core 0.5: d = 0.75 gives u = 0.5 and half the density, and d = 1.3 gives 0.05·0.5
  // = 0.025. Clamping core to 0.95 keeps 1 − core away from zero.
  if (d <= core) return density;
  if (d <= 1) return density * (1 - smoothstep(std::clamp((d - core) / (1 - core), 0.0f, 1.0f)));
  if (d <= 1.6f) return 0.05f * (1 - (d - 1) / 0.6f);
  return 0;
}

}  // namespace

int32_t cell_size(float width, float cell_ratio, CanvasSize canvas) {
  const double floor_size =
      std::max(std::round(double(std::max(canvas.width, canvas.height)) / 180), 2.0);
  // Example: an 1800 px canvas gives a floor of 10, so width 8 with ratio 1 gives 10. A NaN size
  // also fails the test and takes the floor.
  double size = std::round(double(width) * double(cell_ratio));
  if (!(size >= floor_size)) size = floor_size;
  return int32_t(std::min(size, double(2 * kMaxCanvasSide)));
}

void build_mesh(std::span<const StrokePoint> points, uint32_t seed, float width,
                const Pixelate& pixelate, const Color& color, float opacity, float t,
                CanvasSize canvas, Workspace& workspace, Mesh<StrokeVertex>& out) {
  out.vertices.clear();
  out.indices.clear();
  if (points.empty() || !pixelate.dust) return;
  const PixelDust& dust = *pixelate.dust;
  const float radius = width / 2;
  if (!(radius > 0) || !std::isfinite(radius)) return;
  const int32_t cell = cell_size(width, pixelate.cellRatio, canvas);
  // 1.6 radii is where lit_chance reaches 0, so no cell beyond it can light.
  const double c = cell, reach = 1.6 * double(radius);

  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const StrokePoint& p : points) {
    // One non-finite point draws nothing at all.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    min_x = std::min(min_x, double(p.x));
    min_y = std::min(min_y, double(p.y));
    max_x = std::max(max_x, double(p.x));
    max_y = std::max(max_y, double(p.y));
  }
  const double box_columns = std::floor((max_x + reach) / c) - std::floor((min_x - reach) / c) + 1;
  const double box_rows = std::floor((max_y + reach) / c) - std::floor((min_y - reach) / c) + 1;
  // The candidate count is taken before the box is cut to the canvas; too many cells, or a NaN
  // count, draws nothing.
  if (!(box_columns * box_rows <= double(kMaxCandidateCells))) return;
  // Cells beyond the canvas are never seen: the box is cut to it (and the 2 × 2 blocks reaching
  // in from one cell before it), which changes no cell that shows.
  const int32_t column0 = int32_t(std::max(std::floor((min_x - reach) / c), -1.0));
  const int32_t row0 = int32_t(std::max(std::floor((min_y - reach) / c), -1.0));
  const int32_t column1 =
      int32_t(std::min(std::floor((max_x + reach) / c), std::ceil(double(canvas.width) / c)));
  const int32_t row1 =
      int32_t(std::min(std::floor((max_y + reach) / c), std::ceil(double(canvas.height) / c)));
  if (column1 < column0 || row1 < row0) return;
  const size_t columns = size_t(column1 - column0 + 1), rows = size_t(row1 - row0 + 1);

  std::vector<float>& distances = workspace.distances;
  // Cells that no segment's box covers stay infinite and are skipped below.
  distances.assign(columns * rows, INFINITY);
  for (size_t i = 0; i < points.size(); ++i) {
    const StrokePoint& a = points[i];
    // The last point pairs with itself, so a single point still gets a round dot of dust.
    const StrokePoint& b = points[std::min(i + 1, points.size() - 1)];
    // Each segment updates only the cells of its own padded box, cut to the candidate box.
    const int32_t x0 = std::max(int32_t(std::floor((std::min(a.x, b.x) - reach) / c)), column0);
    const int32_t x1 = std::min(int32_t(std::floor((std::max(a.x, b.x) + reach) / c)), column1);
    const int32_t y0 = std::max(int32_t(std::floor((std::min(a.y, b.y) - reach) / c)), row0);
    const int32_t y1 = std::min(int32_t(std::floor((std::max(a.y, b.y) + reach) / c)), row1);
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        float& best = distances[size_t(y - row0) * columns + size_t(x - column0)];
        best = std::min(best, float(segment_distance((x + 0.5) * c, (y + 0.5) * c, a, b)));
      }
  }

  // With no sparkle rate the step is 0, so halo_seed equals seed and the halo holds still.
  const uint32_t step = dust.sparkleRate > 0 ? pixel_loop_step(t, dust.sparkleRate) : 0;
  const uint32_t halo_seed = seed ^ (step * 0x2545F491u);
  const float density = std::clamp(dust.density, 0.0f, 1.0f);
  const float core = std::clamp(dust.core, 0.0f, 0.95f);
  const float alpha = std::clamp(opacity, 0.0f, 1.0f);
  const float faint_alpha = std::clamp(0.45f * opacity, 0.0f, 1.0f);
  const float side = float(cell);
  for (int32_t y = row0; y <= row1; ++y)
    for (int32_t x = column0; x <= column1; ++x) {
      const float d = distances[size_t(y - row0) * columns + size_t(x - column0)];
      if (!(d <= reach)) continue;
      const uint32_t key =
          ((uint32_t(y) * 0x85EBCA77u) ^ (uint32_t(x) * 0x9E3779B1u)) * 0x85EBCA6Bu;
      const float spread = salted_hash(key, (seed ^ 19046u) * 0x9E3779B9u);
      // The hash jitters the distance by 1 + 0.35·(spread − 0.5), so the stroke's edge does not
      // follow a clean curve.
      const float normalised = d / radius * (1 + 0.35f * (spread - 0.5f));
      const float chance = lit_chance(normalised, density, core);
      // The core keeps its cells; the halo draws again at every sparkle step.
      const uint32_t decision = normalised <= dust.core || chance >= 1 ? seed : halo_seed;
      if (!(salted_hash(key, decision * 0x9E3779B9u) < chance)) continue;
      // Bigness always uses the fixed seed, so a cell's size never sparkles, only whether it is
      // lit and faint.
      const bool big = salted_hash(key, (seed ^ 2838u) * 0x9E3779B9u) < dust.big;
      const bool faint = salted_hash(key, (decision ^ 4455u) * 0x9E3779B9u) <
                         dust.light * (std::min(normalised, 1.0f) + 0.5f);
      // A big cell covers 2 × 2 cells from its own corner, overlapping its right and lower
      // neighbours.
      const float size = big ? 2 * side : side;
      pixel::append_quad(float(x) * side, float(y) * side, float(x) * side + size,
                         float(y) * side + size, color, faint ? faint_alpha : alpha, out);
    }
}

}  // namespace scrivel::pixel_dust
