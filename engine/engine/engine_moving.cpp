// Moving strokes: their live slots, kept while their look holds, rebuilt under the throttle and
// built ahead of their next step.
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "strokes/item_settings.h"
#include "strokes/stroke_motion.h"

namespace scrivel {

// A live eraser stroke makes the active layer the whole layer; otherwise a lifted selection's
// layer is used, else none.
std::optional<std::string_view> Engine::live_eraser_layer() const {
  if (scene_.active_stroke && scene_.active_stroke->is_eraser) return scene_.active_layer_id;
  if (selection::is_lifted(selection_)) return selection_.state->layer_id;
  return std::nullopt;
}

uint64_t Engine::animated_fingerprint(std::optional<std::string_view> whole_layer_id) const {
  const uint64_t layout = moving::fingerprint(scene_, whole_layer_id);
  // Frame-by-frame mode composites every layer as a whole, so switching it lays the strokes out
  // anew.
  return animation_mode_.enabled ? ~layout : layout;
}

bool Engine::composited_whole(const Layer& layer, const std::vector<bake::Slot>& slots,
                              std::optional<std::string_view> whole_layer_id) const {
  // A layer is drawn as a whole when it is the given whole layer, blends other than Normal, has an
  // enabled effect, is shown in frame-by-frame mode, is fading out of an effect, or has an unbaked
  // eraser stroke.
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
  const freshness::Keys keys = freshness::stroke_freshness(look, clock_, moving_.freshness_json);
  // A stroke that is not due keeps its items while it is the same stroke, whatever the time.
  bool kept = slot.keys && (due ? *slot.keys == keys : slot.keys->content == keys.content);
  // Items built ahead for this step are taken as they are.
  if (!kept && slot.next_keys == keys) {
    // Swapping hands the old items to next_items, so their buffer is reused by the next build
    // ahead.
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
  // Items built ahead for content that has since changed are thrown away.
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

// Takes the input by value because its clock is moved to the next step's time. It builds only when
// a next step exists, its progress has reached the stroke's build-ahead threshold, and those keys
// are not already built.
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
  // A partial pass refreshes the existing slots in place, only for strokes due under the divisor
  // and phase. Layers showing a pose are skipped when posed_layers_kept is set.
  if (partial) {
    for (bake::LayerSlots& layer_slots : slots) {
      const Layer* layer = scene_.find_layer(layer_slots.layer_id);
      if (!layer || (partial->posed_layers_kept && shown_pose(layer->id))) continue;
      for (bake::Slot& slot : layer_slots.slots)
        if (!slot.baked_slot && slot.stroke_index < layer->strokes.size() &&
            throttle::is_due(slot.stroke_index, partial->divisor, partial->phase))
          refresh_slot(*layer, layer_slots.whole, slot, true,
                       partial->build_ahead && partial->divisor < 2, stats);
    }
    return;
  }
  // The old layout moves to previous_slots so its built items can be moved into the matching new
  // slots; it is cleared at the end.
  std::swap(slots, moving_.previous_slots);
  slots.clear();
  for (const Layer& layer : scene_.layers) {
    if (!layer.visible) continue;
    bake::LayerSlots& out = slots.emplace_back();
    out.layer_id = layer.id;
    bake::merge_slots(layer, out.slots);
    out.whole = composited_whole(layer, out.slots, whole_layer_id);
    const auto previous =
        std::find_if(moving_.previous_slots.begin(), moving_.previous_slots.end(),
                     [&](const bake::LayerSlots& p) { return p.layer_id == layer.id; });
    std::span<bake::Slot> before;
    if (previous != moving_.previous_slots.end()) before = previous->slots;
    const bool scaled = stroke_motion::layer_scales_brush(layer);
    // A layer showing a pose, when posed layers are kept, carries its old items over but is not
    // rebuilt.
    const bool kept_unbuilt = full && full->posed_layers_kept && shown_pose(layer.id);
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
      if (kept_unbuilt) continue;
      // Without a full throttle every stroke is due; building ahead happens only when the divisor
      // is below 2, meaning every stroke is refreshed each pass.
      const bool due = !full || throttle::is_due(slot.stroke_index, full->divisor, full->phase);
      refresh_slot(layer, out.whole, slot, due, full && full->build_ahead && full->divisor < 2,
                   stats);
    }
  }
  moving_.previous_slots.clear();
}

Engine::SlotBuildStats Engine::refresh_animated_strokes(Throttle throttle) {
  const std::optional<std::string_view> eraser_layer = live_eraser_layer();
  // With nothing animated, no live eraser and no appearing picture, all moving state is dropped.
  if (!animated_ && !eraser_layer && !image_appearing()) {
    moving::drop(moving_);
    return {};
  }
  const uint64_t fingerprint = animated_fingerprint(eraser_layer);
  SlotBuildStats stats;
  // An unchanged fingerprint with an existing layout uses the throttle as a partial pass.
  // Otherwise the layout is rebuilt in full with the throttle deciding which strokes are due.
  if (moving_.laid_out_for == fingerprint && !moving_.slots.empty()) {
    build_animated_slots(eraser_layer, throttle, std::nullopt, moving_.slots, stats);
  } else {
    build_animated_slots(eraser_layer, std::nullopt, throttle, moving_.slots, stats);
    moving_.laid_out_for = fingerprint;
  }
  return stats;
}

}  // namespace scrivel
