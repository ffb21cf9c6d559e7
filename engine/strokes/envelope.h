// The pressure envelope: a filled outline around the stroke whose half-width follows pressure,
// with linear tapers at either end. The default geometry of a stroke and the plain eraser.
//
// Input points are first smoothed along the path (streamline), then offset sideways by the
// radius on both sides; left and right points closer than size·smoothing to their previous kept
// neighbour are dropped. Where neither end is tapered a half-turn of nine points is added that
// folds back over the body, so under the non-zero rule the visible ends are square at the first
// and last point.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/document.h"
#include "strokes/tessellator.h"

namespace scrivel::envelope {

// One smoothed point of the stroke with its travel so far.
struct AugmentedPoint {
  float x = 0, y = 0, pressure = 0;
  float dx = 0, dy = 0;      // unit direction from the previous kept point
  float distance = 0;        // to the previous kept point
  float running_length = 0;  // from the first point
};

struct Options {
  float size = 4;           // the stroke width after multipliers
  float thinning = 0.5f;    // pressure influence on the radius, clamped to 0..0.95
  float smoothing = 0.5f;   // outline point spacing, as a fraction of the size
  float streamline = 0.3f;  // how far each point lags behind the input
  float taper_start = 0;    // px; 0 for a capped start
  float taper_end = 0;      // px; 0 for a capped end
  bool simulate_pressure = false;
};

// Scratch memory reused between calls; refilled by each call.
struct Workspace {
  std::vector<AugmentedPoint> stroke_points;
  std::vector<tess::Point> left, right;
  tess::Workspace tess;
};

// Mouse input: every pressure within 0.01 of the first point's. Then the envelope makes up a
// pressure from the speed of the pointer.
bool should_simulate_pressure(std::span<const StrokePoint> points);

// The smoothed points (into `out`). The first point keeps its place and takes the second
// point's direction.
void stroke_points(std::span<const StrokePoint> points, float streamline,
                   std::vector<AugmentedPoint>& out);

// The closed outline polygon (into `outline`); empty with fewer than two smoothed points.
void outline(std::span<const StrokePoint> points, const Options& options, Workspace& workspace,
             std::vector<tess::Point>& outline);

// The outline filled with the non-zero rule (into `mesh`). Fewer than three outline points or a
// tessellation failure leave the mesh empty. `outline_buffer` is scratch.
void build_with_taper(std::span<const StrokePoint> points, const Options& options,
                      Workspace& workspace, std::vector<tess::Point>& outline_buffer,
                      tess::Mesh& mesh);

}  // namespace scrivel::envelope
