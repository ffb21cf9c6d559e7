/*
 * Pure functions with no shared state that shape each pen sample and finish a stroke. Pressure
 * goes through map_pressure: first the sensitivity power in apply_sensitivity, then the brush's
 * smoothstep curve when one is given. Positions can be eased towards the pointer by stabilize,
 * using the factor from stabilization_factor. accept_sample drops non-finite or too-close samples
 * and fills in defaults. committed_points drops non-finite points and doubles a lone tap.
 */
#include "strokes/capture.h"

#include <algorithm>
#include <cmath>

namespace scrivel::capture {

float apply_sensitivity(float sensitivity, float pressure) {
  // The negated test also sends a NaN sensitivity here, returning the pressure unchanged. Example:
  // s = 1 gives exponent 2^−1 = 0.5, so 0.25 becomes 0.5; s = 0 gives exponent 2, so 0.5 becomes
  // 0.25.
  if (!(std::fabs(sensitivity - 0.5f) >= 0.001f)) return pressure;
  return std::pow(std::clamp(pressure, 0.0f, 1.0f), std::exp2(1.0f - 2.0f * sensitivity));
}

float apply_brush_curve(std::span<const PressurePoint> curve, float pressure) {
  if (curve.empty()) return pressure;
  const float x = std::clamp(pressure, 0.0f, 1.0f);
  if (x <= curve.front().x) return curve.front().y;
  if (x >= curve.back().x) return curve.back().y;
  for (size_t i = 0; i + 1 < curve.size(); ++i) {
    const PressurePoint a = curve[i], b = curve[i + 1];
    if (!(a.x <= x && x <= b.x)) continue;
    const float span = b.x - a.x;
    // A zero-width segment would divide by zero, so its midpoint value is used instead.
    const float t = span < 1e-6f ? 0.5f : (x - a.x) / span;
    // Smoothstep weight t²(3 − 2t). Example: a = (0.2, 0.1), b = (0.6, 0.9), x = 0.4 gives t =
    // 0.5, weight 0.5, y = 0.5.
    return a.y + (b.y - a.y) * t * t * (3 - 2 * t);
  }
  // Points out of order leave no segment around x.
  return curve.back().y;
}

float map_pressure(float sensitivity, const std::optional<std::vector<PressurePoint>>& curve,
                   float pressure) {
  if (!std::isfinite(pressure)) return pressure;  // the sample rules give it the default
  const float shaped = apply_sensitivity(sensitivity, pressure);
  return curve ? apply_brush_curve(*curve, shaped) : shaped;
}

float stabilization_factor(std::optional<float> stabilization) {
  if (!stabilization || !std::isfinite(*stabilization) || !(*stabilization > 0)) return 1;
  // Example: s = 2 gives 1/(1 + 1) = 0.5. From s = 23 on, the 0.08 floor holds.
  return std::clamp(1.0f / (*stabilization * 0.5f + 1.0f), 0.08f, 1.0f);
}

StrokePoint stabilize(const StrokePoint& last, const StrokePoint& sample, float factor) {
  StrokePoint out = sample;
  out.x = last.x + factor * (sample.x - last.x);
  out.y = last.y + factor * (sample.y - last.y);
  return out;
}

StrokePoint with_sample_defaults(StrokePoint sample) {
  if (!std::isfinite(sample.pressure)) sample.pressure = 0.5f;
  if (!std::isfinite(sample.tilt)) sample.tilt = 0;
  if (!std::isfinite(sample.azimuth)) sample.azimuth = 0;
  return sample;
}

bool accept_sample(std::vector<StrokePoint>& points, const StrokePoint& sample) {
  if (!std::isfinite(sample.x) || !std::isfinite(sample.y)) return false;
  if (!points.empty()) {
    const float dx = sample.x - points.back().x, dy = sample.y - points.back().y;
    // Squared distances avoid a square root; a sample 1 px away (1 < 2.25) is dropped.
    if (dx * dx + dy * dy < kMinSampleDistanceSquared) return false;
  }
  points.push_back(with_sample_defaults(sample));
  return true;
}

std::vector<StrokePoint> committed_points(std::span<const StrokePoint> points) {
  std::vector<StrokePoint> kept;
  kept.reserve(points.size() + 1);
  for (const StrokePoint& p : points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) kept.push_back(p);
  if (kept.size() == 1) {
    StrokePoint dot = kept.front();
    dot.x += kTapDotOffset;
    dot.y += kTapDotOffset;
    kept.push_back(dot);
  }
  return kept;
}

}  // namespace scrivel::capture
