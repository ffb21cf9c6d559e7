// Dab brushes without texture: round dabs as circle instances and square dabs as one filled mesh,
// placed by the dab walk with the stroke's own random sizes and offsets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/tessellator.h"

namespace scrivel::dabs {

// A bound on the squares of one stroke copy: they are all filled together, and overlapping
// squares make the fill's work grow faster than their count. A longer path has its step widened
// so the squares still span all of it.
inline constexpr uint32_t kMaxSquares = 4096;

// Round dabs along the points (already displaced), at most `max_dabs` (into `out`, replaced).
// `width` is the effective stroke width; the random offsets and sizes follow `seed_point`, the
// stroke's stored first point. Each dab has the colour of `color` with alpha
// color.a · `opacity` · `opacityMultiplier`. A single point gives one circle of radius
// width·pressure/2.
void round_dabs(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
                const BrushRender& brush, const Color& color, float opacity, uint32_t max_dabs,
                std::vector<CircleInstance>& out);

struct SquareWorkspace {
  tess::Path path;
  tess::Workspace tess;
};

// Square dabs along the points (already displaced), filled together with the non-zero rule (into
// `mesh`): each a square of half-size width·pressure·j/2 about the dab centre, turned by a random
// angle when the brush has `angleJitter`. Fewer than two points or a failed fill give an empty
// mesh.
void square_dabs(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
                 const BrushRender& brush, SquareWorkspace& workspace, tess::Mesh& mesh);

}  // namespace scrivel::dabs
