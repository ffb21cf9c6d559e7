/*
 * Splits a layer's strokes into baked runs and live strokes, and sizes the rebuild throttle.
 * merge_slots walks the strokes once, using first_moving_stroke and is_live to decide whether each
 * stroke joins a marker's half-open range or gets an entry of its own. The throttle helpers work
 * on stroke indices and costs alone.
 */
#include "engine/bake_slots.h"

#include <algorithm>
#include <cmath>

#include "strokes/stroke_motion.h"

namespace scrivel::bake {

std::optional<size_t> first_moving_stroke(const Layer& layer) {
  for (size_t i = 0; i < layer.strokes.size(); ++i)
    if (stroke_motion::is_animated(layer.strokes[i], layer.animStrength)) return i;
  return std::nullopt;
}

bool is_live(const Layer& layer, size_t i, std::optional<size_t> first_moving) {
  // Nothing below the first moving stroke is live, erasers included.
  if (!first_moving || i < *first_moving) return false;
  const StrokeData& stroke = layer.strokes[i];
  return stroke.isEraser || stroke_motion::is_animated(stroke, layer.animStrength);
}

void merge_slots(const Layer& layer, std::vector<Slot>& out) {
  out.clear();
  const std::optional<size_t> first_moving = first_moving_stroke(layer);
  const size_t count = layer.strokes.size();
  uint32_t next_slot = 0;
  size_t i = 0;
  // next_slot == 0 forces a slot-0 marker even for an empty layer or one whose first stroke is
  // live, with range [0, 0). Static, moving, static, static, moving gives marker 0 [0, 1), live 1,
  // marker 1 [2, 4), live 4.
  while (i < count || next_slot == 0) {
    if (next_slot == 0 || !is_live(layer, i, first_moving)) {
      Slot& marker = out.emplace_back();
      marker.baked_slot = next_slot++;
      marker.first = i;
      while (i < count && !is_live(layer, i, first_moving)) ++i;
      marker.end = i;
      continue;
    }
    out.emplace_back().stroke_index = uint32_t(i++);
  }
}

bool has_live_entries(const std::vector<Slot>& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return !s.baked_slot; });
}

}  // namespace scrivel::bake

namespace scrivel::throttle {

uint32_t divisor_for(double cost_ms, bool low_memory) {
  const double budget = low_memory ? 2.5 : 4.0;
  // A non-finite cost counts as within budget; 10 ms at the 4 ms budget gives ceil(2.5) = 3.
  if (!std::isfinite(cost_ms) || cost_ms <= budget) return 1;
  return uint32_t(std::min(std::ceil(cost_ms / budget), double(kMaxDivisor)));
}

float build_ahead_from(uint32_t index) {
  // The golden ratio's fractional steps cover [0, 1) evenly for any run of indices.
  const double spread = double(index) * 0.6180339887498949;
  // Index 1 gives 0.618 × 0.75 ≈ 0.46, index 2 gives 0.236 × 0.75 ≈ 0.18.
  return float((spread - std::floor(spread)) * 0.75);
}

}  // namespace scrivel::throttle
