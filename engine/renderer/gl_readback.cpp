// Read-backs of the renderer's targets: the canvas composite, the offscreen surface, a layer's
// slot and a pose. Each starts a `PixelReadback` that is polled later.
#include <memory>

#include "renderer/gl_renderer.h"

namespace scrivel {

std::unique_ptr<PixelsInFlight> GlRenderer::read_canvas(const CompositeFrame& frame) {
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const TextureSize size{canvas_.width, canvas_.height};
  ensure_sized(export_target_, size);
  compose(frame, Target{export_target_.framebuffer, size, camera_canvas_, 1}, false);
  auto readback = std::make_unique<PixelReadback>(export_target_.framebuffer, 0, 0, int(size.width),
                                                  int(size.height));
  count_gl_errors("canvas read-back");
  return readback;
}

std::optional<PixelReadback> GlRenderer::read_surface() {
  if (context_->has_window_surface() || !surface_.texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(surface_.framebuffer, 0, 0, int(surface_.size.width),
                       int(surface_.size.height));
}

std::optional<PixelReadback> GlRenderer::read_pose(std::string_view layer_id, uint32_t pose) {
  const Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(texture->framebuffer, 0, 0, int(texture->size.width),
                       int(texture->size.height));
}

std::optional<PixelReadback> GlRenderer::read_layer(std::string_view layer_id, uint32_t slot) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end() || slot > found->second.upper.size()) return std::nullopt;
  context_->make_current();
  const Texture& texture = slot == 0 ? found->second.texture : found->second.upper[slot - 1];
  return PixelReadback(texture.framebuffer, 0, 0, int(texture.size.width),
                       int(texture.size.height));
}

}  // namespace scrivel
