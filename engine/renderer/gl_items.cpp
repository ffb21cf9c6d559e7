// Drawing items into a target: strokes, erasers, grain, circles, stamps and images through their
// pipelines, blur groups through two scratch textures, and the bakes into layer slots and poses.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/diag.h"
#include "renderer/atlases.h"
#include "renderer/gl_renderer.h"
#include "renderer/gl_shared.h"

namespace scrivel {
using namespace gl_shared;
namespace {

// Null when the payload is not `item::Blurred`, which callers take to mean the item is drawn as it
// is.
const item::Blurred* as_blurred(const DrawItem& item) {
  return std::get_if<item::Blurred>(&item.payload);
}

// Texels a blur pass reads on each side of the one it writes, for σ in texture pixels; the blur
// shader loops over at most 40.
int blur_taps(float sigma) {
  // The tap count is 2.5σ rounded up, with σ floored at 0.1 so there is at least one tap. For
  // example, σ 3 gives ceil(7.5) = 8, σ 0 gives ceil(0.25) = 1, and σ 20 gives 50, which is capped
  // to 40.
  return std::min(int(std::ceil(2.5f * std::max(sigma, 0.1f))), 40);
}

// Blur groups are keyed by the eraser flag and the radius in eighths of a texture pixel.
int blur_radius_key(float radius, float scale) {
  // Keys are at least 1. Radius 1.5 at scale 2 gives 24, and radius 1.52 gives lround(24.32) = 24
  // too, so the two share a group although their radii differ.
  return std::max(int(std::lround(radius * scale * 8.0f)), 1);
}

}  // namespace

// Both flags are read by `encode_items` on each call. When `disable_blur_passes` is set, the
// grouping flag has no effect.
void GlRenderer::set_blur_flags(bool disable_blur_passes, bool group_blur_passes) {
  disable_blur_passes_ = disable_blur_passes;
  group_blur_passes_ = group_blur_passes;
}

// Clears the slot texture to transparent before encoding, so the slot holds only these items. This
// is unlike `draw_into_layer`, which draws over what is already there.
void GlRenderer::bake_layer(std::string_view layer_id, std::span<const DrawItem> items,
                            uint32_t slot) {
  context_->make_current();
  begin_counting();
  const Texture& texture = slot_texture(ensure_layer_target(layer_id), slot);
  const Target target{texture.framebuffer, texture.size, camera_canvas_, bake_scale_};
  // Bound before the clear so that `glClear` empties the slot's framebuffer and not whatever
  // target was bound before.
  bind_target(target);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  encode_items(items, target, ItemUpload::EachDraw);
  count_gl_errors("layer bake");
}

// Returns false with no GL work when the layer is unknown. Otherwise it draws without clearing
// onto the layer's topmost texture.
bool GlRenderer::draw_into_layer(std::string_view layer_id, std::span<const DrawItem> items) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return false;
  context_->make_current();
  begin_counting();
  LayerTarget& layer = found->second;
  // The topmost texture is the last upper texture, or the base texture when the layer has no upper
  // ones.
  const Texture& texture = layer.upper.empty() ? layer.texture : layer.upper.back();
  encode_items(items, Target{texture.framebuffer, texture.size, camera_canvas_, bake_scale_},
               ItemUpload::EachDraw);
  count_gl_errors("drawing into a layer");
  return true;
}

// Returns false when `pose_texture` finds no texture. Otherwise it overwrites the pose texture by
// drawing the layer's base texture over it through the pose wipe pipeline.
bool GlRenderer::begin_pose(std::string_view layer_id, uint32_t pose) {
  Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return false;
  context_->make_current();
  begin_counting();
  const Texture& bottom = layers_.find(layer_id)->second.texture;
  bind_target(Target{texture->framebuffer, texture->size, camera_canvas_, bake_scale_});
  use(Pipeline::PoseWipe);
  // The neutral block fills the layer-parameter binding, so values bound there by an earlier layer
  // draw do not apply to the wipe.
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, neutral_params_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, bottom.texture);
  // Six vertices: the two triangles of `canvas_quad_`.
  draw_quad(canvas_quad_, 0, 6);
  count_gl_errors("beginning a pose");
  return true;
}

// Like `draw_into_layer`, but onto one pose's texture. It draws without clearing, so it normally
// follows `begin_pose`.
bool GlRenderer::draw_into_pose(std::string_view layer_id, uint32_t pose,
                                std::span<const DrawItem> items) {
  Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return false;
  context_->make_current();
  begin_counting();
  encode_items(items, Target{texture->framebuffer, texture->size, camera_canvas_, bake_scale_},
               ItemUpload::EachDraw);
  count_gl_errors("drawing into a pose");
  return true;
}

// Builds the atlases only once: a nonzero grain texture name means all three were already made.
// Each pixel buffer is built on the CPU and then uploaded.
void GlRenderer::ensure_atlases() {
  if (grain_atlas_.texture) return;
  const std::vector<uint8_t> grain = atlas::build_grain_atlas_pixels();
  const std::vector<uint8_t> tips = atlas::build_tip_atlas_pixels();
  const std::vector<uint8_t> paper = atlas::build_paper_pixels();
  grain_atlas_ = make_texture({atlas::kAtlasWidth, atlas::kAtlasHeight}, GL_LINEAR, grain.data());
  tip_atlas_ = make_texture({atlas::kAtlasWidth, atlas::kAtlasHeight}, GL_LINEAR, tips.data());
  paper_ = make_texture({atlas::kPaperSide, atlas::kPaperSide}, GL_LINEAR, paper.data());
  // The grain and the paper tile: their samplers repeat.
  for (GLuint texture : {grain_atlas_.texture, paper_.texture}) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  // Each atlas stays bound to its own texture unit, so the grain, tip and paper samplers find them
  // without being rebound per draw.
  const std::pair<GLint, GLuint> units[] = {{kGrainUnit, grain_atlas_.texture},
                                            {kPaperUnit, paper_.texture},
                                            {kTipUnit, tip_atlas_.texture}};
  for (const auto& [unit, texture] : units) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  // Unit 0 is made active again so that later binds for images and blur sources land on unit 0 and
  // leave the atlas units untouched.
  glActiveTexture(GL_TEXTURE0);
}

// Returns the vertex and index buffer names. `KeptWithItem` uses buffers tied to the item; every
// other mode uploads into buffers for the current tick. Instanced draws use only the first name.
std::array<GLuint, 2> GlRenderer::item_buffers(const DrawItem& item,
                                               std::span<const BufferSource> sources,
                                               ItemUpload mode) {
  return mode == ItemUpload::KeptWithItem ? buffers_.kept_with(item, sources)
                                          : buffers_.for_tick(sources);
}

void GlRenderer::draw_item(const DrawItem& item, const Target& target, bool eraser_as_coverage,
                           ItemUpload mode) {
  // Each attribute is a {component count, byte offset} pair. For example, the stroke layout's
  // second attribute has 4 components starting 8 bytes into the vertex.
  static constexpr std::array<int, 2> kStrokeLayout[] = {{2, 0}, {4, 8}};
  static constexpr std::array<int, 2> kGrainLayout[] = {{2, 0}, {4, 8}, {4, 24}};
  static constexpr std::array<int, 2> kCircleLayout[] = {{4, 0}, {4, 16}};
  static constexpr std::array<int, 2> kStampLayout[] = {{4, 0},  {4, 16}, {4, 32},
                                                        {4, 48}, {4, 64}, {1, 80}};
  // Empty meshes are skipped before any pipeline switch, upload or draw call, and so are not
  // counted.
  auto draw_mesh = [&](const auto& mesh, Pipeline pipeline,
                       std::span<const std::array<int, 2>> layout, GLsizei stride) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return;
    use(pipeline);
    const BufferSource sources[] = {{mesh.vertices.data(), mesh.vertices.size() * size_t(stride)},
                                    {mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t)}};
    const auto [vertices, indices] = item_buffers(item, sources, mode);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    // The last argument is 0 for per-vertex attributes; `draw_instances` passes 1 for its
    // per-instance ones.
    set_attributes(layout, stride, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glDrawElements(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++counters_.draw_calls;
    counters_.total_vertices += uint32_t(mesh.vertices.size());
    counters_.indices += uint32_t(mesh.indices.size());
  };
  // One quad of six vertices is drawn per instance, with the instance's attributes read from the
  // buffer at a stride of `sizeof(Instance)`.
  auto draw_instances = [&](const auto& instances, Pipeline pipeline,
                            std::span<const std::array<int, 2>> layout) {
    if (instances.empty()) return;
    using Instance = typename std::decay_t<decltype(instances)>::value_type;
    use(pipeline);
    const BufferSource sources[] = {{instances.data(), instances.size() * sizeof(Instance)}};
    glBindBuffer(GL_ARRAY_BUFFER, item_buffers(item, sources, mode)[0]);
    set_attributes(layout, sizeof(Instance), 1);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(instances.size()));
    ++counters_.draw_calls;
    // Counted as six vertices per instance: 10 circles add 60.
    counters_.total_vertices += uint32_t(instances.size() * 6);
  };
  // Building the atlases binds framebuffers of their own: do it before binding the target.
  if (std::holds_alternative<item::Grain>(item.payload) ||
      std::holds_alternative<item::Stamps>(item.payload))
    ensure_atlases();
  // Bound here, after `ensure_atlases`, so that any framebuffer the atlas build binds does not
  // replace the target.
  bind_target(target);
  std::visit(
      [&](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, item::Plain>) {
          draw_mesh(payload.mesh, Pipeline::Stroke, kStrokeLayout, sizeof(StrokeVertex));
        } else if constexpr (std::is_same_v<Payload, item::Eraser>) {
          // Within a blur group an eraser is drawn with the stroke pipeline, as coverage in the
          // scratch texture. The erasing happens later, when the blurred result is blitted with
          // `BlitEraser`.
          draw_mesh(payload.mesh, eraser_as_coverage ? Pipeline::Stroke : Pipeline::Eraser,
                    kStrokeLayout, sizeof(StrokeVertex));
        } else if constexpr (std::is_same_v<Payload, item::Grain>) {
          draw_mesh(payload.mesh, Pipeline::GrainStroke, kGrainLayout, sizeof(GrainVertex));
        } else if constexpr (std::is_same_v<Payload, item::Circles>) {
          draw_instances(payload.instances, Pipeline::Circle, kCircleLayout);
        } else if constexpr (std::is_same_v<Payload, item::Stamps>) {
          draw_instances(payload.instances, Pipeline::Stamp, kStampLayout);
        } else if constexpr (std::is_same_v<Payload, item::Image>) {
          draw_image(payload);
        } else if constexpr (std::is_same_v<Payload, item::Blurred>) {
          // Blur passes off: the inner item is drawn as it is.
          if (payload.inner) draw_item(*payload.inner, target, eraser_as_coverage, mode);
        }
      },
      item.payload);
}

// Skips an image whose texture is unknown, with a diagnostic line. Otherwise it rotates a quad
// about the image centre. For example, with rotation 0, x 10, y 20, width 100 and height 50, the
// centre is (60, 45), and corner(0, 0) has dx −50 and dy −25, placing it at (10, 20).
void GlRenderer::draw_image(const item::Image& image) {
  auto found = images_.find(image.image_id);
  if (found == images_.end()) {
    diag::line("[ENGINE] image item skipped: no texture for " + image.image_id);
    return;
  }
  const float c = std::cos(image.rotation), s = std::sin(image.rotation);
  const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
  auto corner = [&](float u, float v) {
    const float dx = (u - 0.5f) * image.width, dy = (v - 0.5f) * image.height;
    return BlitVertex{cx + c * dx - s * dy, cy + s * dx + c * dy, u, v};
  };
  const BlitVertex quad[6] = {corner(0, 0), corner(1, 0), corner(1, 1),
                              corner(1, 1), corner(0, 1), corner(0, 0)};
  use(Pipeline::Image);
  // Opacity is clamped to [0, 1], and NaN or an infinity becomes 1. For example, 1.4 draws at 1.
  glUniform1f(image_opacity_location_,
              std::isfinite(image.opacity) ? std::clamp(image.opacity, 0.0f, 1.0f) : 1.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, found->second.texture);
  draw_quad(buffers_.for_tick(GL_ARRAY_BUFFER, quad, sizeof quad), 0, 6);
}

// Walks the items in order. Plain items, and blurred ones with no inner item, are drawn one by
// one. With blur passes disabled, each inner item is drawn unblurred. Otherwise the blurred items
// are handed to `draw_blur_group`, either as runs of neighbours or one at a time.
void GlRenderer::encode_items(std::span<const DrawItem> items, const Target& target,
                              ItemUpload mode) {
  size_t i = 0;
  while (i < items.size()) {
    const item::Blurred* blurred = as_blurred(items[i]);
    // A blurred item with no inner item goes through `draw_item`, which draws nothing for it, but
    // it is still counted as seen.
    if (!blurred || !blurred->inner) {
      if (blurred) ++counters_.blurred_items_seen;
      draw_item(items[i], target, false, mode);
      ++i;
      continue;
    }
    if (disable_blur_passes_) {
      ++counters_.blurred_items_seen;
      draw_item(*blurred->inner, target, false, mode);
      ++i;
      continue;
    }
    const bool erases = blurred->inner->erases();
    // The first item of a run sets the key and the erase flag that every later item must match.
    const int key = blur_radius_key(blurred->radius, bake_scale_);
    size_t end = i + 1;
    // Grouping ends a run at the first non-blurred item, a different radius key, or a different
    // erase flag. Each break counter records which of these ended it.
    if (group_blur_passes_) {
      while (end < items.size()) {
        const item::Blurred* next = as_blurred(items[end]);
        if (!next || !next->inner) {
          ++counters_.blur_break_interleaved;
          break;
        }
        if (blur_radius_key(next->radius, bake_scale_) != key) {
          ++counters_.blur_break_radius;
          break;
        }
        if (next->inner->erases() != erases) {
          ++counters_.blur_break_eraser;
          break;
        }
        ++end;
      }
      // Counted when the run reaches the last item instead of breaking.
      if (end == items.size()) ++counters_.blur_break_stream_end;
    }
    // The whole group is blurred with the first item's radius, so items that joined by rounding to
    // the same key use that radius too.
    draw_blur_group(items.subspan(i, end - i), target, erases, blurred->radius, group_blur_passes_,
                    mode);
    i = end;
  }
}

// Draws a nonempty run's inner items as coverage into scratch A over the union of their bounds. It
// blurs A horizontally into B and vertically back into A, then blits that region of A over the
// target, or out of it when the group erases.
void GlRenderer::draw_blur_group(std::span<const DrawItem> group, const Target& target, bool erases,
                                 float radius, bool grouped, ItemUpload mode) {
  const uint32_t count = uint32_t(group.size());
  counters_.blurred_items_seen += count;
  const float scale = bake_scale_;
  const float sigma = radius * scale;
  BoundingBox box = as_blurred(group.front())->bounds;
  for (const DrawItem& item : group.subspan(1)) {
    const BoundingBox& b = as_blurred(item)->bounds;
    box = {std::min(box.min_x, b.min_x), std::min(box.min_y, b.min_y), std::max(box.max_x, b.max_x),
           std::max(box.max_y, b.max_y)};
  }
  ensure_sized(scratch_a_, bake_size_);
  ensure_sized(scratch_b_, bake_size_);
  // The bounds are in canvas units and are grown by 3σ + 2 texture pixels. For example, radius 2
  // at scale 2 gives σ 4 and a growth of 14, so a min_x of 10 becomes floor(20 − 14) = 6.
  const float grow = 3 * sigma + 2;
  const float w = float(bake_size_.width), h = float(bake_size_.height);
  const float x0 = std::clamp(std::floor(box.min_x * scale - grow), 0.0f, w);
  const float y0 = std::clamp(std::floor(box.min_y * scale - grow), 0.0f, h);
  const float x1 = std::clamp(std::ceil(box.max_x * scale + grow), 0.0f, w);
  const float y1 = std::clamp(std::ceil(box.max_y * scale + grow), 0.0f, h);
  // A group whose region falls wholly outside the bake size draws nothing and is not counted as
  // built.
  if (!(x1 > x0 && y1 > y0)) return;

  ++counters_.blur_groups_built;
  ++counters_.blur_chains_encoded;
  if (grouped) {
    counters_.blur_grouped_items += count;
    counters_.grouped_path_used = true;
  } else {
    ++counters_.legacy_blur_chains_encoded;
  }
  if (count == 1) ++counters_.blur_singleton_groups;
  counters_.max_items_per_blur_group = std::max(counters_.max_items_per_blur_group, count);

  // The passes read `taps` texels past the region: both scratch textures are cleared that much
  // wider, so nothing an earlier group left there bleeds in.
  const int taps = blur_taps(sigma);
  const float pad = float(taps);
  const float px0 = std::max(x0 - pad, 0.0f), py0 = std::max(y0 - pad, 0.0f);
  const float px1 = std::min(x1 + pad, w), py1 = std::min(y1 + pad, h);
  glEnable(GL_SCISSOR_TEST);
  glScissor(GLint(px0), GLint(py0), GLsizei(px1 - px0), GLsizei(py1 - py0));
  glClearColor(0, 0, 0, 0);
  for (const Texture* scratch : {&scratch_b_, &scratch_a_}) {
    glBindFramebuffer(GL_FRAMEBUFFER, scratch->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The inner items, as coverage, into scratch A in canvas space.
  const Target scratch_a{scratch_a_.framebuffer, bake_size_, camera_canvas_, scale};
  const Target scratch_b{scratch_b_.framebuffer, bake_size_, camera_canvas_, scale};
  // Narrowed back to the unpadded region, so the inner items and both blur passes write only
  // inside it.
  glScissor(GLint(x0), GLint(y0), GLsizei(x1 - x0), GLsizei(y1 - y0));
  bind_target(scratch_a);
  // `eraser_as_coverage` is true here: erasers add coverage to the scratch texture instead of
  // removing it.
  for (const DrawItem& item : group) draw_item(*as_blurred(item)->inner, scratch_a, true, mode);

  // Horizontal pass into B, vertical pass back into A.
  use(Pipeline::Blur);
  glBindBufferBase(GL_UNIFORM_BUFFER, kBlurBinding, blur_params_);
  const std::pair<const Target*, const Texture*> passes[] = {{&scratch_b, &scratch_a_},
                                                             {&scratch_a, &scratch_b_}};
  for (int pass = 0; pass < 2; ++pass) {
    // The first field is a one-texel step: along x (1/w, 0) for the horizontal pass and along y
    // (0, 1/h) for the vertical one.
    const BlurBlock block{{pass == 0 ? 1 / w : 0, pass == 0 ? 0 : 1 / h}, sigma, float(taps)};
    write_uniform(blur_params_, block);
    bind_target(*passes[pass].first);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, passes[pass].second->texture);
    // Three vertices with no buffer bound. The scissor limits what this triangle writes to the
    // region.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counters_.draw_calls;
    ++counters_.blur_passes;
    ++counters_.blur_gpu_passes_encoded;
  }
  glDisable(GL_SCISSOR_TEST);

  // The blurred region over (or out of) the target.
  const float cx0 = x0 / scale, cy0 = y0 / scale, cx1 = x1 / scale, cy1 = y1 / scale;
  const float u0 = x0 / w, v0 = y0 / h, u1 = x1 / w, v1 = y1 / h;
  const BlitVertex quad[6] = {{cx0, cy0, u0, v0}, {cx1, cy0, u1, v0}, {cx1, cy1, u1, v1},
                              {cx1, cy1, u1, v1}, {cx0, cy1, u0, v1}, {cx0, cy0, u0, v0}};
  bind_target(target);
  use(erases ? Pipeline::BlitEraser : Pipeline::Blit);
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, neutral_params_);
  glActiveTexture(GL_TEXTURE0);
  // After the vertical pass, the blurred result is in scratch A.
  glBindTexture(GL_TEXTURE_2D, scratch_a_.texture);
  draw_quad(buffers_.for_tick(GL_ARRAY_BUFFER, quad, sizeof quad), 0, 6);
}

}  // namespace scrivel
