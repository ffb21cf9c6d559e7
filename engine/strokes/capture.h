// The sample rules of stroke capture: pressure mapping, stabilisation, the acceptance distance,
// the raw end point and the tap dot. Pure functions over canvas samples, so the engine's touch
// entry points stay thin and every rule is testable on its own.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "data/document.h"

namespace scrivel::capture {

// Samples closer than 1.5 px to the last accepted point add nothing but cost.
inline constexpr float kMinSampleDistanceSquared = 2.25f;
// The second point of a tap, so that a single touch still leaves a dot.
inline constexpr float kTapDotOffset = 0.75f;

// Pen pressure shaped by the user's sensitivity s (0.5 neutral): p^(2^(1 − 2s)).
float apply_sensitivity(float sensitivity, float pressure);

// The brush's own response: smoothstep between the points of `curve` (ascending x); the ends hold
// the first and last y. An empty curve leaves the pressure unchanged.
float apply_brush_curve(std::span<const PressurePoint> curve, float pressure);

// Sensitivity first, then the brush curve when the brush has one. A non-finite pressure is
// passed through for the sample rules to replace.
float map_pressure(float sensitivity, const std::optional<std::vector<PressurePoint>>& curve,
                   float pressure);

// How far a sample moves towards the pointer: 1/(0.5·s + 1), at least 0.08; 1 (no smoothing)
// when stabilisation is absent, not positive or not finite.
float stabilization_factor(std::optional<float> stabilization);

// The sample position pulled from `last` towards `sample` by `factor`; pressure, tilt and azimuth
// are the sample's own.
StrokePoint stabilize(const StrokePoint& last, const StrokePoint& sample, float factor);

// Non-finite pressure becomes 0.5, non-finite tilt and azimuth 0.
StrokePoint with_sample_defaults(StrokePoint sample);

// Appends the sample unless its position is not finite or it lies closer than 1.5 px to the last
// point; true when it was appended.
bool accept_sample(std::vector<StrokePoint>& points, const StrokePoint& sample);

// The points a stroke is committed with: only those with finite x and y, and a tap (one point)
// grows a second point 0.75 px down and right. Empty when no point is finite.
std::vector<StrokePoint> committed_points(std::span<const StrokePoint> points);

}  // namespace scrivel::capture
