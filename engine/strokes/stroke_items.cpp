/*
 * Builds the single stamp item of a textured stamp stroke. It first rejects inputs and brushes of
 * other rules, then folds the effective opacity into the colour's alpha. place_stamps writes the
 * dabs straight into that item's payload. For a blurring brush the item is held aside and then
 * moved into a blurred wrapper over the given bounds. An empty dab list leaves the output as it
 * was.
 */
#include "strokes/stroke_items.h"

#include <algorithm>
#include <memory>

#include "strokes/item_settings.h"
#include "strokes/stamp_placement.h"

namespace scrivel {

bool uses_textured_stamps(const BrushRender& brush) {
  return (brush.textureGrain && brush.spacing) || brush.stampImage;
}

void append_textured_stamp_items(const StrokeItemsInput& input, const StrokePoint& seed_point,
                                 uint32_t max_dabs, const item_settings::Bounds& blur_box,
                                 std::vector<DrawItem>& out) {
  if (input.points.size() < 2 || input.is_eraser || !input.brush) return;
  const BrushRender& brush = *input.brush;
  // Blend, pixel and particle brushes belong to other rules even when they carry a stamp texture.
  if (!uses_textured_stamps(brush) || brush.blend || brush.pixelate || brush.particles) return;

  const float opacity =
      item_settings::effective_opacity(input.extra_opacity, input.opacity, brush, input.clock);
  Color color = input.color;
  color.a = std::clamp(color.a * opacity, 0.0f, 1.0f);

  // The items are built in place: the stamps go into the output list, or into the inner item of
  // a blurred one.
  const float blur = brush.blur.value_or(0);
  // A radius of 0.1 or less counts as no blur.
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
  place_stamps(input.points, seed_point, input.width, brush, color, max_dabs, dabs);
  // The unblurred item was already appended and is popped, so no empty item reaches the renderer;
  // a blurred one is simply dropped with `inner`.
  if (dabs.empty()) {
    if (!blurred) out.pop_back();
    return;
  }
  if (!blurred) return;
  item::Blurred& wrapper = out.emplace_back().payload.emplace<item::Blurred>();
  wrapper.inner = std::move(inner);
  wrapper.radius = blur;
  wrapper.bounds = {blur_box.min_x, blur_box.min_y, blur_box.max_x, blur_box.max_y};
}

}  // namespace scrivel
