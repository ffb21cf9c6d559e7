// Read-backs of the renderer's targets: the canvas composite (whole, scaled, or one pixel), items
// drawn alone, the offscreen surface, a layer's slot and a pose. Each starts a `PixelReadback` that
// is polled later.
#include <memory>

#include "renderer/gl_renderer.h"

namespace scrivel {

// Composes the frame into the export target at the canvas size times `scale`. For example, an
// 800×600 canvas at scale 2 gives a 1600×1200 target. The `ensure_sized` call gives the target
// that size before the compose.
void GlRenderer::compose_export(const CompositeFrame& frame, uint32_t scale) {
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const TextureSize size{canvas_.width * scale, canvas_.height * scale};
  ensure_sized(export_target_, size);
  compose(frame, Target{export_target_.framebuffer, size, camera_canvas_, float(scale)}, false);
}

// Reads back the whole export target just composed. The returned readback is polled later for the
// pixels.
std::unique_ptr<PixelsInFlight> GlRenderer::read_canvas(const CompositeFrame& frame,
                                                        uint32_t scale) {
  compose_export(frame, scale);
  auto readback = std::make_unique<PixelReadback>(export_target_.framebuffer, 0, 0,
                                                  int(export_target_.size.width),
                                                  int(export_target_.size.height));
  count_gl_errors("canvas read-back");
  return readback;
}

// Composed at scale 1, so x and y are canvas pixels in the export target.
std::unique_ptr<PixelsInFlight> GlRenderer::read_canvas_pixel(const CompositeFrame& frame,
                                                              uint32_t x, uint32_t y) {
  compose_export(frame, 1);
  auto readback = std::make_unique<PixelReadback>(export_target_.framebuffer, int(x), int(y), 1, 1);
  count_gl_errors("canvas pixel read-back");
  return readback;
}

// Draws the items alone into a cleared target of the given size, using a camera of its own instead
// of the canvas camera.
std::unique_ptr<PixelsInFlight> GlRenderer::read_items(std::span<const DrawItem> items,
                                                       uint32_t width, uint32_t height) {
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const TextureSize size{width, height};
  ensure_sized(items_target_, size);
  const float w = float(width), h = float(height);
  // Maps item coordinates 0..w and 0..h to clip space −1..1. For example, x 0 gives 2·0/w − 1 =
  // −1, and x w gives 1.
  write_camera(camera_items_, {2 / w, 0, 0, 2 / h, -1, -1}, {0, 0, w, h});
  const Target target{items_target_.framebuffer, size, camera_items_, 1};
  bind_target(target);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  encode_items(items, target, ItemUpload::EachDraw);
  auto readback =
      std::make_unique<PixelReadback>(items_target_.framebuffer, 0, 0, int(width), int(height));
  count_gl_errors("items read-back");
  return readback;
}

// Only for the offscreen surface: returns nullopt when the context has a window surface or the
// surface texture was never made.
std::optional<PixelReadback> GlRenderer::read_surface() {
  if (context_->has_window_surface() || !surface_.texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(surface_.framebuffer, 0, 0, int(surface_.size.width),
                       int(surface_.size.height));
}

// Returns nullopt when `pose_texture` finds no texture for this layer and pose.
std::optional<PixelReadback> GlRenderer::read_pose(std::string_view layer_id, uint32_t pose) {
  const Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(texture->framebuffer, 0, 0, int(texture->size.width),
                       int(texture->size.height));
}

// Slot 0 is the base texture and slot n is `upper[n − 1]`, so a layer with two upper textures
// accepts slots 0 to 2.
std::optional<PixelReadback> GlRenderer::read_layer(std::string_view layer_id, uint32_t slot) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end() || slot > found->second.upper.size()) return std::nullopt;
  context_->make_current();
  const Texture& texture = slot == 0 ? found->second.texture : found->second.upper[slot - 1];
  return PixelReadback(texture.framebuffer, 0, 0, int(texture.size.width),
                       int(texture.size.height));
}

}  // namespace scrivel
