#include "strokes/stroke_motion.h"

#include <algorithm>

namespace scrivel::stroke_motion {

namespace {

bool brush_moves(const BrushRender& brush) {
  if (brush.shapeMorph || brush.opacityBreathing) return true;
  if (brush.shaggyLines && brush.shaggyLines->jitterSpeed > 0.01f) return true;
  if (brush.particles && brush.particles->speed > 0.01f) return true;
  return brush.pixelate && brush.pixelate->dust && brush.pixelate->dust->sparkleRate > 0;
}

}  // namespace

bool is_animated(const StrokeData& stroke, float layer_anim_strength) {
  if (!(layer_anim_strength > kStillLayerStrength) || stroke.isEraser) return false;
  if (stroke.animation && stroke.animation->amplitude > 0.01f) return true;
  return stroke.renderOverrides && brush_moves(*stroke.renderOverrides);
}

bool has_animated_strokes(const Layer& layer) {
  return std::any_of(layer.strokes.begin(), layer.strokes.end(), [&](const StrokeData& stroke) {
    return is_animated(stroke, layer.animStrength);
  });
}

}  // namespace scrivel::stroke_motion
