/*
 * Makes the pure decisions of each frame tick: which layer plays as the current frame, how every
 * other layer shows as an onion skin, whether pacing allows a draw, and how many layers fit a
 * texture budget. `StatsWindow` is used in a cycle: `restart` opens a window, `record_drawn_tick`
 * adds each drawn tick's timings and counters, and `summary` turns the totals into per-tick
 * figures once `due` says the window is over. After that, `restart` begins the next window.
 */
#include "engine/frame_state.h"

#include <algorithm>
#include <cmath>

namespace scrivel {

PlaybackPosition animation_frame(const AnimationModeState& mode, uint32_t visible_count,
                                 std::optional<uint32_t> active_visible_index, float clock) {
  const uint32_t n = visible_count;
  // With no visible layers the frame is 0, and reached_end is reported only for a playing
  // one-shot, so such playback can still end.
  if (n == 0) return {0, mode.playing && mode.loop_mode == LoopMode::OneShot};
  // Paused playback shows the active layer, or the first visible one when the active layer is
  // hidden.
  if (!mode.playing) return {active_visible_index.value_or(0), false};

  // Computed in double so that long clocks keep their sub-frame precision.
  double elapsed = double(clock) - double(mode.playback_start);
  if (!(elapsed > 0)) elapsed = 0;  // also NaN
  // Frames elapsed since playback started; 1 s at 12 fps gives 12.
  const double steps = std::floor(elapsed * double(mode.fps));
  // Saturate far beyond any loop length so the conversion below stays defined.
  const uint64_t k = uint64_t(std::min(steps, 1e15)) + mode.start_frame;
  switch (mode.loop_mode) {
    case LoopMode::Loop:
      // Loop wraps around; k = 14 with 5 frames shows frame 4.
      return {uint32_t(k % n), false};
    case LoopMode::OneShot:
      // One-shot holds the last frame. reached_end turns true at k = n, one step after that frame
      // first shows; k = 5 with 5 frames gives frame 4 and true.
      return {uint32_t(std::min<uint64_t>(k, n - 1)), k >= n};
    case LoopMode::PingPong: {
      // A single frame is handled apart so that the period below is never 0.
      if (n == 1) return {0, false};
      // Ping-pong runs forward and back without repeating either end. With 4 frames the period is
      // 6, and k = 0…5 shows 0, 1, 2, 3, 2, 1.
      const uint64_t period = 2 * uint64_t(n) - 2;
      const uint64_t m = k % period;
      return {uint32_t(m < n ? m : period - m), false};
    }
  }
  // Reached only for a loop mode outside the three handled cases.
  return {0, false};
}

std::optional<OnionLook> onion_look(const AnimationModeState& mode, uint32_t current_frame,
                                    uint32_t visible_index) {
  // Outside frame-by-frame mode, and for the current frame itself, the default look applies:
  // opacity 1 and no tint.
  if (!mode.enabled || visible_index == current_frame) return OnionLook{};
  const bool before = visible_index < current_frame;
  const uint32_t distance = before ? current_frame - visible_index : visible_index - current_frame;
  // The onion counts allow neighbours up to that many frames away; farther layers are hidden by
  // returning nothing.
  if (distance > (before ? mode.onion_before : mode.onion_after)) return std::nullopt;
  OnionLook look;
  look.opacity = std::clamp(mode.onion_opacity, 0.0f, 1.0f);
  if (mode.color_tint) {
    look.tint = before ? kOnionTintBefore : kOnionTintAfter;
    look.tint_strength = kOnionTintStrength;
  }
  return look;
}

bool pacing_allows_draw(const FramePacing& pacing, const PacingInputs& inputs) {
  // A tick that must draw, or the first drawn tick, always draws.
  if (inputs.must_draw || !inputs.since_last_draw) return true;
  const float since = *inputs.since_last_draw;
  if (inputs.moving) {
    if (pacing.animation_fps && *pacing.animation_fps > 0)
      return since >= 1.0f / *pacing.animation_fps - 0.004f;
    return true;
  }
  // On-demand or slow idle drawing refreshes at most once a second.
  if (pacing.on_demand || inputs.idle_slow) return since >= 1.0f;
  return true;
}

uint64_t layer_cost_bytes(CanvasSize canvas, bool low_memory) {
  uint64_t cost = uint64_t(canvas.width) * canvas.height * 4;
  // Small canvases keep their layers at twice the resolution in each direction.
  if (std::max(canvas.width, canvas.height) <= 1600 && !low_memory) cost *= 16;
  // For example, a 1000 × 800 canvas costs 3,200,000 bytes, times 16 is 51,200,000.
  return cost;
}

uint32_t max_layers_for_budget(uint64_t budget, CanvasSize canvas, bool low_memory) {
  // The divisor is at least 1, so an empty canvas does not divide by zero.
  const uint64_t layers = budget / std::max<uint64_t>(layer_cost_bytes(canvas, low_memory), 1);
  // At least one layer is always allowed, even when the budget is below one layer's cost.
  return uint32_t(std::clamp<uint64_t>(layers, 1, UINT32_MAX));
}

namespace perf {

// Takes the values by value, so sorting leaves the caller's vector as it was.
float percentile(std::vector<float> values, float q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With 10 values, q = 95 gives round(8.55) = 9, the largest value, and q = 50 gives round(4.5) =
  // 5, the sixth.
  const double position = std::round(double(q) / 100.0 * double(values.size() - 1));
  // A negative or NaN position selects the smallest value.
  const size_t index = position > 0 ? size_t(std::min(position, double(values.size() - 1))) : 0;
  return values[index];
}

}  // namespace perf

void StatsWindow::restart(float now) {
  start_ = now;
  // Clearing the last drawn time keeps the first interval of the new window from spanning the two
  // windows.
  last_drawn_.reset();
  drawn_ticks_ = 0;
  cpu_ms_.clear();
  link_ms_.clear();
  sums_ = RenderCounters{};
  grouped_path_used_ = false;
}

void StatsWindow::record_drawn_tick(float now, float cpu_ms, const RenderCounters& c) {
  ++drawn_ticks_;
  cpu_ms_.push_back(cpu_ms);
  // Milliseconds between consecutive drawn ticks; the first tick of a window adds none.
  if (last_drawn_) link_ms_.push_back((now - *last_drawn_) * 1000.0f);
  last_drawn_ = now;

  RenderCounters& s = sums_;
  s.total_vertices += c.total_vertices;
  s.live_strokes += c.live_strokes;
  s.live_strokes_reused += c.live_strokes_reused;
  s.live_points += c.live_points;
  s.indices += c.indices;
  s.buffers_created += c.buffers_created;
  s.bytes_uploaded += c.bytes_uploaded;
  s.draw_calls += c.draw_calls;
  s.blur_passes += c.blur_passes;
  s.flatten_passes += c.flatten_passes;
  s.blurred_items_seen += c.blurred_items_seen;
  s.blur_groups_built += c.blur_groups_built;
  s.blur_grouped_items += c.blur_grouped_items;
  s.blur_singleton_groups += c.blur_singleton_groups;
  // The largest group size is kept as a maximum, not a sum.
  s.max_items_per_blur_group = std::max(s.max_items_per_blur_group, c.max_items_per_blur_group);
  s.blur_chains_encoded += c.blur_chains_encoded;
  s.blur_gpu_passes_encoded += c.blur_gpu_passes_encoded;
  s.legacy_blur_chains_encoded += c.legacy_blur_chains_encoded;
  s.blur_break_interleaved += c.blur_break_interleaved;
  s.blur_break_radius += c.blur_break_radius;
  s.blur_break_eraser += c.blur_break_eraser;
  s.blur_break_stream_end += c.blur_break_stream_end;
  s.contour_ns += c.contour_ns;
  s.tess_ns += c.tess_ns;
  s.buffer_ns += c.buffer_ns;
  s.encode_ns += c.encode_ns;
  s.anim_build_ns += c.anim_build_ns;
  // Stays true for the rest of the window once any tick used the grouped path.
  grouped_path_used_ = grouped_path_used_ || c.grouped_path_used;
}

ev::PerfStats StatsWindow::summary(float now) const {
  ev::PerfStats e;
  const float elapsed = now - start_;
  // Divides by at least 1, so an empty window gives zeros instead of dividing by zero.
  const double ticks = std::max<uint32_t>(drawn_ticks_, 1);
  // Per-tick averages rounded to the nearest integer; 25 over 4 ticks gives 6.
  const auto per_tick = [ticks](uint32_t sum) { return uint32_t(std::lround(sum / ticks)); };
  // Summed nanoseconds become average milliseconds per tick.
  const auto ms_per_tick = [ticks](uint64_t ns) { return float(double(ns) / ticks / 1e6); };
  e.fps = elapsed > 0 ? float(drawn_ticks_) / elapsed : 0;
  // Reports the most recent interval between drawn ticks, not an average.
  e.frame_time_ms = link_ms_.empty() ? 0 : link_ms_.back();
  e.cpu_ms_p50 = perf::percentile(cpu_ms_, 50);
  e.cpu_ms_p95 = perf::percentile(cpu_ms_, 95);
  e.cpu_ms_p99 = perf::percentile(cpu_ms_, 99);
  e.link_ms_p50 = perf::percentile(link_ms_, 50);
  e.link_ms_p95 = perf::percentile(link_ms_, 95);
  const RenderCounters& s = sums_;
  e.total_vertices = per_tick(s.total_vertices);
  e.anim_build_ms = ms_per_tick(s.anim_build_ns);
  e.contour_ms = ms_per_tick(s.contour_ns);
  e.tess_ms = ms_per_tick(s.tess_ns);
  e.buffer_ms = ms_per_tick(s.buffer_ns);
  e.encode_ms = ms_per_tick(s.encode_ns);
  e.live_strokes = per_tick(s.live_strokes);
  e.live_strokes_reused = per_tick(s.live_strokes_reused);
  e.live_points = per_tick(s.live_points);
  e.indices = per_tick(s.indices);
  e.buffers_created = per_tick(s.buffers_created);
  e.bytes_uploaded = per_tick(s.bytes_uploaded);
  e.draw_calls = per_tick(s.draw_calls);
  e.blur_passes = per_tick(s.blur_passes);
  e.flatten_passes = per_tick(s.flatten_passes);
  e.blurred_items_seen = per_tick(s.blurred_items_seen);
  e.blur_groups_built = per_tick(s.blur_groups_built);
  e.blur_grouped_items = per_tick(s.blur_grouped_items);
  e.blur_singleton_groups = per_tick(s.blur_singleton_groups);
  // The maximum over the window, left unaveraged.
  e.max_items_per_blur_group = s.max_items_per_blur_group;
  e.blur_chains_encoded = per_tick(s.blur_chains_encoded);
  e.blur_gpu_passes_encoded = per_tick(s.blur_gpu_passes_encoded);
  e.legacy_blur_chains_encoded = per_tick(s.legacy_blur_chains_encoded);
  e.grouped_path_used = grouped_path_used_;
  e.blur_break_interleaved = per_tick(s.blur_break_interleaved);
  e.blur_break_radius = per_tick(s.blur_break_radius);
  e.blur_break_eraser = per_tick(s.blur_break_eraser);
  e.blur_break_stream_end = per_tick(s.blur_break_stream_end);
  return e;
}

}  // namespace scrivel
