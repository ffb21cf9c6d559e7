// Which committed strokes move on their own, and with which effective parameters. Moving strokes
// are rebuilt at the animation time of every frame; all others are baked once into their layer's
// textures.
#pragma once

#include <optional>

#include "data/document.h"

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

// The stroke animation a committed stroke is built with: its own (the document's when it has
// none), amplitude × the layer's strength and speed × its speed; amplitude 0 for erasers and for
// still pictures (thumbnails, the flood fill's layer render).
AnimationParams effective_animation(const StrokeData& stroke, const Layer& layer,
                                    const AnimationParams& document_animation, bool still);

// Whether a still stroke of the layer is built with something the layer's strength or speed
// scales: a periodic brush group, or a stroke animation that may move it (stored amplitude above
// 0.005, which doubled at the highest strength exceeds the 0.01 at which points move).
bool stills_follow_layer(const Layer& layer);

// Whether the layer changes the brush's periodic settings at all: not when both its strength and
// speed are within 1.2e-7 of 1.
bool layer_scales_brush(const Layer& layer);

// The layer speed as the brush scaling divides by it: at least 0.01, and 0.01 when not finite.
float brush_speed_factor(float layer_speed);

// A stroke's seed from its stored first point (0 without points).
uint32_t seed_of(const StrokeData& stroke);

}  // namespace scrivel::stroke_motion
