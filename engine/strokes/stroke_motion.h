// Which committed strokes move on their own. Moving strokes are rebuilt at the animation time of
// every frame; all others are baked once into their layer's texture.
#pragma once

#include "core/document.h"

namespace scrivel::stroke_motion {

// A layer at or below this animation strength holds only still strokes.
inline constexpr float kStillLayerStrength = 0.001f;

// True when the stroke moves on a layer of the given animation strength: never for erasers or on
// a still layer; otherwise when its own stroke animation is visible (stored amplitude above 0.01)
// or its brush settings carry a periodic effect (shape morph, opacity breathing, shaggy jitter,
// moving particles, pixel sparkle). The document's stroke animation never moves a stroke that has
// none of its own.
bool is_animated(const StrokeData& stroke, float layer_anim_strength);

// Whether any stroke of the layer is animated.
bool has_animated_strokes(const Layer& layer);

}  // namespace scrivel::stroke_motion
