// Dabs of a textured stamp stroke: where they sit along the path and what each one carries.
#pragma once

#include <span>
#include <vector>

#include "core/document.h"
#include "renderer/draw_item.h"
#include "strokes/brush_render.h"

namespace scrivel {

// One dab per step along the points (canvas px, after any animation displacement). `width` is
// the stroke width before `widthMultiplier`; `color` is straight and its alpha the stroke alpha
// times the effective opacity. The dabs are seeded from `seed_point`, the stroke's stored first
// point, so the same stroke always gives the same dabs.
void place_stamps(std::span<const StrokePoint> points, StrokePoint seed_point, float width,
                  const BrushRender& brush, const Color& color, std::vector<StampInstance>& out);

}  // namespace scrivel
