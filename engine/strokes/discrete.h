// Discrete jitter: every segLength px of travel the next point steps sideways by a random amount,
// giving a nervous, hand-shaken line. Seeded from the stroke's first point, so the jitter is the
// same in every frame and every export.
#pragma once

#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::discrete {

// The jittered points (into `out`, as many as the input). Fewer than two points or a deviation
// below 0.01 copy the points unchanged.
void apply_discrete(std::span<const StrokePoint> points, const DiscreteEffect& effect,
                    std::vector<StrokePoint>& out);

}  // namespace scrivel::discrete
