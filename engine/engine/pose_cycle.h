// The pose cycle: heavy moving layers shown from a small set of pose textures that the frames step
// through at a fixed cadence, instead of rebuilding their strokes every frame. The rules that need
// no GPU live here: the pose index, which layers get a set within the texture budget, and the
// state the engine keeps per layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "engine/frame_state.h"

namespace scrivel::pose_cycle {

// Granting and keeping a set: a layer needs this many moving strokes to be granted one (the
// relaxed count when forced or overloaded), and keeps it down to the lower count.
inline constexpr uint32_t kGrantStrokes = 2000;
inline constexpr uint32_t kRelaxedGrantStrokes = 200;
inline constexpr uint32_t kKeepStrokes = 150;
// Re-tunings at the largest rebuild divisor after which the relaxed count applies.
inline constexpr uint32_t kOverloadRetunings = 30;
// The texture memory all sets together may take.
inline constexpr uint64_t kBudgetBytes = 400ull << 20;
inline constexpr uint64_t kLowMemoryBudgetBytes = 120ull << 20;
// The low-memory class holds at most this many poses per set.
inline constexpr uint32_t kLowMemoryPoses = 8;
// A layer whose poses went stale waits this long (seconds of clock) without further changes
// before they are drawn again, so that drawing on it does not redraw every pose per stroke.
inline constexpr float kRefreshDelay = 0.3f;

// The pose count P of the wiggle settings: at most 8 in the low-memory class; 0 when off.
uint32_t pose_count(const WiggleMode& mode, bool low_memory);

// The pose a frame at `clock` shows: floor(cadence × max(clock, 0)) mod P; 0 when the clock is
// not finite or P is 0.
uint32_t pose_index(float cadence, uint32_t poses, float clock);

// The bytes one set takes: P × W × H × 4 with W, H the canvas sides times the bake scale,
// truncated and clamped to 1..max_texture.
uint64_t set_cost(uint32_t poses, CanvasSize canvas, float bake_scale, uint32_t max_texture);
uint64_t budget(bool low_memory);

// What reconciliation looks at per layer.
struct Demand {
  std::string_view layer_id;
  uint32_t moving_strokes = 0;  // 0 for a hidden or still layer
  bool has_set = false;
  bool appearing_image = false;
};
// The layers that hold a set after reconciliation: the most moving first, each kept or granted
// while the sets so far fit the budget. `relaxed` when the force flag is set or the overload
// counter has reached its limit.
std::vector<std::string> grant(std::span<const Demand> demands, uint64_t cost, uint64_t budget,
                               bool relaxed);

// One layer's set: which poses hold the layer as it is now, what they were drawn from, and since
// when a refresh is pending.
struct LayerCycle {
  std::string layer_id;
  std::vector<bool> ready;
  std::optional<uint64_t> content_key;
  std::optional<float> refresh_pending_since;
};

// The pose that a layer shows in frame pose q: the latest ready pose at or before q, cyclically.
std::optional<uint32_t> shown_pose(const LayerCycle& cycle, uint32_t q);

struct State {
  std::vector<LayerCycle> layers;
  std::optional<uint64_t> reconcile_stamp;
  // Consecutive re-tunings of the rebuild throttle that ended at its largest divisor.
  uint32_t overload = 0;
  uint32_t pose = 0;
  std::optional<uint32_t> last_drawn_pose;
};

LayerCycle* find(State& state, std::string_view layer_id);
const LayerCycle* find(const State& state, std::string_view layer_id);

// Counts one re-tuning of the throttle that rebuilt something; true when the count has just
// reached its limit, so that the layers are reconciled again under the relaxed rule.
bool note_retuning(State& state, bool at_max_divisor);

}  // namespace scrivel::pose_cycle
