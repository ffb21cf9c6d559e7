#include "engine/merge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "strokes/eraser.h"
#include "strokes/item_settings.h"
#include "strokes/particles.h"
#include "strokes/pixel.h"
#include "strokes/stroke_motion.h"

namespace scrivel::merge {
namespace {

using item_settings::Bounds;

// The largest distance a displacement style moves a point, in units of the amplitude: drift
// reaches 0.9 + 0.5, the random styles √2 (an offset of up to A on each axis).
constexpr float kDisplacementReach = 1.5f;

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

void grow(Bounds& box, float by) {
  box.min_x -= by;
  box.min_y -= by;
  box.max_x += by;
  box.max_y += by;
}

float magnitude(float value) {
  return std::isfinite(value) ? std::fabs(value) : 0.0f;
}

// Everything the brush's effects can paint beyond the box of `blur_bounds`.
float brush_reach(const BrushRender& brush, float width) {
  float blur = magnitude(brush.blur.value_or(0));
  if (brush.layers)
    for (const BrushRenderLayer& layer : *brush.layers)
      blur = std::max(blur, magnitude(layer.blur.value_or(0)));
  float reach = 3 * blur + width * magnitude(brush.scatter.value_or(0));
  if (brush.discrete) reach += magnitude(brush.discrete->deviation);
  if (brush.shaggyLines)
    reach += width * magnitude(brush.shaggyLines->spread) +
             magnitude(brush.shaggyLines->jitterAmplitude) * (1 + width);
  if (brush.shapeMorph) reach += magnitude(brush.shapeMorph->amplitude) * (1 + width);
  // `blur_bounds` took the particles' scatter at the stroke width; they scatter at the width
  // after the brush's multiplier.
  const float widened = item_settings::effective_width(width, brush) - width;
  if (brush.particles && widened > 0) reach += widened * particles::reach(*brush.particles);
  return reach;
}

// A box holding every pixel the stroke can paint on a layer of the given animation strength.
std::optional<Bounds> stroke_bounds(const StrokeData& stroke, float strength,
                                    const StrokeDefaults& defaults) {
  const float width = magnitude(stroke.strokeWidth);
  if (stroke.isEraser) {
    // Erasers never move; a soft one feathers 1.5 blur radii beyond its half width.
    const float blur = soft_eraser::eraser_blur(width, stroke.eraserHardness.value_or(1.0f));
    auto box = item_settings::blur_bounds(stroke.points, width, BrushRender{}, 0);
    if (box) grow(*box, 1.5f * blur);
    return box;
  }
  const BrushRender scaled = item_settings::scaled_for_layer(
      stroke.renderOverrides ? *stroke.renderOverrides : defaults.brush, strength, 1);
  const AnimationParams& animation = stroke.animation ? *stroke.animation : defaults.animation;
  const float reach = kDisplacementReach * magnitude(animation.amplitude * strength);
  auto box = item_settings::blur_bounds(stroke.points, width, scaled, reach);
  if (box) {
    grow(*box, brush_reach(scaled, width));
    // Pixel cells snap to a grid as wide as the canvas makes them, and glitch sideways.
    grow(*box,
         pixel::reach_on_any_canvas(scaled, width * magnitude(scaled.widthMultiplier), reach));
  }
  return box;
}

// The axis-aligned box of the image rotated about its centre.
Bounds image_bounds(const LayerImage& image) {
  const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
  const float c = std::fabs(std::cos(image.rotation)), s = std::fabs(std::sin(image.rotation));
  const float half_w = (magnitude(image.width) * c + magnitude(image.height) * s) / 2;
  const float half_h = (magnitude(image.width) * s + magnitude(image.height) * c) / 2;
  return {cx - half_w, cy - half_h, cx + half_w, cy + half_h};
}

bool still(const Layer& layer) {
  return !(layer.animStrength > stroke_motion::kStillLayerStrength);
}

bool eraser_overlaps_below(const Layer& lower, const Layer& upper, const StrokeDefaults& defaults) {
  std::vector<Bounds> painted;
  for (const StrokeData& stroke : upper.strokes) {
    if (!stroke.isEraser) continue;
    if (painted.empty()) {
      // Built once, on the first eraser: most upper layers have none.
      for (const StrokeData& below : lower.strokes)
        if (!below.isEraser)
          if (const auto box = stroke_bounds(below, lower.animStrength, defaults))
            painted.push_back(*box);
      if (lower.images)
        for (const LayerImage& image : *lower.images) painted.push_back(image_bounds(image));
      if (painted.empty()) return false;
    }
    const auto erased = stroke_bounds(stroke, upper.animStrength, defaults);
    if (!erased) continue;
    if (std::any_of(painted.begin(), painted.end(),
                    [&](const Bounds& box) { return overlaps(box, *erased); }))
      return true;
  }
  return false;
}

bool image_overlaps_below(const Layer& lower, const Layer& upper, const StrokeDefaults& defaults) {
  if (!upper.images || upper.images->empty()) return false;
  for (const StrokeData& below : lower.strokes) {
    const auto box = stroke_bounds(below, lower.animStrength, defaults);
    if (!box) continue;
    for (const LayerImage& image : *upper.images)
      if (overlaps(image_bounds(image), *box)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> check_merge(const Layer& lower, const Layer& upper,
                                            const StrokeDefaults& defaults) {
  if (lower.locked || upper.locked) return "locked";
  if (!lower.visible || !upper.visible) return "hidden";
  if (lower.blendMode != LayerBlendMode::Normal || upper.blendMode != LayerBlendMode::Normal)
    return "blendMode";
  if (!(std::fabs(lower.opacity - upper.opacity) <= 0.001f)) return "opacity";
  if (still(lower) != still(upper) && stroke_motion::has_animated_strokes(upper)) return "frozen";
  if (eraser_overlaps_below(lower, upper, defaults)) return "eraserOverlap";
  if (image_overlaps_below(lower, upper, defaults)) return "imageOverlap";
  return std::nullopt;
}

Layer merged_layer(const Layer& lower, const Layer& upper) {
  Layer merged = lower;
  const float strength = still(lower) ? 1.0f : upper.animStrength / lower.animStrength;
  const float speed = upper.animSpeed / std::max(lower.animSpeed, 0.01f);
  const bool rescale = std::fabs(strength - 1) > 1.2e-7f || std::fabs(speed - 1) > 1.2e-7f;
  merged.strokes.reserve(lower.strokes.size() + upper.strokes.size());
  for (const StrokeData& stroke : upper.strokes) {
    StrokeData moved = stroke;
    if (rescale && !moved.isEraser) {
      if (moved.animation)
        moved.animation = item_settings::scaled_for_layer(*moved.animation, strength, speed);
      if (moved.renderOverrides) {
        moved.renderOverrides =
            item_settings::scaled_for_layer(*moved.renderOverrides, strength, speed);
        // A large setting scaled up can pass the float range; stored, it must stay a number.
        repair_non_finite(*moved.renderOverrides);
      }
    }
    merged.strokes.push_back(std::move(moved));
  }
  if (upper.images) {
    if (!merged.images) merged.images.emplace();
    merged.images->insert(merged.images->end(), upper.images->begin(), upper.images->end());
  }
  return merged;
}

}  // namespace scrivel::merge
