// Pixel dust: a spray of grid cells around the stroke, dense in its core and thinning outwards,
// with a halo of cells that sparkles (re-drawn a few times a second in a 2-second loop).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel::pixel_dust {

// A bound on the cells looked at: a larger box around the stroke draws nothing.
inline constexpr uint64_t kMaxCandidateCells = 2'000'000;

// The cell side in canvas px: max(round(width·cellRatio), max(round(longer canvas side/180), 2)).
int32_t cell_size(float width, float cell_ratio, CanvasSize canvas);

struct Workspace {
  std::vector<float> distances;  // per cell of the box: to the path, canvas px
};

// The dust of one copy of the stroke (into `out`, replaced): the points are the displaced ones,
// `seed` is pixel_seed of the stored first point. Cells in `color`, alpha clamp(opacity, 0, 1),
// faint cells clamp(0.45·opacity, 0, 1). Only cells on the canvas (and the blocks reaching into
// it) are drawn.
void build_mesh(std::span<const StrokePoint> points, uint32_t seed, float width,
                const Pixelate& pixelate, const Color& color, float opacity, float t,
                CanvasSize canvas, Workspace& workspace, Mesh<StrokeVertex>& out);

}  // namespace scrivel::pixel_dust
