/*
 * Turns raw stroke points into a filled, pressure-shaped outline. stroke_points first smooths the
 * input: each kept point moves a fraction of the way toward the next input point and records its
 * direction and the distance travelled. outline then offsets every smoothed point sideways on both
 * sides by a radius set by pressure and taper. It joins the two sides, with half-turn caps at any
 * untapered end, into one closed polygon. build_with_taper fills that polygon with
 * tess::fill_polygon. The Workspace vectors are scratch space that each call clears and refills.
 */
#include "strokes/envelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scrivel::envelope {
namespace {

float clamp_unit(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

// Half a turn and a hair, so the cap's last point lands just past the opposite side.
constexpr float kCapSweep = std::numbers::pi_v<float> + 0.0001f;
// Eight steps give nine cap points, which is why outline reserves 2·(kCapSteps + 1) extra slots.
constexpr int kCapSteps = 8;

// Nine points turning `from` about `centre` by half a turn, in steps of an eighth.
void append_cap(tess::Point centre, tess::Point from, std::vector<tess::Point>& out) {
  // Each cap point is the offset from centre rotated by k·sweep/8. At k = 0 it is `from` itself.
  // For a relative offset (1, 0), k = 8 gives about (−1, 0.0001), just across the centre.
  const float ox = from.x - centre.x, oy = from.y - centre.y;
  for (int k = 0; k <= kCapSteps; ++k) {
    const float angle = float(k) * kCapSweep / kCapSteps;
    const float c = std::cos(angle), s = std::sin(angle);
    out.push_back({centre.x + ox * c - oy * s, centre.y + ox * s + oy * c});
  }
}

}  // namespace

// Every point is compared with the first, not with its neighbour, so a slow drift counts as real
// pressure. For pressures 0.5, 0.505 and 0.512 the last differs by 0.012 and the result is false.
// Empty input also gives false.
bool should_simulate_pressure(std::span<const StrokePoint> points) {
  if (points.empty()) return false;
  const float first = points.front().pressure;
  return std::all_of(points.begin(), points.end(), [first](const StrokePoint& p) {
    return std::fabs(p.pressure - first) <= 0.01f;
  });
}

void stroke_points(std::span<const StrokePoint> points, float streamline,
                   std::vector<AugmentedPoint>& out) {
  out.clear();
  if (points.empty()) return;
  // t is how far each smoothed point moves toward the next input. Streamline 0 gives t = 1, so the
  // points follow the input exactly; streamline 1 gives 0.15; the default 0.3 gives 0.15 +
  // 0.7·0.85 = 0.745.
  const float t = 0.15f + (1 - streamline) * 0.85f;
  const StrokePoint& first = points.front();
  out.push_back({first.x, first.y, clamp_unit(first.pressure), 0, 0, 0, 0});
  float running_length = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    // The step starts from the last kept smoothed point, not from the previous input, so the lag
    // builds up along the path.
    const AugmentedPoint& previous = out.back();
    const float cx = previous.x + t * (points[i].x - previous.x);
    const float cy = previous.y + t * (points[i].y - previous.y);
    const float dx = cx - previous.x, dy = cy - previous.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // The negated test also drops NaN distances. A point that moves less than 0.01 is skipped,
    // together with its pressure.
    if (!(distance >= 0.01f)) continue;
    running_length += distance;
    out.push_back({cx, cy, clamp_unit(points[i].pressure), dx / distance, dy / distance, distance,
                   running_length});
  }
  // The first point has no direction of its own. Copying the second point's direction gives it a
  // usable sideways normal. outline never reads a lone point, because it returns when fewer than
  // two points are kept.
  if (out.size() >= 2) {
    out[0].dx = out[1].dx;
    out[0].dy = out[1].dy;
  }
}

void outline(std::span<const StrokePoint> points, const Options& options, Workspace& workspace,
             std::vector<tess::Point>& polygon) {
  polygon.clear();
  std::vector<AugmentedPoint>& pts = workspace.stroke_points;
  stroke_points(points, options.streamline, pts);
  // A stroke whose smoothed points all fall within 0.01 of the first keeps a single point, so it
  // yields an empty polygon.
  if (pts.size() < 2) return;

  const float size = options.size;
  const float thinning = std::clamp(options.thinning, 0.0f, 0.95f);
  // The spacing is squared once, so keep can compare squared distances without taking a square
  // root.
  const float min_spacing = size * options.smoothing;
  const float min_spacing_squared = min_spacing * min_spacing;
  const float total_length = pts.back().running_length;
  const float taper_start = options.taper_start, taper_end = options.taper_end;

  std::vector<tess::Point>& left = workspace.left;
  std::vector<tess::Point>& right = workspace.right;
  left.clear();
  right.clear();
  // keep drops a side point that lies within min_spacing of the last kept point on that side,
  // unless forced. NaN distances are dropped as well. The first call is always forced (i == 0), so
  // side.back() exists on every later call.
  const auto keep = [min_spacing_squared](std::vector<tess::Point>& side, tess::Point p,
                                          bool always) {
    if (!always) {
      const float dx = p.x - side.back().x, dy = p.y - side.back().y;
      if (!(dx * dx + dy * dy > min_spacing_squared)) return;
    }
    side.push_back(p);
  };

  float previous_pressure = pts.front().pressure;
  for (size_t i = 0; i < pts.size(); ++i) {
    const AugmentedPoint& p = pts[i];
    float pressure = p.pressure;
    if (options.simulate_pressure) {
      // With simulated pressure, speed is the step length over size, capped at 1, and pressure
      // averages the previous value with 1 − speed. With size 4 and previous 0.5, a step of 4
      // gives (0.5 + 0)/2 = 0.25. The first point (distance 0) gives (p0 + 1)/2.
      const float speed = std::min(p.distance / size, 1.0f);
      pressure = (previous_pressure + std::min(1 - speed, 1.0f)) / 2;
      previous_pressure = pressure;
    }
    // Pressure 0.5 gives size/2 at any thinning. With thinning 0.5, pressure 1 gives 0.75·size and
    // pressure 0 gives 0.25·size.
    float radius = size * (0.5f - thinning * (0.5f - pressure));
    // This floor keeps a radius that is NaN, zero or negative (for example from a non-positive
    // size) from collapsing the sides. The taper below can still shrink the radius under it, down
    // to 0 at a tapered first point.
    if (!std::isfinite(radius) || radius < 0.01f) radius = 0.01f;
    float taper = 1;
    // Each taper is a linear ramp over its length in px. With taper_start 10, a point 5 px along
    // the path gets half its radius. The end taper uses the length still remaining.
    if (taper_start > 0) taper = std::min(taper, std::min(p.running_length / taper_start, 1.0f));
    if (taper_end > 0)
      taper = std::min(taper, std::min((total_length - p.running_length) / taper_end, 1.0f));
    radius *= taper;

    // The first and last side points are always kept, so the outline reaches both ends of the
    // stroke.
    const bool always = i == 0 || i + 1 == pts.size();
    // The left point is offset along (dy, −dx) and the right point along the opposite normal, each
    // by the radius.
    keep(left, {p.x + radius * p.dy, p.y - radius * p.dx}, always);
    keep(right, {p.x - radius * p.dy, p.y + radius * p.dx}, always);
  }

  // Room for both sides plus two nine-point caps.
  polygon.reserve(left.size() + right.size() + 2 * (kCapSteps + 1));
  const tess::Point first{pts.front().x, pts.front().y}, last{pts.back().x, pts.back().y};
  // Polygon order: the start cap from left.front(), the left side forward, the end cap from
  // right.back(), then the right side backward to close the ring.
  if (taper_start <= 0) append_cap(first, left.front(), polygon);
  polygon.insert(polygon.end(), left.begin(), left.end());
  if (taper_end <= 0) append_cap(last, right.back(), polygon);
  polygon.insert(polygon.end(), right.rbegin(), right.rend());
}

void build_with_taper(std::span<const StrokePoint> points, const Options& options,
                      Workspace& workspace, std::vector<tess::Point>& outline_buffer,
                      tess::Mesh& mesh) {
  mesh.clear();
  outline(points, options, workspace, outline_buffer);
  // Fewer than three points enclose no area, so the mesh stays cleared.
  if (outline_buffer.size() < 3) return;
  // A failed fill clears whatever the tessellator wrote, so callers only ever get a complete mesh
  // or an empty one.
  if (tess::fill_polygon(outline_buffer, workspace.tess, mesh) != tess::TessStatus::kOk)
    mesh.clear();
}

}  // namespace scrivel::envelope
