// Drawing a stroke: touch entry points, capture, the live stroke and its symmetry copies, the
// blend brush's pick-up and the commit.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine_detail.h"
#include "strokes/capture.h"
#include "strokes/item_settings.h"
#include "strokes/stroke_motion.h"

namespace scrivel {

StrokePoint Engine::screen_to_canvas(float x, float y) const {
  const ViewSize view = view_size_.value_or(ViewSize{});
  return scrivel::screen_to_canvas(scene_.camera, view.width, view.height, x, y);
}

float Engine::apply_pressure_curve(float pressure) const {
  return capture::map_pressure(pressure_sensitivity_, brush_render_.pressureCurve, pressure);
}

void Engine::touch_move(float x, float y, float pressure, float tilt, float azimuth) {
  ++command_counter_;
  if (tool_mode_ == ToolMode::Pick && pick_pointer_) {
    pick_pointer_ = PickPointer{x, y};
    sample_color(x, y, true);
    return;
  }
  if (tool_mode_ == ToolMode::Lasso) return lasso_move(x, y);
  if (tool_mode_ == ToolMode::ImageTransform) return image_drag(x, y);
  if (tool_mode_ != ToolMode::Draw || !scene_.active_stroke) return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  StrokePoint point = screen_to_canvas(x, y);
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  point.x = std::clamp(point.x, 0.0f, float(scene_.canvas.width));
  point.y = std::clamp(point.y, 0.0f, float(scene_.canvas.height));
  point.pressure = apply_pressure_curve(pressure);
  point.tilt = tilt;
  point.azimuth = azimuth;
  // The unsmoothed sample ends the stroke, so a stabilised line still ends under the pointer.
  last_raw_sample_ = point;
  std::vector<StrokePoint>& points = scene_.active_stroke->points;
  const float factor = capture::stabilization_factor(brush_render_.stabilization);
  if (factor < 1 && !points.empty()) point = capture::stabilize(points.back(), point, factor);
  capture::accept_sample(points, point);
}

void Engine::touch_end() {
  ++command_counter_;
  switch (tool_mode_) {
    case ToolMode::Draw:
      finish_active_stroke();
      break;
    case ToolMode::Fill:
      // The point is used once.
      if (armed_fill_) {
        const ArmedFill armed = std::move(*armed_fill_);
        armed_fill_.reset();
        handle_color_drop(armed.x, armed.y, armed.color, std::nullopt);
      }
      break;
    case ToolMode::Pick:
      if (pick_pointer_) sample_color(pick_pointer_->x, pick_pointer_->y, false);
      pick_pointer_.reset();
      break;
    case ToolMode::Lasso:
      lasso_end();
      break;
    case ToolMode::ImageTransform:
      if (selection_.pending_image) selection_.pending_image->grab.reset();
      break;
  }
}

void Engine::touch_cancel() {
  ++command_counter_;
  scene_.active_stroke.reset();
  last_raw_sample_.reset();
  armed_fill_.reset();
  pick_pointer_.reset();
  if (tool_mode_ == ToolMode::Lasso) lasso_cancel();
  if (selection_.pending_image) selection_.pending_image->grab.reset();
}

void Engine::apply(cmd::BeginStroke& c) {
  switch (tool_mode_) {
    case ToolMode::Draw:
      begin_draw_stroke(c);
      break;
    case ToolMode::Fill:
      armed_fill_ = ArmedFill{c.x, c.y, c.color};
      break;
    case ToolMode::Pick:
      pick_pointer_ = PickPointer{c.x, c.y};
      sample_color(c.x, c.y, true);
      break;
    case ToolMode::Lasso:
      lasso_begin(c.x, c.y);
      break;
    case ToolMode::ImageTransform:
      image_grab(c.x, c.y);
      break;
  }
}

void Engine::begin_draw_stroke(const cmd::BeginStroke& c) {
  scene_.active_stroke.reset();
  last_raw_sample_.reset();
  blend_snapshot_ = blend::Snapshot{};
  blend_snapshot_pixels_.clear();
  blend_snapshot_read_.reset();
  blend_carry_ = blend::CarryState{};
  const Layer* layer = scene_.active_layer();
  if (!layer) return;
  if (!layer->visible || layer->locked) {
    emit(ev::StrokeRejected{layer->visible ? "lockedLayer" : "hiddenLayer", layer->id});
    return;
  }
  ActiveStroke stroke;
  // The stroke starts whatever its first sample holds; a sample that is not finite is left out,
  // as later ones are, so the samples after it still draw.
  if (std::isfinite(c.x) && std::isfinite(c.y)) {
    StrokePoint start = screen_to_canvas(c.x, c.y);
    if (std::isfinite(start.x) && std::isfinite(start.y)) {
      start.x = std::clamp(start.x, 0.0f, float(scene_.canvas.width));
      start.y = std::clamp(start.y, 0.0f, float(scene_.canvas.height));
      start.pressure = apply_pressure_curve(c.pressure);
      start.tilt = c.tilt;
      start.azimuth = c.azimuth;
      capture::accept_sample(stroke.points, start);
    }
  }
  stroke.brush_id = c.brush_id;
  stroke.color = Color::from_hex(c.color).value_or(Color{0, 0, 0, 1});
  stroke.width = std::isfinite(c.width) ? c.width : 4.0f;
  stroke.opacity = std::isfinite(c.opacity) ? clamp_unit(c.opacity) : 1.0f;
  stroke.is_eraser = c.is_eraser;
  scene_.active_stroke = std::move(stroke);
  // The blend brush picks up the canvas as it was when the stroke began.
  if (brush_render_.blend && !c.is_eraser) blend_snapshot_read_ = read_canvas();
}

void Engine::poll_blend_snapshot() {
  if (!blend_snapshot_read_) return;
  auto pixels = blend_snapshot_read_->poll();
  if (!pixels) return;
  const int width = blend_snapshot_read_->width(), height = blend_snapshot_read_->height();
  blend_snapshot_read_.reset();
  if (pixels->empty() || width <= 0 || height <= 0 ||
      pixels->size() != size_t(width) * size_t(height) * 4)
    return;
  // Read-backs are premultiplied; paint is compared by its own colour.
  for (size_t i = 0; i < pixels->size(); i += 4) {
    const uint8_t a = (*pixels)[i + 3];
    if (a == 0 || a == 255) continue;
    for (size_t c = 0; c < 3; ++c)
      (*pixels)[i + c] = uint8_t(std::min(255, ((*pixels)[i + c] * 255 + a / 2) / a));
  }
  blend_snapshot_pixels_ = std::move(*pixels);
  blend_snapshot_ = blend::Snapshot{blend_snapshot_pixels_, uint32_t(width), uint32_t(height)};
  // Points taken before the canvas arrived are picked up again against it.
  blend_carry_ = blend::CarryState{};
}

void Engine::finish_active_stroke() {
  if (scene_.active_stroke && last_raw_sample_)
    capture::accept_sample(scene_.active_stroke->points, *last_raw_sample_);
  last_raw_sample_.reset();
  commit_active_stroke();
}

void Engine::commit_active_stroke() {
  if (!scene_.active_stroke) return;
  ActiveStroke active = std::move(*scene_.active_stroke);
  scene_.active_stroke.reset();
  Layer* layer = scene_.active_layer();
  if (!layer || !layer->visible || layer->locked) return;
  std::vector<StrokePoint> points = capture::committed_points(active.points);
  if (points.empty()) return;

  StrokeData stroke;
  stroke.points = std::move(points);
  stroke.color = active.color;
  stroke.strokeWidth = active.width;
  stroke.opacity = active.opacity;
  stroke.brushId = std::move(active.brush_id);
  stroke.isEraser = active.is_eraser;
  stroke.animation = scene_.animation;
  stroke.renderOverrides = brush_render_;
  if (active.is_eraser) stroke.eraserHardness = eraser_hardness_;
  if (stroke.renderOverrides->blend) {
    // The carried colours travel with the stroke, five lanes per point.
    BlendMix& settings = *stroke.renderOverrides->blend;
    blend::pick_up(stroke.points, stroke.strokeWidth * brush_render_.widthMultiplier, settings,
                   stroke.color, blend_snapshot_, blend_carry_);
    settings.colors = blend_carry_.colors;
    settings.lanes = blend::kLanes;
  }

  // The symmetry copies join the drawn stroke in one history entry.
  const Symmetry::Copies copies = symmetry_.copies();
  push_layer_undo(layer->id, uint32_t(1 + copies.size()),
                  active.is_eraser ? HistoryKind::Erase : HistoryKind::Stroke);
  layer->strokes.reserve(layer->strokes.size() + 1 + copies.size());
  layer->strokes.push_back(std::move(stroke));
  const size_t drawn = layer->strokes.size() - 1;
  const float cx = float(scene_.canvas.width) / 2, cy = float(scene_.canvas.height) / 2;
  for (const Symmetry::Copy& copy : copies) {
    StrokeData mirrored = layer->strokes[drawn];
    for (StrokePoint& point : mirrored.points) point = apply_copy(copy, point, cx, cy);
    layer->strokes.push_back(std::move(mirrored));
  }
  // Without a renderer there is no texture to draw into: installing one bakes every layer. A
  // static stroke goes straight into the top baked slot when that slot is the last thing in the
  // layer; anything else changes the layer's slots.
  if (renderer_) {
    const size_t first_new = drawn;
    const auto first_moving = bake::first_moving_stroke(*layer);
    bool onto_top_slot = first_new == 0 || !bake::is_live(*layer, first_new - 1, first_moving);
    for (size_t i = first_new; i < layer->strokes.size(); ++i)
      onto_top_slot = onto_top_slot && !bake::is_live(*layer, i, first_moving);
    if (onto_top_slot)
      bake::note_new_strokes(bakes_, *layer, 1 + copies.size());
    else
      dirty_bakes_.mark(layer->id);
  }
  // New strokes can only turn motion on; rescanning the document would cost every commit the
  // whole document.
  animated_ =
      animated_ || std::any_of(layer->strokes.begin() + std::ptrdiff_t(drawn), layer->strokes.end(),
                               [&](const StrokeData& stroke) {
                                 return stroke_motion::is_animated(stroke, layer->animStrength);
                               });
  emit_undo_redo_changed();
}

void Engine::apply(cmd::AddPoint& c) {
  --command_counter_;  // the touch entry point counts the sample itself
  touch_move(c.x, c.y, c.pressure, c.tilt, c.azimuth);
}

void Engine::apply(cmd::EndStroke&) {
  --command_counter_;
  touch_end();
}

void Engine::apply(cmd::CancelStroke&) {
  --command_counter_;
  touch_cancel();
}

void Engine::build_items(const StrokeItemsInput& input, std::vector<DrawItem>& out) {
  append_stroke_items(input, stroke_build_, out);
}

const BrushRender& Engine::stroke_brush(const StrokeData& stroke) const {
  return stroke.renderOverrides ? *stroke.renderOverrides : brush_render_;
}

StrokeItemsInput Engine::committed_stroke_input(const StrokeData& stroke, const BrushRender& brush,
                                                const AnimationParams& animation,
                                                float extra_opacity) const {
  StrokeItemsInput input;
  input.points = stroke.points;
  input.color = stroke.color;
  input.width = stroke.strokeWidth;
  input.opacity = stroke.opacity;
  input.is_eraser = stroke.isEraser;
  input.brush = &brush;
  input.extra_opacity = extra_opacity;
  input.clock = clock_;
  input.eraser_hardness = stroke.eraserHardness.value_or(eraser_hardness_);
  input.animation = animation;
  input.canvas = scene_.canvas;
  input.particle_cap = particles::cap_for(low_memory_);
  return input;
}

void Engine::append_live_items(const Layer& layer, bool whole, std::vector<DrawItem>& out) {
  const ActiveStroke& active = *scene_.active_stroke;
  if (active.points.size() < 2) return;
  // The layer's animation strength and speed shape the brush's own motion while it is drawn.
  const bool scaled = stroke_motion::layer_scales_brush(layer);
  if (scaled)
    live_brush_ = item_settings::scaled_for_layer(
        brush_render_, layer.animStrength, stroke_motion::brush_speed_factor(layer.animSpeed));
  const BrushRender& brush = scaled ? live_brush_ : brush_render_;
  AnimationParams animation =
      item_settings::scaled_for_layer(scene_.animation, layer.animStrength, layer.animSpeed);
  if (active.is_eraser) animation.amplitude = 0;
  if (brush.blend) {
    blend::pick_up(active.points, item_settings::effective_width(active.width, brush), *brush.blend,
                   active.color, blend_snapshot_, blend_carry_);
  }
  symmetry_.paths(active.points, float(scene_.canvas.width) / 2, float(scene_.canvas.height) / 2,
                  live_paths_);
  for (size_t i = 0; i < live_paths_.size(); ++i) {
    StrokeItemsInput input;
    input.points = live_paths_[i];
    input.color = active.color;
    input.width = active.width;
    input.opacity = active.opacity;
    input.is_eraser = active.is_eraser;
    input.brush = &brush;
    input.extra_opacity = whole ? 1.0f : layer.opacity;
    input.clock = clock_;
    input.eraser_hardness = eraser_hardness_;
    input.animation = animation;
    input.canvas = scene_.canvas;
    input.particle_cap = particles::cap_for(low_memory_);
    // The carried paint belongs to the drawn path; mirrored copies show the stroke colour.
    if (brush.blend && i == 0) input.blend_colors = blend_carry_.colors;
    build_items(input, out);
  }
}

}  // namespace scrivel
