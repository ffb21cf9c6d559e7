// The frame tick: pacing, compositing the visible layers and the per-frame statistics.
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "data/diag.h"
#include "engine/engine_detail.h"

namespace scrivel {
namespace {

// A surface that was just attached or resized gets two frames: some web views drop the first.
constexpr uint32_t kPresentsAfterSurfaceChange = 2;

}  // namespace

// Runs one host frame and, when pacing allows, draws and presents it. render_frame first polls
// pending renderer and GPU work and advances effect fades by the elapsed clock. It then applies
// the blur flags once, steps any export, and asks frame pacing whether this tick draws. draw_tick
// stamps the frame, rebuilds moving strokes under the throttle, reports playback frames, gathers
// the visible layers through collect_composite_layers and hands one CompositeFrame to the
// renderer. It then folds the renderer's counters into the statistics. last_drawn_,
// last_present_failed_ and presents_on_surface_ carry each draw's outcome into the next tick's
// decision.
uint32_t Engine::visible_layer_count() const {
  // Every visible layer counts, including ones that onion skinning later hides; frame-by-frame
  // animation treats this count as its number of frames.
  return uint32_t(std::count_if(scene_.layers.begin(), scene_.layers.end(),
                                [](const Layer& layer) { return layer.visible; }));
}

// Gives the active layer's position among the visible layers only. With layers visible A, hidden B
// and visible active C, C gets 1. A hidden or missing active layer gives nullopt.
std::optional<uint32_t> Engine::active_visible_index() const {
  uint32_t index = 0;
  for (const Layer& layer : scene_.layers) {
    if (layer.id == scene_.active_layer_id)
      return layer.visible ? std::optional(index) : std::nullopt;
    if (layer.visible) ++index;
  }
  return std::nullopt;
}

// Any live fade, or any layer whose effect is enabled, keeps this true, and must_draw then forces
// a draw on every tick.
bool Engine::layer_effect_live() const {
  return !live_effects_.empty() ||
         std::any_of(scene_.layers.begin(), scene_.layers.end(),
                     [](const Layer& layer) { return layer.effect && layer.effect->enabled; });
}

bool Engine::image_appearing() const {
  return std::any_of(scene_.layers.begin(), scene_.layers.end(), [](const Layer& layer) {
    return layer.images && std::any_of(layer.images->begin(), layer.images->end(),
                                       [](const LayerImage& image) { return image.appearing; });
  });
}

// Pausing stops only the layer animation and image-appearing motion. A stroke in progress, a
// selection, a pending image, playback or a layer effect still counts as motion while paused.
// Animation is left out when poses show every moving layer, and that case is paced through
// idle_slow instead.
bool Engine::something_moves() const {
  return (!animations_paused_ &&
          ((animated_ && !poses_show_every_moving_layer()) || image_appearing())) ||
         scene_.active_stroke.has_value() || selection_.state.has_value() ||
         selection_.pending_image.has_value() ||
         (animation_mode_.enabled && animation_mode_.playing) || layer_effect_live();
}

// The polls and the fade step run before the renderer check, so they happen on every tick even
// while no renderer exists.
void Engine::render_frame(float time) {
  poll_pending_renderer();
  complete_gpu_jobs();
  resume_held_previews();
  poll_blend_snapshot();
  // While paused, clock_ does not advance; it is the clock that effect transforms and the
  // animation frame are computed from.
  if (!animations_paused_) {
    layer_effect::advance_fades(live_effects_, scene_.layers, time - clock_);
    clock_ = time;
  }
  if (!renderer_) return;
  // The blur flags are pushed and logged only on the first tick that has a renderer, until
  // renderer_flags_applied_ is cleared.
  if (!renderer_flags_applied_) {
    renderer_->set_blur_flags(disable_blur_passes_, group_blur_passes_);
    diag::line(std::string("[PERF] renderer.disable_blur_passes <- ") +
               bool_text(disable_blur_passes_));
    diag::line(std::string("[PERF] renderer.group_blur_passes <- ") +
               bool_text(group_blur_passes_));
    renderer_flags_applied_ = true;
  }
  advance_export();

  PacingInputs pacing;
  // A draw is forced by any of these: no frame drawn yet, a failed present to retry, a new
  // command, a new surface, pending bakes, an unannounced scene, a live effect, fewer than two
  // presents on this surface, or the pose cycle asking for one.
  pacing.must_draw = !last_drawn_ || last_present_failed_ ||
                     last_drawn_->command_counter != command_counter_ ||
                     last_drawn_->surface_generation != surface_generation_ ||
                     dirty_bakes_.pending() || scene_ready_pending_ || layer_effect_live() ||
                     presents_on_surface_ < kPresentsAfterSurfaceChange || pose_cycle_wants_draw();
  pacing.moving = something_moves();
  pacing.idle_slow = poses_show_every_moving_layer();
  // Before the first draw, since_last_draw keeps its default value.
  if (last_drawn_) pacing.since_last_draw = time - last_drawn_->time;
  if (!pacing_allows_draw(frame_pacing_, pacing)) return;
  draw_tick(time);
  // Only successful presents count toward the two a new surface gets. A failed one is retried
  // through must_draw without advancing the count, and the count stops at
  // kPresentsAfterSurfaceChange.
  if (!last_present_failed_ && presents_on_surface_ < kPresentsAfterSurfaceChange)
    ++presents_on_surface_;
}

// Entries in composite_layers_ are reused by position, so their vectors keep their capacity
// between frames. The final resize drops the entries not used this frame.
void Engine::collect_composite_layers() {
  // Frame-by-frame mode shows the current frame with its onion skins and hides the rest.
  const uint32_t shown_frame =
      animation_mode_.enabled
          ? animation_frame(animation_mode_, visible_layer_count(), active_visible_index(), clock_)
                .frame
          : 0;
  // visible_index advances for every visible layer, even one onion_look hides, so it stays in step
  // with active_visible_index and with the shown frame.
  uint32_t visible_index = 0;
  size_t count = 0;
  // The search for each layer's slots starts at the previous match and moves only forward. A layer
  // whose slots sit before that point in moving_.slots is not found.
  auto slots = moving_.slots.begin();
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
    const auto found = std::find_if(slots, moving_.slots.end(), [&](const bake::LayerSlots& s) {
      return s.layer_id == layer.id;
    });
    if (found != moving_.slots.end()) slots = found;
    // Baked parts come in only when the layer's slots hold live entries; otherwise the layer has
    // no parts and is not drawn whole.
    if (found != moving_.slots.end() && bake::has_live_entries(slots->slots)) {
      out.whole = slots->whole;
      for (const bake::Slot& slot : slots->slots)
        out.parts.push_back(LayerPart{slot.baked_slot, slot.items});
    }
    out.items.clear();
    out.second_items.clear();
    // The onion look scales the layer's own opacity: for example, 0.8 × 0.5 gives 0.4.
    out.opacity = layer.opacity * look->opacity;
    out.blend_mode = uint8_t(layer.blendMode);
    out.tint = look->tint;
    out.tint_strength = look->tint_strength;
    out.transform.reset();
    out.animation_pose = shown_pose(layer.id);
    // A layer with a shown pose drops its slot parts.
    if (out.animation_pose) out.parts.clear();
    // A transform is set only while the layer's live effect has weight above zero; otherwise the
    // reset above leaves none.
    if (layer_effect::Live* live = layer_effect::find(live_effects_, layer.id);
        live && live->weight > 0)
      out.transform =
          layer_effect::transform_at(*live, layer, clock_, scene_.canvas, command_counter_);
    append_appearing_images(layer, out.whole, out.items);
    // Items of the stroke in progress go only to the active layer.
    if (scene_.active_stroke && layer.id == scene_.active_layer_id)
      append_live_items(layer, out.whole, out.items);
    append_selection_content(layer, out);
  }
  composite_layers_.resize(count);
}

void Engine::draw_tick(float time) {
  const auto cpu_start = std::chrono::steady_clock::now();
  // The stamp is taken before drawing, so a failed present still records this command counter;
  // last_present_failed_ is what makes the next tick retry.
  last_drawn_ = DrawnStamps{time, command_counter_, surface_generation_};

  settle_appearing_images();
  update_layer_textures();
  maintain_pose_cycle();
  const SlotBuildStats slot_builds =
      refresh_animated_strokes(Throttle{.divisor = moving_.throttle.divisor,
                                        .phase = moving_.throttle.phase,
                                        .build_ahead = true,
                                        .posed_layers_kept = true});
  // Retuning adjusts the throttle from this tick's build counts, and low_memory_ is passed in.
  moving::retune(moving_, slot_builds, low_memory_);
  // Under lasting overload the layers are reconciled again, with the relaxed grant rule.
  if (slot_builds.built > 0 &&
      pose_cycle::note_retuning(poses_, moving_.throttle.divisor == throttle::kMaxDivisor))
    poses_.reconcile_stamp.reset();

  if (animation_mode_.enabled && animation_mode_.playing) {
    const PlaybackPosition position =
        animation_frame(animation_mode_, visible_layer_count(), active_visible_index(), clock_);
    // A one-shot playback that reaches its end stops and clears the last reported frame, so the
    // next play reports its first frame again. Otherwise each new frame is emitted once.
    if (animation_mode_.loop_mode == LoopMode::OneShot && position.reached_end) {
      animation_mode_.playing = false;
      animation_mode_.last_reported_frame.reset();
      emit(ev::AnimationPlaybackStopped{});
    } else if (animation_mode_.last_reported_frame != position.frame) {
      animation_mode_.last_reported_frame = position.frame;
      emit(ev::AnimationFrameChanged{position.frame});
    }
  }

  // An unknown view size gives the default ViewSize, and an unknown surface size leaves the
  // frame's surface size at its defaults.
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
  frame.overlay = overlay_items();
  const PresentOutcome outcome = renderer_->draw_frame(frame);
  last_present_failed_ = !outcome.presented;
  if (!outcome.presented) {
    ++present_failures_;
    // Logs failures 1, 2 and 3, then every 600th (600, 1200, …), so a surface that keeps failing
    // does not flood the log.
    if (present_failures_ <= 3 || present_failures_ % 600 == 0)
      diag::line("[ENGINE] frame not presented (#" + std::to_string(present_failures_) +
                 "): " + outcome.failure);
  }
  // The notice means the loaded drawing is on screen: a frame that was not presented is retried.
  if (scene_ready_pending_ && outcome.presented) {
    emit(ev::SceneReady{});
    scene_ready_pending_ = false;
  }

  // The CPU time covers this tick from the stamp through the draw_frame call.
  const float cpu_ms =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - cpu_start)
          .count();
  // The statistics window opens at the first drawn tick instead of at engine start.
  if (!stats_started_) {
    stats_.restart(time);
    stats_started_ = true;
  }
  // The renderer counts drawing; outlines and their tessellation are built here.
  RenderCounters counters = renderer_->counters();
  gpu_errors_ += renderer_->take_gpu_errors();
  counters.anim_build_ns += slot_builds.build_ns;
  counters.live_strokes += slot_builds.built;
  counters.live_strokes_reused += slot_builds.reused;
  counters.contour_ns += stroke_build_.paths.contour_ns;
  counters.tess_ns += stroke_build_.paths.tess_ns;
  // The path timings are zeroed once added, so each frame reports only the outline and
  // tessellation time spent since the previous draw.
  stroke_build_.paths.contour_ns = stroke_build_.paths.tess_ns = 0;
  stats_.record_drawn_tick(time, cpu_ms, counters);
  // With grouping on and blur enabled, each blurred item the renderer saw should be encoded either
  // grouped or as a legacy chain; a mismatch is logged.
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
  // The window restarts whenever it is due, even with statistics turned off, so enabling them
  // later reports a fresh interval.
  if (stats_.due(time)) {
    if (stats_enabled_) {
      ev::PerfStats stats = stats_.summary(time);
      stats.tool_mode = std::string(name_of(tool_mode_));
      const size_t moving_strokes = moving::live_count(moving_.slots);
      const size_t all_strokes = scene_.total_strokes();
      stats.animated_strokes = uint32_t(std::min<size_t>(moving_strokes, UINT32_MAX));
      // Static strokes are the scene's total minus the moving ones; both counts are capped to fit
      // in 32 bits.
      stats.static_strokes = uint32_t(std::min<size_t>(all_strokes - moving_strokes, UINT32_MAX));
      stats.anim_rebuild_every = moving_.throttle.divisor;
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
