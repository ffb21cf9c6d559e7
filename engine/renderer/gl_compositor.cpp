// The composite frame: desk clear, background and border, each layer through blit or blend (with
// a backdrop copy) or flattened on its own first, the guide, and the present to the surface.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "renderer/gl_renderer.h"
#include "renderer/gl_shared.h"

namespace scrivel {
using namespace gl_shared;
namespace {

// The desk colour clears the area around the canvas only when screen chrome is drawn.
constexpr float kDeskR = 0x36 / 255.0f, kDeskG = 0x35 / 255.0f, kDeskB = 0x3A / 255.0f;
constexpr Color kBorderColor{0xE9 / 255.0f, 0xEB / 255.0f, 0xEE / 255.0f, 0x7A / 255.0f};
// Clip bounds wide enough that the overlay drawn with camera_unclipped_ is never cut at the canvas
// edge.
constexpr float kUnclippedExtent = 1e30f;

// Packs 0..1 channels into r + g·256 + b·65536: (1, 0.5, 0) gives 255 + 128·256 = 33023.
uint32_t pack_tint(const std::array<float, 3>& tint) {
  auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(tint[0]) + byte(tint[1]) * 256u + byte(tint[2]) * 65536u;
}

// Two triangles of a rectangle in stroke vertices.
void push_rect(std::vector<StrokeVertex>& out, float x0, float y0, float x1, float y1,
               const Color& c) {
  // Corners go round from (x0, y0) through (x1, y0) and (x1, y1) to (x0, y1); the triangles a-b-d
  // and d-e-a share the diagonal.
  const StrokeVertex a{x0, y0, c.r, c.g, c.b, c.a}, b{x1, y0, c.r, c.g, c.b, c.a},
      d{x1, y1, c.r, c.g, c.b, c.a}, e{x0, y1, c.r, c.g, c.b, c.a};
  out.insert(out.end(), {a, b, d, d, e, a});
}

// `parts_shown`: the layer is drawn from its parts, not from one texture (a slot or a pose).
bool needs_flatten(const CompositeLayer& layer, bool parts_shown) {
  auto has_eraser = [](std::span<const DrawItem> items) {
    return std::any_of(items.begin(), items.end(), [](const DrawItem& i) { return i.erases(); });
  };
  // A layer is flattened on its own first when its pixels must change before compositing: a whole
  // layer, a transform, any eraser in its items or in shown live parts, a blend mode over parts,
  // or second items combined with a blend mode or a tint.
  return layer.whole || layer.transform.has_value() || has_eraser(layer.items) ||
         has_eraser(layer.second_items) ||
         (parts_shown &&
          std::any_of(layer.parts.begin(), layer.parts.end(),
                      [&](const LayerPart& part) { return has_eraser(part.live); })) ||
         (parts_shown && layer.blend_mode != 0) ||
         (!layer.second_items.empty() && (layer.blend_mode != 0 || layer.tint_strength > 0));
}

}  // namespace

void GlRenderer::write_layer_params(LayerTarget& target, const CompositeLayer& layer) {
  // Opacity and tint strength are clamped to 0..1 and the mode to at most 25 before comparing, so
  // out-of-range input does not force a rewrite.
  const LayerParamsValue wanted{std::clamp(layer.opacity, 0.0f, 1.0f),
                                uint32_t(std::min<uint8_t>(layer.blend_mode, 25)),
                                pack_tint(layer.tint), std::clamp(layer.tint_strength, 0.0f, 1.0f)};
  const LayerParamsValue& written = target.written;
  // Opacity changes under 1/512 skip the uniform write; target.written must always match the
  // buffer, so it changes only together with the write.
  if (std::abs(written.opacity - wanted.opacity) < 1.0f / 512 && written.mode == wanted.mode &&
      written.tint_rgb == wanted.tint_rgb && written.tint_strength == wanted.tint_strength)
    return;
  write_uniform(target.params, LayerParamsBlock{wanted.opacity, wanted.mode, wanted.tint_rgb,
                                                wanted.tint_strength});
  target.written = wanted;
}

void GlRenderer::rebuild_static_quads(const CompositeFrame& frame, float zoom) {
  const float w = float(canvas_.width), h = float(canvas_.height);
  // cached_canvas_ is updated only at the end, so both this check and the border's check still
  // compare against the previous canvas.
  if (cached_canvas_ != canvas_ || cached_background_ != frame.background) {
    std::vector<StrokeVertex> quad;
    push_rect(quad, 0, 0, w, h, frame.background);
    glBindBuffer(GL_ARRAY_BUFFER, background_quad_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(StrokeVertex)), quad.data(),
                 GL_STATIC_DRAW);
    cached_background_ = frame.background;
  }
  // A 1.5-point border in canvas units, rounded to quarter pixels and at least 0.25: zoom 1 gives
  // 1.5, zoom 4 gives 2/4 = 0.5, zoom 10 gives 0.25; zoom is held at 0.01 or more.
  const float border = std::max(std::round(1.5f / std::max(zoom, 0.01f) * 4.0f), 1.0f) / 4.0f;
  if (cached_canvas_ != canvas_ || cached_border_width_ != border) {
    std::vector<StrokeVertex> quads;
    // Top and bottom strips span the corners; the side strips stop at the canvas edges, so the
    // four strips never overlap.
    push_rect(quads, -border, -border, w + border, 0, kBorderColor);
    push_rect(quads, -border, h, w + border, h + border, kBorderColor);
    push_rect(quads, -border, 0, 0, h, kBorderColor);
    push_rect(quads, w, 0, w + border, h, kBorderColor);
    glBindBuffer(GL_ARRAY_BUFFER, border_quads_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(StrokeVertex)), quads.data(),
                 GL_STATIC_DRAW);
    cached_border_width_ = border;
  }
  cached_canvas_ = canvas_;
}

void GlRenderer::composite_layer_texture(const Texture& texture, GLuint params, uint8_t mode,
                                         const Target& target,
                                         const std::optional<LayerTransform>& pose) {
  GLuint quad = canvas_quad_;
  if (pose) {
    const float w = float(canvas_.width), h = float(canvas_.height);
    // Maps a canvas corner through the pose (x' = a·x + c·y + e, y' = b·x + d·y + f) while keeping
    // its texture coordinate, so the whole texture moves with the pose.
    auto at = [&](float x, float y, float u, float v) {
      return BlitVertex{pose->a * x + pose->c * y + pose->e, pose->b * x + pose->d * y + pose->f, u,
                        v};
    };
    const BlitVertex moved[6] = {at(0, 0, 0, 0), at(w, 0, 1, 0), at(w, h, 1, 1),
                                 at(w, h, 1, 1), at(0, h, 0, 1), at(0, 0, 0, 0)};
    // The moved quad goes into this tick's buffers rather than a kept one.
    quad = buffers_.for_tick(GL_ARRAY_BUFFER, moved, sizeof moved);
  }
  bind_target(target);
  if (mode == 0) {
    use(Pipeline::Blit);
  } else {
    // The blend reads what is under the layer from a copy of the target.
    ensure_sized(backdrop_, target.size);
    // The blend shader samples the backdrop copy, not the target it is drawing into, so the
    // target's colour is copied first; rebinding GL_FRAMEBUFFER then resets both read and draw
    // bindings to the target.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, backdrop_.framebuffer);
    const GLint w = GLint(target.size.width), h = GLint(target.size.height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    use(Pipeline::LayerBlend);
    glActiveTexture(GL_TEXTURE0 + kBackdropUnit);
    glBindTexture(GL_TEXTURE_2D, backdrop_.texture);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, params);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture.texture);
  draw_quad(quad, 0, 6);
}

void GlRenderer::draw_layer_parts(const CompositeLayer& layer, LayerTarget& baked, GLuint params,
                                  const Target& target) {
  for (const LayerPart& part : layer.parts) {
    // Baked slots go through a plain blit (mode 0) with the given params, while live items are
    // drawn straight onto the target.
    if (part.baked_slot)
      composite_layer_texture(slot_texture(baked, *part.baked_slot), params, 0, target,
                              std::nullopt);
    else
      encode_items(part.live, target, ItemUpload::KeptWithItem);
  }
}

void GlRenderer::compose(const CompositeFrame& frame, const Target& target, bool screen_chrome) {
  static constexpr std::array<int, 2> kStrokeLayout[] = {{2, 0}, {4, 8}};
  rebuild_static_quads(frame, frame.camera.scale);
  // Every layer's target and params are made ready before any drawing starts.
  for (const CompositeLayer& layer : frame.layers)
    write_layer_params(ensure_layer_target(layer.layer_id), layer);

  bind_target(target);
  if (screen_chrome) {
    glClearColor(kDeskR, kDeskG, kDeskB, 1);
  } else {
    glClearColor(0, 0, 0, 0);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  use(Pipeline::Stroke);
  glBindBuffer(GL_ARRAY_BUFFER, background_quad_);
  set_attributes(kStrokeLayout, sizeof(StrokeVertex), 0);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  ++counters_.draw_calls;
  // The border lies outside the canvas, which camera_screen_ clips away, so it is drawn with the
  // unclipped camera, only while the background lets the desk show through; the target's camera is
  // bound again afterwards.
  if (screen_chrome && frame.background.a < 1) {
    bind_camera(camera_unclipped_);
    glBindBuffer(GL_ARRAY_BUFFER, border_quads_);
    set_attributes(kStrokeLayout, sizeof(StrokeVertex), 0);
    glDrawArrays(GL_TRIANGLES, 0, 24);
    ++counters_.draw_calls;
    bind_camera(target.camera);
  }

  for (const CompositeLayer& layer : frame.layers) {
    LayerTarget& baked = ensure_layer_target(layer.layer_id);
    // An absent or out-of-range pose index falls back to the baked texture or the parts.
    const Texture* pose = layer.animation_pose && *layer.animation_pose < baked.poses.size()
                              ? &baked.poses[*layer.animation_pose]
                              : nullptr;
    const bool parts_shown = !pose && !layer.parts.empty();
    const Texture& whole_texture = pose ? *pose : baked.texture;
    if (needs_flatten(layer, parts_shown)) {
      // Erasers and poses act on this layer alone: work on a copy of its texture.
      ensure_sized(flatten_, bake_size_);
      const Target flatten{flatten_.framebuffer, bake_size_, camera_canvas_, bake_scale_};
      // A whole texture is copied into flatten_; parts are drawn onto a cleared flatten_ with
      // neutral params, so the layer's opacity and tint apply once, at the final composite.
      if (!parts_shown) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, whole_texture.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, flatten_.framebuffer);
        const GLint w = GLint(bake_size_.width), h = GLint(bake_size_.height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      } else {
        bind_target(flatten);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_layer_parts(layer, baked, neutral_params_, flatten);
      }
      // Items, erasers among them, land on the flattened copy, so erasing removes only this
      // layer's pixels.
      encode_items(layer.items, flatten, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, flatten, ItemUpload::KeptWithItem);
      ++counters_.flatten_passes;
      composite_layer_texture(flatten_, baked.params, layer.blend_mode, target, layer.transform);
    } else if (!parts_shown) {
      composite_layer_texture(whole_texture, baked.params, layer.blend_mode, target, std::nullopt);
      encode_items(layer.items, target, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, target, ItemUpload::KeptWithItem);
    } else {
      draw_layer_parts(layer, baked, baked.params, target);
      encode_items(layer.items, target, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, target, ItemUpload::KeptWithItem);
    }
  }

  // The overlay uses the unclipped camera so it may extend past the canvas.
  if (screen_chrome && !frame.overlay.empty()) {
    Target unclipped = target;
    unclipped.camera = camera_unclipped_;
    encode_items(frame.overlay, unclipped, ItemUpload::KeptWithItem);
    bind_camera(target.camera);
  }

  if (screen_chrome && (frame.guide_mode != 0 || frame.symmetry_kind != 0)) {
    // Guide and symmetry settings go to the shader as two float vectors; the strip of four
    // vertices reads no attributes.
    const GuideBlock guide{
        {float(canvas_.width), float(canvas_.height), frame.guide_spacing, float(frame.guide_mode)},
        {float(frame.symmetry_kind), float(frame.symmetry_branches), 0, 0}};
    write_uniform(guide_params_, guide);
    bind_target(target);
    use(Pipeline::Guide);
    glBindBufferBase(GL_UNIFORM_BUFFER, kGuideBinding, guide_params_);
    set_attributes({}, 0, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++counters_.draw_calls;
  }
}

PresentOutcome GlRenderer::draw_frame(const CompositeFrame& frame) {
  // Nothing is drawn and the outcome carries the reason.
  if (!surface_attached_) return {false, "no surface attached"};
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const auto started = std::chrono::steady_clock::now();

  const TextureSize surface = ensure_surface(frame);
  // A window surface draws to the default framebuffer 0; otherwise drawing goes to the renderer's
  // offscreen surface_.
  const GLuint surface_framebuffer = context_->has_window_surface() ? 0 : surface_.framebuffer;

  // Canvas px → screen points through the camera, then to clip space with y pointing down.
  const float vw = frame.view_width > 0 ? frame.view_width : 1;
  // View width and height fall back to 1 so the clip scale below never divides by zero.
  const float vh = frame.view_height > 0 ? frame.view_height : 1;
  const Camera& cam = frame.camera;
  const float cs = std::cos(cam.rotation) * cam.scale, sn = std::sin(cam.rotation) * cam.scale;
  const float cx = vw / 2, cy = vh / 2;
  const float tx = cam.translateX - cx, ty = cam.translateY - cy;
  // Rotation and scale act about the view centre: p = centre + R·(translate − centre); rotation 0,
  // scale 1, translate (0, 0) in an 800 × 600 view gives p = (0, 0) and affine {1/400, 0, 0,
  // −1/300, −1, 1}, sending canvas (0, 0) to clip (−1, 1) under the pose's a..f layout.
  const float px = cx + cs * tx - sn * ty, py = cy + sn * tx + cs * ty;
  // Clip space runs −1..1 with y up, so sy is negative to keep canvas y pointing down.
  const float sx = 2 / vw, sy = -2 / vh;
  const std::array<float, 6> affine{sx * cs, sy * sn, -sx * sn, sy * cs, sx * px - 1, sy * py + 1};
  write_camera(camera_screen_, affine, {0, 0, float(canvas_.width), float(canvas_.height)});
  write_camera(camera_unclipped_, affine,
               {-kUnclippedExtent, -kUnclippedExtent, kUnclippedExtent, kUnclippedExtent});

  const bool blends = std::any_of(frame.layers.begin(), frame.layers.end(),
                                  [](const CompositeLayer& l) { return l.blend_mode != 0; });
  composite_target_used_ = blends;
  // With any blend mode the frame is composed into composite_, whose texture is then drawn onto
  // the surface in one three-vertex draw.
  if (blends) {
    ensure_sized(composite_, surface);
    compose(frame, Target{composite_.framebuffer, surface, camera_screen_, 1}, true);
    bind_target(Target{surface_framebuffer, surface, camera_screen_, 1});
    use(Pipeline::Present);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, composite_.texture);
    set_attributes({}, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counters_.draw_calls;
  } else {
    compose(frame, Target{surface_framebuffer, surface, camera_screen_, 1}, true);
  }
  glFlush();
  count_gl_errors("frame");

  // The uploaded byte count is capped to fit the 32-bit counter.
  counters_.bytes_uploaded =
      uint32_t(std::min<uint64_t>(buffers_.counters().bytes_uploaded, UINT32_MAX));
  counters_.buffers_created = buffers_.counters().buffers_created;
  // glFlush does not wait for the GPU, so encode_ns covers the CPU-side encoding and submission
  // only.
  counters_.encode_ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  return {};
}

}  // namespace scrivel
