// The pixel brush: the stroke drawn as whole cells of a grid aligned to the canvas origin, the
// rows of a glitching stroke shifted by a cell now and then in a 2-second loop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel::pixel {

// The cell side in canvas px: round(width·cellRatio), or max(round(width), 2) when that is below
// max(round(longer canvas side/64), 2), so cells never get too small to read on a big canvas.
int32_t cell_size(float width, float cell_ratio, CanvasSize canvas);

// Cells in one row, first to last column.
struct Run {
  int32_t row = 0, first = 0, last = 0;
  bool operator==(const Run&) const = default;
};

struct Workspace {
  std::vector<Run> spans;
};

// The cells (side `cell`) whose centre lies within width/2 of the path, as runs in ascending row
// order (into `runs`): spans of one row that touch or lie at most one cell apart are merged.
// Only cells on the canvas and one cell around it count; nothing for a width or cell that is not
// usable.
void rasterize(std::span<const StrokePoint> points, float width, int32_t cell, CanvasSize canvas,
               Workspace& workspace, std::vector<Run>& runs);

// The glitch shift of each run at time t (added to `runs` in place): with glitch g > 0, bands of
// two rows move one cell left or right together with chance g, the pattern changing
// max(round(2·glitchRate), 1) times every 2 s and repeating. `seed` is pixel_seed of the stored
// first point.
void glitch(std::span<Run> runs, const Pixelate& pixelate, uint32_t seed, float t);

// The mesh of the pixel brush for one copy of the stroke (into `out`, replaced): the points are
// the displaced ones; one quad per run in `color` with alpha clamp(opacity, 0, 1).
void build_mesh(std::span<const StrokePoint> points, uint32_t seed, float width,
                const Pixelate& pixelate, const Color& color, float opacity, float t,
                CanvasSize canvas, Workspace& workspace, std::vector<Run>& runs,
                Mesh<StrokeVertex>& out);

// Appends one quad from (x0, y0) to (x1, y1) in one colour.
void append_quad(float x0, float y0, float x1, float y1, const Color& color, float alpha,
                 Mesh<StrokeVertex>& out);

// How far beyond the points' box the pixel brushes paint (for blur bounds): c·(2 + amplitude)
// for pixel cells, 0.8·width more for pixel dust; 0 for other brushes.
float reach(const BrushRender& brush, float width, CanvasSize canvas, float amplitude);

// The largest reach of the pixel brushes on any canvas: cells are either width- or ratio-sized,
// and the smallest and the largest canvas give the two.
float reach_on_any_canvas(const BrushRender& brush, float width, float amplitude);

}  // namespace scrivel::pixel
