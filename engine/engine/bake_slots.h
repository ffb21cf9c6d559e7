// A layer's content cut into slots in paint order: runs of static strokes baked into textures,
// and moving strokes drawn live between them, so that stacking stays as painted. Plus the
// throttle that spreads the rebuilding of moving strokes over several frames under load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/freshness.h"

namespace scrivel::bake {

// One entry of a layer's paint order.
struct Slot {
  // A marker stands for baked slot texture `baked_slot`, holding strokes [first, end); any other
  // entry is stroke `stroke_index` drawn live, with the keys its items were built for.
  std::optional<uint32_t> baked_slot;
  size_t first = 0, end = 0;
  uint32_t stroke_index = 0;
  std::optional<freshness::Keys> keys;
  std::vector<DrawItem> items;
  // A stepping stroke's items for its next step, built in a frame before that step, with the
  // keys they were built for: at most one such build per live stroke.
  std::optional<freshness::Keys> next_keys;
  std::vector<DrawItem> next_items;
  // The stroke's brush settings as its layer's animation strength and speed scale them; none
  // when the layer leaves them as they are.
  std::optional<BrushRender> layer_brush;
};

struct LayerSlots {
  std::string layer_id;
  bool whole = false;  // composited as a whole: live items carry no layer opacity
  std::vector<Slot> slots;
};

// Whether stroke i of the layer is drawn live: a moving stroke, or an eraser painted above one
// (a baked eraser would only clear its own slot and leave the moving stroke below untouched).
// `first_moving` is the index of the layer's first moving stroke, if any.
bool is_live(const Layer& layer, size_t i, std::optional<size_t> first_moving);
std::optional<size_t> first_moving_stroke(const Layer& layer);

// The layer's slots without items (into `out`): a marker for slot 0 with the static strokes
// below the first live one, then each live stroke, with neighbouring static strokes merged into
// one further marker between them.
void merge_slots(const Layer& layer, std::vector<Slot>& out);

// Whether the slots hold any live entry.
bool has_live_entries(const std::vector<Slot>& slots);

}  // namespace scrivel::bake

namespace scrivel::throttle {

// At most this many frames between two rebuilds of one moving stroke.
inline constexpr uint32_t kMaxDivisor = 8;

// Rebuild every N-th frame so that about 4 ms (2.5 ms in the low-memory class) of building
// remains per frame: N = 1 up to that budget, else ceil(cost / budget), at most 8. `cost_ms` is
// what rebuilding every moving stroke in one frame would cost.
uint32_t divisor_for(double cost_ms, bool low_memory);

// Whether the stroke with index `index` in its layer is rebuilt in frames of this phase.
inline bool is_due(uint32_t index, uint32_t divisor, uint32_t phase) {
  return divisor < 2 || index % divisor == phase;
}

// How far into its current step (0 to 0.75) the stroke with index `index` in its layer has to
// be before its next step is built ahead: spread by index, so that strokes stepping together
// are built over the frames between two steps rather than all on the frame of the step.
float build_ahead_from(uint32_t index);

}  // namespace scrivel::throttle
