/*
 * Checks the fill and stroke tessellators by geometry rather than against stored meshes. fill_path
 * turns paths of lines, quadratics and cubics into triangles under the non-zero rule, and
 * stroke_polyline and stroke_polylines outline polylines with caps and joins; each writes into a
 * Mesh and reuses a Workspace across calls. mesh_area sums triangle areas and demands valid
 * indices and positive orientation. expect_covered_once rasterises the triangles on a sample grid
 * and compares strict and loose coverage counts with a region function built from winding numbers
 * or distances. Fixed cases pin exact areas, seeded random cases check single coverage, and bad
 * input must give a status and an empty index list.
 */
#include "strokes/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace scrivel::tess {
namespace {

using Polygon = std::vector<Point>;
using Shape = std::vector<Polygon>;

// Each polygon becomes one closed contour: a move to its first point, lines to the rest, then
// close; a one-point polygon gives only a move and a close.
Path path_of(const Shape& shape) {
  Path path;
  for (const Polygon& polygon : shape) {
    for (size_t i = 0; i < polygon.size(); ++i) {
      if (i == 0) {
        path.move_to(polygon[i].x, polygon[i].y);
      } else {
        path.line_to(polygon[i].x, polygon[i].y);
      }
    }
    path.close();
  }
  return path;
}

Point vertex(const Mesh& mesh, uint32_t index) {
  // Positions are interleaved x, y pairs, so vertex i occupies slots 2i and 2i + 1.
  return {mesh.positions[2 * index], mesh.positions[2 * index + 1]};
}

double twice_signed_area(Point a, Point b, Point c) {
  // Cross product of b − a and c − a, positive when a, b, c turn counter-clockwise with y up; (0,
  // 0), (1, 0), (0, 1) gives 1. Working in double keeps products of coordinates near the float
  // limit finite.
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
}

// Sum of triangle areas; every triangle must have positive orientation and valid indices.
double mesh_area(const Mesh& mesh) {
  // Checked first so a trailing partial triangle is reported; the loop below ignores it.
  EXPECT_EQ(mesh.indices.size() % 3, 0u);
  double area = 0;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    for (size_t k = 0; k < 3; ++k) {
      // An out-of-range index is reported once and the area given as 0 before any vertex is read
      // with it.
      if (mesh.indices[t + k] >= mesh.vertex_count()) {
        ADD_FAILURE() << "index out of range";
        return 0;
      }
    }
    const double twice =
        twice_signed_area(vertex(mesh, mesh.indices[t]), vertex(mesh, mesh.indices[t + 1]),
                          vertex(mesh, mesh.indices[t + 2]));
    // Every triangle must come out counter-clockwise whatever the input winding, so a flipped or
    // zero-area triangle fails here.
    EXPECT_GT(twice, 0) << "triangle " << t / 3 << " is not positively oriented";
    area += twice / 2;
  }
  return area;
}

double distance_to_segment(double px, double py, Point a, Point b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length2 = dx * dx + dy * dy;
  // Projects the point onto the segment as a parameter t, clamped to [0, 1] so the nearest point
  // stays on the segment; a zero-length segment uses its start. For (5, 3) against (0, 0)–(10, 0),
  // t = 0.5 and the distance is 3.
  double t = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Casts a ray to the right of the point: an edge crossing it upwards with the point on its left
// adds 1, one crossing downwards with the point on its right subtracts 1. The half-open test on y
// counts a vertex on the ray once, and the wrap to index 0 closes each polygon.
int winding_number(const Shape& shape, double px, double py) {
  int winding = 0;
  for (const Polygon& polygon : shape) {
    for (size_t i = 0; i < polygon.size(); ++i) {
      const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
      const double cross = (double(b.x) - a.x) * (py - a.y) - (px - a.x) * (double(b.y) - a.y);
      if (a.y <= py && b.y > py && cross > 0) ++winding;
      if (a.y > py && b.y <= py && cross < 0) --winding;
    }
  }
  return winding;
}

// kBorder marks samples too close to the outline to demand either answer; only the no-overlap rule
// applies there.
enum class Region { kInside, kOutside, kBorder };
using RegionOf = std::function<Region(double, double)>;

RegionOf nonzero_region(const Shape& shape, double margin) {
  // Captures the shape by value so the returned function outlives the caller's case. Samples
  // within margin of any edge, closing edges included, are border; otherwise non-zero winding
  // means inside.
  return [shape, margin](double x, double y) {
    for (const Polygon& polygon : shape) {
      for (size_t i = 0; i < polygon.size(); ++i) {
        if (distance_to_segment(x, y, polygon[i], polygon[(i + 1) % polygon.size()]) < margin) {
          return Region::kBorder;
        }
      }
    }
    return winding_number(shape, x, y) != 0 ? Region::kInside : Region::kOutside;
  };
}

struct Box {
  double x0, y0, x1, y1;
};

// Rasterises the triangles on a grid of samples: no sample may lie strictly inside two
// triangles, every sample inside the region must be covered and no sample outside it.
void expect_covered_once(const Mesh& mesh, Box box, int samples_per_side, const RegionOf& region,
                         const std::string& label) {
  const int n = samples_per_side;
  // Offsets that keep samples off the grid lines the test shapes are drawn on.
  const double step_x = (box.x1 - box.x0) / n, step_y = (box.y1 - box.y0) / n;
  // Sample i sits at x0 + (i + offset_x)·step_x. For a box from 0 to 10 with 200 samples, sample 0
  // lies near 0.0259 rather than at the cell centre 0.025.
  const double offset_x = 0.5 + 0.0123 * std::numbers::sqrt2,
               offset_y = 0.5 + 0.0171 * std::numbers::pi;
  // strict counts triangles holding a sample deeper than margin, loose those holding it or within
  // margin of its edges.
  std::vector<int> strict(size_t(n) * n, 0), loose(size_t(n) * n, 0);
  // The margin scales with the box's largest coordinate, e.g. 1e-7·8500 = 8.5e-4 for the
  // scale-1000 random shapes, so rounding in large meshes is not read as gap or overlap.
  const double margin = 1e-7 * std::max({1.0, std::abs(box.x0), std::abs(box.x1), std::abs(box.y0),
                                         std::abs(box.y1)});
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Point p[3] = {vertex(mesh, mesh.indices[t]), vertex(mesh, mesh.indices[t + 1]),
                        vertex(mesh, mesh.indices[t + 2])};
    const double min_x = std::min({p[0].x, p[1].x, p[2].x}),
                 max_x = std::max({p[0].x, p[1].x, p[2].x});
    const double min_y = std::min({p[0].y, p[1].y, p[2].y}),
                 max_y = std::max({p[0].y, p[1].y, p[2].y});
    // Inverts the sample formula, i = (x − x0)/step − offset, with floor and ceil so every sample
    // inside the triangle's bounding box is visited; clamping keeps indices on the grid.
    const int i0 = std::max(0, int(std::floor((min_x - box.x0) / step_x - offset_x)));
    const int i1 = std::min(n - 1, int(std::ceil((max_x - box.x0) / step_x - offset_x)));
    const int j0 = std::max(0, int(std::floor((min_y - box.y0) / step_y - offset_y)));
    const int j1 = std::min(n - 1, int(std::ceil((max_y - box.y0) / step_y - offset_y)));
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        const double x = box.x0 + (i + offset_x) * step_x, y = box.y0 + (j + offset_y) * step_y;
        // Signed distance to the nearest edge line (positive inside), and true distance to the
        // boundary: the lines alone would let a needle's extended edges reach far-off samples.
        double inside = std::numeric_limits<double>::infinity();
        double boundary = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
          const Point a = p[k], b = p[(k + 1) % 3];
          const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
          // For a counter-clockwise triangle each edge's signed distance is positive on its left,
          // so the minimum over three edges is positive only inside.
          inside = std::min(
              inside, ((double(b.x) - a.x) * (y - a.y) - (x - a.x) * (double(b.y) - a.y)) / length);
          boundary = std::min(boundary, distance_to_segment(x, y, a, b));
        }
        if (inside > margin) ++strict[size_t(j) * n + i];
        // A sample on an edge shared by two triangles counts in loose for both but strict for
        // neither, so shared edges are not taken as overlap.
        if (inside > 0 || boundary < margin) ++loose[size_t(j) * n + i];
      }
    }
  }
  int failures = 0;
  // Stops after five failures to keep the output short.
  for (int j = 0; j < n && failures < 5; ++j) {
    for (int i = 0; i < n && failures < 5; ++i) {
      const double x = box.x0 + (i + offset_x) * step_x, y = box.y0 + (j + offset_y) * step_y;
      const size_t s = size_t(j) * n + i;
      const Region r = region(x, y);
      // Anywhere, at most one triangle may hold the sample strictly; inside the region at least
      // one must touch it, and outside none may.
      bool ok = strict[s] <= 1;
      if (r == Region::kInside) ok = ok && loose[s] >= 1;
      if (r == Region::kOutside) ok = ok && loose[s] == 0;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << label << ": sample (" << x << ", " << y << ") region "
                      << static_cast<int>(r) << " covered " << strict[s] << "/" << loose[s];
      }
    }
  }
}

Box bounds_of(const Shape& shape, double grow) {
  // Starts inverted so the first point sets every side.
  Box box{1e300, 1e300, -1e300, -1e300};
  for (const Polygon& polygon : shape) {
    for (Point p : polygon) {
      box = {std::min(box.x0, double(p.x)), std::min(box.y0, double(p.y)),
             std::max(box.x1, double(p.x)), std::max(box.y1, double(p.y))};
    }
  }
  return {box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow};
}

Polygon regular_star(double cx, double cy, double radius, int points, int stride) {
  Polygon polygon;
  for (int k = 0; k < points; ++k) {
    // Tip k goes to position k·stride mod points around the circle, starting at angle −π/2; stride
    // 2 with five points joins every second tip into a self-crossing pentagram.
    const double angle =
        -std::numbers::pi / 2 + 2 * std::numbers::pi * (k * stride % points) / points;
    polygon.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
  }
  return polygon;
}

// The outline of a pentagram: outer tips and the inner pentagon, alternating.
double pentagram_area(double radius) {
  // The outline is ten triangles of centre, tip and neighbouring inner vertex, with inner radius
  // r·cos 72°/cos 36° ≈ 0.382 r and 36° between them; r = 10 gives about 112.26. The centre
  // pentagon, wound twice, is filled under the non-zero rule.
  const double inner = radius * std::cos(2 * std::numbers::pi / 5) / std::cos(std::numbers::pi / 5);
  return 10 * 0.5 * radius * inner * std::sin(std::numbers::pi / 5);
}

TEST(TessFillTest, AreaAndSingleCoverageMatchTheNonZeroRule) {
  struct Case {
    const char* name;
    Shape shape;
    double area;
  };
  // A reversed inner square is a hole (100 − 16 = 84), a same-way one is wound twice and stays
  // filled (100); overlapping squares give 100 + 100 − 25 = 175 with the overlap filled, or 200 −
  // 2·25 = 150 with it cancelled. The figure eight's lobes are 37.5 and 13.5, so 51; the spike
  // encloses nothing extra.
  const Case cases[] = {
      {"square", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 100},
      {"square with hole in opposite winding",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}},
       84},
      {"square with inner square in the same winding",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}},
       100},
      {"bow-tie", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 50},
      // The outline crosses itself at (7.5, 3.75).
      {"figure eight with lobes of different size", {{{0, 0}, {12, 6}, {12, 0}, {0, 10}}}, 51},
      {"pentagram fills its centre", {regular_star(0, 0, 10, 5, 2)}, pentagram_area(10)},
      {"overlapping squares, same winding",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}},
       175},
      {"overlapping squares, opposite winding",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}},
       150},
      {"collinear and repeated points",
       {{{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}}},
       100},
      {"zero-width spike", {{{0, 0}, {10, 0}, {10, 5}, {20, 5}, {10, 5}, {10, 10}, {0, 10}}}, 100},
      {"edges along each other",
       {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}},
       200},
      {"triangle fan meeting at one vertex",
       {{{5, 5}, {10, 0}, {10, 10}}, {{5, 5}, {0, 10}, {0, 0}}, {{5, 5}, {0, 0}, {10, 0}}},
       75},
  };
  Workspace workspace;
  Mesh mesh;
  for (const Case& c : cases) {
    const double area = c.area;
    ASSERT_EQ(fill_path(path_of(c.shape), 0.25f, workspace, mesh), TessStatus::kOk) << c.name;
    EXPECT_NEAR(mesh_area(mesh), area, 1e-4 * area) << c.name;
    // The box is grown by 1 so samples outside the shape are checked too; a 1e-5 border margin
    // leaves nearly every sample with a firm answer.
    expect_covered_once(mesh, bounds_of(c.shape, 1), 200, nonzero_region(c.shape, 1e-5), c.name);
  }
}

TEST(TessFillTest, CurvesStayWithinTheTolerance) {
  // A circle of radius 50 from four cubic arcs (their own error is about 0.03 % of the radius).
  const float r = 50, k = 0.5522847f * r;
  Path circle;
  circle.move_to(r, 0);
  circle.cubic_to(r, k, k, r, 0, r);
  circle.cubic_to(-k, r, -r, k, -r, 0);
  circle.cubic_to(-r, -k, -k, -r, 0, -r);
  circle.cubic_to(k, -r, r, -k, r, 0);
  Workspace workspace;
  Mesh mesh;
  size_t previous_vertices = 0;
  for (const float tolerance : {2.0f, 0.5f, 0.05f}) {
    ASSERT_EQ(fill_path(circle, tolerance, workspace, mesh), TessStatus::kOk);
    // The polygon lies inside the circle, within tolerance (plus the arcs' own error).
    const double slack = tolerance + 0.02;
    expect_covered_once(
        mesh, {-r - 1, -r - 1, r + 1, r + 1}, 160,
        [&](double x, double y) {
          const double d = std::hypot(x, y);
          if (d < r - slack) return Region::kInside;
          // Outside begins just 0.02 beyond the radius: the flattened polygon may cut inside the
          // circle by up to slack but not bulge out.
          if (d > r + 0.02) return Region::kOutside;
          return Region::kBorder;
        },
        "circle");
    const double area = mesh_area(mesh);
    // The area must stay below the circle's, allowing 0.1 %, and above the disc of radius r −
    // slack.
    EXPECT_LT(area, std::numbers::pi * r * r * 1.001);
    EXPECT_GT(area, std::numbers::pi * (r - slack) * (r - slack));
    EXPECT_GT(mesh.vertex_count(), previous_vertices) << "finer tolerance, more vertices";
    previous_vertices = mesh.vertex_count();
  }

  Path quad;
  quad.move_to(0, 0);
  // The parabola from (0, 0) to (100, 0) with control (50, 100) peaks at t = 0.5 at height 50,
  // half the control height; the close runs back along the chord, giving about 3333.3.
  quad.quad_to(50, 100, 100, 0);
  ASSERT_EQ(fill_path(quad, 0.01f, workspace, mesh), TessStatus::kOk);
  // Area between the parabola and its chord: 2/3 of the base times the apex height (50).
  EXPECT_NEAR(mesh_area(mesh), 2.0 / 3 * 100 * 50, 1.0);
}

TEST(TessFillTest, DegenerateInputGivesEmptyOrValidMeshes) {
  Workspace workspace;
  Mesh mesh;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Path path;
    float tolerance;
    TessStatus status;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const Shape& shape, TessStatus status) {
    cases.push_back({name, path_of(shape), 0.25f, status});
  };
  add("empty", {}, TessStatus::kOk);
  add("single point", {{{1, 1}}}, TessStatus::kOk);
  add("back and forth on a line", {{{0, 0}, {10, 0}, {5, 0}}}, TessStatus::kOk);
  add("collinear diagonal", {{{0, 0}, {5, 5}, {10, 10}, {2, 2}}}, TessStatus::kOk);
  add("all points equal", {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}}, TessStatus::kOk);
  add("infinite coordinate", {{{0, 0}, {inf, 0}, {10, 10}}}, TessStatus::kNonFinite);
  add("NaN coordinate", {{{0, 0}, {10, nan}, {10, 10}}}, TessStatus::kNonFinite);
  cases.push_back(
      {"NaN tolerance", path_of({{{0, 0}, {10, 0}, {10, 10}}}), nan, TessStatus::kNonFinite});
  Path malformed;
  malformed.move_to(0, 0);
  malformed.line_to(10, 0);
  // Dropping the last stored point leaves the line verb without its coordinates.
  malformed.points.pop_back();
  cases.push_back({"verbs without points", malformed, 0.25f, TessStatus::kMalformedPath});
  for (const Case& c : cases) {
    mesh.positions.assign(4, 1.0f);  // stale content must go
    mesh.indices.assign(3, 0);
    EXPECT_EQ(fill_path(c.path, c.tolerance, workspace, mesh), c.status) << c.name;
    // No case encloses any area, so indices must be empty even with kOk; positions need only be
    // empty on failure.
    EXPECT_TRUE(mesh.indices.empty()) << c.name;
    if (c.status != TessStatus::kOk) {
      EXPECT_TRUE(mesh.positions.empty()) << c.name;
    }
  }

  // Zero and negative tolerances are clamped, not looped on.
  Path curve;
  curve.move_to(0, 0);
  curve.cubic_to(0, 100, 100, 100, 100, 0);
  // The vertex count is bounded by 4·kMaxSegmentsPerCurve, so zero tolerance cannot subdivide
  // without end.
  EXPECT_EQ(fill_path(curve, 0, workspace, mesh), TessStatus::kOk);
  EXPECT_LE(mesh.vertex_count(), 4 * kMaxSegmentsPerCurve);
  EXPECT_EQ(fill_path(curve, -1, workspace, mesh), TessStatus::kOk);
  EXPECT_GT(mesh_area(mesh), 0);

  // More points than the edge limit are refused before any work on them.
  Path endless;
  endless.move_to(0, 0);
  // kMaxEdges + 1 segments; x wraps at 1000 and y steps every thousand points, so the points stay
  // small and distinct.
  for (size_t i = 0; i <= kMaxEdges; ++i) endless.line_to(float(i % 1000), float(i / 1000));
  EXPECT_EQ(fill_path(endless, 0.25f, workspace, mesh), TessStatus::kTooComplex);
  EXPECT_TRUE(mesh.indices.empty());

  // Lines and curves without a move start at the origin.
  Path no_move;
  no_move.line_to(10, 0);
  no_move.line_to(10, 10);
  EXPECT_EQ(fill_path(no_move, 0.25f, workspace, mesh), TessStatus::kOk);
  // The implicit start at (0, 0) makes the triangle (0, 0), (10, 0), (10, 10) with area 50.
  EXPECT_NEAR(mesh_area(mesh), 50, 1e-9);
}

TEST(TessFillTest, HugeCoordinatesKeepTheirShape) {
  Workspace workspace;
  Mesh mesh;
  for (const float scale : {1e6f, 1e20f, 1e37f}) {
    // The two triangles cover half of scale², which at 1e37 is 1e74, beyond float but within
    // double, so the area is checked relative to it.
    const Shape bow_tie{{{0, 0}, {scale, scale}, {scale, 0}, {0, scale}}};
    ASSERT_EQ(fill_path(path_of(bow_tie), 0.25f, workspace, mesh), TessStatus::kOk);
    const double area = mesh_area(mesh);
    EXPECT_NEAR(area / (double(scale) * scale), 0.5, 1e-5) << scale;
    for (float v : mesh.positions) EXPECT_TRUE(std::isfinite(v));
  }
  // Coordinates at the very end of the float range, with a curve between them.
  const float big = std::numeric_limits<float>::max();
  Path extreme;
  extreme.move_to(-big, -big);
  // A difference such as big − (−big) overflows float, yet every output coordinate must be finite.
  extreme.cubic_to(big, -big, big, big, -big, big);
  extreme.line_to(0, 1);
  EXPECT_EQ(fill_path(extreme, 0.25f, workspace, mesh), TessStatus::kOk);
  for (float v : mesh.positions) EXPECT_TRUE(std::isfinite(v));

  // A tiny shape far from the origin keeps its area within float resolution.
  const Shape far{{{1e5f, 1e5f}, {1e5f + 4, 1e5f}, {1e5f + 4, 1e5f + 4}, {1e5f, 1e5f + 4}}};
  ASSERT_EQ(fill_path(path_of(far), 0.25f, workspace, mesh), TessStatus::kOk);
  EXPECT_NEAR(mesh_area(mesh), 16, 1e-3);
}

TEST(TessFillTest, ReusedBuffersAreRefilledWithoutGrowing) {
  // A seven-point star of stride 3 and an overlapping pentagram give many crossings, so the first
  // call grows the buffers to their working size.
  const Shape star{regular_star(50, 50, 40, 7, 3), regular_star(60, 40, 30, 5, 2)};
  const Path path = path_of(star);
  Workspace workspace;
  Mesh mesh;
  ASSERT_EQ(fill_path(path, 0.25f, workspace, mesh), TessStatus::kOk);
  const std::vector<float> positions = mesh.positions;
  const std::vector<uint32_t> indices = mesh.indices;
  // After the second call the output must be identical and in the same storage, and the edge
  // buffer must not have grown.
  const float* position_storage = mesh.positions.data();
  const uint32_t* index_storage = mesh.indices.data();
  const size_t edge_capacity = workspace.edges.capacity();
  ASSERT_EQ(fill_path(path, 0.25f, workspace, mesh), TessStatus::kOk);
  EXPECT_EQ(mesh.positions, positions);
  EXPECT_EQ(mesh.indices, indices);
  EXPECT_EQ(mesh.positions.data(), position_storage);
  EXPECT_EQ(mesh.indices.data(), index_storage);
  EXPECT_EQ(workspace.edges.capacity(), edge_capacity);
}

// Thousands of small random outlines, many of them nearly degenerate: every one must tessellate
// and cover exactly its non-zero region once.
TEST(TessFillTest, RandomOutlinesAreCoveredOnce) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> grid(0, 8);
  std::uniform_real_distribution<float> uniform(0, 8);
  std::uniform_real_distribution<float> tiny(-1e-4f, 1e-4f);
  // Each trial draws one to three contours of 3 to 14 points and one of four point generators for
  // the whole shape.
  std::uniform_int_distribution<int> vertex_count(3, 14), contour_count(1, 3), kind(0, 3);
  struct Placement {
    float scale, offset;
  };
  // Scale and offset pairs: unit, tiny, large, shifted by 3000, and both large and far off.
  const Placement placements[] = {{1, 0}, {0.01f, 0}, {1000, 0}, {1, 3000}, {250, -40000}};
  Workspace workspace;
  Mesh mesh;
  for (int trial = 0; trial < 3000; ++trial) {
    Shape shape(contour_count(random));
    const int mode = kind(random);
    for (Polygon& polygon : shape) {
      const int count = vertex_count(random);
      for (int i = 0; i < count; ++i) {
        Point p;
        if (mode == 0) {  // integer grid: collinear runs, repeats, shared vertices
          p = {float(grid(random)), float(grid(random))};
        } else if (mode == 1) {
          p = {uniform(random), uniform(random)};
        } else if (mode == 2) {  // near-degenerate: grid points nudged by far less than a sample
          p = {float(grid(random)) + tiny(random), float(grid(random)) + tiny(random)};
        } else {  // slivers: points close to one line
          const float t = uniform(random);
          // Slivers lie along the nearly flat line y = 4 + 0.001·t, each nudged by at most 1e-4.
          p = {t, 4 + 0.001f * t + tiny(random) * (i % 2 ? 1 : -1)};
        }
        polygon.push_back(p);
      }
    }
    // The same shapes small, large and far from the origin, where rounding works differently.
    const Placement placement = placements[trial % std::size(placements)];
    for (Polygon& polygon : shape) {
      for (Point& p : polygon) {
        p = {p.x * placement.scale + placement.offset, p.y * placement.scale + placement.offset};
      }
    }
    // Grid points span 0 to 8; the sample box covers −0.5 to 8.5 in those units, mapped through
    // the same scale and offset.
    const double low = -0.5 * placement.scale + placement.offset;
    const double high = 8.5 * placement.scale + placement.offset;
    ASSERT_EQ(fill_path(path_of(shape), 0.25f, workspace, mesh), TessStatus::kOk) << trial;
    // Called only for its index and orientation checks; the area has no expected value here.
    mesh_area(mesh);
    expect_covered_once(mesh, {low, low, high, high}, 24,
                        nonzero_region(shape, 1e-3 * placement.scale),
                        "random outline " + std::to_string(trial));
    // Stops at the first failing trial so one fault does not repeat over thousands of trials.
    if (HasFailure()) break;
  }
}

// ---- Strokes ---------------------------------------------------------------------------------

// Points within half_width of the line. Round caps and joins are polygons: inside them by up to
// slack, and gentle joins outside by up to slack.
RegionOf stroke_region(const Polygon& line, double half_width, double slack) {
  // d is the distance to the nearest segment, or to the lone point for a one-point line; the
  // polyline is copied into the returned function.
  return [line, half_width, slack](double x, double y) {
    double d = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      d = std::min(d, distance_to_segment(x, y, line[i], line[i + 1]));
    }
    if (line.size() == 1) d = std::hypot(x - line[0].x, y - line[0].y);
    if (d < half_width - slack) return Region::kInside;
    if (d > half_width + slack) return Region::kOutside;
    return Region::kBorder;
  };
}

TEST(TessStrokeTest, CapsAndJoinsHaveTheirExactArea) {
  const double w = 10, h = w / 2, pi = std::numbers::pi;
  // Along this 100-long line round caps add two half discs, π·h², and square caps extend it by h
  // at each end, adding w·w. A lone point gives a full disc, two coincident points a w×w square
  // and a butt cap nothing.
  const Polygon straight{{0, 0}, {100, 0}};
  const Polygon corner{{0, 0}, {60, 0}, {60, 40}};  // a 90° turn
  const Polygon spike{{0, 0}, {60, 0}, {0, 10}};    // a sharp turn
  struct Case {
    const char* name;
    Polygon line;
    LineCap cap;
    LineJoin join;
    float miter_limit;
    double area;
  };
  // Corner legs are the rectangles [0, 60]×[−5, 5] and [55, 65]×[0, 40] sharing a 5×5 square, so
  // their bare union is 975 = 100w − h². A miter adds the 5×5 outer corner (1000), a bevel half of
  // it (987.5) and a round join a quarter disc.
  const Case cases[] = {
      {"butt", straight, LineCap::kButt, LineJoin::kRound, 4, 100 * w},
      {"round caps", straight, LineCap::kRound, LineJoin::kRound, 4, 100 * w + pi * h * h},
      {"square caps", straight, LineCap::kSquare, LineJoin::kRound, 4, 100 * w + w * w},
      {"round join", corner, LineCap::kButt, LineJoin::kRound, 4, 100 * w - h * h + pi * h * h / 4},
      {"miter join", corner, LineCap::kButt, LineJoin::kMiter, 4, 100 * w},
      {"miter over the limit bevels", corner, LineCap::kButt, LineJoin::kMiter, 1.2f,
       100 * w - h * h / 2},
      {"bevel join", corner, LineCap::kButt, LineJoin::kBevel, 4, 100 * w - h * h / 2},
      {"round dot", {{5, 5}}, LineCap::kRound, LineJoin::kRound, 4, pi * h * h},
      {"square dot", {{5, 5}, {5, 5}}, LineCap::kSquare, LineJoin::kRound, 4, w * w},
      {"butt dot", {{5, 5}}, LineCap::kButt, LineJoin::kRound, 4, 0},
      {"collinear points",
       {{0, 0}, {30, 0}, {30, 0}, {100, 0}},
       LineCap::kButt,
       LineJoin::kMiter,
       4,
       100 * w},
  };
  Workspace workspace;
  Mesh mesh;
  for (const Case& c : cases) {
    StrokeStyle style;
    style.width = float(w);
    style.cap = c.cap;
    style.join = c.join;
    // A 90° turn needs a miter ratio of √2 ≈ 1.414, so the 1.2 limit forces a bevel while 4 keeps
    // the miter.
    style.miter_limit = c.miter_limit;
    // A fine tolerance lets the polygonal round parts match the exact circle areas within the 1e-3
    // relative check.
    style.tolerance = 0.001f;
    ASSERT_EQ(stroke_polyline(c.line, style, workspace, mesh), TessStatus::kOk) << c.name;
    EXPECT_NEAR(mesh_area(mesh), c.area, 1e-3 * std::max(c.area, 1.0)) << c.name;
    const Box box = bounds_of({c.line}, w);
    // Every sample is border, so only overlap is checked; the area check already pins the shape.
    expect_covered_once(
        mesh, box, 150, [](double, double) { return Region::kBorder; }, c.name);
  }

  // A sharp turn with round joins is exactly the set of points within w/2 of the line.
  StrokeStyle round;
  // With the default cap and join the test expects exactly the points within h of the line, with
  // slack 0.02 above tolerance 0.01.
  round.width = float(w);
  round.tolerance = 0.01f;
  ASSERT_EQ(stroke_polyline(spike, round, workspace, mesh), TessStatus::kOk);
  expect_covered_once(mesh, bounds_of({spike}, w), 200, stroke_region(spike, h, 0.02), "spike");
}

TEST(TessStrokeTest, SelfCrossingAndOverlappingPolylinesAreCoveredOnce) {
  // The loop crosses itself several times, ends where it started and has a very short segment from
  // (45, 12) to (44, 13).
  const Polygon loop{{0, 0}, {40, 0}, {40, 30}, {20, -10}, {10, 25}, {45, 12}, {44, 13}, {0, 0}};
  const Polygon zigzag{{-5, 5}, {50, 6}, {-5, 7}, {50, 8}};
  Workspace workspace;
  Mesh mesh;
  for (const LineJoin join : {LineJoin::kRound, LineJoin::kMiter, LineJoin::kBevel}) {
    StrokeStyle style;
    style.width = 6;
    style.join = join;
    style.tolerance = 0.01f;
    ASSERT_EQ(stroke_polyline(loop, style, workspace, mesh), TessStatus::kOk);
    // Only round joins have an exact distance region; miter and bevel are checked for overlap
    // only.
    RegionOf region = join == LineJoin::kRound ? stroke_region(loop, 3, 0.02)
                                               : [](double, double) { return Region::kBorder; };
    expect_covered_once(mesh, bounds_of({loop}, 8), 200, region, "loop");
  }

  // Polylines stroked together overlap nowhere either, dots included.
  const Polygon dot{{39, 1}};
  std::vector<Point> both = loop;
  both.insert(both.end(), zigzag.begin(), zigzag.end());
  both.push_back(dot[0]);
  // Cumulative end indices into both: the loop ends at 8, the zigzag at 12 and the dot at 13.
  const uint32_t ends[] = {uint32_t(loop.size()), uint32_t(both.size() - 1), uint32_t(both.size())};
  StrokeStyle style;
  style.width = 3;
  style.tolerance = 0.01f;
  ASSERT_EQ(stroke_polylines(both, ends, style, workspace, mesh), TessStatus::kOk);
  const RegionOf near_loop = stroke_region(loop, 1.5, 0.02);
  const RegionOf near_zigzag = stroke_region(zigzag, 1.5, 0.02);
  const RegionOf near_dot = stroke_region(dot, 1.5, 0.02);
  expect_covered_once(
      mesh, bounds_of({loop, zigzag}, 4), 220,
      [&](double x, double y) {
        // Inside if inside any one polyline's region, outside only if outside all three.
        const Region a = near_loop(x, y), b = near_zigzag(x, y), c = near_dot(x, y);
        if (a == Region::kInside || b == Region::kInside || c == Region::kInside) {
          return Region::kInside;
        }
        if (a == Region::kOutside && b == Region::kOutside && c == Region::kOutside) {
          return Region::kOutside;
        }
        return Region::kBorder;
      },
      "two polylines");
}

// Random polylines, with short segments and sharp turns at widths far above the segment length,
// where the inner side of a turn folds over itself.
TEST(TessStrokeTest, RandomPolylinesAreCoveredOnce) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(0, 8), width(0.2f, 5);
  // style_kind 0 to 8, through kind % 3 and kind / 3, pairs each of three cap values with each of
  // three join values.
  std::uniform_int_distribution<int> point_count(1, 9), style_kind(0, 8);
  Workspace workspace;
  Mesh mesh;
  for (int trial = 0; trial < 1500; ++trial) {
    Polygon line(point_count(random));
    for (Point& p : line) p = {coordinate(random), coordinate(random)};
    StrokeStyle style;
    style.width = width(random);
    style.tolerance = 0.01f;
    const int kind = style_kind(random);
    style.cap = static_cast<LineCap>(kind % 3);
    style.join = static_cast<LineJoin>(kind / 3);
    ASSERT_EQ(stroke_polyline(line, style, workspace, mesh), TessStatus::kOk) << trial;
    mesh_area(mesh);
    const double h = style.width / 2;
    RegionOf region;
    if (style.cap == LineCap::kRound && style.join == LineJoin::kRound) {
      region = stroke_region(line, h, 0.02);
    } else {
      // Every join and cap covers the segment bodies and stays within the miter reach.
      const double reach = h * std::max(double(style.miter_limit), std::numbers::sqrt2) + 1e-3;
      region = [line, h, reach](double x, double y) {
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i + 1 < line.size(); ++i) {
          const Point a = line[i], b = line[i + 1];
          const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
          const double length = std::hypot(dx, dy);
          // Segments under 1e-3 have no dependable body, so only their distance counts.
          if (length > 1e-3) {
            const double along = ((x - a.x) * dx + (y - a.y) * dy) / length;
            const double across = std::abs((x - a.x) * dy - (y - a.y) * dx) / length;
            // Strictly within a segment's length and half-width, every cap and join style must
            // cover the sample.
            if (along > 1e-3 && along < length - 1e-3 && across < h - 1e-3) {
              return Region::kInside;
            }
          }
          nearest = std::min(nearest, distance_to_segment(x, y, a, b));
        }
        if (line.size() == 1) nearest = std::hypot(x - line[0].x, y - line[0].y);
        return nearest > reach ? Region::kOutside : Region::kBorder;
      };
    }
    expect_covered_once(mesh, {-2, -2, 10, 10}, 40, region,
                        "random stroke " + std::to_string(trial));
    if (HasFailure()) break;
  }
}

TEST(TessStrokeTest, BadStyleOrPointsGiveAnEmptyMesh) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Polygon line{{0, 0}, {10, 0}};
  Workspace workspace;
  Mesh mesh;
  struct Case {
    const char* name;
    Polygon points;
    float width, miter_limit;
    TessStatus status;
  };
  // Zero or negative width draws nothing with status kOk; NaN in width, miter limit or a point
  // gives kNonFinite.
  const Case cases[] = {
      {"zero width", line, 0, 4, TessStatus::kOk},
      {"negative width", line, -3, 4, TessStatus::kOk},
      {"NaN width", line, nan, 4, TessStatus::kNonFinite},
      {"NaN miter limit", line, 2, nan, TessStatus::kNonFinite},
      {"NaN point", {{0, 0}, {nan, 1}}, 2, 4, TessStatus::kNonFinite},
      {"no points", {}, 2, 4, TessStatus::kOk},
  };
  for (const Case& c : cases) {
    StrokeStyle style;
    style.width = c.width;
    style.miter_limit = c.miter_limit;
    EXPECT_EQ(stroke_polyline(c.points, style, workspace, mesh), c.status) << c.name;
    EXPECT_TRUE(mesh.indices.empty()) << c.name;
  }
  // An end index of 5 points past the two-point list.
  const uint32_t past_the_end[] = {5};
  EXPECT_EQ(stroke_polylines(line, past_the_end, StrokeStyle{}, workspace, mesh),
            TessStatus::kMalformedPath);

  // An outline beyond the float range is refused rather than filled with infinities.
  const float big = std::numeric_limits<float>::max();
  // Offsetting x = float max by half a float-max width overflows float, so the outline is refused.
  StrokeStyle huge;
  huge.width = big;
  const Polygon far_line{{big, 0}, {big, 10}};
  EXPECT_EQ(stroke_polyline(far_line, huge, workspace, mesh), TessStatus::kNonFinite);
  EXPECT_TRUE(mesh.positions.empty());

  // A huge width on a tiny line still ends with a finite, bounded mesh.
  StrokeStyle wide;
  // Width 1e30 with zero tolerance must still yield at most 20000 vertices, all finite.
  wide.width = 1e30f;
  wide.tolerance = 0;
  ASSERT_EQ(stroke_polyline(line, wide, workspace, mesh), TessStatus::kOk);
  EXPECT_LE(mesh.vertex_count(), 20000u);
  for (float v : mesh.positions) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace scrivel::tess
