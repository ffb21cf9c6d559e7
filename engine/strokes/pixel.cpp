/*
 * Draws the pixel brush as whole cells of a grid anchored at the canvas origin. cell_size picks
 * the cell side. rasterize intersects each row's centre line with the capsule around every segment
 * and merges the resulting intervals into sorted runs per row. glitch then shifts runs in place,
 * so it must run after rasterize. build_mesh emits one quad per run. The reach functions give the
 * padding the drawn cells can add beyond the points.
 */
#include "strokes/pixel.h"

#include <algorithm>
#include <cmath>

#include "data/random.h"
#include "strokes/pixel_dust.h"

namespace scrivel::pixel {
namespace {

// The x range on the line y = `y` within `radius` of the segment a–b (a capsule, so one interval).
bool capsule_slice(const StrokePoint& a, const StrokePoint& b, float radius, double y, double& lo,
                   double& hi) {
  // An empty interval to start; each end circle and the side band can widen it, and lo ≤ hi at the
  // end means the line meets the capsule.
  lo = INFINITY;
  hi = -INFINITY;
  const double r = radius;
  for (const StrokePoint* end : {&a, &b}) {
    const double dy = y - end->y;
    if (std::fabs(dy) > r) continue;
    // Half chord of an end circle at vertical offset dy: r = 5, dy = 3 gives 4.
    const double half = std::sqrt(r * r - dy * dy);
    lo = std::min(lo, end->x - half);
    hi = std::max(hi, end->x + half);
  }
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A segment of almost zero length is just its end circles.
  if (length > 1e-9) {
    const double ux = dx / length, uy = dy / length, ry = y - a.y;
    // Points (x, y) with 0 ≤ along ≤ length and |across| ≤ r, both linear in x.
    double band_lo = -INFINITY, band_hi = INFINITY;
    // Narrows the band to the x where min ≤ slope·(x − ax) + at_zero ≤ max. With no slope the
    // value is constant, so the band is either untouched or emptied.
    const auto limit = [&](double slope, double at_zero, double min, double max) {
      if (std::fabs(slope) < 1e-12) {
        if (at_zero < min || at_zero > max) band_lo = INFINITY;
        return;
      }
      double x0 = (min - at_zero) / slope, x1 = (max - at_zero) / slope;
      if (x0 > x1) std::swap(x0, x1);
      band_lo = std::max(band_lo, x0);
      band_hi = std::min(band_hi, x1);
    };
    // along = (x − ax)·ux + ry·uy; across = (x − ax)·uy − ry·ux, in terms of x − ax.
    limit(ux, ry * uy, 0, length);
    limit(uy, -ry * ux, -r, r);
    if (band_lo <= band_hi) {
      lo = std::min(lo, band_lo + a.x);
      hi = std::max(hi, band_hi + a.x);
    }
  }
  return lo <= hi;
}

}  // namespace

int32_t cell_size(float width, float cell_ratio, CanvasSize canvas) {
  const double floor_size =
      std::max(std::round(double(std::max(canvas.width, canvas.height)) / 64), 2.0);
  double size = std::round(double(width) * double(cell_ratio));
  // Example: a 2048 px canvas gives a floor of 32. Width 20 with ratio 2 gives 40, which is kept;
  // ratio 1 gives 20, below the floor, so round(width) = 20 is used. A NaN width makes both
  // roundings NaN, and the next line turns that into 2.
  if (!(size >= floor_size)) size = std::max(std::round(double(width)), 2.0);
  if (!std::isfinite(size)) size = 2;
  // A cell wider than the largest canvas shows the same as one that wide.
  return int32_t(std::min(size, double(2 * kMaxCanvasSide)));
}

void rasterize(std::span<const StrokePoint> points, float width, int32_t cell, CanvasSize canvas,
               Workspace& workspace, std::vector<Run>& runs) {
  runs.clear();
  std::vector<Run>& spans = workspace.spans;
  spans.clear();
  const float radius = width / 2;
  // Nothing for a zero, negative or non-finite radius or a non-positive cell.
  if (!(radius > 0) || !std::isfinite(radius) || cell <= 0) return;
  const double c = cell;
  // Cells on the canvas and one around it: a glitch moves runs by one cell.
  const int32_t last_row = int32_t(std::ceil(double(canvas.height) / c));
  const int32_t last_column = int32_t(std::ceil(double(canvas.width) / c));
  for (size_t i = 0; i < points.size(); ++i) {
    const StrokePoint& a = points[i];
    // The last point pairs with itself, so it adds a round dot and a single point still draws.
    const StrokePoint& b = points[std::min(i + 1, points.size() - 1)];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
      continue;
    const double top = std::min(a.y, b.y) - radius, bottom = std::max(a.y, b.y) + radius;
    // Rows whose centre (row + 0.5)·c lies within [top, bottom]. With c = 10, top 23 gives row 2
    // (centre 25), and bottom 47 gives row 4 (centre 45).
    const int32_t first_row = int32_t(std::max(std::ceil(top / c - 0.5), -1.0));
    const int32_t end_row = int32_t(std::min(std::floor(bottom / c - 0.5), double(last_row)));
    for (int32_t row = first_row; row <= end_row; ++row) {
      double lo, hi;
      if (!capsule_slice(a, b, radius, (row + 0.5) * c, lo, hi)) continue;
      // Columns are chosen the same way, by cell centre inside [lo, hi].
      const double first = std::max(std::ceil(lo / c - 0.5), -1.0);
      const double last = std::min(std::floor(hi / c - 0.5), double(last_column));
      if (first <= last) spans.push_back({row, int32_t(first), int32_t(last)});
    }
  }
  // Sorting by row, then by first column, lets the merge below compare only with the last run.
  std::sort(spans.begin(), spans.end(), [](const Run& x, const Run& y) {
    return x.row != y.row ? x.row < y.row : x.first < y.first;
  });
  for (const Run& span : spans) {
    // Overlapping or adjacent spans of one row merge: 3..5 followed by 6..8 becomes 3..8.
    if (!runs.empty() && runs.back().row == span.row && span.first <= runs.back().last + 1) {
      runs.back().last = std::max(runs.back().last, span.last);
    } else {
      runs.push_back(span);
    }
  }
}

void glitch(std::span<Run> runs, const Pixelate& pixelate, uint32_t seed, float t) {
  // A zero, negative or NaN glitch leaves every run in place.
  if (!(pixelate.glitch > 0)) return;
  const uint32_t step = pixel_loop_step(t, pixelate.glitchRate);
  const uint32_t loop_seed = (step * 0x9E3779B1u) ^ seed;
  for (Run& run : runs) {
    // Rows 2k and 2k + 1 share a band key, so they always shift together.
    const uint32_t band = uint32_t(run.row >> 1);
    const uint32_t key = band * 0x85EBCA6Bu;
    if (!(salted_hash(key, loop_seed * 0x9E3779B9u) < pixelate.glitch)) continue;
    // A second salt, independent of the first draw, picks left or right.
    const int32_t shift = salted_hash(key, (loop_seed ^ 20973u) * 0x9E3779B9u) < 0.5f ? -1 : 1;
    run.first += shift;
    run.last += shift;
  }
}

void append_quad(float x0, float y0, float x1, float y1, const Color& color, float alpha,
                 Mesh<StrokeVertex>& out) {
  // Indices are offset by the vertices already present, so quads can be appended to a filled mesh.
  const uint32_t base = uint32_t(out.vertices.size());
  out.vertices.push_back({x0, y0, color.r, color.g, color.b, alpha});
  out.vertices.push_back({x1, y0, color.r, color.g, color.b, alpha});
  out.vertices.push_back({x1, y1, color.r, color.g, color.b, alpha});
  out.vertices.push_back({x0, y1, color.r, color.g, color.b, alpha});
  for (const uint32_t corner : {0u, 1u, 2u, 2u, 3u, 0u}) out.indices.push_back(base + corner);
}

void build_mesh(std::span<const StrokePoint> points, uint32_t seed, float width,
                const Pixelate& pixelate, const Color& color, float opacity, float t,
                CanvasSize canvas, Workspace& workspace, std::vector<Run>& runs,
                Mesh<StrokeVertex>& out) {
  out.vertices.clear();
  out.indices.clear();
  const int32_t cell = cell_size(width, pixelate.cellRatio, canvas);
  rasterize(points, width, cell, canvas, workspace, runs);
  glitch(runs, pixelate, seed, t);
  const float alpha = std::clamp(opacity, 0.0f, 1.0f);
  const float c = float(cell);
  // Run row 2, columns 3..5 with c = 10 becomes the quad (30, 20)–(60, 30); last + 1 includes the
  // last cell's far edge.
  for (const Run& run : runs)
    append_quad(float(run.first) * c, float(run.row) * c, float(run.last + 1) * c,
                float(run.row + 1) * c, color, alpha, out);
}

float reach(const BrushRender& brush, float width, CanvasSize canvas, float amplitude) {
  if (!brush.pixelate) return 0;
  if (brush.pixelate->dust)
    return 0.8f * width +
           float(pixel_dust::cell_size(width, brush.pixelate->cellRatio, canvas)) * (2 + amplitude);
  // Example: cell 10 and amplitude 0.5 give 25 px.
  return float(cell_size(width, brush.pixelate->cellRatio, canvas)) * (2 + amplitude);
}

float reach_on_any_canvas(const BrushRender& brush, float width, float amplitude) {
  return std::max(reach(brush, width, {1, 1}, amplitude),
                  reach(brush, width, {kMaxCanvasSide, kMaxCanvasSide}, amplitude));
}

}  // namespace scrivel::pixel
