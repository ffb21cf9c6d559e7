#include "strokes/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace scrivel::envelope {
namespace {

double mesh_area(const tess::Mesh& mesh) {
  double area = 0;
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    const float* a = &mesh.positions[2 * mesh.indices[t]];
    const float* b = &mesh.positions[2 * mesh.indices[t + 1]];
    const float* c = &mesh.positions[2 * mesh.indices[t + 2]];
    area += 0.5 * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
                   (double(c[0]) - a[0]) * (double(b[1]) - a[1]));
  }
  return area;
}

struct Extent {
  float min_x, min_y, max_x, max_y;
};
Extent extent_of(const tess::Mesh& mesh) {
  Extent e{1e30f, 1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < mesh.positions.size(); i += 2) {
    e.min_x = std::min(e.min_x, mesh.positions[i]);
    e.max_x = std::max(e.max_x, mesh.positions[i]);
    e.min_y = std::min(e.min_y, mesh.positions[i + 1]);
    e.max_y = std::max(e.max_y, mesh.positions[i + 1]);
  }
  return e;
}

std::vector<StrokePoint> line(float x0, float x1, float step, float pressure) {
  std::vector<StrokePoint> points;
  for (float x = x0; x <= x1 + 1e-3f; x += step) points.push_back({x, 50, pressure, 0, 0});
  return points;
}

TEST(EnvelopeTest, ConstantPressureMeansMouseInput) {
  EXPECT_TRUE(should_simulate_pressure(line(0, 20, 2, 0.5f)));
  std::vector<StrokePoint> pen = line(0, 20, 2, 0.5f);
  pen[3].pressure = 0.509f;
  EXPECT_TRUE(should_simulate_pressure(pen));
  pen[7].pressure = 0.52f;
  EXPECT_FALSE(should_simulate_pressure(pen));
  EXPECT_FALSE(should_simulate_pressure({}));
}

TEST(EnvelopeTest, StreamlineLagsAndSkipsTinySteps) {
  std::vector<AugmentedPoint> out;
  const std::vector<StrokePoint> points{
      {0, 0, 0.2f, 0, 0}, {10, 0, 1.5f, 0, 0}, {7.455f, 0, 0.5f, 0, 0}, {10, 10, 0.5f, 0, 0}};
  stroke_points(points, 0.3f, out);
  // t = 0.745: the second point lags at 7.45; the third moves the candidate only 0.004 px…
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[1].x, 7.45f, 1e-5f);
  EXPECT_EQ(out[1].pressure, 1.0f);  // clamped
  EXPECT_EQ(out[0].dx, 1.0f);        // the first point takes the second's direction
  EXPECT_NEAR(out[1].running_length, 7.45f, 1e-5f);
  // …and the fourth is measured against the second.
  EXPECT_NEAR(out[2].x, 7.45f + 0.745f * 2.55f, 1e-4f);
  EXPECT_NEAR(out[2].y, 7.45f, 1e-4f);
  EXPECT_NEAR(out[2].running_length, out[1].running_length + out[2].distance, 1e-4f);
}

TEST(EnvelopeTest, AStraightStrokeIsABarWithSquareEnds) {
  // Thinning 0 gives a constant radius; the end caps fold back over the body, so the filled
  // area is the rectangle between the first and last smoothed points, once.
  const std::vector<StrokePoint> points = line(10, 210, 2, 0.8f);
  Options options;
  options.size = 12;
  options.thinning = 0;
  Workspace workspace;
  std::vector<tess::Point> outline_points;
  tess::Mesh mesh;
  build_with_taper(points, options, workspace, outline_points, mesh);
  ASSERT_FALSE(mesh.indices.empty());
  const float first = workspace.stroke_points.front().x, last = workspace.stroke_points.back().x;
  EXPECT_NEAR(mesh_area(mesh), (last - first) * 12.0, 0.5);
  const Extent e = extent_of(mesh);
  EXPECT_NEAR(e.max_y - e.min_y, 12, 1e-3);
  // The caps fold back over the body: nothing shows beyond the first and last points.
  EXPECT_NEAR(e.min_x, first, 0.01);
  EXPECT_NEAR(e.max_x, last, 0.01);
}

TEST(EnvelopeTest, ATapDotIsOneAndAQuarterWidthsAcross) {
  // A tap: the point and its copy 0.75 px down-right, mouse pressure 0.5, thinning 0.5.
  const std::vector<StrokePoint> tap{{100, 100, 0.5f, 0, 0}, {100.75f, 100.75f, 0.5f, 0, 0}};
  Options options;
  options.size = 10;
  options.simulate_pressure = should_simulate_pressure(tap);
  Workspace workspace;
  std::vector<tess::Point> outline_points;
  tess::Mesh mesh;
  build_with_taper(tap, options, workspace, outline_points, mesh);
  ASSERT_FALSE(mesh.indices.empty());
  // The first point's simulated pressure is (0.5 + 1)/2 = 0.75, radius 10·(0.5 + 0.5·0.25).
  const tess::Point first_left = outline_points.front();
  EXPECT_NEAR(std::hypot(first_left.x - 100, first_left.y - 100), 6.25f, 1e-4f);
  // Across the direction of travel the dot spans the larger radius twice: the smoothed second
  // point lies 0.79 px on, pressure (0.75 + 0.921)/2, radius 6.677.
  float low = 0, high = 0;
  for (size_t i = 0; i < mesh.positions.size(); i += 2) {
    const float across = (mesh.positions[i + 1] - mesh.positions[i]) / std::sqrt(2.0f);
    low = std::min(low, across);
    high = std::max(high, across);
  }
  EXPECT_NEAR(high - low, 2 * 6.677f, 0.01f);
  EXPECT_GT(mesh_area(mesh), 100);  // a dot, not a sliver
}

TEST(EnvelopeTest, TapersNarrowTheEndsLinearly) {
  const std::vector<StrokePoint> points = line(0, 200, 2, 1.0f);
  Options options;
  options.size = 10;
  options.thinning = 0;
  options.taper_start = 40;
  options.taper_end = 40;
  Workspace workspace;
  std::vector<tess::Point> polygon;
  outline(points, options, workspace, polygon);
  // No caps: the outline starts with the first left point, which sits on the first point.
  ASSERT_GE(polygon.size(), 4u);
  EXPECT_NEAR(polygon.front().x, 0, 1e-4f);
  EXPECT_NEAR(polygon.front().y, 50, 1e-4f);
  float widest = 0;
  for (const tess::Point& p : polygon) widest = std::max(widest, std::fabs(p.y - 50));
  EXPECT_NEAR(widest, 5, 1e-3f);
  // Both factors at once take the smaller: on a stroke shorter than the tapers the middle
  // stays below full width.
  const std::vector<StrokePoint> short_line = line(0, 30, 2, 1.0f);
  outline(short_line, options, workspace, polygon);
  widest = 0;
  for (const tess::Point& p : polygon) widest = std::max(widest, std::fabs(p.y - 50));
  EXPECT_LT(widest, 5 * 0.5f);
}

TEST(EnvelopeTest, DegenerateInputGivesAnEmptyMesh) {
  Workspace workspace;
  std::vector<tess::Point> polygon;
  tess::Mesh mesh;
  Options options;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::max();
  const std::vector<std::vector<StrokePoint>> cases{
      {},
      {{5, 5, 0.5f, 0, 0}},
      {{5, 5, 0.5f, 0, 0}, {5, 5, 0.5f, 0, 0}},
      {{5, 5, 0.5f, 0, 0}, {nan, 5, 0.5f, 0, 0}},
      {{-huge, 0, 0.5f, 0, 0}, {huge, 0, 0.5f, 0, 0}},
  };
  for (const auto& points : cases) {
    build_with_taper(points, options, workspace, polygon, mesh);
    EXPECT_TRUE(mesh.indices.empty()) << points.size();
  }
  options.size = nan;
  build_with_taper(line(0, 20, 2, 0.5f), options, workspace, polygon, mesh);
  EXPECT_TRUE(mesh.indices.empty() || std::isfinite(mesh_area(mesh)));
}

}  // namespace
}  // namespace scrivel::envelope
