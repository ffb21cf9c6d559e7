/*
 * Decides which committed strokes animate and derives what they are built with. The per-stroke
 * test is applied across a layer's strokes, and the layer's strength and speed become the scaling
 * of stroke animation and brush settings.
 */
#include "strokes/stroke_motion.h"

#include <algorithm>
#include <cmath>

#include "data/random.h"

namespace scrivel::stroke_motion {

namespace {

bool brush_moves(const BrushRender& brush) {
  if (brush.shapeMorph || brush.opacityBreathing) return true;
  if (brush.shaggyLines && brush.shaggyLines->jitterSpeed > 0.01f) return true;
  if (brush.particles && brush.particles->speed > 0.01f) return true;
  return brush.pixelate && brush.pixelate->dust && brush.pixelate->dust->sparkleRate > 0;
}

// A layer multiplier this close to 1 leaves the brush settings as they are.
constexpr float kNoScaling = 1.2e-7f;

}  // namespace

bool is_animated(const StrokeData& stroke, float layer_anim_strength) {
  // The negated comparison also treats a NaN strength as a still layer.
  if (!(layer_anim_strength > kStillLayerStrength) || stroke.isEraser) return false;
  if (stroke.animation && stroke.animation->amplitude > 0.01f) return true;
  return stroke.renderOverrides && brush_moves(*stroke.renderOverrides);
}

bool has_animated_strokes(const Layer& layer) {
  return std::any_of(layer.strokes.begin(), layer.strokes.end(), [&](const StrokeData& stroke) {
    return is_animated(stroke, layer.animStrength);
  });
}

AnimationParams effective_animation(const StrokeData& stroke, const Layer& layer,
                                    const AnimationParams& document_animation, bool still) {
  AnimationParams params = stroke.animation.value_or(document_animation);
  // Example: a stored amplitude of 0.4 on a layer of strength 0.5 gives 0.2. The speed is scaled
  // even when the amplitude is zeroed.
  params.amplitude = (stroke.isEraser || still) ? 0.0f : params.amplitude * layer.animStrength;
  params.speed *= layer.animSpeed;
  return params;
}

bool stills_follow_layer(const Layer& layer) {
  return std::any_of(layer.strokes.begin(), layer.strokes.end(), [&](const StrokeData& stroke) {
    // Only still strokes count here, because animated ones are rebuilt each frame anyway.
    if (stroke.isEraser || is_animated(stroke, layer.animStrength)) return false;
    if (stroke.animation && stroke.animation->amplitude > 0.005f) return true;
    const auto& brush = stroke.renderOverrides;
    // Unlike brush_moves, any shaggy or particle group counts regardless of its speed.
    return brush &&
           (brush->opacityBreathing || brush->shapeMorph || brush->shaggyLines || brush->particles);
  });
}

bool layer_scales_brush(const Layer& layer) {
  // A NaN strength or speed fails the comparison, so such a layer reports scaling.
  return !(std::fabs(layer.animStrength - 1) <= kNoScaling &&
           std::fabs(layer.animSpeed - 1) <= kNoScaling);
}

float brush_speed_factor(float layer_speed) {
  // Example: a speed of 0 or below gives 0.01, so dividing by it never divides by zero.
  return std::isfinite(layer_speed) ? std::max(layer_speed, 0.01f) : 0.01f;
}

uint32_t seed_of(const StrokeData& stroke) {
  return stroke.points.empty() ? 0 : stroke_seed(stroke.points[0].x, stroke.points[0].y);
}

}  // namespace scrivel::stroke_motion
