// Eraser geometry. A hard eraser is the plain pressure envelope; a soft one (hardness below 1)
// is a ribbon whose coverage falls off from a solid core to a feathered rim, drawn with the erase
// blend so it clears fully in its core and partially in its feather.
#pragma once

#include <span>

#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/ribbon.h"

namespace scrivel::soft_eraser {

// Feather radius of an eraser: width·(1 − hardness)·0.35, at most 40; 40 when not finite.
float eraser_blur(float width, float hardness);

// Above this blur the eraser draws the soft ribbon instead of the plain envelope.
inline constexpr float kSoftBlurThreshold = 0.1f;

// The soft ribbon (into `mesh`) for a stroke of the given width and blur b: half-width
// w/2 + 1.5b, solid core of half-width w/2 − 1.5b, 17 vertices across. Vertex colours are white
// with the coverage as alpha. Empty with fewer than two points.
void eraser_ribbon(std::span<const StrokePoint> points, float width, float blur,
                   ribbon::Workspace& workspace, Mesh<StrokeVertex>& mesh);

}  // namespace scrivel::soft_eraser
