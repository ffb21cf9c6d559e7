/*
 * Keeps bake bookkeeping between drawn ticks. It hashes image text so that a changed image can be
 * told from a kept one, notes runs of newly committed strokes per layer, and forgets uploads of
 * images that no layer or caller still names.
 */
#include "engine/layer_bakes.h"

#include <algorithm>
#include <string_view>

namespace scrivel::bake {

uint64_t image_content_key(const LayerImage& image) {
  // A layer image with no base64 text hashes as an empty string.
  return std::hash<std::string_view>{}(image.base64 ? std::string_view(*image.base64) : "");
}

void note_new_strokes(Bookkeeping& bakes, const Layer& layer, size_t added) {
  auto pending = std::find_if(bakes.new_strokes.begin(), bakes.new_strokes.end(),
                              [&](const NewStrokes& n) { return n.layer_id == layer.id; });
  // The first note starts the run at count − added. Later notes before the next bake keep that
  // start and only move the end, so the run spans every stroke added in between.
  if (pending == bakes.new_strokes.end())
    bakes.new_strokes.push_back({layer.id, layer.strokes.size() - added, layer.strokes.size()});
  else
    pending->count = layer.strokes.size();
}

void keep_uploads_of(Bookkeeping& bakes, const std::vector<Layer>& layers,
                     std::span<const std::string> also_kept) {
  // `image_ids` is overwritten on each call; `also_kept` ids come first.
  bakes.image_ids.assign(also_kept.begin(), also_kept.end());
  for (const Layer& layer : layers)
    if (layer.images)
      for (const LayerImage& image : *layer.images) bakes.image_ids.push_back(image.id);
  // Each upload is checked by a linear search of the collected ids.
  std::erase_if(bakes.image_uploads, [&](const auto& entry) {
    return std::find(bakes.image_ids.begin(), bakes.image_ids.end(), entry.first) ==
           bakes.image_ids.end();
  });
}

}  // namespace scrivel::bake
