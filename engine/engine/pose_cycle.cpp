/*
 * Holds the GPU-free rules of the pose cycle. A wiggle mode gives the pose count, and a clock
 * gives the pose index. set_cost and budget size the texture sets that grant divides among layers.
 * shown_pose picks the pose to draw while poses are still being drawn. note_retuning counts
 * throttle retunings at the maximum divisor, and State's overload holds that count.
 */
#include "engine/pose_cycle.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace scrivel::pose_cycle {

uint32_t pose_count(const WiggleMode& mode, bool low_memory) {
  if (!mode.enabled) return 0;
  return low_memory ? std::min(mode.poses, kLowMemoryPoses) : mode.poses;
}

uint32_t pose_index(float cadence, uint32_t poses, float clock) {
  if (poses == 0 || !std::isfinite(clock) || !std::isfinite(cadence)) return 0;
  // Computed in double, with negative clocks clamped to 0. Example: cadence 12 and clock 1.25 give
  // 15 steps; with 8 poses that is pose 7.
  const double steps = std::floor(double(cadence) * std::max(double(clock), 0.0));
  return uint32_t(std::fmod(steps, double(poses)));
}

uint64_t set_cost(uint32_t poses, CanvasSize canvas, float bake_scale, uint32_t max_texture) {
  const auto side = [&](uint32_t canvas_side) {
    const double scaled = double(canvas_side) * double(bake_scale);
    // A limit of at least 1 keeps the clamp's bounds ordered when max_texture is 0.
    const double limit = double(std::max(max_texture, 1u));
    // A non-finite scaled side counts as 1. Example: 8 poses of a 500 × 400 side each cost 8 × 500
    // × 400 × 4 = 6,400,000 bytes.
    return uint64_t(std::isfinite(scaled) ? std::clamp(std::trunc(scaled), 1.0, limit) : 1.0);
  };
  return uint64_t(poses) * side(canvas.width) * side(canvas.height) * 4;
}

uint64_t budget(bool low_memory) {
  return low_memory ? kLowMemoryBudgetBytes : kBudgetBytes;
}

std::vector<std::string> grant(std::span<const Demand> demands, uint64_t cost, uint64_t budget,
                               bool relaxed) {
  std::vector<size_t> order(demands.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // A stable sort keeps layers with equal counts in their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return demands[a].moving_strokes > demands[b].moving_strokes;
  });
  std::vector<std::string> granted;
  uint64_t used = 0;
  for (size_t i : order) {
    const Demand& demand = demands[i];
    // Each set costs the same, so once one no longer fits, none after it does either. Layers with
    // an appearing image are passed over before their stroke count is looked at.
    if (demand.appearing_image || used + cost > budget) continue;
    // A layer that already holds a set keeps it down to kKeepStrokes. The grant counts apply only
    // to new sets, which keeps a layer near the threshold from flipping every time.
    const uint32_t needed = demand.has_set ? kKeepStrokes
                            : relaxed      ? kRelaxedGrantStrokes
                                           : kGrantStrokes;
    if (demand.moving_strokes < needed) continue;
    used += cost;
    granted.emplace_back(demand.layer_id);
  }
  return granted;
}

std::optional<uint32_t> shown_pose(const LayerCycle& cycle, uint32_t q) {
  const size_t n = cycle.ready.size();
  if (n == 0) return std::nullopt;
  for (size_t back = 0; back < n; ++back) {
    // The search starts at q mod n and steps back with wrap-around. Example: n 8, q 10 checks
    // poses 2, 1, 0, 7, 6 and so on.
    const size_t pose = (size_t(q) % n + n - back) % n;
    if (cycle.ready[pose]) return uint32_t(pose);
  }
  return std::nullopt;
}

namespace {

template <class Cycles>
auto find_in(Cycles& layers, std::string_view layer_id) -> decltype(&layers.front()) {
  auto found = std::find_if(layers.begin(), layers.end(),
                            [&](const LayerCycle& cycle) { return cycle.layer_id == layer_id; });
  return found == layers.end() ? nullptr : &*found;
}

}  // namespace

LayerCycle* find(State& state, std::string_view layer_id) {
  return find_in(state.layers, layer_id);
}

const LayerCycle* find(const State& state, std::string_view layer_id) {
  return find_in(state.layers, layer_id);
}

bool note_retuning(State& state, bool at_max_divisor) {
  if (!at_max_divisor) {
    state.overload = 0;
    return false;
  }
  // Once saturated, the counter stays put and no longer signals.
  if (state.overload == UINT32_MAX) return false;
  // True only on the retuning that makes the count equal to the limit, not on later ones.
  return ++state.overload == kOverloadRetunings;
}

}  // namespace scrivel::pose_cycle
