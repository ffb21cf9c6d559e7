// 2-D path tessellation: non-zero polygon fill and polyline stroking into triangle meshes.
//
// Fill cuts the plane into slabs at every vertex and every edge crossing, so no two edges cross
// inside a slab; each slab is then a row of trapezoids between neighbouring edges, kept where the
// non-zero winding rule says they lie inside, and a trapezoid grows into the next slab while its
// two boundary edges stay the same. Trapezoids touch only along shared walls and along the slab
// boundaries (straight lines across the sweep), so the triangles cover the filled region once: a
// translucent fill never darkens where an outline crosses itself. The sweep runs across the
// shorter side of the shape's bounds, which keeps each slab crossing few edges for long strokes.
//
// A stroke is one closed outline per polyline (left side, end cap, right side, start cap), built
// so that it winds positively around every point it covers, however it folds over itself, and
// filled with the same non-zero fill; it never overlaps itself either.
//
// Output: positions as float x,y pairs and 32-bit indices, three per triangle, every triangle
// with positive area in y-down coordinates (clockwise on screen). The mesh and the workspace
// belong to the caller; both are cleared and refilled by each call and keep their capacity, so
// per-frame use allocates nothing once warmed up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace scrivel::tess {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class PathVerb : uint8_t { kMove, kLine, kQuad, kCubic, kClose };

// A path of subpaths. Every subpath is closed for filling whether or not it ends with close.
// A line, curve or close without a preceding move starts at (0, 0).
struct Path {
  std::vector<PathVerb> verbs;
  std::vector<Point> points;  // one per move/line, two per quad, three per cubic

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  void clear();
};

struct Mesh {
  std::vector<float> positions;   // x0, y0, x1, y1, ...
  std::vector<uint32_t> indices;  // three per triangle

  void clear();
  size_t vertex_count() const { return positions.size() / 2; }
  size_t triangle_count() const { return indices.size() / 3; }
};

enum class LineCap : uint8_t { kButt, kRound, kSquare };
enum class LineJoin : uint8_t { kRound, kMiter, kBevel };

struct StrokeStyle {
  float width = 1;
  LineCap cap = LineCap::kRound;
  LineJoin join = LineJoin::kRound;
  // Longest miter allowed, as a multiple of the width (the SVG convention); longer miters fall
  // back to a bevel.
  float miter_limit = 4;
  // Largest distance between a round cap or join and its polygon, in path units.
  float tolerance = 0.25f;
};

enum class TessStatus : uint8_t {
  kOk,             // the mesh holds the result (it may be empty: nothing to fill)
  kNonFinite,      // a coordinate, width or limit was not finite, or the outline would leave
                   // the float range; the mesh is empty
  kTooComplex,     // the input exceeds the size limits below, or has so many crossings that
                   // the sweep gave up after about a second of work; the mesh is empty
  kMalformedPath,  // verbs and points (or polyline ends and points) do not match; the mesh is empty
};

// Limits that keep hostile input from exhausting memory or time.
constexpr uint32_t kMaxSegmentsPerCurve = 1024;
constexpr size_t kMaxEdges = size_t{1} << 20;

// Scratch memory reused between calls. Contents between calls carry no meaning.
struct Workspace {
  struct PointD {
    double x, y;
  };
  struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    double dx_dy, x_min, x_max;
    int32_t winding;  // +1 when the outline runs downwards (growing y), -1 upwards
  };
  struct ActiveEdge {
    uint32_t edge;
    double x_top, x_mid, x_bottom;
  };
  struct SharedVertex {
    float x, y;
    uint32_t index;
  };
  // A filled trapezoid between two boundary edges, grown downwards while its edges stay.
  struct OpenSpan {
    uint32_t left, right;  // edges
    double y_top, left_top, right_top;
    double y_bottom, left_bottom, right_bottom;
  };
  std::vector<PointD> contour_points;
  std::vector<uint32_t> contour_ends;  // one past the last point of each contour
  std::vector<Edge> edges;
  std::vector<ActiveEdge> active;
  std::vector<SharedVertex> last_vertex;  // per edge: the latest vertex emitted on it
  std::vector<OpenSpan> open_spans, next_spans;
  std::vector<uint32_t> span_by_left_edge;  // per edge: its open span, if it is a left boundary
  std::vector<PointD> stroke_points;
};

// Fills every subpath of path together with the non-zero rule. Each curve is cut into as many
// equal-parameter chords as keep it within tolerance of the curve (a bound from its second
// differences), at most kMaxSegmentsPerCurve; tolerance is clamped to at least 0.001.
TessStatus fill_path(const Path& path, float tolerance, Workspace& workspace, Mesh& mesh);

// Fills one closed polygon with the non-zero rule.
TessStatus fill_polygon(std::span<const Point> polygon, Workspace& workspace, Mesh& mesh);

// Strokes several open polylines as one shape: points holds them back to back, polyline_ends the
// index one past the last point of each. Overlaps between and within polylines are covered once.
// A polyline whose points all coincide draws a dot (round or square cap) or nothing (butt cap).
TessStatus stroke_polylines(std::span<const Point> points, std::span<const uint32_t> polyline_ends,
                            const StrokeStyle& style, Workspace& workspace, Mesh& mesh);

TessStatus stroke_polyline(std::span<const Point> points, const StrokeStyle& style,
                           Workspace& workspace, Mesh& mesh);

}  // namespace scrivel::tess
