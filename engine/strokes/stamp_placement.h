// Dabs of a textured stamp stroke: where they sit along the path and what each one carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel {

// A bound on the dabs of one stroke (all its copies together), so a very long stroke from a file
// or a huge animation amplitude cannot exhaust memory (each dab is 84 bytes, so about 5.5 MB per
// rebuild at most). At the smallest step, 1 px, it still covers 65 536 px of path, beyond any
// drawn stroke; a longer path has its step widened so the dabs still span all of it.
inline constexpr uint32_t kMaxStrokeDabs = 1 << 16;

// One dab per step along the points (canvas px, after any animation displacement), at most
// `max_dabs` (appended to `out`). `width` is the stroke width before `widthMultiplier`; `color`
// is straight and its alpha the stroke alpha times the effective opacity. The dabs are seeded
// from `seed_point`, the stroke's stored first point, so the same stroke always gives the same
// dabs.
void place_stamps(std::span<const StrokePoint> points, StrokePoint seed_point, float width,
                  const BrushRender& brush, const Color& color, uint32_t max_dabs,
                  std::vector<StampInstance>& out);

}  // namespace scrivel
