/*
 * Geometry for the lasso and its transform handles. A freehand outline is tested by ray casting.
 * Strokes are split into inside and outside pieces, each tagged with its source stroke and piece
 * number, so merge_in_order can restore the drawing order after the two lists are handled apart.
 * The quad helpers test containment and convexity, pick the nearest corner and scale corner drags.
 * QuadMap is a projective map from an axis-aligned source rectangle onto a convex quad, together
 * with its inverse. rectangle_of recognises a quad that is still a rotated, unmirrored rectangle.
 */
#include "strokes/lasso_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace scrivel::lasso {
namespace {

StrokePoint midpoint(const StrokePoint& a, const StrokePoint& b) {
  return StrokePoint{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.pressure + b.pressure) / 2,
                     (a.tilt + b.tilt) / 2, (a.azimuth + b.azimuth) / 2};
}

// The cross product of the edges meeting at corner i + 1.
double corner_cross(const Quad& q, size_t i) {
  // The sign of this cross product says which way the outline turns at corner i + 1. It is
  // computed in double to limit cancellation.
  const Point& a = q[i];
  const Point& b = q[(i + 1) % 4];
  const Point& c = q[(i + 2) % 4];
  return (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
}

}  // namespace

bool inside_outline(std::span<const StrokePoint> outline, float x, float y) {
  // Fewer than three vertices enclose nothing.
  if (outline.size() < 3) return false;
  bool inside = false;
  // Even-odd ray cast: a ray runs right from (x, y), and each edge it crosses flips the answer. j
  // trails i, so the closing edge from the last vertex to the first is included.
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const StrokePoint& a = outline[i];
    const StrokePoint& b = outline[j];
    // An edge counts only when its ends lie on opposite sides of y, with strictly above on one
    // side. A vertex exactly at y therefore counts for one of its edges, and horizontal edges
    // never reach the division.
    if ((a.y > y) != (b.y > y)) {
      const double cross_x =
          double(a.x) + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (double(x) < cross_x) inside = !inside;
    }
  }
  return inside;
}

StrokeSplit split_strokes_indexed(const StrokeList& strokes, std::span<const StrokePoint> outline) {
  StrokeSplit split;
  for (size_t s = 0; s < strokes.size(); ++s) {
    const StrokeData& stroke = strokes[s];
    const std::vector<StrokePoint>& points = stroke.points;
    const auto side = [&](const StrokePoint& p) { return inside_outline(outline, p.x, p.y); };
    const auto emit = [&](std::vector<StrokePoint> run, bool inside, uint32_t piece) {
      StrokePiece out{StrokeData{}, PieceTag{uint32_t(s), piece}};
      // Everything but the points is the stroke's own.
      out.stroke.color = stroke.color;
      out.stroke.strokeWidth = stroke.strokeWidth;
      out.stroke.opacity = stroke.opacity;
      out.stroke.brushId = stroke.brushId;
      out.stroke.isEraser = stroke.isEraser;
      out.stroke.animation = stroke.animation;
      out.stroke.renderOverrides = stroke.renderOverrides;
      out.stroke.eraserHardness = stroke.eraserHardness;
      out.stroke.points = std::move(run);
      (inside ? split.inside : split.outside).push_back(std::move(out));
    };
    // An empty stroke goes outside whole, as piece 0.
    if (points.empty()) {
      split.outside.push_back(StrokePiece{stroke, PieceTag{uint32_t(s), 0}});
      continue;
    }
    bool run_inside = side(points[0]);
    uint32_t piece = 0;
    std::vector<StrokePoint> run{points[0]};
    bool whole = true;
    for (size_t i = 1; i < points.size(); ++i) {
      const bool inside = side(points[i]);
      if (inside != run_inside) {
        // At a change of side, the midpoint of the two points ends the current run and starts the
        // next, so the pieces meet without a gap. For A inside and B outside: [A, mid] goes inside
        // as piece 0 and [mid, B] goes outside as piece 1.
        const StrokePoint middle = midpoint(points[i - 1], points[i]);
        run.push_back(middle);
        emit(std::move(run), run_inside, piece++);
        run = {middle};
        run_inside = inside;
        whole = false;
      }
      run.push_back(points[i]);
    }
    // A stroke wholly on one side keeps all of itself, its blend colours included.
    if (whole)
      (run_inside ? split.inside : split.outside)
          .push_back(StrokePiece{stroke, PieceTag{uint32_t(s), 0}});
    else
      emit(std::move(run), run_inside, piece);
  }
  return split;
}

// Pointers are sorted by tag using PieceTag's <. Being stable, equal tags keep their order, with
// pieces from `first` before those from `second`. The strokes are then moved out of the by-value
// inputs.
std::vector<StrokeData> merge_in_order(std::vector<StrokePiece> first,
                                       std::vector<StrokePiece> second) {
  std::vector<StrokePiece*> order;
  order.reserve(first.size() + second.size());
  for (StrokePiece& piece : first) order.push_back(&piece);
  for (StrokePiece& piece : second) order.push_back(&piece);
  std::stable_sort(order.begin(), order.end(),
                   [](const StrokePiece* a, const StrokePiece* b) { return a->tag < b->tag; });
  std::vector<StrokeData> merged;
  merged.reserve(order.size());
  for (StrokePiece* piece : order) merged.push_back(std::move(piece->stroke));
  return merged;
}

// Corners in the order (x, y), (x + w, y), (x + w, y + h), (x, y + h).
Quad corners_of(const Rect& r) {
  return Quad{Point{r.x, r.y}, Point{r.x + r.width, r.y}, Point{r.x + r.width, r.y + r.height},
              Point{r.x, r.y + r.height}};
}

// The point is tested against each edge. It is inside when no edge puts it on the positive side or
// no edge puts it on the negative side, which works for either winding of a convex quad. Points on
// an edge give 0 and count on neither side, so the boundary is inside.
bool inside_quad(const Quad& quad, float x, float y) {
  int positive = 0, negative = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = quad[i];
    const Point& b = quad[(i + 1) % 4];
    const double cross =
        (double(b.x) - a.x) * (double(y) - a.y) - (double(b.y) - a.y) * (double(x) - a.x);
    if (cross > 0) ++positive;
    if (cross < 0) ++negative;
  }
  return positive == 0 || negative == 0;
}

// All four corners must turn the same way with a cross product of at least 0.001. That rules out
// quads that are degenerate, non-finite or mixed in turn.
bool acceptable_quad(const Quad& quad) {
  int sign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const double cross = corner_cross(quad, i);
    if (!std::isfinite(cross) || std::abs(cross) < 0.001) return false;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// Strict < keeps the lower index on ties. If every distance is NaN, the result is corner 0 at
// infinity.
NearestCorner nearest_corner(const Quad& quad, float x, float y) {
  NearestCorner nearest{0, std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 4; ++i) {
    const float d = std::hypot(quad[size_t(i)].x - x, quad[size_t(i)].y - y);
    if (d < nearest.distance) nearest = {i, d};
  }
  return nearest;
}

// The pointer's offset from the anchor is projected onto the anchor-to-corner axis, as a fraction
// of that axis. Anchor (0, 0), corner (10, 0) and pointer (15, 3) give 1.5. A corner on the anchor
// gives 0/0, NaN, and returns the minimum.
float corner_drag_scale(Point anchor, Point corner, Point pointer, float minimum) {
  const double cx = double(corner.x) - anchor.x, cy = double(corner.y) - anchor.y;
  const double s = ((double(pointer.x) - anchor.x) * cx + (double(pointer.y) - anchor.y) * cy) /
                   (cx * cx + cy * cy);
  if (std::isnan(s)) return minimum;
  return std::max(float(s), minimum);
}

std::optional<QuadMap> QuadMap::make(const Rect& source, const Quad& target) {
  if (!(source.width > 0) || !(source.height > 0) || !std::isfinite(source.width) ||
      !std::isfinite(source.height) || !std::isfinite(source.x) || !std::isfinite(source.y) ||
      !acceptable_quad(target))
    return std::nullopt;
  const double x0 = target[0].x, y0 = target[0].y, x1 = target[1].x, y1 = target[1].y,
               x2 = target[2].x, y2 = target[2].y, x3 = target[3].x, y3 = target[3].y;
  // These are the unit square-to-quad coefficients, taking (0,0), (1,0), (1,1) and (0,1) to
  // target[0..3]. At (1, 0), x = (x1 − x0 + g·x1 + x0)/(g + 1) = x1.
  const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
  const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
  double g = 0, h = 0;
  // When dx3 and dy3 are both zero the target is a parallelogram, g = h = 0, and the map is
  // affine.
  if (dx3 != 0 || dy3 != 0) {
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return std::nullopt;
    g = (dx3 * dy2 - dx2 * dy3) / den;
    h = (dx1 * dy3 - dx3 * dy1) / den;
  }
  QuadMap map;
  map.source_ = source;
  auto& m = map.m_;
  m = {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
  // The inverse through the adjugate.
  auto& n = map.inverse_;
  n = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
       m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
       m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  // The determinant is row 0 of m times column 0 of its adjugate. Dividing the adjugate by it
  // gives the true inverse, which takes target points to unit-square coordinates.
  const double det = m[0] * n[0] + m[1] * n[3] + m[2] * n[6];
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  for (double& v : n) v /= det;
  // The shoelace sum is twice the target's signed area. mean_scale_ is the square root of the
  // ratio of target area to source area. A 10×10 source onto a 20×20 square gives 800/2/100 = 4,
  // so the scale is 2.
  double area = 0;
  for (size_t i = 0; i < 4; ++i)
    area +=
        double(target[i].x) * target[(i + 1) % 4].y - double(target[(i + 1) % 4].x) * target[i].y;
  map.mean_scale_ = float(std::sqrt(std::abs(area) / 2 / (double(source.width) * source.height)));
  return map;
}

Point QuadMap::map(Point p) const {
  // The point is first normalised to the unit square, then mapped projectively by the division by
  // w.
  const double u = (double(p.x) - source_.x) / source_.width;
  const double v = (double(p.y) - source_.y) / source_.height;
  const double w = m_[6] * u + m_[7] * v + m_[8];
  return Point{float((m_[0] * u + m_[1] * v + m_[2]) / w),
               float((m_[3] * u + m_[4] * v + m_[5]) / w)};
}

std::optional<Point> QuadMap::unmap(Point p) const {
  const auto& n = inverse_;
  const double w = n[6] * p.x + n[7] * p.y + n[8];
  // A zero or non-finite w has no preimage, so the result is none.
  if (w == 0 || !std::isfinite(w)) return std::nullopt;
  const double u = (n[0] * p.x + n[1] * p.y + n[2]) / w;
  const double v = (n[3] * p.x + n[4] * p.y + n[5]) / w;
  return Point{float(source_.x + u * source_.width), float(source_.y + v * source_.height)};
}

// The side vectors are a = q1 − q0 and b = q3 − q0, with the tolerance scaled by the longer side.
// corners_of a rect (0, 0, 4, 2) gives a = (4, 0), b = (0, 2) and cross 8 > 0. The result is
// centre (2, 1), width 4, height 2 and angle 0.
std::optional<PlacedRect> rectangle_of(const Quad& q) {
  const double ax = double(q[1].x) - q[0].x, ay = double(q[1].y) - q[0].y;
  const double bx = double(q[3].x) - q[0].x, by = double(q[3].y) - q[0].y;
  const double width = std::hypot(ax, ay), height = std::hypot(bx, by);
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return std::nullopt;
  const double tolerance = 1e-4 * std::max(width, height);
  // The fourth corner closes a parallelogram whose sides are perpendicular, turning the same way
  // as the unit square's (no mirror).
  const bool closes = std::abs(double(q[2].x) - (q[1].x + bx)) <= tolerance &&
                      std::abs(double(q[2].y) - (q[1].y + by)) <= tolerance;
  const bool square_corner = std::abs(ax * bx + ay * by) <= tolerance * std::max(width, height);
  if (!closes || !square_corner || ax * by - ay * bx <= 0) return std::nullopt;
  // The centre is the midpoint of the diagonal q0–q2, and the angle is that of side a.
  const Point centre{float((double(q[0].x) + q[2].x) / 2), float((double(q[0].y) + q[2].y) / 2)};
  return PlacedRect{centre, float(width), float(height), float(std::atan2(ay, ax))};
}

std::optional<Rect> bounds_of(std::span<const Point> points) {
  // Empty input gives none, and a single point gives a zero-size rect at that point.
  if (points.empty()) return std::nullopt;
  float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace scrivel::lasso
