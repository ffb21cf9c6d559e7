// What baking keeps between drawn ticks: the still strokes committed since the last one, drawn
// straight into their layer's texture, and the images the renderer was given; with the buffers
// every bake reuses so that frames do not allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "data/document.h"
#include "engine/bake_slots.h"
#include "strokes/draw_item.h"

namespace scrivel::bake {

// Strokes [first, count) of the layer, committed since the last drawn tick; drawn straight into
// its texture unless the layer changed otherwise meanwhile.
struct NewStrokes {
  std::string layer_id;
  size_t first = 0, count = 0;
};

// An image given to the renderer, with a hash of its base64 text; an image that could not be
// decoded is remembered too, so that it is reported once.
struct ImageUpload {
  uint64_t content_key = 0;
  bool uploaded = false;
};

struct Bookkeeping {
  std::vector<NewStrokes> new_strokes;
  std::map<std::string, ImageUpload, std::less<>> image_uploads;
  // Reused by every bake.
  std::vector<DrawItem> items;
  std::vector<Slot> layout;
  std::vector<std::string> layer_ids, image_ids;
};

// The key an upload is kept under: a hash of the image's base64 text.
uint64_t image_content_key(const LayerImage& image);

// Notes that the layer's last `added` strokes are new (extending its run noted earlier).
void note_new_strokes(Bookkeeping& bakes, const Layer& layer, size_t added);

// Collects the ids of the images the layers hold, and of `also_kept`, into `image_ids` and
// forgets the uploads of any other image.
void keep_uploads_of(Bookkeeping& bakes, const std::vector<Layer>& layers,
                     std::span<const std::string> also_kept = {});

}  // namespace scrivel::bake
