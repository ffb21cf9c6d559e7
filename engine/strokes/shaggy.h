// Shaggy lines: a few rows of small discs along the stroke, side by side, each row shivering
// sideways over time with its own phase.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel::shaggy {

// A bound on the rows, so a settings record from outside cannot multiply a stroke's discs
// without end; brushes use 3.
inline constexpr uint32_t kMaxLines = 64;

// The discs of every row along the points (already displaced) at time t (into `out`, replaced),
// at most `max_dabs` in all: each row walks the path with a step of width·(`spacing`, else 0.15)
// and at least 1.5 px. `width` is the effective stroke width; the random sizes follow
// `seed_point`, the stroke's stored first point. Each disc has the colour of `color` with alpha
// color.a · `opacity` · `opacityMultiplier`. Fewer than two points give nothing.
void build_instances(std::span<const StrokePoint> points, const StrokePoint& seed_point,
                     float width, const BrushRender& brush, const Color& color, float opacity,
                     float t, uint32_t max_dabs, std::vector<CircleInstance>& out);

}  // namespace scrivel::shaggy
