// Frame-level settings and the pure rules the frame tick applies: frame-by-frame playback, frame
// pacing, the layer budget and the statistics window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "data/events.h"
#include "data/loop_mode.h"
#include "renderer/renderer_api.h"

namespace scrivel {

enum class ToolMode : uint8_t { Draw, Lasso, Pick, ImageTransform, Fill };
inline constexpr std::array<std::string_view, 5> kToolModeNames = {"draw", "lasso", "pick",
                                                                   "imageTransform", "fill"};
inline std::string_view name_of(ToolMode mode) {
  return kToolModeNames[size_t(mode)];
}

// Frame-by-frame mode: every visible layer is one frame, bottom layer first.
struct AnimationModeState {
  bool enabled = false;
  bool playing = false;
  float fps = 12;
  uint8_t onion_before = 1, onion_after = 1;
  float onion_opacity = 0.45f;
  bool color_tint = true;
  LoopMode loop_mode = LoopMode::Loop;
  float playback_start = 0;
  uint32_t start_frame = 0;
  std::optional<uint32_t> last_reported_frame;
};

struct PlaybackPosition {
  uint32_t frame = 0;
  bool reached_end = false;  // a one-shot playback has shown its last frame (or nothing is visible)
};

// The frame shown at `clock`, with `visible_count` visible layers and the active layer at
// `active_visible_index` among them (nothing when the active layer is hidden).
PlaybackPosition animation_frame(const AnimationModeState& mode, uint32_t visible_count,
                                 std::optional<uint32_t> active_visible_index, float clock);

// How a visible layer shows in frame-by-frame mode: its opacity factor and tint.
struct OnionLook {
  float opacity = 1;  // multiplies the layer's own opacity
  std::array<float, 3> tint{0, 0, 0};
  float tint_strength = 0;
};

// Onion skins are tinted the conventional way: earlier frames red, later frames green, mixed in
// at this strength (straight colour moved this far toward the tint).
inline constexpr std::array<float, 3> kOnionTintBefore{0.95f, 0.25f, 0.25f};
inline constexpr std::array<float, 3> kOnionTintAfter{0.25f, 0.8f, 0.35f};
inline constexpr float kOnionTintStrength = 0.6f;

// The look of the visible layer at `visible_index` while `current_frame` is shown: the frame
// itself as it is, up to the onion counts of neighbours before and after it as onion skins,
// nothing for the others. Outside frame-by-frame mode every layer shows as it is.
std::optional<OnionLook> onion_look(const AnimationModeState& mode, uint32_t current_frame,
                                    uint32_t visible_index);

enum class GuideMode : uint8_t { None, Grid, Dots };
struct DrawGuide {
  GuideMode mode = GuideMode::None;
  float spacing = 40;
};

struct WiggleMode {
  bool enabled = false;
  uint32_t poses = 0;
  float cadence = 8;
  bool force = false;
};

struct FramePacing {
  bool on_demand = false;
  std::optional<float> animation_fps;
};

// What the pacing rule looks at for one tick.
struct PacingInputs {
  bool must_draw = false;  // first tick, failed presentation, new commands or surface, pending work
  bool moving = false;     // something on screen moves
  bool idle_slow = false;  // nothing moves and the view only needs an occasional refresh
  std::optional<float> since_last_draw;  // seconds; nothing before the first drawn tick
};
bool pacing_allows_draw(const FramePacing& pacing, const PacingInputs& inputs);

// Texture-memory cost of one layer and the resulting number of layers a budget allows.
uint64_t layer_cost_bytes(CanvasSize canvas, bool low_memory);
uint32_t max_layers_for_budget(uint64_t budget, CanvasSize canvas, bool low_memory);

namespace perf {
// Element at index min(n − 1, round(q/100 × (n − 1))) of the sorted values; 0 when empty.
float percentile(std::vector<float> values, float q);
}  // namespace perf

// Collects drawn-tick timings and renderer counters over windows of half a second.
class StatsWindow {
 public:
  static constexpr float kWindowSeconds = 0.5f;

  void restart(float now);
  void record_drawn_tick(float now, float cpu_ms, const RenderCounters& counters);
  bool due(float now) const { return now - start_ >= kWindowSeconds; }
  bool grouped_path_used() const { return grouped_path_used_; }
  // The window's figures; fields the window does not know are left to the caller.
  ev::PerfStats summary(float now) const;

 private:
  float start_ = 0;
  std::optional<float> last_drawn_;
  uint32_t drawn_ticks_ = 0;
  std::vector<float> cpu_ms_;
  std::vector<float> link_ms_;
  RenderCounters sums_;
  bool grouped_path_used_ = false;
};

}  // namespace scrivel
