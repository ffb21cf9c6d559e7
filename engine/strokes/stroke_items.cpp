#include "strokes/stroke_items.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "renderer/stamp_placement.h"

namespace scrivel {

bool uses_textured_stamps(const BrushRender& brush) {
  return (brush.textureGrain && brush.spacing) || brush.stampImage;
}

void append_textured_stamp_items(const StrokeItemsInput& input, const StrokePoint& seed_point,
                                 std::vector<DrawItem>& out) {
  if (input.points.size() < 2 || input.is_eraser || !input.brush) return;
  const BrushRender& brush = *input.brush;
  if (!uses_textured_stamps(brush) || brush.blend || brush.pixelate || brush.particles) return;

  float opacity = input.extra_opacity * input.opacity * brush.opacityMultiplier;
  if (brush.opacityBreathing && brush.opacityBreathing->period > 0.01f) {
    const float t = input.clock / brush.opacityBreathing->period;
    opacity *= 1 - 0.5f * brush.opacityBreathing->amplitude *
                       (1 - std::cos(2 * std::numbers::pi_v<float> * t));
  }
  Color color = input.color;
  color.a = std::clamp(color.a * opacity, 0.0f, 1.0f);

  // The items are built in place: the stamps go into the output list, or into the inner item of
  // a blurred one.
  const float blur = brush.blur.value_or(0);
  const bool blurred = blur > 0.1f;
  std::shared_ptr<DrawItem> inner;
  DrawItem* stamp_item = nullptr;
  if (blurred) {
    inner = std::make_shared<DrawItem>();
    stamp_item = inner.get();
  } else {
    stamp_item = &out.emplace_back();
  }
  std::vector<StampInstance>& dabs = stamp_item->payload.emplace<item::Stamps>().instances;
  place_stamps(input.points, seed_point, input.width, brush, color, dabs);
  if (dabs.empty()) {
    if (!blurred) out.pop_back();
    return;
  }
  if (!blurred) return;
  // The points' box grown by the reach of a dab.
  const float grow = 2 + input.width * brush.widthMultiplier + input.animation.amplitude;
  BoundingBox box{input.points[0].x, input.points[0].y, input.points[0].x, input.points[0].y};
  for (const StrokePoint& p : input.points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  item::Blurred& wrapper = out.emplace_back().payload.emplace<item::Blurred>();
  wrapper.inner = std::move(inner);
  wrapper.radius = blur;
  wrapper.bounds = {box.min_x - grow, box.min_y - grow, box.max_x + grow, box.max_y + grow};
}

}  // namespace scrivel
