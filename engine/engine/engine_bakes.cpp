// Bakes: drawing still strokes and placed images into the layers' textures.
#include "engine/engine.h"

#include <cmath>
#include <string>
#include <variant>

#include "data/diag.h"
#include "data/image_decode.h"
#include "strokes/item_settings.h"
#include "strokes/stroke_motion.h"

namespace scrivel {

// Without layer scaling this returns a reference to the stroke's own brush. With scaling it
// overwrites the member live_brush_ and returns a reference to it, so that reference holds only
// until the next scaled call.
const BrushRender& Engine::layer_stroke_brush(const Layer& layer, const StrokeData& stroke) {
  if (!stroke_motion::layer_scales_brush(layer)) return stroke_brush(stroke);
  live_brush_ = item_settings::scaled_for_layer(stroke_brush(stroke), layer.animStrength,
                                                stroke_motion::brush_speed_factor(layer.animSpeed));
  return live_brush_;
}

// Builds the committed input for one stroke from the layer-aware brush and from the animation that
// stroke_motion resolves for this stroke, layer and scene, given the still flag.
StrokeItemsInput Engine::layer_stroke_input(const Layer& layer, const StrokeData& stroke,
                                            bool still) {
  return committed_stroke_input(
      stroke, layer_stroke_brush(layer, stroke),
      stroke_motion::effective_animation(stroke, layer, scene_.animation, still), 1.0f);
}

// Appends items for strokes in [first, end) to bakes_.items without clearing it, so callers clear
// it first. The range is not checked against layer.strokes.
void Engine::append_baked_items(const Layer& layer, size_t first, size_t end) {
  // A still stroke is built once, as it looks at the time of the bake.
  for (size_t i = first; i < end; ++i)
    build_items(layer_stroke_input(layer, layer.strokes[i], false), bakes_.items);
}

// Reports whether an image has a usable texture. It decodes and uploads only when the id is new or
// its content key changed, and caches the result either way. A failed decode is therefore not
// retried until the image's content changes.
bool Engine::image_uploaded(const LayerImage& image) {
  if (!renderer_) return false;
  // A NaN width or height already fails the "> 0" comparison. The isfinite checks also reject
  // infinite sizes and any non-finite position or rotation.
  const bool placed = std::isfinite(image.x) && std::isfinite(image.y) &&
                      std::isfinite(image.rotation) && image.width > 0 && image.height > 0 &&
                      std::isfinite(image.width) && std::isfinite(image.height);
  if (!placed) return false;
  const uint64_t content_key = bake::image_content_key(image);
  auto known = bakes_.image_uploads.find(image.id);
  if (known == bakes_.image_uploads.end() || known->second.content_key != content_key) {
    bake::ImageUpload upload{content_key, false};
    auto decoded = decode_layer_image(image);
    if (const auto* bitmap = std::get_if<DecodedImage>(&decoded)) {
      upload.uploaded =
          renderer_->upload_image(image.id, bitmap->width, bitmap->height, bitmap->rgba);
    } else {
      // The entry is still recorded below with uploaded false, so the error is logged once per
      // content change rather than on every call.
      diag::line("[ENGINE][ERR] image " + image.id + " skipped: " + std::get<std::string>(decoded));
    }
    // insert_or_assign replaces a stale entry, and the iterator is pointed at the stored record.
    known = bakes_.image_uploads.insert_or_assign(image.id, upload).first;
  }
  return known->second.uploaded;
}

// With with_appearing false, images still fading in are skipped. Bakes pass false and exports pass
// true.
void Engine::append_image_items(const Layer& layer, bool with_appearing,
                                std::vector<DrawItem>& out) {
  if (!layer.images) return;
  for (const LayerImage& image : *layer.images)
    if (with_appearing || !image.appearing) append_placed_images({&image, 1}, out);
}

// Images without an uploaded texture produce no item, so every emitted item names an uploaded
// image.
void Engine::append_placed_images(std::span<const LayerImage> images, std::vector<DrawItem>& out) {
  for (const LayerImage& image : images) {
    if (!image_uploaded(image)) continue;
    out.push_back(DrawItem{
        item::Image{image.id, image.x, image.y, image.width, image.height, image.rotation}});
  }
}

// Upload records are kept for images in the scene's layers plus also_kept, and the renderer then
// prunes its image textures against bakes_.image_ids.
void Engine::prune_image_textures() {
  // The floating selection's pictures and the one being placed are held as well.
  std::vector<std::string> also_kept;
  if (selection_.state)
    for (const LayerImage& image : selection_.state->images) also_kept.push_back(image.id);
  if (selection_.pending_image) also_kept.push_back(selection_.pending_image->image.id);
  bake::keep_uploads_of(bakes_, scene_.layers, also_kept);
  renderer_->prune_images(bakes_.image_ids);
}

void Engine::update_layer_textures() {
  // Fast path: strokes committed since the last tick are drawn straight into the existing layer
  // texture. Layers already marked dirty are skipped, since their whole bake redraws them anyway.
  for (const bake::NewStrokes& fresh : bakes_.new_strokes) {
    if (dirty_bakes_.all() || dirty_bakes_.layers().contains(fresh.layer_id)) continue;
    const Layer* layer = scene_.find_layer(fresh.layer_id);
    if (!layer) continue;
    // Anything else that changed the layer since the commit calls for a whole bake.
    bool drawn = false;
    // Equal counts mean no strokes were added or removed since the commit. For example, first 5
    // and count 7 draws strokes 5 and 6 on top.
    if (layer->strokes.size() == fresh.count) {
      bakes_.items.clear();
      append_baked_items(*layer, fresh.first, fresh.count);
      drawn = renderer_->draw_into_layer(layer->id, bakes_.items);
    }
    if (drawn) pose_layer_changed(layer->id);
    // A refused incremental draw falls back to a whole bake in the pass below.
    if (!drawn) dirty_bakes_.mark(layer->id);
  }
  // Each commit is drawn at most once; the list is emptied even for layers that were skipped.
  bakes_.new_strokes.clear();
  // With nothing dirty, no bakes and no texture pruning happen.
  if (!dirty_bakes_.pending()) return;
  for (const Layer& layer : scene_.layers)
    if (dirty_bakes_.all() || dirty_bakes_.layers().contains(layer.id)) bake_one_layer(layer.id);
  drop_textures_of_removed_layers();
  // The reset comes after the bakes, so marks made by the fast path above are consumed in this
  // same call.
  dirty_bakes_.reset();
}

void Engine::drop_textures_of_removed_layers() {
  if (!renderer_) return;
  // bakes_.layer_ids is a reused buffer, rebuilt from the current layers. The renderer drops
  // textures of any layer not listed, then image textures are pruned.
  bakes_.layer_ids.clear();
  for (const Layer& layer : scene_.layers) bakes_.layer_ids.push_back(layer.id);
  renderer_->prune_layers(bakes_.layer_ids);
  prune_image_textures();
}

// merge_slots updates bakes_.layout for this layer. Each slot with a baked index gets its strokes
// [first, end) drawn into that slot's texture, and slots without one are skipped.
void Engine::bake_one_layer(std::string_view layer_id) {
  const Layer* layer = scene_.find_layer(layer_id);
  if (!layer || !renderer_) return;
  bake::merge_slots(*layer, bakes_.layout);
  uint32_t slots = 0;
  for (const bake::Slot& slot : bakes_.layout) {
    if (!slot.baked_slot) continue;
    bakes_.items.clear();
    // Placed images lie under every stroke of their layer: in its bottom slot. Images still
    // appearing are drawn live until they settle.
    if (*slot.baked_slot == 0) append_image_items(*layer, false, bakes_.items);
    append_baked_items(*layer, slot.first, slot.end);
    renderer_->bake_layer(layer->id, bakes_.items, *slot.baked_slot);
    ++slots;
  }
  // The renderer is told how many slots this bake drew for the layer.
  renderer_->keep_layer_slots(layer->id, slots);
  // The pose is told the layer changed after its textures were redrawn.
  pose_layer_changed(layer->id);
}

}  // namespace scrivel
