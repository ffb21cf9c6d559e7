// Moving strokes: their live slots, kept while their look holds, rebuilt under the throttle and
// built ahead of their next step.
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "data/siphash.h"
#include "strokes/item_settings.h"
#include "strokes/stroke_motion.h"

namespace scrivel {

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

}  // namespace scrivel
