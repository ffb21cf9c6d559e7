// Exported frames and the commands that ask for pictures: still images, project and layer
// thumbnails, share previews and brush previews. Each starts a read-back and queues a job; the
// frame tick completes it (engine_readbacks.cpp).
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "data/diag.h"
#include "engine/engine.h"
#include "engine/export_frame.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

// Turns a null read-back from the renderer into the error "renderer not ready"; otherwise the
// pointer moves into the variant.
Engine::StartedRead started(std::unique_ptr<PixelsInFlight> pixels) {
  if (!pixels) return std::string("renderer not ready");
  return pixels;
}

// Once an exported frame is drawn its items are done with: their GPU buffers go with them.
void release(std::vector<std::vector<DrawItem>>& items) {
  // Only the inner vectors are emptied; the outer vector and its entries stay for reuse by the
  // next export.
  for (std::vector<DrawItem>& layer_items : items) layer_items.clear();
}

}  // namespace

// Draws a layer anew: all its images, appearing ones included, then strokes [0, end). If
// partial_points is set, stroke end is also drawn, cut to that many points. For example, end 3 and
// partial_points 10 on a five-stroke layer draws strokes 0 to 2 whole and the first 10 points of
// stroke 3.
void Engine::append_layer_items(const Layer& layer, size_t end,
                                std::optional<size_t> partial_points, float clock, bool still,
                                std::vector<DrawItem>& out) {
  // Placed bitmaps lie under every stroke of their layer.
  append_image_items(layer, true, out);
  // The min with strokes.size() keeps end, or end + 1, inside the layer.
  const size_t last = std::min(layer.strokes.size(), partial_points ? end + 1 : end);
  for (size_t i = 0; i < last; ++i) {
    const StrokeData& stroke = layer.strokes[i];
    StrokeItemsInput input = layer_stroke_input(layer, stroke, still);
    // The caller's clock replaces whatever clock the committed input carries.
    input.clock = clock;
    // The point count is clamped, so a partial count past the stroke's length draws the whole
    // stroke.
    if (i == end) input.points = input.points.first(std::min(*partial_points, input.points.size()));
    build_items(input, out);
  }
}

// Fills export_layers_ and export_items_ with one entry per exported visible layer, in scene
// order. Entries are reused across calls and grown on demand. Only export_layers_ is trimmed to
// the count at the end.
void Engine::collect_export_layers(const ExportFrameRequest& request) {
  const uint32_t visible = visible_layer_count();
  // Frame-by-frame mode exports the frame's layer alone, without onion skins.
  std::optional<uint32_t> only;
  // only is an index among visible layers, not among all layers.
  if (animation_mode_.enabled)
    only = request.animated
               ? export_frame::animated_export_layer(animation_mode_, visible, clock_)
               : animation_frame(animation_mode_, visible, active_visible_index(), clock_).frame;

  // A floating selection is exported as a save writes it: merged back into its layer.
  std::optional<Layer> merged;
  if (selection::is_lifted(selection_))
    if (const Layer* layer = scene_.find_layer(selection_.state->layer_id))
      merged = merged_with_selection(*layer);
  // Yields the merged copy for the selection's layer and the scene layer otherwise. Comparing
  // addresses below tells the two apart.
  const auto drawn = [&](const Layer& layer) -> const Layer& {
    return merged && merged->id == layer.id ? *merged : layer;
  };

  // For a progress export, strokes are counted over exactly the layers that will be exported, and
  // reveal turns that total and the progress into how many strokes are shown.
  std::optional<export_frame::Reveal> reveal;
  if (request.progress) {
    size_t total = 0, visible_index = 0;
    for (const Layer& layer : scene_.layers)
      if (layer.visible && (!only || visible_index++ == *only))
        total += drawn(layer).strokes.size();
    reveal = export_frame::reveal(total, *request.progress);
  }

  size_t count = 0, strokes_before = 0;
  uint32_t visible_index = 0;
  // The search for a layer's moving slots resumes from the last match, so entries before it are
  // not searched again.
  auto slots = moving_.slots.begin();
  for (const Layer& scene_layer : scene_.layers) {
    if (!scene_layer.visible) continue;
    if (only && visible_index++ != *only) continue;
    const Layer& layer = drawn(scene_layer);
    if (export_layers_.size() <= count) export_layers_.emplace_back();
    if (export_items_.size() <= count) export_items_.emplace_back();
    CompositeLayer& out = export_layers_[count];
    std::vector<DrawItem>& items = export_items_[count];
    ++count;
    out.layer_id = layer.id;
    out.parts.clear();
    out.items.clear();
    out.second_items.clear();
    out.opacity = layer.opacity;
    out.blend_mode = uint8_t(layer.blendMode);
    // Every field is reset, since the entry may still hold values from an earlier frame.
    out.tint = {0, 0, 0};
    out.tint_strength = 0;
    out.animation_pose.reset();
    out.transform.reset();
    // Layer effect transforms apply only to animated exports; stills use the layer as it stands.
    if (request.animated && layer.effect && layer.effect->enabled) {
      const layer_effect::Pose pose =
          layer_effect::pose_at(*layer.effect, clock_, scene_.canvas, request.effect_loop_length);
      out.transform = layer_effect::pose_matrix(
          pose, layer_effect::layer_pivot(layer, layer.effect->kind, scene_.canvas));
    }
    items.clear();
    // A layer drawn stroke by stroke, or holding a floating selection its bakes lack, is built
    // anew and composited as a whole.
    if (reveal || &layer != &scene_layer) {
      size_t end = layer.strokes.size();
      std::optional<size_t> partial_points;
      if (reveal) {
        const size_t layer_strokes = layer.strokes.size();
        // reveal->whole counts strokes across all exported layers, and the clamp maps it into this
        // layer. With 4 strokes before and 3 in the layer, a whole of 6 gives end 2, a whole of 10
        // gives end 3, and a whole of 2 gives end 0.
        const size_t whole =
            std::clamp(reveal->whole, strokes_before, strokes_before + layer_strokes);
        // When the partly shown stroke falls in this layer, its local index equals end after the
        // clamp, which is the stroke append_layer_items cuts. If zero points are shown, it is left
        // out entirely.
        if (reveal->partial_index && *reveal->partial_index >= strokes_before &&
            *reveal->partial_index < strokes_before + layer_strokes) {
          const size_t n = layer.strokes[*reveal->partial_index - strokes_before].points.size();
          const size_t shown = export_frame::revealed_points(reveal->fraction, n);
          if (shown > 0) partial_points = shown;
        }
        end = whole - strokes_before;
        // strokes_before advances only in reveal mode, where it is needed.
        strokes_before += layer_strokes;
      }
      append_layer_items(layer, end, partial_points, clock_, false, items);
      out.whole = true;
      out.parts.push_back(LayerPart{std::nullopt, items});
      continue;
    }
    // Moving strokes are drawn between the layer's baked slots, in paint order.
    out.whole = false;
    const auto found = std::find_if(slots, moving_.slots.end(), [&](const bake::LayerSlots& s) {
      return s.layer_id == layer.id;
    });
    if (found != moving_.slots.end()) slots = found;
    // Without live entries for the layer, parts stay empty and whole stays false.
    if (found != moving_.slots.end() && bake::has_live_entries(slots->slots)) {
      out.whole = slots->whole;
      for (const bake::Slot& slot : slots->slots)
        out.parts.push_back(LayerPart{slot.baked_slot, slot.items});
    }
    // Images still fading in go on as live items, multiplied by the layer's opacity when the layer
    // is not composited whole.
    append_appearing_images(layer, out.whole, out.items);
  }
  export_layers_.resize(count);
}

// The steps run in order: the scale is checked, pending bakes are done so baked slots are current,
// moving strokes are refreshed unless strokes are being revealed, and then layers are collected.
// Revealed layers are rebuilt from scratch anyway.
Engine::StartedRead Engine::export_frame_readback(const ExportFrameRequest& request) {
  if (!renderer_) return std::string("renderer not ready");
  const auto scale =
      export_frame::scale(scene_.canvas, request.high_resolution, renderer_->max_texture_size());
  if (const auto* error = std::get_if<std::string>(&scale)) return *error;
  update_layer_textures();
  // Moving strokes as they look at the clock, every one of them.
  if (!request.progress) refresh_animated_strokes(Throttle{});
  collect_export_layers(request);
  CompositeFrame frame;
  frame.background = export_frame::background(scene_.background, request.transparent);
  frame.canvas = scene_.canvas;
  frame.layers = export_layers_;
  StartedRead read = started(renderer_->read_canvas(frame, std::get<uint32_t>(scale)));
  // The read-back has been started by now, so the frame's items can be emptied.
  release(export_items_);
  return read;
}

// Temporarily sets the clock to speed × time, falling back to the live clock, and rescales each
// layer's animStrength when wiggle is not 1. Both are restored afterwards. For example, time 2
// with speed 1.5 renders at clock 3.
Engine::StartedRead Engine::export_frame_with_motion(const Motion& motion,
                                                     ExportFrameRequest request) {
  const float live_clock = clock_;
  clock_ = motion.speed * motion.time.value_or(live_clock);
  std::vector<float> strengths;
  if (motion.wiggle != 1) {
    for (Layer& layer : scene_.layers) {
      strengths.push_back(layer.animStrength);
      layer.animStrength = export_frame::wiggled_strength(layer.animStrength, motion.wiggle);
    }
  }
  // Motion exports are always animated and never high resolution, whatever the request says.
  request.animated = true;
  request.high_resolution = false;
  StartedRead read = export_frame_readback(request);
  clock_ = live_clock;
  // Strengths are restored by index, so the layer list must not change during the read-back. With
  // wiggle 1 the list is empty and nothing is restored.
  for (size_t i = 0; i < strengths.size(); ++i) scene_.layers[i].animStrength = strengths[i];
  return read;
}

// Reads one layer composited whole over a transparent background at scale 1, with its strokes
// still. This overwrites export_layers_ and the first entry of export_items_.
Engine::StartedRead Engine::read_layer_alone(const Layer& layer, float clock) {
  if (!renderer_) return std::string("renderer not ready");
  if (export_items_.empty()) export_items_.emplace_back();
  std::vector<DrawItem>& items = export_items_.front();
  items.clear();
  append_layer_items(layer, layer.strokes.size(), std::nullopt, clock, true, items);
  export_layers_.resize(1);
  CompositeLayer& alone = export_layers_.front();
  alone = CompositeLayer{};
  alone.layer_id = layer.id;
  alone.whole = true;
  alone.parts.push_back(LayerPart{std::nullopt, items});
  CompositeFrame frame;
  frame.background = Color{0, 0, 0, 0};
  frame.canvas = scene_.canvas;
  frame.layers = export_layers_;
  StartedRead read = started(renderer_->read_canvas(frame, 1));
  release(export_items_);
  return read;
}

void Engine::queue_gpu_job(std::unique_ptr<PixelsInFlight> pixels, bool unpremultiply,
                           readbacks::Purpose purpose) {
  gpu_jobs_.push_back(readbacks::GpuJob{std::move(pixels), unpremultiply, std::move(purpose)});
}

// Returns false only when the layer or renderer is missing. A read-back that fails to start
// delivers its error at once and still returns true; otherwise delivery waits for the job.
bool Engine::queue_flood_fill_read(std::string_view layer_id,
                                   std::function<void(readbacks::ReadResult)> deliver) {
  const Layer* layer = scene_.find_layer(layer_id);
  if (!layer || !renderer_) return false;
  StartedRead read = read_layer_alone(*layer, 0);
  if (auto* error = std::get_if<std::string>(&read)) {
    deliver(std::move(*error));
    return true;
  }
  queue_gpu_job(std::move(std::get<0>(read)), true, readbacks::FloodFill{std::move(deliver)});
  return true;
}

// High-resolution still. Pixels are unpremultiplied only when the background is transparent.
void Engine::apply(cmd::ExportImage& c) {
  const bool jpeg = export_frame::is_jpeg(c.format);
  // JPEG has no alpha: its background is always opaque.
  const bool transparent = c.transparent_background && !jpeg;
  ExportFrameRequest request;
  request.transparent = transparent;
  request.high_resolution = true;
  StartedRead read = export_frame_readback(request);
  if (auto* error = std::get_if<std::string>(&read)) {
    emit(ev::Error{"export failed: " + *error});
    return;
  }
  queue_gpu_job(std::move(std::get<0>(read)), transparent,
                readbacks::StillImage{jpeg, c.watermark, c.quality});
}

void Engine::apply(cmd::RenderProjectThumbnail& c) {
  if (!renderer_) return;
  // The default request gives an opaque, not animated frame with every stroke.
  StartedRead read = export_frame_readback(ExportFrameRequest{});
  if (auto* error = std::get_if<std::string>(&read)) {
    diag::line("[ENGINE] project thumbnail failed: " + *error);
    return;
  }
  queue_gpu_job(std::move(std::get<0>(read)), false, readbacks::ProjectThumbnail{c.max_size});
}

void Engine::apply(cmd::RenderLayerThumbnail& c) {
  const Layer* layer = scene_.find_layer(c.layer_id);
  if (!layer) return;
  // The layer thumbnail uses the live clock, unlike the flood fill read, which uses clock 0.
  StartedRead read = read_layer_alone(*layer, clock_);
  if (auto* error = std::get_if<std::string>(&read)) {
    diag::line("[ENGINE] layer thumbnail failed: " + *error);
    return;
  }
  queue_gpu_job(std::move(std::get<0>(read)), true,
                readbacks::LayerThumbnail{c.layer_id, c.max_size});
}

void Engine::apply(cmd::RenderSharePreview& c) {
  const Motion motion{c.time, export_frame::multiplier(c.speed_multiplier),
                      export_frame::multiplier(c.wiggle_multiplier)};
  ExportFrameRequest request;
  request.transparent = c.transparent_background;
  request.progress = c.progress;
  // The loop length is scaled by speed because the clock runs at speed × time. A 4-second loop at
  // speed 2 becomes 8.
  if (c.loop_secs) request.effect_loop_length = *c.loop_secs * motion.speed;
  StartedRead read = export_frame_with_motion(motion, request);
  if (auto* error = std::get_if<std::string>(&read)) {
    diag::line("[ENGINE] share preview failed: " + *error);
    return;
  }
  queue_gpu_job(std::move(std::get<0>(read)), c.transparent_background,
                readbacks::SharePreview{c.max_size});
}

void Engine::apply(cmd::RenderBrushPreview& c) {
  start_brush_preview(brush_preview::plan(c));
}

void Engine::start_brush_preview(brush_preview::Strip strip) {
  // While a stroke is being drawn on a live surface, the strip is held until resume_held_previews.
  if (previews_wait_for_stroke()) {
    held_previews_.push_back(std::move(strip));
    return;
  }
  // Every frame job shares gathered, and expected counts how many jobs were queued.
  auto gathered = std::make_shared<readbacks::BrushPreviewFrames>();
  gathered->id = strip.id;
  gathered->frames.reserve(strip.frames);
  StrokeItemsInput input;
  input.points = strip.points;
  input.color = strip.color;
  input.width = strip.stroke_width;
  input.brush = &strip.brush;
  input.eraser_hardness = eraser_hardness_;
  input.animation = strip.animation;
  if (export_items_.empty()) export_items_.emplace_back();
  std::vector<DrawItem>& items = export_items_.front();
  // Every frame in this tick, so that the strip is answered as soon as its read-backs arrive
  // rather than one frame per tick.
  for (uint32_t frame = 0; frame < strip.frames; ++frame) {
    // Starting from an error lets a missing renderer take the same failure path as a failed
    // read-back.
    StartedRead read = std::string("renderer not ready");
    if (renderer_) {
      input.clock = brush_preview::frame_clock(frame, strip.fps);
      items.clear();
      build_items(input, items);
      read = started(renderer_->read_items(items, strip.width, strip.height));
    }
    if (auto* error = std::get_if<std::string>(&read)) {
      diag::line("[ENGINE] brush preview " + strip.id + " failed: " + *error);
      // On the first failure no more frames are started; jobs already queued stay queued.
      break;
    }
    queue_gpu_job(std::move(std::get<0>(read)), true, readbacks::BrushPreviewFrame{gathered});
    ++gathered->expected;
  }
  release(export_items_);
  // If no job was queued, the strip is answered at once with no frames.
  if (gathered->expected == 0) answer_brush_preview(*gathered);
}

bool Engine::previews_wait_for_stroke() const {
  return scene_.active_stroke && renderer_ && renderer_->has_surface();
}

void Engine::resume_held_previews() {
  if (held_previews_.empty() || previews_wait_for_stroke()) return;
  // The list is moved out before the loop, because start_brush_preview can append to
  // held_previews_.
  std::vector<brush_preview::Strip> held = std::move(held_previews_);
  held_previews_.clear();
  for (brush_preview::Strip& strip : held) start_brush_preview(std::move(strip));
}

}  // namespace scrivel
