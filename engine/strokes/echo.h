// Echo copies of a path: the stroke drawn again a few times, each copy turned, moved and wobbled
// a little by its own fixed random amounts, like the frames of a hand-traced animation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::echo {

// A bound on the copies, so a settings record from outside cannot exhaust memory; brushes use 3.
inline constexpr uint32_t kMaxCopies = 64;

// The key of copy k's draws: (k·0x9E3779B9 ⊕ seed)·0x9E3779B9 with the stroke seed.
uint32_t copy_key(uint32_t copy, uint32_t seed);

// The path and its echoes (into `copies`, which keeps its capacity between calls): with
// count ≤ 1, fewer than two points or offset ≤ 0 (or not finite), the path alone. Otherwise the
// path itself first, then count − 1 jittered copies (at most kMaxCopies in all), keyed by the
// stroke seed of the first point, so they stay the same from frame to frame.
void expand(std::span<const StrokePoint> points, const std::optional<FrameEcho>& group,
            std::vector<std::vector<StrokePoint>>& copies);

}  // namespace scrivel::echo
