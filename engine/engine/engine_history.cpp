// Undo and redo, and the commands that replace the whole document's content.
#include "engine/engine.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/diag.h"
#include "data/stress.h"

namespace scrivel {

void Engine::emit_undo_redo_changed() {
  emit(ev::UndoRedoChanged{scene_.history.can_undo(), scene_.history.can_redo()});
}

void Engine::push_layer_undo(std::string_view layer_id, uint32_t count, HistoryKind kind) {
  const Layer* layer = scene_.find_layer(layer_id);
  if (!layer) return;
  scene_.history.push(count, kind, undo::LayerContent{layer->id, layer->strokes, layer->images});
}

void Engine::apply(cmd::StressGen& c) {
  scene_.active_stroke.reset();
  drop_selection_silently();
  generate_stress_scene(scene_, c);
  moving::drop(moving_);
  scene_.history.clear();
  dirty_bakes_.mark_all();
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

void Engine::apply_history_step(bool undo) {
  // A stroke being drawn is committed first, so the step applies to it too instead of losing it.
  finish_active_stroke();
  // A floating selection goes back into its layer first: a redo then brings back what it held.
  commit_selection();
  const auto outcome = undo ? scene_.undo() : scene_.redo();
  if (!outcome) {
    emit_undo_redo_changed();
    return;
  }
  for (const std::string& id : outcome->affected_layers) dirty_bakes_.mark(id);
  drop_textures_of_removed_layers();
  recompute_animated_flag();
  emit_layers_changed();
  emit(ev::HistoryApplied{undo ? "undo" : "redo", std::string(name_of(outcome->tag.kind)),
                          outcome->tag.count});
  emit_undo_redo_changed();
}

void Engine::apply(cmd::Undo&) {
  apply_history_step(true);
}

void Engine::apply(cmd::Redo&) {
  apply_history_step(false);
}

void Engine::apply(cmd::Clear&) {
  // The selection's content is cleared with its layer (and comes back with it on undo).
  selection_.pending_image.reset();
  if (tool_mode_ == ToolMode::ImageTransform) tool_mode_ = ToolMode::Draw;
  commit_selection();
  undo::Clear cleared;
  size_t strokes = 0;
  for (Layer& layer : scene_.layers) {
    if (!layer.has_content()) continue;
    strokes += layer.strokes.size();
    cleared.layers.push_back(
        undo::LayerContent{layer.id, std::move(layer.strokes), std::move(layer.images)});
    layer.strokes.clear();
    layer.images.reset();
    dirty_bakes_.mark(layer.id);
  }
  if (!cleared.layers.empty()) {
    const uint32_t count = uint32_t(std::clamp<size_t>(strokes, 1, UINT32_MAX));
    scene_.history.push(count, HistoryKind::Clear, std::move(cleared));
  }
  recompute_animated_flag();
  emit_undo_redo_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::ResetScene& c) {
  const CanvasSize size = clamp_canvas_dims(c.canvas_width, c.canvas_height);
  diag::line("[ENGINE] ResetScene: " + std::to_string(size.width) + "x" +
             std::to_string(size.height));
  reset_pose_cycle();
  cancel_gif_export();
  drop_selection_silently();
  selection_.pending_image.reset();
  scene_ = Scene::create(size);
  ++document_generation_;
  if (renderer_) renderer_->set_canvas_size(size);
  drop_textures_of_removed_layers();
  dirty_bakes_.mark_all();
  live_effects_.clear();
  effect_edit_.reset();
  moving::drop(moving_);
  brush_render_ = BrushRender{};
  tool_mode_ = ToolMode::Draw;
  armed_fill_.reset();
  last_picked_color_.reset();
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

}  // namespace scrivel
