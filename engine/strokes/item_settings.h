// The per-stroke settings around the builders when a stroke becomes renderer items: effective
// opacity and width, the live preview's scaling by the layer's animation strength and speed, and
// the bounds of a blurred item.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::item_settings {

// extra × opacity × opacityMultiplier, dipping periodically with opacity breathing
// (amplitude A, period P above 0.01 s): × 1 − 0.5·A·(1 − cos(2π·t/P)).
float effective_opacity(float extra_factor, float opacity, const BrushRender& render, float time);

// width × widthMultiplier.
float effective_width(float width, const BrushRender& render);

// The brush's periodic settings as a layer with animation strength a and speed k shows them:
// amplitudes × a, speeds × k, periods ÷ k (k below 0.01 counts as 0.01 in divisions).
BrushRender scaled_for_layer(const BrushRender& render, float strength, float speed);
AnimationParams scaled_for_layer(const AnimationParams& animation, float strength, float speed);

struct Bounds {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The box a blurred item of this stroke must cover: the points' box grown on every side by
// 2 + w·(largest layer widthMultiplier, or widthMultiplier without layers) + the animation
// amplitude + half the parallel spread + the echo reach + how far particles scatter. Nothing
// without points.
std::optional<Bounds> blur_bounds(std::span<const StrokePoint> points, float width,
                                  const BrushRender& render, float animation_amplitude);

// How far a particle or nature effect can leave a stroke of width `width` (the stroke width times
// the brush's `widthMultiplier`).
float particle_reach(const Particles& particles, float width);

}  // namespace scrivel::item_settings
