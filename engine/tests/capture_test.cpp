/*
 * Tests for the helpers that turn raw pen samples into stroke points. map_pressure runs
 * apply_sensitivity first and then the brush's smoothstep curve. stabilization_factor chooses how
 * far stabilize moves towards a new sample, accept_sample decides whether a sample is added to the
 * live point list, and committed_points filters that list when the stroke ends.
 */
#include "strokes/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace scrivel::capture {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PressureMappingTest, SensitivityShapesPressure) {
  // Sensitivity 0.25 maps pressure 1 to 0.5 and pressure 0 to 0.0625.
  EXPECT_FLOAT_EQ(apply_sensitivity(1.0f, 0.25f), 0.5f);
  EXPECT_FLOAT_EQ(apply_sensitivity(0.0f, 0.25f), 0.0625f);
  // Neutral sensitivity leaves even out-of-range pressure alone; elsewhere it is clamped first.
  EXPECT_FLOAT_EQ(apply_sensitivity(0.5f, 1.3f), 1.3f);
  EXPECT_FLOAT_EQ(apply_sensitivity(0.5005f, 0.3f), 0.3f);
  // Away from the neutral setting, pressure 1.3 is clamped to 1 first, and 1 then maps to 1.
  EXPECT_FLOAT_EQ(apply_sensitivity(1.0f, 1.3f), 1.0f);
}

TEST(PressureMappingTest, BrushCurveIsSmoothstepBetweenPoints) {
  const std::vector<PressurePoint> curve{{0, 0}, {0.5f, 0.4f}, {1, 1}};
  // Half-way along the first segment smoothstep gives half of 0.4.
  EXPECT_FLOAT_EQ(apply_brush_curve(curve, 0.25f), 0.2f);
  // A quarter of the way: t² (3 − 2t) = 0.15625.
  EXPECT_NEAR(apply_brush_curve(curve, 0.125f), 0.4f * 0.15625f, 1e-6f);
  // 0.75 lies half-way along the second segment, where smoothstep gives 0.5, so 0.4 + 0.6 × 0.5 =
  // 0.7; inputs outside the curve clamp to its end values.
  EXPECT_NEAR(apply_brush_curve(curve, 0.75f), 0.7f, 1e-6f);
  EXPECT_FLOAT_EQ(apply_brush_curve(curve, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(apply_brush_curve(curve, 2.0f), 1.0f);

  // A repeated x makes a zero-length segment. Inputs below the first x give the first y and inputs
  // past the last x give the last y, a single point is a constant, and an empty curve returns the
  // pressure unchanged.
  const std::vector<PressurePoint> raised{{0.2f, 0.3f}, {0.2f, 0.9f}, {0.8f, 0.95f}};
  EXPECT_FLOAT_EQ(apply_brush_curve(raised, 0.1f), 0.3f);  // below the first x: first y
  EXPECT_FLOAT_EQ(apply_brush_curve(raised, 0.9f), 0.95f);
  EXPECT_FLOAT_EQ(apply_brush_curve(std::vector<PressurePoint>{{0.5f, 0.7f}}, 0.1f), 0.7f);
  EXPECT_FLOAT_EQ(apply_brush_curve({}, 0.42f), 0.42f);
}

TEST(PressureMappingTest, SensitivityComesBeforeTheCurve) {
  const std::optional<std::vector<PressurePoint>> curve{{{0, 0}, {0.5f, 0.4f}, {1, 1}}};
  // Sensitivity 1 turns 0.0625 into 0.25, which the curve turns into 0.2.
  EXPECT_FLOAT_EQ(map_pressure(1.0f, curve, 0.0625f), 0.2f);
  EXPECT_FLOAT_EQ(map_pressure(0.5f, std::nullopt, 0.3f), 0.3f);
  // A NaN pressure comes out as NaN rather than being clamped to a number.
  EXPECT_TRUE(std::isnan(map_pressure(1.0f, curve, kNaN)));
}

TEST(StabilizationTest, FactorFollowsTheSetting) {
  // A setting of 4 gives 1/3, and 23 or more gives the floor of 0.08; an unset, zero, negative or
  // NaN setting gives 1, which means no smoothing.
  EXPECT_FLOAT_EQ(stabilization_factor(4.0f), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(stabilization_factor(23.0f), 0.08f);
  EXPECT_FLOAT_EQ(stabilization_factor(1000.0f), 0.08f);
  for (std::optional<float> off : {std::optional<float>{}, std::optional<float>{0.0f},
                                   std::optional<float>{-2.0f}, std::optional<float>{kNaN}})
    EXPECT_FLOAT_EQ(stabilization_factor(off), 1.0f);

  const StrokePoint last{10, 10, 0.5f, 0, 0};
  const StrokePoint sample{40, 25, 0.9f, 1.2f, 0.3f};
  // With factor 1/3, x moves from 10 a third of the way to 40, reaching 20, and y moves from 10 to
  // 15.
  const StrokePoint moved = stabilize(last, sample, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(moved.x, 20);
  EXPECT_FLOAT_EQ(moved.y, 15);
  // Only the position is smoothed.
  EXPECT_EQ(moved.pressure, 0.9f);
  EXPECT_EQ(moved.tilt, 1.2f);
  EXPECT_EQ(moved.azimuth, 0.3f);
}

TEST(SampleAcceptanceTest, DropsSamplesWithinOneAndAHalfPixels) {
  std::vector<StrokePoint> points{{100, 100, 0.5f, 0, 0}};
  // A sample 1.5 pixels away is accepted, so the limit is inclusive, and accepting appends the
  // sample to `points`; a non-finite coordinate is always refused.
  EXPECT_FALSE(accept_sample(points, {101.4f, 100, 0.5f, 0, 0}));
  EXPECT_FALSE(accept_sample(points, {101, 101, 0.5f, 0, 0}));  // √2 ≈ 1.414
  EXPECT_TRUE(accept_sample(points, {101.5f, 100, 0.5f, 0, 0}));
  EXPECT_EQ(points.size(), 2u);
  EXPECT_FALSE(accept_sample(points, {kNaN, 200, 0.5f, 0, 0}));
  EXPECT_FALSE(accept_sample(points, {200, std::numeric_limits<float>::infinity(), 0.5f, 0, 0}));

  // NaN pressure, tilt and azimuth are replaced by 0.5, 0 and 0 when the point is stored.
  ASSERT_TRUE(accept_sample(points, {110, 100, kNaN, kNaN, kNaN}));
  EXPECT_EQ(points.back(), (StrokePoint{110, 100, 0.5f, 0, 0}));

  std::vector<StrokePoint> empty;
  EXPECT_TRUE(accept_sample(empty, {0, 0, 1, 0, 0}));
}

TEST(CommitPointsTest, ATapGrowsADotAndNonFinitePointsGo) {
  // A lone point gets a second point 0.75 further along both x and y to make a visible dot.
  // Non-finite points are removed before this check, so a mix leaving one finite point also gets
  // the dot, while a list with none left gives an empty result and a finite line is kept as it is.
  const std::vector<StrokePoint> tap{{50, 60, 0.7f, 1.0f, 0.2f}};
  const auto dot = committed_points(tap);
  ASSERT_EQ(dot.size(), 2u);
  EXPECT_EQ(dot[0], tap[0]);
  EXPECT_EQ(dot[1], (StrokePoint{50.75f, 60.75f, 0.7f, 1.0f, 0.2f}));

  const std::vector<StrokePoint> mixed{
      {kNaN, 1, 0.5f, 0, 0}, {5, 5, 0.5f, 0, 0}, {6, kNaN, 0.5f, 0, 0}};
  const auto kept = committed_points(mixed);
  ASSERT_EQ(kept.size(), 2u);  // the one finite point, then its tap dot
  EXPECT_EQ(kept[0].x, 5);

  EXPECT_TRUE(committed_points(std::vector<StrokePoint>{{kNaN, kNaN, 0.5f, 0, 0}}).empty());
  const std::vector<StrokePoint> line{{0, 0, 0.5f, 0, 0}, {10, 0, 0.5f, 0, 0}};
  EXPECT_EQ(committed_points(line), line);
}

}  // namespace
}  // namespace scrivel::capture
