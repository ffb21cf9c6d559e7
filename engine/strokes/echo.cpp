/*
 * Builds echo copies of a path. Copy 0 stays the input. Each later copy k takes five hashes keyed
 * by copy_key(k, seed): a rotation about the point centroid, a shift in x and y, and the phases of
 * a wobble along the normal. The wobble varies with the fraction of path length walked, so the
 * copies keep their shapes in every frame.
 */
#include "strokes/echo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"
#include "strokes/path_walk.h"

namespace scrivel::echo {
namespace {

constexpr double kPi = std::numbers::pi;

// The salts of a copy's five draws, fixed once: saved drawings depend on them.
constexpr uint32_t kRotationSalt = 0x1B873593u;
constexpr uint32_t kSlowPhaseSalt = 0xCC9E2D51u;
constexpr uint32_t kFastPhaseSalt = 0xE6546B64u;
constexpr uint32_t kShiftYSalt = 0x85EBCA6Bu;
constexpr uint32_t kShiftXSalt = 0xC2B2AE35u;

}  // namespace

uint32_t copy_key(uint32_t copy, uint32_t seed) {
  return ((copy * 0x9E3779B9u) ^ seed) * 0x9E3779B9u;
}

void expand(std::span<const StrokePoint> points, const std::optional<FrameEcho>& group,
            std::vector<std::vector<StrokePoint>>& copies) {
  const bool alone = !group || group->count <= 1 || points.size() < 2 || !(group->offset > 0) ||
                     !std::isfinite(group->offset);
  const uint32_t count = alone ? 1 : std::min(group->count, kMaxCopies);
  copies.resize(count);
  for (std::vector<StrokePoint>& copy : copies) copy.assign(points.begin(), points.end());
  if (alone) return;

  const double offset = group->offset;
  double cx = 0, cy = 0, total = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    cx += points[i].x;
    cy += points[i].y;
    if (i > 0) total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  }
  // The centroid is the mean of the points, not of the path length.
  cx /= double(points.size());
  cy /= double(points.size());
  const uint32_t seed = stroke_seed(points[0].x, points[0].y);
  for (uint32_t k = 1; k < count; ++k) {
    const uint32_t key = copy_key(k, seed);
    // The angle is up to offset·π/720 radians, which is offset/4 degrees; offset 8 gives up to
    // ±2°.
    const double angle = offset * (2 * double(salted_hash(key, kRotationSalt)) - 1) * kPi / 720;
    const double slow = salted_hash(key, kSlowPhaseSalt), fast = salted_hash(key, kFastPhaseSalt);
    const double shift_x = offset * (2 * double(salted_hash(key, kShiftXSalt)) - 1);
    const double shift_y = offset * (2 * double(salted_hash(key, kShiftYSalt)) - 1);
    const double c = std::cos(angle), s = std::sin(angle);
    path_walk::Normal normal;
    double along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (i > 0) along += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
      // When all points coincide, total is 0 and at stays 0 instead of dividing by zero.
      const double at = total > 0 ? along / total : 0;
      // Each call is handed the normal found for the previous point.
      normal = path_walk::local_normal(points, i, normal);
      // The weights 0.6 and 0.4 sum to 1, so the wobble stays within ±0.6·offset. It runs 1.3 and
      // 2.7 cycles over the path.
      const double wobble = 0.6 * offset *
                            (0.6 * std::sin(2 * kPi * (slow + 1.3 * at)) +
                             0.4 * std::sin(2 * kPi * (fast + 2.7 * at)));
      const double dx = points[i].x - cx, dy = points[i].y - cy;
      StrokePoint& p = copies[k][i];
      // The point is turned about the centroid, then shifted, then wobbled along its normal.
      p.x = float(c * dx - s * dy + cx + shift_x + wobble * normal.x);
      p.y = float(s * dx + c * dy + cy + shift_y + wobble * normal.y);
    }
  }
}

}  // namespace scrivel::echo
