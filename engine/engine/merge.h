// Merging a layer into the one below it. A merge is refused whenever the merged layer would
// look or move differently from the two layers it replaces.
#pragma once

#include <optional>
#include <string_view>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::merge {

// What a stroke without its own settings is built with (loaded documents only): the current
// brush and the document's stroke animation.
struct StrokeDefaults {
  const BrushRender& brush;
  const AnimationParams& animation;
};

// The first reason that refuses merging `upper` into `lower` directly below it: "locked",
// "hidden", "blendMode", "opacity", "frozen", "eraserOverlap", "imageOverlap"; nothing when the
// two may merge.
std::optional<std::string_view> check_merge(const Layer& lower, const Layer& upper,
                                            const StrokeDefaults& defaults);

// The lower layer (id, name, flags, opacity, blend mode, effect, animation multipliers) holding
// its own strokes and images followed by the upper ones. Moved strokes are rescaled so that on
// the lower layer's multipliers they move as they did on the upper layer's.
Layer merged_layer(const Layer& lower, const Layer& upper);

}  // namespace scrivel::merge
