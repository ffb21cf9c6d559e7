#include "strokes/tessellator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace scrivel::tess {

void Path::move_to(float x, float y) {
  verbs.push_back(PathVerb::kMove);
  points.push_back({x, y});
}

void Path::line_to(float x, float y) {
  verbs.push_back(PathVerb::kLine);
  points.push_back({x, y});
}

void Path::quad_to(float cx, float cy, float x, float y) {
  verbs.push_back(PathVerb::kQuad);
  points.push_back({cx, cy});
  points.push_back({x, y});
}

void Path::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  verbs.push_back(PathVerb::kCubic);
  points.push_back({c1x, c1y});
  points.push_back({c2x, c2y});
  points.push_back({x, y});
}

void Path::close() {
  verbs.push_back(PathVerb::kClose);
}

void Path::clear() {
  verbs.clear();
  points.clear();
}

void Mesh::clear() {
  positions.clear();
  indices.clear();
}

namespace {

using PointD = Workspace::PointD;
using Edge = Workspace::Edge;
using ActiveEdge = Workspace::ActiveEdge;
using OpenSpan = Workspace::OpenSpan;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr float kMinTolerance = 0.001f;
// Budget of active-edge visits for one fill (about a second of work). Every slab visits all the
// edges it crosses, so only input with hundreds of thousands of crossings comes near it, such as a
// thousand random points joined up.
constexpr uint64_t kMaxSweepWork = uint64_t{1} << 26;
// Rounds of crossing search within one slab; each round lowers the slab bottom to the first
// crossing found, so more than a few rounds only happen with many coincident crossings. Whatever
// remains is absorbed by the wall ordering below.
constexpr int kMaxCrossingRounds = 32;

bool finite(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

PointD to_double(Point p) {
  return {p.x, p.y};
}

// ---- Contours --------------------------------------------------------------------------------

// Ends the contour being collected, if it has any points.
void end_contour(Workspace& ws) {
  if (ws.contour_ends.empty() ? !ws.contour_points.empty()
                              : ws.contour_ends.back() != ws.contour_points.size()) {
    ws.contour_ends.push_back(static_cast<uint32_t>(ws.contour_points.size()));
  }
}

size_t point_count_of(PathVerb verb) {
  switch (verb) {
    case PathVerb::kMove:
    case PathVerb::kLine:
      return 1;
    case PathVerb::kQuad:
      return 2;
    case PathVerb::kCubic:
      return 3;
    case PathVerb::kClose:
      return 0;
  }
  return 0;
}

uint32_t curve_segments(double deviation_bound, double tolerance) {
  // deviation_bound / n² is the largest distance between the curve and its n-chord polygon.
  const double n = std::ceil(std::sqrt(deviation_bound / tolerance));
  if (!(n >= 1)) return 1;
  return static_cast<uint32_t>(std::min(n, double{kMaxSegmentsPerCurve}));
}

double length(double x, double y) {
  return std::hypot(x, y);
}

void flatten_quad(PointD p0, PointD p1, PointD p2, double tolerance, std::vector<PointD>& out) {
  const double ddx = p0.x - 2 * p1.x + p2.x, ddy = p0.y - 2 * p1.y + p2.y;
  const uint32_t n = curve_segments(length(ddx, ddy) / 4, tolerance);
  for (uint32_t i = 1; i < n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    out.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                   u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  out.push_back(p2);
}

void flatten_cubic(PointD p0, PointD p1, PointD p2, PointD p3, double tolerance,
                   std::vector<PointD>& out) {
  const double dd = std::max(length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                             length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  const uint32_t n = curve_segments(dd * 3 / 4, tolerance);
  for (uint32_t i = 1; i < n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  out.push_back(p3);
}

TessStatus flatten(const Path& path, double tolerance, Workspace& ws) {
  ws.contour_points.clear();
  ws.contour_ends.clear();
  size_t needed = 0;
  for (PathVerb verb : path.verbs) needed += point_count_of(verb);
  if (needed != path.points.size()) return TessStatus::kMalformedPath;
  for (Point p : path.points) {
    if (!finite(p)) return TessStatus::kNonFinite;
  }

  PointD current{0, 0}, start{0, 0};
  bool open = false;
  const Point* p = path.points.data();
  for (PathVerb verb : path.verbs) {
    if (verb == PathVerb::kMove) {
      end_contour(ws);
      current = start = to_double(*p++);
      ws.contour_points.push_back(current);
      open = true;
      continue;
    }
    if (verb == PathVerb::kClose) {
      end_contour(ws);
      current = start;
      open = false;
      continue;
    }
    if (!open) {
      end_contour(ws);
      start = current;
      ws.contour_points.push_back(current);
      open = true;
    }
    if (verb == PathVerb::kLine) {
      current = to_double(*p++);
      ws.contour_points.push_back(current);
    } else if (verb == PathVerb::kQuad) {
      flatten_quad(current, to_double(p[0]), to_double(p[1]), tolerance, ws.contour_points);
      current = to_double(p[1]);
      p += 2;
    } else {
      flatten_cubic(current, to_double(p[0]), to_double(p[1]), to_double(p[2]), tolerance,
                    ws.contour_points);
      current = to_double(p[2]);
      p += 3;
    }
    if (ws.contour_points.size() > kMaxEdges) return TessStatus::kTooComplex;
  }
  end_contour(ws);
  return TessStatus::kOk;
}

// Every contour is closed; horizontal edges are left out because they never change the winding
// number along a horizontal line, which is all the sweep looks at.
TessStatus build_edges(Workspace& ws) {
  ws.edges.clear();
  if (ws.contour_points.size() > kMaxEdges) return TessStatus::kTooComplex;
  // Stroke outlines reach half a width beyond their points and may leave the float range.
  constexpr double kLargest = std::numeric_limits<float>::max();
  for (const PointD p : ws.contour_points) {
    if (!(std::abs(p.x) <= kLargest && std::abs(p.y) <= kLargest)) return TessStatus::kNonFinite;
  }
  uint32_t first = 0;
  for (uint32_t end : ws.contour_ends) {
    if (end - first >= 3) {
      for (uint32_t i = first; i < end; ++i) {
        const PointD a = ws.contour_points[i];
        const PointD b = ws.contour_points[i + 1 < end ? i + 1 : first];
        if (a.y < b.y) {
          ws.edges.push_back({a.x, a.y, b.x, b.y, (b.x - a.x) / (b.y - a.y), std::min(a.x, b.x),
                              std::max(a.x, b.x), 1});
        } else if (a.y > b.y) {
          ws.edges.push_back({b.x, b.y, a.x, a.y, (a.x - b.x) / (a.y - b.y), std::min(a.x, b.x),
                              std::max(a.x, b.x), -1});
        }
      }
    }
    first = end;
  }
  return TessStatus::kOk;
}

// ---- Sweep -----------------------------------------------------------------------------------

// Exact at the end points, so edges meeting at a vertex agree there to the bit.
double x_at(const Edge& e, double y) {
  if (y <= e.y0) return e.x0;
  if (y >= e.y1) return e.x1;
  return std::clamp(e.x0 + (y - e.y0) * e.dx_dy, e.x_min, e.x_max);
}

struct MeshWriter {
  Workspace& ws;
  Mesh& mesh;
  bool transposed;  // the sweep ran on (y, x): swap back, and mirror the triangles' orientation

  uint32_t add_vertex(float x, float y) {
    const auto index = static_cast<uint32_t>(mesh.positions.size() / 2);
    mesh.positions.push_back(transposed ? y : x);
    mesh.positions.push_back(transposed ? x : y);
    return index;
  }

  // Vertices on an edge are shared between the span that ends there and the one that starts.
  uint32_t vertex_on_edge(uint32_t edge, float x, float y) {
    Workspace::SharedVertex& last = ws.last_vertex[edge];
    if (last.index != kNone && last.x == x && last.y == y) return last.index;
    last = {x, y, add_vertex(x, y)};
    return last.index;
  }

  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    mesh.indices.push_back(a);
    mesh.indices.push_back(transposed ? c : b);
    mesh.indices.push_back(transposed ? b : c);
  }

  void emit(const OpenSpan& span) {
    const auto y_top = static_cast<float>(span.y_top);
    const auto y_bottom = static_cast<float>(span.y_bottom);
    if (!(y_top < y_bottom)) return;
    const auto left_top = static_cast<float>(span.left_top);
    const auto right_top = static_cast<float>(span.right_top);
    const auto left_bottom = static_cast<float>(span.left_bottom);
    const auto right_bottom = static_cast<float>(span.right_bottom);
    const bool top_open = left_top < right_top, bottom_open = left_bottom < right_bottom;
    if (!top_open && !bottom_open) return;
    const uint32_t tl = vertex_on_edge(span.left, left_top, y_top);
    const uint32_t tr = top_open ? vertex_on_edge(span.right, right_top, y_top) : tl;
    const uint32_t bl = vertex_on_edge(span.left, left_bottom, y_bottom);
    const uint32_t br = bottom_open ? vertex_on_edge(span.right, right_bottom, y_bottom) : bl;
    if (top_open) triangle(tl, tr, br);
    if (bottom_open) triangle(tl, br, bl);
  }
};

// Orders the active edges by x at the middle of the slab [y, y_bottom] and lowers y_bottom to
// the first crossing of two edges inside it, so that no two edges cross inside the slab. The
// first crossing below y is always between edges that are neighbours just below y, so only
// neighbours are tested.
double order_slab(Workspace& ws, double y, double y_bottom, double epsilon, uint64_t& work) {
  std::vector<ActiveEdge>& active = ws.active;
  for (ActiveEdge& a : active) a.x_top = x_at(ws.edges[a.edge], y);
  for (int round = 0; round < kMaxCrossingRounds; ++round) {
    const double y_mid = y + (y_bottom - y) / 2;
    for (ActiveEdge& a : active) {
      const Edge& e = ws.edges[a.edge];
      a.x_mid = x_at(e, y_mid);
      a.x_bottom = x_at(e, y_bottom);
    }
    // Insertion sort: the order of the previous slab is nearly right. A list far from sorted
    // (a slab that takes in many edges at once) is sorted outright instead.
    const size_t shift_budget = 8 * active.size() + 64;
    size_t shifts = 0;
    for (size_t i = 1; i < active.size() && shifts <= shift_budget; ++i) {
      const ActiveEdge moving = active[i];
      size_t j = i;
      for (; j > 0 && active[j - 1].x_mid > moving.x_mid; --j) active[j] = active[j - 1];
      active[j] = moving;
      shifts += i - j;
    }
    if (shifts > shift_budget) {
      std::sort(active.begin(), active.end(),
                [](const ActiveEdge& a, const ActiveEdge& b) { return a.x_mid < b.x_mid; });
    }
    work += active.size() + shifts;
    double first_crossing = y_bottom;
    for (size_t i = 0; i + 1 < active.size(); ++i) {
      const double d_top = active[i].x_top - active[i + 1].x_top;
      const double d_bottom = active[i].x_bottom - active[i + 1].x_bottom;
      if (!(d_top > 0 || d_bottom > 0) || d_top == d_bottom) continue;
      const double crossing = y + (y_bottom - y) * (d_top / (d_top - d_bottom));
      if (crossing > y + epsilon && crossing < y_bottom - epsilon) {
        first_crossing = std::min(first_crossing, crossing);
      }
    }
    if (first_crossing == y_bottom) break;
    y_bottom = first_crossing;
  }
  return y_bottom;
}

// Makes the walls of the slab non-decreasing at its top and bottom. Edges that cross at a slab
// end, or too close to it to be cut out, may come out of the interpolation a rounding error
// apart in the wrong order; this keeps every trapezoid of the slab untwisted and apart from its
// neighbours.
void order_walls(std::vector<ActiveEdge>& active) {
  for (size_t i = 1; i < active.size(); ++i) {
    active[i].x_top = std::max(active[i].x_top, active[i - 1].x_top);
    active[i].x_bottom = std::max(active[i].x_bottom, active[i - 1].x_bottom);
  }
}

void flush_spans(Workspace& ws, MeshWriter& writer) {
  for (const OpenSpan& span : ws.open_spans) {
    writer.emit(span);
    ws.span_by_left_edge[span.left] = kNone;
  }
  ws.open_spans.clear();
}

// Turns the ordered walls of one slab into filled runs (maximal stretches with non-zero winding;
// edges inside a run do not split it) and continues the runs of the slab above where a run has the
// same two boundary edges, so a run is cut only where its boundary changes.
void collect_runs(Workspace& ws, double y, double y_bottom, MeshWriter& writer) {
  const std::vector<ActiveEdge>& active = ws.active;
  ws.next_spans.clear();
  int32_t winding = 0;
  const ActiveEdge* run_left = nullptr;
  OpenSpan joined{};
  for (size_t i = 0; i < active.size(); ++i) {
    const int32_t before = winding;
    winding += ws.edges[active[i].edge].winding;
    if (before == 0 && winding != 0) {
      run_left = &active[i];
      // Runs that touch along a wall without a gap are one run.
      if (!ws.next_spans.empty() && ws.next_spans.back().right == active[i - 1].edge &&
          active[i - 1].x_top == active[i].x_top && active[i - 1].x_bottom == active[i].x_bottom) {
        joined = ws.next_spans.back();
        ws.next_spans.pop_back();
        run_left = nullptr;
      }
    } else if (before != 0 && winding == 0) {
      const ActiveEdge& right = active[i];
      if (run_left != nullptr) {
        ws.next_spans.push_back({run_left->edge, right.edge, y, run_left->x_top, right.x_top,
                                 y_bottom, run_left->x_bottom, right.x_bottom});
      } else {
        ws.next_spans.push_back({joined.left, right.edge, y, joined.left_top, right.x_top, y_bottom,
                                 joined.left_bottom, right.x_bottom});
      }
    }
  }

  for (OpenSpan& span : ws.next_spans) {
    const uint32_t previous = ws.span_by_left_edge[span.left];
    if (previous == kNone) continue;
    OpenSpan& above = ws.open_spans[previous];
    if (above.right != span.right || above.y_bottom != y) continue;
    span.y_top = above.y_top;
    span.left_top = above.left_top;
    span.right_top = above.right_top;
    above.right = kNone;  // continued: not emitted
  }
  for (const OpenSpan& span : ws.open_spans) {
    ws.span_by_left_edge[span.left] = kNone;
    if (span.right != kNone) writer.emit(span);
  }
  ws.open_spans.swap(ws.next_spans);
  for (uint32_t i = 0; i < ws.open_spans.size(); ++i) {
    ws.span_by_left_edge[ws.open_spans[i].left] = i;
  }
}

TessStatus sweep(Workspace& ws, bool transposed, Mesh& mesh) {
  mesh.clear();
  std::vector<Edge>& edges = ws.edges;
  if (edges.empty()) return TessStatus::kOk;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

  double scale = 1;
  for (const Edge& e : edges) {
    scale = std::max({scale, std::abs(e.x0), std::abs(e.y0), std::abs(e.x1), std::abs(e.y1)});
  }
  // Crossings closer than this to a slab end are not cut out; the wall ordering absorbs them.
  const double epsilon = scale * 0x1p-40;

  ws.active.clear();
  ws.open_spans.clear();
  ws.next_spans.clear();
  ws.last_vertex.assign(edges.size(), {0, 0, kNone});
  ws.span_by_left_edge.assign(edges.size(), kNone);
  MeshWriter writer{ws, mesh, transposed};

  uint64_t work = 0;
  size_t next_edge = 0;
  double y = edges[0].y0;
  while (true) {
    while (next_edge < edges.size() && edges[next_edge].y0 <= y) {
      ws.active.push_back({static_cast<uint32_t>(next_edge), 0, 0, 0});
      ++next_edge;
    }
    std::erase_if(ws.active, [&](const ActiveEdge& a) { return edges[a.edge].y1 <= y; });
    if (ws.active.empty()) {
      flush_spans(ws, writer);
      if (next_edge == edges.size()) break;
      y = edges[next_edge].y0;
      continue;
    }
    double y_bottom =
        next_edge < edges.size() ? edges[next_edge].y0 : std::numeric_limits<double>::infinity();
    for (const ActiveEdge& a : ws.active) y_bottom = std::min(y_bottom, edges[a.edge].y1);

    y_bottom = order_slab(ws, y, y_bottom, epsilon, work);
    order_walls(ws.active);
    collect_runs(ws, y, y_bottom, writer);
    y = y_bottom;
    if (work > kMaxSweepWork) {
      mesh.clear();
      return TessStatus::kTooComplex;
    }
  }
  return TessStatus::kOk;
}

TessStatus fill_contours(Workspace& ws, Mesh& mesh) {
  mesh.clear();
  // A slab costs work for every edge it crosses, and a long shape lying along the slabs crosses
  // many in each: sweep across the shorter side of the bounds instead.
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  if (!ws.contour_points.empty()) {
    min_x = max_x = ws.contour_points[0].x;
    min_y = max_y = ws.contour_points[0].y;
  }
  for (const PointD p : ws.contour_points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const bool transposed = max_x - min_x > max_y - min_y;
  if (transposed) {
    for (PointD& p : ws.contour_points) std::swap(p.x, p.y);
  }
  const TessStatus status = build_edges(ws);
  if (status != TessStatus::kOk) return status;
  return sweep(ws, transposed, mesh);
}

// ---- Stroke outlines -------------------------------------------------------------------------

struct StrokeGeometry {
  double half_width;
  double tolerance;
  uint32_t circle_segments;  // segments of a full circle of radius half_width
};

PointD rotate(PointD v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

PointD offset(PointD p, PointD direction, double distance) {
  return {p.x + direction.x * distance, p.y + direction.y * distance};
}

PointD left_normal(PointD direction) {
  return {-direction.y, direction.x};
}

PointD negated(PointD v) {
  return {-v.x, -v.y};
}

void push_point(std::vector<PointD>& points, PointD p) {
  if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
}

// Closes the contour that started at `first` and turns it to positive orientation, so that the
// contours of all polylines and dots add up instead of cancelling where they overlap. Contours
// without area are dropped.
void finish_contour(Workspace& ws, size_t first) {
  std::vector<PointD>& pts = ws.contour_points;
  double twice_area = 0;
  for (size_t i = first; i < pts.size(); ++i) {
    const PointD a = pts[i], b = pts[i + 1 < pts.size() ? i + 1 : first];
    twice_area +=
        (a.x - pts[first].x) * (b.y - pts[first].y) - (b.x - pts[first].x) * (a.y - pts[first].y);
  }
  if (!(twice_area != 0) || pts.size() - first < 3) {
    pts.resize(first);
    return;
  }
  if (twice_area < 0) std::reverse(pts.begin() + static_cast<std::ptrdiff_t>(first), pts.end());
  ws.contour_ends.push_back(static_cast<uint32_t>(pts.size()));
}

// The arc around centre from centre + half_width·from, turned by sweep radians; both ends
// included.
void push_arc(std::vector<PointD>& points, const StrokeGeometry& g, PointD centre, PointD from,
              double sweep) {
  const auto steps = static_cast<uint32_t>(
      std::max(1.0, std::ceil(std::abs(sweep) / (2 * std::numbers::pi) * g.circle_segments)));
  for (uint32_t i = 0; i <= steps; ++i) {
    push_point(points, offset(centre, rotate(from, sweep * i / steps), g.half_width));
  }
}

void add_dot(Workspace& ws, const StrokeGeometry& g, const StrokeStyle& style, PointD p) {
  const size_t first = ws.contour_points.size();
  const double h = g.half_width;
  if (style.cap == LineCap::kRound) {
    push_arc(ws.contour_points, g, p, {1, 0}, 2 * std::numbers::pi);
    ws.contour_points.pop_back();  // the full turn ends where it started
  } else if (style.cap == LineCap::kSquare) {
    for (PointD corner : {PointD{-h, -h}, PointD{h, -h}, PointD{h, h}, PointD{-h, h}}) {
      ws.contour_points.push_back({p.x + corner.x, p.y + corner.y});
    }
  }
  finish_contour(ws, first);
}

// The outer side of the join at p, from the side point of the incoming segment (p + h·from) to
// that of the outgoing one (p + h·to); sweep turns from into to.
void push_outer_join(std::vector<PointD>& points, const StrokeGeometry& g, const StrokeStyle& style,
                     PointD p, PointD from, PointD to, double sweep) {
  const double h = g.half_width;
  const double half_turn_cos = std::cos(std::abs(sweep) / 2);
  const PointD middle{from.x + to.x, from.y + to.y};
  const PointD miter = offset(p, middle, h / (half_turn_cos * length(middle.x, middle.y)));
  if (style.join == LineJoin::kRound) {
    // A gentle turn (most joins of a hand-drawn line) whose miter stays within tolerance of the
    // arc takes the miter point alone.
    if (h / half_turn_cos - h <= g.tolerance) {
      push_point(points, miter);
    } else {
      push_arc(points, g, p, from, sweep);
    }
    return;
  }
  push_point(points, offset(p, from, h));
  if (style.join == LineJoin::kMiter && half_turn_cos * style.miter_limit >= 1) {
    push_point(points, miter);
  }
  push_point(points, offset(p, to, h));
}

// One closed outline around a polyline: the left side forwards, the end cap, the right side
// backwards, the start cap. On the inner side of a sharp turn the outline passes through the
// polyline point itself, so the cross-section of the stroke only ever moves forwards and the
// outline winds once or more around every covered point and never the other way; the non-zero
// fill then covers the stroke once, however it folds over itself.
void add_polyline(Workspace& ws, const StrokeGeometry& g, const StrokeStyle& style,
                  std::span<const Point> points, std::vector<PointD>& kept) {
  kept.clear();
  const double min_step = g.half_width * 1e-4;
  for (Point p : points) {
    const PointD q = to_double(p);
    if (kept.empty() || length(q.x - kept.back().x, q.y - kept.back().y) > min_step) {
      kept.push_back(q);
    }
  }
  if (kept.empty()) return;
  if (kept.size() == 1) {
    add_dot(ws, g, style, kept[0]);
    return;
  }

  const double h = g.half_width;
  const size_t last = kept.size() - 1;
  auto direction = [&](size_t segment) {
    const PointD a = kept[segment], b = kept[segment + 1];
    const double len = length(b.x - a.x, b.y - a.y);
    return PointD{(b.x - a.x) / len, (b.y - a.y) / len};
  };
  auto turn_at = [&](size_t point) {
    const PointD in = direction(point - 1), out = direction(point);
    const double turn = std::atan2(in.x * out.y - in.y * out.x, in.x * out.x + in.y * out.y);
    return std::abs(turn) < 1e-9 ? 0.0 : turn;
  };
  std::vector<PointD>& out = ws.contour_points;
  // The inner side of the turn at point i, from the side point p + h·from to p + h·to. Where
  // both neighbouring segments are long enough, the two sides meet at one point; otherwise the
  // outline passes through the polyline point itself.
  auto push_inner_join = [&](size_t i, PointD from, PointD to, double turn) {
    const PointD p = kept[i];
    const double reach = h * std::tan(std::abs(turn) / 2);
    const double shorter = std::min(length(p.x - kept[i - 1].x, p.y - kept[i - 1].y),
                                    length(kept[i + 1].x - p.x, kept[i + 1].y - p.y));
    if (reach <= shorter / 2) {
      const PointD middle{from.x + to.x, from.y + to.y};
      push_point(out, offset(p, middle, h / (std::cos(turn / 2) * length(middle.x, middle.y))));
      return;
    }
    push_point(out, offset(p, from, h));
    push_point(out, p);
    push_point(out, offset(p, to, h));
  };
  const double cap_extension = style.cap == LineCap::kSquare ? h : 0;
  const PointD d_first = direction(0), d_last = direction(last - 1);
  const PointD start = offset(kept[0], d_first, -cap_extension);
  const PointD end = offset(kept[last], d_last, cap_extension);

  const size_t first = out.size();
  // Left side, forwards. A right turn (negative turn) has its outer side on the left.
  push_point(out, offset(start, left_normal(d_first), h));
  for (size_t i = 1; i < last; ++i) {
    const double turn = turn_at(i);
    const PointD n_in = left_normal(direction(i - 1)), n_out = left_normal(direction(i));
    if (turn < 0) {
      push_outer_join(out, g, style, kept[i], n_in, n_out, turn);
    } else if (turn > 0) {
      push_inner_join(i, n_in, n_out, turn);
    }
  }
  const PointD n_last = left_normal(d_last);
  push_point(out, offset(end, n_last, h));
  if (style.cap == LineCap::kRound) {
    push_arc(out, g, kept[last], n_last, -std::numbers::pi);
  } else {
    push_point(out, offset(end, n_last, -h));
  }
  // Right side, backwards. A left turn has its outer side on the right.
  for (size_t i = last - 1; i >= 1; --i) {
    const double turn = turn_at(i);
    const PointD n_in = left_normal(direction(i - 1)), n_out = left_normal(direction(i));
    if (turn > 0) {
      push_outer_join(out, g, style, kept[i], negated(n_out), negated(n_in), -turn);
    } else if (turn < 0) {
      push_inner_join(i, negated(n_out), negated(n_in), turn);
    }
  }
  const PointD n_first = left_normal(d_first);
  if (style.cap == LineCap::kRound) {
    push_arc(out, g, kept[0], negated(n_first), -std::numbers::pi);
    out.pop_back();  // the arc ends on the outline's first point
  } else {
    push_point(out, offset(start, n_first, -h));
  }
  finish_contour(ws, first);
}

}  // namespace

TessStatus fill_path(const Path& path, float tolerance, Workspace& workspace, Mesh& mesh) {
  mesh.clear();
  if (std::isnan(tolerance)) return TessStatus::kNonFinite;
  const TessStatus status = flatten(path, std::max(tolerance, kMinTolerance), workspace);
  if (status != TessStatus::kOk) return status;
  return fill_contours(workspace, mesh);
}

TessStatus fill_polygon(std::span<const Point> polygon, Workspace& workspace, Mesh& mesh) {
  mesh.clear();
  workspace.contour_points.clear();
  workspace.contour_ends.clear();
  if (polygon.size() > kMaxEdges) return TessStatus::kTooComplex;
  for (Point p : polygon) {
    if (!finite(p)) return TessStatus::kNonFinite;
    workspace.contour_points.push_back(to_double(p));
  }
  workspace.contour_ends.push_back(static_cast<uint32_t>(polygon.size()));
  return fill_contours(workspace, mesh);
}

TessStatus stroke_polylines(std::span<const Point> points, std::span<const uint32_t> polyline_ends,
                            const StrokeStyle& style, Workspace& workspace, Mesh& mesh) {
  mesh.clear();
  workspace.contour_points.clear();
  workspace.contour_ends.clear();
  if (!std::isfinite(style.width) || !std::isfinite(style.tolerance) ||
      std::isnan(style.miter_limit)) {
    return TessStatus::kNonFinite;
  }
  for (Point p : points) {
    if (!finite(p)) return TessStatus::kNonFinite;
  }
  if (!(style.width > 0)) return TessStatus::kOk;

  StrokeGeometry geometry{};
  geometry.half_width = double{style.width} / 2;
  // A chord of angle a on a circle of radius r stays within r·(1 − cos(a/2)) of the arc.
  geometry.tolerance = std::max(style.tolerance, kMinTolerance);
  const double ratio = std::min(geometry.tolerance / geometry.half_width, 1.0);
  const double step = 2 * std::acos(1 - ratio);
  geometry.circle_segments =
      static_cast<uint32_t>(std::clamp(std::ceil(2 * std::numbers::pi / step), 6.0, 1024.0));

  std::vector<PointD>& kept = workspace.stroke_points;
  uint32_t first = 0;
  for (uint32_t end : polyline_ends) {
    if (end < first || end > points.size()) return TessStatus::kMalformedPath;
    add_polyline(workspace, geometry, style, points.subspan(first, end - first), kept);
    if (workspace.contour_points.size() > kMaxEdges) return TessStatus::kTooComplex;
    first = end;
  }
  return fill_contours(workspace, mesh);
}

TessStatus stroke_polyline(std::span<const Point> points, const StrokeStyle& style,
                           Workspace& workspace, Mesh& mesh) {
  const uint32_t end = static_cast<uint32_t>(points.size());
  return stroke_polylines(points, std::span<const uint32_t>(&end, 1), style, workspace, mesh);
}

}  // namespace scrivel::tess
