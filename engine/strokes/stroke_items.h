// Renderer items of one stroke for the brushes whose rule is a textured stamp row: textured
// grain with a spacing, or a stamp image. The other rows of the rule table (envelope, eraser,
// grain envelope, dabs, bristles, particles, pixel, blend) belong to the stroke builders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/item_settings.h"
#include "strokes/particles.h"

namespace scrivel {

struct StrokeItemsInput {
  std::span<const StrokePoint> points;
  Color color;
  float width = 4;
  float opacity = 1;
  bool is_eraser = false;
  const BrushRender* brush = nullptr;
  // 1 when the layer is composited as a whole; the layer opacity when items are drawn straight
  // onto the frame.
  float extra_opacity = 1;
  float clock = 0;
  // The stroke's own (erasers: how far the feather reaches).
  float eraser_hardness = 1;
  // The effective stroke animation at `clock`: points move when its amplitude exceeds 0.01, and
  // blurred items reach that much further.
  AnimationParams animation{.amplitude = 0};
  // The canvas the stroke is drawn on: the pixel brushes size their cells by it and draw only
  // the cells on it.
  CanvasSize canvas;
  // The blend brush's colours while it is drawn, five lanes per point; committed strokes carry
  // theirs in the brush settings.
  std::span<const RgbBytes> blend_colors;
  // The most particles a particle or nature brush scatters along one copy of the path.
  uint32_t particle_cap = particles::kCap;
};

// Whether the brush draws textured stamps: (`textureGrain` and `spacing`) or `stampImage`.
bool uses_textured_stamps(const BrushRender& brush);

// Appends the stamp item of a textured stamp stroke, at most `max_dabs` dabs, wrapped in a blurred
// item over `blur_box` when the brush blurs; nothing for fewer than two points, erasers, or
// brushes of other rules. The points are the displaced ones; the dabs' randomness follows
// `seed_point`, the stored first point, so they do not re-scatter as the stroke moves.
void append_textured_stamp_items(const StrokeItemsInput& input, const StrokePoint& seed_point,
                                 uint32_t max_dabs, const item_settings::Bounds& blur_box,
                                 std::vector<DrawItem>& out);

}  // namespace scrivel
