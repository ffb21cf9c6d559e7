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

void append_textured_stamp_items(const StrokeItemsInput& input, std::vector<DrawItem>& out) {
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

  item::Stamps stamps;
  place_stamps(input.points, input.points.front(), input.width, brush, color, stamps.instances);
  if (stamps.instances.empty()) return;

  const float blur = brush.blur.value_or(0);
  if (!(blur > 0.1f)) {
    out.push_back(DrawItem{std::move(stamps)});
    return;
  }
  // The points' box grown by the reach of a dab.
  const float grow = 2 + input.width * brush.widthMultiplier;
  BoundingBox box{input.points[0].x, input.points[0].y, input.points[0].x, input.points[0].y};
  for (const StrokePoint& p : input.points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  box = {box.min_x - grow, box.min_y - grow, box.max_x + grow, box.max_y + grow};
  out.push_back(DrawItem{
      item::Blurred{std::make_shared<const DrawItem>(DrawItem{std::move(stamps)}), blur, box}});
}

}  // namespace scrivel
