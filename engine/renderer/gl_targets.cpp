// Context-owned targets: layer textures and their slots and poses, the drawing surface, placed
// images, the canvas size behind them all, and the start of a counted tick.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/diag.h"
#include "renderer/gl_renderer.h"
#include "renderer/gl_shared.h"

namespace scrivel {
using namespace gl_shared;

float bake_scale_for(CanvasSize canvas, bool low_memory) {
  // For example, 1200x900 gives 2, while 2000x1000 or low memory gives 1.
  return (std::max(canvas.width, canvas.height) > 1600 || low_memory) ? 1.0f : 2.0f;
}

TextureSize bake_texture_size(CanvasSize canvas, float scale, uint32_t max_texture_size) {
  auto side = [&](uint32_t length) {
    // The work is done in double so a large side times the scale cannot overflow before the clamp.
    // For example, 1000 at scale 2 gives 2000; a side of 0 becomes 1; a max of 0 is treated as 1.
    const double scaled = std::trunc(double(length) * double(scale));
    return uint32_t(std::clamp(scaled, 1.0, double(std::max(max_texture_size, 1u))));
  };
  return {side(canvas.width), side(canvas.height)};
}

// ---- textures -----------------------------------------------------------------------------------

GlRenderer::Texture GlRenderer::make_texture(TextureSize size, GLenum filter, const void* pixels) {
  // Makes an RGBA8 texture with clamped edges and its own framebuffer with the texture as colour
  // 0. It leaves both bound and changes the viewport, so callers rebind their target before
  // drawing.
  Texture texture;
  texture.size = size;
  glGenTextures(1, &texture.texture);
  glBindTexture(GL_TEXTURE_2D, texture.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &texture.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, texture.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture, 0);
  // glTexImage2D with no data leaves the contents undefined, so a new texture is cleared to
  // transparent.
  if (!pixels) {
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return texture;
}

void GlRenderer::destroy(Texture& texture) {
  // Names that are 0 are skipped; the reset puts the size back to 1x1, so ensure_sized builds the
  // texture again.
  if (texture.framebuffer) glDeleteFramebuffers(1, &texture.framebuffer);
  if (texture.texture) glDeleteTextures(1, &texture.texture);
  texture = Texture{};
}

void GlRenderer::ensure_sized(Texture& texture, TextureSize size) {
  // Rebuilds only when the texture is missing or its size differs; a rebuilt texture starts
  // cleared, and the old contents are lost.
  if (texture.texture && texture.size == size) return;
  destroy(texture);
  texture = make_texture(size, GL_LINEAR);
}

void GlRenderer::destroy(LayerTarget& layer) {
  destroy(layer.texture);
  for (Texture& slot : layer.upper) destroy(slot);
  layer.upper.clear();
  for (Texture& pose : layer.poses) destroy(pose);
  layer.poses.clear();
  // The layer's own parameter buffer goes with its textures.
  glDeleteBuffers(1, &layer.params);
  layer.params = 0;
}

void GlRenderer::drop_canvas_textures() {
  for (auto& [id, layer] : layers_) destroy(layer);
  layers_.clear();
  destroy(flatten_);
  destroy(scratch_a_);
  destroy(scratch_b_);
  // Zeroing the cached canvas size makes it differ from any real size, so the cached chrome is
  // rebuilt.
  cached_canvas_ = CanvasSize{0, 0};
}

void GlRenderer::set_canvas_size(CanvasSize size) {
  context_->make_current();
  canvas_ = size;
  bake_scale_ = bake_scale_for(canvas_, low_memory_);
  bake_size_ = bake_texture_size(canvas_, bake_scale_, max_texture_size_);
  // Every layer, slot and pose texture is dropped even when the size is unchanged, so layers must
  // be baked again.
  drop_canvas_textures();
  const float w = float(canvas_.width), h = float(canvas_.height);
  // Canvas px to the clip space of a canvas texture: row 0 of the texture is canvas y = 0.
  write_camera(camera_canvas_, {2 / w, 0, 0, 2 / h, -1, -1}, {0, 0, w, h});
  // Two triangles cover the canvas, and u and v follow x and y from 0 to 1.
  const BlitVertex quad[6] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {w, h, 1, 1},
                              {w, h, 1, 1}, {0, h, 0, 1}, {0, 0, 0, 0}};
  glBindBuffer(GL_ARRAY_BUFFER, canvas_quad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
}

void GlRenderer::set_low_memory(bool low_memory) {
  if (low_memory == low_memory_) return;
  low_memory_ = low_memory;
  // Rebuilds only when the scale actually changes; a canvas over 1600 px is already at scale 1, so
  // toggling low memory keeps its textures.
  if (bake_scale_for(canvas_, low_memory_) != bake_scale_) set_canvas_size(canvas_);
}

void GlRenderer::release_surface() {
  context_->make_current();
  destroy(surface_);
  // Only the offscreen surface texture is freed; has_surface reports false until attach_surface.
  surface_attached_ = false;
}

void GlRenderer::attach_surface() {
  surface_attached_ = true;
}

TextureSize GlRenderer::ensure_surface(const CompositeFrame& frame) {
  auto side = [&](uint32_t pixels, float points) {
    // The pixel size wins; when it is 0 the view size in points is rounded, so 812.6 gives 813,
    // and the result is clamped to 1..max.
    const long wanted = pixels > 0 ? long(pixels) : std::lround(points);
    return uint32_t(std::clamp(wanted, 1L, long(max_texture_size_)));
  };
  const TextureSize wanted{side(frame.surface_width, frame.view_width),
                           side(frame.surface_height, frame.view_height)};
  if (context_->has_window_surface()) {
    // A window surface is asked for the size, and the size the context reports back is returned,
    // which may differ.
    context_->resize_window_surface(wanted.width, wanted.height);
    TextureSize size;
    context_->window_surface_size(size.width, size.height);
    return size;
  }
  ensure_sized(surface_, wanted);
  return surface_.size;
}

GlRenderer::LayerTarget& GlRenderer::ensure_layer_target(std::string_view layer_id) {
  auto found = layers_.find(layer_id);
  if (found != layers_.end()) return found->second;
  LayerTarget target;
  // A new layer gets a slot-0 texture at the current bake size and its own parameter buffer.
  target.texture = make_texture(bake_size_, GL_LINEAR);
  target.params = make_uniform_buffer(sizeof(LayerParamsBlock));
  return layers_.emplace(std::string(layer_id), target).first->second;
}

GlRenderer::Texture& GlRenderer::slot_texture(LayerTarget& layer, uint32_t slot) {
  if (slot == 0) return layer.texture;
  while (layer.upper.size() < slot) layer.upper.push_back(make_texture(bake_size_, GL_LINEAR));
  return layer.upper[slot - 1];
}

uint32_t GlRenderer::layer_slot_count(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  // The count includes slot 0.
  return found == layers_.end() ? 0 : uint32_t(1 + found->second.upper.size());
}

void GlRenderer::keep_layer_slots(std::string_view layer_id, uint32_t count) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return;
  context_->make_current();
  std::vector<Texture>& upper = found->second.upper;
  // Never grows the slots and never drops slot 0, because a count of 0 is treated as 1. Count 2 on
  // four slots destroys slots 3 and then 2.
  while (upper.size() + 1 > std::max(count, 1u)) {
    destroy(upper.back());
    upper.pop_back();
  }
}

std::optional<TextureSize> GlRenderer::layer_texture_size(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return std::nullopt;
  return found->second.texture.size;
}

void GlRenderer::prune_layers(std::span<const std::string> layer_ids) {
  context_->make_current();
  for (auto it = layers_.begin(); it != layers_.end();) {
    // Layers whose id is in the list are kept; each lookup is a linear search of the list.
    if (std::find(layer_ids.begin(), layer_ids.end(), it->first) != layer_ids.end()) {
      ++it;
      continue;
    }
    destroy(it->second);
    it = layers_.erase(it);
  }
}

GlRenderer::Texture* GlRenderer::pose_texture(std::string_view layer_id, uint32_t pose) {
  auto found = layers_.find(layer_id);
  // Null for an unknown layer or an index past the set.
  if (found == layers_.end() || pose >= found->second.poses.size()) return nullptr;
  return &found->second.poses[pose];
}

uint32_t GlRenderer::pose_count(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  return found == layers_.end() ? 0 : uint32_t(found->second.poses.size());
}

bool GlRenderer::ensure_pose_set(std::string_view layer_id, uint32_t pose_count) {
  auto found = layers_.find(layer_id);
  // With no layer or a count of 0, nothing is changed and false is returned.
  if (found == layers_.end() || pose_count == 0) return false;
  context_->make_current();
  std::vector<Texture>& poses = found->second.poses;
  while (poses.size() > pose_count) {
    destroy(poses.back());
    poses.pop_back();
  }
  const size_t kept = poses.size();
  // The total before growing, so any error raised while growing can be detected.
  const uint64_t errors_before = gpu_errors_total_;
  bool complete = true;
  while (complete && poses.size() < pose_count) {
    poses.push_back(make_texture(bake_size_, GL_LINEAR));
    // make_texture leaves the new framebuffer bound, so this status is that of the pose just made;
    // an incomplete one stops the growth.
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  count_gl_errors("making a pose set");
  if (complete && gpu_errors_total_ == errors_before) return true;
  // The GPU cannot hold them: a partial set would leave poses missing, so the new ones go again.
  while (poses.size() > kept) {
    destroy(poses.back());
    poses.pop_back();
  }
  diag::line("[ENGINE][ERR] pose set of " + std::to_string(pose_count) + " poses for layer " +
             std::string(layer_id) + " could not be made");
  return false;
}

void GlRenderer::drop_pose_set(std::string_view layer_id) {
  auto found = layers_.find(layer_id);
  // Nothing happens without a layer or poses, and then the context is not made current.
  if (found == layers_.end() || found->second.poses.empty()) return;
  context_->make_current();
  for (Texture& pose : found->second.poses) destroy(pose);
  found->second.poses.clear();
}

bool GlRenderer::upload_image(std::string_view image_id, uint32_t width, uint32_t height,
                              std::span<const uint8_t> premultiplied_rgba) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Both checks run before any GL work, so a rejected image leaves any texture already held for
  // this id untouched.
  if (width == 0 || height == 0 || width > max_texture_size_ || height > max_texture_size_) {
    diag::line("[ENGINE][ERR] image " + std::string(image_id) + " not uploaded: " + size +
               " does not fit a texture of 1 to " + std::to_string(max_texture_size_) +
               " px a side");
    return false;
  }
  // Tightly packed 4 bytes a pixel; the product is taken in size_t.
  if (premultiplied_rgba.size() != size_t(width) * height * 4) {
    diag::line("[ENGINE][ERR] image " + std::string(image_id) + " not uploaded: " +
               std::to_string(premultiplied_rgba.size()) + " bytes for " + size + " px");
    return false;
  }
  context_->make_current();
  auto found = images_.find(image_id);
  // For a new id, operator[] inserts an empty Texture, which the check below then allocates.
  Texture& image = found != images_.end() ? found->second : images_[std::string(image_id)];
  // glTexStorage2D storage is immutable, so a size change needs a new texture. Images get no
  // framebuffer.
  if (!image.texture || image.size != TextureSize{width, height}) {
    destroy(image);
    glGenTextures(1, &image.texture);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    image.size = {width, height};
  }
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, premultiplied_rgba.data());
  count_gl_errors("image upload");
  return true;
}

bool GlRenderer::update_image_rect(std::string_view image_id, uint32_t x, uint32_t y,
                                   uint32_t width, uint32_t height,
                                   std::span<const uint8_t> premultiplied_rgba) {
  auto found = images_.find(image_id);
  if (found == images_.end()) return false;
  const TextureSize size = found->second.size;
  // x and y are checked first so that size − x and size − y cannot wrap. For a side of 100, x = 90
  // with width 20 is rejected because 20 > 10.
  if (width == 0 || height == 0 || x > size.width || width > size.width - x || y > size.height ||
      height > size.height - y || premultiplied_rgba.size() != size_t(width) * height * 4)
    return false;
  context_->make_current();
  glBindTexture(GL_TEXTURE_2D, found->second.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, premultiplied_rgba.data());
  count_gl_errors("image update");
  return true;
}

void GlRenderer::prune_images(std::span<const std::string> image_ids) {
  context_->make_current();
  for (auto it = images_.begin(); it != images_.end();) {
    // Same pattern as prune_layers: images named in the list stay, the rest are deleted and
    // erased.
    if (std::find(image_ids.begin(), image_ids.end(), it->first) != image_ids.end()) {
      ++it;
      continue;
    }
    destroy(it->second);
    it = images_.erase(it);
  }
}

// ---- counting -----------------------------------------------------------------------------------

void GlRenderer::begin_counting() {
  // Only the first call after counting_fresh_ is set resets the counters and starts a buffer tick;
  // later calls do nothing until it is set again.
  if (!counting_fresh_) return;
  counting_fresh_ = false;
  counters_ = RenderCounters{};
  buffers_.begin_tick();
}

}  // namespace scrivel
