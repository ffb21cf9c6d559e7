// The flood fill: the colour drop (and the fill tool's armed point) reads the active layer back,
// grows the region from the seed and places the result as a new image of the layer, which fades in
// while animations run.
#include <cmath>
#include <string>
#include <utility>

#include "data/base64.h"
#include "data/diag.h"
#include "engine/engine.h"
#include "engine/fill.h"
#include "image/png_encode.h"

namespace scrivel {
namespace {

// Dilation passes over the region: they cover the anti-aliased rim of the strokes around it.
constexpr uint32_t kDilatePasses = 2;
// The origin recorded for fill images; the engine never reads it.
constexpr const char* kFillUri = "fill";

}  // namespace

void Engine::apply(cmd::ColorDrop& c) {
  handle_color_drop(c.x, c.y, c.color, c.tolerance);
}

void Engine::handle_color_drop(float x, float y, std::string_view color,
                               std::optional<float> tolerance) {
  const Layer* layer = scene_.active_layer();
  if (!layer) return;
  if (!layer->visible || layer->locked) {
    emit(ev::StrokeRejected{layer->visible ? "lockedLayer" : "hiddenLayer", layer->id});
    return;
  }
  if (!renderer_ || !std::isfinite(x) || !std::isfinite(y)) return;
  const StrokePoint point = screen_to_canvas(x, y);
  if (!(point.x >= 0 && point.y >= 0 && point.x < float(scene_.canvas.width) &&
        point.y < float(scene_.canvas.height)))
    return;
  const std::optional<Color> fill_color = Color::from_hex(color);
  if (!fill_color) return;
  update_layer_textures();
  FillJob job{.document = document_generation_,
              .layer_id = layer->id,
              .seed_x = int64_t(std::floor(point.x)),
              .seed_y = int64_t(std::floor(point.y)),
              .color = *fill_color,
              .tolerance = tolerance};
  queue_flood_fill_read(layer->id, [this, job = std::move(job)](readbacks::ReadResult result) {
    complete_fill(job, std::move(result));
  });
}

void Engine::complete_fill(const FillJob& job, readbacks::ReadResult result) {
  if (const std::string* error = std::get_if<std::string>(&result)) {
    diag::line("[ENGINE] fill failed: " + *error);
    return;
  }
  if (job.document != document_generation_) return;
  const RgbaImage& pixels = std::get<RgbaImage>(result);
  std::optional<flood_fill::Region> region =
      flood_fill::flood_region(pixels.pixels, pixels.width, pixels.height, job.seed_x, job.seed_y,
                               flood_fill::tolerance(job.tolerance));
  if (!region) return;
  flood_fill::dilate(*region, pixels.width, pixels.height, kDilatePasses);
  const uint32_t rgb = uint32_t(channel_byte(job.color.r)) << 16 |
                       uint32_t(channel_byte(job.color.g)) << 8 | channel_byte(job.color.b);
  const RgbaImage painted = flood_fill::region_to_rgba(*region, pixels.width, rgb);
  const std::vector<uint8_t> png_bytes = png::encode(painted);
  if (png_bytes.empty()) {
    diag::line("[ENGINE][ERR] fill: the PNG encoder gave no bytes");
    return;
  }
  Layer* layer = scene_.find_layer(job.layer_id);
  if (!layer) return;

  LayerImage image;
  image.id = "fill-" + std::to_string(fill_counter_++) + "-" +
             std::to_string(int64_t(std::floor(clock_ * 1000)));
  image.uri = kFillUri;
  image.base64 = base64::encode(png_bytes);
  image.x = float(region->min_x);
  image.y = float(region->min_y);
  image.width = float(painted.width);
  image.height = float(painted.height);
  image.appearing = !animations_paused_;
  image.appear_start = clock_;

  push_layer_undo(layer->id, 1, HistoryKind::Fill);
  if (!layer->images) layer->images.emplace();
  layer->images->push_back(image);
  // The pixels are at hand: opaque or fully transparent, so straight and premultiplied agree.
  if (renderer_) {
    const bool uploaded =
        renderer_->upload_image(image.id, painted.width, painted.height, painted.pixels);
    bakes_.image_uploads.insert_or_assign(
        image.id, bake::ImageUpload{bake::image_content_key(image), uploaded});
  }
  if (!image.appearing) dirty_bakes_.mark(layer->id);
  ++command_counter_;
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::settle_appearing_images() {
  for (Layer& layer : scene_.layers) {
    if (!layer.images) continue;
    bool settled = false;
    for (LayerImage& image : *layer.images) {
      if (!image.appearing || !flood_fill::appear_done(clock_, image.appear_start)) continue;
      image.appearing = false;
      settled = true;
    }
    if (settled) dirty_bakes_.mark(layer.id);
  }
}

void Engine::append_appearing_images(const Layer& layer, bool whole, std::vector<DrawItem>& out) {
  if (!layer.images) return;
  for (const LayerImage& image : *layer.images) {
    if (!image.appearing || !image_uploaded(image)) continue;
    // Live items of a layer that is not composited as a whole carry its opacity.
    const float opacity =
        flood_fill::appear_opacity(clock_, image.appear_start) * (whole ? 1.0f : layer.opacity);
    out.push_back(DrawItem{item::Image{image.id, image.x, image.y, image.width, image.height,
                                       image.rotation, opacity}});
  }
}

}  // namespace scrivel
