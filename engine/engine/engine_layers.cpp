// Layer commands: add, delete, order, properties, duplicate, merge down and layer effects.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/engine_detail.h"
#include "engine/merge.h"
#include "strokes/stroke_motion.h"

namespace scrivel {

// Without a budget any number of layers fits. Otherwise the limit comes from the budget, the
// canvas and the low-memory flag, and reaching it emits LayerLimitReached with the source tag.
bool Engine::layer_fits(std::string_view source) {
  if (!layer_budget_) return true;
  const uint32_t max_layers = max_layers_for_budget(*layer_budget_, scene_.canvas, low_memory_);
  if (scene_.layers.size() < max_layers) return true;
  emit(ev::LayerLimitReached{std::string(source), max_layers});
  return false;
}

void Engine::apply(cmd::SetLayerAnimation& c) {
  Layer* layer = scene_.find_layer(c.id);
  if (!layer) return;
  // The old values are kept to decide whether a re-bake is needed; this command records no
  // history.
  const float strength = layer->animStrength, speed = layer->animSpeed;
  if (c.strength && std::isfinite(*c.strength))
    layer->animStrength = std::clamp(*c.strength, 0.0f, 2.0f);
  // An absent or non-finite value leaves its field unchanged. Strength is clamped to 0..2 and
  // speed to 0.1..4.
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

void Engine::apply(cmd::AddLayer&) {
  if (!layer_fits("add")) return;
  std::string previous_active = scene_.active_layer_id;
  const auto id = scene_.add_layer();
  if (!id) {
    emit(ev::Error{std::string(kNoLayerIdLeft)});
    return;
  }
  record_added_layer(*id, HistoryKind::LayerAdd, std::move(previous_active));
  emit_undo_redo_changed();
  emit_layers_changed();
}

// One history entry holds the new id and the previously active layer, so undo can remove the layer
// and restore that layer as active.
void Engine::record_added_layer(const std::string& id, HistoryKind kind,
                                std::string previous_active) {
  scene_.history.push(1, kind, undo::LayerAdded{id, std::move(previous_active)});
  dirty_bakes_.mark(id);
  recompute_animated_flag();
}

void Engine::apply(cmd::DeleteLayer& c) {
  const auto index = scene_.index_of(c.id);
  // An unknown id changes nothing, but the layer list is still re-emitted.
  if (!index) {
    emit_layers_changed();
    return;
  }
  // The layer's floating selection goes with it, so an undo brings the whole layer back.
  if (selection_.state && selection_.state->layer_id == c.id) commit_selection();
  bool recorded = false;
  // With two or more layers, the layer is removed and its index, a copy of it and the active id
  // are recorded. If it was active, the layer now at its index (or the last one) becomes active.
  // Example: deleting index 2 of 3 leaves 2 layers, and min(2,1) = 1 becomes active.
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
    // The last layer is never removed. It is emptied, and only if it had content.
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

// A meta snapshot of the layer before the change is pushed only when the value differs; the layer
// list is emitted in every case.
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
  // A non-finite opacity ignores the command; otherwise it is clamped with clamp_unit.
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
  // Both indices refer to the list before the move. Example: with 3 layers, from 0 to 2 erases
  // index 0 and inserts at 2, the new end. Equal or out-of-range indices leave the list unchanged.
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
  // Only in frame-by-frame animation mode does this code make the copy active.
  if (animation_mode_.enabled) scene_.active_layer_id = *id;
  record_added_layer(*id, HistoryKind::LayerDuplicate, std::move(previous_active));
  emit_undo_redo_changed();
  emit_layers_changed();
}

// Refused while a picture is pending or when the layer is at the bottom. A selection on either
// layer is committed before check_merge judges the pair.
void Engine::merge_layer_down(const std::string& id) {
  if (selection_.pending_image) {
    emit(ev::LayerMergeRefused{"importPending"});
    return;
  }
  const auto index = scene_.index_of(id);
  if (!index) return;
  if (*index == 0) {
    emit(ev::LayerMergeRefused{"bottom"});
    return;
  }
  const size_t lower = *index - 1;
  if (selection_.state && (selection_.state->layer_id == scene_.layers[*index].id ||
                           selection_.state->layer_id == scene_.layers[lower].id))
    commit_selection();
  if (const auto reason = merge::check_merge(scene_.layers[lower], scene_.layers[*index],
                                             {brush_render_, scene_.animation})) {
    emit(ev::LayerMergeRefused{std::string(*reason)});
    return;
  }
  // The history keeps both layers; the merged one is built from them.
  undo::LayerRange replaced{{}, scene_.active_layer_id, lower, 1};
  const auto first = scene_.layers.begin() + std::ptrdiff_t(lower);
  // Both layers are moved into the history record, and the merged layer is built from them there.
  // The scene slots left behind are then erased or overwritten, so this order must hold.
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

// Live edits (commit false) change the effect at once without history. The effect before the first
// edit is kept in effect_edit_, and a commit pushes one meta entry with that earlier effect if the
// result differs. An edit on another layer starts a new baseline.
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

}  // namespace scrivel
