#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <type_traits>
#include <variant>

#include "data/diag.h"
#include "data/document_json.h"
#include "data/image_decode.h"
#include "data/siphash.h"
#include "data/stress.h"
#include "engine/merge.h"
#include "strokes/capture.h"
#include "strokes/item_settings.h"
#include "strokes/stroke_items.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

// A surface that was just attached or resized gets two frames: some web views drop the first.
constexpr uint32_t kPresentsAfterSurfaceChange = 2;

float clamp_unit(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

const char* bool_text(bool value) {
  return value ? "true" : "false";
}

constexpr std::string_view kNoLayerIdLeft = "no new layer id is left in this drawing";

template <class Command>
concept HasApply = requires(Engine& engine, Command& command) {
  engine.apply(command);
};

template <class... Commands>
constexpr bool every_command_has_apply(const std::variant<Commands...>*) {
  return (HasApply<Commands> && ...);
}
static_assert(every_command_has_apply(static_cast<const EngineCommand*>(nullptr)),
              "a command needs its own Engine::apply or a place in kUnavailableCommand");

}  // namespace

Engine::Engine(uint32_t canvas_width, uint32_t canvas_height)
    : scene_(Scene::create(clamp_canvas_dims(canvas_width, canvas_height))) {}

Engine::~Engine() = default;

// ---- entry points -------------------------------------------------------------------------------

std::optional<std::string> Engine::handle_command_json(std::string_view text) {
  std::string error;
  auto command = parse_command(text, error);
  if (!command) {
    // The echo keeps the first 120 characters (UTF-8 sequences, not bytes).
    size_t cut = 0;
    for (size_t characters = 0; cut < text.size(); ++cut) {
      const bool starts_character = (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80;
      if (starts_character && characters++ == 120) break;
    }
    diag::line("[ENGINE][ERR] command rejected: " + error +
               " \u2014 json: " + std::string(text.substr(0, cut)));
    return "Invalid command JSON: " + error;
  }
  handle_command(std::move(*command));
  return std::nullopt;
}

void Engine::handle_command(EngineCommand command) {
  ++command_counter_;
  std::visit([this](auto& c) { apply(c); }, command);
}

StrokePoint Engine::screen_to_canvas(float x, float y) const {
  const ViewSize view = view_size_.value_or(ViewSize{});
  return scrivel::screen_to_canvas(scene_.camera, view.width, view.height, x, y);
}

float Engine::apply_pressure_curve(float pressure) const {
  return capture::map_pressure(pressure_sensitivity_, brush_render_.pressureCurve, pressure);
}

void Engine::touch_move(float x, float y, float pressure, float tilt, float azimuth) {
  ++command_counter_;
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
      // The colour drop at the armed point belongs to the flood fill; the point is used once.
      armed_fill_.reset();
      break;
    default:
      break;
  }
}

void Engine::touch_cancel() {
  ++command_counter_;
  scene_.active_stroke.reset();
  last_raw_sample_.reset();
  armed_fill_.reset();
}

std::string Engine::drain_events() {
  std::string text = events_to_json(events_);
  events_.clear();
  return text;
}

void Engine::set_view_size(float width, float height) {
  if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
    view_size_ = ViewSize{width, height};
}

void Engine::set_surface_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    diag::line("[ENGINE] surface size " + std::to_string(width) + "x" + std::to_string(height) +
               " ignored");
    return;
  }
  const SurfaceSize size{width, height};
  if (surface_size_ == size) return;
  surface_size_ = size;
  presents_on_surface_ = 0;
}

bool Engine::layer_fits(std::string_view source) {
  if (!layer_budget_) return true;
  const uint32_t max_layers = max_layers_for_budget(*layer_budget_, scene_.canvas, low_memory_);
  if (scene_.layers.size() < max_layers) return true;
  emit(ev::LayerLimitReached{std::string(source), max_layers});
  return false;
}

// ---- renderer lifecycle -------------------------------------------------------------------------

void Engine::set_renderer(std::unique_ptr<Renderer> renderer) {
  if (renderer_) gpu_errors_ += renderer_->take_gpu_errors();
  renderer_ = std::move(renderer);
  image_uploads_.clear();
  if (!renderer_) return;
  renderer_->set_low_memory(low_memory_);
  renderer_->set_canvas_size(scene_.canvas);
  renderer_flags_applied_ = false;
  renderer_failure_.reset();
  dirty_bakes_.mark_all();
  new_static_strokes_.clear();
  presents_on_surface_ = 0;
  ++command_counter_;
}

void Engine::start_renderer_build(std::unique_ptr<PendingRendererBuild> build) {
  pending_renderer_ = std::move(build);
  pending_renderer_started_ = std::chrono::steady_clock::now();
  pending_renderer_generation_ = surface_generation_;
}

void Engine::poll_pending_renderer() {
  if (!pending_renderer_) return;
  auto result = pending_renderer_->poll();
  if (!result) return;
  pending_renderer_.reset();
  const float build_ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() -
                                                                  pending_renderer_started_)
                             .count();
  if (result->renderer) {
    const bool attached = pending_renderer_generation_ == surface_generation_;
    std::string backend = result->renderer->backend_name();
    std::string adapter = result->renderer->adapter_name();
    diag::line("[MorvoEngine] Renderer ready in " + std::to_string(build_ms) + " ms (" + backend +
               " / " + adapter + ", attached: " + bool_text(attached) + ")");
    set_renderer(std::move(result->renderer));
    // Its canvas went away with the released surface: it must not draw there.
    if (!attached) renderer_->release_surface();
    emit(ev::RendererReady{std::move(backend), std::move(adapter), build_ms, attached});
  } else {
    std::string message = result->error.empty()
                              ? std::string("renderer build thread died without a result")
                              : result->error;
    diag::line("[MorvoEngine] Renderer build FAILED after " + std::to_string(build_ms) +
               " ms: " + message);
    renderer_failure_ = message;
    emit(ev::RendererFailed{std::move(message)});
  }
}

void Engine::release_surface() {
  ++surface_generation_;
  if (renderer_) renderer_->release_surface();
}

std::unique_ptr<Renderer> Engine::take_renderer() {
  release_surface();
  return std::move(renderer_);
}

RendererState Engine::renderer_state() const {
  if (renderer_)
    return renderer_->has_surface() ? RendererState::Attached : RendererState::Detached;
  if (!pending_renderer_ && renderer_failure_) return RendererState::Failed;
  return RendererState::None;
}

bool Engine::gpu_work_pending() const {
  return false;
}

// ---- events -------------------------------------------------------------------------------------

void Engine::emit_undo_redo_changed() {
  emit(ev::UndoRedoChanged{scene_.history.can_undo(), scene_.history.can_redo()});
}

void Engine::emit_layers_changed() {
  emit(ev::LayersChanged{layer_summary_json(scene_.layers), scene_.active_layer_id});
}

void Engine::recompute_animated_flag() {
  animated_ = std::any_of(scene_.layers.begin(), scene_.layers.end(), [](const Layer& layer) {
    return stroke_motion::has_animated_strokes(layer);
  });
}

void Engine::push_layer_undo(std::string_view layer_id, uint32_t count, HistoryKind kind) {
  const Layer* layer = scene_.find_layer(layer_id);
  if (!layer) return;
  scene_.history.push(count, kind, undo::LayerContent{layer->id, layer->strokes, layer->images});
}

// ---- strokes ------------------------------------------------------------------------------------

void Engine::apply(cmd::BeginStroke& c) {
  switch (tool_mode_) {
    case ToolMode::Draw:
      begin_draw_stroke(c);
      break;
    case ToolMode::Fill:
      armed_fill_ = ArmedFill{c.x, c.y, c.color};
      break;
    default:
      // Lasso, eyedropper and image grabs come with the selection and read-back features.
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

void Engine::note_new_static_strokes(const Layer& layer, size_t added) {
  auto pending = std::find_if(new_static_strokes_.begin(), new_static_strokes_.end(),
                              [&](const NewStrokes& n) { return n.layer_id == layer.id; });
  if (pending == new_static_strokes_.end())
    new_static_strokes_.push_back({layer.id, layer.strokes.size() - added, layer.strokes.size()});
  else
    pending->count = layer.strokes.size();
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
      note_new_static_strokes(*layer, 1 + copies.size());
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

// ---- document settings --------------------------------------------------------------------------

void Engine::apply(cmd::SetCamera& c) {
  if (!(c.scale > 0) || !std::isfinite(c.scale) || !std::isfinite(c.translate_x) ||
      !std::isfinite(c.translate_y) || !std::isfinite(c.rotation))
    return;
  scene_.camera = Camera{c.translate_x, c.translate_y, c.scale, c.rotation};
}

void Engine::apply(cmd::SetBrushRender& c) {
  brush_render_ = std::move(c.config);
}

void Engine::apply(cmd::SetAnimationParams& c) {
  AnimationParams& params = scene_.animation;
  if (std::isfinite(c.amplitude)) params.amplitude = c.amplitude;
  if (std::isfinite(c.speed)) params.speed = c.speed;
  if (std::isfinite(c.frequency)) params.frequency = c.frequency;
  if (std::isfinite(c.wavelength)) params.wavelength = c.wavelength;
  if (c.style) params.style = *c.style;
  drop_animated_slots();
  dirty_bakes_.mark_all();
}

void Engine::apply(cmd::SetAnimationsPaused& c) {
  animations_paused_ = c.paused;
}

void Engine::apply(cmd::SetBackgroundColor& c) {
  const auto color = Color::from_hex(c.color);
  if (!color || *color == scene_.background) return;
  const Color old = scene_.background;
  scene_.background = *color;
  if (c.record) {
    scene_.history.push_background(old);
    emit_undo_redo_changed();
  }
}

void Engine::apply(cmd::Resize& c) {
  // The surface is sized in device pixels at the next frame; the view size (screen points) maps
  // pointer input and the camera onto the whole surface.
  set_surface_size(c.width, c.height);
  if (c.view_width && c.view_height && *c.view_width > 0 && *c.view_height > 0)
    set_view_size(*c.view_width, *c.view_height);
}

void Engine::apply(cmd::SetCanvasSize& c) {
  scene_.canvas = clamp_canvas_dims(c.width, c.height);
  if (renderer_) renderer_->set_canvas_size(scene_.canvas);
  dirty_bakes_.mark_all();
}

void Engine::apply(cmd::SetLayerAnimation& c) {
  Layer* layer = scene_.find_layer(c.id);
  if (!layer) return;
  const float strength = layer->animStrength, speed = layer->animSpeed;
  if (c.strength && std::isfinite(*c.strength))
    layer->animStrength = std::clamp(*c.strength, 0.0f, 2.0f);
  if (c.speed && std::isfinite(*c.speed)) layer->animSpeed = std::clamp(*c.speed, 0.1f, 4.0f);
  // Moving strokes follow the new multipliers by themselves. The layer is re-baked when strokes
  // start or stop moving, or when a still stroke is built with settings the multipliers scale
  // (its baked look would be stale).
  const bool crossed = (strength > stroke_motion::kStillLayerStrength) !=
                       (layer->animStrength > stroke_motion::kStillLayerStrength);
  if (crossed || ((layer->animStrength != strength || layer->animSpeed != speed) &&
                  stroke_motion::stills_follow_layer(*layer))) {
    dirty_bakes_.mark(layer->id);
    recompute_animated_flag();
  }
}

void Engine::apply(cmd::SetPerfFlags& c) {
  disable_blur_passes_ = c.disable_blur_passes;
  group_blur_passes_ = c.group_blur_passes;
  if (c.stats) stats_enabled_ = *c.stats;
  renderer_flags_applied_ = false;
  diag::line(std::string("[PERF] disable_blur_passes=") + bool_text(c.disable_blur_passes) +
             " group_blur_passes=" + bool_text(c.group_blur_passes));
}

void Engine::apply(cmd::SetWiggleMode& c) {
  WiggleMode mode;
  if (c.poses > 0 && std::isfinite(c.cadence) && c.cadence > 0) {
    mode.enabled = true;
    mode.poses = std::clamp<uint32_t>(c.poses, 4, 12);
    mode.cadence = std::clamp(c.cadence, 1.0f, 60.0f);
    mode.force = c.force;
  }
  wiggle_mode_ = mode;
}

void Engine::apply(cmd::StressGen& c) {
  scene_.active_stroke.reset();
  generate_stress_scene(scene_, c);
  drop_animated_slots();
  scene_.history.clear();
  dirty_bakes_.mark_all();
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

void Engine::apply(cmd::SetEraserHardness& c) {
  if (std::isfinite(c.hardness)) eraser_hardness_ = clamp_unit(c.hardness);
}

void Engine::apply(cmd::SetMemoryClass& c) {
  if (c.low_memory == low_memory_) return;
  low_memory_ = c.low_memory;
  if (renderer_) {
    const float scale_before = renderer_->bake_scale();
    renderer_->set_low_memory(low_memory_);
    if (renderer_->bake_scale() != scale_before) dirty_bakes_.mark_all();
  }
}

void Engine::apply(cmd::SetPressureSensitivity& c) {
  if (std::isfinite(c.sensitivity)) pressure_sensitivity_ = clamp_unit(c.sensitivity);
}

void Engine::apply(cmd::SetLayerBudget& c) {
  layer_budget_ = c.bytes;
}

void Engine::apply(cmd::SetProjectId& c) {
  project_id_ = std::move(c.id);
}

void Engine::apply(cmd::SetDrawGuide& c) {
  if (ascii_iequals(c.mode, "grid")) {
    draw_guide_.mode = GuideMode::Grid;
  } else if (ascii_iequals(c.mode, "dots") || ascii_iequals(c.mode, "dot")) {
    draw_guide_.mode = GuideMode::Dots;
  } else {
    draw_guide_.mode = GuideMode::None;
  }
  if (c.spacing && std::isfinite(*c.spacing))
    draw_guide_.spacing = std::clamp(*c.spacing, 8.0f, 512.0f);
}

void Engine::apply(cmd::SetFramePacing& c) {
  frame_pacing_.on_demand = c.on_demand;
  frame_pacing_.animation_fps.reset();
  if (c.animation_fps && *c.animation_fps > 0) frame_pacing_.animation_fps = *c.animation_fps;
}

void Engine::apply(cmd::SetToolMode& c) {
  ToolMode mode = ToolMode::Draw;
  if (c.mode == "lasso") mode = ToolMode::Lasso;
  if (c.mode == "pick") mode = ToolMode::Pick;
  if (c.mode == "fill") mode = ToolMode::Fill;
  if (mode == tool_mode_) return;
  // A stroke being drawn ends where the pen is: it is kept, not left drawn but never saved.
  finish_active_stroke();
  if (mode != ToolMode::Fill) armed_fill_.reset();
  if (mode != ToolMode::Pick) last_picked_color_.reset();
  tool_mode_ = mode;
}

void Engine::apply(cmd::SetAnimationMode& c) {
  AnimationModeState& m = animation_mode_;
  const bool was_playing = m.playing;
  m.enabled = c.enabled;
  m.fps = std::isnan(c.fps) ? 12.0f : std::clamp(c.fps, 1.0f, 60.0f);
  m.onion_before = std::min<uint8_t>(c.onion_prev, 5);
  m.onion_after = std::min<uint8_t>(c.onion_next, 5);
  m.onion_opacity = std::isnan(c.onion_opacity) ? 0.45f : clamp_unit(c.onion_opacity);
  m.color_tint = c.color_tint;
  m.loop_mode = loop_mode_from_name(c.loop_mode);
  m.playing = c.playing;
  if (m.playing && !was_playing) {
    m.playback_start = clock_;
    m.start_frame = active_visible_index().value_or(0);
  }
  if (!m.playing) m.last_reported_frame.reset();
}

// ---- layers -------------------------------------------------------------------------------------

void Engine::apply(cmd::AddLayer&) {
  if (!layer_fits("add")) return;
  std::string previous_active = scene_.active_layer_id;
  const auto id = scene_.add_layer();
  if (!id) {
    emit(ev::Error{std::string(kNoLayerIdLeft)});
    return;
  }
  scene_.history.push(1, HistoryKind::LayerAdd, undo::LayerAdded{*id, std::move(previous_active)});
  dirty_bakes_.mark(*id);
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::DeleteLayer& c) {
  const auto index = scene_.index_of(c.id);
  if (!index) {
    emit_layers_changed();
    return;
  }
  bool recorded = false;
  if (scene_.layers.size() >= 2) {
    scene_.history.push(1, HistoryKind::LayerDelete,
                        undo::LayerRemoved{*index, scene_.layers[*index], scene_.active_layer_id});
    const bool was_active = scene_.active_layer_id == c.id;
    scene_.layers.erase(scene_.layers.begin() + std::ptrdiff_t(*index));
    if (was_active)
      scene_.active_layer_id = scene_.layers[std::min(*index, scene_.layers.size() - 1)].id;
    drop_textures_of_removed_layers();
    recorded = true;
  } else {
    Layer& only = scene_.layers.front();
    if (only.has_content()) {
      push_layer_undo(only.id, 1, HistoryKind::LayerDelete);
      only.strokes.clear();
      only.images.reset();
      dirty_bakes_.mark(only.id);
      recorded = true;
    }
  }
  recompute_animated_flag();
  if (recorded) emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::SetActiveLayer& c) {
  if (scene_.index_of(c.id)) scene_.active_layer_id = c.id;
  emit_layers_changed();
}

template <class Value>
void Engine::set_layer_property(const std::string& id, MetaProperty property, Value Layer::*field,
                                Value value) {
  Layer* layer = scene_.find_layer(id);
  if (layer && !(layer->*field == value)) {
    scene_.history.push_meta(id, property, LayerMetaSnapshot::of(*layer));
    layer->*field = std::move(value);
    emit_undo_redo_changed();
  }
  emit_layers_changed();
}

void Engine::apply(cmd::SetLayerVisibility& c) {
  set_layer_property(c.id, MetaProperty::Visibility, &Layer::visible, c.visible);
}

void Engine::apply(cmd::SetLayerOpacity& c) {
  if (!std::isfinite(c.opacity)) return;
  set_layer_property(c.id, MetaProperty::Opacity, &Layer::opacity, clamp_unit(c.opacity));
}

void Engine::apply(cmd::SetLayerBlendMode& c) {
  set_layer_property(c.id, MetaProperty::Blend, &Layer::blendMode, c.mode);
}

void Engine::apply(cmd::RenameLayer& c) {
  set_layer_property(c.id, MetaProperty::Rename, &Layer::name, std::move(c.name));
}

void Engine::apply(cmd::SetLayerLocked& c) {
  set_layer_property(c.id, MetaProperty::Lock, &Layer::locked, c.locked);
}

void Engine::apply(cmd::ReorderLayer& c) {
  const size_t n = scene_.layers.size();
  if (c.from != c.to && c.from < n && c.to < n) {
    Layer moved = std::move(scene_.layers[c.from]);
    scene_.layers.erase(scene_.layers.begin() + c.from);
    scene_.layers.insert(scene_.layers.begin() + c.to, std::move(moved));
    scene_.history.push(1, HistoryKind::LayerReorder, undo::LayerReorder{c.from, c.to});
    emit_undo_redo_changed();
  }
  emit_layers_changed();
}

void Engine::apply(cmd::DuplicateLayer& c) {
  if (!scene_.index_of(c.id)) {
    emit_layers_changed();
    return;
  }
  if (!layer_fits("duplicate")) return;
  std::string previous_active = scene_.active_layer_id;
  const auto id = scene_.duplicate_layer(c.id);
  if (!id) {
    emit(ev::Error{std::string(kNoLayerIdLeft)});
    return;
  }
  if (animation_mode_.enabled) scene_.active_layer_id = *id;
  scene_.history.push(1, HistoryKind::LayerDuplicate,
                      undo::LayerAdded{*id, std::move(previous_active)});
  dirty_bakes_.mark(*id);
  recompute_animated_flag();
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::merge_layer_down(const std::string& id) {
  const auto index = scene_.index_of(id);
  if (!index) return;
  if (*index == 0) {
    emit(ev::LayerMergeRefused{"bottom"});
    return;
  }
  const size_t lower = *index - 1;
  if (const auto reason = merge::check_merge(scene_.layers[lower], scene_.layers[*index],
                                             {brush_render_, scene_.animation})) {
    emit(ev::LayerMergeRefused{std::string(*reason)});
    return;
  }
  // The history keeps both layers; the merged one is built from them.
  undo::LayerRange replaced{{}, scene_.active_layer_id, lower, 1};
  const auto first = scene_.layers.begin() + std::ptrdiff_t(lower);
  replaced.layers.assign(std::make_move_iterator(first), std::make_move_iterator(first + 2));
  Layer merged = merge::merged_layer(replaced.layers[0], replaced.layers[1]);
  scene_.layers.erase(first + 1);
  scene_.layers[lower] = std::move(merged);
  scene_.active_layer_id = scene_.layers[lower].id;
  scene_.history.push(1, HistoryKind::LayerMerge, std::move(replaced));
  drop_textures_of_removed_layers();
  dirty_bakes_.mark(scene_.active_layer_id);
  recompute_animated_flag();
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::MergeLayerDown& c) {
  merge_layer_down(c.id);
}

void Engine::set_layer_effect(const std::string& id, std::optional<LayerEffect> effect,
                              bool commit) {
  Layer* layer = scene_.find_layer(id);
  if (!layer) return;
  if (!effect_edit_ || effect_edit_->layer_id != id) effect_edit_ = EffectEdit{id, layer->effect};
  if (effect)
    for (float* value : {&effect->speed, &effect->amount, &effect->extra})
      *value = std::isfinite(*value) ? clamp_unit(*value) : 0.5f;
  layer->effect = std::move(effect);
  ++command_counter_;
  if (!commit) return;
  const std::optional<LayerEffect> before = std::move(effect_edit_->before);
  effect_edit_.reset();
  if (layer->effect != before) {
    LayerMetaSnapshot snapshot = LayerMetaSnapshot::of(*layer);
    snapshot.effect = before;
    scene_.history.push_meta(id, MetaProperty::Effect, std::move(snapshot));
    emit_undo_redo_changed();
  }
  emit_layers_changed();
}

void Engine::apply(cmd::SetLayerEffect& c) {
  set_layer_effect(c.id, std::move(c.effect), c.commit);
}

// ---- history and whole-document commands --------------------------------------------------------

void Engine::apply_history_step(bool undo) {
  // A stroke being drawn is committed first, so the step applies to it too instead of losing it.
  finish_active_stroke();
  const auto outcome = undo ? scene_.undo() : scene_.redo();
  if (!outcome) {
    emit_undo_redo_changed();
    return;
  }
  for (const std::string& id : outcome->affected_layers) dirty_bakes_.mark(id);
  drop_textures_of_removed_layers();
  recompute_animated_flag();
  emit_layers_changed();
  emit(ev::HistoryApplied{undo ? "undo" : "redo", std::string(name_of(outcome->tag.kind)),
                          outcome->tag.count});
  emit_undo_redo_changed();
}

void Engine::apply(cmd::Undo&) {
  apply_history_step(true);
}
void Engine::apply(cmd::Redo&) {
  apply_history_step(false);
}

void Engine::apply(cmd::Clear&) {
  undo::Clear cleared;
  size_t strokes = 0;
  for (Layer& layer : scene_.layers) {
    if (!layer.has_content()) continue;
    strokes += layer.strokes.size();
    cleared.layers.push_back(
        undo::LayerContent{layer.id, std::move(layer.strokes), std::move(layer.images)});
    layer.strokes.clear();
    layer.images.reset();
    dirty_bakes_.mark(layer.id);
  }
  if (!cleared.layers.empty()) {
    const uint32_t count = uint32_t(std::clamp<size_t>(strokes, 1, UINT32_MAX));
    scene_.history.push(count, HistoryKind::Clear, std::move(cleared));
  }
  recompute_animated_flag();
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::ResetScene& c) {
  const CanvasSize size = clamp_canvas_dims(c.canvas_width, c.canvas_height);
  diag::line("[ENGINE] ResetScene: " + std::to_string(size.width) + "x" +
             std::to_string(size.height));
  scene_ = Scene::create(size);
  if (renderer_) renderer_->set_canvas_size(size);
  drop_textures_of_removed_layers();
  dirty_bakes_.mark_all();
  live_effects_.clear();
  effect_edit_.reset();
  drop_animated_slots();
  brush_render_ = BrushRender{};
  tool_mode_ = ToolMode::Draw;
  armed_fill_.reset();
  last_picked_color_.reset();
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

// ---- camera, symmetry and projects --------------------------------------------------------------

void Engine::apply(cmd::AutoFitCamera& c) {
  if (const auto camera = auto_fit_camera(scene_.canvas, c.view_width, c.view_height, c.padding))
    scene_.camera = *camera;
}

void Engine::apply(cmd::SetSymmetry& c) {
  symmetry_ = Symmetry::from_settings(c.mode, c.branches, c.rotational);
}

AnimationAssist Engine::animation_assist() const {
  const AnimationModeState& m = animation_mode_;
  return AnimationAssist{m.enabled,       m.fps,        m.onion_before,
                         m.onion_opacity, m.color_tint, m.loop_mode};
}

void Engine::apply(cmd::SaveProject&) {
  emit(ev::ProjectSaved{project_json(scene_, animation_assist())});
}

ev::ProjectFileSaved Engine::save_project_file(const cmd::SaveProjectToFile& c) {
  ev::ProjectFileSaved saved = project_save_summary(c.path, scene_);
  std::optional<std::string> error;
  if (project_id_ && *project_id_ != c.project_id) {
    error = "engine belongs to project " + *project_id_ + "; save for project " + c.project_id +
            " refused";
  } else if (saved.stroke_count == 0 && saved.image_count == 0 && !c.allow_empty) {
    return saved;
  } else {
    error = write_project_file(c.path, scene_, animation_assist(), c.meta_json);
  }
  if (error) {
    diag::line("[ENGINE][ERR] SaveProjectToFile " + c.path + ": " + *error);
    saved.error = std::move(error);
  } else {
    saved.written = true;
  }
  return saved;
}

void Engine::apply(cmd::SaveProjectToFile& c) {
  emit(save_project_file(c));
}

void Engine::apply(cmd::LoadProject& c) {
  scene_ready_pending_ = true;
  ProjectContent project;
  std::string error;
  if (!parse_project_json(c.project_json, project, error)) {
    diag::line("[ENGINE][ERR] LoadProject: invalid JSON: " + error);
    apply_project(std::nullopt, ProjectSettings{});
    return;
  }
  apply_project(std::move(project.layers), project.settings);
}

void Engine::apply(cmd::LoadProjectFromFile& c) {
  ProjectContent project;
  if (const auto error = read_project_file(c.path, project)) {
    diag::line("[ENGINE][ERR] LoadProjectFromFile " + c.path + ": " + *error);
    emit(ev::ProjectLoaded{c.path, false, "{}", 0, 0, *error});
    return;
  }
  scene_ready_pending_ = true;
  if (project.settings.canvas) {
    const CanvasSize size =
        clamp_canvas_dims(project.settings.canvas->width, project.settings.canvas->height);
    // Applied here, before the camera fit that depends on it.
    project.settings.canvas.reset();
    if (size != scene_.canvas) {
      // Another canvas size gets a fresh document; brush settings and the tool stay.
      scene_ = Scene::create(size);
      if (renderer_) renderer_->set_canvas_size(size);
      dirty_bakes_.mark_all();
    }
  }
  if (c.view_width && c.view_height && *c.view_width > 0 && *c.view_height > 0) {
    if (const auto camera =
            auto_fit_camera(scene_.canvas, *c.view_width, *c.view_height, c.padding))
      scene_.camera = *camera;
  }
  apply_project(std::move(project.layers), project.settings);
  emit(ev::ProjectLoaded{c.path, true, std::move(project.meta_json),
                         uint32_t(std::min<size_t>(scene_.total_strokes(), UINT32_MAX)),
                         uint32_t(std::min<size_t>(scene_.total_images(), UINT32_MAX)),
                         std::nullopt});
}

// The exporters (read-backs, image encoders) are not part of this engine build yet. An export
// request is answered with the failure event its caller waits for, so the interface reports a
// failed export at once instead of waiting for a result that never comes.
constexpr std::string_view kNotAvailable = " is not available in this engine build";

void Engine::apply(cmd::ExportImage&) {
  emit(ev::Error{"export failed: still image export" + std::string(kNotAvailable)});
}

void Engine::apply(cmd::BeginGifExport&) {
  emit_gif_failed("GIF export" + std::string(kNotAvailable));
}

void Engine::apply(cmd::BeginApngExport&) {
  emit_gif_failed("animated PNG export" + std::string(kNotAvailable));
}

void Engine::apply(cmd::BeginStickerExport&) {
  emit_gif_failed("sticker export" + std::string(kNotAvailable));
}

void Engine::apply(cmd::BeginFrameSequenceExport&) {
  emit_gif_failed("frame sequence export" + std::string(kNotAvailable));
}

void Engine::report_unavailable(std::string_view command) {
  std::string message = std::string(command) + std::string(kNotAvailable);
  diag::line("[ENGINE][ERR] " + message);
  emit(ev::Error{std::move(message)});
}

void Engine::emit_gif_failed(std::string message) {
  diag::line("[ENGINE] gif export failed: " + message);
  emit(ev::GifExportFailed{std::move(message)});
}

void Engine::apply_project(std::optional<std::vector<Layer>> layers,
                           const ProjectSettings& settings) {
  scene_.active_stroke.reset();
  if (layers) {
    scene_.layers = std::move(*layers);
    if (scene_.layers.empty())
      scene_.layers.push_back(
          make_default_layer(std::string(kFirstLayerId), std::string(kFirstLayerName)));
    make_layer_ids_unique(scene_.layers);
  }
  scene_.active_layer_id = settings.active_layer_id && scene_.index_of(*settings.active_layer_id)
                               ? *settings.active_layer_id
                               : scene_.layers.front().id;

  if (settings.animation) {
    // The same rule as SetAnimationParams: only finite values are taken.
    AnimationParams& params = scene_.animation;
    const AnimationParams& loaded = *settings.animation;
    if (std::isfinite(loaded.amplitude)) params.amplitude = loaded.amplitude;
    if (std::isfinite(loaded.speed)) params.speed = loaded.speed;
    if (std::isfinite(loaded.frequency)) params.frequency = loaded.frequency;
    if (std::isfinite(loaded.wavelength)) params.wavelength = loaded.wavelength;
    params.style = loaded.style;
  }
  if (const auto& camera = settings.camera;
      camera && camera->scale > 0 && std::isfinite(camera->scale) &&
      std::isfinite(camera->translateX) && std::isfinite(camera->translateY) &&
      std::isfinite(camera->rotation))
    scene_.camera = *camera;
  if (settings.canvas)
    scene_.canvas = clamp_canvas_dims(settings.canvas->width, settings.canvas->height);
  if (settings.background) scene_.background = *settings.background;

  const AnimationAssist& assist = settings.assist;
  animation_mode_.enabled = assist.enabled;
  animation_mode_.fps = assist.fps;
  animation_mode_.onion_before = animation_mode_.onion_after = assist.onion_frames;
  animation_mode_.onion_opacity = assist.onion_opacity;
  animation_mode_.color_tint = assist.color_tint;
  animation_mode_.loop_mode = assist.loop_mode;
  animation_mode_.playing = false;
  animation_mode_.last_reported_frame.reset();
  emit(ev::AnimationAssistLoaded{assist.enabled, assist.fps, assist.onion_frames,
                                 assist.onion_opacity, assist.color_tint,
                                 std::string(name_of(assist.loop_mode))});

  emit(ev::SelectionChanged{false, false});
  scene_.history.clear();
  scene_.layer_counter = std::max(scene_.layer_counter, layer_counter_for(scene_.layers));

  if (renderer_) renderer_->set_canvas_size(scene_.canvas);
  drop_textures_of_removed_layers();
  dirty_bakes_.mark_all();
  live_effects_.clear();
  effect_edit_.reset();
  drop_animated_slots();
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

// ---- frame tick ---------------------------------------------------------------------------------

uint32_t Engine::visible_layer_count() const {
  return uint32_t(std::count_if(scene_.layers.begin(), scene_.layers.end(),
                                [](const Layer& layer) { return layer.visible; }));
}

std::optional<uint32_t> Engine::active_visible_index() const {
  uint32_t index = 0;
  for (const Layer& layer : scene_.layers) {
    if (layer.id == scene_.active_layer_id)
      return layer.visible ? std::optional(index) : std::nullopt;
    if (layer.visible) ++index;
  }
  return std::nullopt;
}

bool Engine::layer_effect_live() const {
  return !live_effects_.empty() ||
         std::any_of(scene_.layers.begin(), scene_.layers.end(),
                     [](const Layer& layer) { return layer.effect && layer.effect->enabled; });
}

bool Engine::something_moves() const {
  return (!animations_paused_ && animated_) || scene_.active_stroke.has_value() ||
         (animation_mode_.enabled && animation_mode_.playing) || layer_effect_live();
}

void Engine::render_frame(float time) {
  poll_pending_renderer();
  poll_blend_snapshot();
  if (!animations_paused_) {
    layer_effect::advance_fades(live_effects_, scene_.layers, time - clock_);
    clock_ = time;
  }
  if (!renderer_) return;
  if (!renderer_flags_applied_) {
    renderer_->set_blur_flags(disable_blur_passes_, group_blur_passes_);
    diag::line(std::string("[PERF] renderer.disable_blur_passes <- ") +
               bool_text(disable_blur_passes_));
    diag::line(std::string("[PERF] renderer.group_blur_passes <- ") +
               bool_text(group_blur_passes_));
    renderer_flags_applied_ = true;
  }

  PacingInputs pacing;
  pacing.must_draw = !last_drawn_ || last_present_failed_ ||
                     last_drawn_->command_counter != command_counter_ ||
                     last_drawn_->surface_generation != surface_generation_ ||
                     dirty_bakes_.pending() || scene_ready_pending_ || layer_effect_live() ||
                     presents_on_surface_ < kPresentsAfterSurfaceChange;
  pacing.moving = something_moves();
  if (last_drawn_) pacing.since_last_draw = time - last_drawn_->time;
  if (!pacing_allows_draw(frame_pacing_, pacing)) return;
  draw_tick(time);
  if (!last_present_failed_ && presents_on_surface_ < kPresentsAfterSurfaceChange)
    ++presents_on_surface_;
}

std::unique_ptr<PixelsInFlight> Engine::read_canvas() {
  if (!renderer_) return nullptr;
  update_layer_textures();
  // The canvas as it looks at the clock: every moving stroke is up to date, whatever the throttle.
  refresh_animated_strokes(Throttle{});
  collect_composite_layers();
  CompositeFrame frame;
  frame.background = scene_.background;
  frame.canvas = scene_.canvas;
  frame.layers = composite_layers_;
  return renderer_->read_canvas(frame);
}

void Engine::build_items(const StrokeItemsInput& input, std::vector<DrawItem>& out) {
  append_stroke_items(input, stroke_build_, out);
  report_missing_families(stroke_build_.missing_families, missing_families_reported_);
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
  return input;
}

void Engine::append_baked_items(const Layer& layer, size_t first, size_t end) {
  const bool scaled = stroke_motion::layer_scales_brush(layer);
  for (size_t i = first; i < end; ++i) {
    const StrokeData& stroke = layer.strokes[i];
    // A still stroke is built once, as it looks at the time of the bake.
    if (scaled)
      live_brush_ =
          item_settings::scaled_for_layer(stroke_brush(stroke), layer.animStrength,
                                          stroke_motion::brush_speed_factor(layer.animSpeed));
    const BrushRender& brush = scaled ? live_brush_ : stroke_brush(stroke);
    build_items(
        committed_stroke_input(
            stroke, brush,
            stroke_motion::effective_animation(stroke, layer, scene_.animation, false), 1.0f),
        bake_items_);
  }
}

void Engine::append_image_items(const Layer& layer, std::vector<DrawItem>& out) {
  if (!layer.images) return;
  for (const LayerImage& image : *layer.images) {
    const bool placed = std::isfinite(image.x) && std::isfinite(image.y) &&
                        std::isfinite(image.rotation) && image.width > 0 && image.height > 0 &&
                        std::isfinite(image.width) && std::isfinite(image.height);
    if (!placed) continue;
    const uint64_t content_key =
        std::hash<std::string_view>{}(image.base64 ? std::string_view(*image.base64) : "");
    auto known = image_uploads_.find(image.id);
    if (known == image_uploads_.end() || known->second.content_key != content_key) {
      ImageUpload upload{content_key, false};
      auto decoded = decode_layer_image(image);
      if (const auto* bitmap = std::get_if<DecodedImage>(&decoded)) {
        upload.uploaded =
            renderer_->upload_image(image.id, bitmap->width, bitmap->height, bitmap->rgba);
      } else {
        diag::line("[ENGINE][ERR] image " + image.id +
                   " skipped: " + std::get<std::string>(decoded));
      }
      known = image_uploads_.insert_or_assign(image.id, upload).first;
    }
    if (!known->second.uploaded) continue;
    out.push_back(DrawItem{
        item::Image{image.id, image.x, image.y, image.width, image.height, image.rotation}});
  }
}

void Engine::prune_image_textures() {
  image_ids_.clear();
  for (const Layer& layer : scene_.layers)
    if (layer.images)
      for (const LayerImage& image : *layer.images) image_ids_.push_back(image.id);
  std::erase_if(image_uploads_, [&](const auto& entry) {
    return std::find(image_ids_.begin(), image_ids_.end(), entry.first) == image_ids_.end();
  });
  renderer_->prune_images(image_ids_);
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
    // The carried paint belongs to the drawn path; mirrored copies show the stroke colour.
    if (brush.blend && i == 0) input.blend_colors = blend_carry_.colors;
    build_items(input, out);
  }
}

void Engine::update_layer_textures() {
  for (const NewStrokes& fresh : new_static_strokes_) {
    if (dirty_bakes_.all() || dirty_bakes_.layers().contains(fresh.layer_id)) continue;
    const Layer* layer = scene_.find_layer(fresh.layer_id);
    if (!layer) continue;
    // Anything else that changed the layer since the commit calls for a whole bake.
    bool drawn = false;
    if (layer->strokes.size() == fresh.count) {
      bake_items_.clear();
      append_baked_items(*layer, fresh.first, fresh.count);
      drawn = renderer_->draw_into_layer(layer->id, bake_items_);
    }
    if (!drawn) dirty_bakes_.mark(layer->id);
  }
  new_static_strokes_.clear();
  if (!dirty_bakes_.pending()) return;
  for (const Layer& layer : scene_.layers)
    if (dirty_bakes_.all() || dirty_bakes_.layers().contains(layer.id)) bake_one_layer(layer.id);
  drop_textures_of_removed_layers();
  dirty_bakes_.reset();
}

void Engine::drop_textures_of_removed_layers() {
  if (!renderer_) return;
  layer_ids_.clear();
  for (const Layer& layer : scene_.layers) layer_ids_.push_back(layer.id);
  renderer_->prune_layers(layer_ids_);
  prune_image_textures();
}

void Engine::bake_one_layer(std::string_view layer_id) {
  const Layer* layer = scene_.find_layer(layer_id);
  if (!layer || !renderer_) return;
  bake::merge_slots(*layer, layout_);
  uint32_t slots = 0;
  for (const bake::Slot& slot : layout_) {
    if (!slot.baked_slot) continue;
    bake_items_.clear();
    // Placed images lie under every stroke of their layer: in its bottom slot.
    if (*slot.baked_slot == 0) append_image_items(*layer, bake_items_);
    append_baked_items(*layer, slot.first, slot.end);
    renderer_->bake_layer(layer->id, bake_items_, *slot.baked_slot);
    ++slots;
  }
  renderer_->keep_layer_slots(layer->id, slots);
}

// ---- moving strokes -----------------------------------------------------------------------------

std::optional<std::string_view> Engine::live_eraser_layer() const {
  if (scene_.active_stroke && scene_.active_stroke->is_eraser) return scene_.active_layer_id;
  return std::nullopt;
}

uint64_t Engine::animated_fingerprint(std::optional<std::string_view> whole_layer_id) const {
  SipHasher13 hash;
  hash.write_u64(scene_.layers.size());
  for (const Layer& layer : scene_.layers) {
    hash.write_u64(layer.id.size());
    hash.write(layer.id);
    hash.write_u8(layer.visible ? 1 : 0);
    hash.write_f32(layer.opacity);
    hash.write_u8(uint8_t(layer.blendMode));
    hash.write_f32(layer.animStrength);
    hash.write_f32(layer.animSpeed);
    hash.write_u8(layer.effect && layer.effect->enabled ? 1 : 0);
    hash.write_u64(layer.strokes.size());
    hash.write_u64(layer.image_count());
    size_t appearing = 0;
    if (layer.images)
      for (const LayerImage& image : *layer.images) appearing += image.appearing ? 1 : 0;
    hash.write_u64(appearing);
  }
  hash.write_u64(scene_.history.undo_entries.size());
  hash.write_u64(scene_.history.redo_entries.size());
  const AnimationParams& a = scene_.animation;
  for (float value : {a.amplitude, a.speed, a.frequency, a.wavelength}) hash.write_f32(value);
  hash.write_u8(uint8_t(a.style));
  hash.write_u8(whole_layer_id ? 1 : 0);
  if (whole_layer_id) {
    hash.write_u64(whole_layer_id->size());
    hash.write(*whole_layer_id);
  }
  return hash.finish();
}

bool Engine::composited_whole(const Layer& layer, const std::vector<bake::Slot>& slots,
                              std::optional<std::string_view> whole_layer_id) const {
  if (whole_layer_id == layer.id || layer.blendMode != LayerBlendMode::Normal ||
      (layer.effect && layer.effect->enabled))
    return true;
  // Frame-by-frame mode fades and tints the shown layers as a whole (onion skins).
  if (animation_mode_.enabled) return true;
  // A layer still fading out of its effect is drawn through the effect's transform.
  if (const layer_effect::Live* live = layer_effect::find(live_effects_, layer.id);
      live && live->weight > 0)
    return true;
  return std::any_of(slots.begin(), slots.end(), [&](const bake::Slot& slot) {
    return !slot.baked_slot && layer.strokes[slot.stroke_index].isEraser;
  });
}

void Engine::refresh_slot(const Layer& layer, bool whole, bake::Slot& slot, bool due, bool ahead,
                          SlotBuildStats& stats) {
  const StrokeData& stroke = layer.strokes[slot.stroke_index];
  const BrushRender& brush = slot.layer_brush ? *slot.layer_brush : stroke_brush(stroke);
  const AnimationParams animation =
      stroke_motion::effective_animation(stroke, layer, scene_.animation, false);
  const StrokeItemsInput input =
      committed_stroke_input(stroke, brush, animation, whole ? 1.0f : layer.opacity);
  const freshness::StrokeLook look{input.points,    input.color,        input.width,
                                   input.opacity,   input.is_eraser,    input.brush,
                                   input.animation, input.extra_opacity};
  const freshness::Keys keys = freshness::stroke_freshness(look, clock_, freshness_json_);
  // A stroke that is not due keeps its items while it is the same stroke, whatever the time.
  bool kept = slot.keys && (due ? *slot.keys == keys : slot.keys->content == keys.content);
  // Items built ahead for this step are taken as they are.
  if (!kept && slot.next_keys == keys) {
    std::swap(slot.items, slot.next_items);
    slot.keys = keys;
    slot.next_keys.reset();
    kept = true;
  }
  if (kept) {
    ++stats.reused;
    if (ahead) build_next_step(input, keys.content, slot, stats);
    return;
  }
  if (slot.next_keys && slot.next_keys->content != keys.content) {
    slot.next_keys.reset();
    slot.next_items.clear();
  }
  const auto started = std::chrono::steady_clock::now();
  slot.items.clear();
  build_items(input, slot.items);
  slot.keys = keys;
  stats.build_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
  ++stats.built;
}

void Engine::build_next_step(StrokeItemsInput input, uint64_t content_key, bake::Slot& slot,
                             SlotBuildStats& stats) {
  const std::optional<freshness::NextStep> next =
      freshness::next_step(*input.brush, input.animation, clock_);
  if (!next || next->progress < throttle::build_ahead_from(slot.stroke_index)) return;
  const freshness::Keys keys{content_key,
                             freshness::time_key(*input.brush, input.animation, next->time)};
  if (slot.next_keys == keys) return;
  const auto started = std::chrono::steady_clock::now();
  input.clock = next->time;
  slot.next_items.clear();
  build_items(input, slot.next_items);
  slot.next_keys = keys;
  stats.build_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
  ++stats.built;
  ++stats.built_ahead;
}

void Engine::build_animated_slots(std::optional<std::string_view> whole_layer_id,
                                  std::optional<Throttle> partial, std::optional<Throttle> full,
                                  std::vector<bake::LayerSlots>& slots, SlotBuildStats& stats) {
  if (partial) {
    for (bake::LayerSlots& layer_slots : slots) {
      const Layer* layer = scene_.find_layer(layer_slots.layer_id);
      if (!layer) continue;
      for (bake::Slot& slot : layer_slots.slots)
        if (!slot.baked_slot && slot.stroke_index < layer->strokes.size() &&
            throttle::is_due(slot.stroke_index, partial->divisor, partial->phase))
          refresh_slot(*layer, layer_slots.whole, slot, true,
                       partial->build_ahead && partial->divisor < 2, stats);
    }
    return;
  }
  std::swap(slots, previous_slots_);
  slots.clear();
  for (const Layer& layer : scene_.layers) {
    if (!layer.visible) continue;
    bake::LayerSlots& out = slots.emplace_back();
    out.layer_id = layer.id;
    bake::merge_slots(layer, out.slots);
    out.whole = composited_whole(layer, out.slots, whole_layer_id);
    const auto previous =
        std::find_if(previous_slots_.begin(), previous_slots_.end(),
                     [&](const bake::LayerSlots& p) { return p.layer_id == layer.id; });
    std::span<bake::Slot> before;
    if (previous != previous_slots_.end()) before = previous->slots;
    const bool scaled = stroke_motion::layer_scales_brush(layer);
    for (bake::Slot& slot : out.slots) {
      if (slot.baked_slot) continue;
      // Both lists are in paint order: the previous entry of a stroke is found walking along.
      while (!before.empty() &&
             (before.front().baked_slot || before.front().stroke_index < slot.stroke_index))
        before = before.subspan(1);
      if (!before.empty() && before.front().stroke_index == slot.stroke_index) {
        slot.keys = before.front().keys;
        slot.items = std::move(before.front().items);
        slot.next_keys = before.front().next_keys;
        slot.next_items = std::move(before.front().next_items);
      }
      const StrokeData& stroke = layer.strokes[slot.stroke_index];
      if (scaled)
        slot.layer_brush =
            item_settings::scaled_for_layer(stroke_brush(stroke), layer.animStrength,
                                            stroke_motion::brush_speed_factor(layer.animSpeed));
      const bool due = !full || throttle::is_due(slot.stroke_index, full->divisor, full->phase);
      refresh_slot(layer, out.whole, slot, due, full && full->build_ahead && full->divisor < 2,
                   stats);
    }
  }
  previous_slots_.clear();
}

void Engine::drop_animated_slots() {
  anim_slots_.clear();
  anim_fingerprint_.reset();
  throttle_ = Throttle{};
}

Engine::SlotBuildStats Engine::refresh_animated_strokes(Throttle throttle) {
  const std::optional<std::string_view> eraser_layer = live_eraser_layer();
  const bool appearing =
      std::any_of(scene_.layers.begin(), scene_.layers.end(), [](const Layer& l) {
        return l.images && std::any_of(l.images->begin(), l.images->end(),
                                       [](const LayerImage& image) { return image.appearing; });
      });
  if (!animated_ && !eraser_layer && !appearing) {
    drop_animated_slots();
    return {};
  }
  const uint64_t fingerprint = animated_fingerprint(eraser_layer);
  SlotBuildStats stats;
  if (anim_fingerprint_ == fingerprint && !anim_slots_.empty()) {
    build_animated_slots(eraser_layer, throttle, std::nullopt, anim_slots_, stats);
  } else {
    build_animated_slots(eraser_layer, std::nullopt, throttle, anim_slots_, stats);
    anim_fingerprint_ = fingerprint;
  }
  return stats;
}

void Engine::retune_throttle(const SlotBuildStats& stats) {
  if (stats.built > 0) {
    size_t live = 0;
    for (const bake::LayerSlots& layer : anim_slots_)
      for (const bake::Slot& slot : layer.slots) live += slot.baked_slot ? 0 : 1;
    const double cost_ms = double(stats.build_ns) / stats.built * double(live) / 1e6;
    throttle_.divisor = throttle::divisor_for(cost_ms, low_memory_);
    if (throttle_.divisor < throttle::kMaxDivisor)
      frames_at_max_divisor_ = 0;
    else if (frames_at_max_divisor_ < UINT32_MAX)
      ++frames_at_max_divisor_;
  }
  throttle_.phase = (throttle_.phase + 1) % throttle_.divisor;
}

void Engine::collect_composite_layers() {
  // Frame-by-frame mode shows the current frame with its onion skins and hides the rest.
  const uint32_t shown_frame =
      animation_mode_.enabled
          ? animation_frame(animation_mode_, visible_layer_count(), active_visible_index(), clock_)
                .frame
          : 0;
  uint32_t visible_index = 0;
  size_t count = 0;
  auto slots = anim_slots_.begin();
  for (const Layer& layer : scene_.layers) {
    if (!layer.visible) continue;
    const std::optional<OnionLook> look = onion_look(animation_mode_, shown_frame, visible_index++);
    if (!look) continue;
    if (composite_layers_.size() <= count) composite_layers_.emplace_back();
    CompositeLayer& out = composite_layers_[count++];
    out.layer_id = layer.id;
    // Moving strokes are drawn between the layer's baked slots, in paint order.
    out.parts.clear();
    out.whole = false;
    const auto found = std::find_if(slots, anim_slots_.end(), [&](const bake::LayerSlots& s) {
      return s.layer_id == layer.id;
    });
    if (found != anim_slots_.end()) slots = found;
    if (found != anim_slots_.end() && bake::has_live_entries(slots->slots)) {
      out.whole = slots->whole;
      for (const bake::Slot& slot : slots->slots)
        out.parts.push_back(LayerPart{slot.baked_slot, slot.items});
    }
    out.items.clear();
    out.second_items.clear();
    out.opacity = layer.opacity * look->opacity;
    out.blend_mode = uint8_t(layer.blendMode);
    out.tint = look->tint;
    out.tint_strength = look->tint_strength;
    out.transform.reset();
    if (layer_effect::Live* live = layer_effect::find(live_effects_, layer.id);
        live && live->weight > 0)
      out.transform =
          layer_effect::transform_at(*live, layer, clock_, scene_.canvas, command_counter_);
    if (scene_.active_stroke && layer.id == scene_.active_layer_id)
      append_live_items(layer, out.whole, out.items);
  }
  composite_layers_.resize(count);
}

void Engine::draw_tick(float time) {
  const auto cpu_start = std::chrono::steady_clock::now();
  last_drawn_ = DrawnStamps{time, command_counter_, surface_generation_};

  update_layer_textures();
  const SlotBuildStats moving = refresh_animated_strokes(
      Throttle{.divisor = throttle_.divisor, .phase = throttle_.phase, .build_ahead = true});
  retune_throttle(moving);

  if (animation_mode_.enabled && animation_mode_.playing) {
    const PlaybackPosition position =
        animation_frame(animation_mode_, visible_layer_count(), active_visible_index(), clock_);
    if (animation_mode_.loop_mode == LoopMode::OneShot && position.reached_end) {
      animation_mode_.playing = false;
      animation_mode_.last_reported_frame.reset();
      emit(ev::AnimationPlaybackStopped{});
    } else if (animation_mode_.last_reported_frame != position.frame) {
      animation_mode_.last_reported_frame = position.frame;
      emit(ev::AnimationFrameChanged{position.frame});
    }
  }

  const ViewSize view = view_size_.value_or(ViewSize{});
  collect_composite_layers();
  CompositeFrame frame;
  frame.background = scene_.background;
  frame.canvas = scene_.canvas;
  frame.camera = scene_.camera;
  frame.view_width = view.width;
  frame.view_height = view.height;
  if (surface_size_) {
    frame.surface_width = surface_size_->width;
    frame.surface_height = surface_size_->height;
  }
  frame.guide_mode = uint32_t(draw_guide_.mode);
  frame.guide_spacing = draw_guide_.spacing;
  frame.symmetry_kind = uint32_t(symmetry_.mode);
  frame.symmetry_branches = symmetry_.branches;
  frame.layers = composite_layers_;
  const PresentOutcome outcome = renderer_->draw_frame(frame);
  last_present_failed_ = !outcome.presented;
  if (!outcome.presented) {
    ++present_failures_;
    if (present_failures_ <= 3 || present_failures_ % 600 == 0)
      diag::line("[ENGINE] frame not presented (#" + std::to_string(present_failures_) +
                 "): " + outcome.failure);
  }
  // The notice means the loaded drawing is on screen: a frame that was not presented is retried.
  if (scene_ready_pending_ && outcome.presented) {
    emit(ev::SceneReady{});
    scene_ready_pending_ = false;
  }

  const float cpu_ms =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - cpu_start)
          .count();
  if (!stats_started_) {
    stats_.restart(time);
    stats_started_ = true;
  }
  // The renderer counts drawing; outlines and their tessellation are built here.
  RenderCounters counters = renderer_->counters();
  gpu_errors_ += renderer_->take_gpu_errors();
  counters.anim_build_ns += moving.build_ns;
  counters.live_strokes += moving.built;
  counters.live_strokes_reused += moving.reused;
  counters.contour_ns += stroke_build_.paths.contour_ns;
  counters.tess_ns += stroke_build_.paths.tess_ns;
  stroke_build_.paths.contour_ns = stroke_build_.paths.tess_ns = 0;
  stats_.record_drawn_tick(time, cpu_ms, counters);
  if (group_blur_passes_ && !disable_blur_passes_ &&
      counters.blurred_items_seen !=
          counters.blur_grouped_items + counters.legacy_blur_chains_encoded) {
    diag::line("[PERF][BUG] blurred items seen=" + std::to_string(counters.blurred_items_seen) +
               " but rendered=" +
               std::to_string(counters.blur_grouped_items + counters.legacy_blur_chains_encoded) +
               " (grouped=" + std::to_string(counters.blur_grouped_items) +
               " legacy=" + std::to_string(counters.legacy_blur_chains_encoded) + ")");
  }
  if (disable_blur_passes_ && counters.blur_passes > 0) {
    diag::line("[PERF][BUG] disable_blur_passes set but " + std::to_string(counters.blur_passes) +
               " blur pass(es) encoded this frame");
  }
  if (stats_.due(time)) {
    if (stats_enabled_) {
      ev::PerfStats stats = stats_.summary(time);
      stats.tool_mode = std::string(name_of(tool_mode_));
      size_t moving_strokes = 0;
      for (const bake::LayerSlots& layer : anim_slots_)
        for (const bake::Slot& slot : layer.slots) moving_strokes += slot.baked_slot ? 0 : 1;
      const size_t all_strokes = scene_.total_strokes();
      stats.animated_strokes = uint32_t(std::min<size_t>(moving_strokes, UINT32_MAX));
      stats.static_strokes = uint32_t(std::min<size_t>(all_strokes - moving_strokes, UINT32_MAX));
      stats.anim_rebuild_every = throttle_.divisor;
      stats.bake_scale = renderer_->bake_scale();
      stats.gpu_errors = gpu_errors_;
      stats.flag_disable_blur = disable_blur_passes_;
      stats.flag_group_blur = group_blur_passes_;
      diag::line("[PERF] " + event_to_json(stats));
      emit(std::move(stats));
    }
    stats_.restart(time);
  }
}

}  // namespace scrivel
