// Parallel copies of a path: the same stroke drawn several times side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::parallel {

// A bound on the copies, so a settings record from outside cannot exhaust memory; brushes use 3.
inline constexpr uint32_t kMaxCopies = 64;

// Copies of the path side by side (into `copies`, which keeps its capacity between calls): with
// count ≤ 1, spacing 0 or no group, the path alone; otherwise copy k moved by
// spacing·(k − (count − 1)/2) along each point's local normal (at most kMaxCopies copies).
void expand(std::span<const StrokePoint> points, const std::optional<ParallelStrokes>& group,
            std::vector<std::vector<StrokePoint>>& copies);

}  // namespace scrivel::parallel
