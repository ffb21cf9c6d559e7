// Geometry of the lasso: which points a lasso outline holds, strokes split along it and put back
// in order, and the frame a selection is moved, scaled and distorted through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/document.h"

namespace scrivel::lasso {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// Four corners: top left, top right, bottom right, bottom left of the rectangle they map.
using Quad = std::array<Point, 4>;

// Even-odd rule: whether the point lies inside the closed outline (fewer than 3 points hold
// nothing).
bool inside_outline(std::span<const StrokePoint> outline, float x, float y);

// Where a piece of a split stroke came from: its stroke's index in the layer and its place among
// that stroke's pieces. Sorting by it restores the layer's paint order.
struct PieceTag {
  uint32_t stroke = 0, piece = 0;
  auto operator<=>(const PieceTag&) const = default;
};

struct StrokePiece {
  StrokeData stroke;
  PieceTag tag;
};

struct StrokeSplit {
  std::vector<StrokePiece> inside, outside;
};

// Cuts every stroke into runs of consecutive points on the same side of the outline. Where a
// segment crosses the outline, its midpoint (every field averaged) ends one run and starts the
// next, so the pieces still meet. A stroke wholly on one side stays one piece.
StrokeSplit split_strokes_indexed(const StrokeList& strokes, std::span<const StrokePoint> outline);

// The two sets of pieces as one stroke list in tag order (`first` before `second` on equal tags).
std::vector<StrokeData> merge_in_order(std::vector<StrokePiece> first,
                                       std::vector<StrokePiece> second);

Quad corners_of(const Rect& rect);

// Whether the point lies inside the quadrilateral: every edge's cross product has the same sign.
bool inside_quad(const Quad& quad, float x, float y);

// A quad a frame may take: all four edge cross products finite, at least 0.001 in magnitude and
// of one sign (convex, not folded, not flat).
bool acceptable_quad(const Quad& quad);

// The index of the corner nearest to the point, with its distance.
struct NearestCorner {
  int index = 0;
  float distance = 0;
};
NearestCorner nearest_corner(const Quad& quad, float x, float y);

// The uniform scale of a corner drag about the opposite corner `anchor`: the pointer projected
// on the anchor-to-corner line, at least `minimum` (also when the result is not a number).
float corner_drag_scale(Point anchor, Point corner, Point pointer, float minimum);

// The projective map taking a rectangle onto a quadrilateral.
class QuadMap {
 public:
  // Nothing for a rectangle without positive finite size or a quad that is not acceptable.
  static std::optional<QuadMap> make(const Rect& source, const Quad& target);

  Point map(Point p) const;
  // The source point of a target point; nothing where the map has no inverse.
  std::optional<Point> unmap(Point p) const;
  // The square root of the area ratio: what stroke widths are multiplied by.
  float mean_scale() const { return mean_scale_; }

 private:
  Rect source_;
  // Unit square to quad, row-major 3 × 3 with [2][2] = 1.
  std::array<double, 9> m_{};
  std::array<double, 9> inverse_{};
  float mean_scale_ = 1;
};

// A quad that is a rectangle (right angles, within a small tolerance): its centre, side lengths
// (top edge, left edge) and the top edge's angle.
struct PlacedRect {
  Point centre;
  float width = 0, height = 0, rotation = 0;
};
std::optional<PlacedRect> rectangle_of(const Quad& quad);

// The bounds of a set of points.
std::optional<Rect> bounds_of(std::span<const Point> points);

}  // namespace scrivel::lasso
