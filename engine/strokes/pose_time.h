// The animation time at which a stroke is built for one pose of the pose cycle: the cycle of N
// poses shown at a cadence loops seamlessly, each stroke starting at its own pose.
#pragma once

#include <cstdint>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::cycle {

// The pose a stroke shows when the cycle wants pose q of n: (offset + q) mod n, the offset drawn
// from the stroke seed so that strokes do not all step together.
uint32_t stroke_pose(uint32_t seed, uint32_t q, uint32_t n);

// The animation time of the stroke's pose for wanted pose q of n poses at `cadence` poses per
// second, with the effective stroke animation and brush settings. Continuous motion runs through
// a whole number of periods per cycle, stepped styles walk through their random states in order,
// drift goes forth and back; 0 when the result is not finite.
float pose_time(const AnimationParams& animation, const BrushRender& brush, uint32_t seed,
                uint32_t q, uint32_t n, float cadence);

}  // namespace scrivel::cycle
